// Live poll of the measurements, statuses and alarms of the three bushing sets, and the
// 500 ms blink of the alarm colours and lights.
#include "main/frmBancos.h"

#include "device/Registers.h"
#include "main/Services.h"
#include "platform/Colour.h"
#include "platform/NumText.h"
#include "platform/Seams.h"
#include "rtuwire.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <limits>

namespace lq {

namespace {

constexpr uint32_t kLightRed = 0x008080FF;     // Very High
constexpr uint32_t kLightOrange = 0x0080C0FF;  // High

uint16_t BaseConj(int s) { return RegConj(s + 1); }                                   // s 0..2
uint16_t BaseFase(int s, int p) { return uint16_t(BaseConj(s) + TamFase * p); }      // p 0..2

// How a pass ended; Vazia: complete without a request (it proves nothing of the line).
enum class Fim { Completa, Vazia, Falhou, Interrompida };

// Days left until a trend alarm: the number up to 90, ">90" above.
QString Dias(uint16_t w) { return w <= 90 ? QString::number(w) : QStringLiteral(">90"); }

bool Ligado(const frmBancos& f) { return f.cmdAtivar->text() != QLatin1String("Connect"); }

// A pump point inside a pass. The pass goes on only while the window still exists, is open,
// connected and addressing the device it began with, over the view it began to fill: a
// disconnect (or the closing of the window) during the pump ends the pass here, with no
// request over the closed port; another address ends it too, also when the box names the
// pass's device again by then (deleted and typed back, 2 then 1): the display was emptied
// for it, and only a pass begun after that fills it (the next tick).
Fim Bombeia(QPointer<frmBancos>& self) {
    DoEvents();
    if (!self || self->isClosed() || !Ligado(*self)) return Fim::Interrompida;
    if (DispositivoDaCaixa() != self->DoPasso || self->Vista != self->VistaDoPasso) return Fim::Interrompida;
    return Fim::Completa;
}

// The eight alarm flags mirror the status word; bit 8 is the low leakage current.
void AplicaStatusFase(frmBancos::BushingFlags& b, uint16_t w) {
    b.CapMAlta = b.CapAlta = b.TendCapMAlta = b.TendCapAlta = 0;
    b.TgMAlta = b.TgAlta = b.TendTgMAlta = b.TendTgAlta = 0;
    if (bit_test(w, 1)) b.CapMAlta = 1;
    else if (bit_test(w, 0)) b.CapAlta = 1;
    if (bit_test(w, 3)) b.TendCapMAlta = 1;
    else if (bit_test(w, 2)) b.TendCapAlta = 1;
    if (bit_test(w, 5)) b.TgMAlta = 1;
    else if (bit_test(w, 4)) b.TgAlta = 1;
    if (bit_test(w, 7)) b.TendTgMAlta = 1;
    else if (bit_test(w, 6)) b.TendTgAlta = 1;
    b.iBaixa = bit_test(w, 8) ? 1 : 0;
}

// A set that learns its reference: empty white boxes, white lights, no alarm.
void ResetAprendizado(frmBancos& f, int s) {
    for (int p = 0; p < 3; ++p) {
        for (QLineEdit* b : {f.txtCap[s][p], f.txtTg[s][p], f.txtCapTend[s][p], f.txtTgTend[s][p]}) {
            b->clear();
            setBackColor(b, vbWhite);
        }
        f.ledIFuga[s][p]->setBackColor(vbWhite);
        f.Flags[s][p] = frmBancos::BushingFlags{};
    }
}

// A set the unit does not have (or one of another unit): its values and references empty,
// no alarm blinks.
void EsvaziaConjunto(frmBancos& f, int s) {
    ResetAprendizado(f, s);
    for (int p = 0; p < 3; ++p) {
        f.txtCapVI[s][p]->clear();
        f.txtTgVI[s][p]->clear();
    }
}

// Set 1 is always there; sets 2 and 3 only by the count read from the device shown.
bool Presente(const frmBancos& f, int s) { return s == 0 || (f.SetsDe == f.LidoDe && f.Sets > s); }

// A set whose alarms the pass may light: one the unit has, whose learning state was read
// from this unit (set 1 too: a new unit's set may learn, its phase words holding old bits).
bool Acende(const frmBancos& f, int s) { return Presente(f, s) && f.AprDe[s] == f.DoPasso; }

// Every set learning its reference: the alarm pass reads nothing.
bool TodosAprendem(frmBancos& f) {
    for (int s = 0; s < 3; ++s)
        if (f.Apr(s) == 0) return false;
    return true;
}

Fim PassoMedidas(QPointer<frmBancos>& self) {
    frmBancos& f = *self;

    // Number of sets and the reference values.
    uint16_t ref[23];
    if (!LeRegistros(RegNumConj, 23, ref)) return Fim::Falhou;
    f.Sets = int16_t(ref[0]);
    f.SetsDe = f.DoPasso;
    for (int s = 0; s < 3; ++s) {
        if (!Presente(f, s)) {
            EsvaziaConjunto(f, s);
            continue;
        }
        for (int p = 0; p < 3; ++p) {
            f.txtCapVI[s][p]->setText(FormatScaled(ref[1 + 8 * s + 2 * p], 10));
            f.txtTgVI[s][p]->setText(FormatScaled(ref[2 + 8 * s + 2 * p], 1000));
        }
    }

    // Set statuses.
    for (int s = 0; s < 3; ++s) {
        if (!Presente(f, s)) {
            f.lblStatusC[s]->setText(QStringLiteral("Status: Not present."));
            continue;
        }
        uint16_t st = 0;
        if (!LeRegistros(uint16_t(BaseConj(s) + OffStatusConj), 1, &st)) return Fim::Falhou;
        f.AprDe[s] = f.DoPasso;
        if (bit_test(st, 3)) {
            f.lblStatusC[s]->setText(QStringLiteral("Status: Monitoring..."));
            f.Apr(s) = 0;
        } else {
            f.lblStatusC[s]->setText(QStringLiteral("Status: Calculating Reference (Learning...)"));
            f.Apr(s) = 1;
            ResetAprendizado(f, s);
        }
    }

    if (Bombeia(self) != Fim::Completa) return Fim::Interrompida;

    // Measurements of the monitoring sets.
    for (int s = 0; s < 3; ++s) {
        if (Presente(f, s) && f.Apr(s) == 0) {
            for (int p = 0; p < 3; ++p) {
                uint16_t w[7];
                if (!LeRegistros(BaseFase(s, p), 7, w)) return Fim::Falhou;
                f.txtCap[s][p]->setText(FormatScaled(w[0], 10));
                f.txtTg[s][p]->setText(FormatScaled(w[1], 1000));
                f.txtCapTend[s][p]->setText(Dias(w[4]));
                f.txtTgTend[s][p]->setText(Dias(w[6]));
                if (p < 2 && Bombeia(self) != Fim::Completa) return Fim::Interrompida;
            }
        }
        if (s < 2 && Bombeia(self) != Fim::Completa) return Fim::Interrompida;
    }

    // Self-diagnostic words of the HMI and the three modules.
    uint16_t h = 0;
    uint16_t m[3];
    if (!LeRegistros(RegAutoDiagIHM, 1, &h)) return Fim::Falhou;
    if (!LeRegistros(RegAutoDiagMM, 3, m)) return Fim::Falhou;
    if (h == 0 && m[0] == 0 && m[1] == 0 && m[2] == 0) {
        f.lblAutoDiag->setText(QStringLiteral("OK"));
        f.lblAutoDiag2->setText(QString());
    } else {
        f.lblAutoDiag->setText(FormataHex(h));
        f.lblAutoDiag2->setText(FormataHex(m[0]) + QStringLiteral("  ") +
                                FormataHex(m[1]) + QStringLiteral("  ") +
                                FormataHex(m[2]));
    }
    return Fim::Completa;
}

// Phase status words of the monitoring sets; no pumping, so no handler sees a bushing's
// flags half rewritten. The words of a set the unit does not have, or whose learning state
// was not read from this unit yet, are read as ever but light nothing.
Fim PassoAlarmes(frmBancos& f) {
    if (TodosAprendem(f)) return Fim::Vazia;
    for (int s = 0; s < 3; ++s) {
        if (f.Apr(s) != 0) continue;
        for (int p = 0; p < 3; ++p) {
            uint16_t st = 0;
            if (!LeRegistros(uint16_t(BaseFase(s, p) + OffStatusFase), 1, &st)) return Fim::Falhou;
            if (Acende(f, s)) AplicaStatusFase(f.Flags[s][p], st);
            else f.Flags[s][p] = frmBancos::BushingFlags{};
        }
    }
    return Fim::Completa;
}

// One element of the blink: its lit colour when it is white now, else white.
void Pisca(QWidget* w, uint32_t acesa) {
    setBackColor(w, backColor(w) == vbWhite ? acesa : vbWhite);
}

// A value box: Very High flag V, High flag H.
void PiscaCaixa(QLineEdit* box, int V, int H) {
    if (V == 1) Pisca(box, kLightRed);
    else if (H == 1) Pisca(box, kLightOrange);
    else setBackColor(box, vbWhite);
}

}  // namespace

void frmBancos::LimpaValores() {
    ++Vista;
    for (int s = 0; s < 3; ++s) {
        EsvaziaConjunto(*this, s);
        Apr(s) = 0;
        AprDe[s] = Dispositivo{};
    }
    for (QLabel* l : lblStatusC) l->setText(QStringLiteral("Status: "));
    lblAutoDiag->clear();
    lblAutoDiag2->clear();
}

void frmBancos::txtEnd_Change() { TrocaDispositivo(); }

void frmBancos::TrocaDispositivo() {
    if (Ligado(*this) && DispositivoDaCaixa() != LidoDe) {
        LidoDe = DispositivoDaCaixa();
        LimpaValores();
        GRet = 0;
        MedidasDesdeFalha = AlarmesDesdeFalha = false;
        lblComm->clear();
        ledComm->setBackColor(vbWhite);
        // A read of the new device may block before the event loop paints.
        repaint();
    }
    DispositivoTrocado();
}

void frmBancos::ContaFalha() {
    MedidasDesdeFalha = AlarmesDesdeFalha = false;
    if (GRet < std::numeric_limits<int32_t>::max()) ++GRet;
}

void frmBancos::MostraComm(bool ok) {
    const QString text = ok ? QStringLiteral("OK") : QStringLiteral("ERROR");
    const uint32_t cor = ok ? vbBlue : vbRed;
    if (lblComm->text() == text && foreColor(lblComm) == cor) return;  // as it is on screen
    // The light shows the new state at once, lit; the blink goes on from there.
    ledComm->setBackColor(ok ? vbGreen : vbRed);
    setForeColor(lblComm, cor);
    lblComm->setText(text);
    // Called inside ticks that do not pump: painted now, not when the tick ends. Painting
    // handles no input.
    lblComm->repaint();
    ledComm->repaint();
}

void frmBancos::RetomaPoll() {
    Timer->setEnabled(true);
    if (Ligado(*this) && GRet > 3) MostraComm(false);
}

void frmBancos::Timer_Timer() {
    if (PollRodando) return;  // never inside its own pumping
    PollRodando = true;
    QPointer<frmBancos> self(this);

    DoEvents();
    if (!self) return;
    if (isClosed()) {
        PollRodando = false;
        return;
    }
    Ocupado = 1;
    if (!Ligado(*this)) {
        lblComm->setText(QStringLiteral("Not connected"));
        Ocupado = 0;
        PollRodando = false;
        return;
    }

    const Operacao passo;
    // Nothing read from another device stays on screen once this one is addressed.
    if (DispositivoAtual() != LidoDe) TrocaDispositivo();
    DoPasso = LidoDe;
    VistaDoPasso = Vista;

    Fim fim;
    const bool medidas = !Vez;
    if (medidas) {
        Vez = true;
        fim = PassoMedidas(self);
    } else {
        Vez = false;
        fim = PassoAlarmes(*this);
    }
    if (!self) return;

    switch (fim) {
    case Fim::Completa:
        (medidas ? MedidasDesdeFalha : AlarmesDesdeFalha) = true;
        // "OK" once the device addressed completed a measurement pass; after a failed pass,
        // only once both kinds of pass read their values (an alarm pass that reads nothing,
        // every set learning, is not waited for).
        if (MedidasDesdeFalha && (GRet == 0 || AlarmesDesdeFalha || TodosAprendem(*this))) {
            GRet = 0;
            MostraComm(true);
        }
        break;
    case Fim::Vazia:
        break;
    case Fim::Falhou:
        ContaFalha();
        if (GRet > 3) MostraComm(false);
        break;
    case Fim::Interrompida:
        // Disconnected (or closed) at a pump point: the disconnect has set the display.
        // Another address: emptied by the change; the next tick reads it.
        break;
    }
    Ocupado = 0;
    PollRodando = false;
}

void frmBancos::TimerPisca_Timer() {
    if (PiscaRodando) return;
    PiscaRodando = true;
    QPointer<frmBancos> self(this);

    // A disconnect in this pump has stopped the blink and whitened everything: keep it so.
    const bool ativo = TimerPisca->enabled();
    DoEvents();
    if (!self) return;
    if (isClosed() || (ativo && !TimerPisca->enabled())) {
        PiscaRodando = false;
        return;
    }

    for (int s = 0; s < 3; ++s) {
        for (int p = 0; p < 3; ++p) {
            const BushingFlags& b = Flags[s][p];
            PiscaCaixa(txtCap[s][p], b.CapMAlta, b.CapAlta);
            PiscaCaixa(txtCapTend[s][p], b.TendCapMAlta, b.TendCapAlta);
            PiscaCaixa(txtTg[s][p], b.TgMAlta, b.TgAlta);
            PiscaCaixa(txtTgTend[s][p], b.TendTgMAlta, b.TendTgAlta);
            if (b.iBaixa == 1) Pisca(ledIFuga[s][p], vbRed);
            else ledIFuga[s][p]->setBackColor(vbWhite);
        }
    }
    // No caption: the unit addressed has not answered yet, the light claims nothing either.
    if (lblComm->text().isEmpty()) ledComm->setBackColor(vbWhite);
    else Pisca(ledComm, lblComm->text() == QLatin1String("OK") ? vbGreen : vbRed);
    PiscaRodando = false;
}

}  // namespace lq
