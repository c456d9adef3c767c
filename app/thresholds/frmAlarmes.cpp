/*
 * Builds the alarm page in code and moves threshold values between its boxes and the HMI, one set
 * and phase at a time. Form_Load selects the first list entries, the manual capacitance mode and
 * the HMI's leakage mode, then records whether every read succeeded. Timer1 keeps the controls
 * enabled only while connected. A list change goes through selectionChanged, which rereads both
 * halves and rolls the lists and boxes back when a read fails. capTg_, ifuga_ and origem_ record
 * which bushing and device the boxes came from, and saves check them before writing. escolha_
 * defers handlers that are clicked while a save runs.
 */
#include "thresholds/frmAlarmes.h"

#include "main/Services.h"
#include "platform/Colour.h"
#include "platform/NumText.h"
#include "platform/VbTimer.h"
#include "shared/Entradas.h"
#include "shared/Filters.h"
#include "shared/SetWrites.h"

#include <rtuwire.h>

#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace lq {

namespace {

// Sizes are given in twips and divided by this to get pixels.
constexpr int TwipsPerPixel = 15;

}  // namespace

frmAlarmes::frmAlarmes(QWidget* owner) : Form(owner) {
    setObjectName(QStringLiteral("frmAlarmes"));
    setWindowTitle(QStringLiteral("Alarm Configuration"));
    // Fixed single border, no minimise or maximise button.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) &
                   ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Integer division gives a fixed 637 by 454 pixel client area (9555/15, 6810/15).
    // buildControls runs after this because it lays out against width().
    setFixedSize(9555 / TwipsPerPixel, 6810 / TwipsPerPixel);
    // Centring comes after the build so that rect() already has the fixed size.
    buildControls();

    // With no primary screen the form keeps the position Qt gives it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        move(r.center() - rect().center());
    }

    // Created with a 100 ms interval but not running. Form_Load starts it and Form_Unload stops
    // it.
    Timer1 = new VbTimer(this, 100, false);
    Timer1->onTimer([this] { Timer1_Timer(); });
}

frmAlarmes::~frmAlarmes() = default;

