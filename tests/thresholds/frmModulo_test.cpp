// The reference values page against the simulated HMI: controls, reads on load, activation
// and list clicks, the save with its checks, frames and messages.
#include "setwrites_fixture.h"
#include "common/Input.h"

#include "main/PageManager.h"
#include "platform/Colour.h"
#include "platform/Dialogs.h"
#include "platform/VbTimer.h"
#include "thresholds/frmModulo.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace lq;
using setwritestest::badCrc;
using setwritestest::WithCrc;

namespace {

using Req = std::tuple<int, int, int>;  // function, start, count

// "52.5" with the system's decimal mark, as the page shows it.
QString shown(const char* text) {
    return QString::fromLatin1(text).replace(u'.', QLocale::system().decimalPoint());
}

// Fixture that builds the reference values page on the harness's main window, with the simulated
// HMI preloaded in SetUp. The QPointer field lets TearDown tell whether the page is still alive.
class ModuloTest : public lqtest::Harness {
protected:
    // Register 6 holds 2, so the load selects "2" in cboNConj. Group g sits at registers 7+2g and
    // 8+2g. For example, set 2 C is g = 4·1+2 = 6, which gives registers 19 and 20 with 1605 and
    // 406, shown as 160.5 and 0.406.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(lqtest::Harness::SetUp());
        // Register 6: two sets; 7..30: group g (set s, position p, g = 4(s-1)+p) holds the
        // capacitance 1000 + 100g + 5 (x10 pF) and the tangent delta 400 + g (x1000 %).
        sim.setReg(6, 2);
        // Twelve groups of two registers fill 7..30, which is the range covered by the 25-register
        // read that starts at register 6.
        for (int g = 0; g < 12; ++g)
            sim.setRegs(uint16_t(7 + 2 * g), {uint16_t(1000 + 100 * g + 5), uint16_t(400 + g)});
        // Overrides group 0 so that the page's first selection, 1 A, shows values the tests can
        // pick out from the formula.
        sim.setRegs(7, {525, 350});      // set 1 A: 52.5 pF, 0.35 %
        // Group 11 at the limits: 65535 tenths gives the largest capacitance, and 1 thousandth
        // gives the smallest nonzero tangent delta.
        sim.setRegs(29, {65535, 1});     // set 3 R: 6553.5 pF, 0.001 %
    }
    // The page may already have been deleted with its parent, and the QPointer is null then.
    // Flushing DeferredDelete runs any pending deleteLater before the harness tears the main
    // window down.
    void TearDown() override {
        if (page)
            delete page.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        lqtest::Harness::TearDown();
    }
    // Creates the page owned by the main window and runs its load step.
    void openPage() {
        // The main window is the parent, as it is when the tree opens the page. load() is where
        // the reads, the timer and the stopping of the main poll happen.
        page = new frmModulo(main.data());
        page->load();
    }
    // The user's return to the page from another window of the program.
    void activatePage() {
        // Another form is activated first, so the page's activated() follows a different form, as
        // a real return from another window does.
        Form other;
        other.activated();
        page->activated();
    }
    // The user picks an entry of a list through its drop-down.
    void pick(QComboBox* list, const QString& text) { lqtest::choose(list, text); }
    // Selects a target without a read.
    void target(const QString& conj, const QString& fase) {
        // Setting the index directly does not go through the drop-down, so the tests expect no
        // read from it.
        page->cboConj->setCurrentIndex(page->cboConj->findText(conj));
        page->cboFase->setCurrentIndex(page->cboFase->findText(fase));
    }
    // Fills the two boxes directly, skipping the key filter that
    // TypingIsFilteredAndLimitedToSixCharacters exercises.
    void typed(const QString& cap, const QString& tg) {
        page->txtCap->setText(cap);
        page->txtTg->setText(tg);
    }
    std::vector<QString> texts() const { return dialogs->messages(); }

    QPointer<frmModulo> page;
};

