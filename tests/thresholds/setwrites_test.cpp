// Per-bushing block writes: target, group rule, register values, function-16 frames as the
// simulated HMI receives them, the four shapes, and the save frame.
#include "setwrites_fixture.h"

#include "platform/Dialogs.h"
#include "platform/Form.h"
#include "shared/Filters.h"
#include "shared/SetWrites.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <cmath>
#include <limits>

using namespace lq;
using namespace setwritestest;

namespace {

// ---- Target and group rule ------------------------------------------------------------------

TEST(SetWritesTarget, ListTexts) {
    // Each row pairs a set text and a position text with whether fromTexts accepts them and the
    // set and pos it should give. The rows map A, B, C and R to 0..3. Only "1".."3" and "All" are
    // taken, and the match is case-sensitive, so "all" is refused.
    struct Case {
        const char* conj;
        const char* fase;
        bool valid;
        int set;
        int pos;
    };
    const Case cases[] = {
        {"1", "A", true, 1, 0},   {"2", "C", true, 2, 2},
        {"3", "R", true, 3, 3},   {"All", "B", true, SetPhaseTarget::All, 1},
        {"1", "All", true, 1, SetPhaseTarget::All},
        {"All", "All", true, SetPhaseTarget::All, SetPhaseTarget::All},
        {"", "A", false, 0, 0},   {"1", "", false, 0, 0},
        {"4", "A", false, 0, 0},  {"1", "D", false, 0, 0},
        {"all", "A", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.conj) + "/" + c.fase);
        const auto t = SetPhaseTarget::fromTexts(c.conj, c.fase);
        ASSERT_EQ(t.has_value(), c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(t->set, c.set);
        EXPECT_EQ(t->pos, c.pos);
        // single() holds only when neither the set nor the position is All.
        EXPECT_EQ(t->single(), c.set != SetPhaseTarget::All && c.pos != SetPhaseTarget::All);
    }
}

// Each block holds three sets of four positions with a fixed number of registers per group. For
// RegValoresIniciais that is 2 registers, so start = 7 + (set-1)*8 + pos*2. Set 2, C gives 7+8+4 =
// 19, and set 3, R gives 7+16+6 = 29. The last register is 30, so count is 24 = 3*4*2.
TEST(SetWritesTarget, GroupRuleOfTheThreeBlocks) {
    EXPECT_EQ(RegValoresIniciais.start(1, 0), 7);
    EXPECT_EQ(RegValoresIniciais.start(2, 2), 19);
    EXPECT_EQ(RegValoresIniciais.start(3, 3), 29);
    EXPECT_EQ(RegValoresIniciais.start(1, 0) + RegValoresIniciais.count() - 1, 30);
    // RegAlarmesCapTg groups are 6 registers long, so a set spans 24. Set 2, A at 57 puts set 1, A
    // at 33, and set 3, R at 33+48+18 = 99, ending at 104.
    EXPECT_EQ(RegAlarmesCapTg.start(2, 0), 57);
    EXPECT_EQ(RegAlarmesCapTg.start(3, 3), 99);
    EXPECT_EQ(RegAlarmesCapTg.start(1, 0) + RegAlarmesCapTg.count() - 1, 104);
    // The last RegAlarmesIFuga group starts at 174 and the block ends at 177, so that group spans
    // 174..177.
    EXPECT_EQ(RegAlarmesIFuga.start(3, 3), 174);
    EXPECT_EQ(RegAlarmesIFuga.start(1, 0) + RegAlarmesIFuga.count() - 1, 177);
}

// ---- Register values ------------------------------------------------------------------------

TEST(SetWritesValues, ScaledRegisterRoundsHalvesToEvenAndRefusesWhatDoesNotFit) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double v;
        double scale;
        int expected;  // -1: refused
    };
    // Worked halves: 0.25*10 = 2.5 goes to 2, 0.75*10 = 7.5 goes to 8, and 0.0625*1000 = 62.5 goes
    // to 62. 6553.5*10 = 65535 is the largest that fits, while 6553.6 gives 65536 and is refused.
    // -0.04*10 = -0.4 rounds to 0 and is accepted, whereas -1, inf and NaN are refused.
    const Case cases[] = {
        {0.25, 10, 2},       {0.75, 10, 8},        {0.0625, 1000, 62},  {25.55, 10, 256},
        {52.5, 10, 525},     {0.35, 1000, 350},    {6553.5, 10, 65535}, {65.535, 1000, 65535},
        {6553.6, 10, -1},    {65.5355, 1000, -1},  {-1, 10, -1},        {-0.04, 10, 0},
        {0, 10, 0},          {14, 1, 14},          {inf, 10, -1},       {nan, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " x " << c.scale);
        const auto w = ScaledRegister(c.v, c.scale);
        if (c.expected < 0) {
            EXPECT_FALSE(w.has_value());
            // SplitRegisterBytes refuses exactly the inputs ScaledRegister refuses.
            EXPECT_FALSE(SplitRegisterBytes(c.v, c.scale).has_value());
        } else {
            ASSERT_TRUE(w.has_value());
            EXPECT_EQ(*w, c.expected);
        }
    }
    // 25.55*10 rounds to 256 = 0x0100, so the high byte is 1 and the low byte is 0.
    const auto b = SplitRegisterBytes(25.55, 10);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->high, 1);
    EXPECT_EQ(b->low, 0);
    // The uint16_t overload is constexpr, so static_assert checks the split at compile time.
    constexpr RegisterBytes b2 = SplitRegisterBytes(uint16_t(0x1234));
    static_assert(b2.high == 0x12 && b2.low == 0x34);
}

