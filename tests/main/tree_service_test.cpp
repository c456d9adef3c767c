// Service mode (gesture, "Depurador" buttons) and the openers of the download and decryptor
// windows, against the simulated HMI.
#include "common/Harness.h"

#include "main/PageManager.h"
#include "main/Services.h"
#include "platform/Form.h"
#include "platform/Seams.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

#include <ostream>

namespace {

using lqtest::Harness;
using hmisim::Fault;
using hmisim::FaultKind;
using hmisim::Match;

class ServiceTest : public Harness {
protected:
    void SetUp() override {
        Harness::SetUp();
        // One sequence of pauses and modal windows, to see their order.
        lq::setSleepHook([this](uint32_t ms) { events << QString("sleep %1").arg(ms); });
        lq::setModalRunner([this](lq::Form* f) {
            events << "modal " + f->objectName();
            owners << (f->parentWidget() == main.data() ? "main" : f->parentWidget() ? "other" : "none");
            f->close();
        });
    }

    void doubleClick(QWidget* w) {
        const QPoint at = w->rect().center();
        QMouseEvent e(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    QStringList configurationChildren() {
        QStringList out;
        QTreeWidgetItem* config = main->TreeView1->topLevelItem(1);
        for (int i = 0; i < config->childCount(); ++i) out << config->child(i)->text(0);
        return out;
    }
    bool depVisible() {
        return !main->cmdDep->isHidden() && !main->cmdDep1->isHidden() && !main->cmdDep2->isHidden();
    }
    std::vector<hmisim::Request> writes() {
        std::vector<hmisim::Request> out;
        for (const auto& r : sim.requests())
            if (r.function == 6) out.push_back(r);
        return out;
    }

    QStringList events;
    QStringList owners;
};

const QStringList kConfigNodes = {"Language", "Date/Time", "Measurement Module", "Alarms", "Relays",
                                  "Advanced"};

TEST_F(ServiceTest, TheGestureSwitchesTheServiceModeOnAtItsCountOnly) {
    // Not connected: the gesture needs no connection.
    for (int i = 1; i < lq::frmBancos::GestoServico; ++i) {
        doubleClick(main->Label52);
        EXPECT_EQ(main->ShowCnt, i);
        EXPECT_FALSE(depVisible());
        EXPECT_EQ(configurationChildren(), kConfigNodes);
    }
    doubleClick(main->Label52);
    EXPECT_EQ(main->ShowCnt, lq::frmBancos::GestoServico);
    EXPECT_TRUE(depVisible());
    EXPECT_EQ(configurationChildren(), kConfigNodes + QStringList{"Factory"});
    QTreeWidgetItem* factory = main->TreeView1->topLevelItem(1)->child(6);
    EXPECT_EQ(factory->data(0, Qt::UserRole).toString(), "Factory");

    // Later double clicks count on and change nothing.
    for (int i = 0; i < 3; ++i) doubleClick(main->Label52);
    EXPECT_EQ(main->ShowCnt, lq::frmBancos::GestoServico + 3);
    EXPECT_EQ(configurationChildren(), kConfigNodes + QStringList{"Factory"});
    // The double click is the label's own: the frame around it asks for no set name.
    EXPECT_TRUE(dialogs->shown.empty());
    // Nothing else counts.
    doubleClick(main->fraC[1]);
    EXPECT_EQ(main->ShowCnt, lq::frmBancos::GestoServico + 3);
}

TEST_F(ServiceTest, TheCountStopsAt255) {
    main->ShowCnt = 250;
    for (int i = 0; i < 10; ++i) main->Label52_DblClick();
    EXPECT_EQ(main->ShowCnt, 255);
    EXPECT_FALSE(depVisible());
    EXPECT_EQ(configurationChildren(), kConfigNodes);

    // Reached by counting from 0 the mode comes on once, and the count still stops at 255.
    main->ShowCnt = 0;
    for (int i = 0; i < 300; ++i) main->Label52_DblClick();
    EXPECT_EQ(main->ShowCnt, 255);
    EXPECT_TRUE(depVisible());
    EXPECT_EQ(configurationChildren(), kConfigNodes + QStringList{"Factory"});
}

struct DepCase {
    const char* button;
    uint16_t module;
};

void PrintTo(const DepCase& c, std::ostream* os) { *os << c.button; }

class DepButton : public ServiceTest, public ::testing::WithParamInterface<DepCase> {};

TEST_P(DepButton, SelectsItsModulePausesAndOpensTheVariablesWindow) {
    ASSERT_NO_FATAL_FAILURE(connect());
    for (int i = 0; i < lq::frmBancos::GestoServico; ++i) main->Label52_DblClick();
    sim.clearLog();
    auto* button = main->findChild<QPushButton*>(GetParam().button);
    ASSERT_NE(button, nullptr);
    button->click();

    const auto w = writes();
    ASSERT_EQ(sim.requestCount(), 1u);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].slave, 1);
    EXPECT_EQ(w[0].start, 118);
    EXPECT_EQ(w[0].values, std::vector<uint16_t>{GetParam().module});
    EXPECT_EQ(sim.reg(118), GetParam().module);
    EXPECT_EQ(events, (QStringList{"sleep 1000", "modal frmDepurador"}));
    EXPECT_EQ(owners, QStringList{"none"});
    // The window's unload started the main poll again.
    EXPECT_TRUE(main->Timer->enabled());
}

INSTANTIATE_TEST_SUITE_P(Modules, DepButton,
                         ::testing::Values(DepCase{"cmdDep", 1}, DepCase{"cmdDep1", 2},
                                           DepCase{"cmdDep2", 3}),
                         [](const auto& info) { return std::string(info.param.button); });

TEST_F(ServiceTest, AFailedWriteOpensNothing) {
    ASSERT_NO_FATAL_FAILURE(connect());
    sim.clearLog();
    sim.addFault(Match{6, 118, 118}, Fault{FaultKind::Silence});
    main->cmdDep1_Click();
    EXPECT_EQ(writes().size(), 5u);  // txtRetry "5"
    EXPECT_EQ(sim.requestCount(), 5u);
    EXPECT_EQ(events, QStringList{"sleep 1000"});
    EXPECT_TRUE(dialogs->shown.empty());

    // An exception reply is a failure too.
    sim.clearFaults();
    sim.clearLog();
    events.clear();
    sim.addFault(Match{6, 118, 118}, Fault{FaultKind::Exception, 0, 4});
    main->txtRetry->setText("2");
    main->cmdDep2_Click();
    EXPECT_EQ(writes().size(), 2u);
    EXPECT_EQ(events, QStringList{"sleep 1000"});

    // A retry count of 0 makes no attempt: the pause all the same, no window.
    sim.clearFaults();
    sim.clearLog();
    events.clear();
    main->txtRetry->setText("0");
    main->cmdDep_Click();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(events, QStringList{"sleep 1000"});
}

TEST_F(ServiceTest, ADepuradorButtonDoesNothingWhileNotConnected) {
    main->cmdDep_Click();
    main->cmdDep1_Click();
    main->cmdDep2_Click();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(events, QStringList());
}

TEST_F(ServiceTest, DownloadButtonsOpenTheirWindowsModalWithoutOwner) {
    // Before any connect (the handlers test nothing), and through the buttons once enabled.
    main->cmdDownload_Click();
    main->cmdDownloadRAM_Click();
    ASSERT_NO_FATAL_FAILURE(connect());
    main->cmdDownload->click();
    main->cmdDownloadRAM->click();
    main->cmdAtivar_Click();  // disconnect: the buttons stay enabled
    ASSERT_EQ(main->cmdAtivar->text(), "Connect");
    main->cmdDownload->click();
    EXPECT_EQ(events, (QStringList{"modal frmLOGKZ", "modal frmDownloadRAM", "modal frmLOGKZ",
                                   "modal frmDownloadRAM", "modal frmLOGKZ"}));
    EXPECT_EQ(owners, (QStringList{"none", "none", "none", "none", "none"}));
}

// Records the key presses a control received.
class KeySpy : public QObject {
public:
    QList<int> keys;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) keys << static_cast<QKeyEvent*>(e)->key();
        return false;
    }
};