// Geometry is in pixels of the fixed form. The left half holds capacitance, tangent delta and
// trends, the right half holds leakage, and the split is at width()/2.
void frmAlarmes::buildControls() {
    const QFont labelFont = Verdana(9.75);
    const QFont boxFont = Verdana(8.25);
    const QFont buttonFont = Verdana(9);

    // Every label shares labelFont, captured by reference, and defaults to left, vertically
    // centred text.
    auto label = [&](const char* name, const QString& text, QWidget* parent, QRect geo,
                     Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(labelFont);
        l->setGeometry(geo);
        l->setAlignment(align);
        return l;
    };
    // Entry boxes are created through CaixaEntrada with the form as parent, so their rectangles
    // are in form coordinates.
    auto box = [&](const char* name, QRect geo) {
        QLineEdit* b = CaixaEntrada(QString::fromLatin1(name), this);
        b->setFont(boxFont);
        b->setGeometry(geo);
        return b;
    };
    // Each pair of options shares one frame as parent. Qt's auto-exclusive radio buttons therefore
    // form two independent groups, one per half.
    auto option = [&](const char* name, const QString& text, QWidget* frame, int y) {
        auto* o = new QRadioButton(text, frame);
        o->setObjectName(QString::fromLatin1(name));
        o->setFont(labelFont);
        o->setGeometry(0, y, 150, 22);
        return o;
    };

    // The title spans the whole fixed width (637 px) so that AlignCenter centres it on the form.
    lblTitulo = label("lblTitulo", QStringLiteral("Alarm Configuration"), this, QRect(0, 8, width(), 26),
                      Qt::AlignCenter);
    lblTitulo->setFont(Verdana(12, true));

    lblConj = label("lblConj", QStringLiteral("Bushing Set:"), this, QRect(150, 44, 100, 22),
                    Qt::AlignRight | Qt::AlignVCenter);
    cboConj = ListaFixa(QStringLiteral("cboConj"), SetListEntries(), this);
    cboConj->setFont(labelFont);
    cboConj->setGeometry(256, 44, 64, 24);

    lblFase = label("lblFase", QStringLiteral("Phase:"), this, QRect(330, 44, 60, 22),
                    Qt::AlignRight | Qt::AlignVCenter);
    cboFase = ListaFixa(QStringLiteral("cboFase"), PhaseListEntries(), this);
    cboFase->setFont(labelFont);
    cboFase->setGeometry(396, 44, 64, 24);

    Line1 = new QFrame(this);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::VLine);
    Line1->setFrameShadow(QFrame::Sunken);
    // Vertical divider 3 px wide at x = 637/2 - 1 = 317.
    Line1->setGeometry(width() / 2 - 1, 80, 3, 300);

    // Left half: capacitance, tangent delta and trends.
    lblModoAlm = label("lblModoAlm", QStringLiteral("Alarms Adjustment Mode:"), this, QRect(16, 82, 280, 20));
    fraModoAlm = new QFrame(this);
    fraModoAlm->setObjectName(QStringLiteral("fraModoAlm"));
    fraModoAlm->setFrameShape(QFrame::NoFrame);
    fraModoAlm->setGeometry(32, 104, 160, 46);
    optAutoAlm = option("optAutoAlm", QStringLiteral("Automatic"), fraModoAlm, 0);
    optManAlm = option("optManAlm", QStringLiteral("Manual"), fraModoAlm, 23);

    const int rowX = 8, rowW = 190, boxX = 200, boxW = 64, unitX = 268, unitW = 44;
    // Row 0 sits at y 160 and each row adds 30, so row 5 (the tangent-delta trend) is at y 310.
    auto rowY = [](int row) { return 160 + 30 * row; };
    label("lblCapAlta", QStringLiteral("Capacitance High:"), this, QRect(rowX, rowY(0), rowW, 22),
          Qt::AlignRight | Qt::AlignVCenter);
    label("lblCapMAlta", QStringLiteral("Capacitance Very High:"), this, QRect(rowX, rowY(1), rowW, 22),
          Qt::AlignRight | Qt::AlignVCenter);
    label("lblTgAlta", QStringLiteral("Tangent Delta High:"), this, QRect(rowX, rowY(2), rowW, 22),
          Qt::AlignRight | Qt::AlignVCenter);
    label("lblTgMAlta", QStringLiteral("Tangent Delta Very High:"), this, QRect(rowX, rowY(3), rowW, 22),
          Qt::AlignRight | Qt::AlignVCenter);
    label("lblTendCapAlta", QStringLiteral("Capacitance Trend High:"), this, QRect(rowX, rowY(4), rowW, 22),
          Qt::AlignRight | Qt::AlignVCenter);
    label("lblTendTgAlta", QStringLiteral("Tangent Delta Trend High:"), this, QRect(rowX, rowY(5), rowW, 22),
          Qt::AlignRight | Qt::AlignVCenter);

    txtCapAlta = box("txtCapAlta", QRect(boxX, rowY(0), boxW, 22));
    txtCapMAlta = box("txtCapMAlta", QRect(boxX, rowY(1), boxW, 22));
    txtTgAlta = box("txtTgAlta", QRect(boxX, rowY(2), boxW, 22));
    txtTgMAlta = box("txtTgMAlta", QRect(boxX, rowY(3), boxW, 22));
    txtTendCapAlta = box("txtTendCapAlta", QRect(boxX, rowY(4), boxW, 22));
    txtTendTgAlta = box("txtTendTgAlta", QRect(boxX, rowY(5), boxW, 22));
    // The percentage boxes lie exactly over the manual boxes of their rows.
    txtCapAltaP = box("txtCapAltaP", txtCapAlta->geometry());
    txtCapMAltaP = box("txtCapMAltaP", txtCapMAlta->geometry());
    txtTgAltaP = box("txtTgAltaP", txtTgAlta->geometry());
    txtTgMAltaP = box("txtTgMAltaP", txtTgMAlta->geometry());

    Label3 = label("Label3", QStringLiteral("pF"), this, QRect(unitX, rowY(0), unitW, 22));
    Label5 = label("Label5", QStringLiteral("pF"), this, QRect(unitX, rowY(1), unitW, 22));
    // The tangent-delta units are blank in manual mode. optAutoAlm_Click fills them with "%" and
    // optManAlm_Click clears them again.
    Label6 = label("Label6", QString(), this, QRect(unitX, rowY(2), unitW, 22));
    Label7 = label("Label7", QString(), this, QRect(unitX, rowY(3), unitW, 22));
    label("lblDiasCap", QStringLiteral("days"), this, QRect(unitX, rowY(4), unitW, 22));
    label("lblDiasTg", QStringLiteral("days"), this, QRect(unitX, rowY(5), unitW, 22));

    // Right half: leakage current.
    const int rx = width() / 2 + 8;
    // rx is 637/2 + 8 = 326, so the right half starts just past the divider.
    lblModoIfuga = label("lblModoIfuga", QStringLiteral("Leakage Adjustment Mode:"), this, QRect(rx + 8, 82, 280, 20));
    fraModoIfuga = new QFrame(this);
    fraModoIfuga->setObjectName(QStringLiteral("fraModoIfuga"));
    fraModoIfuga->setFrameShape(QFrame::NoFrame);
    fraModoIfuga->setGeometry(rx + 24, 104, 160, 46);
    optAutoIfuga = option("optAutoIfuga", QStringLiteral("Automatic"), fraModoIfuga, 0);
    optManIfuga = option("optManIfuga", QStringLiteral("Manual"), fraModoIfuga, 23);

    // Leakage boxes sit at x 530 (326 + 204) and their units at x 598 (530 + 64 + 4).
    const int lRowW = 200, lBoxX = rx + 204, lUnitX = lBoxX + boxW + 4;
    label("lblIfAlta", QStringLiteral("I Leakage High:"), this, QRect(rx, rowY(0), lRowW, 22),
          Qt::AlignRight | Qt::AlignVCenter);
    label("lblIfTAlto", QStringLiteral("I Leakage High Time:"), this, QRect(rx, rowY(1), lRowW, 22),
          Qt::AlignRight | Qt::AlignVCenter);
    label("lblIfMAlta", QStringLiteral("I Leakage Very High:"), this, QRect(rx, rowY(2), lRowW, 22),
          Qt::AlignRight | Qt::AlignVCenter);
    label("lblIfTMAlto", QStringLiteral("I Leakage Very High Time:"), this, QRect(rx, rowY(3), lRowW, 22),
          Qt::AlignRight | Qt::AlignVCenter);
    txtIfAlta = box("txtIfAlta", QRect(lBoxX, rowY(0), boxW, 22));
    txtIfTAlto = box("txtIfTAlto", QRect(lBoxX, rowY(1), boxW, 22));
    txtIfMAlta = box("txtIfMAlta", QRect(lBoxX, rowY(2), boxW, 22));
    txtIfTMAlto = box("txtIfTMAlto", QRect(lBoxX, rowY(3), boxW, 22));
    txtIfAltaP = box("txtIfAltaP", txtIfAlta->geometry());
    txtIfMAltaP = box("txtIfMAltaP", txtIfMAlta->geometry());
    Label16 = label("Label16", QStringLiteral("mA"), this, QRect(lUnitX, rowY(0), unitW, 22));
    label("lblSegAlto", QStringLiteral("s"), this, QRect(lUnitX, rowY(1), unitW, 22));
    Label14 = label("Label14", QStringLiteral("mA"), this, QRect(lUnitX, rowY(2), unitW, 22));
    label("lblSegMAlto", QStringLiteral("s"), this, QRect(lUnitX, rowY(3), unitW, 22));

    cmdSaveAlm = new QPushButton(QStringLiteral("Save"), this);
    cmdSaveAlm->setObjectName(QStringLiteral("cmdSaveAlm"));
    cmdSaveAlm->setFont(buttonFont);
    cmdSaveAlm->setGeometry(120, 356, 96, 30);
    // Both save buttons start disabled. Timer1_Timer enables them with the other controls once the
    // page is connected.
    cmdSaveAlm->setEnabled(false);
    cmdSaveAlmIfuga = new QPushButton(QStringLiteral("Save"), this);
    cmdSaveAlmIfuga->setObjectName(QStringLiteral("cmdSaveAlmIfuga"));
    cmdSaveAlmIfuga->setFont(buttonFont);
    cmdSaveAlmIfuga->setGeometry(rx + 128, 356, 96, 30);
    cmdSaveAlmIfuga->setEnabled(false);
    lblWait = new QLabel(this);
    lblWait->setObjectName(QStringLiteral("lblWait"));
    lblWait->setFont(labelFont);
    lblWait->setAlignment(Qt::AlignCenter);
    lblWait->setGeometry(width() / 2 - 110, 400, 220, 24);
    // lblWait carries no text here. It is handed to RunSave and RunCheckedSave with the save
    // button.
    setForeColor(lblWait, vbBlue);

    // Until a mode step runs (a page loaded while not connected) the manual boxes show.
    for (QLineEdit* b : {txtCapAltaP, txtCapMAltaP, txtTgAltaP, txtTgMAltaP, txtIfAltaP, txtIfMAltaP})
        b->hide();

    // Typing limits (text set by the program is never cut) and key filters.
    for (QLineEdit* b : {txtCapAlta, txtCapMAlta, txtTgAlta, txtTgMAlta}) {
        // The threshold boxes accept at most five typed characters, through a decimal key filter.
        limitTyping(b, 5);
        FiltraDecimal(b);
    }
    for (QLineEdit* b : {txtIfAlta, txtIfMAlta})
        FiltraDecimal(b);
    for (QLineEdit* b : {txtTendCapAlta, txtTendTgAlta}) {
        limitTyping(b, 3);
        FiltraInteiro(b);
    }
    for (QLineEdit* b : {txtIfTAlto, txtIfTMAlto})
        FiltraInteiro(b);
    for (QLineEdit* b : {txtIfAltaP, txtIfMAltaP})
        limitTyping(b, 5);

    // Tab order: each percentage box takes the place of the manual box it covers (a hidden
    // box is skipped).
    QWidget* order[] = {cboConj,      cboFase,     optAutoAlm,     optManAlm,     txtCapAltaP,   txtCapAlta,
                        txtCapMAltaP, txtCapMAlta, txtTgAltaP,     txtTgAlta,     txtTgMAltaP,   txtTgMAlta,
                        txtTendCapAlta, txtTendTgAlta, cmdSaveAlm, optAutoIfuga, optManIfuga, txtIfAltaP,
                        txtIfAlta,    txtIfTAlto,  txtIfMAltaP,    txtIfMAlta,    txtIfTMAlto,   cmdSaveAlmIfuga};
    // Tab order is chained pairwise. Starting at 1 links every element to its predecessor, from
    // the set list to the leakage save button.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // User actions.
    connect(cboConj, &QComboBox::activated, this, [this](int) { cboConj_Click(); });
    connect(cboFase, &QComboBox::activated, this, [this](int) { cboFase_Click(); });
    // toggled fires for the button turned off as well. Only the one turned on runs its handler,
    // and only when codeSelect_ is zero, because selectOption calls the handler itself.
    auto onSelect = [this](QRadioButton* opt, void (frmAlarmes::*handler)()) {
        connect(opt, &QRadioButton::toggled, this, [this, handler](bool on) {
            if (on && codeSelect_ == 0)
                (this->*handler)();
        });
    };
    onSelect(optAutoAlm, &frmAlarmes::optAutoAlm_Click);
    onSelect(optManAlm, &frmAlarmes::optManAlm_Click);
    onSelect(optAutoIfuga, &frmAlarmes::optAutoIfuga_Click);
    onSelect(optManIfuga, &frmAlarmes::optManIfuga_Click);
    // A leakage option the user clicks is the mode a save writes, whatever the HMI held.
    for (QRadioButton* opt : {optAutoIfuga, optManIfuga})
        connect(opt, &QRadioButton::clicked, this, [this] { modoIFugaConhecido_ = true; });
    connect(cmdSaveAlm, &QPushButton::clicked, this, [this] { cmdSaveAlm_Click(); });
    connect(cmdSaveAlmIfuga, &QPushButton::clicked, this, [this] { cmdSaveAlmIfuga_Click(); });
    // The percentages and the leakage mode the user chose; then the values of one bushing,
    // kept only for the bushing they were typed for, and the two time boxes, kept only in the
    // leakage mode (and, manual, for the bushing) they were typed for.
    followEdits({txtCapAltaP, txtCapMAltaP, txtTgAltaP, txtTgMAltaP, txtIfAltaP, txtIfMAltaP, optAutoIfuga,
                 optManIfuga});
    // These boxes are keyed by the bushing the left half was read for, so an edit is kept only for
    // that bushing's code.
    followEdits({txtCapAlta, txtCapMAlta, txtTgAlta, txtTgMAlta, txtTendCapAlta, txtTendTgAlta},
                [this] { return capTg_.code(); });
    followEdits({txtIfAlta, txtIfMAlta}, [this] { return ifuga_.code(); });
    // The time boxes use a different key in automatic leakage mode than in manual mode, so times
    // typed in one mode are not taken as the other's.
    followEdits({txtIfTAlto, txtIfTMAlto}, [this] { return temposAuto_ ? -2 : ifuga_.code(); });
}

