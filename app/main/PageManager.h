// The windows the main window opens: the tree pages (owned, not modal, kept while hidden)
// and the modal windows, each created by name through the page registry the program installs.
#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWidget;

namespace lq {

class Form;

// Creates a window; owner is the main window for the owned windows, nullptr for the others.
using PageFactory = std::function<Form*(QWidget* owner)>;

// A window of the program: its name and its factory.
struct PageEntry {
    const char* name;
    PageFactory factory;
};
// Installs the program's windows (the executable does it once at start, before the main
// window opens any: the page folders build on this one, so it cannot name them itself).
void setProgramPages(std::vector<PageEntry> pages);

// The factory of a window name: a test's own one when installed, else the program's.
PageFactory pageFactory(const QString& name);
// The program's factory of a window name (an empty function for an unknown name).
PageFactory builtInPageFactory(const QString& name);
// Every window name the program knows, in the order they were installed.
QStringList pageNames();

// Installs a factory for one window name (tests); an empty function removes it.
void setPageFactory(const QString& name, PageFactory factory);
// Removes every installed factory.
void clearPageFactories();

// Creates a T with its owner: the program's factories use it, e.g. {"frmModulo", make<frmModulo>}.
template <class T>
Form* make(QWidget* owner) {
    return new T(owner);
}

class PageManager : public QObject {
    Q_OBJECT
public:
    // owner: the main window, owner of the tree pages and of the decryptor.
    explicit PageManager(QWidget* owner);
    ~PageManager() override;

    // The loaded window of this name, or nullptr when it is not loaded (never loaded, or
    // closed by the user since).
    Form* page(const QString& name) const;

    // Tree page: loaded first when needed (its load step runs), then shown, brought to the
    // front and activated.
    Form* show(const QString& name);
    // Tree page: a loaded page becomes or stays hidden, keeping its state and its timers.
    // A page that is not loaded stays so: no load step, no reads; returns nullptr.
    Form* hide(const QString& name);
    // Modal window: loaded when needed, shown modal; returns when it was closed.
    // withOwner: owned by the main window (the decryptor) or without owner (the others).
    void showModal(const QString& name, bool withOwner);

    // Every window the program has loaded, in the order they were loaded.
    QStringList loadedNames() const;

private:
    Form* obtain(const QString& name, QWidget* owner);
    void forget(Form* form);

    QWidget* owner_;
    QHash<QString, QPointer<Form>> pages_;
    QStringList order_;
};

}  // namespace lq
