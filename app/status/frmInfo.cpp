/*
 * Builds four group boxes, one for the HMI and one per bushing set, each with a firmware box and a
 * serial number box, and fills them on each Leituras pass from three register reads. TextoFirmware
 * and TextoSerie turn the raw words into text.
 */
#include "status/frmInfo.h"

#include "main/Services.h"
#include "platform/NumText.h"
#include "status/StatusLook.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace lq {

using namespace status;

frmInfo::frmInfo(QWidget* owner)
    : StatusPage(owner, QStringLiteral("frmInfo"), QStringLiteral("Information"), PrimeiroTickMs) {
    // Holding member addresses lets one loop create the boxes straight into the fields. The suffix
    // gives names such as txtFwMM2 and fraMM2.
    const struct {
        const char* caption;
        const char* sufixo;
        QLineEdit** fw;
        QLineEdit** sn;
    } quadros[] = {
        {"QV-HMI:", "HMI", &txtFwHMI, &txtSNHMI},
        {"Bushing Set 1:", "MM1", &txtFwMM[0], &txtSNMM[0]},
        {"Bushing Set 2:", "MM2", &txtFwMM[1], &txtSNMM[1]},
        {"Bushing Set 3:", "MM3", &txtFwMM[2], &txtSNMM[2]},
    };
    for (const auto& q : quadros) {
        const QString suf = QLatin1String(q.sufixo);
        QGroupBox* fr = Quadro(QLatin1String(q.caption), QStringLiteral("fra") + suf, this);
        auto* grid = new QGridLayout(fr);
        *q.fw = Caixa(QStringLiteral("txtFw") + suf, fr, 90);
        *q.sn = Caixa(QStringLiteral("txtSN") + suf, fr, 90);
        grid->addWidget(Rotulo(QStringLiteral("Firmware Version:"), QStringLiteral("lblFw") + suf, fr), 0, 0, Qt::AlignRight);
        grid->addWidget(*q.fw, 0, 1);
        grid->addWidget(Rotulo(QStringLiteral("Serial Number:"), QStringLiteral("lblSN") + suf, fr), 1, 0, Qt::AlignRight);
        grid->addWidget(*q.sn, 1, 1);
        root->addWidget(fr);
    }
    Assenta();
}

QString frmInfo::TextoFirmware(uint16_t w) { return FormatScaled(w, 100); }

QString frmInfo::TextoSerie(uint16_t alto, uint16_t baixo) {
    // High 12 and low 34 give 12034, padded to 012034, and the product fits in 32 bits for any two
    // words.
    const uint32_t n = uint32_t(alto) * 1000u + baixo;
    return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
}

void frmInfo::Leituras() {
    // Each read whatever the one before gave; every module row whatever Sets is.
    uint16_t w[6];
    // Each failed read leaves only its own boxes unchanged, and w is reused because the largest
    // read is 6 words.
    if (Le(RegIdentIHM, 3, w)) {
        txtFwHMI->setText(TextoFirmware(w[0]));
        txtSNHMI->setText(TextoSerie(w[1], w[2]));
    }
    if (Le(RegFwMM, 3, w)) {
        for (int n = 0; n < 3; ++n) txtFwMM[n]->setText(TextoFirmware(w[n]));
    }
    if (Le(RegSNMM, 6, w)) {
        // Each set's serial number is a high and low pair at indexes 2n and 2n + 1.
        for (int n = 0; n < 3; ++n) txtSNMM[n]->setText(TextoSerie(w[2 * n], w[2 * n + 1]));
    }
}

}  // namespace lq
