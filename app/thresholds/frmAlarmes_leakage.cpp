// Leakage-current half of the alarm page: the two adjustment modes and the leakage save.
#include "thresholds/frmAlarmes.h"

#include "main/Services.h"
#include "platform/Dialogs.h"
#include "platform/NumText.h"
#include "shared/SetWrites.h"

#include <rtuwire.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace lq {

namespace {

// Leakage alarm mode: 1 manual, 0 automatic (the HMI computes the thresholds).
constexpr uint16_t RegModoIFuga = 127;
// Automatic High and Very High levels, percent x 10.
constexpr uint16_t RegIFugaAutoPerc = 128;
// Command: recompute the leakage thresholds from the automatic settings.
constexpr uint16_t RegRecalcIFuga = 211;
// Automatic High and Very High times, seconds.
constexpr uint16_t RegIFugaAutoTempo = 212;

bool Grava(uint16_t reg, uint16_t value) {
    return EscreveRegistro(reg, value) == 1;
}

}  // namespace

bool frmAlarmes::readIFuga(int set, int pos) {
    const auto w = LeRegistros(static_cast<uint16_t>(RegAlarmesIFuga.start(set, pos)), 4);
    if (!w) {
        ++falhas_;
        MostraMsg(QStringLiteral("Error reading QV-HMI"), MsgIcon::Warning);
        return false;
    }
    txtIfAlta->setText(FormatScaled((*w)[0], 100));
    txtIfTAlto->setText(QString::number((*w)[1]));
    txtIfMAlta->setText(FormatScaled((*w)[2], 100));
    txtIfTMAlto->setText(QString::number((*w)[3]));
    SetPhaseTarget t;
    t.set = set;
    t.pos = pos;
    ifuga_.shown(t);
    return true;
}

void frmAlarmes::optManIfuga_Click() {
    if (!Conectado())
        return;
    Label16->setText(QStringLiteral("mA"));
    Label14->setText(QStringLiteral("mA"));
    txtIfAltaP->hide();
    txtIfMAltaP->hide();
    txtIfAlta->show();
    txtIfMAlta->show();
    const auto t = SetPhaseTarget::fromLists(cboConj, cboFase);
    if (!t)
        return;  // a list without a selection yet
    if (!t->single()) {
        // The manual boxes keep the last single position's values.
        txtIfAltaP->clear();
        txtIfMAltaP->clear();
        return;
    }
    readIFuga(t->set, t->pos);
}

void frmAlarmes::optAutoIfuga_Click() {
    const MsgResult answer = dialogs().message(QStringLiteral("Recalculate Alarms?"), QStringLiteral("Alarms"),
                                               MsgIcon::Question, MsgButtons::YesNo);
    if (answer != MsgResult::Yes) {
        selectOption(optManIfuga);
        return;
    }
    if (!Conectado())
        return;
    Label16->setText(QStringLiteral("%"));
    Label14->setText(QStringLiteral("%"));
    txtIfAltaP->show();
    txtIfMAltaP->show();
    txtIfAlta->hide();
    txtIfMAlta->hide();
    // A failed read keeps the boxes and shows nothing.
    if (const auto w = LeRegistros(RegIFugaAutoPerc, 2)) {
        txtIfAltaP->setText(FormatScaled((*w)[0], 10));
        txtIfMAltaP->setText(FormatScaled((*w)[1], 10));
    }
}

void frmAlarmes::cmdSaveAlmIfuga_Click() {
    if (SaveRunning())
        return;
    if (optManIfuga->isChecked()) {
        // The target and the values are taken now, at the click.
        // Nothing is written to a bushing whose leakage alarms were not read for it.
        const auto t = ifuga_.saveTarget(cboConj, cboFase);
        if (!t)
            return;
        if (!CamposPreenchidos({txtIfAlta, txtIfTAlto, txtIfMAlta, txtIfTMAlto}))
            return;
        const std::pair<QLineEdit*, double> fields[] = {
            {txtIfAlta, 100}, {txtIfTAlto, 1}, {txtIfMAlta, 100}, {txtIfTMAlto, 1}};
        GroupValues values;
        for (const auto& [b, scale] : fields) {
            const auto w = EntryRegister(b, scale);
            if (!w)
                return;
            values.push_back(*w);
        }
        escolha_.run(
            this,
            [&] {
                RunSave(this, cmdSaveAlmIfuga, lblWait, [&] {
                    // With the mode not written the HMI might recompute what the frames carry.
                    if (!Grava(RegModoIFuga, 1))
                        return false;
                    return WriteSetPhaseBlock(RegAlarmesIFuga, *t, values);
                });
            },
            [this] { selectionChanged(); });
        return;
    }

    if (!CamposPreenchidos({txtIfAltaP, txtIfTAlto, txtIfMAltaP, txtIfTMAlto}))
        return;
    const std::pair<QLineEdit*, double> fields[] = {
        {txtIfAltaP, 10}, {txtIfMAltaP, 10}, {txtIfTAlto, 1}, {txtIfTMAlto, 1}};
    std::vector<uint16_t> w;
    for (const auto& [b, scale] : fields) {
        const auto r = EntryRegister(b, scale);
        if (!r)
            return;
        w.push_back(*r);
    }
    escolha_.run(
        this,
        [&] {
            RunSave(this, cmdSaveAlmIfuga, lblWait, [&w] {
                // Each write must have landed before the next: the recalculation command goes
                // out only after the mode, the levels and both times were written.
                return Grava(RegModoIFuga, 0) && EnviaFC16(RegIFugaAutoPerc, {w[0], w[1]}) == 1 &&
                       Grava(RegIFugaAutoTempo, w[2]) && Grava(RegIFugaAutoTempo + 1, w[3]) &&
                       Grava(RegRecalcIFuga, 1);
            });
        },
        [this] { selectionChanged(); });
}

}  // namespace lq
