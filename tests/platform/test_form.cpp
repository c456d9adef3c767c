// Forms: load, activation rule, unload, modal showing, typing limits.
#include "platform/Dialogs.h"
#include "platform/Form.h"
#include "platform/Picker.h"
#include "platform/Seams.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QClipboard>
#include <QDialog>
#include <QEventLoop>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

class CountingForm : public lq::Form {
public:
    using lq::Form::Form;
    int loads = 0, activations = 0, unloads = 0;
    void Form_Load() override { ++loads; }
    void Form_Activate() override { ++activations; }
    void Form_Unload() override { ++unloads; }
};

// Lets the offscreen platform deliver what it queued (show, activation, deferred deletes).
void pump() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Form, LoadRunsOnceAndShowingOrHidingLoads) {
    CountingForm a, b;
    EXPECT_FALSE(a.isLoaded());
    a.load();
    a.load();
    EXPECT_EQ(a.loads, 1);
    b.hide();  // a hidden page is created by hiding it
    EXPECT_TRUE(b.isLoaded());
    EXPECT_EQ(b.loads, 1);
    b.show();
    b.hide();
    EXPECT_EQ(b.loads, 1);
    EXPECT_TRUE(b.isWindow());
}

TEST(Form, ActivationRunsOnlyWhenComingFromAnotherForm) {
    auto* a = new CountingForm;
    auto* b = new CountingForm;
    a->showActive();
    pump();
    ASSERT_TRUE(a->isActiveWindow()) << "offscreen platform did not activate the window";
    EXPECT_EQ(a->activations, 1);
    EXPECT_EQ(lq::lastActiveForm(), a);

    b->showActive();
    pump();
    EXPECT_EQ(b->activations, 1);
    a->showActive();
    pump();
    EXPECT_EQ(a->activations, 2);
    a->showActive();  // already the active form
    pump();
    EXPECT_EQ(a->activations, 2);

    // A dialog over the form (message box, input box, chooser) coming and going.
    {
        QDialog box(a);
        box.show();
        box.activateWindow();
        pump();
        EXPECT_TRUE(box.isActiveWindow());
        box.hide();
        a->activateWindow();
        pump();
    }
    EXPECT_TRUE(a->isActiveWindow());
    EXPECT_EQ(a->activations, 2);

    // Another program's window (here a window that is not a form) in between: nothing.
    {
        QWidget other;
        other.show();
        other.activateWindow();
        pump();
        EXPECT_TRUE(other.isActiveWindow());
        a->activateWindow();
        pump();
    }
    EXPECT_EQ(a->activations, 2);
    EXPECT_EQ(b->activations, 1);

    // Coming back from a page the user closed runs it again.
    b->showActive();
    pump();
    EXPECT_EQ(b->activations, 2);
    b->close();
    flushDeletes();
    EXPECT_EQ(lq::lastActiveForm(), nullptr);
    a->showActive();
    pump();
    EXPECT_EQ(a->activations, 3);
    delete a;
    EXPECT_EQ(lq::lastActiveForm(), nullptr);
}

TEST(Form, ActivatedIsTheEntryPoint) {
    CountingForm a, b;
    a.activated();
    a.activated();
    b.activated();
    a.activated();
    EXPECT_EQ(a.activations, 2);
    EXPECT_EQ(b.activations, 1);
}

TEST(Form, UserCloseRunsUnloadOnceAndDeletesLater) {
    auto* f = new CountingForm;
    QPointer<CountingForm> guard(f);
    lq::Form* seen = nullptr;
    QObject::connect(f, &lq::Form::unloaded, [&](lq::Form* form) { seen = form; });
    f->showActive();
    pump();
    EXPECT_TRUE(f->close());
    EXPECT_EQ(seen, f);
    EXPECT_TRUE(f->isClosed());
    EXPECT_EQ(f->unloads, 1);
    EXPECT_FALSE(f->isVisible());
    f->close();
    EXPECT_EQ(f->unloads, 1);
    ASSERT_TRUE(guard);  // still there until the event loop deletes it
    flushDeletes();
    EXPECT_FALSE(guard);
}

TEST(Form, DestroyingAFormOrItsOwnerRunsNoUnload) {
    int unloads = 0;
    struct Page : lq::Form {
        int* count;
        Page(QWidget* owner, int* c) : lq::Form(owner), count(c) {}
        void Form_Unload() override { ++*count; }
    };
    auto* owner = new Page(nullptr, &unloads);
    auto* page = new Page(owner, &unloads);
    owner->show();
    page->show();
    EXPECT_TRUE(page->isWindow());
    pump();
    delete owner;  // program exit
    EXPECT_EQ(unloads, 0);
}

