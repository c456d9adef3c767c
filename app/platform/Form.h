// A window with the load, activation and unload steps of the original forms.
#pragma once
#include <QWidget>
#include <functional>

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
    // Shows the window modal and returns when it was closed (through the modal seam).
    void showModal();
    // Shows the window, brings it to the front and makes it the active window.
    void showActive();

    virtual void Form_Load() {}
    // First showing, and each return to this window from another window of the program;
    // never after a message box, input box or chooser, never on return from another program.
    virtual void Form_Activate() {}
    // The user closed the window (never at program exit).
    virtual void Form_Unload() {}

    // The activation rule: run Form_Activate when this window becomes the program's
    // active window coming from another of its forms (or for the first time).
    void activated();

    // True after the user closed the window; the handlers that pump test it.
    bool isClosed() const { return closed_; }

signals:
    void unloaded(lq::Form* form);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool loaded_ = false;
    bool closed_ = false;
};

// How showModal runs a window: by default a local event loop until it closes; tests
// install a runner that records the window (and closes it, or leaves it open).
void setModalRunner(std::function<void(Form*)> runner);

// The form that was last activated (nullptr when none).
Form* lastActiveForm();

// A maximum length that limits typing and pasting only; text set by the program is kept.
void limitTyping(QLineEdit* box, int maxLength);

}  // namespace lq
