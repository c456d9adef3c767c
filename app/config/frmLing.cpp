/*
 * Edits the HMI's display language: activation reads one register into a three-entry list, and
 * Save writes the list's index back to it. The list index is the register value, so the entries'
 * order must match the register's codes. Each read reports its outcome to origem_. Save calls
 * origem_.confere with Form_Activate as its re-read, and stops when confere returns false.
 */
#include "config/frmLing.h"

#include "main/Services.h"
#include "platform/Dialogs.h"
#include "shared/Entradas.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace lq {

frmLing::frmLing(QWidget* owner)
    : ConfigPage(owner, QStringLiteral("frmLing"), QStringLiteral("Language Configuration")) {
    // The index is sent as the value: choosing English writes 1.
    cboIdioma = ListaFixa(QStringLiteral("cboIdioma"),
                          {QStringLiteral("Portuguese"), QStringLiteral("English"), QStringLiteral("Spanish")}, this);
    cboIdioma->setMinimumWidth(160);

    auto* label = new QLabel(QStringLiteral("Language:"), this);
    label->setObjectName(QStringLiteral("lblIdioma"));

    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(label);
    row->addWidget(cboIdioma);
    row->addStretch();
    setContent(row);
    // This page's save shows no busy state.
    lblWait->hide();
    setMinimumSize(360, 120);

    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    followEdits({cboIdioma});
}

frmLing::~frmLing() = default;

void frmLing::Form_Activate() {
    if (!Conectado())
        return;
    // It stays 0 unless the read fills it, and it is never used after a failed read.
    uint16_t idioma = 0;
    if (!LeRegistros(RegIdioma, 1, &idioma)) {
        MostraMsg(QStringLiteral("Error reading QV-HMI"), MsgIcon::Warning);
        origem_.lidos(false);
        return;
    }
    origem_.lidos(true);
    // A value the list does not hold: no selection, so Save asks for a choice.
    cboIdioma->setCurrentIndex(idioma < uint16_t(cboIdioma->count()) ? int(idioma) : -1);
}

void frmLing::cmdSave_Click() {
    // A click queued while another page's save or command pumps does nothing.
    if (SaveRunning())
        return;
    if (!origem_.confere(this, [this] { Form_Activate(); }))
        return;
    const int idioma = cboIdioma->currentIndex();
    if (idioma < 0) {
        PreenchaTodos();
        return;
    }
    // Taken before the write, so editsSaved receives the values that were sent.
    const EditedValues escolha = editedNow();
    // Only a return of 1 counts as success; any other value shows the write error and leaves the
    // edits unsaved.
    if (EscreveRegistro(RegIdioma, uint16_t(idioma)) == 1) {
        editsSaved(escolha);
        MostraMsg(QStringLiteral("Settings saved succesfully"), MsgIcon::Information);
    } else {
        MostraMsg(QStringLiteral("Error writing to QV-HMI"), MsgIcon::Warning);
    }
}

}  // namespace lq
