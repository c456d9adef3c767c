/*
 * Drives a page that freezes one module's ADC or RAM-bank memory, reads it register by register
 * into CSV rows, and stores the result as a CSV, an encrypted .kry and a .zip archive. Every
 * register access goes through a Rota, which picks the slave and register from the route option
 * and the typed module number: either the module itself, or the HMI's address with HMI-side
 * registers. The buttons move between an idle state, where only Freeze is offered, and a frozen
 * state, where Download and Restore are offered. Values read are held in Estado.Pendentes and join
 * Linhas only after a later read of the control word shows the memory still frozen. Files are
 * written under "_PARTIAL" names and get their final names only when no read failed.
 */
#include "downloads/frmDownloadRAM.h"

#include "downloads/Encrypt.h"
#include "downloads/OutputFiles.h"
#include "downloads/Zip.h"
#include "main/Services.h"
#include "platform/Colour.h"
#include "platform/ConfigDb.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/NumText.h"
#include "platform/Seams.h"
#include "platform/VbTimer.h"

#include <rtuwire.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QVBoxLayout>

#include <cerrno>
#include <cmath>

#include <fcntl.h>
#include <unistd.h>

namespace lq {

namespace {

constexpr uint32_t PausaArquivo = 1000;  // ms, after the CSV is closed and after it is scrambled
// ADC download: each of the 4 channels is read as 20 blocks of 50 registers, at consecutive
// addresses from the ADC window.
constexpr int BlocosADC = 20;
constexpr uint16_t RegistrosBlocoADC = 50;
// RAM bank: 73 pages of 56 registers, each page being 8 rows of 7 columns, so 73 × 8 = 584 rows,
// the value of LinhasBanco.
constexpr int PaginasBanco = 73;
constexpr uint16_t RegistrosPagina = 56;
constexpr int LinhasADC = 625;
constexpr int LinhasBanco = 584;

const QString kCabecalhoADC = QStringLiteral("CANAL 0; CANAL 1; CANAL 2; CANAL 3");
const QString kCabecalhoBanco = QStringLiteral("I1; I2; I3; Isoma; Asoma; A2; A3");

// Key preview: a key press for any control of the page reaches Form_KeyDown first, once
// (at the control that has the focus, or the page itself), and then goes on.
class KeyPreview : public QObject {
public:
    // The page is the parent, so the filter is destroyed with the page, and Qt then drops it from
    // the application.
    explicit KeyPreview(frmDownloadRAM* page) : QObject(page), page_(page) {}
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* w = qobject_cast<QWidget*>(obj);
        // Only widgets of the page's own window count; presses in other windows pass untouched.
        if (!w || w->window() != page_) return false;
        QWidget* focus = QApplication::focusWidget();
        // A press travels up from the focused widget through its parents, so without this choice
        // the handler would run once per level. When the focus is outside the page, only the page
        // itself fires.
        const bool first = focus && focus->window() == page_ ? w == focus : w == page_;
        if (first) {
            auto* ke = static_cast<QKeyEvent*>(e);
            page_->Form_KeyDown(ke->key(), ShiftState(ke->modifiers()));
        }
        // Always false, so the key still reaches its widget after the preview.
        return false;
    }

private:
    frmDownloadRAM* page_;
};

QRadioButton* option(const QString& text, const QString& name, QWidget* parent) {
    auto* o = new QRadioButton(text, parent);
    o->setObjectName(name);
    setForeColor(o, vbBlue);
    return o;
}

// For example, file 2 at 49 gives "Downloading File 2: 49%".
QString Progresso(int file, long percent) {
    return QStringLiteral("Downloading File %1: %2%").arg(file).arg(percent);
}

// Creates path empty, failing when it exists; errno EEXIST tells a taken name.
bool CriaExclusivo(const QString& path, bool& taken) {
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // errno is read only when open failed, and before any other call can change it. On success the
    // descriptor is closed at once, because only the reserved name matters.
    taken = fd < 0 && errno == EEXIST;
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

constexpr double frmDownloadRAM::DivisorBanco[7];

frmDownloadRAM::frmDownloadRAM(QWidget* owner) : Form(owner) {
    setObjectName(QStringLiteral("frmDownloadRAM"));
    setWindowTitle(QStringLiteral("QV-MM Internal Memory Access"));
    setWindowFlags(windowType() | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFont(Verdana(font().pointSizeF()));

    fraRota = new QGroupBox(this);
    fraRota->setObjectName(QStringLiteral("fraRota"));
    optIHM = option(QStringLiteral("Via QV-HMI"), QStringLiteral("optIHM"), fraRota);
    optModulo = option(QStringLiteral("Via QV-MM"), QStringLiteral("optModulo"), fraRota);
    // These defaults match what Form_Load reads: module 1 through the QV-HMI, with ADC selected.
    optIHM->setChecked(true);
    txtMMEnd = new QLineEdit(QStringLiteral("1"), fraRota);
    txtMMEnd->setObjectName(QStringLiteral("txtMMEnd"));
    txtMMEnd->setAlignment(Qt::AlignCenter);
    txtMMEnd->setFixedWidth(40);
    setForeColor(txtMMEnd, vbBlue);
    // "1", "2", "3" or nothing, typed or pasted.
    txtMMEnd->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[123]?")), txtMMEnd));
    auto* lblMM = new QLabel(QStringLiteral("MM Address:"), fraRota);
    lblMM->setObjectName(QStringLiteral("lblMMEnd"));
    auto* rota = new QHBoxLayout(fraRota);
    rota->addWidget(optIHM);
    rota->addWidget(optModulo);
    rota->addStretch();
    rota->addWidget(lblMM);
    rota->addWidget(txtMMEnd);

    fraMemoria = new QGroupBox(this);
    fraMemoria->setObjectName(QStringLiteral("fraMemoria"));
    optADC = option(QStringLiteral("ADC"), QStringLiteral("optADC"), fraMemoria);
    optMedias = option(QStringLiteral("RAM Bank"), QStringLiteral("optMedias"), fraMemoria);
    optADC->setChecked(true);
    auto* memoria = new QHBoxLayout(fraMemoria);
    memoria->addWidget(optADC);
    memoria->addWidget(optMedias);
    memoria->addStretch();

    cmdFreeze = Named<QPushButton>(QStringLiteral("cmdFreeze"), QStringLiteral("Freeze"), this);
    cmdGerar = Named<QPushButton>(QStringLiteral("cmdGerar"), QStringLiteral("Download"), this);
    cmdRestore = Named<QPushButton>(QStringLiteral("cmdRestore"), QStringLiteral("Restore"), this);
    // Download and Restore wait for Form_Load or a freeze; Freeze starts enabled.
    cmdGerar->setEnabled(false);
    cmdRestore->setEnabled(false);
    auto* botoes = new QHBoxLayout;
    botoes->addWidget(cmdFreeze);
    botoes->addWidget(cmdGerar);
    botoes->addWidget(cmdRestore);

    lblNDJ = new QLabel(this);
    lblNDJ->setObjectName(QStringLiteral("lblNDJ"));
    lblNDJ->setAlignment(Qt::AlignCenter);
    lblNDJ->setMinimumWidth(360);

    auto* linha = new QFrame(this);
    linha->setObjectName(QStringLiteral("Line1"));
    linha->setFrameShape(QFrame::HLine);
    linha->setFrameShadow(QFrame::Sunken);

    auto* lblCaminho = new QLabel(QStringLiteral("Store Database in:"), this);
    lblCaminho->setObjectName(QStringLiteral("lblCaminho"));
    txtCaminho = new QLineEdit(this);
    txtCaminho->setObjectName(QStringLiteral("txtCaminho"));
    txtCaminho->setReadOnly(true);
    setForeColor(txtCaminho, vbBlue);
    setBackColor(txtCaminho, vbWhite);
    cmdProcurar = Named<QPushButton>(QStringLiteral("cmdProcurar"), QStringLiteral("Browse..."), this);
    auto* pasta = new QHBoxLayout;
    pasta->addWidget(txtCaminho, 1);
    pasta->addWidget(cmdProcurar);

    // The two toggles: never shown.
    cmdPararRAMADC = Named<QPushButton>(QStringLiteral("cmdPararRAMADC"), QStringLiteral("ADC Continue RAM"), this);
    cmdPararRAMAvg = Named<QPushButton>(QStringLiteral("cmdPararRAMAvg"), QStringLiteral("Avg. Continue RAM"), this);
    for (QPushButton* t : {cmdPararRAMADC, cmdPararRAMAvg}) {
        t->setEnabled(false);
        t->hide();
    }

    auto* root = new QVBoxLayout(this);
    root->addWidget(fraRota);
    root->addWidget(fraMemoria);
    root->addLayout(botoes);
    root->addWidget(lblNDJ);
    root->addWidget(linha);
    root->addWidget(lblCaminho);
    root->addLayout(pasta);
    root->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    if (const QScreen* sc = screen())
        move(sc->availableGeometry().center() - rect().center());
    // These buttons are outside the layout, so they are placed by hand at the top right corner;
    // they stay hidden.
    cmdPararRAMADC->move(width() - cmdPararRAMADC->width(), 0);
    cmdPararRAMAvg->move(width() - cmdPararRAMAvg->width(), cmdPararRAMADC->height());

    // Polls the sample counter; only a RAM-bank freeze starts it.
    tmrWait = new VbTimer(this, 1000, false);
    tmrWait->onTimer([this] { tmrWait_Timer(); });

    // Installed on the whole application so that presses on any child of the page reach
    // KeyPreview.
    qApp->installEventFilter(new KeyPreview(this));
    connect(optIHM, &QRadioButton::clicked, this, [this] { optIHM_Click(); });
    connect(optModulo, &QRadioButton::clicked, this, [this] { optModulo_Click(); });
    // textEdited fires only on user edits, not on setText.
    connect(txtMMEnd, &QLineEdit::textEdited, this, [this] { txtMMEnd_Change(); });
    connect(cmdFreeze, &QPushButton::clicked, this, [this] { cmdFreeze_Click(); });
    connect(cmdRestore, &QPushButton::clicked, this, [this] { cmdRestore_Click(); });
    connect(cmdGerar, &QPushButton::clicked, this, [this] { cmdGerar_Click(); });
    connect(cmdProcurar, &QPushButton::clicked, this, [this] { cmdProcurar_Click(); });
    connect(cmdPararRAMADC, &QPushButton::clicked, this, [this] { cmdPararRAMADC_Click(); });
    connect(cmdPararRAMAvg, &QPushButton::clicked, this, [this] { cmdPararRAMAvg_Click(); });
}

frmDownloadRAM::~frmDownloadRAM() = default;

// ---- Routes --------------------------------------------------------------------------

bool frmDownloadRAM::ViaModulo() const { return optModulo->isChecked(); }

// Exactly one character from "1" to "3" gives 1 to 3. Empty text or anything else gives 0, which
// callers treat as no module chosen.
int frmDownloadRAM::Modulo() const {
    const QString t = txtMMEnd->text();
    return t.size() == 1 && t[0] >= u'1' && t[0] <= u'3' ? t[0].unicode() - u'0' : 0;
}

// With "Via QV-MM", the module number is the slave address. When it equals the low byte of the HMI
// address, for example HMI at 2 and module 2, the HMI would answer instead.
bool frmDownloadRAM::RotaColide() const {
    // The library sends the low byte of the address.
    return ViaModulo() && Modulo() != 0 && (Endereco() & 0xFFu) == uint32_t(Modulo());
}

// Returns true after warning when the route collides; every caller then sends nothing.
bool frmDownloadRAM::RecusaRota() {
    if (!RotaColide()) return false;
    dialogs().message(QStringLiteral("\"Via QV-MM\" cannot reach MM %1: the QV-HMI answers at the same address (%2)."
                                     "\rNothing was sent. Choose \"Via QV-HMI\" to reach MM %1 through the QV-HMI.")
                          .arg(Modulo())
                          .arg(Endereco() & 0xFFu),
                      QStringLiteral("Warning"), MsgIcon::Warning);
    return true;
}

// Via the module, the slave is the module's own number and the register is noModulo. Via the HMI,
// the slave is the HMI's address and the register is naIhm.
frmDownloadRAM::Rota frmDownloadRAM::Via(uint16_t noModulo, uint16_t naIhm) const {
    return ViaModulo() ? Rota{uint32_t(Modulo()), noModulo} : Rota{Endereco(), naIhm};
}

// On the HMI, the control and counter registers depend on the module number, while channel, page
// and the two windows use fixed registers.
frmDownloadRAM::Rota frmDownloadRAM::RotaControle() const {
    return Via(MemoriaMM::Controle, MemoriaIHM::Controle(Modulo()));
}
frmDownloadRAM::Rota frmDownloadRAM::RotaContador() const {
    return Via(MemoriaMM::Contador, MemoriaIHM::Contador(Modulo()));
}
frmDownloadRAM::Rota frmDownloadRAM::RotaCanal() const { return Via(MemoriaMM::Canal, MemoriaIHM::Canal); }
frmDownloadRAM::Rota frmDownloadRAM::RotaJanelaADC() const {
    return Via(MemoriaMM::JanelaADC, MemoriaIHM::JanelaADC);
}
frmDownloadRAM::Rota frmDownloadRAM::RotaPagina() const { return Via(MemoriaMM::Pagina, MemoriaIHM::Pagina); }
frmDownloadRAM::Rota frmDownloadRAM::RotaJanelaBanco() const {
    return Via(MemoriaMM::JanelaBanco, MemoriaIHM::JanelaBanco);
}

bool frmDownloadRAM::LeRota(const Rota& r, uint16_t& value) const {
    return LeRegistros(r.slave, r.reg, 1, &value);
}

// Succeeds only when EscreveRegistro returns 1.
bool frmDownloadRAM::EscreveRota(const Rota& r, uint16_t value) const {
    return EscreveRegistro(r.slave, r.reg, value) == 1;
}

// ---- States --------------------------------------------------------------------------

void frmDownloadRAM::Idle() {
    // Idle: only Freeze is offered, and the module number can be changed.
    cmdRestore->setEnabled(false);
    cmdFreeze->setEnabled(true);
    cmdGerar->setEnabled(false);
    txtMMEnd->setEnabled(true);
}

// byLoad is true when a read found the memory frozen. A freeze sent by this page leaves the
// address box locked, so Download and Restore keep the frozen module.
void frmDownloadRAM::Frozen(bool byLoad) {
    cmdRestore->setEnabled(true);
    cmdFreeze->setEnabled(false);
    cmdGerar->setEnabled(true);
    if (byLoad) txtMMEnd->setEnabled(true);
}

// ---- Load, activation, unload, keys --------------------------------------------------

void frmDownloadRAM::Form_Load() {
    // Admin mode lasts only until the next load, and the path box loses its green mark.
    flagAdminMode = false;
    setBackColor(txtCaminho, vbWhite);
    // Without a connection nothing is read, and the buttons keep their constructed state: Freeze
    // enabled, Download and Restore disabled.
    if (!Conectado()) return;
    EntraPagina();
    // Working CSV and .kry files go in the program's folder. ErroEscrita uses this prefix to tell
    // them apart from the archive's folder.
    Caminho = ProgramFolder() + u'/';
    uint16_t v = 0;
    // At load the route is the default one, module 1 through the QV-HMI, so the message names MM
    // 1.
    if (!LeRota(RotaControle(), v)) {
        dialogs().message(QStringLiteral("Error reading registers\rThe control word of MM 1 could not be read through "
                                         "the QV-HMI. To read it again: close this page, press Disconnect, then "
                                         "Connect, and open this page again."),
                          QStringLiteral("Error"), MsgIcon::Warning);
        return;
    }
    // Either memory left frozen, by an earlier session for example, offers Download and Restore.
    if (v & ((1u << BitBanco) | (1u << BitADC)))
        Frozen(true);
    else
        Idle();
}

void frmDownloadRAM::Form_Activate() { MostraPasta(txtCaminho); }

void frmDownloadRAM::Form_Unload() {
    // The timer stops first, so no counter poll runs after SaiPagina.
    tmrWait->setEnabled(false);
    SaiPagina(false);
}

void frmDownloadRAM::closeEvent(QCloseEvent* e) {
    if (Estado.Baixando) {  // the download ends first
        // DoEvents inside a download can deliver a close request; the page stays open until
        // cmdGerar_Click clears Baixando.
        e->ignore();
        return;
    }
    Form::closeEvent(e);
}

void frmDownloadRAM::Form_KeyDown(int KeyCode, int Shift) {
    // Only the exact value ShiftMask counts. Admin mode makes GravaEEmpacota put the plain CSV in
    // the archive instead of the .kry.
    if (KeyCode == TeclaDecrypt && Shift == ShiftMask) {
        flagAdminMode = true;
        setBackColor(txtCaminho, 0x00C0FFC0);  // light green
    }
}

// ---- Route choice and hidden toggles -------------------------------------------------

void frmDownloadRAM::optIHM_Click() {
    // Acts only when the option ended up checked; optModulo_Click reads without that test.
    if (optIHM->isChecked()) LeControle();
}

void frmDownloadRAM::optModulo_Click() { LeControle(); }

void frmDownloadRAM::txtMMEnd_Change() { LeControle(); }

void frmDownloadRAM::LeControle() {
    // The captions follow the control word on the route now selected.
    if (Modulo() == 0) return;  // no module number: nothing to ask
    if (RecusaRota()) return;
    uint16_t v = 0;
    // A failed read leaves the captions and buttons as they were.
    if (!LeRota(RotaControle(), v)) return;
    cmdPararRAMAvg->setText(v & (1u << BitBanco) ? QStringLiteral("Avg. Continue RAM")
                                                   : QStringLiteral("Avg. Stop RAM"));
    cmdPararRAMADC->setText(v & (1u << BitADC) ? QStringLiteral("ADC Continue RAM")
                                                 : QStringLiteral("ADC Stop RAM"));
    // While the buttons show what a read found (Idle, or frozen as the load step found it),
    // they follow the module and route now chosen: a module left frozen, by a failed
    // download for instance, can be restored after the page is opened again. A freeze of
    // the page's own keeps its module and its state.
    if (!txtMMEnd->isEnabled() || tmrWait->enabled() || Estado.Baixando) return;
    if (v & ((1u << BitBanco) | (1u << BitADC)))
        Frozen(true);
    else
        Idle();
}

// The caption tells which command to send: the stop caption sets the bit, the other clears it. The
// read-modify-write keeps the rest of the control word. The caption flips only after the write
// succeeded, for example "ADC Stop RAM" becomes "ADC Continue RAM".
void frmDownloadRAM::Alterna(QPushButton* toggle, int bit, const QString& stop, const QString& cont) {
    if (Modulo() == 0 || RecusaRota()) return;
    const bool para = toggle->text() == stop;
    uint16_t v = 0;
    if (!LeRota(RotaControle(), v)) return;
    v = para ? uint16_t(v | (1u << bit)) : uint16_t(v & ~(1u << bit));
    if (!EscreveRota(RotaControle(), v)) return;
    toggle->setText(para ? cont : stop);
}

void frmDownloadRAM::cmdPararRAMADC_Click() {
    Alterna(cmdPararRAMADC, BitADC, QStringLiteral("ADC Stop RAM"), QStringLiteral("ADC Continue RAM"));
}

void frmDownloadRAM::cmdPararRAMAvg_Click() {
    Alterna(cmdPararRAMAvg, BitBanco, QStringLiteral("Avg. Stop RAM"), QStringLiteral("Avg. Continue RAM"));
}

void frmDownloadRAM::cmdProcurar_Click() { ProcuraPasta(txtCaminho); }

// ---- Freeze, wait, restore -----------------------------------------------------------

void frmDownloadRAM::cmdFreeze_Click() {
    if (Modulo() == 0) {
        dialogs().message(QStringLiteral("Please type the MM address."), QStringLiteral("Warning"), MsgIcon::Information);
        return;
    }
    if (RecusaRota()) return;
    const auto erro = [this] {
        ErroComando(QStringLiteral("Freeze error! Please try again."), QStringLiteral("freeze"),
                    QStringLiteral("Freeze"));
    };
    // For the RAM bank, the sample counter is read before freezing, so tmrWait_Timer can see it
    // move afterwards.
    const bool adc = optADC->isChecked();
    if (!adc) {
        uint16_t n = 0;
        if (!LeRota(RotaContador(), n)) return erro();
        namostra = n;
    }
    uint16_t v = 0;
    if (!LeRota(RotaControle(), v)) return erro();
    // Only the selected memory's bit is set; the other bit keeps its value.
    v = uint16_t(v | (1u << (adc ? BitADC : BitBanco)));
    if (!EscreveRota(RotaControle(), v)) return erro();
    // The address box stays locked until Restore, so Download and Restore act on this same module.
    cmdFreeze->setEnabled(false);
    txtMMEnd->setEnabled(false);
    // With ADC, Download is offered at once. With the RAM bank, it is offered only after
    // tmrWait_Timer sees the counter change.
    if (adc) {
        Frozen(false);
        dialogs().message(QStringLiteral("Freeze command sent successfully.\rWAIT FOR 2 MIN, check if self "
                                         "diagnostic is active and press download. If error disappear, please "
                                         "press Restore, wait for an active error and press Freeze again."),
                          QStringLiteral("OK"), MsgIcon::Information);
    } else {
        tmrWait->setEnabled(true);
        dialogs().message(QStringLiteral("Freeze command sent successfully.\rPlease wait a few seconds before "
                                         "downloading."),
                          QStringLiteral("OK"), MsgIcon::Information);
    }
}

void frmDownloadRAM::tmrWait_Timer() {
    // While ADC is selected or the route collides, ticks read nothing, and the timer keeps
    // running.
    if (optADC->isChecked() || RotaColide()) return;
    uint16_t n = 0;
    if (!LeRota(RotaContador(), n)) return;
    // While the count still equals the one read before the freeze, the next tick reads again.
    if (n == namostra) return;
    tmrWait->setEnabled(false);
    Frozen(false);
    dialogs().message(QStringLiteral("Now you can press the download button.\rCheck if self diagnostic is active "
                                     "and press download. If error disappear, please press Restore, wait for an "
                                     "active error and press Freeze again."),
                      QStringLiteral("OK"), MsgIcon::Information);
}

void frmDownloadRAM::cmdRestore_Click() {
    if (Modulo() == 0) {
        dialogs().message(QStringLiteral("Please type the MM address."), QStringLiteral("Warning"), MsgIcon::Information);
        return;
    }
    if (RecusaRota()) return;
    const auto erro = [this] {
        ErroComando(QStringLiteral("Restore error! Please try again."), QStringLiteral("restore"),
                    QStringLiteral("Restore"));
    };
    uint16_t v = 0;
    if (!LeRota(RotaControle(), v)) return erro();
    // Both freeze bits are cleared, whichever memory was frozen.
    v = uint16_t(v & ~((1u << BitBanco) | (1u << BitADC)));
    if (!EscreveRota(RotaControle(), v)) return erro();
    Idle();
    dialogs().message(QStringLiteral("IM restored successfully."), QStringLiteral("OK"), MsgIcon::Information);
}

// ---- Download ------------------------------------------------------------------------

double frmDownloadRAM::AmostraADC(uint16_t w) {
    // Values above 4095 are taken as negative by subtracting 8192. For example, 8191 gives -1 and
    // 4096 gives -4096, while 4095 stays 4095.
    int s = ComSinal(w);
    if (s > 4095) s -= 8192;
    return s;
}

// For example, 1.5 gives "1,5" on a system using a comma and "1.5" otherwise.
QString frmDownloadRAM::TextoValor(double v) {
    // ASCII digits and "-"; the system's decimal mark when it is "," or ".", else ".".
    QString t = FormatNumber(v, QLocale::c());
    const QString mark = QLocale::system().decimalPoint();
    if (mark == QLatin1String(",")) t.replace(u'.', u',');
    return t;
}

QString frmDownloadRAM::Reabrir(const QString& button) const {
    // A page opened anew reads module 1 through the QV-HMI until the module and the route
    // are chosen again.
    return QStringLiteral("close this page, press Disconnect, then Connect, open this page again, type %1 in "
                          "\"MM Address:\", select \"%2\" and press %3.")
        .arg(Modulo())
        .arg(ViaModulo() ? QStringLiteral("Via QV-MM") : QStringLiteral("Via QV-HMI"))
        .arg(button);
}

void frmDownloadRAM::ErroComando(const QString& text, const QString& verb, const QString& button) {
    // Tried again on a closed line it would fail again.
    const QString way = PortaAberta() ? QString()
                                      : QStringLiteral("\rThe serial port was closed by a failed download. To %1: ")
                                                .arg(verb) +
                                            Reabrir(button);
    // The suffix is empty while the port is open.
    dialogs().message(text + way, QStringLiteral("Error"), MsgIcon::Warning);
}

// Marks the download failed, which stops the channel and page loops and makes Conclui leave the
// files under their _PARTIAL names. It then closes the line, which ErroComando later sees through
// PortaAberta.
void frmDownloadRAM::FalhaDownload() {
    Estado.ErrorDownloadRAM = true;
    dialogs().message(QStringLiteral("Download Error! Please try again.\rThe memory of MM %1 may still be frozen. "
                                     "To restore it: ")
                              .arg(Modulo()) +
                          Reabrir(QStringLiteral("Restore")),
                      QStringLiteral("Error"), MsgIcon::Warning);
    close_comm();
    PortaFechada();
}

void frmDownloadRAM::ErroEscrita(const QString& path, const QString& reason) {
    Estado.ErroArquivo = true;
    // The memory stays frozen: a new download reads it again. The working files' folder is
    // the program's own; the archive's is the user's choice.
    const QString way = path.startsWith(Caminho)
                            ? QStringLiteral("Free space in this folder, then press Download again.")
                            : QStringLiteral("Free space in this folder, or choose another one with \"Browse...\", "
                                             "then press Download again.");
    dialogs().message(QStringLiteral("Error writing file:\r") + path + QStringLiteral("\r") + reason +
                          QStringLiteral("\r") + way,
                      QStringLiteral("Error"), MsgIcon::Warning);
}

// Reads the control word through the current route just before downloading.
bool frmDownloadRAM::MemoriaCongelada() {
    const bool adc = optADC->isChecked();
    uint16_t v = 0;
    if (!LeRota(RotaControle(), v)) {
        dialogs().message(QStringLiteral("Download Error! Please try again.\rThe control word of MM %1 could not be "
                                         "read: nothing was downloaded. If it fails again: ")
                                  .arg(Modulo()) +
                              Reabrir(QStringLiteral("Download")),
                          QStringLiteral("Error"), MsgIcon::Warning);
        return false;
    }
    // True only when the selected memory's bit is set.
    if (v & (1u << (adc ? BitADC : BitBanco))) return true;
    // Download is offered only while frozen, when Freeze is disabled and Restore enabled.
    const QString chosen = adc ? QStringLiteral("ADC") : QStringLiteral("RAM Bank");
    const QString other = adc ? QStringLiteral("RAM Bank") : QStringLiteral("ADC");
    QString way = QStringLiteral("Press Restore, then Freeze with \"%1\" selected.").arg(chosen);
    // When the other memory is frozen instead, selecting that one is offered as the shorter way.
    if (v & (1u << (adc ? BitBanco : BitADC)))
        way = QStringLiteral("Select \"%1\", which is frozen, and press Download; or press Restore, then Freeze "
                             "with \"%2\" selected.")
                  .arg(other, chosen);
    dialogs().message(QStringLiteral("The %1 memory of MM %2 is not frozen: nothing was downloaded.\r")
                              .arg(chosen)
                              .arg(Modulo()) +
                          way,
                      QStringLiteral("Warning"), MsgIcon::Warning);
    return false;
}

// Pairs the final name with its "_PARTIAL" twin for the same number n, both built by NumberedName.
frmDownloadRAM::Arquivo frmDownloadRAM::Nomes(const QString& base, int n, const QString& ext) {
    return {NumberedName(base, n, ext), NumberedName(base, n, QStringLiteral("_PARTIAL") + ext)};
}

// On success, at takes the final path, so later steps such as encrypting, zipping and closing use
// the renamed file. After a read error, at keeps the partial path.
bool frmDownloadRAM::Conclui(const Arquivo& a, QString& at) {
    if (Estado.ErrorDownloadRAM) return true;  // what a failed read left keeps its mark
    QString reason;
    if (!RenameNoReplace(a.parcial, a.inteiro, &reason)) {
        ErroEscrita(a.inteiro, reason);
        return false;
    }
    at = a.inteiro;
    return true;
}

void frmDownloadRAM::FechaZip(bool criado) {
    // criado says whether this download created the archive; if it did not, there is nothing to
    // close.
    if (!criado) return;
    if (!Estado.ZipCompleto) {
        // Still the empty archive this download created.
        if (QFileInfo(CaminhoZip).size() == EmptyZipSize) QFile::remove(CaminhoZip);
        return;
    }
    // An archive with an entry gets its final name, or keeps its partial name after a failed read.
    Conclui(Zip, CaminhoZip);
}

void frmDownloadRAM::cmdGerar_Click() {
    // Re-entry guard: DoEvents during a download could deliver another click.
    if (Estado.Baixando) return;
    const Operacao download;
    if (txtCaminho->text().isEmpty()) {
        MostraMsg(QStringLiteral("Select database path"), MsgIcon::Information);
        return;
    }
    if (Modulo() == 0) {
        dialogs().message(QStringLiteral("Please type the MM address."), QStringLiteral("Warning"), MsgIcon::Information);
        return;
    }
    if (RecusaRota()) return;
    GuardaPasta(txtCaminho->text());  // a folder it cannot store was reported; the download goes on
    lblNDJ->clear();
    // Only memory that is frozen is read: a running one would mix moments.
    if (!MemoriaCongelada()) return;

    // Every control that could disturb the download is inert until it ends.
    Estado = Baixa{};
    Estado.Baixando = true;
    QWidget* const inertes[] = {cmdGerar, cmdPararRAMADC, cmdPararRAMAvg, cmdRestore, optIHM,
                                optModulo, optADC, optMedias, txtMMEnd, cmdProcurar};
    // Each control's enabled state is saved, so the loop at the end restores each one as it was.
    bool antes[std::size(inertes)];
    for (size_t i = 0; i < std::size(inertes); ++i) {
        antes[i] = inertes[i]->isEnabled();
        inertes[i]->setEnabled(false);
    }

    // What a killed download left half-written goes first: its archive's and working files'
    // temporaries, never their "_PARTIAL" files themselves.
    RemoveLeftovers(txtCaminho->text(),
                    TemporaryOf(QStringLiteral("FILES_.*_End.*_PARTIAL\\.zip")));
    RemoveLeftovers(Caminho,
                    TemporaryOf(QStringLiteral("(ADC_|RAM_Bank_).*_PARTIAL\\.csv|FILE_[12]_.*_PARTIAL\\.kry")));
    bool criado = false;
    // Rows from an earlier download are dropped.
    for (QString& l : Linhas) l.clear();
    const bool viaModulo = ViaModulo();
    // The module selection is written to the HMI on both routes, but only the HMI route requires
    // it to succeed.
    const int16_t sel = EscreveRegistro(Endereco(), RegSelModulo, uint16_t(Modulo()));
    if (!viaModulo && sel != 1) {
        FalhaDownload();  // the HMI would serve another module's memory
    } else {
        const QDateTime t = Now();
        // The date and time go into the archive's name; ReservaPar takes its own for the working
        // files.
        iData = lq::iData(t);
        iHora = lq::iHora(t);
        const QString base = NomeArquivoSaida(txtCaminho->text(), QStringLiteral("FILES_"), iData, iHora,
                                              EnderecoTexto(), QString());
        QString reason;
        // Numbers 1 to 999 are tried. A number whose final name exists is skipped, and a partial
        // name already taken moves on to the next number. Any other creation failure ends the
        // search and keeps its reason.
        for (int n = 1; n < 1000 && !criado; ++n) {
            Zip = Nomes(base, n, QStringLiteral(".zip"));
            CaminhoZip = Zip.parcial;
            if (PathTaken(Zip.inteiro)) continue;
            criado = CreateZip(CaminhoZip, &reason);
            if (!criado && !PathTaken(CaminhoZip)) break;
        }
        // When no number worked, CaminhoZip holds the last partial name tried, which the message
        // shows.
        if (!criado)
            ErroEscrita(CaminhoZip, reason);
        else if (optADC->isChecked())
            DownloadRAM();
        else
            DownloadMedicoes();
    }
    // Runs after every started attempt, failures included, so an archive that stayed empty is
    // removed.
    FechaZip(criado);

    for (size_t i = 0; i < std::size(inertes); ++i) inertes[i]->setEnabled(antes[i]);
    // After a download the memory is still frozen, so Download and Restore end up enabled whatever
    // they were before. The hidden toggles are enabled too.
    cmdGerar->setEnabled(true);
    cmdPararRAMADC->setEnabled(true);
    cmdPararRAMAvg->setEnabled(true);
    cmdRestore->setEnabled(true);
    Estado.Baixando = false;
    // Either error was already reported by its own message.
    if (Estado.ErrorDownloadRAM || Estado.ErroArquivo) return;
    lblNDJ->setText(QStringLiteral("Done."));
    dialogs().message(QStringLiteral("Download successful. Please press Restore."), QStringLiteral("OK"),
                      MsgIcon::Information);
}

// Finds a number n for which the CSV's final name and both .kry names are free, then creates the
// CSV's partial file exclusively. For "ADC_" with file 1, the prefixes are Caminho + "ADC_" +
// date_time and Caminho + "FILE_1_" + the same date_time.
bool frmDownloadRAM::ReservaPar(const QString& csvName, int file, Arquivo& csv, Arquivo& kry) {
    const QDateTime t = Now();
    iData = lq::iData(t);
    iHora = lq::iHora(t);
    const QString dt = iData + u'_' + iHora;
    const QString csvPrefix = Caminho + csvName + dt;
    const QString kryPrefix = Caminho + QStringLiteral("FILE_%1_").arg(file) + dt;
    for (int n = 1; n < 1000; ++n) {
        csv = Nomes(csvPrefix, n, QStringLiteral(".csv"));
        kry = Nomes(kryPrefix, n, QStringLiteral(".kry"));
        if (PathTaken(csv.inteiro) || PathTaken(kry.inteiro) || PathTaken(kry.parcial)) continue;
        bool taken = false;
        if (CriaExclusivo(csv.parcial, taken)) return true;
        // If the name was created by someone else between the check and the open, the next number
        // is tried; any other failure stops the search.
        if (!taken) break;
    }
    // Also reached when all 999 numbers are taken.
    ErroEscrita(csv.parcial, SystemReason());
    return false;
}

void frmDownloadRAM::GravaEEmpacota(const QString& header, int lines, const Arquivo& csv, const Arquivo& kry) {
    Linhas[0] = header;
    QByteArray bytes;
    for (int n = 0; n <= lines; ++n) {
        bytes += Linhas[n].toLatin1();
        bytes += "\r\n";
        if (n > 0) Linhas[n].clear();
    }
    QString reason;
    QString csvAt = csv.parcial, kryAt = kry.parcial;
    if (!WriteWhole(csvAt, bytes, &reason)) {
        if (QFileInfo(csvAt).size() == 0) QFile::remove(csvAt);  // our own empty reservation
        return ErroEscrita(csvAt, reason);
    }
    // The CSV is renamed first, so the .kry is made from the final file.
    if (!Conclui(csv, csvAt)) return;
    Sleep(PausaArquivo);
    if (!EncryptFile(csvAt, kryAt, ShiftKey, &reason)) return ErroEscrita(kryAt, reason);
    if (!Conclui(kry, kryAt)) return;
    Sleep(PausaArquivo);
    // The archive gets the plain CSV in admin mode and the .kry otherwise.
    if (!AddToZip(CaminhoZip, flagAdminMode ? csvAt : kryAt, &reason)) return ErroEscrita(CaminhoZip, reason);
    // Only from here on does FechaZip keep the archive instead of removing it.
    Estado.ZipCompleto = true;
}

int frmDownloadRAM::BitCongelado() const { return optADC->isChecked() ? BitADC : BitBanco; }

// Returns the raw result of a control-word request: low 16 bits equal to 1 mean success, 0 means
// the memory is no longer frozen, and anything else is a failed request's result. Only on success
// do the pending values move into Linhas.
uint32_t frmDownloadRAM::Congelada() {
    const Rota controle = RotaControle();
    const uint32_t r = ReadRequest(controle.slave, controle.reg, 1);
    if ((r & 0xFFFF) != 1) return r;
    if (!(modbus_var(0) & (1u << BitCongelado()))) {
        Estado.Descongelada = true;
        return 0;
    }
    // Frozen before and frozen now: what was read in between is the frozen memory's.
    for (size_t n = 0; n < Linhas.size(); ++n) {
        // Each pending row is appended to its line and emptied, so a value joins Linhas at most
        // once.
        Linhas[n] += Estado.Pendentes[n];
        Estado.Pendentes[n].clear();
    }
    return 1;
}

// JanelaModulo gets the module to reselect on the HMI (0 via the module) and a step that rewrites
// the channel or page register, unless the request is itself that write (proprio). The step then
// checks the freeze through Congelada.
int16_t frmDownloadRAM::TentaDownload(std::function<uint32_t()> request, const Rota& registro, uint16_t valor,
                                      bool proprio, AposTentativa after) {
    // A failed attempt may be the device restarting: the HMI then serves a module of its own
    // choice, and the module's channel, page and freeze are back to none.
    JanelaModulo janela(ViaModulo() ? 0 : uint16_t(Modulo()), 0, [this, registro, valor, proprio]() -> uint32_t {
        if (!proprio) {
            const uint32_t w = WriteRequest(registro.slave, registro.reg, valor);
            if ((w & 0xFFFF) != 1) return w;
        }
        return Congelada();
    });
    // TentaModbus stops retrying once Estado.Descongelada is set.
    return TentaModbus(janela.Tentativa(std::move(request)), after, [this] { return Estado.Descongelada; });
}

void frmDownloadRAM::ConfirmaFim() {
    // After a failure there is nothing to confirm.
    if (Estado.ErrorDownloadRAM) return;
    // An HMI that restarted alone serves a module of its own choice while the modules stay
    // frozen: through it, the selection is read back first (one request), before anything
    // read since the last confirmation joins the file.
    if (!ViaModulo()) {
        uint16_t modulo = 0;
        // A failed read of the HMI's selection counts as a failed download.
        if (!LeRegistros(Endereco(), RegSelModulo, 1, &modulo)) return FalhaDownload();
        if (modulo != Modulo()) {
            // The module too may have restarted: then its memory runs, and that is what to mend.
            uint16_t controle = 0;
            if (LeRota(RotaControle(), controle) && !(controle & (1u << BitCongelado()))) return FalhaDescongelada();
            return FalhaIncompleta(QStringLiteral("The QV-HMI no longer serves MM %1 (the device may have restarted)")
                                       .arg(Modulo()),
                                   QStringLiteral("Press Download again."));
        }
    }
    // A device that restarted between two requests lost no request, and its memory runs.
    if (TentaModbus([this] { return Congelada(); }, AposTentativa::Nada, [this] { return Estado.Descongelada; }) ==
        1)
        return;
    // The retries ended with the memory running, which is reported as its own cause.
    if (Estado.Descongelada) return FalhaDescongelada();
    FalhaDownload();
}

void frmDownloadRAM::FalhaDescongelada() {
    const QString kind = optADC->isChecked() ? QStringLiteral("ADC") : QStringLiteral("RAM Bank");
    FalhaIncompleta(QStringLiteral("The %1 memory of MM %2 is no longer frozen (the device may have restarted)")
                        .arg(kind)
                        .arg(Modulo()),
                    QStringLiteral("Press Restore, then Freeze with \"%1\" selected, and press Download again.")
                        .arg(kind));
}

void frmDownloadRAM::FalhaIncompleta(const QString& cause, const QString& way) {
    Estado.ErrorDownloadRAM = true;
    dialogs().message(QStringLiteral("Download Error! ") + cause + QStringLiteral(": this download is incomplete.\r") +
                          way,
                      QStringLiteral("Error"), MsgIcon::Warning);
}

void frmDownloadRAM::GeraTXT(int16_t Canal) {
    const Rota canal = RotaCanal();
    const uint16_t valor = uint16_t(Canal);
    // proprio is true: the request is itself the channel write, so the retry step does not repeat
    // it.
    const int16_t sel = TentaDownload([canal, valor] { return WriteRequest(canal.slave, canal.reg, valor); }, canal,
                                      valor, true, AposTentativa::Pausa);
    if (Estado.Descongelada) return FalhaDescongelada();
    // Pausa is passed to TentaModbus for the channel write, while the block reads pass
    // PausaEBombeia.
    if (sel != 1) return FalhaDownload();  // another channel's samples would follow
    const Rota janela = RotaJanelaADC();
    uint16_t start = janela.reg;
    int n = 1;
    for (int j = 1; j <= BlocosADC; ++j) {
        // Each channel takes 25% of the progress and each block 1.25%: channel 3, block 20 gives
        // 25 + 75 = 100.
        lblNDJ->setText(Progresso(1, std::lround(std::nearbyint(1.25 * j)) + 25 * Canal));
        uint16_t words[RegistrosBlocoADC];
        // proprio is false, so the retry step writes the channel again before checking the freeze.
        const bool lido = TentaDownload(Leitura(janela.slave, start, RegistrosBlocoADC, words), canal, valor, false,
                                        AposTentativa::PausaEBombeia) == 1;
        if (Estado.Descongelada) return FalhaDescongelada();
        if (!lido) return FalhaDownload();
        // The n-th word of the channel goes to row n, so each channel adds one column to the same
        // rows.
        for (uint16_t w : words) {
            Estado.Pendentes[n] += TextoValor(AmostraADC(w)) + QStringLiteral("; ");
            ++n;
        }
        // The next block starts 50 registers further on.
        start = uint16_t(start + RegistrosBlocoADC);
    }
}

void frmDownloadRAM::GeraTXTMed(int16_t Indice) {
    const Rota pagina = RotaPagina();
    const uint16_t valor = uint16_t(Indice);
    const int16_t sel = TentaDownload([pagina, valor] { return WriteRequest(pagina.slave, pagina.reg, valor); },
                                      pagina, valor, true, AposTentativa::Nada);
    if (Estado.Descongelada) return FalhaDescongelada();
    if (sel != 1) return FalhaDownload();  // another page's records would follow
    const Rota janela = RotaJanelaBanco();
    uint16_t words[RegistrosPagina];
    const bool lido = TentaDownload(Leitura(janela.slave, janela.reg, RegistrosPagina, words), pagina, valor, false,
                                    AposTentativa::PausaEBombeia) == 1;
    if (Estado.Descongelada) return FalhaDescongelada();
    if (!lido) return FalhaDownload();
    // Page p fills rows 8p+1 to 8p+8, for example page 2 fills rows 17 to 24. Word k is 7 × record
    // + column and is divided by DivisorBanco of its column.
    int n = 8 * Indice + 1;
    int k = 0;
    for (int q = 1; q <= 8; ++q, ++n) {
        for (int c = 0; c < 7; ++c, ++k) {
            Estado.Pendentes[n] += TextoValor(words[k] / DivisorBanco[c]) + QStringLiteral("; ");
        }
    }
}

void frmDownloadRAM::DownloadRAM() {
    Arquivo csv, kry;
    if (!ReservaPar(QStringLiteral("ADC_"), 1, csv, kry))
        return;
    lblNDJ->setText(Progresso(1, 0));
    // DoEvents keeps the page responsive; the Baixando guard and closeEvent handle what it lets
    // in.
    DoEvents();
    // The loop stops after the first failed channel.
    for (int16_t canal = 0; canal < 4 && !Estado.ErrorDownloadRAM; ++canal) {
        GeraTXT(canal);
        DoEvents();
    }
    // The last channel's values stay pending until this final confirmation.
    ConfirmaFim();
    // Written even after a failure; Conclui then leaves the _PARTIAL names in place.
    GravaEEmpacota(kCabecalhoADC, LinhasADC, csv, kry);
}

void frmDownloadRAM::DownloadMedicoes() {
    Arquivo csv, kry;
    if (!ReservaPar(QStringLiteral("RAM_Bank_"), 2, csv, kry))
        return;
    lblNDJ->setText(Progresso(2, 0));
    DoEvents();
    for (int16_t p = 0; p < PaginasBanco && !Estado.ErrorDownloadRAM; ++p) {
        GeraTXTMed(p);
        // For example, p = 36 gives 100 × 36 / 73 ≈ 49.3, shown as 49%.
        lblNDJ->setText(Progresso(2, std::lround(std::nearbyint(100.0 * p / PaginasBanco))));
        DoEvents();
    }
    ConfirmaFim();
    GravaEEmpacota(kCabecalhoBanco, LinhasBanco, csv, kry);
}

}  // namespace lq
