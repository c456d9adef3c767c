/*
 * Shows the intermediate calculation variables in a fixed-size window of read-only boxes and
 * refreshes them once a second from five register blocks. Blocos lists the reads, and Variaveis
 * gives the block, offset, width and divisor of each variable in its block's reply. The
 * constructor places the boxes in three bands from the tables TopBand and MiddleBand and from the
 * order of block 4. Timer1_Timer reads every block through Janela, and only when the selection is
 * confirmed does Preenche turn each variable's words into text with Valor. Form_Load binds Janela
 * and starts the timer, and Form_Unload stops it.
 */
#include "status/frmDepurador.h"

#include "main/Services.h"
#include "platform/Colour.h"
#include "platform/NumText.h"
#include "platform/Seams.h"
#include "platform/VbTimer.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace lq {

namespace {

// These are the divisors that scale the raw integers. A pair with divisor E6 and raw 2500000 gives
// 2.5.
constexpr double E3 = 1e3, E5 = 1e5, E6 = 1e6, E7 = 1e7, E8 = 1e8, E9 = 1e9;

// Design units of the window: 15 twips a pixel.
constexpr int px(int twips) { return (twips + 7) / 15; }

// The box size is in twips. px gives (1455 + 7) / 15 = 97 by (375 + 7) / 15 = 25 pixels.
constexpr int BoxWidth = 1455, BoxHeight = 375;

enum Band { Top, Middle, Bottom };

// Returns the left edge in twips for column 0 to 5. The top band moves column 0 to 1200 and column
// 2 to 6480, and every other place uses the table.
int columnLeft(Band band, int column) {
    static const int lefts[6] = {1185, 3960, 6735, 9300, 12120, 14760};
    if (band == Top && column == 0) return 1200;
    if (band == Top && column == 2) return 6480;
    return lefts[column];
}

// The top and middle bands step 480 twips a row and the bottom band 405. For example, bottom row 2
// sits at 8040 + 810 = 8850 twips, which px makes 590 pixels.
int rowTop(Band band, int row) {
    switch (band) {
    case Top: return 120 + 480 * row;
    case Middle: return 5040 + 480 * row;
    case Bottom: return 8040 + 405 * row;
    }
    return 0;
}

// Places by caption (without its colon), column by column from the left.
const char* const TopBand[6][10] = {
    {"I1Med0", "I2Med0", "I3Med0", "IsxMed0", "IsyMed0", "dISXA", "I1Med1", "I2Med1", "I3Med1", "IsxMed1"},
    {"IsyMed1", "dISXC", "IsxMedFil", "IsxDp", "IsyMedFil", "IsyDp", "dIsx1", "dIsy1", "dCcalc1", "dCcalc2"},
    {"dCcalc3", "dTdcal1", "dTdcal2", "dTdcal3", "A2Med", "A3Med", "SomaD3", "SomaD4", "Asoma", "IsySup"},
    {"IsyInf", "Isoma", "IsxSup", "IsxInf", "dISYA", "dISXB", "dISYB", "dISYC", "A12MED0", "A32MED0"},
    {"A13MED1", "A23MED1", "dIABXA", "dIABXB", "dIABYA", "dIABYB", "dIACXA", "dIACXC", "dIACYA", "dIACYC"},
    {"dTDB1", "dTDB2", "dTDC1", "dTDC2", "dIs2", "AdIs2", "DD1", "DD2", "DD3", "A2Med0"},
};
// Six columns of six captions. Text10 has no variable and becomes an unlabelled box of that name.
const char* const MiddleBand[6][6] = {
    {"IxMed", "IxDP", "IyMed", "IyDP", "I1Med", "I2Med"},
    {"I3Med", "IsxMed", "IsyMed", "A13MED0", "A23MED0", "A12MED1"},
    {"IsxMedFil2", "IsxDP2", "IsyMedFil2", "IsyDP2", "I1Med2", "I2Med2"},
    {"I3Med2", "IsxMed2", "IsyMed2", "A32MED1", "dIsx2", "dIsy2"},
    {"dIBCXB", "dIBCXC", "dIBCYB", "dIBCYC", "dTDA1", "dTDA2"},
    {"A3Med0", "A2Med1", "A3Med1", "A2Med2", "A3Med2", "Text10"},
};

// Drops one trailing colon so that captions and table keys compare equal. The caption dTDC1 has no
// colon and passes unchanged, yet still matches its key.
QString keyOf(const QString& caption) {
    return caption.endsWith(u':') ? caption.chopped(1) : caption;
}

}  // namespace

