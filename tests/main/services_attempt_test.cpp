// What follows each attempt of a request (nothing, a pause, a pause and a pump), and the
// copy of a read's words before its pause or pump.
#include "common/Harness.h"
#include "common/PumpProbe.h"
#include "main/Services.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace lq;

namespace {

class Attempts : public lqtest::Harness {};

TEST_F(Attempts, PauseAndPumpAfterEveryAttempt) {
    ASSERT_NO_FATAL_FAILURE(connect());
    sim.setRegs(300, {11, 22, 33});
    sim.setRegs(400, {0xBEEF, 0xBEEF, 0xBEEF});
    main->Timer->setEnabled(false);
    main->txtRetry->setText("3");
    struct Row { AposTentativa after; std::vector<uint32_t> sleeps; size_t pumps; };
    for (const Row& r : {Row{AposTentativa::Nada, {}, 0}, Row{AposTentativa::Pausa, {50, 50}, 0},
                         Row{AposTentativa::PausaEBombeia, {50, 50}, 2}}) {
        SCOPED_TRACE(int(r.after));
        sleeps.clear();
        sim.clearLog();
        sim.faultNext(1, {hmisim::FaultKind::BadCrc});
        lqtest::PumpProbe probe(sim, main);
        // Another window's read in every pump replaces the library's reply.
        probe.state().action = [](int) { ReadRequest(1, 400, 3); };
        uint16_t words[3] = {};
        ASSERT_TRUE(LeRegistros(1, 300, 3, words, r.after));
        EXPECT_EQ(words[0], 11);
        EXPECT_EQ(words[2], 33);
        EXPECT_EQ(sleeps, r.sleeps);
        // One pass of the pump per attempt (a loaded machine can give a pump two passes).
        if (r.pumps == 0)
            EXPECT_TRUE(probe.state().at.empty());
        else
            EXPECT_GE(probe.state().at.size(), r.pumps);
        sleeps.clear();
        EXPECT_EQ(EscreveRegistro(1, 310, 7, r.after), 1);
        EXPECT_EQ(sleeps.size(), r.sleeps.size() / 2);
        EXPECT_EQ(sim.reg(310), 7);
    }
    // A count of 0 makes no attempt and no pause; the broadcast address is never sent to.
    main->txtRetry->setText("0");
    sleeps.clear();
    sim.clearLog();
    uint16_t w = 0;
    EXPECT_FALSE(LeRegistros(1, 300, 1, &w, AposTentativa::Pausa));
    main->txtRetry->setText("2");
    EXPECT_NE(EscreveRegistro(256, 300, 1, AposTentativa::Pausa), 1);
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{50, 50}));
    EXPECT_TRUE(sim.requests().empty());
}

}  // namespace
