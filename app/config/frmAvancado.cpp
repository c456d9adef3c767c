/*
 * Builds the Advanced Configuration page and reads its settings from the device. The constructor
 * builds three panes with small helper functions: the settings grid and the analogue outputs frame
 * on the left, and the command column on the right. It then connects the handlers and registers
 * the edits that followEdits tracks, some for the whole page and some keyed by output or by output
 * and variable. Form_Activate reads several register blocks in turn, fills the controls and
 * reports to origem_ whether every read succeeded. The four command buttons each write one
 * register through Comando.
 */
#include "config/frmAvancado.h"

#include "main/Services.h"
#include "platform/Colour.h"
#include "platform/Dialogs.h"
#include "platform/NumText.h"
#include "shared/CodigoTroca.h"
#include "shared/Entradas.h"
#include "shared/Filters.h"
#include "shared/SetWrites.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lq {

namespace {

QLabel* label(const QString& text, const QString& name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setFont(FonteRotulo());
    return l;
}

// Every numeric entry of the page is made here, so all of them share Verdana 8.25 and a 72-pixel
// width whatever their maxLength; only the length and the filter differ.
QLineEdit* box(const QString& name, int maxLength, void (*filter)(QLineEdit*), QWidget* parent) {
    QLineEdit* b = CaixaEntrada(name, parent);
    b->setFont(Verdana(8.25));
    b->setFixedWidth(72);
    limitTyping(b, maxLength);
    filter(b);
    return b;
}

QComboBox* list(const QString& name, const QStringList& items, QWidget* parent) {
    QComboBox* c = ListaFixa(name, items, parent);
    c->setFont(FonteRotulo());
    return c;
}

QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFont(FonteBotao());
    return b;
}

// Selects the item whose index is the register value; a value that is no item: none.
void selectCode(QComboBox* c, uint16_t code) {
    // Example: cboRTD has four items, so a register value of 3 selects "Both ON", while 4 or more
    // clears the selection instead of showing a wrong item.
    c->setCurrentIndex(code < c->count() ? static_cast<int>(code) : -1);
}

}  // namespace

frmAvancado::frmAvancado(QWidget* owner)
    : ConfigPage(owner, QStringLiteral("frmAvancado"), QStringLiteral("Advanced Configuration")) {
    cmdSave->setMinimumWidth(110);
    auto* left = new QVBoxLayout;
    left->addWidget(buildSettings());
    left->addWidget(buildOutputs());
    auto* body = new QHBoxLayout;
    body->addLayout(left);
    // The command column is aligned to the top, so its buttons do not spread down the taller left
    // side.
    body->addWidget(buildCommands(), 0, Qt::AlignTop);
    setContent(body);

    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    // The user's choice of an output; a selection made in code calls the handler itself.
    connect(cboSaida, &QComboBox::activated, this, [this](int) { cboSaida_Click(); });
    connect(optCap, &QRadioButton::clicked, this, [this] { optCap_Click(); });
    connect(optTg, &QRadioButton::clicked, this, [this] { optTg_Click(); });
    connect(cmdRec1, &QPushButton::clicked, this, [this] { cmdRec1_Click(); });
    connect(cmdRec2, &QPushButton::clicked, this, [this] { cmdRec2_Click(); });
    connect(cmdRec3, &QPushButton::clicked, this, [this] { cmdRec3_Click(); });
    connect(cmdResetLOG, &QPushButton::clicked, this, [this] { cmdResetLOG_Click(); });
    // These controls share one record of edits for the whole page, whichever output is shown.
    followEdits({cboSaidaAnalog, cboRTD, txtHisterese, txtIntervalo, txtConstante, txtIFuga, txtIFuga2, txtIFuga3,
                 cboAm1, cboAm2, cboAm3, cboTroca1, cboTroca2, cboTroca3, cboRoll, txtMinTng, txtMaxTng});
    // What the user set for an output is kept only for that output, and its range only in the
    // variable (the unit) it was typed in.
    followEdits({chkConj1, chkConj2, chkConj3, chkFA, chkFB, chkFC, optCap, optTg}, [this] { return saida(); });
    // The key is 2 × output + variable. Output 1 gives 2 (capacitance) or 3 (tangent delta), and
    // output 2 gives 4 or 5, so keys never collide between outputs or units.
    followEdits({txtInicial, txtFinal}, [this] { return 2 * saida() + (optTg->isChecked() ? 1 : 0); });
}