// Each entry is a first register and a count. Block 0 covers 62100 to 62141, and blocks 0 to 2 are
// back to back. Block 3 ends at 62283, ten registers short of block 4 at 62294.
const std::vector<frmDepurador::Bloco>& frmDepurador::Blocos() {
    static const std::vector<Bloco> blocos = {
        {62100, 42}, {62142, 42}, {62184, 52}, {62236, 48}, {62294, 54},
    };
    return blocos;
}

const std::vector<frmDepurador::Variavel>& frmDepurador::Variaveis() {
    // The table is built once by a lambda run on first call, so the returned reference and every
    // box name pointer stay valid for the rest of the program.
    static const std::vector<Variavel> vars = [] {
        std::vector<Variavel> v;
        // Consecutive pairs of one block from offset 0: {caption, box or nullptr, divisor}.
        struct P { const char* caption; const char* box; double divisor; };
        // Appends signed 32-bit variables of one block at offsets 0, 2, 4 and onward. The 21 pairs
        // of block 0 fill offsets 0 to 41, its whole 42 words.
        auto pairs = [&v](int block, std::initializer_list<P> list) {
            int offset = 0;
            for (const P& p : list) {
                v.push_back({p.caption, p.box, block, offset, true, p.divisor});
                offset += 2;
            }
        };
        pairs(0, {{"I1Med0:", nullptr, E6}, {"I2Med0:", nullptr, E6}, {"I3Med0:", nullptr, E6},
                  {"IsxMed0:", nullptr, E6}, {"IsyMed0:", nullptr, E6}, {"dISXA:", "txtIfMed0", E6},
                  {"dISYA:", "txtdIabMed0", E6}, {"dISXB:", "txtdIacMed0", E6},
                  {"dISYB:", "txtdIbcMed0", E6}, {"I1Med1:", nullptr, E6}, {"I2Med1:", nullptr, E6},
                  {"I3Med1:", nullptr, E6}, {"IsxMed1:", nullptr, E6}, {"IsyMed1:", nullptr, E6},
                  {"dISXC:", "txtIfMed1", E6}, {"dISYC:", "txtdIabMed1", E6},
                  {"A12MED0:", "txtdIacMed1", E6}, {"A32MED0:", "txtdIbcMed1", E6},
                  {"IsxMedFil:", nullptr, E6}, {"IsxDp:", nullptr, E6}, {"IsyMedFil:", nullptr, E6}});
        pairs(1, {{"IsyDp:", nullptr, E6}, {"IsxSup:", nullptr, E9}, {"IsxInf:", nullptr, E9},
                  {"dCcalc1:", nullptr, E7}, {"dCcalc2:", nullptr, E7}, {"dCcalc3:", nullptr, E7},
                  {"dTdcal1:", "txtdTdcalc1", E6}, {"dTdcal2:", "txtdTdcalc2", E6},
                  {"dTdcal3:", "txtdTdcalc3", E6}, {"A2Med:", nullptr, E6}, {"A3Med:", nullptr, E6},
                  {"IxMed:", nullptr, E9}, {"IxDP:", nullptr, E6}, {"IyMed:", nullptr, E9},
                  {"IyDP:", nullptr, E6}, {"I1Med:", nullptr, E8}, {"I2Med:", nullptr, E8},
                  {"I3Med:", nullptr, E8}, {"IsxMed:", nullptr, E9}, {"IsyMed:", nullptr, E9},
                  {"A13MED0:", "txtdIabMed", E6}});
        pairs(2, {{"A23MED0:", "txtdIacMed", E6}, {"A12MED1:", "txtdIbcMed", E6},
                  {"IsxMedFil2:", nullptr, E6}, {"IsxDP2:", nullptr, E6}, {"IsyMedFil2:", nullptr, E6},
                  {"IsyDP2:", nullptr, E6}, {"I1Med2:", nullptr, E6}, {"I2Med2:", nullptr, E6},
                  {"I3Med2:", nullptr, E6}, {"IsxMed2:", nullptr, E6}, {"IsyMed2:", nullptr, E6},
                  {"A32MED1:", "txtIfMed2", E6}, {"dIsx2:", nullptr, E6}, {"dIsy2:", nullptr, E6},
                  {"A13MED1:", nullptr, E6}, {"A23MED1:", nullptr, E6}, {"dIABXA:", nullptr, E6},
                  {"dIABXB:", nullptr, E6}, {"dIABYA:", nullptr, E6}, {"dIABYB:", nullptr, E6},
                  {"dIACXA:", nullptr, E6}, {"dIACXC:", nullptr, E6}, {"dIACYA:", nullptr, E6},
                  {"dIACYC:", nullptr, E6}, {"dIBCXB:", nullptr, E6}, {"dIBCXC:", nullptr, E6}});
        pairs(3, {{"dIBCYB:", nullptr, E6}, {"dIBCYC:", nullptr, E6}, {"dTDA1:", nullptr, E6},
                  {"dTDA2:", nullptr, E6}, {"dTDB1:", nullptr, E6}, {"dTDB2:", nullptr, E6},
                  {"dTDC1", nullptr, E6}, {"dTDC2:", nullptr, E6}, {"dIs2:", nullptr, E6},
                  {"AdIs2:", nullptr, E5}, {"DD1:", nullptr, E6}, {"DD2:", nullptr, E6},
                  {"DD3:", nullptr, E6}, {"A2Med0:", nullptr, E6}, {"A3Med0:", nullptr, E6},
                  {"A2Med1:", nullptr, E6}, {"A3Med1:", nullptr, E6}, {"A2Med2:", nullptr, E6},
                  {"A3Med2:", nullptr, E6}, {"SomaD3:", nullptr, 1}, {"SomaD4:", nullptr, 1}});
        // Block 3 ends with single unsigned registers between pairs: Asoma at 42, IsySup at 43 and
        // 44, Isoma at 45, IsyInf at 46 and 47. This fills its 48 words, and the 120 variables in
        // all cover every word of the five blocks.
        v.push_back({"Asoma:", nullptr, 3, 42, false, 10});
        v.push_back({"IsySup:", nullptr, 3, 43, true, E3});
        v.push_back({"Isoma:", nullptr, 3, 45, false, 1000});
        v.push_back({"IsyInf:", nullptr, 3, 46, true, E3});
        pairs(4, {{"dISXA1:", nullptr, E6}, {"dISYA1:", nullptr, E6}, {"dISA1:", nullptr, E6},
                  {"AdISA1:", nullptr, E6}, {"dISXA2:", nullptr, E6}, {"dISYA2:", nullptr, E6},
                  {"dISA2:", nullptr, E6}, {"AdISA2:", nullptr, E6}, {"dISA:", nullptr, E6},
                  {"dISXB1:", nullptr, E6}, {"dISYB1:", nullptr, E6}, {"dISB1:", nullptr, E6},
                  {"AdISB1:", nullptr, E6}, {"dISXB2:", nullptr, E6}, {"dISYB2:", nullptr, E6},
                  {"dISB2:", nullptr, E6}, {"AdISB2:", nullptr, E6}, {"dISB:", nullptr, E6},
                  {"dISXC1:", "txtDISXC1", E6}, {"dISYC1:", nullptr, E6}, {"dISC1:", nullptr, E6},
                  {"AdISC1:", nullptr, E6}, {"dISXC2:", nullptr, E6}, {"dISYC2:", nullptr, E6},
                  {"dISC2:", nullptr, E6}, {"AdISC2:", nullptr, E6}, {"dISC:", nullptr, E6}});
        // Boxes named after their captions.
        static std::vector<QByteArray> names;
        names.reserve(v.size());
        for (Variavel& x : v) {
            // A variable without a named box gets txt plus its key, so IsxMed0: becomes
            // txtIsxMed0. The bytes live in the static names vector, so x.box outlives this
            // lambda.
            if (!x.box) {
                names.push_back("txt" + keyOf(QString::fromUtf8(x.caption)).toUtf8());
                x.box = names.back().constData();
            }
        }
        return v;
    }();
    return vars;
}

