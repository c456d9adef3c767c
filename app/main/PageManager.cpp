/*
 * Keeps two tables of window factories, the program's list installed once and a table of per-name
 * overrides, and a PageManager that builds each named window once through them, loads it and
 * forgets it when it unloads. pageFactory looks in the override table first, then in the program's
 * list. obtain reuses a loaded window, running its load step again, or builds one, records it by
 * name and in load order and connects its unloaded signal to forget. show and showModal centre and
 * display what obtain gives.
 */
#include "main/PageManager.h"

#include "platform/Form.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace lq {

namespace {

QHash<QString, PageFactory>& installed() {
    // Built on the first call, so a caller at any point of start-up finds the table constructed.
    static QHash<QString, PageFactory> factories;
    return factories;
}

std::vector<PageEntry>& programPages() {
    static std::vector<PageEntry> pages;
    return pages;
}

// A window the program has not placed yet opens centred on the screen.
void centre(Form* f, QWidget* owner) {
    // Once the window has an explicit position, a later show keeps it rather than centring again.
    if (f->testAttribute(Qt::WA_Moved)) return;
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // Worked case: a 460×180 window on an available area of (0,0,1920,1040) has centre (959,519),
    // so its top-left becomes (730,430).
    QRect r(QPoint(0, 0), f->size());
    r.moveCenter(screen->availableGeometry().center());
    f->move(r.topLeft());
}

}  // namespace

void setProgramPages(std::vector<PageEntry> pages) { programPages() = std::move(pages); }

PageFactory builtInPageFactory(const QString& name) {
    // Searched in install order: if a name was installed twice, the first entry wins.
    for (const PageEntry& e : programPages())
        if (name == QLatin1String(e.name)) return e.factory;
    return {};
}

QStringList pageNames() {
    QStringList names;
    for (const PageEntry& e : programPages()) names << QString::fromLatin1(e.name);
    return names;
}

PageFactory pageFactory(const QString& name) {
    auto it = installed().constFind(name);
    if (it != installed().constEnd()) return *it;
    return builtInPageFactory(name);
}

void setPageFactory(const QString& name, PageFactory factory) {
    if (factory)
        installed().insert(name, std::move(factory));
    else
        installed().remove(name);
}

void clearPageFactories() { installed().clear(); }

PageManager::PageManager(QWidget* owner) : QObject(owner), owner_(owner) {}

PageManager::~PageManager() {
    // Owned windows go with the main window; the windows without owner go here.
    // No unload step runs: the program is ending.
    for (const QPointer<Form>& p : std::as_const(pages_))
        if (p && !p->parentWidget()) delete p.data();
}

Form* PageManager::page(const QString& name) const {
    auto it = pages_.constFind(name);
    // A QPointer gone null (window deleted) or a closed window reads as not loaded, even while its
    // entry is still in pages_.
    if (it == pages_.constEnd() || !*it || (*it)->isClosed()) return nullptr;
    return it->data();
}

Form* PageManager::obtain(const QString& name, QWidget* owner) {
    if (Form* f = page(name)) {
        // A loaded window is not built again, but its load step runs again on each show or
        // showModal.
        f->load();
        return f;
    }
    PageFactory factory = pageFactory(name);
    if (!factory) return nullptr;
    Form* f = factory(owner);
    if (!f) return nullptr;
    if (f->objectName().isEmpty()) f->setObjectName(name);
    pages_.insert(name, f);
    // Removing before appending keeps one entry per name, placed last for the newest load.
    order_.removeAll(name);
    order_ << name;
    // After unload the name is dropped, so the next show builds a new window through the factory.
    connect(f, &Form::unloaded, this, [this](Form* form) { forget(form); });
    f->load();
    // The load step may have closed the window again.
    return page(name) == f ? f : nullptr;
}

void PageManager::forget(Form* form) {
    // Searched by pointer, because the unloaded signal gives the form and not its name.
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
        if (it->data() == form) {
            order_.removeAll(it.key());
            pages_.erase(it);
            return;
        }
    }
}

Form* PageManager::show(const QString& name) {
    Form* f = obtain(name, owner_);
    if (f) {
        centre(f, owner_);
        f->showActive();
    }
    return f;
}

Form* PageManager::hide(const QString& name) {
    Form* f = page(name);
    if (f) f->hide();
    return f;
}

void PageManager::showModal(const QString& name, bool withOwner) {
    // withOwner only matters when the window is built; a window already loaded keeps the owner it
    // was built with.
    if (Form* f = obtain(name, withOwner ? owner_ : nullptr)) {
        centre(f, owner_);
        f->showModal();
    }
}

QStringList PageManager::loadedNames() const {
    QStringList names;
    for (const QString& n : order_)
        if (page(n)) names << n;
    return names;
}

}  // namespace lq
