// The address box shows the unit every next request goes to: a return from another window
// never puts the stored address back over the one typed; the stored one shows at start.
#include "common/Harness.h"
#include "common/Input.h"
#include "common/TwoDevices.h"

#include <QLabel>

namespace {

class AddressBox : public lqtest::Harness {};

TEST_F(AddressBox, AReturnFromAPageKeepsTheAddressTyped) {
    sim.setReg(6, 3);
    lqtest::addDevice(sim, 2, {{6, {1, 6001, 401, 6002, 402, 6003, 403}}});
    ASSERT_NO_FATAL_FAILURE(connect());
    main->Timer->setEnabled(false);
    main->txtEnd->setFocus();
    main->txtEnd->selectAll();
    lqtest::typeKeys(main->txtEnd, "2");
    main->txtEnd_LostFocus();
    activateMain();
    EXPECT_EQ(main->txtEnd->text(), "2");

    // The live view reads the unit typed, and shows its values.
    sim.clearLog();
    main->Timer_Timer();
    ASSERT_FALSE(sim.requests().empty());
    for (const auto& r : sim.requests()) EXPECT_EQ(r.slave, 2) << r.start;
    EXPECT_EQ(main->lblComm->text(), "OK");
    activateMain();
    EXPECT_EQ(main->txtEnd->text(), "2");

    // Connect stores it; the next start shows it.
    main->cmdAtivar_Click();
    sim.clearLog();
    ASSERT_NO_FATAL_FAILURE(connect());
    for (const auto& r : sim.requests()) EXPECT_EQ(r.slave, 2) << r.start;
    restartProgram();
    EXPECT_EQ(main->txtEnd->text(), "2");
}

}  // namespace