// With no connection, the load still selects 1 and A and starts the page timer, but it reads
// nothing and the Save button stays disabled.
TEST_F(ModuloTest, ControlsTextsAndLoadWhileNotConnected) {
    openPage();
    EXPECT_EQ(page->windowTitle(), "Measurement Module Configuration");
    EXPECT_EQ(page->objectName(), "frmModulo");
    for (const char* name : {"cboConj", "cboFase", "txtCap", "txtTg", "cboNConj", "cmdSave", "lblWait"})
        EXPECT_NE(page->findChild<QWidget*>(name), nullptr) << name;
    using lqtest::items;
    EXPECT_EQ(items(page->cboConj), (QStringList{"1", "2", "3", "All"}));
    EXPECT_EQ(items(page->cboFase), (QStringList{"A", "B", "C", "R", "All"}));
    EXPECT_EQ(items(page->cboNConj), (QStringList{"1", "2", "3"}));
    EXPECT_FALSE(page->cboConj->isEditable());
    EXPECT_EQ(page->Frame1->title(), "Initial Values");
    QStringList labels;
    for (QLabel* l : page->findChildren<QLabel*>())
        labels << l->text();
    for (const char* t : {"Measurement Module Configuration", "Bushing Set:", "Phase:", "Capacitance:", "pF",
                          "Tangent Delta:", "%", "Number of Bushing Sets:"})
        EXPECT_TRUE(labels.contains(t)) << t;
    EXPECT_EQ(page->cmdSave->text(), "Save");
    EXPECT_EQ(page->lblWait->text(), "");
    EXPECT_EQ(foreColor(page->txtCap), vbBlue);
    EXPECT_EQ(backColor(page->txtTg), vbWhite);
    EXPECT_EQ(foreColor(page->lblWait), vbBlue);
    EXPECT_TRUE(page->txtCap->alignment() & Qt::AlignHCenter);

    // Load: "1" and "A" selected, nothing read while not connected, the main poll stopped.
    EXPECT_EQ(page->cboConj->currentText(), "1");
    EXPECT_EQ(page->cboFase->currentText(), "A");
    // No read has filled the number of sets, so the list has no selection.
    EXPECT_EQ(page->cboNConj->currentIndex(), -1);
    EXPECT_FALSE(page->cmdSave->isEnabled());
    // Timer1 runs every 500 ms while the page is open. Its tick is what enables or disables Save,
    // depending on the connection.
    EXPECT_TRUE(page->Timer1->enabled());
    EXPECT_EQ(page->Timer1->interval(), 500);
    // The main window's poll stays stopped for as long as this page is open.
    // ClosingThePageRestartsTheMainPoll checks that it starts again.
    EXPECT_FALSE(main->Timer->enabled());
    activatePage();
    page->Timer1->fire();
    EXPECT_FALSE(page->cmdSave->isEnabled());
    EXPECT_EQ(page->txtCap->text(), "");
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(ModuloTest, TheTreeMakesThisPage) {
    // The factory looks the page up by object name and must return a frmModulo parented to the
    // main window.
    const PageFactory make = builtInPageFactory("frmModulo");
    ASSERT_TRUE(make);
    page = qobject_cast<frmModulo*>(make(main.data()));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->parentWidget(), main.data());
}

TEST_F(ModuloTest, OpeningWhileConnectedReadsOnBothSelectionsAndOnActivation) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    openPage();
    // Each of the two selections in the load reads registers 6..30 and then register 6 alone,
    // which makes four requests.
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 6, 25}, {3, 6, 1}, {3, 6, 25}, {3, 6, 1}}));
    EXPECT_EQ(page->txtCap->text(), shown("52.5"));
    EXPECT_EQ(page->txtTg->text(), shown("0.35"));
    EXPECT_EQ(page->cboNConj->currentText(), "2");
    EXPECT_FALSE(main->Timer->enabled());

    activatePage();
    // The activation adds one more pair, so the count goes from 4 to 6.
    EXPECT_EQ(sim.requestCount(), 6u);
    EXPECT_TRUE(dialogs->shown.empty());

    // The timer tick enables Save while connected. After the disconnect, the next tick disables it
    // again.
    page->Timer1->fire();
    EXPECT_TRUE(page->cmdSave->isEnabled());
    main->cmdAtivar_Click();  // disconnect
    page->Timer1->fire();
    EXPECT_FALSE(page->cmdSave->isEnabled());
}

