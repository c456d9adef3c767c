// The main window: controls and layout, load, activation and unload, Connect/Disconnect.
#include "main/frmBancos.h"

#include "main/Services.h"
#include "platform/Colour.h"
#include "platform/Dialogs.h"
#include "platform/NumText.h"
#include "rtuwire.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace lq {

namespace detail {
// Points at the live main window; the constructor sets it, and the destructor resets it to null
// only while it still points at this window.
extern frmBancos* g_mainForm;  // Services.cpp
}

namespace {

constexpr uint32_t kGreyBox = 0x00E0E0E0;  // back colour of the initial-value boxes

// Forwards the events of the controls it watches to a function; true consumes them.
class EventHook : public QObject {
public:
    // The function's result is handed back from eventFilter, so returning true swallows the event
    // and returning false lets it reach the watched control.
    EventHook(QObject* parent, std::function<bool(QObject*, QEvent*)> fn)
        : QObject(parent), fn_(std::move(fn)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override { return fn_(watched, e); }

private:
    std::function<bool(QObject*, QEvent*)> fn_;
};

// A whole number from a settings box: the number its text begins with, to nearest.
int64_t WholeNumber(const QString& text) {
    // Rounded in the current rounding mode, which by default sends halves to the even number, so
    // "12.5" gives 12 and "13.5" gives 14.
    double v = std::nearbyint(ValorNum(text));
    // Non-finite values (infinite or not-a-number) become 0.
    if (!std::isfinite(v)) return 0;
    // Clamped to the 32-bit signed range so that callers casting to int32_t keep the value; "1e12"
    // gives 2147483647.
    if (v > 2147483647.0) return 2147483647;
    if (v < -2147483648.0) return -2147483648LL;
    return static_cast<int64_t>(v);
}

// The device COM n stands for, as rtuwire names it: RTUWIRE_COM<n> when set, else
// /dev/ttyS<n-1>; empty outside 1..20 (no device is tried).
QString ComDevice(int32_t n) {
    // Example: with RTUWIRE_COM3 unset, COM 3 names /dev/ttyS2; COM 0 and COM 21 give an empty
    // text.
    if (n < 1 || n > 20) return {};
    const QByteArray mapped = qgetenv(QString("RTUWIRE_COM%1").arg(n).toLatin1().constData());
    // Tested with isNull rather than isEmpty, so a variable that is set is used as it stands.
    if (!mapped.isNull()) return QString::fromLocal8Bit(mapped);
    return QString("/dev/ttyS%1").arg(n - 1);
}

QLabel* makeLabel(QWidget* parent, const QString& text, int x, int y, int w, int h,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* l = new QLabel(text, parent);
    // Plain text format shows any markup in a caption literally instead of rendering it.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(align);
    l->setGeometry(x, y, w, h);
    return l;
}

}  // namespace

// The index order matches NomeControle: entries 0..2 are the set frames and 3..11 the phase
// labels, set by set. The same keys are written by Form_Load for a new database, e.g. "C2FB" is
// index 7.
const char* const frmBancos::NomeCampo[12] = {"C1",   "C2",   "C3",   "C1FA", "C1FB", "C1FC",
                                              "C2FA", "C2FB", "C2FC", "C3FA", "C3FB", "C3FC"};

frmBancos::frmBancos(QWidget* owner) : Form(owner) {
    setObjectName("frmBancos");
    setWindowTitle("Lindqvar 1.0 - Bushing Monitor");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Controls come first because the timers, the tree section and the activation runner set up
    // below may refer to them.
    buildControls();

    // Timer ticks every 2000 ms and TimerPisca every 500 ms; Connect enables both and Disconnect
    // disables them.
    Timer = new VbTimer(this, 2000, false);
    Timer->setObjectName("Timer");
    Timer->onTimer([this] { Timer_Timer(); });
    TimerPisca = new VbTimer(this, 500, true);
    TimerPisca->setObjectName("TimerPisca");
    TimerPisca->onTimer([this] { TimerPisca_Timer(); });

    // Registered only after every control exists, so code reaching the window through this pointer
    // finds it complete.
    detail::g_mainForm = this;
    setActivationRunner(AtivacaoAposComando);
    InitTreeSection();
}

frmBancos::~frmBancos() {
    // No event of the dying window reaches the handlers.
    delete eventHook_;
    // Cleared so that nothing else deletes or uses the hook a second time.
    eventHook_ = nullptr;
    // Checked first so a later window that took over the pointer is not cleared.
    if (detail::g_mainForm == this) detail::g_mainForm = nullptr;
    // The port belongs to the connection of this window.
    if (PortaAberta) close_comm();
}

// ---- Controls and layout ---------------------------------------------------------------

void frmBancos::buildControls() {
    // Left column: tree, connection settings, Connect, communication, self-diagnostic,
    // downloads. Right: one frame per bushing set.
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setGeometry(8, 8, 232, 188);

    auto* fraComm = new QGroupBox("Communication", this);
    fraComm->setObjectName("fraComm");
    fraComm->setGeometry(8, 204, 232, 172);
    auto settingBox = [&](const char* name, const QString& label, const QString& text, int maxLen,
                          int row) {
        // Rows are 29 px apart from y = 24, so row 4 (Try) sits at 140 and ends at 164, inside the
        // 172 px frame.
        auto* l = makeLabel(fraComm, label, 10, 24 + 29 * row, 110, 24);
        // name + 3 skips the "txt" prefix, so "txtCOM" gets the label name "lblCOM".
        l->setObjectName(QString("lbl") + (name + 3));
        auto* box = new QLineEdit(text, fraComm);
        box->setObjectName(name);
        box->setGeometry(124, 24 + 29 * row, 98, 24);
        box->setAlignment(Qt::AlignCenter);
        setForeColor(box, vbBlue);
        limitTyping(box, maxLen);
        return box;
    };
    // Row 1 is left free for the baud-rate combo, built by hand just below at 24 + 29.
    txtCOM = settingBox("txtCOM", "COM Port:", "1", 1, 0);
    {
        auto* l = makeLabel(fraComm, "Baud Rate:", 10, 24 + 29, 110, 24);
        l->setObjectName("lblBaudRate");
        cboBaudRate = new QComboBox(fraComm);
        cboBaudRate->setObjectName("cboBaudRate");
        cboBaudRate->setEditable(true);
        // A typed rate is not added to the list, but AbreCOM reads currentText, so a typed rate is
        // still used.
        cboBaudRate->setInsertPolicy(QComboBox::NoInsert);
        cboBaudRate->addItems({"4800", "9600", "19200", "38400", "56000", "115200"});
        cboBaudRate->setGeometry(124, 24 + 29, 98, 24);
        setForeColor(cboBaudRate, vbBlue);
        // Because the combo is editable it has a line edit, which needs its own colour for the
        // typed text.
        if (cboBaudRate->lineEdit()) setForeColor(cboBaudRate->lineEdit(), vbBlue);
    }
    txtEnd = settingBox("txtEnd", "Address:", "1", 3, 2);
    txtTimeout = settingBox("txtTimeout", "Timeout(ms):", "2000", 5, 3);
    txtRetry = settingBox("txtRetry", "Try:", "5", 3, 4);

    cmdAtivar = new QPushButton("Connect", this);
    cmdAtivar->setObjectName("cmdAtivar");
    cmdAtivar->setGeometry(8, 384, 232, 30);
    connect(cmdAtivar, &QPushButton::clicked, this, [this] { cmdAtivar_Click(); });

    ledComm = new Led(this);
    ledComm->setObjectName("ledComm");
    ledComm->setGeometry(14, 423, 18, 18);
    ledComm->setBackColor(vbWhite);
    lblComm = makeLabel(this, "Not connected", 40, 422, 200, 20);
    lblComm->setObjectName("lblComm");
    setForeColor(lblComm, vbBlue);

    auto* lblDiag = makeLabel(this, "QV Self-Diagnostic:", 8, 450, 232, 18);
    lblDiag->setObjectName("lblAutoDiagCap");
    lblAutoDiag2 = makeLabel(this, "", 8, 470, 232, 20);
    lblAutoDiag2->setObjectName("lblAutoDiag2");
    lblAutoDiag = makeLabel(this, "", 8, 492, 232, 20);
    lblAutoDiag->setObjectName("lblAutoDiag");
    // Both diagnostic lines share a sunken frame and a fixed-width font, so columns of characters
    // line up.
    for (QLabel* l : {lblAutoDiag2, lblAutoDiag}) {
        l->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        l->setIndent(4);
        QFont f("Monospace");
        f.setStyleHint(QFont::TypeWriter);
        l->setFont(f);
    }

    cmdDownload = new QPushButton("Download...", this);
    cmdDownload->setObjectName("cmdDownload");
    cmdDownload->setGeometry(8, 530, 113, 30);
    cmdDownloadRAM = new QPushButton("Download IM...", this);
    cmdDownloadRAM->setObjectName("cmdDownloadRAM");
    cmdDownloadRAM->setGeometry(127, 530, 113, 30);

    // Set frames. Columns: phase name, two boxes per heading, then the low-leakage light.
    constexpr int kFrameX = 250, kFrameW = 830, kFrameH = 182, kFrameStep = 188;
    constexpr int kBoxW = 78, kBoxH = 24, kPair = 6;
    // Each heading spans two 78 px boxes plus the 6 px gap (162 px), so the value columns end at
    // 292, 474 and 656; the light column runs from 668 to 818, inside the 830 px frame.
    constexpr int kColVI = 130, kColAct = 312, kColTend = 494, kColLed = 668, kLedHeadW = 150;
    constexpr int kRow0 = 62, kRowStep = 28;
    const char* phases = "ABC";
    for (int s = 0; s < 3; ++s) {
        const QString n = QString::number(s + 1);
        auto* fra = new QGroupBox(this);
        fra->setObjectName("fraC" + n);
        fra->setGeometry(kFrameX, 8 + kFrameStep * s, kFrameW, kFrameH);
        fra->setToolTip("Double-click here to modify the text");
        fraC[s] = fra;

        auto* dep = new QPushButton("Depurador", fra);
        // Set 1's button is named cmdDep and sets 2 and 3 get cmdDep1 and cmdDep2, the names the
        // members take further down.
        dep->setObjectName(s == 0 ? QString("cmdDep") : "cmdDep" + QString::number(s));
        dep->setGeometry(8, 22, 96, 24);
        setBackColor(dep, vbYellow);
        dep->setVisible(false);
        cmdDepC[s] = dep;

        auto heading = [&](const QString& text, int x, int w, const QString& name) {
            auto* l = makeLabel(fra, text, x, 20, w, 18, Qt::AlignCenter);
            l->setObjectName(name);
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
            return l;
        };
        heading("Initial Values:", kColVI, 2 * kBoxW + kPair, "lblVIC" + n);
        heading("Actual Values:", kColAct, 2 * kBoxW + kPair, "lblActC" + n);
        heading("Time for Alarm:", kColTend, 2 * kBoxW + kPair, "lblTendC" + n);
        QLabel* led = heading("Low Leakage Current:", kColLed, kLedHeadW,
                              s == 0 ? QString("Label52") : "lblIFugaC" + n);
        if (s == 0) Label52 = led;
        const std::array<std::pair<int, QString>, 6> sub = {{{kColVI, "C (pF)"},
                                                             {kColVI + kBoxW + kPair, "Tg (%)"},
                                                             {kColAct, "C (pF)"},
                                                             {kColAct + kBoxW + kPair, "Tg (%)"},
                                                             {kColTend, "C (days)"},
                                                             {kColTend + kBoxW + kPair, "Tg (days)"}}};
        for (const auto& [x, text] : sub) {
            auto* l = makeLabel(fra, text, x, 40, kBoxW, 16, Qt::AlignCenter);
            // These sub-headings stay unnamed; nothing looks them up.
            l->setObjectName(QString());
        }

        auto box = [&](const QString& name, int x, int y, uint32_t back) {
            auto* b = new QLineEdit(fra);
            b->setObjectName(name);
            b->setGeometry(x, y, kBoxW, kBoxH);
            b->setAlignment(Qt::AlignCenter);
            // Read-only and unfocusable, so these boxes only show values and never take keyboard
            // input.
            b->setReadOnly(true);
            b->setFocusPolicy(Qt::NoFocus);
            setBackColor(b, back);
            return b;
        };
        for (int p = 0; p < 3; ++p) {
            // Example: set 2, phase B gives "C2FB", the same key NomeCampo holds for that phase
            // label.
            const QString tag = "C" + n + "F" + QChar(phases[p]);
            const int y = kRow0 + kRowStep * p;
            auto* lbl = makeLabel(fra, "", 10, y, kColVI - 16, kBoxH);
            lbl->setObjectName("lbl" + tag);
            lblCF[s][p] = lbl;
            // Names follow the pattern txtC<set>CapF<phase>VI, e.g. txtC2CapFBVI; the Tg and
            // actual or Tend boxes vary only the middle or suffix.
            txtCapVI[s][p] = box("txtC" + n + "CapF" + QChar(phases[p]) + "VI", kColVI, y, kGreyBox);
            txtTgVI[s][p] = box("txtC" + n + "TgF" + QChar(phases[p]) + "VI", kColVI + kBoxW + kPair, y,
                                kGreyBox);
            txtCap[s][p] = box("txtC" + n + "CapF" + QChar(phases[p]), kColAct, y, vbWhite);
            txtTg[s][p] = box("txtC" + n + "TgF" + QChar(phases[p]), kColAct + kBoxW + kPair, y, vbWhite);
            txtCapTend[s][p] = box("txtC" + n + "CapF" + QChar(phases[p]) + "Tend", kColTend, y, vbWhite);
            txtTgTend[s][p] = box("txtC" + n + "TgF" + QChar(phases[p]) + "Tend",
                                  kColTend + kBoxW + kPair, y, vbWhite);
            auto* light = new Led(fra);
            light->setObjectName("ledIFuga" + tag);
            // Centred under the 150 px heading: 668 + 75 - 10 = 733, so the 20 px light spans
            // 733..753.
            light->setGeometry(kColLed + kLedHeadW / 2 - 10, y + 2, 20, 20);
            light->setBackColor(vbWhite);
            ledIFuga[s][p] = light;
        }
        auto* status = makeLabel(fra, "Status: ", 10, 150, 640, 22);
        status->setObjectName("lblStatusC" + n);
        lblStatusC[s] = status;
    }

    // Named members.
    fraC1 = fraC[0];
    fraC2 = fraC[1];
    fraC3 = fraC[2];
    lblC1FA = lblCF[0][0], lblC1FB = lblCF[0][1], lblC1FC = lblCF[0][2];
    lblC2FA = lblCF[1][0], lblC2FB = lblCF[1][1], lblC2FC = lblCF[1][2];
    lblC3FA = lblCF[2][0], lblC3FB = lblCF[2][1], lblC3FC = lblCF[2][2];
    lblStatusC1 = lblStatusC[0], lblStatusC2 = lblStatusC[1], lblStatusC3 = lblStatusC[2];
    cmdDep = cmdDepC[0], cmdDep1 = cmdDepC[1], cmdDep2 = cmdDepC[2];
    QLineEdit** const vi[18] = {&txtC1CapFAVI, &txtC1TgFAVI, &txtC1CapFBVI, &txtC1TgFBVI,
                                &txtC1CapFCVI, &txtC1TgFCVI, &txtC2CapFAVI, &txtC2TgFAVI,
                                &txtC2CapFBVI, &txtC2TgFBVI, &txtC2CapFCVI, &txtC2TgFCVI,
                                &txtC3CapFAVI, &txtC3TgFAVI, &txtC3CapFBVI, &txtC3TgFBVI,
                                &txtC3CapFCVI, &txtC3TgFCVI};
    QLineEdit** const act[18] = {&txtC1CapFA, &txtC1TgFA, &txtC1CapFB, &txtC1TgFB, &txtC1CapFC,
                                 &txtC1TgFC,  &txtC2CapFA, &txtC2TgFA, &txtC2CapFB, &txtC2TgFB,
                                 &txtC2CapFC, &txtC2TgFC,  &txtC3CapFA, &txtC3TgFA, &txtC3CapFB,
                                 &txtC3TgFB,  &txtC3CapFC, &txtC3TgFC};
    QLineEdit** const tend[18] = {&txtC1CapFATend, &txtC1TgFATend, &txtC1CapFBTend, &txtC1TgFBTend,
                                  &txtC1CapFCTend, &txtC1TgFCTend, &txtC2CapFATend, &txtC2TgFATend,
                                  &txtC2CapFBTend, &txtC2TgFBTend, &txtC2CapFCTend, &txtC2TgFCTend,
                                  &txtC3CapFATend, &txtC3TgFATend, &txtC3CapFBTend, &txtC3TgFBTend,
                                  &txtC3CapFCTend, &txtC3TgFCTend};
    Led** const leds[9] = {&ledIFugaC1FA, &ledIFugaC1FB, &ledIFugaC1FC,
                           &ledIFugaC2FA, &ledIFugaC2FB, &ledIFugaC2FC,
                           &ledIFugaC3FA, &ledIFugaC3FB, &ledIFugaC3FC};
    for (int s = 0; s < 3; ++s) {
        for (int p = 0; p < 3; ++p) {
            // Each set covers six consecutive slots, two per phase. Example: set 2 phase C gives k
            // = 6 + 4 = 10, which is txtC2CapFCVI, with txtC2TgFCVI at 11.
            const int k = 6 * s + 2 * p;
            *vi[k] = txtCapVI[s][p];
            *vi[k + 1] = txtTgVI[s][p];
            *act[k] = txtCap[s][p];
            *act[k + 1] = txtTg[s][p];
            *tend[k] = txtCapTend[s][p];
            *tend[k + 1] = txtTgTend[s][p];
            *leds[3 * s + p] = ledIFuga[s][p];
        }
    }

    // Double clicks on the name controls; the leave rule of the port and address boxes; the
    // input of cmdAtivar while it is deaf goes nowhere.
    auto* hook = new EventHook(this, [this](QObject* watched, QEvent* e) {
        // Events that EntradaDoUsuario accepts are consumed only while AtivarSurdo is set; all
        // other events reach the button.
        if (watched == cmdAtivar) return AtivarSurdo && EntradaDoUsuario(e);
        if (e->type() == QEvent::MouseButtonDblClick) {
            for (int i = 0; i < 12; ++i) {
                if (watched != NomeControle(i)) continue;
                if (i < 3) {
                    // A frame renames only when the click is on the frame itself.
                    auto* me = static_cast<QMouseEvent*>(e);
                    // A double click that lands on a child of the frame (a box, a phase label) is
                    // left to that child and does not rename the frame.
                    if (fraC[i]->childAt(me->position().toPoint())) return false;
                }
                // The event is consumed once a matching control was renamed.
                Renomeia(i);
                return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            // Focus lost to a popup, such as a context menu, does not apply the leave rule, so the
            // box keeps its text while the popup is open.
            if (static_cast<QFocusEvent*>(e)->reason() == Qt::PopupFocusReason) return false;
            if (watched == txtCOM) txtCOM_LostFocus();
            if (watched == txtEnd) txtEnd_LostFocus();
        }
        return false;
    });
    eventHook_ = hook;
    Escuta = new VbTimer(this);
    // Each Escuta tick clears AtivarSurdo, letting cmdAtivar take input again.
    Escuta->onTimer([this] { AtivarSurdo = false; });
    cmdAtivar->installEventFilter(hook);
    // All 12 name controls (3 frames, 9 phase labels) share the one hook.
    for (int i = 0; i < 12; ++i) NomeControle(i)->installEventFilter(hook);
    txtCOM->installEventFilter(hook);
    txtEnd->installEventFilter(hook);
    connect(txtEnd, &QLineEdit::textChanged, this, [this] { txtEnd_Change(); });

    // Width 250 + 830 + 8 = 1088. Height 8 + 564 - 6 + 8 = 574: the third frame ends at 384 + 182
    // = 566, plus an 8 px margin.
    setFixedSize(kFrameX + kFrameW + 8, 8 + 3 * kFrameStep - 6 + 8);
    // Centred on the primary screen's free area; with no screen the window keeps its position.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

QWidget* frmBancos::NomeControle(int i) const {
    // Out-of-range indexes give null; callers inside this file only pass 0..11.
    if (i < 0 || i >= 12) return nullptr;
    if (i < 3) return fraC[i];
    // Example: i = 7 gives lblCF[1][1], the set 2 phase B label, matching NomeCampo[7] = "C2FB".
    return lblCF[(i - 3) / 3][(i - 3) % 3];
}

void frmBancos::buildTree() {
    TreeView1->clear();
    auto root = [&](const QString& text) {
        auto* item = new QTreeWidgetItem(TreeView1, QStringList(text));
        // The key stored with each item is its own caption, so lookups by key and by text agree.
        item->setData(0, Qt::UserRole, text);  // key = text
        return item;
    };
    auto child = [&](QTreeWidgetItem* parent, const QString& text) {
        auto* item = new QTreeWidgetItem(parent, QStringList(text));
        item->setData(0, Qt::UserRole, text);
        return item;
    };
    QTreeWidgetItem* online = root("On-line Measurements");
    QTreeWidgetItem* config = root("Configuration");
    root("Information");
    child(online, "Other Measurements");
    child(online, "Self-Diagnostic");
    for (const char* t : {"Language", "Date/Time", "Measurement Module", "Alarms", "Relays", "Advanced"})
        child(config, t);
    // "On-line Measurements" starts as the current item, and both branches start expanded.
    TreeView1->setCurrentItem(online);
    online->setExpanded(true);
    config->setExpanded(true);
}

// ---- Load, activation, unload ----------------------------------------------------------

void frmBancos::Form_Load() {
    // Counting restarts at zero on every load.
    ShowCnt = 0;

    const QString path = ProgramDatabase("Config.mdb");
    // Checked before open, so the check sees the file as it was before this run touched it.
    const bool existed = !MissingOrEmpty(path);  // an empty file is a new database
    QString error;
    // On failure Load still goes on; Form_Activate then returns early while the database stays
    // closed.
    if (!Configu.open(path, &error)) {
        dialogs().message("Cannot open the settings database " + path + "\n" + error, "Error",
                          MsgIcon::Warning);
    } else if (!existed) {
        // A new settings file starts with readable names of sets and phases.
        std::vector<std::pair<QString, QString>> names;
        for (int s = 1; s <= 3; ++s) {
            names.emplace_back(QString("C%1").arg(s), QString("Bushing Set %1").arg(s));
            for (char ph : {'A', 'B', 'C'})
                names.emplace_back(QString("C%1F%2").arg(s).arg(ph), QString("Phase %1").arg(ph));
        }
        if (!Configu.setFields(names, &error))
            dialogs().message("Cannot store the names of sets and phases in " + path + "\n" + error,
                              "Error", MsgIcon::Warning);
    }

    Vez = false;
    PortaAberta = false;
    buildTree();
    // The tree and both download buttons stay disabled until Connect succeeds.
    TreeView1->setEnabled(false);
    cmdDownload->setEnabled(false);
    cmdDownloadRAM->setEnabled(false);
    // Index 1 is "9600".
    cboBaudRate->setCurrentIndex(1);
}

void frmBancos::Form_Activate() {
    // Without a database there is nothing to load, and the boxes keep their typed text.
    if (!Configu.isOpen()) return;
    CarregaNomes();
    txtCOM->setText(Configu.field("COM Port"));
    // The stored address once, at start: a return from a page leaves the address typed, the
    // device every next request goes to.
    if (!EnderecoCarregado) txtEnd->setText(Configu.field("Address"));
    EnderecoCarregado = true;
}

void frmBancos::Form_Unload() {
    // Called whether or not the port is open.
    close_comm();
    PortaAberta = false;
    // The program ends with its main window; the pages close with it without their unload.
    QCoreApplication::exit(0);
}

// ---- Settings boxes --------------------------------------------------------------------

void frmBancos::SelectAllText(QLineEdit* tb) {
    tb->setFocus();
    // Focus comes first, then the whole text is selected, so the user can type over the rejected
    // value at once.
    tb->setSelection(0, tb->text().length());
}

void frmBancos::LeaveRule(QLineEdit* box) {
    // Example: "", "0" or any text ValorNum reads as 0 becomes "1".
    if (box->text().isEmpty() || ValorNum(box->text()) == 0) box->setText("1");
}

void frmBancos::txtCOM_LostFocus() { LeaveRule(txtCOM); }

// The address box: a text whose address as sent would be 0 (broadcast: "256", "0.4", ".3")
// becomes "1", as an empty or 0 text does.
void frmBancos::txtEnd_LostFocus() {
    // Only the low byte of the parsed address is checked, since that is what is sent.
    if (txtEnd->text().isEmpty() || (EnderecoDe(txtEnd->text()) & 0xFF) == 0) txtEnd->setText("1");
}

// ---- Connection ------------------------------------------------------------------------

bool frmBancos::AbreCOM() {
    // Written as "not greater than 0" so a value that does not compare at all is rejected too.
    if (!(ValorNum(txtRetry->text()) > 0)) {
        SelectAllText(txtRetry);
        dialogs().message("Number of try must be greater than 0.", "Info", MsgIcon::Information);
        return false;
    }
    const double timeout = ValorNum(txtTimeout->text());
    if (timeout < 100) {
        SelectAllText(txtTimeout);
        dialogs().message("Timeout least 100ms.", "Info", MsgIcon::Information);
        return false;
    }
    // An open port is never opened a second time; the result is failure with no message.
    if (PortaAberta) return false;

    const int32_t port = static_cast<int32_t>(WholeNumber(txtCOM->text()));
    const int32_t r = open_comm(port);
    // 4 is the only result taken as a successful open.
    if (r != 4) {
        // The Linux device tried on a second line, so the user can fix its mapping or rights.
        QString text = QString("Error opening COM port. (%1)").arg(r);
        const QString device = ComDevice(port);
        if (!device.isEmpty()) text += "\n" + device;
        dialogs().message(text, "Error", MsgIcon::Warning);
        close_comm();  // the library may hold the port after a failed setting
        PortaAberta = false;
        return false;
    }
    const int64_t baud = WholeNumber(cboBaudRate->currentText());
    // A non-positive or unreadable baud text passes 0 to set_baud.
    const uint32_t b = set_baud(baud > 0 ? static_cast<uint32_t>(baud) : 0, 2);
    // The timeout is rounded and capped at the largest uint32_t value, e.g. "2000.6" gives 2001.
    const double t = std::min(std::nearbyint(timeout), double(std::numeric_limits<uint32_t>::max()));
    set_timeout(10000, static_cast<uint32_t>(t), 1, 5000, 1000);
    // The port counts as open only when set_baud returns 1; otherwise it is closed again.
    if (b == 1) {
        PortaAberta = true;
        return true;
    }
    close_comm();
    PortaAberta = false;
    return false;
}

// The button takes no click while its own step runs: the user's input for it that waited
// meanwhile (a second click while Connect reads, two Disconnect clicks while a poll read
// blocks) is dropped, and hears again only once that input was handled (Escuta's tick yields
// to waiting input), so it never starts the step its caption now names and undoes the first.
void frmBancos::cmdAtivar_Click() {
    // Re-entry guard: a click that arrives while Connect or Disconnect is still running returns at
    // once.
    if (AtivarRodando) return;
    AtivarRodando = true;
    AtivarSurdo = true;
    // Connect and Disconnect show dialogs and talk to the device, and the window can be destroyed
    // meanwhile; the guarded pointer is checked before any member is touched afterwards.
    QPointer<frmBancos> self(this);
    if (cmdAtivar->text() == "Connect")
        Connect();
    else
        Disconnect();
    if (!self) return;
    AtivarRodando = false;
    // The flags are reset only if the window still exists; AtivarSurdo stays set until Escuta's
    // tick.
    Escuta->elapse();
}

void frmBancos::Connect() {
    if (!AbreCOM()) return;
    NovaLigacao();
    // Held for the whole of Connect, through both reads and the store.
    const Operacao ligacao;
    DispositivoTrocado();

    // One word is read from register 6 at the current address; a result other than 1 closes the
    // port.
    if (TentaModbus([] { return ReadRequest(Endereco(), 6, 1); }) != 1) {
        dialogs().message("Error reading QV-HMI", "Communication Error", MsgIcon::Warning);
        close_comm();
        PortaAberta = false;
        return;
    }
    // The first value read is the number of bushing sets the device reports.
    const int16_t sets = static_cast<int16_t>(modbus_var(0));
    setForeColor(lblComm, vbBlue);
    lblComm->setText("OK");
    GRet = 0;
    Sets = sets;
    // Records which device the set count came from.
    SetsDe = DispositivoAtual();

    // 22 words from register 7: eight per set, with the initial capacitance and Tg words of each
    // phase in pairs.
    uint16_t words[22];
    if (!LeRegistros(7, 22, words)) {
        // Not connected after all: say so rather than leave "OK" over a closed port.
        close_comm();
        PortaAberta = false;
        lblComm->setText("Not connected");
        dialogs().message("Error reading QV-HMI", "Communication Error", MsgIcon::Warning);
        return;
    }

    LidoDe = DispositivoAtual();
    MedidasDesdeFalha = true;
    AlarmesDesdeFalha = false;
    for (int s = 0; s < 3; ++s) {
        // Set 1 is always filled; set s + 1 only when Sets > s, so Sets = 2 fills sets 1 and 2.
        if (s > 0 && Sets <= s) break;
        for (int p = 0; p < 3; ++p) {
            // Example: set 2 phase C reads word 8 + 4 = 12 for C and 13 for Tg; the last word used
            // is 21, the end of the block.
            txtCapVI[s][p]->setText(FormatScaled(words[8 * s + 2 * p], 10));
            txtTgVI[s][p]->setText(FormatScaled(words[8 * s + 2 * p + 1], 1000));
        }
    }

    // A store that fails is said once, and the connect goes on.
    QString storeError = QStringLiteral("Config.mdb is not open");
    if (!Configu.isOpen() ||
        !Configu.setFields({{"COM Port", txtCOM->text()}, {"Address", txtEnd->text()}}, &storeError))
        dialogs().message("The port and address could not be stored.\n" + storeError, "Error",
                          MsgIcon::Warning);

    // The new caption makes the next click run Disconnect.
    cmdAtivar->setText("Disconnect");
    Timer->setEnabled(true);
    TimerPisca->setEnabled(true);
    TreeView1->setEnabled(true);
    cmdDownload->setEnabled(true);
    cmdDownloadRAM->setEnabled(true);
}

void frmBancos::Disconnect() {
    close_comm();
    PortaAberta = false;
    Timer->setEnabled(false);
    TimerPisca->setEnabled(false);
    // The port is closed and both timers stopped before the screen is cleared.
    LimpaTela();
    cmdAtivar->setText("Connect");
}

void frmBancos::LimpaTela() {
    LimpaValores();
    // The light goes back to white and the label back to "Not connected", the look the window has
    // before any connect.
    ledComm->setBackColor(vbWhite);
    lblComm->setText("Not connected");
}

}  // namespace lq
