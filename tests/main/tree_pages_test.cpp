// The navigation tree: which pages a click loads, shows and hides, in which order; closed
// pages coming back; the page contract of every window the program registers.
#include "common/Harness.h"

#include "main/PageManager.h"
#include "main/Services.h"
#include "platform/Form.h"
#include "platform/VbTimer.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QWindow>

#include <cctype>
#include <map>
#include <ostream>

namespace {

using lqtest::Harness;

const QStringList kTreePages = {"frmLing",  "frmDate", "frmModulo", "frmAlarmes", "frmReles",
                                "frmAvancado", "frmFabrica", "frmOther", "frmAD", "frmInfo"};

// A page that records its steps and keeps the ordinary contract.
class RecordingPage : public lq::Form {
public:
    RecordingPage(QWidget* owner, const QString& name, QStringList* steps)
        : lq::Form(owner), steps_(steps) {
        setObjectName(name);
        setWindowTitle(name);
        setFixedSize(200, 80);
    }
    void Form_Load() override {
        *steps_ << objectName() + " Load";
        lq::EntraPagina();
    }
    void Form_Activate() override { *steps_ << objectName() + " Activate"; }
    void Form_Unload() override {
        *steps_ << objectName() + " Unload";
        lq::SaiPagina();
    }

private:
    QStringList* steps_;
};

class TreeTest : public Harness {
protected:
    void SetUp() override {
        Harness::SetUp();
        for (const QString& name : lq::pageNames())
            lq::setPageFactory(name, [this, name](QWidget* owner) -> lq::Form* {
                return new RecordingPage(owner, name, &steps);
            });
    }
    void TearDown() override {
        Harness::TearDown();
        lq::clearPageFactories();
    }