TEST_F(ModuloTest, ListClickShowsTheSelectedBushingInShortestText) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    openPage();
    struct Case {
        const char* conj;
        const char* fase;
        const char* cap;
        const char* tg;
    };
    // Each expected text is the group's formula traced through. For 1 B, g = 1 gives 1105 → 110.5
    // and 401 → 0.401. For 3 A, g = 8 gives 1805 → 180.5 and 408 → 0.408. For 3 R, the override
    // from SetUp applies.
    const Case cases[] = {
        {"1", "B", "110.5", "0.401"},  {"2", "C", "160.5", "0.406"},
        {"3", "R", "6553.5", "0.001"}, {"1", "A", "52.5", "0.35"},
        {"3", "A", "180.5", "0.408"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.conj) + "/" + c.fase);
        sim.clearLog();
        // Only the set is changed without a read. The pick on the phase list then makes exactly
        // one read pair.
        target(c.conj, page->cboFase->currentText());
        pick(page->cboFase, c.fase);
        EXPECT_EQ(requestList(), (std::vector<Req>{{3, 6, 25}, {3, 6, 1}}));
        EXPECT_EQ(page->txtCap->text(), shown(c.cap));
        EXPECT_EQ(page->txtTg->text(), shown(c.tg));
    }
    // Zero shows as "0" with no decimal mark, and 65535 thousandths shows as 65.535, so trailing
    // zeros are dropped in both directions.
    sim.setRegs(7, {0, 65535});
    pick(page->cboConj, "1");
    EXPECT_EQ(page->txtCap->text(), "0");
    EXPECT_EQ(page->txtTg->text(), shown("65.535"));
}

TEST_F(ModuloTest, NumberOfSetsList) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    openPage();
    // Register 6 value v selects index v−1 for 1..3. A value of 0, or anything above 3, leaves the
    // list with no selection.
    const std::pair<uint16_t, int> cases[] = {{1, 0}, {3, 2}, {0, -1}, {2, 1}, {4, -1}, {65535, -1}};
    for (const auto& [value, index] : cases) {
        SCOPED_TRACE(value);
        sim.setReg(6, value);
        pick(page->cboConj, "2");
        EXPECT_EQ(page->cboNConj->currentIndex(), index);
    }
}

// With "All" in either list there is no single bushing to show. The boxes are emptied, and neither
// picks nor an activation send a request.
TEST_F(ModuloTest, AllClearsTheBoxesWithoutARequest) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    openPage();
    sim.clearLog();
    pick(page->cboConj, "All");
    EXPECT_EQ(page->txtCap->text(), "");
    EXPECT_EQ(page->txtTg->text(), "");
    page->txtCap->setText("1");
    pick(page->cboFase, "All");
    pick(page->cboConj, "2");
    activatePage();
    EXPECT_EQ(page->txtCap->text(), "");
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(ModuloTest, FailedReadKeepsTheBoxesAndSaysSoOnce) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    openPage();
    sim.clearLog();
    // The 25-register read touches register 30; the one of register 6 alone does not.
    sim.addFault({3, 30, 30}, badCrc());
    pick(page->cboFase, "B");
    // Five failed tries of the wide read, with one message in total rather than one per try.
    EXPECT_EQ(requestList(), (std::vector<Req>(5, {3, 6, 25})));
    // The failed read leaves the last values shown in the boxes.
    EXPECT_EQ(page->txtCap->text(), shown("52.5"));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, "Error reading QV-HMI");
    EXPECT_EQ(dialogs->shown[0].title, "Tessarin");
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
}

