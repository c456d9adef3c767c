// Navigation tree, page switching, service mode, and the openers of the variables,
// download and decryptor windows.
#include "main/frmBancos.h"

#include "device/Registers.h"
#include "main/PageManager.h"
#include "main/Services.h"
#include "platform/Seams.h"
#include "rtuwire.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

namespace lq {

namespace {

// What a click on a node shows, and what it hides, in this order.
struct TreeRow {
    const char* node;
    const char* shown;  // nullptr: no page
    const char* hidden[10];
};

const TreeRow kTreeRows[] = {
    {"Alarms", "frmAlarmes",
     {"frmReles", "frmModulo", "frmAvancado", "frmLing", "frmOther", "frmAD", "frmInfo", "frmDate",
      "frmFabrica"}},
    {"Relays", "frmReles",
     {"frmModulo", "frmAvancado", "frmAlarmes", "frmLing", "frmOther", "frmAD", "frmInfo", "frmDate",
      "frmFabrica"}},
    {"Measurement Module", "frmModulo",
     {"frmAvancado", "frmAlarmes", "frmReles", "frmLing", "frmOther", "frmAD", "frmInfo", "frmDate",
      "frmFabrica"}},
    {"Advanced", "frmAvancado",
     {"frmAlarmes", "frmReles", "frmModulo", "frmLing", "frmOther", "frmAD", "frmInfo", "frmDate",
      "frmFabrica"}},
    {"Language", "frmLing",
     {"frmAvancado", "frmAlarmes", "frmReles", "frmModulo", "frmOther", "frmAD", "frmInfo", "frmDate",
      "frmFabrica"}},
    {"Date/Time", "frmDate",
     {"frmAvancado", "frmAlarmes", "frmReles", "frmModulo", "frmLing", "frmOther", "frmAD", "frmInfo",
      "frmFabrica"}},
    {"On-line Measurements", nullptr,
     {"frmAvancado", "frmAlarmes", "frmReles", "frmModulo", "frmLing", "frmOther", "frmAD", "frmInfo",
      "frmDate", "frmFabrica"}},
    {"Other Measurements", "frmOther",
     {"frmAvancado", "frmAlarmes", "frmReles", "frmModulo", "frmLing", "frmAD", "frmInfo", "frmDate",
      "frmFabrica"}},
    {"Self-Diagnostic", "frmAD",
     {"frmAvancado", "frmAlarmes", "frmReles", "frmModulo", "frmLing", "frmOther", "frmInfo", "frmDate",
      "frmFabrica"}},
    {"Information", "frmInfo",
     {"frmAD", "frmAvancado", "frmAlarmes", "frmReles", "frmModulo", "frmLing", "frmOther", "frmDate",
      "frmFabrica"}},
    {"Factory", "frmFabrica",
     {"frmAD", "frmAvancado", "frmAlarmes", "frmReles", "frmModulo", "frmLing", "frmOther", "frmDate",
      "frmInfo"}},
};

// Label52's double click, and the key preview of the window: a key press meant for any
// control of the window reaches Form_KeyDown first, once, and then goes on to the control.
class TreeSectionFilter : public QObject {
public:
    explicit TreeSectionFilter(frmBancos* main) : QObject(main), main_(main) {}

    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonDblClick && obj == main_->Label52) {
            main_->Label52_DblClick();
            return true;  // not the frame's double click (set name)
        }
        if (e->type() == QEvent::KeyPress) {
            auto* w = qobject_cast<QWidget*>(obj);
            if (!w || w->window() != main_) return false;
            auto* ke = static_cast<QKeyEvent*>(e);
            // An unaccepted press goes on to the parents of its control: seen once.
            if (ke == lastKey_ && ke->timestamp() == lastStamp_ && lastReceiver_ &&
                w->isAncestorOf(lastReceiver_))
                return false;
            lastKey_ = ke;
            lastStamp_ = ke->timestamp();
            lastReceiver_ = w;
            main_->Form_KeyDown(ke->key(), ShiftState(ke->modifiers()));
            return false;
        }
        return false;
    }

private:
    frmBancos* main_;
    const QKeyEvent* lastKey_ = nullptr;
    quint64 lastStamp_ = 0;
    QPointer<QWidget> lastReceiver_;
};

}  // namespace