// The controls RunSave and RunCheckedSave receive for the left half's save, manual and percentage
// boxes alike.
std::vector<QWidget*> frmAlarmes::caixasCapTg() const {
    return {txtCapAlta,  txtCapAltaP, txtCapMAlta, txtCapMAltaP,   txtTgAlta,
            txtTgAltaP,  txtTgMAlta,  txtTgMAltaP, txtTendCapAlta, txtTendTgAlta};
}

// The right half's list also holds both leakage options, since a leakage save writes the mode as
// well.
std::vector<QWidget*> frmAlarmes::caixasIFuga() const {
    return {txtIfAlta, txtIfAltaP, txtIfTAlto, txtIfMAlta, txtIfMAltaP, txtIfTMAlto, optAutoIfuga, optManIfuga};
}

// ---- Selection in code ---------------------------------------------------------------------

void frmAlarmes::selectConj(int index) {
    // setCurrentIndex does not emit QComboBox::activated, so the Click handler is called directly
    // to match a user choice.
    cboConj->setCurrentIndex(index);
    cboConj_Click();
}

// Same as selectConj, for the phase list.
void frmAlarmes::selectFase(int index) {
    cboFase->setCurrentIndex(index);
    cboFase_Click();
}

void frmAlarmes::selectOption(QRadioButton* opt) {
    // The counter brackets setChecked so the toggled connection skips its handler. The handler
    // then runs exactly once below, even when the option was already checked and no toggled signal
    // fired.
    ++codeSelect_;
    opt->setChecked(true);
    --codeSelect_;
    if (opt == optAutoAlm)
        optAutoAlm_Click();
    else if (opt == optManAlm)
        optManAlm_Click();
    else if (opt == optAutoIfuga)
        optAutoIfuga_Click();
    else if (opt == optManIfuga)
        optManIfuga_Click();
}