// A single register reads unsigned, from 0 to 65535, before division. A pair joins high and low
// words and reinterprets them as signed, so words 0xFFFF and 0xFFFE give -2. The caller must pass
// the whole reply of the variable's block, since offset, and offset + 1 for a pair, index it
// unchecked.
double frmDepurador::Valor(const Variavel& v, const std::vector<uint16_t>& words) {
    if (!v.pair) return double(words[size_t(v.offset)]) / v.divisor;
    const uint32_t u = uint32_t(words[size_t(v.offset)]) << 16 | words[size_t(v.offset) + 1];
    return double(int32_t(u)) / v.divisor;
}

frmDepurador::frmDepurador(QWidget* owner) : Form(owner) {
    setObjectName(QStringLiteral("frmDepurador"));
    setWindowTitle(QString::fromUtf8("Variáveis Intermediárias dos Cálculos - QV-HMI"));
    // Fixed border with a minimise button, no maximise button.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The fixed client size is 1088 by 674 pixels.
    setFixedSize(px(16320), px(10110));

    QFont verdana = Verdana(9.75);
    QFont small = verdana;
    small.setPointSizeF(8.25);
    QFont struck = verdana;
    struck.setStrikeOut(true);

    // Creates a read-only blue box at its band place and records it in boxes_ for Preenche and
    // box(). Unless the caption is empty, it also adds a label whose name swaps txt for lbl, sized
    // to its text, ending 3 pixels left of the box and centred on it vertically.
    auto makeBox = [&](const QString& name, const QString& caption, Band band, int column, int row,
                       bool strike) {
        auto* b = new QLineEdit(this);
        b->setObjectName(name);
        b->setReadOnly(true);
        b->setFont(strike ? struck : verdana);
        setForeColor(b, vbBlue);
        const int left = px(columnLeft(band, column)), top = px(rowTop(band, row));
        b->setGeometry(left, top, px(BoxWidth), px(BoxHeight));
        boxes_.insert(name, b);
        if (caption.isEmpty()) return;
        auto* l = new QLabel(caption, this);
        l->setObjectName(QStringLiteral("lbl") + name.mid(3));
        // Only these two labels use the 8.25-point font. A struck box gets the struck font for its
        // label as well.
        const bool smaller = caption == QLatin1String("dIBCYC:") || caption == QLatin1String("A32MED1:");
        l->setFont(strike ? struck : smaller ? small : verdana);
        l->adjustSize();
        l->move(left - l->width() - 3, top + (px(BoxHeight) - l->height()) / 2);
        // Only the first six variables of block 4, the bottom band's row 0, carry this tooltip.
        if (band == Bottom && row == 0) l->setToolTip(QStringLiteral("8200"));
    };

    // Maps each caption without its colon to its variable. The pointers stay valid because
    // Variaveis returns a static vector.
    QHash<QString, const Variavel*> byKey;
    for (const Variavel& v : Variaveis()) byKey.insert(keyOf(QString::fromUtf8(v.caption)), &v);
    auto place = [&](const char* key, Band band, int column, int row) {
        const QString k = QString::fromLatin1(key);
        if (const Variavel* v = byKey.value(k)) {
            makeBox(QString::fromLatin1(v->box), QString::fromUtf8(v->caption), band, column, row, false);
        } else if (k == QLatin1String("Text10")) {
            makeBox(k, QString(), band, column, row, false);
        } else {  // dIsx1, dIsy1: no variable, drawn struck through
            makeBox(QStringLiteral("txt") + k, k + u':', band, column, row, true);
        }
    };
    // The top band takes 60 places and the middle band 36. The bottom band takes the 27 block 4
    // variables in their order, six a row, so k = 26 lands at column 2 of row 4. That makes 123
    // boxes: 120 variables, Text10, dIsx1 and dIsy1.
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 10; ++r) place(TopBand[c][r], Top, c, r);
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 6; ++r) place(MiddleBand[c][r], Middle, c, r);
    int k = 0;
    for (const Variavel& v : Variaveis())
        if (v.block == 4) {
            const QString key = keyOf(QString::fromUtf8(v.caption));
            place(key.toLatin1().constData(), Bottom, k % 6, k / 6);
            ++k;
        }

    // Sunken separators at px 328 and 527, just above the middle band at 5040 twips and the bottom
    // band at 8040.
    for (int y : {4920, 7900}) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setLineWidth(2);
        line->setGeometry(0, px(y), width(), 2);
    }

    move(px(1605), px(570));  // design position; the page manager leaves it there

    // Timer1 is enabled only in Form_Load and disabled in Form_Unload, so reads happen only while
    // the page is loaded.
    Timer1 = new VbTimer(this, 1000, false);
    Timer1->onTimer([this] { Timer1_Timer(); });
}