frmAvancado::~frmAvancado() = default;

QWidget* frmAvancado::buildSettings() {
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("fraAjustes"));
    cboSaidaAnalog = list(QStringLiteral("cboSaidaAnalog"),
                          {"0 ... 1 mA", "0 ... 5 mA", "0 ... 10 mA", "0 ... 20 mA", "4 ... 20 mA"}, w);
    cboRTD = list(QStringLiteral("cboRTD"), {"Both OFF", "RTD A ON", "RTD B ON", "Both ON"}, w);
    cboRoll = list(QStringLiteral("cboRoll"), {"OFF", "ON"}, w);
    txtHisterese = box(QStringLiteral("txtHisterese"), 4, FiltraDecimal, w);
    txtIntervalo = box(QStringLiteral("txtIntervalo"), 3, FiltraInteiro, w);
    txtConstante = box(QStringLiteral("txtConstante"), 2, FiltraInteiro, w);
    txtIFuga = box(QStringLiteral("txtIFuga"), 5, FiltraDecimal, w);
    txtIFuga2 = box(QStringLiteral("txtIFuga2"), 5, FiltraDecimal, w);
    txtIFuga3 = box(QStringLiteral("txtIFuga3"), 5, FiltraDecimal, w);
    txtMinTng = box(QStringLiteral("txtMinTng"), 5, FiltraDecimal, w);
    txtMaxTng = box(QStringLiteral("txtMaxTng"), 5, FiltraDecimal, w);
    // The item order matters: Form_Activate picks index 1, Running, for a set bit and index 0,
    // Stopped, for a clear one.
    const QStringList amostragem{"Stopped", "Running"};
    cboAm1 = list(QStringLiteral("cboAm1"), amostragem, w);
    cboAm2 = list(QStringLiteral("cboAm2"), amostragem, w);
    cboAm3 = list(QStringLiteral("cboAm3"), amostragem, w);
    cboTroca1 = list(QStringLiteral("cboTroca1"), CodigoTrocaLista(), w);
    cboTroca2 = list(QStringLiteral("cboTroca2"), CodigoTrocaLista(), w);
    cboTroca3 = list(QStringLiteral("cboTroca3"), CodigoTrocaLista(), w);

    // Two columns of label, control, unit.
    auto* grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    struct Row {
        const char* name;
        const char* text;
        QWidget* control;
        const char* unit;
    };
    // Each logical column takes three grid columns (label, control and unit), so column 1 starts
    // at grid column 3. A unit label is named after its row with "Un" added.
    auto place = [&](int column, std::initializer_list<Row> rows) {
        int r = 0;
        for (const Row& row : rows) {
            grid->addWidget(label(QString::fromLatin1(row.text), QString::fromLatin1(row.name), w), r, 3 * column,
                            Qt::AlignRight);
            grid->addWidget(row.control, r, 3 * column + 1, Qt::AlignLeft);
            if (row.unit)
                grid->addWidget(label(QString::fromLatin1(row.unit), QString::fromLatin1(row.name) + "Un", w), r,
                                3 * column + 2);
            ++r;
        }
    };
    place(0, {
                 {"lblSaidaAnalog", "Analog Output Range:", cboSaidaAnalog, nullptr},
                 {"lblRTD", "RTD Configuration:", cboRTD, nullptr},
                 {"lblHisterese", "Relay Hysteresis:", txtHisterese, "%"},
                 {"lblIntervalo", "LOG Interval:", txtIntervalo, "hours"},
                 {"lblConstante", "Trend Time Constant:", txtConstante, "days"},
                 {"lblIFuga", "Low Leakage Current Alarm Set 1:", txtIFuga, "mA"},
                 {"lblIFuga2", "Low Leakage Current Alarm Set 2:", txtIFuga2, "mA"},
                 {"lblIFuga3", "Low Leakage Current Alarm Set 3:", txtIFuga3, "mA"},
                 {"lblMinTng", "Minimun Tangent Delta Alarm:", txtMinTng, nullptr},
                 {"lblMaxTng", "Maximum Tangent Delta Alarm:", txtMaxTng, nullptr},
             });
    place(1, {
                 {"lblAm1", "Sampling Set 1:", cboAm1, nullptr},
                 {"lblAm2", "Sampling Set 2:", cboAm2, nullptr},
                 {"lblAm3", "Sampling Set 3:", cboAm3, nullptr},
                 {"lblTroca1", "Bushing Exchange Set 1:", cboTroca1, nullptr},
                 {"lblTroca2", "Bushing Exchange Set 2:", cboTroca2, nullptr},
                 {"lblTroca3", "Bushing Exchange Set 3:", cboTroca3, nullptr},
                 {"lblRoll", "Screen Roll:", cboRoll, nullptr},
             });
    // Reserves 40 pixels for the first column's unit column, whether or not a given row has a
    // unit.
    grid->setColumnMinimumWidth(2, 40);
    return w;
}

