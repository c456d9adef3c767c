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
    showIFugaMode(false);  // the time boxes take this mode's times
    const auto w = LeRegistros(static_cast<uint16_t>(RegAlarmesIFuga.start(set, pos)), 4);
    if (!w) {
        ++falhas_;
        ++erros_;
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
    ifugaAuto_ = false;  // the time boxes hold this bushing's times now
    origem_.parte();
    return true;
}

bool frmAlarmes::readIFugaAuto() {
    showIFugaMode(true);  // the time boxes take this mode's times
    uint16_t nivel[2], tempo[2];
    if (!LeRegistros(RegIFugaAutoPerc, 2, nivel) || !LeRegistros(RegIFugaAutoTempo, 2, tempo)) {
        ifugaAuto_ = false;
        ++erros_;
        // Nothing stands for the HMI's values that was not read from it.
        for (QLineEdit* b : {txtIfAltaP, txtIfMAltaP, txtIfTAlto, txtIfTMAlto})
            b->clear();
        MostraMsg(QStringLiteral("Error reading QV-HMI"), MsgIcon::Warning);
        return false;
    }
    txtIfAltaP->setText(FormatScaled(nivel[0], 10));
    txtIfMAltaP->setText(FormatScaled(nivel[1], 10));
    txtIfTAlto->setText(QString::number(tempo[0]));
    txtIfTMAlto->setText(QString::number(tempo[1]));
    ifugaAuto_ = true;
    ifuga_.forget();  // the time boxes no longer hold a bushing's times
    origem_.parte();
    return true;
}

void frmAlarmes::showIFugaMode(bool automatico) {
    if (automatico != temposAuto_) {
        // The time boxes go over to the other mode's times.
        tempos_[temposAuto_][0] = txtIfTAlto->text();
        tempos_[temposAuto_][1] = txtIfTMAlto->text();
        txtIfTAlto->setText(tempos_[automatico][0]);
        txtIfTMAlto->setText(tempos_[automatico][1]);
        temposAuto_ = automatico;
    }
    const QString unidade = automatico ? QStringLiteral("%") : QStringLiteral("mA");
    Label16->setText(unidade);
    Label14->setText(unidade);
    txtIfAltaP->setVisible(automatico);
    txtIfMAltaP->setVisible(automatico);
    txtIfAlta->setVisible(!automatico);
    txtIfMAlta->setVisible(!automatico);
}

void frmAlarmes::LeModoIFuga() {
    // A mode the user chose and has not saved stays: that mode's values are read.
    const bool escolhido = !editedNow({optAutoIfuga, optManIfuga}).empty();
    bool automatico = escolhido && optAutoIfuga->isChecked();
    if (Conectado()) {
        modoIFugaConhecido_ = escolhido;
        uint16_t modo = 1;
        if (LeRegistros(RegModoIFuga, 1, &modo)) {
            modoIFugaConhecido_ = true;
            if (!escolhido)
                automatico = modo == 0;
        } else {
            ++erros_;
            MostraMsg(QStringLiteral("Error reading QV-HMI"), MsgIcon::Warning);
        }
        if (automatico) {
            // The HMI computes the thresholds: that mode shown with its read, and no question
            // (the question is the user's, at a click).
            ++codeSelect_;
            optAutoIfuga->setChecked(true);
            --codeSelect_;
            showIFugaMode(true);
            readIFugaAuto();
            return;
        }
    } else if (automatico) {
        return;
    }
    selectOption(optManIfuga);
}

void frmAlarmes::modoIfugaStep() {
    if (optAutoIfuga->isChecked())
        optAutoIfuga_Click();
    else if (optManIfuga->isChecked())
        optManIfuga_Click();
}

void frmAlarmes::optManIfuga_Click() {
    // Clicked while a save or command pumps: the option then checked takes effect after it.
    if (escolha_.waits(this, PassoModoIfuga, [this] { modoIfugaStep(); }))
        return;
    if (!Conectado())
        return;
    ifugaAuto_ = false;
    showIFugaMode(false);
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
    if (escolha_.waits(this, PassoModoIfuga, [this] { modoIfugaStep(); }))
        return;
    const MsgResult answer = dialogs().message(QStringLiteral("Recalculate Alarms?"), QStringLiteral("Alarms"),
                                               MsgIcon::Question, MsgButtons::YesNo);
    if (answer != MsgResult::Yes) {
        selectOption(optManIfuga);
        return;
    }
    if (!Conectado())
        return;
    showIFugaMode(true);
    readIFugaAuto();
}

void frmAlarmes::cmdSaveAlmIfuga_Click() {
    if (SaveRunning())
        return;
    if (!origem_.confere(this, [this] { Releitura(); }))
        return;
    // The mode is written only when it is the HMI's as read or the user's choice.
    const bool modo = modoIFugaConhecido_;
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
        RunSave(
            this, cmdSaveAlmIfuga, lblWait,
            [&] {
                // With the mode not written the HMI might recompute what the frames carry.
                if (modo && !Grava(RegModoIFuga, 1))
                    return false;
                return WriteSetPhaseBlock(RegAlarmesIFuga, *t, values);
            },
            {}, caixasIFuga());
        return;
    }

    // Nothing is written before the levels and times were read (the times are not a bushing's).
    if (!ifugaAuto_) {
        MostraMsg(QStringLiteral("Error reading QV-HMI"), MsgIcon::Warning);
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
    RunSave(
        this, cmdSaveAlmIfuga, lblWait,
        [&w, modo] {
            // Each write must have landed before the next: the recalculation command goes
            // out only after the mode, the levels and both times were written.
            return (!modo || Grava(RegModoIFuga, 0)) && EnviaFC16(RegIFugaAutoPerc, {w[0], w[1]}) == 1 &&
                   Grava(RegIFugaAutoTempo, w[2]) && Grava(RegIFugaAutoTempo + 1, w[3]) && Grava(RegRecalcIFuga, 1);
        },
        {}, caixasIFuga());
}

}  // namespace lq
