// The threshold pages write a bushing's values only to that bushing: after a failed read of
// a new choice the page goes back to the bushing it shows, a bushing never read is not
// written, and a list changed while a save pumps takes effect after the save.
#include "alarmes_fixture.h"

#include "thresholds/frmModulo.h"

#include <QCoreApplication>
#include <functional>
#include <memory>

using namespace alarmestest;

namespace {

// One threshold page as the table drives it.
struct PageCase {
    const char* name;
    // The block: registers of set s, position p start at base + 4k(s - 1) + kp.
    int base;
    int k;
    // The save under test.
    std::function<void(lq::Form*)> save;
    // Which page.
    bool modulo;
};

int start(const PageCase& c, int s, int p) { return c.base + 4 * c.k * (s - 1) + c.k * p; }

const PageCase kPages[] = {
    {"references", 7, 2, [](lq::Form* f) { static_cast<lq::frmModulo*>(f)->cmdSave_Click(); }, true},
    {"capacitance and tangent-delta alarms", 33, 6,
     [](lq::Form* f) { static_cast<lq::frmAlarmes*>(f)->cmdSaveAlm_Click(); }, false},
    {"leakage alarms", 130, 4, [](lq::Form* f) { static_cast<lq::frmAlarmes*>(f)->cmdSaveAlmIfuga_Click(); },
     false},
};

class FailedChoiceTest : public AlarmesTest, public ::testing::WithParamInterface<int> {
protected:
    const PageCase& pc() const { return kPages[GetParam()]; }
    // A box of the page: the tangent delta (references), the capacitance trend (alarms) or
    // the High time (leakage), at this offset of the group, shown as register / scale.
    QLineEdit* box() const {
        return modulo ? modulo->txtTg : pc().k == 6 ? page->txtTendCapAlta : page->txtIfTAlto;
    }
    int boxOffset() const { return pc().modulo ? 1 : pc().k == 6 ? 4 : 1; }
    double boxScale() const { return pc().modulo ? 1000 : 1; }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(AlarmesTest::SetUp());
        sim.setReg(6, 2);  // two sets
    }
    void TearDown() override {
        if (modulo)
            delete modulo.data();
        AlarmesTest::TearDown();
    }

    // Connected, the page of case c loaded and shown (set 1, position A read).
    void open(const PageCase& c) {
        ASSERT_NO_FATAL_FAILURE(connect());
        main->Timer->setEnabled(false);
        patientLine();
        load(c);
        sim.clearLog();
        dialogs->clear();
    }
    // The page of case c loaded and shown, as the tree shows it.
    void load(const PageCase& c) {
        if (c.modulo) {
            modulo = new lq::frmModulo(main.data());
            modulo->load();
        } else {
            openPage();
        }
        activate();
    }
    // The user's return to the page from another window of the program.
    void activate() {
        lq::Form other;
        other.activated();
        form()->activated();
    }
    lq::Form* form() const { return modulo ? static_cast<lq::Form*>(modulo.data()) : page.data(); }
    QComboBox* conj() const { return modulo ? modulo->cboConj : page->cboConj; }
    QComboBox* fase() const { return modulo ? modulo->cboFase : page->cboFase; }
    std::vector<uint16_t> group(const PageCase& c, int s, int p) const {
        return sim.regs(uint16_t(start(c, s, p)), uint16_t(c.k));
    }
    // The read that a choice of set s, position p sends (the references page reads one
    // block from 6 for every bushing).
    hmisim::Match readOf(const PageCase& c, int s, int p) const {
        const int r = c.modulo ? 6 : start(c, s, p);
        return {3, r, r};
    }

    QPointer<lq::frmModulo> modulo;
};

// Set 2 chosen while its read fails: the lists go back to set 1 A, whose values the boxes
// still show; when the line answers, Save writes them to set 1 A and set 2 A keeps its own.
TEST_P(FailedChoiceTest, AFailedChoiceGoesBackAndSaveWritesTheBushingShown) {
    const PageCase& c = pc();
    {
        ASSERT_NO_FATAL_FAILURE(open(c));
        setRetries(2);
        const auto seed1A = group(c, 1, 0);
        const auto seed2A = group(c, 2, 0);
        sim.addFault(readOf(c, 2, 0), {hmisim::FaultKind::BadCrc}, 2);
        lqtest::choose(conj(), "2");
        EXPECT_EQ(conj()->currentText(), "1");
        EXPECT_EQ(fase()->currentText(), "A");
        ASSERT_FALSE(messages().empty());
        EXPECT_EQ(messages().front(), "Error reading QV-HMI");

        // The line answers again; the user saves what the page shows.
        sim.clearFaults();
        sim.clearLog();
        dialogs->clear();
        c.save(form());
        EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
        const auto w = writes16();
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].start, start(c, 1, 0));
        EXPECT_EQ(group(c, 1, 0), seed1A);
        EXPECT_EQ(group(c, 2, 0), seed2A);

        // Typed after the read of set 1 A: written to set 1 A alone.
        sim.clearLog();
        dialogs->clear();
        box()->setText("7");
        c.save(form());
        EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
        EXPECT_EQ(group(c, 2, 0), seed2A);
        auto typed1A = seed1A;
        typed1A[size_t(boxOffset())] = uint16_t(7 * boxScale());
        EXPECT_EQ(group(c, 1, 0), typed1A);

        // Chosen again with the line answering: set 2 A shows its own values.
        lqtest::choose(conj(), "2");
        EXPECT_EQ(conj()->currentText(), "2");
        EXPECT_EQ(box()->text(), lq::FormatScaled(seed2A[size_t(boxOffset())], boxScale()));
    }
}

