// A window with load, activation and unload steps: load when first created, activation when
// shown or returned to from another window of the program, unload when the user closes it.
#pragma once
#include <QFont>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

class QEvent;
class QLineEdit;

namespace lq {

class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget* owner = nullptr);
    ~Form() override;

    // Runs Form_Load once; showing or hiding through the page manager calls it first.
    void load();
    bool isLoaded() const { return loaded_; }
    // Shows the window modal and returns when it was closed or hidden (through the modal
    // seam). The default runs a local event loop with the window application-modal.
    void showModal();
    // Shows the window, brings it to the front and makes it the active window.
    void showActive();

    virtual void Form_Load() {}
    // First showing, and each return to this window from another window of the program;
    // never after a message box, input box or chooser, never on return from another program.
    virtual void Form_Activate() {}
    // The user closed the window (never at program exit). After it the window emits
    // unloaded(), is marked closed and deletes itself once back in the event loop (not
    // during a DoEvents: a handler that pumps finds it alive and tests isClosed()).
    // Deleting a form, or its owner, runs no Form_Unload.
    virtual void Form_Unload() {}

    // The activation rule: run Form_Activate when this window becomes the program's
    // active window coming from another of its forms (or for the first time). Called on
    // the window's WindowActivate event; a non-form window (message box, dialog, another
    // program) in between does not count. Callable directly; a repeat does nothing.
    void activated();

    // True after the user closed the window; the handlers that pump test it.
    bool isClosed() const { return closed_; }

    // ---- What the user set ------------------------------------------------------------------
    // Controls whose value the user sets and a save writes: text boxes (typing), lists (a pick),
    // check boxes and options (a click). One the user changed and the program has not set to
    // another value since is "edited": the activation, and any step run through keepingEdits,
    // leaves it as the user left it. Text set by the program never marks a control.
    void followEdits(std::initializer_list<QWidget*> controls);
    // The same for controls whose value means something only for the item or mode other
    // controls choose (a range in the unit of an option, a time of one leakage mode, the values
    // of one bushing): `meaning` gives that now. An edit counts, and is put back after a step,
    // only while the meaning is the one it was made under. Put back after the controls
    // followed without a meaning (the choices themselves).
    void followEdits(std::initializer_list<QWidget*> controls, std::function<QVariant()> meaning);
    // The edited controls among `controls` (every followed one when empty) and their values.
    using EditedValues = std::vector<std::pair<QPointer<QWidget>, QVariant>>;
    EditedValues editedNow(const std::vector<QWidget*>& controls = {}) const;
    // True for a followed control (one whose value a save writes).
    bool followsEdits(const QWidget* control) const;
    // Runs step (reads that fill the controls), then puts every control edited before it
    // back to the user's value.
    void keepingEdits(const std::function<void()>& step);
    // A save wrote the values taken: each of those controls still as it was then counts as
    // read from now on.
    void editsSaved(const EditedValues& taken);

    // Showing or hiding a form that is not loaded loads it first.
    void setVisible(bool visible) override;

signals:
    void unloaded(lq::Form* form);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    struct Edit {
        QPointer<QWidget> control;
        bool marked = false;
        QVariant value;  // the value the user left
        std::function<QVariant()> meaning;
        QVariant madeUnder;  // the meaning when the user left it
        bool meansNow() const { return !meaning || meaning() == madeUnder; }
    };
    void userChanged(QWidget* control);

    bool loaded_ = false;
    bool closed_ = false;
    std::vector<Edit> edits_;
};

// How an activation step runs: at once by default; the request layer installs a runner that
// puts it off while a save or command runs (the step then runs once after it).
void setActivationRunner(std::function<void(Form*, const std::function<void()>&)> runner);

// How showModal runs a window: by default a local event loop until it closes; tests
// install a runner that records the window (and closes it, or leaves it open).
void setModalRunner(std::function<void(Form*)> runner);

// The form that was last activated (nullptr when none).
Form* lastActiveForm();

// The Shift argument of a key handler: 1 Shift, 2 Ctrl, 4 Alt, 8 Meta, as a whole.
constexpr int ShiftMask = 1, CtrlMask = 2, AltMask = 4, MetaMask = 8;
// A key event's modifiers as that Shift value.
constexpr int ShiftState(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? ShiftMask : 0) | (m & Qt::ControlModifier ? CtrlMask : 0) |
           (m & Qt::AltModifier ? AltMask : 0) | (m & Qt::MetaModifier ? MetaMask : 0);
}

// The one font rule of the windows: Verdana at the given size (where it is not installed,
// the platform's sans-serif font stands in for it).
QFont Verdana(double points, bool bold = false);

// A new control named as the window's code calls it (its objectName); args go to its
// constructor: Named<QLabel>("lblFase", "Phase:", parent).
template <class W, class... Args>
W* Named(const QString& name, Args&&... args) {
    auto* w = new W(std::forward<Args>(args)...);
    w->setObjectName(name);
    return w;
}

// A maximum length that limits typing and pasting only; text set by the program is kept.
void limitTyping(QLineEdit* box, int maxLength);

// An event of the user's input (keys, mouse, wheel, touch, context menu, drops): what a
// control that takes no input while a step runs drops.
bool EntradaDoUsuario(const QEvent* e);

}  // namespace lq