TEST_F(SetWritesFixture, EntryRegisterWarnsAndFocusesTheBoxOnARefusedText) {
    QLineEdit box;
    struct Case {
        const char* text;
        int expected;  // -1 refused
    };
    // " 7 " is accepted after trimming and gives 70. "52,5" is taken as 525 unless the system
    // locale uses the comma as its group separator, in which case it is refused.
    const Case cases[] = {{"52.5", 525}, {"52,5", QLocale::system().groupSeparator() == "," ? -1 : 525}, {" 7 ", 70},  {"abc", -1},
                          {"1.2.3", -1}, {"6553.6", -1}, {"-1", -1}, {".", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The dialog log is cleared per case so that each refused text must raise exactly one
        // warning.
        dialogs->clear();
        box.setText(c.text);
        const auto w = EntryRegister(&box, 10);
        if (c.expected >= 0) {
            ASSERT_TRUE(w);
            EXPECT_EQ(*w, c.expected);
            EXPECT_TRUE(dialogs->shown.empty());
        } else {
            EXPECT_FALSE(w);
            ASSERT_EQ(dialogs->shown.size(), 1u);
            EXPECT_EQ(dialogs->shown[0].title, "Tessarin");
            EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
        }
    }
    // Parsing a box never sends anything to the HMI.
    EXPECT_EQ(sim.requestCount(), 0u);
}

// The entry rule as the pages take a box's value: to nearest, halves to even; nothing that
// does not fit is wrapped.
TEST_F(SetWritesFixture, EntryRegisterRoundsHalvesToEvenAndRefusesWhatDoesNotFit) {
    // More halves-to-even cases: "0.35"*10 = 3.5 goes to 4, "2.5" to 2, "0.5" to 0 and "1.5" to 2.
    // "0.0006"*1000 = 0.6 rounds to 1. "1e3" is refused even though 1000 would fit, and "65536" at
    // scale 1 is refused rather than wrapped to 0.
    const struct {
        const char* text;
        double scale;
        std::optional<uint16_t> reg;
    } cases[] = {
        {"98.7", 10, 987},       {"0.025", 1000, 25},     {"6553.5", 10, 65535},
        {"6553.6", 10, std::nullopt}, {"65535", 1, 65535}, {"65536", 1, std::nullopt}, {"0", 10, 0},
        {"-1", 10, std::nullopt}, {"-0.04", 10, 0},       {"0.25", 10, 2},         {"0.35", 10, 4},
        {"2.5", 1, 2},           {"3.5", 1, 4},           {"0.5", 1, 0},           {"1.5", 1, 2},
        {"abc", 10, std::nullopt}, {"1e3", 1, std::nullopt},
        {"0.0004", 1000, 0},     {"0.0006", 1000, 1},     {"655.35", 100, 65535},
    };
    QLineEdit box;
    for (const auto& c : cases) {
        box.setText(QString::fromUtf8(c.text));
        EXPECT_EQ(EntryRegister(&box, c.scale), c.reg) << '"' << c.text << "\" x " << c.scale;
    }
    // 400 nines are far out of range and must be refused, not wrapped or truncated.
    box.setText(QString(400, u'9'));
    EXPECT_EQ(EntryRegister(&box, 10), std::nullopt);
    // The locale's own decimal point is accepted as well as '.'.
    box.setText("98" + QLocale::system().decimalPoint() + "7");
    EXPECT_EQ(EntryRegister(&box, 10), 987);
    EXPECT_EQ(sim.requestCount(), 0u);
}

// ---- Key filters ----------------------------------------------------------------------------

void typeKey(QWidget* w, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // sendEvent delivers synchronously, so any event filter installed on the box sees both the
    // press and the release before this returns.
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

void typeText(QWidget* w, const QString& text) {
    // Letters are sent with their uppercase key code, as Qt's letter key codes are, while the
    // event text keeps the character as typed.
    for (QChar c : text)
        typeKey(w, c.isLetter() ? int(c.toUpper().unicode()) : int(c.unicode()), QString(c));
}

TEST(SetWritesFilters, DecimalAndWholeNumberKeys) {
    QLineEdit dec, whole;
    FiltraDecimal(&dec);
    FiltraInteiro(&whole);
    const QString typed = QStringLiteral("1a.2,3- e+x 4");
    typeText(&dec, typed);
    typeText(&whole, typed);
    // The decimal filter keeps digits, '.' and ',' and drops letters, '-', spaces and '+'. The
    // whole-number filter keeps digits only.
    EXPECT_EQ(dec.text(), "1.2,34");
    EXPECT_EQ(whole.text(), "1234");

    // Backspace must pass both filters and delete the last character.
    typeKey(&dec, Qt::Key_Backspace, QStringLiteral("\b"));
    typeKey(&whole, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_EQ(dec.text(), "1.2,3");
    EXPECT_EQ(whole.text(), "123");

    // Enter and the clipboard shortcuts (control characters) never reach the box.
    QApplication::clipboard()->setText(QStringLiteral("99"));
    for (QLineEdit* box : {&dec, &whole}) {
        const QString before = box->text();
        typeKey(box, Qt::Key_Return, QStringLiteral("\r"));
        // Paste is tried with the control character as text and with empty text. Neither may
        // change the box, even with "99" on the clipboard.
        typeKey(box, Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);
        typeKey(box, Qt::Key_V, QString(), Qt::ControlModifier);
        box->selectAll();
        // Cut is sent with everything selected, so any cut that got through would empty the box.
        typeKey(box, Qt::Key_X, QStringLiteral("\x18"), Qt::ControlModifier);
        EXPECT_EQ(box->text(), before);
        // Keys that type nothing still work.
        box->end(false);
        typeKey(box, Qt::Key_Left, QString());
        typeKey(box, Qt::Key_Delete, QString());
        // Left then Delete removes the last character, so keys with empty text pass the filter.
        EXPECT_EQ(box->text(), before.left(before.size() - 1));
        // Delete as X11 and Wayland deliver it, with the text "\x7f".
        box->home(false);
        typeKey(box, Qt::Key_Delete, QStringLiteral("\x7f"));
        // Delete carrying "\x7f" at the start removes the first character too, leaving the middle.
        EXPECT_EQ(box->text(), before.mid(1, before.size() - 2));
    }
}

TEST(SetWritesFilters, SixCharacterBoxTakesNoSeventhButKeepsProgramText) {
    QLineEdit box;
    FiltraDecimal(&box);
    // limitTyping caps typed input at six characters, so the seventh typed key ("1") is dropped.
    limitTyping(&box, 6);
    typeText(&box, QStringLiteral("6553.51"));
    EXPECT_EQ(box.text(), "6553.5");
    // setText bypasses the cap; the limit applies only to typing.
    box.setText(QStringLiteral("0.0625000"));
    EXPECT_EQ(box.text(), "0.0625000");
}

// ---- Frames ---------------------------------------------------------------------------------

TEST_F(SetWritesFixture, FrameOfSet2PositionCIsByteExact) {
    const auto t = SetPhaseTarget::fromTexts("2", "C");
    ASSERT_TRUE(t);
    EXPECT_TRUE(WriteSetPhaseBlock(RegValoresIniciais, *t, GroupValues{525, 350}));
    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 1u);
    // Byte by byte: slave, function 16, start 0 19, count 0 2 and byte count 4. Then 525 = 0x020D
    // gives 2,13 and 350 = 0x015E gives 1,94, followed by the CRC.
    EXPECT_EQ(log[0].raw, WithCrc({slave(), 16, 0, 19, 0, 2, 4, 2, 13, 1, 94}));
    // The simulated HMI must hold the values at 19 and 20 after the write.
    EXPECT_EQ(sim.regs(19, 2), (std::vector<uint16_t>{525, 350}));
}

TEST_F(SetWritesFixture, EveryRetrySendsTheStoredFrameUnchanged) {
    setRetry("5");
    // With "5" allowing five attempts, the first two get bad-CRC replies and the third succeeds.
    // That gives three identical requests and a result of 1. 256 goes as 1,0 and 62 as 0,62.
    sim.faultNext(2, badCrc());
    EXPECT_EQ(EnviaFC16(7, {256, 62}), 1);
    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 3u);
    const auto expected = WithCrc({slave(), 16, 0, 7, 0, 2, 4, 1, 0, 0, 62});
    for (const auto& r : log)
        EXPECT_EQ(r.raw, expected);
}

TEST_F(SetWritesFixture, FrameNotWrittenAfterEveryAttemptAndRetryCountZero) {
    setRetry("5");
    sim.faultNext(5, badCrc());
    // Five faults use up all five attempts, so the result is not 1 and exactly five requests were
    // sent.
    EXPECT_NE(EnviaFC16(7, {1, 2}), 1);
    EXPECT_EQ(sim.requestCount(), 5u);

    sim.clearLog();
    // A retry count of 0 sends no request at all, and the block write then reports failure.
    setRetry("0");
    EXPECT_EQ(EnviaFC16(7, {1, 2}), 0);
    const auto t = SetPhaseTarget::fromTexts("All", "All");
    EXPECT_FALSE(WriteSetPhaseBlock(RegValoresIniciais, *t, GroupValues{1, 2}));
    EXPECT_EQ(sim.requestCount(), 0u);
}

struct ShapeCase {
    const char* conj;
    const char* fase;
    std::vector<std::pair<int, int>> frames;  // (start, count) in wire order
};

TEST_F(SetWritesFixture, FourShapesInWireOrderWithTheirValues) {
    // Wire shapes: one set and one position make one 2-register frame, and all sets with one
    // position make three frames 8 apart. One set with all positions makes one 8-register frame,
    // and everything makes three frames of 8, one per set.
    const ShapeCase cases[] = {
        {"2", "C", {{19, 2}}},
        {"All", "B", {{9, 2}, {17, 2}, {25, 2}}},
        {"1", "All", {{7, 8}}},
        {"All", "All", {{7, 8}, {15, 8}, {23, 8}}},
    };
    // Distinct values per set and position: each register holds its own number x 10 + set.
    const GroupSource values = [](int s, int p) {
        // cap is the group's first register, so set 2, C (cap 19) gives 192 and 202. Every
        // register's value is then its number *10 plus its set.
        const uint16_t cap = uint16_t(RegValoresIniciais.start(s, p));
        return GroupValues{uint16_t(cap * 10 + s), uint16_t((cap + 1) * 10 + s)};
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(std::string(c.conj) + "/" + c.fase);
        sim.clearLog();
        const auto t = SetPhaseTarget::fromTexts(c.conj, c.fase);
        EXPECT_TRUE(WriteSetPhaseBlock(RegValoresIniciais, *t, values));
        const auto log = sim.requests();
        ASSERT_EQ(log.size(), c.frames.size());
        for (size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].function, 16);
            EXPECT_EQ(log[i].start, c.frames[i].first);
            EXPECT_EQ(log[i].count, c.frames[i].second);
            for (size_t j = 0; j < log[i].values.size(); ++j) {
                const int reg = log[i].start + int(j);
                // The set is recovered from the register number, so register 20 gives (20-7)/8+1 =
                // 2.
                const int set = (reg - 7) / 8 + 1;
                EXPECT_EQ(log[i].values[j], reg * 10 + set) << "register " << reg;
            }
        }
    }
}

