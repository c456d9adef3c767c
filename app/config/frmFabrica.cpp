/*
 * Builds the factory-configuration page, reads its values from the HMI registers, writes them back
 * on save, and sends resets of the HMI and of the modules. LoadStep picks set 1 in both lists and
 * reads the sample counts, the three compensation switches and the named set's curve and Dmax,
 * then passes to origem_.lidos whether every read succeeded. curva_ and dmax_ record which set the
 * parameter boxes were read for, and a save naming one set is refused unless both match it. Saves
 * and resets write each register even after a failed one and report once at the end. A module
 * reset writes a mask, and the guard words when Device is checked, waits EsperaResetMs, then
 * expects both registers to read back 0. ChkCompensacao keeps a register value other than 0 and 1
 * in grey, so a save writes it back unchanged.
 */
#include "config/frmFabrica.h"

#include "device/GuardaReset.h"
#include "main/Services.h"
#include "platform/Colour.h"
#include "platform/Dialogs.h"
#include "platform/Seams.h"
#include "shared/Entradas.h"
#include "shared/SetWrites.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lq {

namespace {

QStringList ListaConjuntos() { return {"Todos", "1", "2", "3"}; }

// Enter in a list's edit field does nothing: typed text that equals an entry is not a pick.
class SemEnter : public QObject {
public:
    using QObject::QObject;
    // Returning true swallows the event. Only Return and Enter key presses are eaten; every other
    // key and event passes on to the edit field.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        return key == Qt::Key_Return || key == Qt::Key_Enter;
    }
};

// A list whose text can also be typed; typed text never becomes an entry and only a pick
// from the list counts as a selection (no completion from typed text, and the focus leaving
// the edit field with an entry's text picks nothing).
QComboBox* listaEditavel(const char* name, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setCompleter(nullptr);
    // Removes every connection the combo made to its edit field's editingFinished. Focus leaving
    // the field with text such as "2" therefore does not select entry "2".
    QObject::disconnect(c->lineEdit(), SIGNAL(editingFinished()), c, nullptr);
    c->lineEdit()->installEventFilter(new SemEnter(c));
    c->addItems(ListaConjuntos());
    // Starts with no entry selected; LoadStep later picks index 1.
    c->setCurrentIndex(-1);
    return c;
}

QLineEdit* caixaValor(const char* name, QWidget* parent) {
    QLineEdit* b = CaixaEntrada(QString::fromLatin1(name), parent);
    b->setFont(Verdana(8.25));
    b->setFixedWidth(64);
    limitTyping(b, frmFabrica::MaxDigitos);
    return b;
}

QLabel* rotulo(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

}  // namespace

// ---- Guard words ----------------------------------------------------------------------------

std::optional<uint16_t> PalavraGuarda(const QString& text) {
    // The blanks around the text are dropped first, so " 0x1F " gives 31. Only one prefix is
    // stripped: in "0x0x1F" the second 'x' is not a digit and gives nullopt.
    QStringView t = QStringView(text).trimmed();
    int base = 10;
    for (const char* prefixo : {"0x", "&H"}) {
        if (t.startsWith(QLatin1String(prefixo), Qt::CaseInsensitive)) {
            base = 16;
            t = t.mid(2);
            break;
        }
    }
    // Digits of the base only: no second prefix, sign, blank or group mark.
    if (t.isEmpty())
        return std::nullopt;
    // uint32_t leaves room for one digit past the limit. Since v is at most 0xFFFF before the
    // multiply, v * 16 + 15 cannot overflow.
    uint32_t v = 0;
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        int d = -1;
        if (u >= u'0' && u <= u'9')
            d = u - u'0';
        else if (u >= u'a' && u <= u'f')
            d = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            d = u - u'A' + 10;
        // Rejects a sign, a blank, a group mark or a digit beyond the base. For example, "1A" in
        // decimal gives d = 10 >= 10, so the result is nullopt.
        if (d < 0 || d >= base)
            return std::nullopt;
        v = v * uint32_t(base) + uint32_t(d);
        // Checked after each digit, so "65536" fails at its last digit and "0x10000" fails at its
        // fifth hex digit.
        if (v > 0xFFFF)
            return std::nullopt;
    }
    return static_cast<uint16_t>(v);
}

// ---- Compensation switch ------------------------------------------------------------------

