// One save or command at a time across the configuration pages: a Save of another page
// clicked while the factory page's save or one of its resets pumps sends nothing and shows
// nothing.
#include "fabrica_fixture.h"

#include "config/ConfigPage.h"
#include "config/frmAvancado.h"
#include "main/PageManager.h"
#include "platform/VbTimer.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>

#include <string>

using namespace fabricatest;

namespace {

// One factory-page action under test: run performs it on the page, and sequence and message are
// what it alone must produce on the wire and in the dialogs.
struct Command {
    const char* name;
    std::function<void(lq::frmFabrica*)> run;
    std::string sequence;  // its requests and pauses alone
    QString message;
};

// Parameters: the index into commands() and the object name of the other page whose Save is queued
// against the action.
class OneSaveAtATime : public FabricaTest,
                       public ::testing::WithParamInterface<std::tuple<int, std::string>> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FabricaTest::SetUp());
        // What the advanced page reads, so that its own save is complete.
        sim.setRegs(0, {4, 3, 1, 24, 30, 5});
        sim.setReg(31, 20);
        sim.setRegs(105, {4500, 6500, 0, 2000});
        sim.setRegs(109, {0x603F, 0x0E3F});
        sim.setRegs(116, {0xA7, 0x137});
        sim.setRegs(119, {7, 3, 3, 3});
        sim.setRegs(184, {5, 5});
        sim.setReg(204, 1);
        sim.setRegs(226, {500, 1000});
    }
};

std::vector<Command> commands() {
    // The factory Save's nine writes in order; the same string is the expected wire of the factory
    // Save in the tests below.
    const std::string first9 = "W198=64 W199=32 W124=1 W125=0 W126=1 W217=101 W218=102 W219=103 W214=11";
    return {
        {"FactorySave", [](lq::frmFabrica* p) { p->cmdSave->click(); }, first9, "Settings saved succesfully"},
        {"HmiReset", [](lq::frmFabrica* p) { p->cmdResetIhm->click(); }, "W237=" + G1() + " W238=" + G2(),
         "Reset succesfully HMI"},
        {"ModuleReset",
         [](lq::frmFabrica* p) {
             // Checks the box before the click; the sequence listed for this command is the one
             // expected with it checked.
             p->chkResetAverage->setChecked(true);
             p->cmdResetModulo->click();
         },
         "W228=128 P5000 R228/1 R231/1", "Reset succesfully MM1"},
    };
}

TEST_P(OneSaveAtATime, AQueuedSaveOfAnotherPageSendsNothing) {
    // at() throws on an index outside the three commands instead of reading past the list.
    const Command c = commands().at(size_t(std::get<0>(GetParam())));
    const QString otherName = QString::fromStdString(std::get<1>(GetParam()));
    ASSERT_NO_FATAL_FAILURE(openConnected());

    // The other page loaded and read, its Save enabled by its timer.
    auto* cp = qobject_cast<lq::ConfigPage*>(lq::builtInPageFactory(otherName)(main.data()));
    ASSERT_NE(cp, nullptr);
    other = cp;
    cp->load();
    {
        lq::Form elsewhere;
        elsewhere.activated();
        cp->activated();
    }
    cp->Timer1->fire();
    ASSERT_TRUE(cp->cmdSave->isEnabled());
    // The streamed text reads shown[0] only when the assertion fails, that is, when shown is not
    // empty.
    ASSERT_TRUE(dialogs->shown.empty()) << dialogs->shown[0].text.toStdString();

    clearWire();
    // Queued, the other Save can only run while the factory action pumps events mid-send; that is
    // the click that must be dropped.
    QMetaObject::invokeMethod(cp, [cp] { cp->cmdSave->click(); }, Qt::QueuedConnection);
    c.run(page.data());
    // Only the factory action's own requests and pauses: nothing from the other page got in
    // between them.
    EXPECT_EQ(sequence(), c.sequence);
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{c.message});
    EXPECT_EQ(cp->lblWait->text(), "");
    EXPECT_TRUE(page->cmdSave->isEnabled());
    EXPECT_TRUE(page->cmdResetIhm->isEnabled());
    // Runs whatever is still queued; the wire and the single message must stay unchanged, so the
    // dropped click is not replayed later.
    QCoreApplication::processEvents();
    EXPECT_EQ(sequence(), c.sequence);
    EXPECT_EQ(dialogs->messages().size(), 1u);

    // Clicked now, the other page's save goes out.
    clearWire();
    // The tick re-enables the other page's Save before the fresh click, which now goes out.
    cp->Timer1->fire();
    cp->cmdSave->click();
    EXPECT_GT(sim.requestCount(), 0u);
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings saved succesfully"});
}

// The advanced page's commands share the busy state too: one clicked while the factory save
// pumps is not sent (and says nothing); clicked afterwards it goes out.
class CommandInASave : public OneSaveAtATime {};

