/*
 * Builds a status page that shows the self-diagnostic words of the HMI and of three bushing set
 * modules as hex text. The constructor lays out one group box per set, each with an on-line row
 * and a memory row of three boxes, and gives every widget a fixed objectName. Leituras reads the
 * HMI word, then one block of module words, and hands that block to PreencheModulo for each set
 * the unit has. The reset button sends a single register write through RunCommand.
 */
#include "status/frmAD.h"

#include "main/Services.h"
#include "platform/NumText.h"
#include "shared/SetWrites.h"
#include "status/StatusLook.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lq {

using namespace status;

frmAD::frmAD(QWidget* owner)
    : StatusPage(owner, QStringLiteral("frmAD"), QStringLiteral("Self-Diagnostic"), PrimeiroTickMs) {
    auto* ihm = new QGridLayout;
    txtErrosIHM = Caixa(QStringLiteral("txtErrosIHM"), this);
    txtMemErrosIHM = Caixa(QStringLiteral("txtMemErrosIHM"), this);
    ihm->addWidget(Rotulo(QStringLiteral("QV-HMI Self-Diagnostic:"), QStringLiteral("lblErrosIHM"), this), 0, 0, Qt::AlignRight);
    ihm->addWidget(txtErrosIHM, 0, 1);
    ihm->addWidget(Rotulo(QStringLiteral("QV-HMI Memory:"), QStringLiteral("lblMemErrosIHM"), this), 1, 0, Qt::AlignRight);
    ihm->addWidget(txtMemErrosIHM, 1, 1);
    ihm->setColumnStretch(2, 1);
    root->addLayout(ihm);

    // The loop builds all three sets even on a unit with fewer, because Leituras clears the boxes
    // of MM[1] and MM[2] through these pointers on every tick.
    for (int n = 0; n < 3; ++n) {
        const QString sn = QString::number(n + 1);
        Modulo& m = MM[n];
        QGroupBox* fr = Quadro(QStringLiteral("Bushing Set %1:").arg(sn), QStringLiteral("fraMM%1").arg(sn), this);
        auto* col = new QVBoxLayout(fr);

        auto* head = new QHBoxLayout;
        head->addSpacing(90);
        const char* const colunas[] = {"Self-Diagnostic:", "Detailed 1:", "Detailed 2:"};
        for (int k = 0; k < 3; ++k) {
            QLabel* l = Rotulo(QLatin1String(colunas[k]), QStringLiteral("lblColMM%1_%2").arg(sn).arg(k), fr);
            l->setAlignment(Qt::AlignCenter);
            head->addWidget(l, 1);
        }
        col->addLayout(head);

        // Each row holds the addresses of its Modulo members, so the inner loop stores the new
        // boxes straight into MM[n]. For set 2, the prefix Mem gives txtMemErrosMM2,
        // txtMemDetErros1MM2 and txtMemDetErros2MM2.
        const struct {
            const char* rotulo;
            const char* prefixo;
            QLineEdit** caixas[3];
        } linhas[] = {
            {"On-line", "", {&m.Erros, &m.DetErros1, &m.DetErros2}},
            {"Memory", "Mem", {&m.MemErros, &m.MemDetErros1, &m.MemDetErros2}},
        };
        for (const auto& l : linhas) {
            const QString pre = QLatin1String(l.prefixo);
            // An empty prefix becomes On only in the band and label names, so the on-line band of
            // set 1 is shpOnMM1 while its boxes stay txtErrosMM1 and so on.
            QWidget* band = Faixa(QStringLiteral("shp%1MM%2").arg(pre.isEmpty() ? QStringLiteral("On") : pre, sn), fr);
            auto* row = new QHBoxLayout(band);
            row->setContentsMargins(4, 2, 4, 2);
            QLabel* rot = Rotulo(QLatin1String(l.rotulo), QStringLiteral("lbl%1MM%2").arg(pre.isEmpty() ? QStringLiteral("On") : pre, sn),
                                 band, 9.75, true);
            rot->setFixedWidth(86);
            row->addWidget(rot);
            const QString nomes[3] = {QStringLiteral("txt%1ErrosMM%2").arg(pre, sn),
                                      QStringLiteral("txt%1DetErros1MM%2").arg(pre, sn),
                                      QStringLiteral("txt%1DetErros2MM%2").arg(pre, sn)};
            for (int k = 0; k < 3; ++k) {
                *l.caixas[k] = Caixa(nomes[k], band, 80);
                row->addWidget(*l.caixas[k], 1, Qt::AlignCenter);
            }
            col->addWidget(band);
        }
        root->addWidget(fr);
    }

    cmdReset = new QPushButton(QStringLiteral("Reset Self-Diagnostic Memory"), this);
    cmdReset->setObjectName(QStringLiteral("cmdReset"));
    cmdReset->setFont(Verdana(9));
    root->addWidget(cmdReset, 0, Qt::AlignHCenter);
    Assenta();

    connect(cmdReset, &QPushButton::clicked, this, [this] { cmdReset_Click(); });
}