TEST(Form, CloseDuringAPumpLeavesTheFormAliveUntilTheHandlerReturns) {
    auto* f = new CountingForm;
    QPointer<CountingForm> guard(f);
    f->show();
    pump();
    bool aliveAfterPump = false, closedAfterPump = false;
    // As in the program: a handler, run by the event loop, pumps; the user closes the
    // window meanwhile.
    QEventLoop loop;
    QTimer::singleShot(0, f, [&] {
        QTimer::singleShot(0, f, [f] { f->close(); });
        lq::DoEvents();
        lq::DoEvents();  // a second pump of the same handler
        aliveAfterPump = bool(guard);
        closedAfterPump = guard && guard->isClosed();
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
    });
    loop.exec();
    EXPECT_TRUE(aliveAfterPump);
    EXPECT_TRUE(closedAfterPump);
    // Back in the event loop, it goes.
    EXPECT_FALSE(guard);
}

TEST(Form, ShowModalReturnsWhenClosedOrHidden) {
    // The default runner: a local loop until the form closes.
    auto* f = new CountingForm;
    QPointer<CountingForm> guard(f);
    QTimer::singleShot(0, [f] { f->close(); });
    f->showModal();
    EXPECT_EQ(f->loads, 1);
    ASSERT_TRUE(guard);
    EXPECT_TRUE(f->isClosed());
    EXPECT_EQ(f->unloads, 1);
    flushDeletes();
    EXPECT_FALSE(guard);

    CountingForm g;
    QTimer::singleShot(0, [&g] {
        EXPECT_TRUE(g.isVisible());
        EXPECT_EQ(g.windowModality(), Qt::ApplicationModal);
        g.hide();
    });
    g.showModal();
    EXPECT_FALSE(g.isClosed());
    EXPECT_EQ(g.windowModality(), Qt::NonModal);
}

TEST(Form, ModalRunnerIsReplaceable) {
    std::vector<lq::Form*> ran;
    lq::setModalRunner([&](lq::Form* f) { ran.push_back(f); });
    CountingForm f;
    f.showModal();
    lq::setModalRunner(nullptr);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], &f);
    EXPECT_EQ(f.loads, 1);
}

// Typing into a box as the user would.
void type(QLineEdit& box, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&box, &press);
    }
}

// Keys the user types at a control.
void typed(QWidget* w, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
    }
}

