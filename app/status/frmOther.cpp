/*
 * Builds and refreshes the measurements of each bushing set and the two RTD temperature boxes.
 * Each set's group box has a voltage and current row per phase, then its sum current, angles, line
 * voltages and phase configuration. Leituras reads each set's block starting at B + 8, and the
 * read for set 3 runs on to the RTD temperatures. PreencheConj fills a set from its block, and
 * EsvaziaConj clears sets the unit lacks. The RTD configuration word then decides whether each
 * temperature box shows a value or OFF.
 */
#include "status/frmOther.h"

#include "shared/CodigoTroca.h"
#include "main/Services.h"
#include "platform/NumText.h"
#include "status/StatusLook.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace lq {

using namespace status;

namespace {

// Index p gives the phase letter, so the phase names end in FA, FB and FC.
const char* const kFases = "ABC";
const QString kGrau = QStringLiteral("\u00ba");


}  // namespace

frmOther::frmOther(QWidget* owner)
    : StatusPage(owner, QStringLiteral("frmOther"), QStringLiteral("Other Measurements"), PrimeiroTickMs) {
    auto* rtd = new QHBoxLayout;
    txtRTDA = Caixa(QStringLiteral("txtRTDA"), this);
    txtRTDB = Caixa(QStringLiteral("txtRTDB"), this);
    rtd->addStretch();
    rtd->addWidget(Rotulo(QStringLiteral("RTD A:"), QStringLiteral("lblRTDA"), this));
    rtd->addWidget(txtRTDA);
    rtd->addWidget(Rotulo(QStringLiteral("\u00baC"), QStringLiteral("lblUnRTDA"), this));
    rtd->addSpacing(24);
    rtd->addWidget(Rotulo(QStringLiteral("RTD B:"), QStringLiteral("lblRTDB"), this));
    rtd->addWidget(txtRTDB);
    rtd->addWidget(Rotulo(QStringLiteral("\u00baC"), QStringLiteral("lblUnRTDB"), this));
    rtd->addStretch();
    root->addLayout(rtd);

    auto* frames = new QHBoxLayout;
    // Names carry the set and phase, so set 2 phase B gets the band shpC2FB and the boxes
    // txtVFTC2FB and txtIC2FB.
    for (int n = 0; n < 3; ++n) {
        const QString sn = QString::number(n + 1);
        Conjunto& c = C[n];
        QGroupBox* fr = Quadro(QStringLiteral("Bushing Set %1:").arg(sn),
                               QStringLiteral("fraConj%1").arg(sn), this);
        auto* col = new QVBoxLayout(fr);

        // Phase rows, each on its band.
        auto* head = new QGridLayout;
        head->addWidget(Rotulo(QStringLiteral("Voltage:"), QStringLiteral("lblVoltC%1").arg(sn), fr), 0, 1, Qt::AlignCenter);
        head->addWidget(Rotulo(QStringLiteral("Current:"), QStringLiteral("lblCurrC%1").arg(sn), fr), 0, 3, Qt::AlignCenter);
        col->addLayout(head);
        for (int p = 0; p < 3; ++p) {
            const QString fx = QStringLiteral("F") + QLatin1Char(kFases[p]);
            QWidget* band = Faixa(QStringLiteral("shpC%1%2").arg(sn, fx), fr);
            auto* row = new QHBoxLayout(band);
            row->setContentsMargins(4, 2, 4, 2);
            row->addWidget(Rotulo(QStringLiteral("Phase %1").arg(QLatin1Char(kFases[p])),
                                  QStringLiteral("lblC%1%2").arg(sn, fx), band, 9.75, true));
            row->addStretch();
            c.VFT[p] = Caixa(QStringLiteral("txtVFTC%1%2").arg(sn, fx), band);
            c.I[p] = Caixa(QStringLiteral("txtIC%1%2").arg(sn, fx), band);
            row->addWidget(c.VFT[p]);
            row->addWidget(Rotulo(QStringLiteral("kV"), QStringLiteral("lblUnVC%1%2").arg(sn, fx), band));
            row->addSpacing(6);
            row->addWidget(c.I[p]);
            row->addWidget(Rotulo(QStringLiteral("mA"), QStringLiteral("lblUnIC%1%2").arg(sn, fx), band));
            col->addWidget(band);
        }

        // Set block.
        auto* grid = new QGridLayout;
        // Each box name is the table entry plus the set number. Label and unit names drop its txt
        // prefix (l.box + 3), so txtISomaC1 gives lblISomaC1 and lblUnISomaC1.
        const struct {
            const char* label;
            const char* box;
            QString unit;
            QLineEdit** slot;
        } linhas[] = {
            {"Sum Current:", "txtISomaC", QStringLiteral("mA"), &c.ISoma},
            {"Sum Angle:", "txtAsomaC", kGrau, &c.Asoma},
            {"Angle A2:", "txtA2C", kGrau, &c.A2},
            {"Angle A3:", "txtA3C", kGrau, &c.A3},
            {"Voltage AB:", "txtVABC", QStringLiteral("kV"), &c.VAB},
            {"Voltage BC:", "txtVBCC", QStringLiteral("kV"), &c.VBC},
            {"Voltage CA:", "txtVCAC", QStringLiteral("kV"), &c.VCA},
            {"Phase Conf.:", "txtFaseC", QString(), &c.Fase},
        };
        int r = 0;
        for (const auto& l : linhas) {
            *l.slot = Caixa(QLatin1String(l.box) + sn, fr);
            const QString nome = QLatin1String(l.box + 3) + sn;
            grid->addWidget(Rotulo(QLatin1String(l.label), QStringLiteral("lbl") + nome, fr), r, 0, Qt::AlignRight);
            grid->addWidget(*l.slot, r, 1);
            grid->addWidget(Rotulo(l.unit, QStringLiteral("lblUn") + nome, fr), r, 2);
            ++r;
        }
        col->addLayout(grid);
        frames->addWidget(fr);
    }
    root->addLayout(frames);
    Assenta();
}