struct KeyCase {
    const char* label;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool opens;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.label; }

class DecryptorKey : public ServiceTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DecryptorKey, OpensOnlyOnShiftWithItsFunctionKeyAndLetsTheKeyGoOn) {
    const KeyCase& c = GetParam();
    KeySpy spy;
    main->txtCOM->installEventFilter(&spy);
    main->Timer->setEnabled(true);

    // A text box takes the key after the main window saw it.
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
    QApplication::sendEvent(main->txtCOM, &press);
    EXPECT_EQ(spy.keys, QList<int>{c.key});
    const QStringList once = c.opens ? QStringList{"modal frmDecrypt"} : QStringList();
    EXPECT_EQ(events, once);
    if (c.opens) {
        EXPECT_EQ(owners, QStringList{"main"});
    }

    // A label ignores keys, so the press goes on to the frame and the window: seen once.
    events.clear();
    QKeyEvent again(QEvent::KeyPress, c.key, c.modifiers);
    QApplication::sendEvent(main->Label52, &again);
    EXPECT_EQ(events, once);

    // The decryptor touches no timer.
    EXPECT_TRUE(main->Timer->enabled());
    EXPECT_TRUE(main->TimerPisca->enabled());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DecryptorKey,
    ::testing::Values(KeyCase{"ShiftF12", Qt::Key_F12, Qt::ShiftModifier, true},
                      KeyCase{"CtrlShiftF12", Qt::Key_F12, Qt::ShiftModifier | Qt::ControlModifier, false},
                      KeyCase{"AltShiftF12", Qt::Key_F12, Qt::ShiftModifier | Qt::AltModifier, false},
                      KeyCase{"MetaShiftF12", Qt::Key_F12, Qt::ShiftModifier | Qt::MetaModifier, false},
                      KeyCase{"F12", Qt::Key_F12, Qt::NoModifier, false},
                      KeyCase{"ShiftF11", Qt::Key_F11, Qt::ShiftModifier, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ServiceTest, TheDecryptorKeyWorksConnectedAndOnlyInTheMainWindow) {
    ASSERT_NO_FATAL_FAILURE(connect());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F12, Qt::ShiftModifier);
    QApplication::sendEvent(main->txtEnd, &press);
    EXPECT_EQ(events, QStringList{"modal frmDecrypt"});

    // A key press meant for another window of the program is that window's own.
    main->Paginas->show("frmLing");
    events.clear();
    QKeyEvent other(QEvent::KeyPress, Qt::Key_F12, Qt::ShiftModifier);
    QApplication::sendEvent(main->Paginas->page("frmLing"), &other);
    EXPECT_EQ(events, QStringList());
}

}  // namespace