QWidget* frmAvancado::buildOutputs() {
    fraSaidas = new QGroupBox(QStringLiteral("Analog Outputs"), this);
    fraSaidas->setObjectName(QStringLiteral("fraSaidas"));
    fraSaidas->setFont(FonteRotulo());
    QWidget* f = fraSaidas;

    // saida() tests for the text "1", and VoltaSaida selects index saidaLida_ − 1, so the items
    // must stay in the order output 1, output 2.
    cboSaida = list(QStringLiteral("cboSaida"), {"1", "2"}, f);
    auto check = [f](const char* name, const char* caption) {
        auto* c = new QCheckBox(QString::fromLatin1(caption), f);
        c->setObjectName(QString::fromLatin1(name));
        c->setFont(FonteRotulo());
        return c;
    };
    chkConj1 = check("chkConj1", "1");
    chkConj2 = check("chkConj2", "2");
    chkConj3 = check("chkConj3", "3");
    chkFA = check("chkFA", "A");
    chkFB = check("chkFB", "B");
    chkFC = check("chkFC", "C");
    optCap = new QRadioButton(QStringLiteral("Capacitance"), f);
    optCap->setObjectName(QStringLiteral("optCap"));
    optCap->setFont(FonteRotulo());
    optTg = new QRadioButton(QStringLiteral("Tangent Delta"), f);
    optTg->setObjectName(QStringLiteral("optTg"));
    optTg->setFont(FonteRotulo());
    // The two radio buttons share the parent f, so Qt keeps them exclusive. Capacitance starts
    // checked to match the "pF" unit labels made below.
    optCap->setChecked(true);
    txtInicial = box(QStringLiteral("txtInicial"), 6, FiltraDecimal, f);
    txtFinal = box(QStringLiteral("txtFinal"), 6, FiltraDecimal, f);
    lbl1 = label(QStringLiteral("pF"), QStringLiteral("lbl1"), f);
    lbl2 = label(QStringLiteral("pF"), QStringLiteral("lbl2"), f);

    auto row = [](std::initializer_list<QWidget*> ws) {
        auto* h = new QHBoxLayout;
        for (QWidget* w : ws)
            h->addWidget(w);
        // The trailing stretch keeps each row's widgets packed to the left of its grid cell.
        h->addStretch();
        return h;
    };
    auto* grid = new QGridLayout(f);
    grid->addWidget(label(QStringLiteral("Analog Output:"), QStringLiteral("lblSaida"), f), 0, 0, Qt::AlignRight);
    grid->addLayout(row({cboSaida}), 0, 1);
    grid->addWidget(label(QStringLiteral("Bushing Set:"), QStringLiteral("lblConj"), f), 1, 0, Qt::AlignRight);
    grid->addLayout(row({chkConj1, chkConj2, chkConj3}), 1, 1);
    grid->addWidget(label(QStringLiteral("Phase:"), QStringLiteral("lblFase"), f), 2, 0, Qt::AlignRight);
    grid->addLayout(row({chkFA, chkFB, chkFC}), 2, 1);
    grid->addWidget(label(QStringLiteral("Analog Variable:"), QStringLiteral("lblVariavel"), f), 0, 2,
                    Qt::AlignRight);
    grid->addLayout(row({optCap, optTg}), 0, 3);
    grid->addWidget(label(QStringLiteral("Initial Value:"), QStringLiteral("lblInicial"), f), 1, 2, Qt::AlignRight);
    grid->addLayout(row({txtInicial, lbl1}), 1, 3);
    grid->addWidget(label(QStringLiteral("Final Value:"), QStringLiteral("lblFinal"), f), 2, 2, Qt::AlignRight);
    grid->addLayout(row({txtFinal, lbl2}), 2, 3);
    return fraSaidas;
}