    QTreeWidgetItem* node(const QString& text) {
        const auto found = main->TreeView1->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Selects the node and runs the tree's Click handler, as a click on the node does.
    void click(const QString& text) {
        QTreeWidgetItem* item = node(text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        main->TreeView1->setCurrentItem(item);
        main->TreeView1_Click();
    }
    void serviceMode() {
        for (int i = 0; i < lq::frmBancos::GestoServico; ++i) main->Label52_DblClick();
    }
    lq::Form* page(const QString& name) { return main->Paginas->page(name); }
    QStringList loads() const { return steps.filter(" Load"); }
    QStringList visiblePages() {
        QStringList v;
        for (const QString& n : kTreePages)
            if (page(n) && page(n)->isVisible()) v << n;
        return v;
    }

    QStringList steps;
};

// A node and the caption of the window its click shows (nullptr: no window).
struct RowCase {
    const char* node;
    const char* caption;
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.node; }

// The program's own pages, as the user sees them: the windows in view, by caption.
class FirstClick : public Harness, public ::testing::WithParamInterface<RowCase> {
protected:
    void click(const QString& text) {
        const auto found = main->TreeView1->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        main->TreeView1->setCurrentItem(found.first());
        main->TreeView1_Click();
    }
    static QStringList captionsInView() {
        QStringList v;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<lq::Form*>(w); f && f->isVisible() && f->parentWidget())
                v << f->windowTitle();
        v.sort();
        return v;
    }
    static QStringList expected(const RowCase& row) {
        return row.caption ? QStringList{row.caption} : QStringList();
    }
};

const char* const kNodes[] = {"Language",           "Date/Time",       "Measurement Module", "Alarms",
                              "Relays",             "Advanced",        "Factory",            "Other Measurements",
                              "Self-Diagnostic",    "Information"};

TEST_P(FirstClick, OpensTheNodesWindowAloneWithItsCaption) {
    const RowCase& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(main->Timer->enabled());
    for (int i = 0; i < lq::frmBancos::GestoServico; ++i) main->Label52_DblClick();

    // First click: only the node's window is loaded, in view, with its caption.
    ASSERT_NO_FATAL_FAILURE(click(row.node));
    EXPECT_EQ(captionsInView(), expected(row));
    EXPECT_EQ(main->Paginas->loadedNames().size(), row.caption ? 1 : 0);
    for (const QString& n : main->Paginas->loadedNames()) {
        ASSERT_NE(main->Paginas->page(n), nullptr);
        EXPECT_EQ(main->Paginas->page(n)->windowTitle(), row.caption);
        EXPECT_EQ(main->Paginas->page(n)->windowHandle()->title(), row.caption);
    }
    // A page in front stops the main poll; the measurements in front keep it running.
    EXPECT_EQ(main->Timer->enabled(), row.caption == nullptr);

    // Every page opened by its node: the row's click leaves its own window alone in view,
    // and every window is the one opened before (kept, not loaded again).
    for (const char* n : kNodes) ASSERT_NO_FATAL_FAILURE(click(n));
    const QStringList loaded = main->Paginas->loadedNames();
    ASSERT_EQ(loaded.size(), 10);
    std::map<QString, lq::Form*> before;
    for (const QString& n : loaded) before[n] = main->Paginas->page(n);
    main->Timer->setEnabled(true);
    ASSERT_NO_FATAL_FAILURE(click(row.node));
    EXPECT_EQ(captionsInView(), expected(row));
    EXPECT_EQ(main->Timer->enabled(), row.caption == nullptr);
    for (const QString& n : loaded) {
        EXPECT_EQ(main->Paginas->page(n), before[n]) << n.toStdString();
        EXPECT_EQ(before[n]->parentWidget(), main.data()) << n.toStdString();
        EXPECT_TRUE(before[n]->isWindow()) << n.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tree, FirstClick,
    ::testing::Values(RowCase{"Alarms", "Alarm Configuration"}, RowCase{"Relays", "Relay Configuration"},
                      RowCase{"Measurement Module", "Measurement Module Configuration"},
                      RowCase{"Advanced", "Advanced Configuration"},
                      RowCase{"Language", "Language Configuration"}, RowCase{"Date/Time", "Date/Time"},
                      RowCase{"On-line Measurements", nullptr},
                      RowCase{"Other Measurements", "Other Measurements"},
                      RowCase{"Self-Diagnostic", "Self-Diagnostic"}, RowCase{"Information", "Information"},
                      RowCase{"Factory", "Factory Configuration"}),
    [](const auto& info) {
        std::string n;
        for (char ch : std::string(info.param.node))
            if (std::isalnum(static_cast<unsigned char>(ch))) n += ch;
        return n;
    });

TEST_F(TreeTest, LaterClicksOnlyShowAndHideAndKeepEachPage) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(click("Language"));
    lq::Form* ling = page("frmLing");
    ASSERT_NO_FATAL_FAILURE(click("Date/Time"));
    lq::Form* date = page("frmDate");
    EXPECT_EQ(loads(), (QStringList{"frmLing Load", "frmDate Load"}));
    steps.clear();

    ASSERT_NO_FATAL_FAILURE(click("Language"));
    EXPECT_EQ(loads(), QStringList());
    EXPECT_EQ(visiblePages(), QStringList{"frmLing"});
    EXPECT_EQ(page("frmLing"), ling);
    EXPECT_EQ(page("frmDate"), date);

    ASSERT_NO_FATAL_FAILURE(click("Date/Time"));
    EXPECT_EQ(loads(), QStringList());
    EXPECT_EQ(visiblePages(), QStringList{"frmDate"});
    EXPECT_EQ(main->Paginas->loadedNames(), (QStringList{"frmLing", "frmDate"}));
}

TEST_F(TreeTest, TheShownPageIsActivatedAtEachClickOnItsNode) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(click("Relays"));
    QCoreApplication::processEvents();
    EXPECT_EQ(steps.filter(" Activate"), QStringList{"frmReles Activate"});
    EXPECT_EQ(lq::lastActiveForm(), page("frmReles"));