// ---- Lifecycle -----------------------------------------------------------------------------

void frmAlarmes::Form_Load() {
    // The page timer runs from the load: first tick after 100 ms.
    Timer1->setEnabled(true);
    // Snapshot of the error count. Any read failure during the load leaves erros_ larger, and
    // origem_.lidos then gets false.
    const int erros = erros_;
    // The lists are selected before the mode so the manual-mode read has a bushing to address. The
    // leakage mode is read last, from the HMI.
    selectConj(0);
    selectFase(0);
    selectOption(optManAlm);
    LeModoIFuga();
    origem_.lidos(erros_ == erros);
    EntraPagina();
}

void frmAlarmes::Releitura() {
    // Same error-count check as the load. The lists and the thresholds' mode are left alone and
    // only the reads repeat.
    const int erros = erros_;
    LeAlarmesCapTg();
    LeModoIFuga();
    origem_.lidos(erros_ == erros);
}

void frmAlarmes::Form_Activate() {
    // Nothing is read while disconnected, and the boxes keep their texts.
    if (!Conectado())
        return;
    const auto t = SetPhaseTarget::fromLists(cboConj, cboFase);
    if (!t)
        return;  // a list without a selection names no bushing
    // The automatic leakage values belong to no bushing: in that mode they are read in
    // place of the bushing's leakage block, also for "All".
    const bool automatico = optAutoIfuga->isChecked();
    // With "All" in either list there is no single bushing: the manual capacitance boxes are
    // emptied and only the automatic leakage values are read, or the leakage percentage boxes are
    // cleared.
    if (!t->single()) {
        clearManualCapTg();
        if (automatico) {
            readIFugaAuto();
            return;
        }
        txtIfAltaP->clear();
        txtIfMAltaP->clear();
        return;
    }
    // A failed capacitance read stops here, so the leakage half is not read for that bushing
    // either.
    if (!readCapTg(t->set, t->pos))
        return;
    if (automatico)
        readIFugaAuto();
    else
        readIFuga(t->set, t->pos);
}

