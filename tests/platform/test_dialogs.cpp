// The dialog interface, the seams, colour words and the Led.
#include "common/ScriptedDialogs.h"
#include "platform/Colour.h"
#include "platform/Dialogs.h"
#include "platform/Led.h"
#include "platform/Seams.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Constructing a ScriptedDialogs installs it as what lq::dialogs() returns, and destroying it
// brings back the one seen before. The pointer checks before, inside and after this scope show
// both halves.
TEST(ScriptedDialogs, RecordsAndAnswersInOrder) {
    lq::Dialogs* before = &lq::dialogs();
    {
        lq::ScriptedDialogs d;
        EXPECT_EQ(&lq::dialogs(), &d);
        // Each queue gives one answer per call of its kind, in order. Once a queue is empty, the
        // defaults checked below apply.
        d.answers = {lq::MsgResult::No};
        d.inputs = {QString("name"), std::nullopt};
        d.folders = {QString("/data")};
        d.files = {QStringList{"/a.kry", "/b.kry"}};

        EXPECT_EQ(lq::dialogs().message("Alarms?", "Alarms", lq::MsgIcon::Question, lq::MsgButtons::YesNo),
                  lq::MsgResult::No);
        // Defaults once the queue is empty: Ok, or Yes for a question.
        EXPECT_EQ(lq::dialogs().message("Settings saved succesfully", "Tessarin", lq::MsgIcon::Information),
                  lq::MsgResult::Ok);
        EXPECT_EQ(lq::dialogs().message("Sure?", "", lq::MsgIcon::Question, lq::MsgButtons::YesNoCancel),
                  lq::MsgResult::Yes);
        EXPECT_EQ(lq::dialogs().input("Enter a text for this field:", "Enter text", "Set 1"), QString("name"));
        // The nullopt queued second is the scripted Cancel. The next call gets the same result
        // from the default.
        EXPECT_EQ(lq::dialogs().input("p", "t"), std::nullopt);
        EXPECT_EQ(lq::dialogs().input("p", "t"), std::nullopt);  // Cancel by default
        EXPECT_EQ(lq::dialogs().folder("Database Path:", "/start"), QString("/data"));
        EXPECT_EQ(lq::dialogs().folder("Database Path:"), std::nullopt);
        EXPECT_EQ(lq::dialogs().openFiles("Open", "Kry (*.kry)"), (QStringList{"/a.kry", "/b.kry"}));
        EXPECT_TRUE(lq::dialogs().openFiles("Open", "Kry (*.kry)").isEmpty());

        // Ten calls were made: three messages, three inputs, two folders and two file choosers,
        // recorded in call order. So index 0 is the first message, 3 the first input, 6 the first
        // folder and 8 the first file chooser.
        ASSERT_EQ(d.shown.size(), 10u);
        EXPECT_EQ(d.shown[0].kind, lq::ScriptedDialogs::Shown::Message);
        EXPECT_EQ(d.shown[0].title, "Alarms");
        EXPECT_EQ(d.shown[0].icon, lq::MsgIcon::Question);
        EXPECT_EQ(d.shown[0].buttons, lq::MsgButtons::YesNo);
        EXPECT_EQ(d.shown[1].icon, lq::MsgIcon::Information);
        EXPECT_EQ(d.shown[3].kind, lq::ScriptedDialogs::Shown::Input);
        EXPECT_EQ(d.shown[3].text, "Enter a text for this field:");
        EXPECT_EQ(d.shown[3].title, "Enter text");
        EXPECT_EQ(d.shown[3].initial, "Set 1");
        EXPECT_EQ(d.shown[6].kind, lq::ScriptedDialogs::Shown::Folder);
        EXPECT_EQ(d.shown[6].title, "Database Path:");
        EXPECT_EQ(d.shown[6].initial, "/start");
        EXPECT_EQ(d.shown[8].kind, lq::ScriptedDialogs::Shown::Files);
        EXPECT_EQ(d.shown[8].filter, "Kry (*.kry)");
        // messages() gives the texts of message calls only, without the inputs or choosers.
        EXPECT_EQ(d.messages(), (std::vector<QString>{"Alarms?", "Settings saved succesfully", "Sure?"}));

        // Nested doubles restore each other.
        {
            lq::ScriptedDialogs inner;
            lq::dialogs().message("inner", "", lq::MsgIcon::None);
            EXPECT_EQ(inner.messages().size(), 1u);
        }
        EXPECT_EQ(&lq::dialogs(), &d);
        d.clear();
        EXPECT_TRUE(d.shown.empty());
    }
    EXPECT_EQ(&lq::dialogs(), before);
    EXPECT_EQ(lq::setDialogs(nullptr), nullptr);
}