TEST_F(SetWritesFixture, SameValuesFillEveryPositionOfTheFrame) {
    const auto t = SetPhaseTarget::fromTexts("3", "All");
    EXPECT_TRUE(WriteSetPhaseBlock(RegValoresIniciais, *t, GroupValues{525, 350}));
    // The same two values repeat across all four positions of set 3.
    EXPECT_EQ(sim.regs(23, 8), (std::vector<uint16_t>{525, 350, 525, 350, 525, 350, 525, 350}));
    // 21..22 belong to set 2 and stay 0, so the frame at 23 does not reach below its start.
    EXPECT_EQ(sim.regs(21, 2), (std::vector<uint16_t>{0, 0}));
}

TEST_F(SetWritesFixture, WhereAFailedFrameStops) {
    setRetry("3");
    // All sets, position B, frame at 17 fails: the frame at 25 is never sent.
    sim.addFault({16, 17, 17}, badCrc());
    auto t = SetPhaseTarget::fromTexts("All", "B");
    EXPECT_FALSE(WriteSetPhaseBlock(RegValoresIniciais, *t, GroupValues{1, 2}));
    std::vector<int> starts;
    for (const auto& r : sim.requests())
        starts.push_back(r.start);
    EXPECT_EQ(starts, (std::vector<int>{9, 17, 17, 17}));

    // Everything, set 1 fails: sets 2 and 3 are still written, the outcome is failure.
    sim.clearFaults();
    sim.clearLog();
    // Set 1 now fails while sets 2 and 3 still go out. Register 15 is set 2's first register, and
    // 30 is set 3's last.
    sim.addFault({16, 7, 7}, badCrc());
    t = SetPhaseTarget::fromTexts("All", "All");
    EXPECT_FALSE(WriteSetPhaseBlock(RegValoresIniciais, *t, GroupValues{1, 2}));
    starts.clear();
    for (const auto& r : sim.requests())
        starts.push_back(r.start);
    EXPECT_EQ(starts, (std::vector<int>{7, 7, 7, 15, 23}));
    EXPECT_EQ(sim.reg(15), 1);
    EXPECT_EQ(sim.reg(30), 2);

    // Everything, the last set fails: failure too (not decided by the first frames).
    sim.clearFaults();
    sim.clearLog();
    // Here the failing frame is the last one sent: 7, 15, then 23 three times, making five
    // requests.
    sim.addFault({16, 23, 23}, badCrc());
    EXPECT_FALSE(WriteSetPhaseBlock(RegValoresIniciais, *t, GroupValues{1, 2}));
    EXPECT_EQ(sim.requestCount(), 5u);

    // One bushing, one set's positions: the frame's result decides.
    sim.clearLog();
    // The fault at 23 is still in place. Set 3, A and set 3, All both start at 23, so each fails
    // after three attempts, six requests in all.
    EXPECT_FALSE(WriteSetPhaseBlock(RegValoresIniciais, *SetPhaseTarget::fromTexts("3", "A"), GroupValues{1, 2}));
    EXPECT_FALSE(WriteSetPhaseBlock(RegValoresIniciais, *SetPhaseTarget::fromTexts("3", "All"), GroupValues{1, 2}));
    EXPECT_EQ(sim.requestCount(), 6u);
}