TEST_F(CommandInASave, AnAdvancedPageCommandIsNotSent) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    auto* av = qobject_cast<lq::frmAvancado*>(lq::builtInPageFactory("frmAvancado")(main.data()));
    ASSERT_NE(av, nullptr);
    other = av;
    av->load();
    struct Case {
        const char* name;
        QPushButton* button;
        std::string sent;
    };
    // Each advanced command with the one write it sends when clicked on its own.
    const Case cases[] = {{"cmdRec1", av->cmdRec1, "W123=1"},
                          {"cmdRec2", av->cmdRec2, "W123=2"},
                          {"cmdRec3", av->cmdRec3, "W123=4"},
                          {"cmdResetLOG", av->cmdResetLOG, "W203=1"}};
    const std::string first9 = "W198=64 W199=32 W124=1 W125=0 W126=1 W217=101 W218=102 W219=103 W214=11";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearWire();
        QPushButton* b = c.button;
        // Queued behind the factory Save, like the other page's Save above.
        QMetaObject::invokeMethod(av, [b] { b->click(); }, Qt::QueuedConnection);
        page->cmdSave->click();
        EXPECT_EQ(sequence(), first9);
        EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings saved succesfully"});
        QCoreApplication::processEvents();
        EXPECT_EQ(sequence(), first9);
        // The dropped command does not leave its button disabled.
        EXPECT_TRUE(b->isEnabled());

        clearWire();
        b->click();
        EXPECT_EQ(sequence(), c.sent);
        EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Command sent succesfully"});
        EXPECT_TRUE(b->isEnabled());
        EXPECT_EQ(av->lblWait->text(), "");
    }
}

// The self-diagnostic page's reset the same way.
TEST_F(CommandInASave, TheSelfDiagnosticResetIsNotSent) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    // QPointer follows the page's lifetime, and the page is deleted by hand at the end.
    QPointer<lq::Form> ad = lq::builtInPageFactory("frmAD")(main.data());
    ASSERT_NE(ad, nullptr);
    ad->load();
    auto* reset = ad->findChild<QPushButton*>("cmdReset");
    ASSERT_NE(reset, nullptr);
    const std::string first9 = "W198=64 W199=32 W124=1 W125=0 W126=1 W217=101 W218=102 W219=103 W214=11";
    clearWire();
    QMetaObject::invokeMethod(ad.data(), [reset] { reset->click(); }, Qt::QueuedConnection);
    page->cmdSave->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(sequence(), first9);
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings saved succesfully"});
    EXPECT_TRUE(reset->isEnabled());
    clearWire();
    reset->click();
    EXPECT_EQ(sequence(), "W178=1");
    // This reset sends its write without showing any message.
    EXPECT_TRUE(dialogs->messages().empty());
    delete ad.data();
}

// The main window's service buttons keep the busy state too: a module selection clicked
// while a page's save pumps writes nothing between the save's writes, nor after them from
// the queue; clicked afterwards it selects the module and opens the variables window.
TEST_F(CommandInASave, AServiceButtonWritesNothingMidSave) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    for (int i = 0; i < lq::frmBancos::GestoServico; ++i) main->Label52_DblClick();
    const std::string first9 = "W198=64 W199=32 W124=1 W125=0 W126=1 W217=101 W218=102 W219=103 W214=11";
    struct Case {
        QPushButton* button;
        const char* selects;
    };
    for (const Case& c : {Case{main->cmdDep, "W118=1 P1000"}, Case{main->cmdDep1, "W118=2 P1000"},
                          Case{main->cmdDep2, "W118=3 P1000"}}) {
        SCOPED_TRACE(c.selects);
        clearWire();
        QPushButton* b = c.button;
        QMetaObject::invokeMethod(main.data(), [b] { b->click(); }, Qt::QueuedConnection);
        page->cmdSave->click();
        EXPECT_EQ(sequence(), first9);
        EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings saved succesfully"});
        QCoreApplication::processEvents();
        EXPECT_EQ(sequence(), first9);

        clearWire();
        std::vector<QString> opened;
        // Instead of running each window modally, records its object name and closes it, so
        // click() returns.
        lq::setModalRunner([&opened](lq::Form* f) {
            opened.push_back(f->objectName());
            f->close();
        });
        b->click();
        // rfind with position 0 tests for a prefix: the selection write and its pause must come
        // first, and more may follow.
        EXPECT_EQ(sequence().rfind(c.selects, 0), 0u) << sequence();
        EXPECT_EQ(opened, std::vector<QString>{"frmDepurador"});
        // Runs the deletions posted so far before the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Three factory actions crossed with four pages: twelve tests.
INSTANTIATE_TEST_SUITE_P(Pages, OneSaveAtATime,
                         ::testing::Combine(::testing::Values(0, 1, 2),
                                            ::testing::Values(std::string("frmDate"), std::string("frmReles"),
                                                              std::string("frmAvancado"), std::string("frmLing"))),
                         [](const ::testing::TestParamInfo<std::tuple<int, std::string>>& info) {
                             // Names each test as command_page, for example FactorySave_frmDate.
                             return std::string(commands().at(size_t(std::get<0>(info.param))).name) + "_" +
                                    std::get<1>(info.param);
                         });

}  // namespace