TEST_F(ModuloTest, SaveOneBushingWritesTheNumberOfSetsThenOneFrame) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    openPage();
    page->Timer1->fire();
    sim.clearLog();
    // Index 2 is "3", which function 6 writes to register 6 before the reference frame.
    page->cboNConj->setCurrentIndex(2);
    typed("52.5", "0.35");
    page->cmdSave_Click();
    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].function, 6);
    EXPECT_EQ(log[0].start, 6);
    EXPECT_EQ(log[0].values, (std::vector<uint16_t>{3}));
    // The function 16 frame to register 7 for two registers (4 bytes) carries 2·256+13 = 525 and
    // 1·256+94 = 350, the typed 52.5 pF and 0.35 % scaled by 10 and 1000.
    EXPECT_EQ(log[1].raw, WithCrc({sim.slave(), 16, 0, 7, 0, 2, 4, 2, 13, 1, 94}));
    EXPECT_EQ(texts(), (std::vector<QString>{"Settings saved succesfully"}));
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Information);
    EXPECT_EQ(dialogs->shown[0].title, "Tessarin");
    EXPECT_TRUE(page->cmdSave->isEnabled());
    EXPECT_EQ(page->lblWait->text(), "");
    EXPECT_EQ(sim.reg(6), 3);
}

TEST_F(ModuloTest, SaveEverythingAndOnePositionOfEverySet) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    openPage();
    sim.clearLog();
    // All sets and all phases give one 8-register frame per set, at 7, 15 and 23. The number of
    // sets from the load (index 1, value 2) is written first.
    target("All", "All");
    typed("100", "0.5");
    page->cmdSave_Click();
    EXPECT_EQ(requestList(), (std::vector<Req>{{6, 6, 1}, {16, 7, 8}, {16, 15, 8}, {16, 23, 8}}));
    std::vector<uint16_t> every;
    for (int g = 0; g < 12; ++g)
        every.insert(every.end(), {1000, 500});
    EXPECT_EQ(sim.regs(7, 24), every);
    EXPECT_EQ(texts(), (std::vector<QString>{"Settings saved succesfully"}));

    // All sets, position B, the frame at 17 fails: 25 is never sent, one error message.
    sim.clearLog();
    dialogs->clear();
    // Two tries per frame. The set 2 B frame (g = 5, register 17) fails twice, and the set 3 B
    // frame at 25 is never sent.
    main->txtRetry->setText("2");
    sim.addFault({16, 17, 17}, badCrc());
    target("All", "B");
    page->cmdSave_Click();
    EXPECT_EQ(requestList(), (std::vector<Req>{{6, 6, 1}, {16, 9, 2}, {16, 17, 2}, {16, 17, 2}}));
    EXPECT_EQ(texts(), (std::vector<QString>{"Error writing to QV-HMI"}));
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(page->cmdSave->isEnabled());
    EXPECT_EQ(page->lblWait->text(), "");

    // Everything, set 1 fails: all three frames go out, one error message.
    sim.clearFaults();
    sim.clearLog();
    dialogs->clear();
    // On the everything path, set 1's failed frame is tried twice and the frames of sets 2 and 3
    // are still sent. The page still shows only one message.
    sim.addFault({16, 7, 7}, badCrc());
    target("All", "All");
    page->cmdSave_Click();
    EXPECT_EQ(requestList(), (std::vector<Req>{{6, 6, 1}, {16, 7, 8}, {16, 7, 8}, {16, 15, 8}, {16, 23, 8}}));
    EXPECT_EQ(texts(), (std::vector<QString>{"Error writing to QV-HMI"}));
}

TEST_F(ModuloTest, FailedWriteOfTheNumberOfSetsIsReported) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    openPage();
    sim.clearLog();
    sim.addFault({6, 6, 6}, badCrc());
    typed("52.5", "0.35");
    page->cmdSave_Click();
    // Function 6 on register 6 fails on each of five tries. The reference frame is still sent, and
    // the error is reported once.
    EXPECT_EQ(requestList(), (std::vector<Req>{{6, 6, 1}, {6, 6, 1}, {6, 6, 1}, {6, 6, 1}, {6, 6, 1}, {16, 7, 2}}));
    EXPECT_EQ(texts(), (std::vector<QString>{"Error writing to QV-HMI"}));
}