// A box whose number means something in the unit a check box chooses: what the user typed is
// put back after a read only in the unit it was typed in, the unit the user chose first.
TEST(FormEdits, ATypedValueIsPutBackOnlyUnderItsMeaning) {
    struct Case {
        const char* name;
        bool unitChosen;   // the user clicked the unit box before typing
        bool readUnit;     // the unit the read shows
        QString expected;  // the box after the read
        bool unitAfter;
    };
    const Case cases[] = {
        {"unit not chosen, read in the same unit", false, false, "5", false},
        {"unit not chosen, read in the other unit", false, true, "9", true},
        {"unit chosen, read in the other unit", true, false, "5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lq::Form form;
        auto* unit = new QCheckBox(&form);
        auto* box = new QLineEdit(&form);
        form.followEdits({unit});
        form.followEdits({box}, [unit] { return unit->isChecked(); });
        if (c.unitChosen)
            unit->click();
        box->setFocus();
        typed(box, "5");
        ASSERT_EQ(box->text(), "5");
        form.keepingEdits([&] {
            unit->setChecked(c.readUnit);
            box->setText("9");
        });
        EXPECT_EQ(unit->isChecked(), c.unitAfter);
        EXPECT_EQ(box->text(), c.expected);
        EXPECT_EQ(form.editedNow({box}).size(), c.expected == "5" ? 1u : 0u);
    }
}

// A picker's date set by the program is not the user's; one stepped with a key is, and stays
// through a step that sets it again; once saved it counts as read.
TEST(FormEdits, APickerTellsTheUsersDateFromTheProgramsOne) {
    lq::Form form;
    auto* date = new lq::Picker<QDateEdit>(&form);
    form.followEdits({date});
    date->setDate(QDate(2026, 3, 5));
    EXPECT_TRUE(form.editedNow().empty());
    date->setCurrentSection(QDateTimeEdit::YearSection);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(date, &up);
    ASSERT_EQ(date->date(), QDate(2027, 3, 5));
    const auto edited = form.editedNow();
    EXPECT_EQ(edited.size(), 1u);
    form.keepingEdits([date] { date->setDate(QDate(2026, 3, 6)); });
    EXPECT_EQ(date->date(), QDate(2027, 3, 5));
    form.editsSaved(edited);
    form.keepingEdits([date] { date->setDate(QDate(2026, 3, 6)); });
    EXPECT_EQ(date->date(), QDate(2026, 3, 6));
}

void key(QLineEdit& box, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QCoreApplication::sendEvent(&box, &press);
}

TEST(LimitTyping, TypingStopsAtTheLimit) {
    QLineEdit box;
    lq::limitTyping(&box, 3);
    type(box, "12345");
    EXPECT_EQ(box.text(), "123");
    key(box, Qt::Key_Backspace);
    type(box, "9x");
    EXPECT_EQ(box.text(), "129");
    box.setCursorPosition(1);
    type(box, "7");
    EXPECT_EQ(box.text(), "129");
    // Replacing a selection by typing works in a full box.
    box.selectAll();
    type(box, "ab");
    EXPECT_EQ(box.text(), "ab");
    EXPECT_EQ(box.cursorPosition(), 2);
}

TEST(LimitTyping, ProgramTextIsNeverCut) {
    QLineEdit box;
    lq::limitTyping(&box, 3);
    box.setText("1234567");
    EXPECT_EQ(box.text(), "1234567");
    // Nothing can be added to it, but it can be shortened.
    box.end(false);
    type(box, "8");
    EXPECT_EQ(box.text(), "1234567");
    key(box, Qt::Key_Backspace);
    EXPECT_EQ(box.text(), "123456");
    box.setSelection(0, 2);
    type(box, "x");  // the selection goes, nothing comes in: still over the limit
    EXPECT_EQ(box.text(), "3456");
    box.setText("");
    type(box, "abcd");
    EXPECT_EQ(box.text(), "abc");
}

TEST(LimitTyping, PastingIsTruncatedToFit) {
    QLineEdit box;
    lq::limitTyping(&box, 5);
    box.setText("ab");
    box.setCursorPosition(1);
    QApplication::clipboard()->setText("123456789");
    box.paste();
    EXPECT_EQ(box.text(), "a123b");
    EXPECT_EQ(box.cursorPosition(), 4);
    // Paste over a selection.
    box.setSelection(1, 3);
    box.paste();
    EXPECT_EQ(box.text(), "a123b");
    box.clear();
    key(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box.text(), "12345");
    // A character outside the basic plane is not split in two.
    box.setText("abcd");
    box.end(false);
    QApplication::clipboard()->setText(QString::fromUtf8("🙂x"));
    box.paste();
    EXPECT_EQ(box.text(), "abcd");
    // A new limit replaces the old one; 0 removes it.
    lq::limitTyping(&box, 6);
    box.paste();
    EXPECT_EQ(box.text(), QString::fromUtf8("abcd🙂"));
    lq::limitTyping(&box, 0);
    box.paste();
    EXPECT_EQ(box.text(), QString::fromUtf8("abcd🙂🙂x"));
}

TEST(LimitTyping, KeepsTheBoxsOwnValidator) {
    QLineEdit box;
    box.setValidator(new QIntValidator(0, 999999, &box));
    lq::limitTyping(&box, 4);
    type(box, "12a345");
    EXPECT_EQ(box.text(), "1234");
    box.setText("9876543");
    EXPECT_EQ(box.text(), "9876543");
}

TEST(LimitTyping, StillLimitsWhenTheValidatorIsReplacedLater) {
    QLineEdit box;
    lq::limitTyping(&box, 3);
    box.setValidator(new QIntValidator(0, 999999, &box));
    type(box, "12345");
    EXPECT_EQ(box.text(), "123");
    box.setText("98765");
    EXPECT_EQ(box.text(), "98765");
    // Setting the limit again puts it in front of the new validator.
    lq::limitTyping(&box, 2);
    box.clear();
    type(box, "4x56");
    EXPECT_EQ(box.text(), "45");
}

TEST(LimitTyping, PasswordAndReadOnlyBoxes) {
    QLineEdit box;
    box.setEchoMode(QLineEdit::Password);
    lq::limitTyping(&box, 3);
    type(box, "secret");
    EXPECT_EQ(box.text(), "sec");
    box.setText("longsecret");
    EXPECT_EQ(box.text(), "longsecret");
    QLineEdit ro;
    lq::limitTyping(&ro, 2);
    ro.setReadOnly(true);
    ro.setText("abcdef");
    EXPECT_EQ(ro.text(), "abcdef");
}

TEST(LimitTyping, ChangeSignalsEndWithTheFinalText) {
    QLineEdit box;
    lq::limitTyping(&box, 2);
    QString lastChanged;
    QObject::connect(&box, &QLineEdit::textChanged, [&](const QString& t) { lastChanged = t; });
    type(box, "abc");
    EXPECT_EQ(box.text(), "ab");
    EXPECT_EQ(lastChanged, box.text());
}

}  // namespace