// Each phase is 11 words after the one before: voltage at 0, 11 and 22 and current at 1, 12 and
// 23. Voltages and angles are scaled by 10, phase currents by 100 and the sum current by 1000, so
// a raw voltage of 1385 stands for 138.5 kV. The highest index, 33, is the last of the 34 words
// read.
void frmOther::PreencheConj(int n, const uint16_t* w) {
    // Word B + k stands at index k - 8.
    Conjunto& c = C[n];
    c.VFT[0]->setText(FormatScaled(w[0], 10));
    c.I[0]->setText(FormatScaled(w[1], 100));
    c.VFT[1]->setText(FormatScaled(w[11], 10));
    c.I[1]->setText(FormatScaled(w[12], 100));
    c.VFT[2]->setText(FormatScaled(w[22], 10));
    c.I[2]->setText(FormatScaled(w[23], 100));
    c.ISoma->setText(FormatScaled(w[25], 1000));
    c.Asoma->setText(FormatScaled(w[26], 10));
    c.A2->setText(FormatScaled(w[27], 10));
    c.A3->setText(FormatScaled(w[28], 10));
    c.VAB->setText(FormatScaled(w[29], 10));
    c.VBC->setText(FormatScaled(w[30], 10));
    c.VCA->setText(FormatScaled(w[31], 10));
    c.Fase->setText(CodigoTroca(w[33]));
}

void frmOther::EsvaziaConj(int n) {
    Conjunto& c = C[n];
    for (int p = 0; p < 3; ++p) {
        c.VFT[p]->clear();
        c.I[p]->clear();
    }
    for (QLineEdit* b : {c.ISoma, c.Asoma, c.A2, c.A3, c.VAB, c.VBC, c.VCA, c.Fase}) b->clear();
}

void frmOther::Leituras() {
    // A set the unit does not have shows nothing (nothing of a unit addressed before).
    const int sets = Conjuntos();
    // Only sets 2 and 3 are cleared, when Conjuntos() does not reach them, and set 1 is always
    // read.
    for (int n = 1; n < 3; ++n)
        if (sets <= n) EsvaziaConj(n);

    // The buffer is sized for the set 3 read, the longest, and is reused by the two shorter reads.
    uint16_t w[CountConj3];
    if (Le(RegConj1, CountConj, w)) PreencheConj(0, w);
    if (sets > 1 && Le(RegConj2, CountConj, w)) PreencheConj(1, w);

    // A temperature not read in this tick shows the empty text.
    QString tempA, tempB;
    // Set 3's block is read even on a unit with fewer sets because it also carries the
    // temperatures. Its words fill the set only when the unit has three.
    if (Le(RegConj3, CountConj3, w)) {
        if (sets > 2) PreencheConj(2, w);
        tempA = FormatScaled(w[37], 10);
        tempB = FormatScaled(w[38], 10);
    }

    uint16_t c = 0;
    // A failed read of the configuration word leaves both RTD boxes as they were.
    if (!Le(RegRTD, 1, &c)) return;
    const QString off = QStringLiteral("OFF");
    // Value 0 shows OFF in both, 1 only A's temperature, 2 only B's, and 3 both. If the set 3 read
    // failed, a box chosen to show a temperature becomes empty.
    switch (c) {
    case 0:
        txtRTDA->setText(off);
        txtRTDB->setText(off);
        break;
    case 1:
        txtRTDA->setText(tempA);
        txtRTDB->setText(off);
        break;
    case 2:
        txtRTDA->setText(off);
        txtRTDB->setText(tempB);
        break;
    case 3:
        txtRTDA->setText(tempA);
        txtRTDB->setText(tempB);
        break;
    default:
        break;  // another configuration: both boxes as they are
    }
}

}  // namespace lq