void frmAlarmes::Form_Unload() {
    // The timer stops before SaiPagina so no enable pass runs on a page being left.
    Timer1->setEnabled(false);
    SaiPagina();
}

void frmAlarmes::Timer1_Timer() {
    // The first tick comes 100 ms after the load. From then on the page polls every 500 ms.
    if (Timer1->interval() != 500)
        Timer1->setInterval(500);
    const bool e = Conectado();
    QWidget* controls[] = {cboConj,      cboFase,     optAutoAlm,     optAutoIfuga, optManAlm,   optManIfuga,
                           cmdSaveAlm,   cmdSaveAlmIfuga, txtCapAlta, txtCapAltaP,  txtCapMAlta, txtCapMAltaP,
                           txtTgAlta,    txtTgAltaP,  txtTgMAlta,     txtTgMAltaP,  txtTendCapAlta, txtTendTgAlta,
                           txtIfAlta,    txtIfAltaP,  txtIfMAlta,     txtIfMAltaP,  txtIfTAlto,  txtIfTMAlto};
    // All input controls follow the connection state together, including the save buttons that
    // buildControls left disabled.
    for (QWidget* w : controls)
        w->setEnabled(e);
}

// ---- Selection and the capacitance and tangent-delta read ----------------------------------

void frmAlarmes::cboConj_Click() { selectionChanged(); }
void frmAlarmes::cboFase_Click() { selectionChanged(); }

void frmAlarmes::selectionChanged() {
    if (!Conectado())
        return;
    // Chosen while a save or command pumps: read after it (the leakage mode's step with it).
    if (escolha_.waits(this, PassoEscolha, [this] { selectionChanged(); }, {PassoModoIfuga}))
        return;
    // The previous selection, the box texts and the failure count are taken before any read, so a
    // failed read can be undone.
    const auto antes = escolhida_;
    const Mostrado guardado = mostrado();
    const int falhas = falhas_;
    LeAlarmesCapTg();
    // The checked leakage handler runs again so the right half reads for the new selection in its
    // current mode.
    if (optAutoIfuga->isChecked())
        optAutoIfuga_Click();
    else
        optManIfuga_Click();
    const auto agora = SetPhaseTarget::fromLists(cboConj, cboFase);
    // A read of the new bushing failed: the page goes back to the bushing it showed, so no
    // box holds one bushing's values under another's name.
    const bool mostrava = antes && (!antes->single() || guardado.capTg.target() == antes ||
                                    guardado.ifuga.target() == antes);
    // Example: set 1, position 0 is shown and the user picks set 2, position 1. The capacitance
    // read fails and falhas_ grows, so the lists return to set 1, position 0 and the saved texts
    // come back. escolhida_ stays as it was.
    if (falhas_ != falhas && mostrava && agora != antes) {
        SelectTarget(cboConj, cboFase, *antes);
        restaura(guardado);
        return;
    }
    escolhida_ = agora;
}