// With index 0 at the block's first word, set 1 (n = 0, k = 1) reads indexes 0, 4, 10, 11, 16 and
// 17, and set 3 (k = 3) reads 2, 6, 14, 15, 20 and 21.
void frmAD::PreencheModulo(int n, const uint16_t* w) {
    // Module n (from 1): on-line 1144 + n, memory 1148 + n, detailed on-line 1153 + 2n and
    // 1154 + 2n, detailed memory 1159 + 2n and 1160 + 2n; 1145 + i at index i.
    const int k = n + 1;
    Modulo& m = MM[n];
    m.Erros->setText(FormataHex(w[k - 1]));
    m.MemErros->setText(FormataHex(w[k + 3]));
    m.DetErros1->setText(FormataHex(w[8 + 2 * k]));
    m.DetErros2->setText(FormataHex(w[9 + 2 * k]));
    m.MemDetErros1->setText(FormataHex(w[14 + 2 * k]));
    m.MemDetErros2->setText(FormataHex(w[15 + 2 * k]));
}

void frmAD::Leituras() {
    // The module of a set the unit does not have shows nothing.
    const int sets = Conjuntos();
    // Only sets 2 and 3 can be cleared. A Conjuntos() of 1 clears MM[1] and MM[2], and 2 clears
    // only MM[2]. Set 1 is never cleared and is always filled below.
    for (int n = 1; n < 3; ++n) {
        if (sets > n) continue;
        const Modulo& m = MM[n];
        for (QLineEdit* b : {m.Erros, m.DetErros1, m.DetErros2, m.MemErros, m.MemDetErros1, m.MemDetErros2})
            b->clear();
    }

    uint16_t ihm = 0;
    // A failed HMI read ends the tick before the module block is read, so every box not cleared
    // above keeps its last text.
    if (!Le(RegAutoDiagIHM, 1, &ihm)) return;
    txtErrosIHM->setText(FormataHex(ihm));

    uint16_t w[CountAutoDiagMM];
    if (!Le(RegAutoDiagMM, CountAutoDiagMM, w)) return;
    // Index 3 of the module block is the HMI memory word, so this box changes only when the block
    // read succeeds.
    txtMemErrosIHM->setText(FormataHex(w[3]));
    PreencheModulo(0, w);
    if (sets > 1) PreencheModulo(1, w);
    if (sets > 2) PreencheModulo(2, w);
}

void frmAD::cmdReset_Click() {
    // No question, no message, whatever the result; the next ticks show the words. Through
    // the shared busy state: never sent while a save or another command runs.
    RunCommand(this, {cmdReset}, nullptr, false, [] { EscreveRegistro(RegResetMemAutoDiag, 1); });
}

}  // namespace lq