ChkCompensacao::ChkCompensacao(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    // Any state set from then on (by the user or a read) is known.
    connect(this, &QCheckBox::stateChanged, this, [this](int state) {
        // A grey state does not clear the flag. This matters because setDesconhecido itself sets
        // the grey state and then sets unknown_ after it.
        if (state != Qt::PartiallyChecked)
            unknown_ = false;
    });
}

void ChkCompensacao::setDesconhecido() {
    setTristate(true);
    setCheckState(Qt::PartiallyChecked);
    unknown_ = true;
}

void ChkCompensacao::setValor(uint16_t v) {
    unknown_ = false;
    // A value outside 0 and 1 is kept in grey_ and shown grey, so valor returns it unchanged. For
    // example, setValor(7) shows grey and valor() then gives 7.
    if (v == 0 || v == 1) {
        setTristate(false);
        setCheckState(v == 1 ? Qt::Checked : Qt::Unchecked);
        return;
    }
    grey_ = v;
    setTristate(true);
    setCheckState(Qt::PartiallyChecked);
}

uint16_t ChkCompensacao::valor() const {
    switch (checkState()) {
    case Qt::Unchecked:
        return 0;
    case Qt::Checked:
        return 1;
    default:
        // Covers the grey state: this is the last value other than 0 and 1 that setValor showed,
        // or 2 if none has been shown. While the box is unknown, a save stops before it reaches
        // this.
        return grey_;
    }
}

