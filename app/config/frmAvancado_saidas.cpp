// Frame "Analog Outputs": which output is shown, its variable, range and assignment.
#include "config/frmAvancado.h"
#include "config/MascaraRele.h"

#include "main/Services.h"
#include "platform/Dialogs.h"
#include "platform/NumText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace lq {

namespace {

constexpr double EscalaCap = 10.0;   // pF x 10
constexpr double EscalaTg = 1000.0;  // % x 1000

// Assignment word: bits 0..5 phases and sets as in a relay's word (MascaraRele); bit 7
// capacitance, bit 8 tangent delta.
constexpr uint16_t BitCap = 1u << 7;
constexpr uint16_t BitTg = 1u << 8;

}  // namespace

int frmAvancado::saida() const { return cboSaida->currentText() == QLatin1String("1") ? 1 : 2; }

void frmAvancado::cboSaida_Click() {
    if (EscolhaEspera())
        return;
    if (!Conectado()) {
        saidaPendente_ = saida() != saidaLida_;
        return;
    }
    const auto w = LeRegistros(RegFaixaSaidaAnalog, JanelaSaidas);
    if (!w) {
        VoltaSaida();
        MostraMsg(QStringLiteral("Error reading QV-HMI"), MsgIcon::Warning);
        return;
    }
    MostraSaida(*w);
    origem_.parte();
}

void frmAvancado::VoltaSaida() {
    if (saidaLida_ != 0 && saidaLida_ != saida()) {
        cboSaida->setCurrentIndex(saidaLida_ - 1);
        saidaPendente_ = false;
    }
}

void frmAvancado::MostraSaida(const std::vector<uint16_t>& w, bool keepChoice) {
    const int n = saida();
    const uint16_t palavra = w[static_cast<size_t>(n + 10)];

    // Bit 8 alone decides, unless the user chose the variable for this output; a change of
    // option runs its click as the user's would.
    const bool doUsuario = keepChoice && !editedNow({optCap, optTg}).empty();
    const bool tangente = doUsuario ? optTg->isChecked() : (palavra & BitTg) != 0;
    if (tangente != optTg->isChecked()) {
        if (tangente) {
            optTg->setChecked(true);
            optTg_Click();
        } else {
            optCap->setChecked(true);
            optCap_Click();
        }
    }

    const size_t i = n == 1 ? 0 : 2;
    const double escala = tangente ? EscalaTg : EscalaCap;
    txtInicial->setText(FormatScaled(w[i], escala));
    txtFinal->setText(FormatScaled(w[i + 1], escala));
    const QString unidade = tangente ? QStringLiteral("%") : QStringLiteral("pF");
    lbl1->setText(unidade);
    lbl2->setText(unidade);

    for (const BitRele& b : MascaraRele)
        if (b.bit < BitOculto)
            CaixaSaida(b.bit)->setChecked(palavra & (1u << b.bit));
    saidaLida_ = n;
    saidaPendente_ = false;
}

void frmAvancado::optCap_Click() { OpcaoClick(false); }
void frmAvancado::optTg_Click() { OpcaoClick(true); }

void frmAvancado::OpcaoClick(bool tangente) {
    // Clicked while a save or command pumps: the option then checked reads after it.
    if (Espera(PassoVariavel, [this] { OpcaoClick(optTg->isChecked()); }))
        return;
    const QString unidade = tangente ? QStringLiteral("%") : QStringLiteral("pF");
    lbl1->setText(unidade);
    lbl2->setText(unidade);
    if (!Conectado())
        return;
    const auto w = LeRegistros(RegFaixaSaidaAnalog, JanelaSaidas);
    if (!w) {
        // The numbers shown are in the other unit now: none stands rather than a wrong one.
        txtInicial->clear();
        txtFinal->clear();
        MostraMsg(QStringLiteral("Error reading QV-HMI"), MsgIcon::Warning);
        return;
    }
    const size_t i = saida() == 1 ? 0 : 2;
    const double escala = tangente ? EscalaTg : EscalaCap;
    txtInicial->setText(FormatScaled((*w)[i], escala));
    txtFinal->setText(FormatScaled((*w)[i + 1], escala));
    origem_.parte();
}

QCheckBox* frmAvancado::CaixaSaida(int bit) const {
    QCheckBox* caixas[BitOculto] = {};
    caixas[BitDaCaixa("chkFC")] = chkFC;
    caixas[BitDaCaixa("chkFB")] = chkFB;
    caixas[BitDaCaixa("chkFA")] = chkFA;
    caixas[BitDaCaixa("chkConj3")] = chkConj3;
    caixas[BitDaCaixa("chkConj2")] = chkConj2;
    caixas[BitDaCaixa("chkConj1")] = chkConj1;
    return caixas[bit];
}

uint16_t frmAvancado::PalavraSaida() const {
    uint16_t palavra = 0;
    for (const BitRele& b : MascaraRele)
        if (b.bit < BitOculto && CaixaSaida(b.bit)->isChecked())
            palavra |= 1u << b.bit;
    palavra |= optCap->isChecked() ? BitCap : BitTg;
    return palavra;
}

double frmAvancado::EscalaSaida() const { return optCap->isChecked() ? EscalaCap : EscalaTg; }

}  // namespace lq
