// The information page against the simulated HMI: the reads of a tick, firmware and
// serial number texts, a failing read.
#include "status_fixture.h"

#include "status/frmInfo.h"

#include <gtest/gtest.h>

namespace {

using namespace statustest;

class InfoTest : public StatusFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StatusFixture::SetUp());
        // HMI row: firmware 205 and serial halves 12 and 345, shown as "2.05" and "012345".
        sim.setRegs(1141, {205, 12, 345});
        // Firmware words of modules 1 to 3, read as one block of three.
        sim.setRegs(1152, {210, 200, 1});
        // Serial number halves, high then low, of modules 1 to 3: 0/7, 1/1500 and 1234/567.
        sim.setRegs(1182, {0, 7, 1, 1500, 1234, 567});
    }
    lq::frmInfo* page = nullptr;
    void tick() { page->Timer1->fire(); }
    QString box(const QString& name) { return page->findChild<QLineEdit*>(name)->text(); }
};

// Every row is read and filled whatever the number of sets.
TEST_F(InfoTest, ReadsEveryRowWhateverTheNumberOfSets) {
    const QMap<QString, QString> expected = {
        {"txtFwHMI", shown("2.05")}, {"txtSNHMI", "012345"}, {"txtFwMM1", shown("2.1")}, {"txtSNMM1", "000007"},
        {"txtFwMM2", "2"},          {"txtSNMM2", "002500"}, {"txtFwMM3", shown("0.01")}, {"txtSNMM3", "1234567"},
    };
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    for (int16_t sets : {1, 2, 3}) {
        SCOPED_TRACE(sets);
        delete page;
        page = openQuiet<lq::frmInfo>();
        setSets(sets);
        sim.clearLog();
        tick();
        // The same three reads for one, two or three sets; module rows are never skipped.
        EXPECT_EQ(requestList(), (std::vector<Req>{{3, 1141, 3}, {3, 1152, 3}, {3, 1182, 6}}));
        EXPECT_EQ(boxTexts(page), expected);
    }
    EXPECT_TRUE(dialogs->messages().empty());
}

TEST(InfoTexts, SerialNumbersAndFirmware) {
    const struct {
        uint16_t high, low;
        const char* text;
    } serials[] = {{12, 345, "012345"}, {0, 0, "000000"},   {0, 7, "000007"},
                   {1, 1500, "002500"}, {1234, 567, "1234567"}, {65535, 65535, "65600535"},
                   {999, 999, "999999"}, {1000, 0, "1000000"}};
    // The serial is high x 1000 + low, padded to six digits: 1/1500 gives 2500, "002500", and
    // 65535/65535 gives 65600535, all eight digits kept.
    for (const auto& s : serials) EXPECT_EQ(lq::frmInfo::TextoSerie(s.high, s.low), s.text) << s.high << "/" << s.low;
    const struct {
        uint16_t w;
        const char* text;
    } fw[] = {{205, "2.05"}, {210, "2.1"}, {200, "2"}, {0, "0"}, {65535, "655.35"}};
    // Firmware is the word in hundredths with trailing zeros dropped: 210 gives "2.1", 200 gives
    // "2".
    for (const auto& f : fw) EXPECT_EQ(lq::frmInfo::TextoFirmware(f.w), shown(f.text)) << f.w;
}

TEST_F(InfoTest, FailedModuleFirmwareReadLeavesOnlyItsBoxes) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page = openQuiet<lq::frmInfo>();
    for (QLineEdit* b : page->findChildren<QLineEdit*>()) b->setText("old");
    main->txtRetry->setText("2");
    sim.addFault(readOf(1152), exceptionReply());
    const auto before = boxTexts(page);
    tick();
    // The failing firmware read is tried twice, then the serial read at 1182 is still made.
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 1141, 3}, {3, 1152, 3}, {3, 1152, 3}, {3, 1182, 6}}));
    EXPECT_EQ(changed(before, boxTexts(page)),
              (QStringList{"txtFwHMI", "txtSNHMI", "txtSNMM1", "txtSNMM2", "txtSNMM3"}));
    // All three module firmware boxes keep their text, not only module 1's.
    EXPECT_EQ(box("txtFwMM1"), "old");
    EXPECT_TRUE(dialogs->messages().empty());
}

}  // namespace
