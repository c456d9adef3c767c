// Forms: load, activation and unload steps, modal showing, typing limits.
#include "platform/Form.h"
#include "platform/Picker.h"
#include "platform/Seams.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>

#include <algorithm>

namespace lq {

namespace {

Form* s_lastActive = nullptr;

std::function<void(Form*)>& modalRunner() {
    static std::function<void(Form*)> runner;
    return runner;
}

std::function<void(Form*, const std::function<void()>&)>& activationRunner() {
    static std::function<void(Form*, const std::function<void()>&)> runner;
    return runner;
}

// The value of a followed control: a box's text, a list's entry, a button's check state.
QVariant valueOf(const QWidget* w) {
    if (const auto* box = qobject_cast<const QLineEdit*>(w))
        return box->text();
    if (const auto* list = qobject_cast<const QComboBox*>(w))
        return list->currentIndex();
    if (const auto* check = qobject_cast<const QCheckBox*>(w))
        return int(check->checkState());
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->isChecked();
    if (const auto* picker = qobject_cast<const QDateTimeEdit*>(w))
        return picker->dateTime();
    return {};
}

void setValue(QWidget* w, const QVariant& v) {
    if (auto* box = qobject_cast<QLineEdit*>(w))
        box->setText(v.toString());
    else if (auto* list = qobject_cast<QComboBox*>(w))
        list->setCurrentIndex(v.toInt());
    else if (auto* check = qobject_cast<QCheckBox*>(w))
        check->setCheckState(Qt::CheckState(v.toInt()));
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setChecked(v.toBool());
    else if (auto* picker = qobject_cast<QDateTimeEdit*>(w))
        picker->setDateTime(v.toDateTime());
}

// Ends a modal loop when its form is hidden.
class HideWatcher : public QObject {
public:
    explicit HideWatcher(QEventLoop* loop) : loop_(loop) {}
    bool eventFilter(QObject*, QEvent* e) override {
        // Minimizing sends a spontaneous hide; only hide() or close() ends the loop.
        if (e->type() == QEvent::Hide && !e->spontaneous())
            loop_->quit();
        return false;
    }

private:
    QEventLoop* loop_;
};

void runModal(Form* f) {
    QPointer<Form> form(f);
    QEventLoop loop;
    HideWatcher watcher(&loop);
    if (!f->isVisible())
        f->setWindowModality(Qt::ApplicationModal);
    f->installEventFilter(&watcher);
    QObject::connect(f, &Form::unloaded, &loop, &QEventLoop::quit);
    QObject::connect(f, &QObject::destroyed, &loop, &QEventLoop::quit);
    f->showActive();
    if (form && form->isVisible() && !form->isClosed())
        loop.exec(QEventLoop::DialogExec);
    if (form) {
        form->removeEventFilter(&watcher);
        if (!form->isVisible())
            form->setWindowModality(Qt::NonModal);
    }
}

// The text after an edit of `old` that grew `now` past `max`: of what was typed or pasted
// only as much as fits is kept (nothing when the rest is already at or over the limit).
// Returns false when nothing needs to change; `cursor` is put after the kept part.
bool limitEdit(const QString& old, QString& now, int max, int& cursor) {
    const qsizetype n = now.size();
    if (max <= 0 || n <= max || now == old)
        return false;
    // now = head + inserted + tail, old = head + removed + tail.
    qsizetype head = 0;
    const qsizetype common = std::min(n, old.size());
    while (head < common && now[head] == old[head])
        ++head;
    qsizetype tail = 0;
    while (tail < common - head && now[n - 1 - tail] == old[old.size() - 1 - tail])
        ++tail;
    const qsizetype inserted = n - head - tail;
    if (inserted <= 0)
        return false;
    qsizetype keep = std::clamp<qsizetype>(max - (head + tail), 0, inserted);
    if (keep > 0 && now[head + keep - 1].isHighSurrogate())
        --keep;  // never split a character
    if (keep == inserted)
        return false;
    now = now.left(head) + now.mid(head, keep) + now.right(tail);
    cursor = int(head + keep);
    return true;
}

// Typing and pasting limit of a text box. It works as the box's validator, which sees
// every edit before the box reports it; text set by the program (setText, which clears
// the undo history) passes untouched. A validator the box had before keeps its say.
// Should the program replace the validator later, the limit falls back to correcting
// the text after the edit (the box then reports the longer text once before the fix).
class TypingLimit : public QValidator {
public:
    TypingLimit(QLineEdit* box, int max)
        : QValidator(box), box_(box), inner_(box->validator()), max_(max), last_(box->text()) {
        connect(box, &QLineEdit::textChanged, this, [this] { last_ = box_->text(); });
        connect(box, &QLineEdit::textEdited, this, &TypingLimit::edited);
        box->setValidator(this);
    }
    void setMax(int max) {
        max_ = max;
        // A validator set since then is kept, behind the limit.
        if (box_->validator() != this) {
            inner_ = box_->validator();
            box_->setValidator(this);
        }
    }

    State validate(QString& input, int& pos) const override {
        State state = Acceptable;
        if (inner_) {
            state = inner_->validate(input, pos);
            if (state == Invalid)
                return Invalid;
        }
        // During setText the undo history is empty: the program's text is kept whole.
        if (box_->isUndoAvailable())
            limitEdit(last_, input, max_, pos);
        return state;
    }
    void fixup(QString& input) const override {
        if (inner_)
            inner_->fixup(input);
    }

private:
    void edited(const QString& now) {
        // Normally the validator has done it already; this catches a replaced validator
        // and any edit the validator could not tell from the program's.
        if (fixing_)
            return;
        // The box reports textEdited before textChanged: last_ is the text before the edit.
        QString fixed = now;
        int cursor = 0;
        if (!limitEdit(last_, fixed, max_, cursor))
            return;
        fixing_ = true;
        box_->setText(fixed);
        box_->setCursorPosition(cursor);
        fixing_ = false;
    }