frmDepurador::~frmDepurador() = default;

void frmDepurador::Form_Load() {
    // Janela is bound to the module that ModuloDepurador() gives before EntraPagina and before the
    // timer starts, so the first tick already reads through it.
    Janela = JanelaModulo(ModuloDepurador(), PausaSelecaoDepurador);
    EntraPagina();
    Timer1->setEnabled(true);
}

void frmDepurador::Form_Unload() {
    Timer1->setEnabled(false);
    SaiPagina(false);
}

// Nothing is read while disconnected. Each block gets its own vector; a failed block leaves its
// entry empty, so its boxes keep their old text while the other blocks are still shown.
void frmDepurador::Timer1_Timer() {
    if (!Conectado()) return;
    const Operacao leitura;
    const auto& blocos = Blocos();
    std::vector<std::vector<uint16_t>> lidos(blocos.size());
    for (size_t b = 0; b < blocos.size(); ++b) {
        // The block's own words, taken before the pump: a status page ticking inside it
        // replaces the library's reply.
        std::vector<uint16_t> words(blocos[b].count);
        const bool ok = Janela.Le(Endereco(), blocos[b].first, blocos[b].count, words.data());
        EstadoComm(ok);
        // Events run between block reads. If the window was closed meanwhile, the pass ends
        // without touching any box.
        DoEvents();
        if (isClosed()) return;
        if (ok) lidos[b] = std::move(words);
    }
    // A restart that loses no request leaves the HMI serving a module of its own choice:
    // the pass is shown only when the selection held to its end.
    if (!Janela.Confirma()) return;
    // Boxes are written only after every read and the confirmation, so a pass never shows blocks
    // from two selections.
    for (size_t b = 0; b < blocos.size(); ++b)
        if (!lidos[b].empty()) Preenche(int(b), lidos[b]);
}

// Walks all variables and writes only this block's. A name missing from boxes_ yields nullptr and
// is skipped.
void frmDepurador::Preenche(int block, const std::vector<uint16_t>& words) {
    for (const Variavel& v : Variaveis()) {
        if (v.block != block) continue;
        if (QLineEdit* b = boxes_.value(QString::fromLatin1(v.box)))
            b->setText(FormatNumber(Valor(v, words)));
    }
}

}  // namespace lq