TEST_F(ModuloTest, NoNumberOfSetsSelectedWritesOnlyTheReferences) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    // With register 6 at 0, the load leaves cboNConj unselected, so the save skips the function 6
    // write.
    sim.setReg(6, 0);
    openPage();
    ASSERT_EQ(page->cboNConj->currentIndex(), -1);
    sim.clearLog();
    typed("52.5", "0.35");
    page->cmdSave_Click();
    EXPECT_EQ(requestList(), (std::vector<Req>{{16, 7, 2}}));
    EXPECT_EQ(texts(), (std::vector<QString>{"Settings saved succesfully"}));
}

TEST_F(ModuloTest, RoundingHalvesToEven) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    openPage();
    // With no number of sets selected, each save sends only the reference frame, so log[0] is that
    // frame.
    page->cboNConj->setCurrentIndex(-1);
    struct Case {
        const char* cap;
        const char* tg;
        uint16_t capReg;
        uint16_t tgReg;
    };
    // Halves round to even: 0.25 → 2.5 → 2, 0.75 → 7.5 → 8, 0.0625 → 62.5 → 62, 0.0635 → 63.5 →
    // 64, 25.55 → 255.5 → 256. 6553.5 and 65.535 are the largest values that fit in 16 bits.
    const Case cases[] = {{"0.25", "0.0625", 2, 62}, {"0.75", "0.0635", 8, 64}, {"25.55", "0.35", 256, 350},
                          {"6553.5", "65.535", 65535, 65535}, {"52.5", "0", 525, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        sim.clearLog();
        typed(c.cap, c.tg);
        page->cmdSave_Click();
        const auto log = sim.requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].values, (std::vector<uint16_t>{c.capReg, c.tgReg}));
    }
}

TEST_F(ModuloTest, RefusedInputsSendNothing) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    openPage();
    page->Timer1->fire();
    struct Case {
        const char* cap;
        const char* tg;
        const char* title;  // of the one message
    };
    // An empty box gives the fill-in message with an empty title. Text that does not parse, a
    // negative value, or a value that scales past 65535 (6553.6 → 65536) gives a warning titled
    // Tessarin.
    const Case cases[] = {
        {"", "0.35", ""},         {"52.5", "", ""},           {"", "", ""},
        {"abc", "0.35", "Tessarin"}, {"1.2.3", "0.35", "Tessarin"}, {"52.5", ",", "Tessarin"},
        {"6553.6", "0.35", "Tessarin"}, {"52.5", "65.536", "Tessarin"}, {"-1", "0.35", "Tessarin"},
    };
    sim.clearLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cap) + " / " + c.tg);
        dialogs->clear();
        typed(c.cap, c.tg);
        page->cmdSave_Click();
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
        EXPECT_EQ(dialogs->shown[0].title, c.title);
        // Only the fill-in message has a fixed text that is checked. The other refusals are
        // checked only by title and icon.
        if (*c.title == 0) {
            EXPECT_EQ(dialogs->shown[0].text, "Please fill in all the fields");
        }
        // After each refusal, Save is enabled again and the wait label is empty, just as after a
        // finished save.
        EXPECT_TRUE(page->cmdSave->isEnabled());
        EXPECT_EQ(page->lblWait->text(), "");
    }
    EXPECT_EQ(sim.requestCount(), 0u);
}

TEST_F(ModuloTest, RetryCountZeroSendsNothingAndReportsTheError) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    openPage();
    sim.clearLog();
    // Zero tries sends no request at all, and the save still ends with the write error.
    main->txtRetry->setText("0");
    typed("52.5", "0.35");
    page->cmdSave_Click();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(texts(), (std::vector<QString>{"Error writing to QV-HMI"}));
}