// A click moves between checked and unchecked only: grey or unchecked goes to checked, and checked
// goes to unchecked. Turning tristate off keeps a click from returning to grey, and the
// stateChanged that follows clears unknown_.
void ChkCompensacao::nextCheckState() {
    const bool on = checkState() != Qt::Checked;
    setTristate(false);
    setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// ---- Page -----------------------------------------------------------------------------------

frmFabrica::frmFabrica(QWidget* owner)
    : ConfigPage(owner, QStringLiteral("frmFabrica"), QStringLiteral("Factory Configuration"),
                 PageFrame{.pageTimer = false,
                           .pollStopsFirst = true,
                           .showsMain = false,
                           .saveFailure = {QStringLiteral("Settings not saved succesfully"), MsgIcon::Information}}) {
    // The widgets must exist before the connections below refer to them.
    buildControls();

    // Only a pick from the list reads; typing reads nothing.
    connect(cboCalculoTng, &QComboBox::activated, this, [this](int) { cboCalculoTng_Click(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    connect(cmdResetIhm, &QPushButton::clicked, this, [this] { cmdResetIhm_Click(); });
    connect(cmdResetModulo, &QPushButton::clicked, this, [this] { cmdResetModulo_Click(); });
}

frmFabrica::~frmFabrica() = default;

void frmFabrica::buildControls() {
    // Top left: sample counts.
    txtNAmostrasCap = caixaValor("txtNAmostrasCap", this);
    txtNAmostrasTgD = caixaValor("txtNAmostrasTgD", this);
    auto* amostras = new QGridLayout;
    amostras->addWidget(rotulo(QStringLiteral("No. of Samples Cap.:"), this), 0, 0);
    amostras->addWidget(txtNAmostrasCap, 0, 1);
    amostras->addWidget(rotulo(QStringLiteral("No. of Samples Tg. Delta:"), this), 1, 0);
    amostras->addWidget(txtNAmostrasTgD, 1, 1);

    // Top right: compensation per set.
    auto chk = [this](const char* name) {
        auto* c = new ChkCompensacao(QStringLiteral("ON"), this);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    chkKc1 = chk("chkKc1");
    chkKc2 = chk("chkKc2");
    chkKc3 = chk("chkKc3");
    auto* compensacao = new QGridLayout;
    compensacao->addWidget(rotulo(QStringLiteral("Compensation Set 1:"), this), 0, 0);
    compensacao->addWidget(chkKc1, 0, 1);
    compensacao->addWidget(rotulo(QStringLiteral("Compensation Set 2:"), this), 1, 0);
    compensacao->addWidget(chkKc2, 1, 1);
    compensacao->addWidget(rotulo(QStringLiteral("Compensation Set 3:"), this), 2, 0);
    compensacao->addWidget(chkKc3, 2, 1);

    // Left, middle: the tangent-delta calculation.
    fraCalculoTng = new QGroupBox(QStringLiteral("Cálculo Tangente Delta"), this);
    fraCalculoTng->setObjectName(QStringLiteral("fraCalculoTng"));
    cboCalculoTng = listaEditavel("cboCalculoTng", fraCalculoTng);
    txtXa = caixaValor("txtXa", fraCalculoTng);
    txtXb = caixaValor("txtXb", fraCalculoTng);
    txtYa = caixaValor("txtYa", fraCalculoTng);
    txtDmax = caixaValor("txtDmax", fraCalculoTng);
    auto* calculo = new QGridLayout(fraCalculoTng);
    calculo->addWidget(rotulo(QStringLiteral("Bushing Set:"), fraCalculoTng), 0, 0);
    calculo->addWidget(cboCalculoTng, 0, 1);
    calculo->addWidget(rotulo(QStringLiteral("Curva de relevância Xa:"), fraCalculoTng), 1, 0);
    calculo->addWidget(txtXa, 1, 1);
    calculo->addWidget(rotulo(QStringLiteral("Curva de relevância Xb:"), fraCalculoTng), 2, 0);
    calculo->addWidget(txtXb, 2, 1);
    calculo->addWidget(rotulo(QStringLiteral("Curva de relevância Ya:"), fraCalculoTng), 3, 0);
    calculo->addWidget(txtYa, 3, 1);
    calculo->addWidget(rotulo(QStringLiteral("Diferença máxima:"), fraCalculoTng), 4, 0);
    calculo->addWidget(txtDmax, 4, 1);

    // Left, bottom: the HMI reset.
    fraResetIhm = new QGroupBox(QStringLiteral("Reset QV HMI"), this);
    fraResetIhm->setObjectName(QStringLiteral("fraResetIhm"));
    cmdResetIhm = new QPushButton(QStringLiteral("Reset"), fraResetIhm);
    cmdResetIhm->setObjectName(QStringLiteral("cmdResetIhm"));
    cmdResetIhm->setFont(FonteBotao());
    auto* ihm = new QHBoxLayout(fraResetIhm);
    ihm->addStretch();
    ihm->addWidget(cmdResetIhm);
    ihm->addStretch();

    // Right: the module resets.
    fraResetModulo = new QGroupBox(QStringLiteral("Reset QV MM"), this);
    fraResetModulo->setObjectName(QStringLiteral("fraResetModulo"));
    cboResetModulo = listaEditavel("cboResetModulo", fraResetModulo);
    chkResetTgA = Named<QCheckBox>(QStringLiteral("chkResetTgA"), QStringLiteral("Trend Tg A"), fraResetModulo);
    chkResetCapA = Named<QCheckBox>(QStringLiteral("chkResetCapA"), QStringLiteral("Trend Cap A"), fraResetModulo);
    chkResetTgB = Named<QCheckBox>(QStringLiteral("chkResetTgB"), QStringLiteral("Trend Tg B"), fraResetModulo);
    chkResetCapB = Named<QCheckBox>(QStringLiteral("chkResetCapB"), QStringLiteral("Trend Cap B"), fraResetModulo);
    chkResetTgC = Named<QCheckBox>(QStringLiteral("chkResetTgC"), QStringLiteral("Trend Tg C"), fraResetModulo);
    chkResetCapC = Named<QCheckBox>(QStringLiteral("chkResetCapC"), QStringLiteral("Trend Cap C"), fraResetModulo);
    chkResetAverage = Named<QCheckBox>(QStringLiteral("chkResetAverage"), QStringLiteral("Average"), fraResetModulo);
    chkResetDevice = Named<QCheckBox>(QStringLiteral("chkResetDevice"), QStringLiteral("Device"), fraResetModulo);
    cmdResetModulo = new QPushButton(QStringLiteral("Reset"), fraResetModulo);
    cmdResetModulo->setObjectName(QStringLiteral("cmdResetModulo"));
    cmdResetModulo->setFont(FonteBotao());
    auto* modulo = new QVBoxLayout(fraResetModulo);
    auto* conj = new QHBoxLayout;
    conj->addWidget(rotulo(QStringLiteral("Bushing Set:"), fraResetModulo));
    conj->addWidget(cboResetModulo);
    modulo->addLayout(conj);
    for (QCheckBox* c : {chkResetTgA, chkResetCapA, chkResetTgB, chkResetCapB, chkResetTgC, chkResetCapC,
                         chkResetAverage, chkResetDevice})
        modulo->addWidget(c);
    modulo->addWidget(cmdResetModulo, 0, Qt::AlignHCenter);

    auto* grid = new QGridLayout;
    grid->addLayout(amostras, 0, 0, Qt::AlignTop);
    grid->addLayout(compensacao, 0, 1, Qt::AlignTop);
    auto* esquerda = new QVBoxLayout;
    esquerda->addWidget(fraCalculoTng);
    esquerda->addWidget(fraResetIhm);
    esquerda->addStretch();
    grid->addLayout(esquerda, 1, 0);
    grid->addWidget(fraResetModulo, 1, 1, Qt::AlignTop);
    grid->setHorizontalSpacing(24);

    // Under it the frame's Save button (bottom centre) and status line.
    setContent(grid);
    followEdits({txtNAmostrasCap, txtNAmostrasTgD, chkKc1, chkKc2, chkKc3});
    // A set's parameters typed are kept only for the set they were typed for.
    followEdits({txtXa, txtXb, txtYa}, [this] { return curva_; });
    followEdits({txtDmax}, [this] { return dmax_; });
}

// ---- Load, activation, unload ----------------------------------------------------------------

void frmFabrica::LoadStep() {
    // setCurrentIndex does not emit activated, so the click handler is called directly to read set
    // 1.
    cboCalculoTng->setCurrentIndex(1);
    cboCalculoTng_Click();
    cboResetModulo->setCurrentIndex(1);
    origem_.lidos(LeValores());
}

bool frmFabrica::LeValores() {
    uint16_t amostras[2];
    // Register 198 holds the tangent-delta count and 199 the capacitance count, so amostras[0]
    // goes to the TgD box.
    const bool amostrasLidas = LeRegistros(RegNAmostras, 2, amostras);
    if (amostrasLidas) {
        txtNAmostrasTgD->setText(QString::number(amostras[0]));
        txtNAmostrasCap->setText(QString::number(amostras[1]));
    }
    uint16_t comp[3];
    const bool compLida = LeRegistros(RegCompensacao, 3, comp);
    ChkCompensacao* const kc[3] = {chkKc1, chkKc2, chkKc3};
    for (int i = 0; i < 3; ++i) {
        // After a failed read all three switches go grey and unknown, and a save refuses them
        // until the user clicks each one.
        if (compLida)
            kc[i]->setValor(comp[i]);
        else
            kc[i]->setDesconhecido();  // no switch is shown off when its state is not known
    }
    // Each read runs as its own statement, so a failed earlier read does not skip the later ones;
    // the results are combined only at the end.
    const bool calculoLido = LeCalculoTng();
    return amostrasLidas && compLida && calculoLido;
}

void frmFabrica::Form_Activate() {
    if (!Conectado())
        return;
    // A link test only: the values are not used.
    uint16_t geral[6];
    // Reads registers 0 to 5 only to see whether the HMI answers; the values are discarded.
    if (!LeRegistros(0, 6, geral))
        MostraMsg(QStringLiteral("Error reading QV-HMI"), MsgIcon::Warning);
}

// ---- Parameters of the tangent-delta calculation ------------------------------------------

int frmFabrica::SetOf(const QString& text) {
    const int i = ListaConjuntos().indexOf(text);
    return i < 0 ? 0 : (i == 0 ? 1 : i);
}

void frmFabrica::cboCalculoTng_Click() {
    // Nothing is read while EscolhaEspera holds; EscolhaAposSave calls this handler again
    // afterwards.
    if (EscolhaEspera())
        return;
    LeCalculoTng();
}

bool frmFabrica::LeCalculoTng() {
    const int k = SetOf(cboCalculoTng->currentText());
    // Typed text that names no set reads nothing and counts as success, so it does not fail
    // LeValores.
    if (k == 0)
        return true;
    // A read that fails leaves no other set's values under this set's name.
    uint16_t curva[3];
    const bool curvaLida = LeRegistros(RegCurva(k), 3, curva);
    if (curvaLida) {
        txtXa->setText(QString::number(curva[0]));
        txtXb->setText(QString::number(curva[1]));
        txtYa->setText(QString::number(curva[2]));
        curva_ = k;
    } else if (curva_ != k) {
        txtXa->clear();
        txtXb->clear();
        txtYa->clear();
        curva_ = 0;
    }
    uint16_t dmax = 0;
    const bool dmaxLido = LeRegistros(RegDmax(k), 1, &dmax);
    if (dmaxLido) {
        txtDmax->setText(QString::number(dmax));
        dmax_ = k;
    } else if (dmax_ != k) {
        txtDmax->clear();
        dmax_ = 0;
    }
    // Called when at least one of the two reads succeeded.
    if (curvaLida || dmaxLido)
        origem_.parte();
    return curvaLida && dmaxLido;
}

// ---- Save --------------------------------------------------------------------------------------

void frmFabrica::cmdSave_Click() {
    if (SaveRunning())
        return;
    const QString conj = cboCalculoTng->currentText();
    // One set named: the parameter boxes go only to the set they were read for (not to a set
    // typed, nor to one whose read failed); "Todos" writes them to every set.
    if (const int k = SetOf(conj); k != 0 && conj != QLatin1String("Todos") && (curva_ != k || dmax_ != k)) {
        MostraMsg(QStringLiteral("Error reading QV-HMI"), MsgIcon::Warning);
        return;
    }
    // origem_.confere gets a full reread as its callback; a false result ends the save.
    if (!origem_.confere(this, [this] { origem_.lidos(LeValores()); }))
        return;
    if (!CamposPreenchidos({txtNAmostrasCap, txtNAmostrasTgD, txtXa, txtXb, txtYa, txtDmax}))
        return;
    // A compensation switch not read is set by the user before it is written.
    for (const ChkCompensacao* c : {chkKc1, chkKc2, chkKc3}) {
        if (c->desconhecido()) {
            PreenchaTodos();
            return;
        }
    }
    // All six boxes are converted before any write, so one bad entry stops the save with nothing
    // sent.
    uint16_t v[6];
    QLineEdit* const caixas[6] = {txtNAmostrasCap, txtNAmostrasTgD, txtXa, txtXb, txtYa, txtDmax};
    for (int i = 0; i < 6; ++i) {
        const auto w = EntryRegister(caixas[i], 1);
        if (!w)
            return;
        v[i] = *w;
    }
    // The box order puts capacitance first, but the writes below send tgd to 198 and cap to 199,
    // following the register order.
    const uint16_t cap = v[0], tgd = v[1], xa = v[2], xb = v[3], ya = v[4], dmax = v[5];
    const uint16_t comp[3] = {chkKc1->valor(), chkKc2->valor(), chkKc3->valor()};

    // Every write goes, past failed ones; one message for the whole save.
    Salva([&] {
        bool ok = true;
        // The write sits left of the &&, so it runs even when ok is already false.
        auto escreve = [&ok](uint16_t reg, uint16_t value) { ok = EscreveRegistro(reg, value) == 1 && ok; };
        escreve(RegNAmostras, tgd);
        escreve(RegNAmostras + 1, cap);
        for (int i = 0; i < 3; ++i)
            escreve(static_cast<uint16_t>(RegCompensacao + i), comp[i]);
        for (int k = 1; k <= 3; ++k) {
            if (conj != QLatin1String("Todos") && conj != QString::number(k))
                continue;
            escreve(RegCurva(k), xa);
            escreve(RegCurva(k) + 1, xb);
            escreve(RegCurva(k) + 2, ya);
            escreve(RegDmax(k), dmax);
        }
        return ok;
    });
}

// ---- Resets ------------------------------------------------------------------------------------

std::vector<QAbstractButton*> frmFabrica::BotoesReset() const { return {cmdSave, cmdResetIhm, cmdResetModulo}; }

// DoEvents lets the label repaint, but the user may close the page during that pump, so isClosed
// is checked before the message box.
bool frmFabrica::MostraResultado(const QString& texto) {
    lblWait->setText(texto);
    DoEvents();
    if (isClosed())
        return false;
    MostraMsg(texto, MsgIcon::Information);
    return true;
}

// The words are read in order, and the first bad one is reported and ends the read, so the second
// is not checked then.
std::optional<frmFabrica::Guarda> frmFabrica::LeGuarda() {
    uint16_t w[2] = {};
    const QString nomes[2] = {QStringLiteral("Reset Guard 1"), QStringLiteral("Reset Guard 2")};
    for (int i = 0; i < 2; ++i) {
        const QString texto = CampoConfig(nomes[i]);
        const auto v = PalavraGuarda(texto);
        if (!v) {
            MostraMsg(QStringLiteral("The setting \"%1\" in Config.mdb is not a 16-bit number (0 to 65535): "
                                     "\"%2\". Nothing was sent.")
                          .arg(nomes[i], texto),
                      MsgIcon::Warning);
            return std::nullopt;
        }
        w[i] = *v;
    }
    return Guarda{w[0], w[1]};
}

void frmFabrica::cmdResetIhm_Click() {
    if (SaveRunning())
        return;
    // The guard words are checked before Comando, so a bad setting stops the reset before anything
    // is sent.
    const auto guarda = LeGuarda();
    if (!guarda)
        return;
    // No "Please Wait..." for this command.
    Comando(BotoesReset(), false, [this, g = *guarda] {
        // Both words go, the second also when the first failed.
        bool ok = EscreveRegistro(RegResetIHM, g.primeira) == 1;
        // Its result is ignored because nothing follows it in the command.
        ok = EscreveRegistro(RegResetIHM + 1, g.segunda) == 1 && ok;
        MostraResultado(ok ? QStringLiteral("Reset succesfully HMI") : QStringLiteral("Reset not succesfully HMI"));
    });
}

// Covers the seven trend and average boxes; Device adds no bit and acts only through the guard
// words.
uint16_t frmFabrica::MascaraReset() const {
    uint16_t m = 0;
    const std::pair<QCheckBox*, uint16_t> bits[] = {
        {chkResetCapA, ResetCapA}, {chkResetCapB, ResetCapB}, {chkResetCapC, ResetCapC},
        {chkResetTgA, ResetTgA},   {chkResetTgB, ResetTgB},   {chkResetTgC, ResetTgC},
        {chkResetAverage, ResetAverage},
    };
    for (const auto& [box, bit] : bits)
        if (box->isChecked())
            m |= bit;
    return m;
}

bool frmFabrica::ResetaModulo(int k, uint16_t mascara, const std::optional<Guarda>& guarda) {
    bool ok = EscreveRegistro(RegResetModulo(k), mascara) == 1;
    if (guarda) {
        ok = EscreveRegistro(RegResetMM(k), guarda->primeira) == 1 && ok;
        ok = EscreveRegistro(RegResetMM(k) + 1, guarda->segunda) == 1 && ok;
    }
    // A module that did not get every write is not waited for.
    if (!ok)
        return false;
    Sleep(EsperaResetMs);
    uint16_t lida = 0;
    if (!LeRegistros(RegResetModulo(k), 1, &lida))
        return false;
    uint16_t guardaLida = 0;
    if (!LeRegistros(RegResetMM(k), 1, &guardaLida))
        return false;
    // Both registers must read back 0. The guard register is read and checked even when no guard
    // words were written.
    return lida == 0 && guardaLida == 0;
}

void frmFabrica::cmdResetModulo_Click() {
    if (SaveRunning())
        return;
    // With no box checked, a warning is shown and nothing is sent.
    if (MascaraReset() == 0 && !chkResetDevice->isChecked()) {
        dialogs().message(QStringLiteral("Please check any command."), QString(), MsgIcon::Warning);
        return;
    }
    // What the command does is fixed at the click.
    const QString modulo = cboResetModulo->currentText();
    const uint16_t mascara = MascaraReset();
    // The guard pair only matters to a device reset.
    std::optional<Guarda> guarda;
    // The guard words are needed only for Device; an invalid pair ends the click here.
    if (chkResetDevice->isChecked() && !(guarda = LeGuarda()))
        return;

    // The second argument is true here and false for the HMI reset, whose comment says that one
    // shows no "Please Wait...".
    Comando(BotoesReset(), true, [&] {
        bool escolhido[4] = {};
        bool feito[4] = {};
        // Every chosen module is reset before any result is shown. Index 0 of both arrays is
        // unused, so k indexes them directly.
        for (int k = 1; k <= 3; ++k) {
            escolhido[k] = modulo == QLatin1String("Todos") || modulo == QString::number(k);
            if (escolhido[k])
                feito[k] = ResetaModulo(k, mascara, guarda);
        }
        for (int k = 1; k <= 3; ++k) {
            if (!escolhido[k])
                continue;
            const QString texto =
                (feito[k] ? QStringLiteral("Reset succesfully MM%1") : QStringLiteral("Reset not succesfully MM%1"))
                    .arg(k);
            // If the page was closed during a pump, the remaining results are not shown.
            if (!MostraResultado(texto))
                return;
        }
    });
}

}  // namespace lq
