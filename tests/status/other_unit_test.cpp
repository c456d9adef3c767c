// The status pages after a change to a unit with fewer sets, or to one that does not answer:
// no box keeps what another unit gave, and no row stands under a set the unit does not have.
#include "status_fixture.h"
#include "common/TwoDevices.h"

#include "main/frmBancos.h"
#include "platform/NumText.h"
#include "status/frmAD.h"
#include "status/frmInfo.h"
#include "status/frmOther.h"

#include <QLabel>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using namespace statustest;

// Slave 2: one set; its set-1 block, self-diagnostic and identification words its own.
std::vector<lqtest::Bloco> OneSetUnit() {
    std::vector<uint16_t> bloco;
    for (int k = 8; k <= 41; ++k) bloco.push_back(uint16_t(20000 + k));
    std::vector<uint16_t> diag;
    for (int r = 1130; r <= 1166; ++r) diag.push_back(uint16_t(0x2000 + r - 1130));
    return {{1, {3}}, {6, {1}}, {1008, bloco}, {1130, diag}};
}

struct Way {
    const char* name;
    bool whileConnected;  // the address typed while connected, else Disconnect / Connect
};
const Way kWays[] = {{"Disconnect, address 2, Connect", false}, {"address 2 while connected", true}};

class OtherUnit : public StatusFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StatusFixture::SetUp());
        for (int s = 1; s <= 3; ++s)
            for (int k = 8; k <= 41; ++k) sim.setReg(uint16_t(setBase(s) + k), setWordValue(s, k));
        for (int r = 1130; r <= 1166; ++r) sim.setReg(uint16_t(r), uint16_t(0x1000 + r - 1130));
        sim.setReg(1, 3);
        lqtest::addDevice(sim, 2, OneSetUnit());
    }
    void changeTo(const Way& way, const char* address) {
        if (way.whileConnected)
            main->txtEnd->setText(address);
        else
            lqtest::reconnect(main.data(), address);
    }
    static QStringList filled(const lq::Form* page, const QString& pattern) {
        QStringList out;
        for (const QLineEdit* b : page->findChildren<QLineEdit*>())
            if (b->objectName().contains(QRegularExpression(pattern)) && !b->text().isEmpty()) out << b->objectName();
        out.sort();
        return out;
    }
};

// Rows 2 and 3 of "Other Measurements" (sets) and "Self-Diagnostic" (modules) after a change
// from a three-set unit to a one-set unit: emptied; row 1 shows the second unit's words. The
// page learns the count itself only when the main window's was read from another unit.
TEST_F(OtherUnit, RowsOfSetsTheUnitDoesNotHaveAreEmptied) {
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        main->txtEnd->setText("1");
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        main->txtRetry->setText("1");
        auto* other = openQuiet<lq::frmOther>();
        auto* ad = openQuiet<lq::frmAD>();
        other->Timer1->fire();
        ad->Timer1->fire();
        ASSERT_EQ(filled(other, "C[23]").size(), 2u * 14);
        ASSERT_EQ(filled(ad, "MM[23]").size(), 2u * 6);

        ASSERT_NO_FATAL_FAILURE(changeTo(way, "2"));
        sim.clearLog();
        other->Timer1->fire();
        ad->Timer1->fire();
        EXPECT_EQ(filled(other, "C[23]"), QStringList{});
        EXPECT_EQ(filled(ad, "MM[23]"), QStringList{});
        EXPECT_EQ(other->C[0].VFT[0]->text(), lq::FormatScaled(20008, 10));
        EXPECT_EQ(ad->MM[0].Erros->text(), lq::FormataHex(0x2000 + 15));
        const std::vector<Req> counted = {{3, 6, 1}, {3, 1008, 34}, {3, 1094, 39}, {3, 1, 1},
                                          {3, 6, 1}, {3, 1130, 1}, {3, 1145, 22}};
        const std::vector<Req> known = {{3, 1008, 34}, {3, 1094, 39}, {3, 1, 1}, {3, 1130, 1}, {3, 1145, 22}};
        EXPECT_EQ(requestList(), way.whileConnected ? counted : known);

        // Each page counts once for the unit.
        sim.clearLog();
        other->Timer1->fire();
        ad->Timer1->fire();
        EXPECT_EQ(requestList(), known);
        for (auto* p : std::initializer_list<lq::Form*>{other, ad}) delete p;
        main->cmdAtivar_Click();
    }
}

// A unit that does not answer: every box of every status page is emptied at the first tick
// on it, nothing of the unit before stays; back at the first unit the rows fill again.
TEST_F(OtherUnit, NothingOfTheUnitBeforeStaysOverAUnitThatDoesNotAnswer) {
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        main->txtEnd->setText("1");
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        main->txtRetry->setText("1");
        std::vector<lq::Form*> pages = {openQuiet<lq::frmOther>(), openQuiet<lq::frmAD>(), openQuiet<lq::frmInfo>()};
        auto fire = [&] {
            for (lq::Form* p : pages) static_cast<lq::StatusPage*>(p)->Timer1->fire();
        };
        fire();
        for (lq::Form* p : pages) ASSERT_FALSE(filled(p, ".").isEmpty());

        if (way.whileConnected) {
            main->txtEnd->setText("3");
        } else {
            // Connect itself fails at an address nobody answers: the cable moved to a unit
            // that stops answering right after Connect.
            ASSERT_NO_FATAL_FAILURE(lqtest::reconnect(main.data(), "2"));
            sim.removeSlave(2);
        }
        fire();
        for (lq::Form* p : pages) EXPECT_EQ(filled(p, "."), QStringList{}) << p->objectName().toStdString();
        EXPECT_EQ(main->lblComm->text(), "ERROR");

        if (!way.whileConnected) lqtest::addDevice(sim, 2, OneSetUnit());
        // The first read after silent ones takes a second attempt (its reply cannot be told
        // from theirs).
        main->txtRetry->setText("5");
        ASSERT_NO_FATAL_FAILURE(changeTo(way, way.whileConnected ? "1" : "2"));
        fire();
        const int rows = way.whileConnected ? 3 : 1;
        EXPECT_EQ(filled(pages[0], "txtVFTC").size(), size_t(3 * rows));
        EXPECT_EQ(filled(pages[1], "^txtErrosMM").size(), size_t(rows));
        EXPECT_EQ(filled(pages[2], "txtFwMM").size(), 3u);  // every module row, whatever the sets
        for (lq::Form* p : pages) delete p;
        main->cmdAtivar_Click();
    }
}

}  // namespace