class FailedChoiceAlarmPage : public FailedChoiceTest {};

// Both halves of the alarm page read a choice: when the leakage read fails after the
// thresholds were read, the thresholds boxes go back too, with the lists.
TEST_F(FailedChoiceAlarmPage, GoesBackWhole) {
    ASSERT_NO_FATAL_FAILURE(open(kPages[1]));
    setRetries(1);
    patientLine();
    page->txtCapAlta->setText("151");  // typed for set 1 A
    const QString shown[] = {page->txtCapAlta->text(), page->txtTgMAlta->text(), page->txtIfAlta->text()};
    sim.addFault({3, 146, 146}, {hmisim::FaultKind::BadCrc}, 1);
    lqtest::choose(page->cboConj, "2");
    EXPECT_EQ(requests(), (std::vector<Req>{{3, 57, 6}, {3, 146, 4}}));
    EXPECT_EQ(messages(), (std::vector<QString>{"Error reading QV-HMI"}));
    EXPECT_EQ(page->cboConj->currentText(), "1");
    EXPECT_EQ(page->txtCapAlta->text(), shown[0]);
    EXPECT_EQ(page->txtTgMAlta->text(), shown[1]);
    EXPECT_EQ(page->txtIfAlta->text(), shown[2]);

    sim.clearLog();
    dialogs->clear();
    page->cmdSaveAlm_Click();
    page->cmdSaveAlmIfuga_Click();
    EXPECT_EQ(requests(), (std::vector<Req>{{16, 33, 6}, {6, 127, 1}, {16, 130, 4}}));
    EXPECT_EQ(sim.regs(33, 6), (std::vector<uint16_t>{1510, 1800, 500, 1000, 30, 7}));
    EXPECT_EQ(sim.regs(57, 6), (std::vector<uint16_t>{1504, 1804, 504, 1004, 34, 11}));
    EXPECT_EQ(sim.regs(146, 4), (std::vector<uint16_t>{154, 14, 304, 24}));
}

// The reads at load fail: no bushing was read, so a Save (with values typed) says so and
// sends nothing; a choice read later makes that bushing's Save go out.
TEST_P(FailedChoiceTest, ABushingNeverReadIsNotWritten) {
    const PageCase& c = pc();
    {
        ASSERT_NO_FATAL_FAILURE(connect());
        main->Timer->setEnabled(false);
        setRetries(1);
        patientLine();
        sim.addFault({3, 0, 0xFFFF}, {hmisim::FaultKind::BadCrc});
        load(c);
        sim.clearFaults();
        const auto seed1A = group(c, 1, 0);
        if (c.modulo) {
            modulo->txtCap->setText("50");
            modulo->txtTg->setText("1");
        } else {
            for (QLineEdit* b : {page->txtCapAlta, page->txtCapMAlta, page->txtTgAlta, page->txtTgMAlta,
                                 page->txtTendCapAlta, page->txtTendTgAlta, page->txtIfAlta, page->txtIfTAlto,
                                 page->txtIfMAlta, page->txtIfTMAlto})
                b->setText("5");
        }
        sim.clearLog();
        dialogs->clear();
        c.save(form());
        EXPECT_EQ(sim.requestCount(), 0u);
        EXPECT_EQ(messages(), (std::vector<QString>{"Error reading QV-HMI"}));
        EXPECT_EQ(shown().at(0).icon, lq::MsgIcon::Warning);
        EXPECT_EQ(group(c, 1, 0), seed1A);

        // Set 2 chosen and read: its Save goes out to set 2 A.
        lqtest::choose(conj(), "2");
        sim.clearLog();
        dialogs->clear();
        c.save(form());
        EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
        ASSERT_EQ(writes16().size(), 1u);
        EXPECT_EQ(writes16()[0].start, start(c, 2, 0));
    }
}

// A list changed while the save pumps (input queued behind the click): the save writes the
// values it took to the bushing they were read for; the new choice is read after it.
TEST_P(FailedChoiceTest, AListChangedDuringTheSaveTakesEffectAfterIt) {
    const PageCase& c = pc();
    ASSERT_NO_FATAL_FAILURE(open(c));
    lqtest::choose(fase(), "B");
    const auto seed2B = group(c, 2, 1);
    box()->setText("7");
    auto typed1B = group(c, 1, 1);
    typed1B[size_t(boxOffset())] = uint16_t(7 * boxScale());
    sim.clearLog();
    dialogs->clear();
    QMetaObject::invokeMethod(
        form(), [this] { lqtest::choose(conj(), "2"); }, Qt::QueuedConnection);
    c.save(form());
    EXPECT_EQ(messages(), (std::vector<QString>{"Settings saved succesfully"}));
    const auto w = writes16();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].start, start(c, 1, 1));
    EXPECT_EQ(group(c, 1, 1), typed1B);
    EXPECT_EQ(group(c, 2, 1), seed2B);
    // The new choice is read after the write, and the page shows it.
    const auto log = sim.requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().function, c.modulo ? 6 : c.k == 6 ? 16 : 6);
    EXPECT_EQ(log.back().function, 3);
    EXPECT_EQ(conj()->currentText(), "2");
    EXPECT_EQ(fase()->currentText(), "B");
    EXPECT_EQ(box()->text(), lq::FormatScaled(seed2B[size_t(boxOffset())], boxScale()));
}

std::string PageName(const ::testing::TestParamInfo<int>& info) {
    const char* names[] = {"References", "Alarms", "Leakage"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Pages, FailedChoiceTest, ::testing::Values(0, 1, 2), PageName);

}  // namespace
