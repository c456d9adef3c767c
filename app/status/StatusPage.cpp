/*
 * Base of the status pages. The constructor builds the window, its title and a disabled timer, and
 * registers a hook for device changes. Load and unload switch the timer on and off. Each tick
 * skips while the main poll is busy, sets the interval to 2000 ms, returns if disconnected, clears
 * boxes left from another device, and then calls the page's Leituras. Conjuntos caches the set
 * count per device, and SegueDispositivo resets that cache whenever the device changes.
 */
#include "status/StatusPage.h"

#include "device/Registers.h"
#include "main/Services.h"
#include "platform/VbTimer.h"
#include "status/StatusLook.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace lq {

using namespace status;

StatusPage::StatusPage(QWidget* owner, const QString& name, const QString& caption, int firstTickMs)
    : Form(owner) {
    setObjectName(name);
    setWindowTitle(caption);
    setWindowFlags(windowType() | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFont(Verdana(8.25));

    root = new QVBoxLayout(this);
    root->addWidget(Titulo(caption, this));

    // The timer starts disabled at firstTickMs. Form_Load enables it, and the first tick that gets
    // past Ocupado moves it to 2000 ms.
    Timer1 = new VbTimer(this, firstTickMs, false);
    Timer1->onTimer([this] { Timer1_Timer(); });
    AoTrocarDispositivo(this, [this] { SegueDispositivo(); });
}

StatusPage::~StatusPage() = default;

void StatusPage::Assenta() {
    // SetFixedSize makes the window take its layout's size. The move then centres it on the
    // screen's available area.
    root->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    if (const QScreen* sc = screen())
        move(sc->availableGeometry().center() - rect().center());
}

void StatusPage::Form_Load() {
    EntraPagina();
    Timer1->setEnabled(true);
}

void StatusPage::Form_Unload() {
    Timer1->setEnabled(false);
    SaiPagina();
}

bool StatusPage::Le(uint16_t start, uint16_t count, uint16_t* words) {
    const bool ok = LeRegistros(start, count, words);
    // Every read reports its result to the main window, including reads made by Conjuntos.
    EstadoComm(ok);
    return ok;
}

// The device's own count comes first. Otherwise the page's cached read is used. A failed read
// returns 1 without caching, so the next call reads again.
int StatusPage::Conjuntos() {
    if (const std::optional<int> n = SetsDoDispositivo()) return *n;
    if (!conjuntos_) {
        uint16_t n = 0;
        if (!Le(RegNumConj, 1, &n)) return 1;
        conjuntos_ = int16_t(n);
    }
    return *conjuntos_;
}

void StatusPage::SegueDispositivo() {
    // On the first call, with no device noted, nothing is cleared; the device is only recorded.
    if (lidoDe_ == DispositivoAtual()) return;
    if (lidoDe_) {
        for (QLineEdit* b : findChildren<QLineEdit*>()) b->clear();
        // A read of the new device may block before the event loop paints.
        repaint();
    }
    lidoDe_ = DispositivoAtual();
    conjuntos_.reset();
}

void StatusPage::Timer1_Timer() {
    // Returning here leaves the interval unchanged. The interval is set before the connection
    // check, so a disconnected page still moves to 2000 ms.
    if (Ocupado()) return;
    Timer1->setInterval(2000);
    if (!Conectado()) return;
    SegueDispositivo();
    Leituras();
}

}  // namespace lq