void frmAlarmes::LeAlarmesCapTg() {
    const auto t = SetPhaseTarget::fromLists(cboConj, cboFase);
    if (!t)
        return;  // a list without a selection yet: nothing is read
    // For "All" the boxes are emptied and capTg_ still records the target, so a save knows the
    // empty boxes belong to that selection.
    if (!t->single()) {
        clearManualCapTg();
        capTg_.shown(*t);
        return;
    }
    readCapTg(t->set, t->pos);
}

// The order here is the order of Mostrado::textos. mostrado and restaura both depend on it, so
// both must change together.
std::vector<QLineEdit*> frmAlarmes::caixasBucha() const {
    return {txtCapAlta,     txtCapMAlta,   txtTgAlta, txtTgMAlta, txtTendCapAlta,
            txtTendTgAlta,  txtIfAlta,     txtIfTAlto, txtIfMAlta, txtIfTMAlto};
}

frmAlarmes::Mostrado frmAlarmes::mostrado() const {
    Mostrado m;
    for (QLineEdit* b : caixasBucha())
        m.textos.push_back(b->text());
    m.capTg = capTg_;
    m.ifuga = ifuga_;
    m.ifugaAuto = ifugaAuto_;
    return m;
}

// m must come from mostrado(): restaura indexes m.textos by the ten boxes of caixasBucha.
void frmAlarmes::restaura(const Mostrado& m) {
    const auto caixas = caixasBucha();
    for (size_t i = 0; i < caixas.size(); ++i)
        caixas[i]->setText(m.textos[i]);
    capTg_ = m.capTg;
    ifuga_ = m.ifuga;
    ifugaAuto_ = m.ifugaAuto;
}

void frmAlarmes::clearManualCapTg() {
    for (QLineEdit* b : {txtCapAlta, txtCapMAlta, txtTgAlta, txtTgMAlta, txtTendCapAlta, txtTendTgAlta})
        b->clear();
}

bool frmAlarmes::readCapTg(int set, int pos) {
    // Six registers from the block of this set and position: capacitance High and Very High in
    // tenths, tangent delta High and Very High in thousandths, then the two trend counts in days.
    const auto w = LeRegistros(static_cast<uint16_t>(RegAlarmesCapTg.start(set, pos)), 6);
    // A failure counts against both falhas_ and erros_ and leaves the boxes and capTg_ unchanged.
    if (!w) {
        ++falhas_;
        ++erros_;
        MostraMsg(QStringLiteral("Error reading QV-HMI"), MsgIcon::Warning);
        return false;
    }
    // Capacitance registers are divided by 10 and tangent-delta registers by 1000. The trend
    // registers are shown as plain integers.
    txtCapAlta->setText(FormatScaled((*w)[0], 10));
    txtCapMAlta->setText(FormatScaled((*w)[1], 10));
    txtTgAlta->setText(FormatScaled((*w)[2], 1000));
    txtTgMAlta->setText(FormatScaled((*w)[3], 1000));
    txtTendCapAlta->setText(QString::number((*w)[4]));
    txtTendTgAlta->setText(QString::number((*w)[5]));
    SetPhaseTarget t;
    t.set = set;
    t.pos = pos;
    // Only after a successful read do the boxes belong to this set and position.
    capTg_.shown(t);
    origem_.parte();
    return true;
}

// ---- Capacitance and tangent-delta adjustment modes ----------------------------------------

void frmAlarmes::modoAlmStep() {
    // A deferred mode click runs the handler of whichever option is checked when the save ends.
    if (optAutoAlm->isChecked())
        optAutoAlm_Click();
    else if (optManAlm->isChecked())
        optManAlm_Click();
}

void frmAlarmes::optAutoAlm_Click() {
    // Clicked while a save or command pumps: the option then checked takes effect after it.
    if (escolha_.waits(this, PassoModoAlm, [this] { modoAlmStep(); }))
        return;
    if (!Conectado())
        return;
    // Automatic mode always overwrites the percentage and trend boxes with the defaults 3, 5, 100,
    // 200 and 14, 14. It does not read the HMI.
    for (QLabel* l : {Label3, Label5, Label6, Label7})
        l->setText(QStringLiteral("%"));
    txtCapAltaP->setText(QStringLiteral("3"));
    txtCapMAltaP->setText(QStringLiteral("5"));
    txtTgAltaP->setText(QStringLiteral("100"));
    txtTgMAltaP->setText(QStringLiteral("200"));
    txtTendCapAlta->setText(QStringLiteral("14"));
    txtTendTgAlta->setText(QStringLiteral("14"));
    // The percentage boxes share the manual boxes' rectangles, so showing one set and hiding the
    // other swaps what is seen in each row.
    for (QLineEdit* b : {txtCapAltaP, txtCapMAltaP, txtTgAltaP, txtTgMAltaP})
        b->show();
    for (QLineEdit* b : {txtCapAlta, txtCapMAlta, txtTgAlta, txtTgMAlta})
        b->hide();
}