QWidget* frmAvancado::buildCommands() {
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("fraComandos"));
    cmdRec1 = button(QStringLiteral("Recalculate Reference Set 1"), QStringLiteral("cmdRec1"), w);
    cmdRec2 = button(QStringLiteral("Recalculate Reference Set 2"), QStringLiteral("cmdRec2"), w);
    cmdRec3 = button(QStringLiteral("Recalculate Reference Set 3"), QStringLiteral("cmdRec3"), w);
    cmdResetLOG = button(QStringLiteral("Reset LOG"), QStringLiteral("cmdResetLOG"), w);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(8, 0, 0, 0);
    // The buttons are measured to the widest size hint. All of them then get that width plus 12
    // and a height of 36, so the column is even.
    int width = 0;
    for (QPushButton* b : {cmdRec1, cmdRec2, cmdRec3, cmdResetLOG})
        width = std::max(width, b->sizeHint().width());
    for (QPushButton* b : {cmdRec1, cmdRec2, cmdRec3, cmdResetLOG}) {
        b->setFixedSize(width + 12, 36);
        v->addWidget(b);
    }
    return w;
}

// ---- Lifecycle -----------------------------------------------------------------------------

void frmAvancado::LoadStep() {
    cboSaida->setCurrentIndex(0);
    cboSaida_Click();
}

