/*
 * Edits one relay at a time, chosen from a list of 1..8: its assignment word, built from fifteen
 * boxes, and its normally-open or normally-closed bit. Choosing a relay runs cboRele_Click, which
 * reads both registers through LeRele and shows them. lido_ records which relay the controls show,
 * and pendente_ marks a relay chosen offline and not yet read. Save refuses unless the shown
 * values came from a read of the selected relay. In Salva it then writes the relay's word and
 * rewrites the mode register with only this relay's bit changed. Relay 8 has no word, so its boxes
 * are greyed and its word is never written.
 */
#include "config/frmReles.h"

#include "config/MascaraRele.h"
#include "main/Services.h"
#include "platform/Dialogs.h"
#include "shared/Entradas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lq {

frmReles::frmReles(QWidget* owner)
    : ConfigPage(owner, QStringLiteral("frmReles"), QStringLiteral("Relay Configuration")) {
    QStringList reles;
    // Entry index i stands for relay i + 1; Rele and LeRele depend on that order.
    for (int r = 1; r <= 8; ++r)
        reles << QString::number(r);
    cboRele = ListaFixa(QStringLiteral("cboRele"), reles, this);

    // Each box takes its caption, name and bit from MascaraRele at the same index, so caixas_
    // follows that table's order.
    for (int i = 0; i < NumCaixas; ++i) {
        auto* box = new QCheckBox(QString::fromLatin1(MascaraRele[i].caption), this);
        box->setObjectName(QString::fromLatin1(MascaraRele[i].name));
        caixas_[i] = box;
    }
    // The named pointers are found by name through IndiceRele, so they do not depend on where each
    // entry sits in the table.
    chkFC = caixas_[IndiceRele("chkFC")];
    chkFB = caixas_[IndiceRele("chkFB")];
    chkFA = caixas_[IndiceRele("chkFA")];
    chkConj3 = caixas_[IndiceRele("chkConj3")];
    chkConj2 = caixas_[IndiceRele("chkConj2")];
    chkConj1 = caixas_[IndiceRele("chkConj1")];
    chkIFugaMAlta = caixas_[IndiceRele("chkIFugaMAlta")];
    chkIFuga = caixas_[IndiceRele("chkIFuga")];
    chkTendTgAlta = caixas_[IndiceRele("chkTendTgAlta")];
    chkTgMAlta = caixas_[IndiceRele("chkTgMAlta")];
    chkTgAlta = caixas_[IndiceRele("chkTgAlta")];
    chkTendCapAlta = caixas_[IndiceRele("chkTendCapAlta")];
    chkCapMAlta = caixas_[IndiceRele("chkCapMAlta")];
    chkCapAlta = caixas_[IndiceRele("chkCapAlta")];
    chkIFugaAlta = caixas_[IndiceRele("chkIFugaAlta")];

    auto* modos = new QFrame(this);
    modos->setObjectName(QStringLiteral("fraModo"));
    optNA = new QRadioButton(QStringLiteral("Normally Open"), modos);
    optNA->setObjectName(QStringLiteral("optNA"));
    optNF = new QRadioButton(QStringLiteral("Normally Closed"), modos);
    optNF->setObjectName(QStringLiteral("optNF"));
    // Normally Open is shown until a read sets the mode.
    optNA->setChecked(true);
    auto* modoRow = new QHBoxLayout(modos);
    modoRow->setContentsMargins(0, 0, 0, 0);
    modoRow->addWidget(optNA);
    modoRow->addWidget(optNF);
    modoRow->addStretch();

    auto* grid = new QGridLayout;
    grid->addWidget(Named<QLabel>(QStringLiteral("lblRele"), QStringLiteral("Relay:"), this), 0, 0, Qt::AlignRight);
    grid->addWidget(cboRele, 0, 1, Qt::AlignLeft);
    auto* sets = new QHBoxLayout;
    for (QCheckBox* b : {chkConj1, chkConj2, chkConj3})
        sets->addWidget(b);
    sets->addStretch();
    grid->addWidget(Named<QLabel>(QStringLiteral("lblConj"), QStringLiteral("Bushing Set:"), this), 1, 0, Qt::AlignRight);
    grid->addLayout(sets, 1, 1);
    auto* phases = new QHBoxLayout;
    for (QCheckBox* b : {chkFA, chkFB, chkFC})
        phases->addWidget(b);
    phases->addStretch();
    grid->addWidget(Named<QLabel>(QStringLiteral("lblFase"), QStringLiteral("Phase:"), this), 2, 0, Qt::AlignRight);
    grid->addLayout(phases, 2, 1);
    auto* alarms = new QVBoxLayout;
    for (QCheckBox* b : {chkCapAlta, chkCapMAlta, chkTgAlta, chkTgMAlta, chkTendCapAlta, chkTendTgAlta, chkIFuga,
                         chkIFugaAlta, chkIFugaMAlta})
        alarms->addWidget(b);
    grid->addLayout(alarms, 3, 1);
    grid->addWidget(modos, 4, 1);
    setContent(grid);

    // The user's choice of a relay; a selection made in code calls the handler itself.
    connect(cboRele, &QComboBox::activated, this, [this](int) { cboRele_Click(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    // What the user set is kept only for the relay it was set for.
    const auto rele = [this] { return Rele(); };
    followEdits({optNA, optNF}, rele);
    for (QCheckBox* b : caixas_)
        followEdits({b}, rele);
}

frmReles::~frmReles() = default;

int frmReles::Rele() const {
    const int i = cboRele->currentIndex();
    // Index 0 is relay 1. No selection (index -1) gives 0, which LeRele and Save treat as nothing
    // to do.
    return i >= 0 ? i + 1 : 0;
}

uint16_t frmReles::Mascara() const {
    uint16_t word = 0;
    for (int i = 0; i < NumCaixas; ++i)
        if (caixas_[i]->isChecked())
            word |= uint16_t(1u << MascaraRele[i].bit);
    return word;
}

void frmReles::MostraMascara(uint16_t word) {
    for (int i = 0; i < NumCaixas; ++i)
        caixas_[i]->setChecked((word >> MascaraRele[i].bit) & 1u);
}

void frmReles::LoadStep() {
    cboRele->setCurrentIndex(0);
    cboRele_Click();
}

void frmReles::Form_Activate() {
    if (Conectado())
        LeRele();
}

void frmReles::HabilitaCaixas() {
    // Compared as text: entry "8" is the one relay without an assignment word.
    const bool comMascara = cboRele->currentText() != QLatin1String("8");
    for (QCheckBox* b : caixas_)
        b->setEnabled(comMascara);
}

void frmReles::cboRele_Click() {
    if (EscolhaEspera())
        return;
    HabilitaCaixas();
    if (!Conectado()) {
        // Relay 8 has no word: its greyed boxes show none, and no other relay's.
        if (Rele() == 8 && lido_ != 8) {
            MostraMascara(0);
            // lido_ 0 means no relay's values are shown, so Save refuses until a read.
            lido_ = 0;
        }
        // Example: relay 3 is shown and relay 5 is chosen offline, so pendente_ is true and Save
        // refuses until relay 5 is read.
        pendente_ = Rele() != lido_;
        return;
    }
    LeRele();
}

void frmReles::LeRele() {
    const int rele = Rele();
    if (rele < 1)
        return;
    // Relay 8 has no word, yet the block is read first all the same.
    uint16_t mascaras[NumMascaras];
    uint16_t modo = 0;
    // Both reads must succeed before any control changes; a failed mask read skips the mode read.
    if (!LeRegistros(RegMascaraRele, NumMascaras, mascaras) || !LeRegistros(RegModoContato, 1, &modo)) {
        // The list goes back to the relay the controls show, so a Save writes that relay.
        if (lido_ != 0 && lido_ != rele) {
            // Index lido_ - 1 selects the shown relay again, and HabilitaCaixas then matches the
            // boxes to it.
            cboRele->setCurrentIndex(lido_ - 1);
            HabilitaCaixas();
            pendente_ = false;
        }
        MostraMsg(QStringLiteral("Error reading QV-HMI"), MsgIcon::Warning);
        origem_.lidos(false);
        return;
    }
    // Relay r's word is mascaras[r - 1]; for relay 8 every box is cleared.
    MostraMascara(rele <= NumMascaras ? mascaras[rele - 1] : 0);
    // Example: relay 3 with modo 0x0004 has bit 2 set, so Normally Closed is checked.
    if ((modo >> (rele - 1)) & 1u)
        optNF->setChecked(true);
    else
        optNA->setChecked(true);
    // Set only after both reads succeed, so Save knows the controls match this relay.
    lido_ = rele;
    pendente_ = false;
    origem_.lidos(true);
}

void frmReles::cmdSave_Click() {
    if (SaveRunning())
        return;
    const int rele = Rele();
    if (rele < 1)
        return;
    // Nothing is written that was not read for this relay.
    if (lido_ == 0 || pendente_) {
        MostraMsg(QStringLiteral("Error reading QV-HMI"), MsgIcon::Warning);
        return;
    }
    // LeRele is confere's re-read; Save stops when confere returns false.
    if (!origem_.confere(this, [this] { LeRele(); }))
        return;
    // Taken by value before Salva, so the lambda does not read the widgets.
    const uint16_t word = Mascara();
    const bool fechado = optNF->isChecked();
    Salva([rele, word, fechado] {
        // Link check: the words read are not used.
        uint16_t mascaras[NumMascaras];
        if (!LeRegistros(RegMascaraRele, NumMascaras, mascaras))
            return false;
        // Register 108 + relay: relay 1 at 109, relay 7 at 115. Relay 8 skips this write.
        if (rele <= NumMascaras && EscreveRegistro(uint16_t(RegMascaraRele - 1 + rele), word) != 1)
            return false;
        // The other relays' bits as the HMI holds them now.
        uint16_t modo = 0;
        if (!LeRegistros(RegModoContato, 1, &modo))
            return false;
        const uint16_t bit = uint16_t(1u << (rele - 1));
        // Example: relay 2 set closed with modo 0x0001 writes 0x0003; set open with 0x0003 it
        // writes 0x0001.
        modo = fechado ? uint16_t(modo | bit) : uint16_t(modo & ~bit);
        return EscreveRegistro(RegModoContato, modo) == 1;
    });
}

}  // namespace lq
