// Lindqvar: starts with the main window; closing it ends the program.
#include "main/frmBancos.h"
#include "program/Pages.h"

#include <QApplication>
#include <QPointer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lindqvar");
    // Pages are hidden rather than closed: only the main window's unload ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    lq::InstallPages();

    // On the heap: a closed form deletes itself later.
    QPointer<lq::frmBancos> mainForm = new lq::frmBancos();
    mainForm->load();
    mainForm->showActive();
    // The first showing activates the window even where no window manager hands out focus.
    QCoreApplication::processEvents();
    if (mainForm && lq::lastActiveForm() != mainForm) mainForm->activated();

    const int rc = app.exec();
    delete mainForm.data();
    return rc;
}