TEST(QtDialogs, MessageBoxCarriesTitleIconAndButtons) {
    lq::QtDialogs qt;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    // Answer the real modal box from inside its own loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = int(box->standardButtons());
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(qt.message("Error reading QV-HMI", "Tessarin", lq::MsgIcon::Warning, lq::MsgButtons::YesNo),
              lq::MsgResult::No);
    EXPECT_EQ(title, "Tessarin");
    EXPECT_EQ(text, "Error reading QV-HMI");
    EXPECT_EQ(icon, QMessageBox::Warning);
    // YesNo must give exactly the Yes and No standard buttons, compared as their or-ed flag value.
    EXPECT_EQ(buttons, int(QMessageBox::Yes | QMessageBox::No));

    // Closing an Ok box without pressing its button still yields Ok.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(qt.message("x", "Info", lq::MsgIcon::Information, lq::MsgButtons::Ok), lq::MsgResult::Ok);

    // Enter takes the first button of a question: Yes.
    QTimer::singleShot(0, [] {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(QApplication::activeModalWidget(), &enter);
    });
    EXPECT_EQ(qt.message("Sure?", "Alarms", lq::MsgIcon::Question, lq::MsgButtons::YesNo), lq::MsgResult::Yes);

    // A text that looks like markup (here a typed value) is shown as written.
    const QString typed = QStringLiteral("Invalid number: \"<b>5</b>&lt;\"");
    // format starts as RichText, so the check below proves that the box itself switched to
    // PlainText.
    Qt::TextFormat format = Qt::RichText;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        format = box->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
    qt.message(typed, "Tessarin", lq::MsgIcon::Warning, lq::MsgButtons::Ok);
    EXPECT_EQ(text, typed);
    EXPECT_EQ(format, Qt::PlainText);

    // A carriage return alone breaks the line; CR LF stays as it is.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    // Worked case: "\rPlease" becomes "\nPlease", the "\r\n" before End is kept, and the trailing
    // "\r" becomes "\n".
    qt.message("Freeze command sent successfully.\rPlease wait.\r\nEnd\r", "OK", lq::MsgIcon::Information,
               lq::MsgButtons::Ok);
    EXPECT_EQ(text, "Freeze command sent successfully.\nPlease wait.\r\nEnd\n");
}

TEST(QtDialogs, InputBoxAndChoosers) {
    lq::QtDialogs qt;
    QString label, title, proposed;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        label = dlg->labelText();
        title = dlg->windowTitle();
        proposed = dlg->textValue();
        // The spaces around the typed name come back unchanged, so input does no trimming.
        dlg->setTextValue("  New name ");
        dlg->accept();
    });
    EXPECT_EQ(qt.input("Enter a text for this field:", "Enter text", "Set 1"), QString("  New name "));
    EXPECT_EQ(label, "Enter a text for this field:");
    EXPECT_EQ(title, "Enter text");
    EXPECT_EQ(proposed, "Set 1");

    // Rejecting the input dialog gives nullopt, whatever text was proposed.
    QTimer::singleShot(0, [] { qobject_cast<QDialog*>(QApplication::activeModalWidget())->reject(); });
    EXPECT_EQ(qt.input("p", "t", "x"), std::nullopt);

    QStringList filters;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        filters = dlg->nameFilters();
        EXPECT_EQ(dlg->fileMode(), QFileDialog::ExistingFiles);
        dlg->reject();
    });
    // The filter is given as description|pattern pairs separated by bars. "All files|*.*" becomes
    // the name filter "All files (*.*)", while "Kry files (*.kry)" already shows its pattern and
    // is kept as it is.
    EXPECT_TRUE(qt.openFiles("Open", "Kry files (*.kry)|*.kry|All files|*.*", QDir::tempPath()).isEmpty());
    EXPECT_EQ(filters, (QStringList{"Kry files (*.kry)", "All files (*.*)"}));

    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        title = dlg->windowTitle();
        // folder opens a file dialog in Directory mode whose window title is the prompt.
        EXPECT_EQ(dlg->fileMode(), QFileDialog::Directory);
        dlg->reject();
    });
    EXPECT_EQ(qt.folder("Database Path:", QDir::tempPath()), std::nullopt);
    EXPECT_EQ(title, "Database Path:");
}

TEST(Seams, HooksReplaceSleepAndClock) {
    std::vector<uint32_t> slept;
    // The hooks are process-wide, so each is reset with nullptr right after use and later tests
    // get the real pause and clock.
    lq::setSleepHook([&](uint32_t ms) { slept.push_back(ms); });
    lq::Sleep(5000);
    lq::Sleep(10);
    lq::setSleepHook(nullptr);
    EXPECT_EQ(slept, (std::vector<uint32_t>{5000, 10}));

    const QDateTime fixed(QDate(2026, 2, 28), QTime(23, 59, 59));
    lq::setClockHook([&] { return fixed; });
    EXPECT_EQ(lq::Now(), fixed);
    lq::setClockHook(nullptr);
    // Without the hook, Now follows the system clock, within a 5 second margin.
    EXPECT_LE(qAbs(lq::Now().secsTo(QDateTime::currentDateTime())), 5);

    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    // DoEvents handles pending events, so the zero-delay timer queued just before has run when it
    // returns.
    lq::DoEvents();
    EXPECT_TRUE(ran);
}