TEST_F(ModuloTest, SaveIsNotEnteredTwiceThroughItsPump) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    openPage();
    sim.clearLog();
    typed("52.5", "0.35");
    // A second click already queued when the save pumps; and the page timer's tick.
    QMetaObject::invokeMethod(page, [this] { page->cmdSave_Click(); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(page, [this] { page->Timer1_Timer(); }, Qt::QueuedConnection);
    page->cmdSave_Click();
    EXPECT_EQ(requestList(), (std::vector<Req>{{6, 6, 1}, {16, 7, 2}}));
    EXPECT_EQ(texts(), (std::vector<QString>{"Settings saved succesfully"}));
    EXPECT_TRUE(page->cmdSave->isEnabled());
}

TEST_F(ModuloTest, ClosingThePageRestartsTheMainPoll) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    openPage();
    EXPECT_FALSE(main->Timer->enabled());
    // Closing the page is what restarts the main window's poll, which the load had stopped.
    page->close();
    EXPECT_TRUE(main->Timer->enabled());
}

// The tree's "Measurement Module" node shows the page reading the simulated HMI, and its
// save writes it. With MODULO_SCREENSHOT set, a picture of the page is written there.
TEST_F(ModuloTest, ThroughTheTreeReadsAndWrites) {
    // Three sets, so the page opened from the tree must show "3" in cboNConj.
    sim.setReg(6, 3);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    QTreeWidgetItem* node = nullptr;
    // The last node with that text is kept, and the test fails if there is none.
    for (QTreeWidgetItemIterator it(main->TreeView1); *it; ++it)
        if ((*it)->text(0) == "Measurement Module")
            node = *it;
    ASSERT_NE(node, nullptr);
    main->TreeView1->setCurrentItem(node);
    main->TreeView1_Click();
    // Lets the events posted by the click run before the page is looked up in Paginas.
    QCoreApplication::processEvents();
    page = qobject_cast<frmModulo*>(main->Paginas->page("frmModulo"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->txtCap->text(), shown("52.5"));
    EXPECT_EQ(page->cboNConj->currentText(), "3");
    pick(page->cboConj, "2");
    pick(page->cboFase, "C");
    EXPECT_EQ(page->txtCap->text(), shown("160.5"));
    EXPECT_EQ(page->txtTg->text(), shown("0.406"));
    page->Timer1->fire();
    EXPECT_TRUE(page->cmdSave->isEnabled());
    QCoreApplication::processEvents();
    const QString path = qEnvironmentVariable("MODULO_SCREENSHOT");
    if (!path.isEmpty()) {
        // The picture is taken after the reads and the timer tick, so it shows set 2 C with Save
        // enabled.
        EXPECT_TRUE(page->grab().save(path));
    }

    dialogs->clear();
    typed("161", "0.5");
    page->cmdSave_Click();
    // Set 2 C is group 6 at registers 19 and 20. 161 pF becomes 1610 and 0.5 % becomes 500.
    EXPECT_EQ(sim.regs(19, 2), (std::vector<uint16_t>{1610, 500}));
    EXPECT_EQ(texts(), (std::vector<QString>{"Settings saved succesfully"}));
}

// Typed with key presses: digits and either mark, six characters at most.
TEST_F(ModuloTest, TypingIsFilteredAndLimitedToSixCharacters) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    openPage();
    struct Case {
        QLineEdit* box;
        const char* typed;
        const char* kept;
    };
    // Letters, spaces and signs are dropped, and input stops at six characters. "1234.567a" keeps
    // "1234.5" and "12e3 45-6789" keeps "123456". Both '.' and ',' are accepted as the decimal
    // mark.
    const Case cases[] = {{page->txtCap, "1234.567a", "1234.5"},
                          {page->txtTg, "0,35x-19", "0,3519"},
                          {page->txtCap, "12e3 45-6789", "123456"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        c.box->clear();
        lqtest::typeKeys(c.box, c.typed);
        EXPECT_EQ(c.box->text(), c.kept);
    }
}

}  // namespace