void frmAlarmes::optManAlm_Click() {
    if (escolha_.waits(this, PassoModoAlm, [this] { modoAlmStep(); }))
        return;
    if (!Conectado())
        return;
    Label3->setText(QStringLiteral("pF"));
    Label5->setText(QStringLiteral("pF"));
    Label6->clear();
    Label7->clear();
    for (QLineEdit* b : {txtCapAlta, txtCapMAlta, txtTgAlta, txtTgMAlta})
        b->show();
    for (QLineEdit* b : {txtCapAltaP, txtCapMAltaP, txtTgAltaP, txtTgMAltaP})
        b->hide();
    // The reread restores the manual values and the trends, which automatic mode overwrote with
    // 14.
    LeAlarmesCapTg();
}

// ---- Capacitance and tangent-delta save ----------------------------------------------------

std::optional<std::vector<uint16_t>> frmAlarmes::manualCapTgValues() {
    // The empty-field check comes before any conversion, so a partly filled form writes nothing.
    if (!CamposPreenchidos({txtCapAlta, txtCapMAlta, txtTgAlta, txtTgMAlta, txtTendCapAlta, txtTendTgAlta}))
        return std::nullopt;
    // Each scale matches readCapTg: "12.3" pF with scale 10 becomes register 123, and a tangent
    // delta of "0.45" with scale 1000 becomes 450.
    const std::pair<QLineEdit*, double> fields[] = {{txtCapAlta, 10},   {txtCapMAlta, 10},   {txtTgAlta, 1000},
                                                    {txtTgMAlta, 1000}, {txtTendCapAlta, 1}, {txtTendTgAlta, 1}};
    std::vector<uint16_t> values;
    for (const auto& [b, scale] : fields) {
        // Stops at the first box that does not convert. The register list is returned only when
        // all six convert, in block order.
        const auto w = EntryRegister(b, scale);
        if (!w)
            return std::nullopt;
        values.push_back(*w);
    }
    return values;
}

bool frmAlarmes::autoCapTgInputs(double& capH, double& capVH, double& tgH, double& tgVH, uint16_t& trendCap,
                                 uint16_t& trendTg) {
    if (!CamposPreenchidos({txtCapAltaP, txtCapMAltaP, txtTgAltaP, txtTgMAltaP, txtTendCapAlta, txtTendTgAlta}))
        return false;
    const std::pair<QLineEdit*, double*> percents[] = {
        {txtCapAltaP, &capH}, {txtCapMAltaP, &capVH}, {txtTgAltaP, &tgH}, {txtTgMAltaP, &tgVH}};
    for (const auto& [b, out] : percents) {
        // The percentages are only parsed here. Their range depends on the reference values and is
        // checked in writeAutoCapTg.
        const auto v = ParseEntry(b->text());
        if (!v) {
            MostraMsg(QStringLiteral("Invalid number: \"%1\"").arg(b->text().trimmed()), MsgIcon::Warning);
            b->setFocus();
            b->selectAll();
            return false;
        }
        *out = *v;
    }
    const auto tc = EntryRegister(txtTendCapAlta, 1);
    if (!tc)
        return false;
    const auto tt = EntryRegister(txtTendTgAlta, 1);
    if (!tt)
        return false;
    trendCap = *tc;
    trendTg = *tt;
    return true;
}