void frmBancos::InitTreeSection() {
    Paginas = new PageManager(this);
    auto* filter = new TreeSectionFilter(this);
    qApp->installEventFilter(filter);

    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1_Click(); });
    connect(cmdDep, &QPushButton::clicked, this, [this] { cmdDep_Click(); });
    connect(cmdDep1, &QPushButton::clicked, this, [this] { cmdDep1_Click(); });
    connect(cmdDep2, &QPushButton::clicked, this, [this] { cmdDep2_Click(); });
    connect(cmdDownload, &QPushButton::clicked, this, [this] { cmdDownload_Click(); });
    connect(cmdDownloadRAM, &QPushButton::clicked, this, [this] { cmdDownloadRAM_Click(); });
}

void frmBancos::TreeView1_Click() {
    // Clicked while a page's save or command pumps: the node then current is shown after it.
    if (espera_.waits(this, PassoArvore, [this] { TreeView1_Click(); }))
        return;
    QTreeWidgetItem* node = TreeView1->currentItem();
    if (!node) return;
    const QString text = node->text(0);
    for (const TreeRow& row : kTreeRows) {
        if (text != QLatin1String(row.node)) continue;
        if (row.shown) {
            // A page in front stops the main poll, as its load step did the first time.
            Timer->setEnabled(false);
            Paginas->show(QLatin1String(row.shown));
        }
        // Hiding loads nothing: a page never opened runs no load step and reads nothing.
        for (const char* name : row.hidden)
            if (name) Paginas->hide(QLatin1String(name));
        // The measurements in front again: the main poll reads them again.
        if (!row.shown) RetomaPoll();
        return;
    }
}

void frmBancos::Label52_DblClick() {
    if (ShowCnt == 255) return;  // the count stops here
    ++ShowCnt;
    if (ShowCnt != GestoServico) return;
    for (QPushButton* b : {cmdDep, cmdDep1, cmdDep2}) b->setVisible(true);
    // Node keys are in Qt::UserRole.
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* config = TreeView1->topLevelItem(i);
        if (config->data(0, Qt::UserRole).toString() != QLatin1String("Configuration")) continue;
        auto* factory = new QTreeWidgetItem(QStringList{QStringLiteral("Factory")});
        factory->setData(0, Qt::UserRole, QStringLiteral("Factory"));
        config->addChild(factory);
        return;
    }
}

void frmBancos::AbreDepurador(int modulo) {
    // A click queued while a page's save or command pumps: nothing is written between its writes.
    if (!Conectado() || ComandoEmCurso()) return;
    int16_t result = 0;
    {
        BeginComando();
        struct End {
            ~End() { EndComando(); }
        } end;
        result = EscreveRegistro(RegSelModulo, modulo);
        Sleep(PausaSelecaoDepurador);
    }
    if (result != 1) return;
    ModuloDepurador = uint16_t(modulo);
    Paginas->showModal(QStringLiteral("frmDepurador"), false);
}

void frmBancos::cmdDownload_Click() {
    if (espera_.waits(this, PassoDownload, [this] { cmdDownload_Click(); }))
        return;
    Paginas->showModal(QStringLiteral("frmLOGKZ"), false);
}

void frmBancos::cmdDownloadRAM_Click() {
    if (espera_.waits(this, PassoDownloadRAM, [this] { cmdDownloadRAM_Click(); }))
        return;
    Paginas->showModal(QStringLiteral("frmDownloadRAM"), false);
}

void frmBancos::Form_KeyDown(int KeyCode, int Shift) {
    if (KeyCode == TeclaDecrypt && Shift == ShiftMask)
        Paginas->showModal(QStringLiteral("frmDecrypt"), true);
}

}  // namespace lq