    QLineEdit* box_;
    QPointer<const QValidator> inner_;
    int max_;
    QString last_;
    bool fixing_ = false;
};

}  // namespace

// A window with an owner is a dialog-type window: X11 window managers keep it above its
// owner (WM_TRANSIENT_FOR), as a page stays above the main window that owns it. Qt gives a
// plain Qt::Window no owner hint, so a click on the main window would bury the page.
Form::Form(QWidget* owner) : QWidget(owner, owner ? Qt::Dialog : Qt::Window) {}

Form::~Form() {
    if (s_lastActive == this)
        s_lastActive = nullptr;
}

void Form::load() {
    if (loaded_ || closed_)
        return;
    loaded_ = true;
    Form_Load();
}

void Form::setVisible(bool visible) {
    if (!closed_)
        load();
    QWidget::setVisible(visible);
}

void Form::showModal() {
    load();
    if (closed_)
        return;
    if (modalRunner())
        modalRunner()(this);
    else
        runModal(this);
}

void Form::showActive() {
    show();
    raise();
    activateWindow();
}

void Form::activated() {
    Form* previous = s_lastActive;
    s_lastActive = this;
    if (previous == this || closed_)
        return;
    const auto step = [this] { keepingEdits([this] { Form_Activate(); }); };
    if (activationRunner())
        activationRunner()(this, step);
    else
        step();
}

void Form::followEdits(std::initializer_list<QWidget*> controls) {
    followEdits(controls, {});
}

void Form::followEdits(std::initializer_list<QWidget*> controls, std::function<QVariant()> meaning) {
    for (QWidget* w : controls) {
        if (!w)
            continue;
        edits_.push_back({w, false, {}, meaning, {}});
        if (auto* box = qobject_cast<QLineEdit*>(w))
            connect(box, &QLineEdit::textEdited, this, [this, w] { userChanged(w); });
        else if (auto* list = qobject_cast<QComboBox*>(w))
            connect(list, &QComboBox::activated, this, [this, w] { userChanged(w); });
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            connect(button, &QAbstractButton::clicked, this, [this, w] { userChanged(w); });
        else if (auto* picker = qobject_cast<QDateTimeEdit*>(w))
            connect(picker, &QDateTimeEdit::dateTimeChanged, this, [this, w] {
                const auto* p = dynamic_cast<const UserPicker*>(w);
                if (p && p->changingByUser())
                    userChanged(w);
            });
    }
}

void Form::userChanged(QWidget* control) {
    for (Edit& e : edits_)
        if (e.control == control) {
            e.marked = true;
            e.value = valueOf(control);
            e.madeUnder = e.meaning ? e.meaning() : QVariant();
        }
}

Form::EditedValues Form::editedNow(const std::vector<QWidget*>& controls) const {
    EditedValues out;
    for (const Edit& e : edits_) {
        if (!e.control || !e.marked || valueOf(e.control) != e.value || !e.meansNow())
            continue;
        if (controls.empty() || std::find(controls.begin(), controls.end(), e.control.data()) != controls.end())
            out.emplace_back(e.control, e.value);
    }
    return out;
}

bool Form::followsEdits(const QWidget* control) const {
    return control && std::any_of(edits_.begin(), edits_.end(), [control](const Edit& e) { return e.control == control; });
}

void Form::keepingEdits(const std::function<void()>& step) {
    const EditedValues kept = editedNow();
    QPointer<Form> guard(this);
    step();
    if (!guard)
        return;
    // The choices first, then the values whose meaning they give, each only under the
    // meaning it was made under.
    for (const bool withMeaning : {false, true})
        for (const auto& [w, v] : kept) {
            const auto e = std::find_if(edits_.begin(), edits_.end(),
                                        [&w = w](const Edit& x) { return x.control == w; });
            if (!w || e == edits_.end() || bool(e->meaning) != withMeaning || !e->meansNow())
                continue;
            if (valueOf(w) != v)
                setValue(w, v);
        }
}

void Form::editsSaved(const EditedValues& taken) {
    for (const auto& [w, v] : taken)
        for (Edit& e : edits_)
            if (e.control == w && e.marked && e.value == v && valueOf(w) == v)
                e.marked = false;
}

bool Form::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate && isWindow()) {
        // Run after Qt has finished its own handling of the activation.
        const bool r = QWidget::event(e);
        activated();
        return r;
    }
    return QWidget::event(e);
}

void Form::closeEvent(QCloseEvent* e) {
    e->accept();
    if (closed_)
        return;
    closed_ = true;
    if (loaded_)
        Form_Unload();
    emit unloaded(this);
    deleteAfterPump(this);
}

void setModalRunner(std::function<void(Form*)> runner) {
    modalRunner() = std::move(runner);
}

void setActivationRunner(std::function<void(Form*, const std::function<void()>&)> runner) {
    activationRunner() = std::move(runner);
}

Form* lastActiveForm() {
    return s_lastActive;
}

void limitTyping(QLineEdit* box, int maxLength) {
    if (!box)
        return;
    for (QObject* child : box->children())
        if (auto* existing = dynamic_cast<TypingLimit*>(child)) {
            existing->setMax(maxLength);
            return;
        }
    new TypingLimit(box, maxLength);
}

bool EntradaDoUsuario(const QEvent* e) {
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

QFont Verdana(double points, bool bold) {
    QFont f(QStringLiteral("Verdana"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

}  // namespace lq