SaveWrites frmAlarmes::writeAutoCapTg(const SetPhaseTarget& target, double capH, double capVH, double tgH,
                                      double tgVH, uint16_t trendCap, uint16_t trendTg) {
    const SetPhaseTarget* t = &target;
    // Lower bounds of the tangent-delta thresholds, then every reference value.
    const auto bounds = LeRegistros(226, 2);
    if (!bounds)
        return SaveWrites::Failed;
    const double minHigh = (*bounds)[0] / 1000.0;
    const double minVeryHigh = (*bounds)[1] / 1000.0;
    // The whole reference block is read once, so every group's reference comes from a single read.
    const auto refs = LeRegistros(static_cast<uint16_t>(RegValoresIniciais.base),
                                  static_cast<uint16_t>(RegValoresIniciais.count()));
    if (!refs)
        return SaveWrites::Failed;

    // "All" expands to sets 1 to 3 and positions 0 to 3. groups below is sized 4 by 4 so those
    // values index it directly.
    const std::vector<int> sets = t->allSets() ? std::vector<int>{1, 2, 3} : std::vector<int>{t->set};
    const std::vector<int> positions = t->allPositions() ? std::vector<int>{0, 1, 2, 3} : std::vector<int>{t->pos};
    // Threshold k (capacitance High, Very High, tangent delta High, Very High) of one group.
    QLineEdit* const boxes[4] = {txtCapAltaP, txtCapMAltaP, txtTgAltaP, txtTgMAltaP};
    const double factor[4] = {capH / 100, capVH / 100, tgH / 100, tgVH / 100};
    const double scale[4] = {10, 10, 1000, 1000};
    auto reference = [&](int s, int p, int k) {
        // The group's offset in refs: the capacitance reference is at i in tenths and the
        // tangent-delta reference at i + 1 in thousandths.
        const int i = RegValoresIniciais.start(s, p) - RegValoresIniciais.base;
        return k < 2 ? (*refs)[i] / 10.0 : (*refs)[i + 1] / 1000.0;
    };
    auto threshold = [&](int s, int p, int k) {
        const double r = reference(s, p, k);
        // Threshold = reference × (1 + percent/100). Example: a reference of 1000 pF at 3% gives
        // 1030 pF (register 10300). A tangent delta of 0.4 at 100% gives 0.8, raised to 1.0 if the
        // register-226 minimum is 1000.
        double v = r * factor[k] + r;
        if (k == 2 && v < minHigh)
            v = minHigh;
        if (k == 3 && v < minVeryHigh)
            v = minVeryHigh;
        return v;
    };
    // Each percentage box first, over every group of the target: one that gives a threshold
    // beyond its register is refused with its own text, the percentages that fit, and focus.
    for (int k = 0; k < 4; ++k) {
        double largest = 0;
        bool fits = true;
        for (int s : sets)
            for (int p : positions) {
                largest = std::max(largest, reference(s, p, k));
                // Range is checked after the minimum is applied, for every group the save would
                // write.
                fits = fits && ScaledRegister(threshold(s, p, k), scale[k]).has_value();
            }
        if (fits)
            continue;
        // The highest percentage that fits the largest reference, floored to one decimal. Example:
        // capacitance with a largest reference of 1000 pF gives (65535/10/1000 − 1) × 100 =
        // 555.35, shown as 555.3.
        const double most = largest > 0 ? std::floor((65535.0 / scale[k] / largest - 1) * 1000) / 10 : 0;
        MostraMsg(QStringLiteral("Value out of range: %1 (-100 to %2)")
                      .arg(boxes[k]->text().trimmed(), FormatNumber(most)),
                  MsgIcon::Warning);
        boxes[k]->setFocus();
        boxes[k]->selectAll();
        // Refused is returned before any write, so the HMI is left unchanged.
        return SaveWrites::Refused;
    }

    // Every group of the target is computed before the first frame goes out.
    GroupValues groups[4][4];
    for (int s : sets) {
        for (int p : positions) {
            GroupValues g;
            for (int k = 0; k < 4; ++k)
                g.push_back(ScaledRegister(threshold(s, p, k), scale[k]).value_or(0));
            g.push_back(trendCap);
            g.push_back(trendTg);
            groups[s][p] = std::move(g);
        }
    }
    // The writer asks for each group by set and position. It returns Written only when the block
    // write succeeds.
    return WriteSetPhaseBlock(RegAlarmesCapTg, *t, [&groups](int s, int p) { return groups[s][p]; })
               ? SaveWrites::Written
               : SaveWrites::Failed;
}

void frmAlarmes::cmdSaveAlm_Click() {
    // A second click while a save runs is ignored.
    if (SaveRunning())
        return;
    // The target and the values are taken now, at the click.
    // Nothing is written to a bushing whose thresholds were not read for it.
    const auto t = capTg_.saveTarget(cboConj, cboFase);
    if (!t)
        return;
    // When the values came from another device, confere stops the save and Releitura reads the
    // page again.
    if (!origem_.confere(this, [this] { Releitura(); }))
        return;
    if (optManAlm->isChecked()) {
        const auto values = manualCapTgValues();
        if (!values)
            return;
        // Manual values are written as read from the boxes, for the target taken at the click.
        RunSave(
            this, cmdSaveAlm, lblWait, [&] { return WriteSetPhaseBlock(RegAlarmesCapTg, *t, *values); }, {},
            caixasCapTg());
        return;
    }
    double capH = 0, capVH = 0, tgH = 0, tgVH = 0;
    uint16_t trendCap = 0, trendTg = 0;
    if (!autoCapTgInputs(capH, capVH, tgH, tgVH, trendCap, trendTg))
        return;
    // The automatic path uses RunCheckedSave because writeAutoCapTg can also refuse a value, which
    // is distinct from a failed write.
    RunCheckedSave(
        this, cmdSaveAlm, lblWait, [&] { return writeAutoCapTg(*t, capH, capVH, tgH, tgVH, trendCap, trendTg); },
        {}, caixasCapTg());
}

}  // namespace lq