    // Back on the main window's tree, the same node again.
    steps.clear();
    main->activateWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(lq::lastActiveForm(), main.data());
    ASSERT_NO_FATAL_FAILURE(click("Relays"));
    QCoreApplication::processEvents();
    EXPECT_EQ(steps, QStringList{"frmReles Activate"});
}

TEST_F(TreeTest, OnlineMeasurementsHidesEveryPageAndConfigurationDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(connect());
    serviceMode();
    ASSERT_NO_FATAL_FAILURE(click("Factory"));
    ASSERT_EQ(visiblePages(), QStringList{"frmFabrica"});
    steps.clear();

    ASSERT_NO_FATAL_FAILURE(click("Configuration"));
    EXPECT_EQ(steps, QStringList());
    EXPECT_EQ(visiblePages(), QStringList{"frmFabrica"});

    ASSERT_FALSE(main->Timer->enabled());
    ASSERT_NO_FATAL_FAILURE(click("On-line Measurements"));
    EXPECT_EQ(steps, QStringList());
    EXPECT_EQ(visiblePages(), QStringList());
    EXPECT_EQ(main->Paginas->loadedNames(), QStringList{"frmFabrica"});
    // The measurements are in front again: the poll runs.
    EXPECT_TRUE(main->Timer->enabled());

    // A node text the table does not know does nothing either.
    main->TreeView1->currentItem()->setText(0, "on-line measurements");
    main->TreeView1_Click();
    EXPECT_EQ(steps, QStringList());
}

TEST_F(TreeTest, APageClosedWithItsCloseBoxIsLoadedAgainByTheNextClick) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(click("Relays"));
    ASSERT_FALSE(main->Timer->enabled());
    QPointer<lq::Form> reles = page("frmReles");
    steps.clear();

