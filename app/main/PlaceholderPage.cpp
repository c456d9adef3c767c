/*
 * Serves any window name listed in kInfo: it shows that name's caption with a short note, and at
 * load and unload it performs the timer and main-window steps that the name's contract prescribes.
 * The constructor builds the fixed-size window and, for the Status and Variables contracts only, a
 * Timer1 whose first tick uses the entry's delay. Form_Load and Form_Unload switch on the contract
 * and call EntraPagina or SaiPagina, toggling the main window's TimerPisca for the events window.
 * A name absent from kInfo gets an empty caption and no timer, and its load and unload do nothing.
 * placeholder() wraps the constructor as a factory bound to one name.
 */
#include "main/PlaceholderPage.h"

#include "main/Services.h"
#include "main/frmBancos.h"
#include "platform/VbTimer.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lq {

namespace {

// How a window takes part in the page contract.
enum class Contract {
    Config,       // load stops Timer; unload starts Timer and shows the main window
    Factory,      // as Config, without showing the main window
    Status,       // as Config, with its own Timer1 started at load and stopped at unload
    Variables,    // Timer stopped, Timer1 started; unload starts Timer only
    EventsLog,    // TimerPisca and Timer stopped; unload starts both, main window not shown
    Memory,       // Timer stopped only while connected; unload starts Timer only
    Decryptor,    // takes no part
};

// One row per window name; firstTickMs is 0 in rows whose contract has no Timer1.
struct Info {
    const char* name;
    const char* caption;
    Contract contract;
    int firstTickMs;  // Timer1's first tick (Status, Variables)
};

const Info kInfo[] = {
    {"frmLing", "Language Configuration", Contract::Config, 0},
    {"frmDate", "Date/Time", Contract::Config, 0},
    {"frmModulo", "Measurement Module Configuration", Contract::Config, 0},
    {"frmAlarmes", "Alarm Configuration", Contract::Config, 0},
    {"frmReles", "Relay Configuration", Contract::Config, 0},
    {"frmAvancado", "Advanced Configuration", Contract::Config, 0},
    {"frmFabrica", "Factory Configuration", Contract::Factory, 0},
    {"frmOther", "Other Measurements", Contract::Status, 1},
    {"frmAD", "Self-Diagnostic", Contract::Status, 500},
    {"frmInfo", "Information", Contract::Status, 1000},
    {"frmDepurador", "Vari\u00e1veis Intermedi\u00e1rias dos C\u00e1lculos - QV-HMI", Contract::Variables, 1000},
    {"frmLOGKZ", "Events and Measurements Download", Contract::EventsLog, 0},
    {"frmDownloadRAM", "QV-MM Internal Memory Access", Contract::Memory, 0},
    {"frmDecrypt", "File Decryptor (*.kry to *.csv)", Contract::Decryptor, 0},
};

// Exact-name linear scan; nullptr for an unknown name, which every caller here turns into doing
// nothing.
const Info* infoOf(const QString& name) {
    for (const Info& i : kInfo)
        if (name == QLatin1String(i.name)) return &i;
    return nullptr;
}

}  // namespace

QString PlaceholderPage::captionOf(const QString& name) {
    const Info* i = infoOf(name);
    return i ? QString::fromUtf8(i->caption) : QString();
}

PlaceholderPage::PlaceholderPage(QWidget* owner, const QString& name) : Form(owner), name_(name) {
    setObjectName(name);
    const QString caption = captionOf(name);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(caption, this);
    title->setObjectName("lblCaption");
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setBold(true);
    // The title font is the default size times 1.3, e.g. 9 pt becomes 11.7 pt.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    title->setFont(f);
    auto* note = new QLabel(tr("This window is not available yet."), this);
    note->setObjectName("lblNote");
    note->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(note);
    layout->addStretch();
    setFixedSize(460, 180);
    // CustomizeWindowHint with only the title and close hints leaves a title bar and a close
    // button, without minimize or maximize buttons.
    setWindowFlags(windowType() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    const Info* i = infoOf(name);
    if (i && (i->contract == Contract::Status || i->contract == Contract::Variables)) {
        // Timer1 exists only for these two contracts, and only their cases in Form_Load and
        // Form_Unload touch it, so the other contracts never use the null pointer.
        Timer1 = new VbTimer(this, i->firstTickMs, false);
        Timer1->onTimer([this] { Timer1_Timer(); });
    }
}

void PlaceholderPage::Timer1_Timer() {
    const Info* i = infoOf(name_);
    if (!i) return;
    // For a status window a tick that finds the main poll busy returns before the interval
    // changes; the first tick that finds it idle sets 2000 ms, so frmAD ticks first after 500 ms
    // and then every 2 s. The variables window keeps its 1000 ms.
    if (i->contract == Contract::Status) {
        frmBancos* main = MainForm();
        if (main && main->Ocupado == 1) return;
        Timer1->setInterval(2000);
    }
    // Nothing to read until the window itself is built.
}

void PlaceholderPage::Form_Load() {
    const Info* i = infoOf(name_);
    if (!i) return;
    switch (i->contract) {
    case Contract::Config:
    case Contract::Factory:
        // Config and Factory load alike and differ only at unload, where Config alone shows the
        // main window.
        EntraPagina();
        break;
    case Contract::Status:
    case Contract::Variables:
        EntraPagina();
        Timer1->setEnabled(true);
        break;
    case Contract::EventsLog:
        // The events window stops the blink timer as well as the main poll, and restarts both at
        // unload.
        if (frmBancos* main = MainForm()) main->TimerPisca->setEnabled(false);
        EntraPagina();
        break;
    case Contract::Memory:
        // The memory window stops the main poll only when it loads while connected; its unload
        // restarts the poll either way.
        if (Conectado()) EntraPagina();
        break;
    case Contract::Decryptor:
        break;
    }
}

void PlaceholderPage::Form_Unload() {
    const Info* i = infoOf(name_);
    if (!i) return;
    switch (i->contract) {
    case Contract::Config:
        SaiPagina(true);
        break;
    case Contract::Factory:
    case Contract::Memory:
        SaiPagina(false);
        break;
    case Contract::Status:
        // The page timer is stopped before the main poll resumes, the reverse of the load order.
        Timer1->setEnabled(false);
        SaiPagina(true);
        break;
    case Contract::Variables:
        Timer1->setEnabled(false);
        SaiPagina(false);
        break;
    case Contract::EventsLog:
        if (frmBancos* main = MainForm()) main->TimerPisca->setEnabled(true);
        SaiPagina(false);
        break;
    case Contract::Decryptor:
        break;
    }
}

PageFactory placeholder(const QString& name) {
    // The name is captured by value, so each window this factory builds carries the name the
    // factory was made for.
    return [name](QWidget* owner) -> Form* { return new PlaceholderPage(owner, name); };
}

}  // namespace lq