TEST_F(SetWritesFixture, WrongGroupSizeSendsNothing) {
    const auto t = SetPhaseTarget::fromTexts("All", "All");
    // CapTg groups need six values, so a pair is refused before anything is sent.
    EXPECT_FALSE(WriteSetPhaseBlock(RegAlarmesCapTg, *t, GroupValues{1, 2}));
    // Only set 3, R returns the wrong size, yet nothing is sent, so every group is checked before
    // the first frame.
    EXPECT_FALSE(WriteSetPhaseBlock(RegValoresIniciais, *t,
                                    [](int s, int p) { return s == 3 && p == 3 ? GroupValues{1} : GroupValues{1, 2}; }));
    EXPECT_EQ(sim.requestCount(), 0u);
}

TEST_F(SetWritesFixture, LargestBlockFrame) {
    const auto t = SetPhaseTarget::fromTexts("2", "All");
    GroupValues six{1, 2, 3, 4, 5, 6};
    // 4 positions * 6 registers = 24 registers. The frame has 1+1+2+2+1 header bytes, 48 data
    // bytes and 2 CRC bytes, 57 in all.
    EXPECT_TRUE(WriteSetPhaseBlock(RegAlarmesCapTg, *t, six));
    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].raw.size(), 55u + 2u);
    EXPECT_EQ(log[0].start, 57);
    EXPECT_EQ(log[0].count, 24);
}