TEST(Colour, WordsAndQColors) {
    EXPECT_EQ(lq::toQColor(lq::vbRed), QColor(255, 0, 0));
    EXPECT_EQ(lq::toQColor(lq::vbBlue), QColor(0, 0, 255));
    EXPECT_EQ(lq::toQColor(lq::vbGreen), QColor(0, 255, 0));
    // A colour word keeps red in the lowest byte, green in the next and blue in the third. So
    // 0x00C0E0FF gives red FF, green E0 and blue C0. fromQColor packs them back, and the loop
    // checks the round trip for black, white and two mixes.
    EXPECT_EQ(lq::toQColor(0x00C0E0FF), QColor(0xFF, 0xE0, 0xC0));
    EXPECT_EQ(lq::fromQColor(QColor(0xFF, 0xE0, 0xC0)), 0x00C0E0FFu);
    for (uint32_t w : {0x0u, 0x00FFFFFFu, 0x00123456u, 0x008080FFu})
        EXPECT_EQ(lq::fromQColor(lq::toQColor(w)), w);
}

TEST(Colour, BackAndForeColourOfBoxesLabelsAndLights) {
    QLineEdit box;
    QLabel label;
    lq::Led led;
    // A Led whose colour was never set reads as white.
    EXPECT_EQ(lq::backColor(&led), lq::vbWhite);
    for (QWidget* w : {static_cast<QWidget*>(&box), static_cast<QWidget*>(&label), static_cast<QWidget*>(&led)}) {
        lq::setBackColor(w, 0x00C0C0FF);
        EXPECT_EQ(lq::backColor(w), 0x00C0C0FFu);
        lq::setBackColor(w, lq::vbWhite);
        EXPECT_EQ(lq::backColor(w), lq::vbWhite);
    }
    lq::setForeColor(&box, lq::vbBlue);
    lq::setForeColor(&label, lq::vbBlue);
    EXPECT_EQ(lq::foreColor(&box), lq::vbBlue);
    EXPECT_EQ(lq::foreColor(&label), lq::vbBlue);
    // The fore colour goes to the palette role each widget draws its text with: Text for the line
    // edit, WindowText for the label.
    EXPECT_EQ(box.palette().color(QPalette::Active, QPalette::Text), QColor(0, 0, 255));
    EXPECT_EQ(label.palette().color(QPalette::Active, QPalette::WindowText), QColor(0, 0, 255));

    // A disabled box keeps its back colour.
    QLineEdit grey;
    grey.setEnabled(false);
    lq::setBackColor(&grey, 0x00E0E0E0);
    // The back colour is also stored in the Disabled palette group, so a greyed box still shows it
    // and backColor still reports it.
    EXPECT_EQ(grey.palette().color(QPalette::Disabled, QPalette::Base), QColor(0xE0, 0xE0, 0xE0));
    EXPECT_EQ(lq::backColor(&grey), 0x00E0E0E0u);

    // What is drawn: the middle of a box and of a label shows the back colour.
    box.resize(80, 24);
    label.resize(80, 24);
    lq::setBackColor(&box, lq::vbYellow);
    lq::setBackColor(&label, lq::vbRed);
    // grab renders the widget offscreen. (40, 12) is the centre of the 80 by 24 area, away from
    // any frame.
    EXPECT_EQ(box.grab().toImage().pixelColor(40, 12), QColor(255, 255, 0));
    EXPECT_EQ(label.grab().toImage().pixelColor(40, 12), QColor(255, 0, 0));
}

TEST(Led, DrawsAFilledCircleInItsColour) {
    lq::Led led;
    led.resize(21, 21);
    led.setBackColor(lq::vbGreen);
    EXPECT_EQ(led.backColor(), lq::vbGreen);
    QPixmap px = led.grab();
    const QImage img = px.toImage();
    // For the 21 by 21 Led, the centre is (10, 10).
    const int cx = img.width() / 2, cy = img.height() / 2;
    EXPECT_EQ(img.pixelColor(cx, cy), QColor(0, 255, 0));
    // The outline is dark, the corner outside the circle is not green.
    EXPECT_NE(img.pixelColor(0, 0), QColor(0, 255, 0));
    bool dark = false;
    // Walks the middle row from the left edge to the centre. A pixel with every channel below 100
    // counts as the dark outline.
    for (int x = 0; x < cx; ++x) {
        const QColor c = img.pixelColor(x, cy);
        if (c.red() < 100 && c.green() < 100 && c.blue() < 100)
            dark = true;
    }
    EXPECT_TRUE(dark);
    led.setBackColor(lq::vbRed);
    EXPECT_EQ(led.grab().toImage().pixelColor(cx, cy), QColor(255, 0, 0));
    // The size hint must leave room for a visible circle, more than 8 pixels wide.
    EXPECT_GT(led.sizeHint().width(), 8);
}

}  // namespace