void frmAvancado::Form_Activate() {
    // When not connected, no read is tried, no message is shown and origem_ is told nothing.
    if (!Conectado())
        return;

    // Tangent-delta alarm bounds: a failure says nothing.
    uint16_t tng[2];
    // A failed read leaves both boxes unchanged and shows no message, but it still makes the final
    // origem_.lidos call pass false.
    const bool tngLido = LeRegistros(RegMinTng, 2, tng);
    if (tngLido) {
        // Both bounds use scale 1000, the same scale the analogue frame uses for tangent delta.
        txtMinTng->setText(FormatScaled(tng[0], 1000));
        txtMaxTng->setText(FormatScaled(tng[1], 1000));
    }

    // 0..5, 31, the outputs, 204: the first failure ends the chain with one message.
    const bool cadeia = [this] {
        uint16_t g[6];
        if (!LeRegistros(RegConfigGeral, 6, g))
            return false;
        selectCode(cboSaidaAnalog, g[0]);
        selectCode(cboRTD, g[1]);
        // g[2] comes with the block, but no control of this page shows it.
        txtIntervalo->setText(QString::number(g[3]));
        txtConstante->setText(QString::number(g[4]));
        txtIFuga->setText(FormatScaled(g[5], 10));

        uint16_t h = 0;
        if (!LeRegistros(RegHisterese, 1, &h))
            return false;
        txtHisterese->setText(FormatScaled(h, 10));

        // The 13 words 105..117 come in one read and hold both outputs' ranges and assignment
        // words. MostraSaida picks the part for the selected output.
        const auto saidas = LeRegistros(RegFaixaSaidaAnalog, JanelaSaidas);
        if (!saidas) {
            // On failure, VoltaSaida puts cboSaida back on the output whose values the frame still
            // shows, and then the chain ends.
            VoltaSaida();
            return false;
        }
        MostraSaida(*saidas, true);

        uint16_t roll = 0;
        if (!LeRegistros(RegRoll, 1, &roll))
            return false;
        selectCode(cboRoll, roll);
        return true;
    }();
    // The whole chain shows one message however far it got. Controls after the failing read keep
    // their previous text.
    if (!cadeia)
        MostraMsg(QStringLiteral("Error reading QV-HMI"), MsgIcon::Warning);

    uint16_t fuga[2];
    // This read and the next one stand outside the chain. Each failure has its own message, so one
    // activation can show up to three messages.
    const bool fugaLida = LeRegistros(RegIFugaBaixa2, 2, fuga);
    if (fugaLida) {
        txtIFuga2->setText(FormatScaled(fuga[0], 10));
        txtIFuga3->setText(FormatScaled(fuga[1], 10));
    } else {
        MostraMsg(QStringLiteral("Error reading QV-HMI"), MsgIcon::Warning);
    }

    uint16_t am[4];
    const bool amLida = LeRegistros(RegAmostragemTroca, 4, am);
    if (amLida) {
        // Bits 0, 1 and 2 of register 119 stand for sets 1, 2 and 3. For example, am[0] = 5
        // (binary 101) shows sets 1 and 3 as Running and set 2 as Stopped.
        cboAm1->setCurrentIndex(am[0] & 1 ? 1 : 0);
        cboAm2->setCurrentIndex(am[0] & 2 ? 1 : 0);
        cboAm3->setCurrentIndex(am[0] & 4 ? 1 : 0);
        selectCode(cboTroca1, am[1]);
        selectCode(cboTroca2, am[2]);
        selectCode(cboTroca3, am[3]);
    } else {
        MostraMsg(QStringLiteral("Error reading QV-HMI"), MsgIcon::Warning);
    }
    // origem_ is passed true only when all four groups succeeded; any failure, including the
    // silent tangent-delta read, passes false.
    origem_.lidos(tngLido && cadeia && fugaLida && amLida);
}

// ---- Commands ------------------------------------------------------------------------------

void frmAvancado::EnviaComando(uint16_t reg, uint16_t value) {
    // Through the shared busy state: never sent while a save or another command runs.
    Comando({cmdRec1, cmdRec2, cmdRec3, cmdResetLOG}, false, [reg, value] {
        if (EscreveRegistro(reg, value) == 1)
            MostraMsg(QStringLiteral("Command sent succesfully"), MsgIcon::Information);
        else
            MostraMsg(QStringLiteral("Error writing to QV-HMI"), MsgIcon::Warning);
    });
}

// The three recalculation buttons write 1, 2 and 4 (single bits 0, 1 and 2) to the same register
// 123, while the LOG reset writes 1 to register 203.
void frmAvancado::cmdRec1_Click() { EnviaComando(RegRecalcReferencia, 1); }
void frmAvancado::cmdRec2_Click() { EnviaComando(RegRecalcReferencia, 2); }
void frmAvancado::cmdRec3_Click() { EnviaComando(RegRecalcReferencia, 4); }
void frmAvancado::cmdResetLOG_Click() { EnviaComando(RegResetLOG, 1); }

}  // namespace lq