// ---- Save frame -----------------------------------------------------------------------------

TEST_F(SetWritesFixture, SaveFrameBusyStateOneMessageAndItsEnd) {
    Form page;
    QPushButton save(&page);
    QLabel wait(&page);
    save.setEnabled(true);
    for (bool result : {true, false}) {
        SCOPED_TRACE(result);
        dialogs->clear();
        bool sawBusy = false;
        // Inside the step the save is busy: the button is disabled, the label reads "Please
        // Wait..." and SaveRunning() is true. After the step all three are restored and exactly
        // one message is shown.
        const SaveOutcome out = RunSave(&page, &save, &wait, [&] {
            sawBusy = !save.isEnabled() && wait.text() == "Please Wait..." && SaveRunning();
            return result;
        });
        EXPECT_TRUE(sawBusy);
        EXPECT_EQ(out, result ? SaveOutcome::Saved : SaveOutcome::Failed);
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].text, result ? "Settings saved succesfully" : "Error writing to QV-HMI");
        EXPECT_EQ(dialogs->shown[0].icon, result ? MsgIcon::Information : MsgIcon::Warning);
        EXPECT_EQ(dialogs->shown[0].title, "Tessarin");
        EXPECT_TRUE(save.isEnabled());
        EXPECT_EQ(wait.text(), "");
        EXPECT_FALSE(SaveRunning());
    }
}

