// Save of the advanced settings: every check first, then the writes in the device's order.
#include "config/frmAvancado.h"

#include "main/Services.h"
#include "platform/Dialogs.h"
#include "shared/SetWrites.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <charconv>
#include <cmath>

namespace lq {

namespace {

// x rounded to 15 significant decimal digits (2.3 x 10 = 22.999999999999996 gives 23).
double Significativos15(double x) {
    if (!std::isfinite(x) || x == 0.0)
        return x;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15);
    double y = x;
    std::from_chars(buf, r.ptr, y);
    return y;
}

// Hysteresis: the integer part of v x scale (2.3 gives 23, 0.29 gives 2).
std::optional<uint16_t> ParteInteira(double v, double scale) {
    return ScaledRegister(std::trunc(Significativos15(v * scale)), 1);
}

// Low-leakage alarms of sets 2 and 3: to nearest, halves to even, whatever the decimal mark
// (1.35 gives 14, 1.25 gives 12).
std::optional<uint16_t> Arredondado(double v, double scale) {
    return ScaledRegister(Significativos15(v * scale), 1);
}

}  // namespace

void frmAvancado::cmdSave_Click() {
    if (SaveRunning())
        return;
    // The output's registers are written only from values read for that output.
    if (saidaLida_ == 0 || saidaPendente_) {
        MostraMsg(QStringLiteral("Error reading QV-HMI"), MsgIcon::Warning);
        return;
    }
    // The activation reads every value the save writes.
    if (!origem_.confere(this, [this] { Form_Activate(); }))
        return;

    // Every check before the first request.
    if (!CamposPreenchidos(
            {txtHisterese, txtIntervalo, txtConstante, txtIFuga, txtInicial, txtFinal, txtMinTng, txtMaxTng}))
        return;
    for (QComboBox* c : {cboSaidaAnalog, cboRTD, cboAm1, cboAm2, cboAm3, cboTroca1, cboTroca2, cboTroca3, cboRoll}) {
        if (c->currentIndex() < 0) {
            PreenchaTodos();
            return;
        }
    }
    const auto minTng = EntryRegister(txtMinTng, 1000);
    if (!minTng)
        return;
    const auto maxTng = EntryRegister(txtMaxTng, 1000);
    if (!maxTng)
        return;
    const auto intervalo = EntryRegister(txtIntervalo, 1);
    if (!intervalo)
        return;
    const auto constante = EntryRegister(txtConstante, 1);
    if (!constante)
        return;
    const auto fuga1 = EntryRegister(txtIFuga, 10);
    if (!fuga1)
        return;
    const auto histerese = EntryRegister(txtHisterese, 10, &ParteInteira);
    if (!histerese)
        return;
    const double escala = EscalaSaida();
    const auto inicial = EntryRegister(txtInicial, escala);
    if (!inicial)
        return;
    const auto final_ = EntryRegister(txtFinal, escala);
    if (!final_)
        return;
    // Sets 2 and 3 are written only when their box holds a value.
    std::optional<uint16_t> fuga2, fuga3;
    if (!txtIFuga2->text().isEmpty() && !(fuga2 = EntryRegister(txtIFuga2, 10, &Arredondado)))
        return;
    if (!txtIFuga3->text().isEmpty() && !(fuga3 = EntryRegister(txtIFuga3, 10, &Arredondado)))
        return;

    const uint16_t faixa = static_cast<uint16_t>(cboSaidaAnalog->currentIndex());
    const uint16_t rtd = static_cast<uint16_t>(cboRTD->currentIndex());
    const uint16_t amostragem =
        static_cast<uint16_t>(cboAm1->currentIndex() + 2 * cboAm2->currentIndex() + 4 * cboAm3->currentIndex());
    const std::vector<uint16_t> trocaEComando{amostragem, static_cast<uint16_t>(cboTroca1->currentIndex()),
                                               static_cast<uint16_t>(cboTroca2->currentIndex()),
                                               static_cast<uint16_t>(cboTroca3->currentIndex()), 0};
    const uint16_t roll = static_cast<uint16_t>(cboRoll->currentIndex());
    const int n = saida();
    const uint16_t faixaSaida = n == 1 ? RegFaixaSaidaAnalog : RegFaixaSaidaAnalog + 2;
    const uint16_t atribSaida = n == 1 ? RegAtribSaidaAnalog : RegAtribSaidaAnalog + 1;
    const uint16_t palavra = PalavraSaida();

    Salva([&] {
        // The alarm bounds, the leakage alarms of sets 2 and 3 and the screen roll do not
        // stop the save; their failure still ends it with the error.
        bool ok = EscreveRegistro(RegMinTng, *minTng) == 1;
        ok = EscreveRegistro(RegMaxTng, *maxTng) == 1 && ok;
        // The display language goes back as the HMI has it; unread, the block is not sent.
        uint16_t idioma = 0;
        if (!LeRegistros(RegIdioma, 1, &idioma))
            return false;
        if (EnviaFC16(RegConfigGeral, {faixa, rtd, idioma, *intervalo, *constante, *fuga1}) != 1)
            return false;
        if (EscreveRegistro(RegHisterese, *histerese) != 1)
            return false;
        if (EnviaFC16(faixaSaida, {*inicial, *final_}) != 1)
            return false;
        if (EscreveRegistro(atribSaida, palavra) != 1)
            return false;
        if (EnviaFC16(RegAmostragemTroca, trocaEComando) != 1)
            return false;
        if (fuga2)
            ok = EscreveRegistro(RegIFugaBaixa2, *fuga2) == 1 && ok;
        if (fuga3)
            ok = EscreveRegistro(RegIFugaBaixa2 + 1, *fuga3) == 1 && ok;
        ok = EscreveRegistro(RegRoll, roll) == 1 && ok;
        return ok;
    });
}

}  // namespace lq
