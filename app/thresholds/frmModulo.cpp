/*
 * Builds and drives a fixed-size form where the user picks a bushing set and phase, sees that
 * bushing's reference capacitance and tangent delta as read from the HMI, and saves edited values
 * together with the number of sets. A click on either list goes through Escolha to LeValores,
 * which reads ReadCount registers from RegNumConj in one request and takes the selected bushing's
 * pair out of them. mostra_ records which bushing or group the boxes belong to, and origem_
 * records whether they came from a successful read. cmdSave_Click checks both before it writes
 * anything. Timer1 only keeps the Save button's enabled state current.
 */
#include "thresholds/frmModulo.h"

#include "main/Services.h"
#include "platform/Colour.h"
#include "platform/Dialogs.h"
#include "platform/NumText.h"
#include "platform/VbTimer.h"
#include "shared/Entradas.h"
#include "shared/Filters.h"
#include "shared/SetWrites.h"

#include <rtuwire.h>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <optional>

namespace lq {

namespace {

// The register holds picofarads times 10, so a register value of 1234 stands for 123.4 pF.
constexpr double EscalaCap = 10.0;   // pF x 10
constexpr double EscalaTg = 1000.0;  // % x 1000

// Both value boxes are built the same way, 80 pixels wide, limited by limitTyping to 6 and given
// the decimal filter, so they accept the same kind of entry.
QLineEdit* valueBox(const QString& name, QWidget* parent) {
    QLineEdit* box = CaixaEntrada(name, parent);
    box->setFixedWidth(80);
    limitTyping(box, 6);
    FiltraDecimal(box);
    return box;
}

}  // namespace

frmModulo::frmModulo(QWidget* owner) : Form(owner) {
    setObjectName(QStringLiteral("frmModulo"));
    setWindowTitle(QStringLiteral("Measurement Module Configuration"));
    // Fixed border, no minimize or maximize button.
    setWindowFlags(windowType() | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

    auto* heading = Named<QLabel>(QStringLiteral("lblTitulo"), QStringLiteral("Measurement Module Configuration"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    heading->setFont(bold);
    heading->setAlignment(Qt::AlignCenter);

    Frame1 = new QGroupBox(QStringLiteral("Initial Values"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    cboConj = ListaFixa(QStringLiteral("cboConj"), SetListEntries(), Frame1);
    cboFase = ListaFixa(QStringLiteral("cboFase"), PhaseListEntries(), Frame1);
    txtCap = valueBox(QStringLiteral("txtCap"), Frame1);
    txtTg = valueBox(QStringLiteral("txtTg"), Frame1);

    auto* grid = new QGridLayout(Frame1);
    grid->addWidget(Named<QLabel>(QStringLiteral("lblConj"), QStringLiteral("Bushing Set:"), Frame1), 0, 0, Qt::AlignRight);
    grid->addWidget(cboConj, 0, 1);
    grid->addWidget(Named<QLabel>(QStringLiteral("lblFase"), QStringLiteral("Phase:"), Frame1), 1, 0, Qt::AlignRight);
    grid->addWidget(cboFase, 1, 1);
    grid->addWidget(Named<QLabel>(QStringLiteral("lblCap"), QStringLiteral("Capacitance:"), Frame1), 2, 0, Qt::AlignRight);
    grid->addWidget(txtCap, 2, 1);
    grid->addWidget(Named<QLabel>(QStringLiteral("lblUnCap"), QStringLiteral("pF"), Frame1), 2, 2);
    grid->addWidget(Named<QLabel>(QStringLiteral("lblTg"), QStringLiteral("Tangent Delta:"), Frame1), 3, 0, Qt::AlignRight);
    grid->addWidget(txtTg, 3, 1);
    grid->addWidget(Named<QLabel>(QStringLiteral("lblUnTg"), QStringLiteral("%"), Frame1), 3, 2);

    cboNConj = ListaFixa(QStringLiteral("cboNConj"), {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, this);
    auto* nconj = new QHBoxLayout;
    nconj->addWidget(Named<QLabel>(QStringLiteral("lblNConj"), QStringLiteral("Number of Bushing Sets:"), this));
    nconj->addWidget(cboNConj);
    nconj->addStretch();

    cmdSave = new QPushButton(QStringLiteral("Save"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdSave->setEnabled(false);
    lblWait = new QLabel(this);
    lblWait->setObjectName(QStringLiteral("lblWait"));
    lblWait->setAlignment(Qt::AlignCenter);
    setForeColor(lblWait, vbBlue);

    auto* root = new QVBoxLayout(this);
    root->addWidget(heading);
    root->addWidget(Frame1);
    root->addLayout(nconj);
    root->addWidget(cmdSave, 0, Qt::AlignHCenter);
    root->addWidget(lblWait);
    // SetFixedSize fixes the window to the layout's size hint, in line with the fixed-border
    // window flags.
    root->setSizeConstraint(QLayout::SetFixedSize);

    // adjustSize must come before the centring, so that rect() already has the final size when it
    // is used.
    adjustSize();
    if (const QScreen* sc = screen())
        move(sc->availableGeometry().center() - rect().center());

    // Form_Load enables the timer and Form_Unload disables it; on each tick it only updates the
    // Save button.
    Timer1 = new VbTimer(this, 500, false);
    Timer1->onTimer([this] { Timer1_Timer(); });

    // The user's selections; a selection made in code calls its handler itself.
    connect(cboConj, &QComboBox::activated, this, [this](int) { cboConj_Click(); });
    connect(cboFase, &QComboBox::activated, this, [this](int) { cboFase_Click(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    followEdits({cboNConj});
    // A value typed is kept only for the bushing (or "All" target) it was typed for.
    followEdits({txtCap, txtTg}, [this] { return mostra_.code(); });
}

frmModulo::~frmModulo() = default;

void frmModulo::Form_Load() {
    Timer1->setEnabled(true);
    // Setting the index from code does not emit activated, so each handler is called by hand; the
    // read after the phase list is set is the one that matters for the boxes.
    cboConj->setCurrentIndex(0);
    cboConj_Click();
    cboFase->setCurrentIndex(0);
    cboFase_Click();
    EntraPagina();
}

// Each activation reads again, so values changed on the device while the page was hidden are
// shown.
void frmModulo::Form_Activate() { LeValores(); }

void frmModulo::Form_Unload() {
    Timer1->setEnabled(false);
    SaiPagina();
}

void frmModulo::cboConj_Click() { Escolha(); }
void frmModulo::cboFase_Click() { Escolha(); }

void frmModulo::Escolha() {
    // Chosen while a save or command pumps: read after it.
    if (escolha_.waits(this, 0, [this] { LeValores(); }))
        return;
    LeValores();
}

// A click can still arrive between ticks, so cmdSave_Click checks SaveRunning again itself.
void frmModulo::Timer1_Timer() { cmdSave->setEnabled(Conectado() && !SaveRunning()); }

void frmModulo::LeValores() {
    if (!Conectado())
        return;
    // "All" in either list stands for several bushings, so nothing is read; the emptied boxes and
    // the group target in mostra_ make a save write the typed values to each of them.
    if (cboConj->currentText() == QLatin1String("All") || cboFase->currentText() == QLatin1String("All")) {
        txtCap->clear();
        txtTg->clear();
        // Emptied for typing: a save writes what the user types to every bushing of it.
        if (const auto t = SetPhaseTarget::fromLists(cboConj, cboFase))
            mostra_.shown(*t);
        return;
    }

    // One request covers the number of sets and every block of initial values, so the selected
    // block is located by its offset in this array.
    uint16_t regs[ReadCount];
    if (!LeRegistros(RegNumConj, ReadCount, regs)) {
        // The boxes keep their values: the lists go back to the bushing they belong to.
        mostra_.restoreLists(cboConj, cboFase);
        MostraMsg(QStringLiteral("Error reading QV-HMI"), MsgIcon::Warning);
        origem_.lidos(false);
        return;
    }

    if (const auto t = SetPhaseTarget::fromLists(cboConj, cboFase); t && t->single()) {
        // For example, if the selected block started at register 7 while RegNumConj is 6, i would
        // be 1: regs[1] holds the capacitance and regs[2] the tangent delta.
        const int i = RegValoresIniciais.start(t->set, t->pos) - RegNumConj;
        txtCap->setText(FormatScaled(regs[i], EscalaCap));
        txtTg->setText(FormatScaled(regs[i + 1], EscalaTg));
        mostra_.shown(*t);
    }
    // The number of sets is read again in a request of its own, and origem_ is given the result of
    // that second read.
    origem_.lidos(LeNumConj());
}

bool frmModulo::LeNumConj() {
    uint16_t sets = 0;
    if (!LeRegistros(RegNumConj, 1, &sets)) {
        MostraMsg(QStringLiteral("Error reading QV-HMI"), MsgIcon::Warning);
        return false;
    }
    // 0, or a number the list does not hold: no selection.
    cboNConj->setCurrentIndex(sets >= 1 && sets <= 3 ? static_cast<int>(sets) - 1 : -1);
    return true;
}

void frmModulo::Releitura() {
    // With no target, or a single bushing, the full read is repeated. For a group, only the number
    // of sets is read again, because the boxes hold the user's typing.
    if (const auto t = SetPhaseTarget::fromLists(cboConj, cboFase); !t || t->single()) {
        LeValores();
        return;
    }
    // "All": the boxes hold what the user types for every bushing.
    origem_.lidos(LeNumConj());
}

// Each early return below writes nothing, in this order: a save already running, the lists no
// longer matching what was shown, values from another read, empty boxes, and unparsable entries.
void frmModulo::cmdSave_Click() {
    if (SaveRunning())
        return;
    // Nothing is written to a bushing whose values were not read for it.
    const auto target = mostra_.saveTarget(cboConj, cboFase);
    if (!target)
        return;
    if (!origem_.confere(this, [this] { Releitura(); }))
        return;
    if (!CamposPreenchidos({txtCap, txtTg}))
        return;
    const auto cap = EntryRegister(txtCap, EscalaCap);
    if (!cap)
        return;
    const auto tg = EntryRegister(txtTg, EscalaTg);
    if (!tg)
        return;
    // No entry selected: the number of sets is not written.
    const int nConj = cboNConj->currentIndex() >= 0 ? cboNConj->currentIndex() + 1 : 0;
    const GroupValues valores{*cap, *tg};

    RunSave(this, cmdSave, lblWait, [&] {
        bool ok = true;
        if (nConj > 0)
            ok = SaveStep([nConj] { return EscreveRegistro(RegNumConj, nConj) == 1; }) && ok;
        ok = SaveStep([&] { return WriteSetPhaseBlock(RegValoresIniciais, *target, valores); }) && ok;
        return ok;
    });
}

}  // namespace lq