TEST_F(SetWritesFixture, SaveFrameIsNotEnteredAgainThroughItsPump) {
    Form page;
    QPushButton save(&page);
    QLabel wait(&page);
    int writes = 0;
    std::optional<SaveOutcome> inner;
    // A click queued before the save: the save's one pump delivers it.
    QMetaObject::invokeMethod(
        qApp, [&] { inner = RunSave(&page, &save, &wait, [&] { ++writes; return true; }); },
        Qt::QueuedConnection);
    const SaveOutcome outer = RunSave(&page, &save, &wait, [&] { ++writes; return true; });
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(*inner, SaveOutcome::Busy);
    EXPECT_EQ(outer, SaveOutcome::Saved);
    // Only the outer step ran and only its message was shown.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(dialogs->shown.size(), 1u);
}

TEST_F(SetWritesFixture, PageClosedDuringThePumpSendsNothing) {
    QPointer<Form> page = new Form;
    page->show();
    auto* save = new QPushButton(page);
    auto* wait = new QLabel(page);
    bool wrote = false;
    // The queued close is delivered by RunSave's pump, so RunSave returns Closed before the step
    // runs and shows no message.
    QMetaObject::invokeMethod(page, [&page] { page->close(); }, Qt::QueuedConnection);
    const SaveOutcome out = RunSave(page, save, wait, [&] { wrote = true; return true; });
    EXPECT_EQ(out, SaveOutcome::Closed);
    EXPECT_FALSE(wrote);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_FALSE(SaveRunning());
    // data() is null if closing already destroyed the page, and deleting null does nothing.
    delete page.data();
}

TEST(SetWritesSaveStep, AStepThatThrowsCountsAsFailed) {
    EXPECT_TRUE(SaveStep([] { return true; }));
    EXPECT_FALSE(SaveStep([] { return false; }));
    // A step that throws is caught and reported as failed, as is an empty std::function.
    EXPECT_FALSE(SaveStep([]() -> bool { throw std::runtime_error("step"); }));
    EXPECT_FALSE(SaveStep({}));
}

}  // namespace