    ASSERT_TRUE(reles->close());
    EXPECT_EQ(steps, QStringList{"frmReles Unload"});
    EXPECT_TRUE(main->Timer->enabled());  // its unload started the poll again
    EXPECT_EQ(page("frmReles"), nullptr);
    EXPECT_FALSE(main->Paginas->loadedNames().contains("frmReles"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(reles.isNull());
    steps.clear();

    // A click on another node leaves it unloaded.
    ASSERT_NO_FATAL_FAILURE(click("Alarms"));
    EXPECT_EQ(loads(), QStringList{"frmAlarmes Load"});
    EXPECT_EQ(page("frmReles"), nullptr);
    EXPECT_EQ(visiblePages(), QStringList{"frmAlarmes"});
    EXPECT_FALSE(main->Timer->enabled());

    // Shown by its own node: a new load, then shown.
    steps.clear();
    ASSERT_NO_FATAL_FAILURE(click("Relays"));
    EXPECT_EQ(loads(), QStringList{"frmReles Load"});
    EXPECT_EQ(visiblePages(), QStringList{"frmReles"});
}

TEST_F(TreeTest, ARealClickOnANodeRunsTheDispatchAndADisabledTreeTakesNone) {
    QTreeWidgetItem* item = node("Language");
    ASSERT_NE(item, nullptr);
    auto clickAt = [&](QTreeWidgetItem* it) {
        QWidget* vp = main->TreeView1->viewport();
        const QPoint at = main->TreeView1->visualItemRect(it).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, vp->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, vp->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &press);
        QApplication::sendEvent(vp, &release);
    };
    clickAt(item);  // before the first connect the tree is disabled
    EXPECT_EQ(steps, QStringList());

    ASSERT_NO_FATAL_FAILURE(connect());
    clickAt(item);
    EXPECT_EQ(loads(), QStringList{"frmLing Load"});
    EXPECT_EQ(visiblePages(), QStringList{"frmLing"});
}

// The main poll and the program's own windows: nothing loads behind the user's back, and the
// measurements are read whenever they are in front.
class TreePoll : public Harness {
protected:
    void TearDown() override {
        Harness::TearDown();
        lq::clearPageFactories();
    }
    void click(const QString& text) {
        const auto found = main->TreeView1->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        main->TreeView1->setCurrentItem(found.first());
        main->TreeView1_Click();
    }
    // One tick of each pass; true when each sent requests to the device.
    bool pollReads() {
        sim.clearLog();
        main->Timer_Timer();
        const size_t first = sim.requestCount();
        main->Timer_Timer();
        return first > 0 && sim.requestCount() > first;
    }
};

TEST_F(TreePoll, OnlineMeasurementsRightAfterConnectLoadsNothingAndThePollGoesOn) {
    ASSERT_NO_FATAL_FAILURE(connect());
    sim.clearLog();
    ASSERT_NO_FATAL_FAILURE(click("On-line Measurements"));
    EXPECT_EQ(main->Paginas->loadedNames(), QStringList());
    EXPECT_EQ(sim.requestCount(), 0u);  // no page read anything
    EXPECT_TRUE(main->Timer->enabled());
    EXPECT_TRUE(pollReads());
    EXPECT_EQ(main->lblComm->text(), QString("OK"));
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(TreePoll, APageLeftThroughOnlineMeasurementsLeavesThePollRunningAndStopsItWhenShownAgain) {
    sim.setReg(6, 1);
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(click("Measurement Module"));
    lq::Form* modulo = main->Paginas->page("frmModulo");
    ASSERT_NE(modulo, nullptr);
    EXPECT_FALSE(main->Timer->enabled());
    EXPECT_EQ(main->Paginas->loadedNames(), QStringList{"frmModulo"});

    ASSERT_NO_FATAL_FAILURE(click("On-line Measurements"));
    EXPECT_FALSE(modulo->isVisible());
    EXPECT_TRUE(main->Timer->enabled());
    EXPECT_TRUE(pollReads());

    // The same page again: no new load, the poll stops as it did at its load.
    ASSERT_NO_FATAL_FAILURE(click("Measurement Module"));
    EXPECT_EQ(main->Paginas->page("frmModulo"), modulo);
    EXPECT_TRUE(modulo->isVisible());
    EXPECT_FALSE(main->Timer->enabled());

    // Closed with its close box: the poll runs again, as before.
    modulo->close();
    EXPECT_TRUE(main->Timer->enabled());
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(TreePoll, NoMessageFromAPageNeverOpenedWhenTheDeviceIsAway) {
    lq::setPageFactory("frmLing", [](QWidget* owner) -> lq::Form* {
        auto* f = new lq::Form(owner);
        f->setWindowTitle("Language Configuration");
        return f;
    });
    ASSERT_NO_FATAL_FAILURE(connect());
    sim.addFault(hmisim::Match{}, hmisim::Fault{hmisim::FaultKind::Silence});
    sim.clearLog();
    ASSERT_NO_FATAL_FAILURE(click("Language"));
    EXPECT_EQ(main->Paginas->loadedNames(), QStringList{"frmLing"});
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(sim.requestCount(), 0u);
    ASSERT_NO_FATAL_FAILURE(click("On-line Measurements"));
    EXPECT_TRUE(dialogs->shown.empty());
}

// The program's windows under their contract: caption, poll and blink timers at load and
// unload, the page's own timers stopped with it.
const std::map<QString, QString> kCaption = {
    {"frmLing", "Language Configuration"},
    {"frmDate", "Date/Time"},
    {"frmModulo", "Measurement Module Configuration"},
    {"frmAlarmes", "Alarm Configuration"},
    {"frmReles", "Relay Configuration"},
    {"frmAvancado", "Advanced Configuration"},
    {"frmFabrica", "Factory Configuration"},
    {"frmOther", "Other Measurements"},
    {"frmAD", "Self-Diagnostic"},
    {"frmInfo", "Information"},
    {"frmDepurador", QString::fromUtf8("Vari\u00e1veis Intermedi\u00e1rias dos C\u00e1lculos - QV-HMI")},
    {"frmLOGKZ", "Events and Measurements Download"},
    {"frmDownloadRAM", "QV-MM Internal Memory Access"},
    {"frmDecrypt", "File Decryptor (*.kry to *.csv)"},
};

class PageContract : public Harness {};

// Every window the program registers opens, as the program opens it, with its caption in its
// title bar; the tree pages shown, the others shown modal.
TEST_F(PageContract, EveryWindowOpensWithItsCaption) {
    ASSERT_NO_FATAL_FAILURE(connect());
    QStringList names;
    for (const auto& [name, caption] : kCaption) names << name;
    QStringList registered = lq::pageNames();
    registered.sort();
    names.sort();
    EXPECT_EQ(registered, names);

    QString shownTitle;
    lq::setModalRunner([&](lq::Form* f) {
        f->show();
        shownTitle = f->windowHandle() ? f->windowHandle()->title() : QString();
        f->close();
    });
    for (const QString& name : registered) {
        SCOPED_TRACE(name.toStdString());
        shownTitle.clear();
        if (kTreePages.contains(name)) {
            lq::Form* f = main->Paginas->show(name);
            ASSERT_NE(f, nullptr);
            ASSERT_NE(f->windowHandle(), nullptr);
            shownTitle = f->windowHandle()->title();
            f->close();
        } else {
            main->Paginas->showModal(name, name == "frmDecrypt");
        }
        EXPECT_EQ(shownTitle, kCaption.at(name));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PageContract, EveryTreePageStopsThePollWhenLoadedAndStartsItWhenClosed) {
    ASSERT_NO_FATAL_FAILURE(connect());
    const std::map<QString, QString> nodeOf = {
        {"frmLing", "Language"},          {"frmDate", "Date/Time"},
        {"frmModulo", "Measurement Module"}, {"frmAlarmes", "Alarms"},
        {"frmReles", "Relays"},           {"frmAvancado", "Advanced"},
        {"frmFabrica", "Factory"},        {"frmOther", "Other Measurements"},
        {"frmAD", "Self-Diagnostic"},     {"frmInfo", "Information"}};
    for (int i = 0; i < lq::frmBancos::GestoServico; ++i) main->Label52_DblClick();

    for (const auto& [name, text] : nodeOf) {
        SCOPED_TRACE(name.toStdString());
        main->Timer->setEnabled(true);
        const auto found = main->TreeView1->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        main->TreeView1->setCurrentItem(found.first());
        main->TreeView1_Click();
        lq::Form* f = main->Paginas->page(name);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->windowTitle(), kCaption.at(name));
        EXPECT_FALSE(main->Timer->enabled());
        EXPECT_TRUE(main->TimerPisca->enabled());

        // The status pages poll on their own timer from their load on.
        const bool status = name == "frmOther" || name == "frmAD" || name == "frmInfo";
        if (status) {
            auto* timer1 = f->findChild<lq::VbTimer*>();
            ASSERT_NE(timer1, nullptr);
            EXPECT_TRUE(timer1->enabled());
        }
        QList<QPointer<lq::VbTimer>> own;
        for (lq::VbTimer* t : f->findChildren<lq::VbTimer*>()) own << t;

        f->close();
        EXPECT_TRUE(main->Timer->enabled());
        EXPECT_EQ(main->Paginas->page(name), nullptr);
        for (const QPointer<lq::VbTimer>& t : own) {
            ASSERT_FALSE(t.isNull());
            EXPECT_FALSE(t->enabled()) << "a timer of the closed page still runs";
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(dialogs->shown.empty());
}

// Whatever class the program registers for a tree page, it keeps the contract.
class RegisteredWindows : public Harness {};

// Shown by the page manager, whatever opens it: owned by the main window, the poll held from
// its load until it is closed.
TEST_F(RegisteredWindows, EachTreePageShownIsOwnedAndHoldsThePollUntilClosed) {
    ASSERT_NO_FATAL_FAILURE(connect());
    for (const QString& name : kTreePages) {
        SCOPED_TRACE(name.toStdString());
        main->Timer->setEnabled(true);
        lq::Form* f = main->Paginas->show(name);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->isLoaded());
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->parentWidget(), main.data());
        EXPECT_FALSE(main->Timer->enabled());
        f->close();
        EXPECT_TRUE(main->Timer->enabled());
        EXPECT_EQ(main->Paginas->page(name), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A page stays above the main window, as an owned window does: under X11 only a
// dialog-type window gets WM_TRANSIENT_FOR, and a plain Qt::Window page went behind the
// main window at any click on it.
TEST_F(RegisteredWindows, EveryTreePageIsAnOwnedWindowKeptAboveTheMainWindow) {
    ASSERT_NO_FATAL_FAILURE(connect());
    main->show();
    for (const QString& name : kTreePages) {
        SCOPED_TRACE(name.toStdString());
        lq::Form* f = main->Paginas->show(name);
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->windowHandle(), nullptr);
        EXPECT_EQ(f->windowType(), Qt::Dialog);
        EXPECT_EQ(f->windowHandle()->transientParent(), main->windowHandle());
        EXPECT_FALSE(f->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        f->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct ModalCase {
    const char* name;
    bool connected;
    bool timerDuring;   // Timer while the window is open (Timer enabled before)
    bool blinkDuring;   // TimerPisca while it is open
    bool timerAfter;    // Timer after it closed, when it was disabled before opening
    bool owned;         // owned by the main window
};

void PrintTo(const ModalCase& c, std::ostream* os) {
    *os << c.name << (c.connected ? " connected" : " not connected");
}

class ModalContract : public PageContract, public ::testing::WithParamInterface<ModalCase> {};

TEST_P(ModalContract, FollowsItsRowOfTheContract) {
    const ModalCase& c = GetParam();
    if (c.connected) {
        ASSERT_NO_FATAL_FAILURE(connect());
    }
    struct Seen {
        QString name;
        QString title;
        bool timer = false, blink = false, owned = false;
    };
    std::vector<Seen> seen;
    lq::setModalRunner([&](lq::Form* f) {
        seen.push_back({f->objectName(), f->windowTitle(), main->Timer->enabled(),
                        main->TimerPisca->enabled(), f->parentWidget() == main.data()});
        f->close();
    });

    for (bool before : {true, false}) {
        SCOPED_TRACE(before);
        main->Timer->setEnabled(before);
        main->TimerPisca->setEnabled(true);
        seen.clear();
        main->Paginas->showModal(c.name, c.owned);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].name, c.name);
        EXPECT_EQ(seen[0].title, kCaption.at(c.name));
        EXPECT_EQ(seen[0].owned, c.owned);
        EXPECT_EQ(seen[0].blink, c.blinkDuring);
        EXPECT_EQ(seen[0].timer, before ? c.timerDuring : false);
        EXPECT_EQ(main->Timer->enabled(), before ? true : c.timerAfter);
        EXPECT_TRUE(main->TimerPisca->enabled());
        EXPECT_EQ(main->Paginas->page(c.name), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ModalContract,
    ::testing::Values(ModalCase{"frmDepurador", true, false, true, true, false},
                      ModalCase{"frmLOGKZ", true, false, false, true, false},
                      ModalCase{"frmLOGKZ", false, false, false, true, false},
                      ModalCase{"frmDownloadRAM", true, false, true, true, false},
                      ModalCase{"frmDownloadRAM", false, true, true, true, false},
                      ModalCase{"frmDecrypt", false, true, true, false, true}),
    [](const auto& info) {
        return std::string(info.param.name) + (info.param.connected ? "Connected" : "NotConnected");
    });

}  // namespace
