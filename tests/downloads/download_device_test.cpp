// A memory download reads the unit it began with to its end: an address typed while it runs
// (handled in one of its pumps) stays in the box and counts from the next click.
#include "ram_fixture.h"

#include "common/Input.h"
#include "common/PumpProbe.h"
#include "downloads/OutputFiles.h"

#include <QFileInfo>

namespace {

using namespace ramtest;

class DownloadDevice : public RamTest {};

TEST_F(DownloadDevice, AnAddressTypedDuringTheDownloadCountsFromTheNextClick) {
    for (int m = 1; m <= 3; ++m) memory->setControl(m, 0x0060);
    ASSERT_NO_FATAL_FAILURE(openConnected());
    route(false, 2);
    mode(true);
    lqtest::PumpProbe probe(sim, main);
    probe.state().action = [this](int pass) {
        // In channel 0, between two blocks.
        if (pass != 3) return;
        main->txtEnd->setFocus();
        main->txtEnd->selectAll();
        lqtest::typeKeys(main->txtEnd, "7");
        main->txtEnd_LostFocus();
    };
    page->cmdGerar_Click();
    probe.state().action = nullptr;
    ASSERT_GT(probe.state().at.size(), 3u);
    EXPECT_EQ(main->txtEnd->text(), "7");
    for (const auto& r : sim.requests()) EXPECT_EQ(r.slave, kHmi) << Texto(r);
    EXPECT_EQ(sim.requestCount(), 2u + 4u * 21u);
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Download successful. Please press Restore."});
    const QString stamp = lq::iData(lq::Now()) + "_" + lq::iHora(lq::Now());
    EXPECT_EQ(ReadAll(folder.path() + "/ADC_" + stamp + ".csv"), ExpectedAdcCsv(2));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files),
              QStringList{"FILES_" + stamp + "_End" + QString::number(kHmi) + ".zip"});

    // Restore, the next step, goes to the unit typed (none answers there).
    main->txtRetry->setText("1");
    sim.clearLog();
    dialogs->clear();
    page->cmdRestore_Click();
    ASSERT_FALSE(sim.requests().empty());
    for (const auto& r : sim.requests()) EXPECT_EQ(r.slave, 7) << Texto(r);
    EXPECT_EQ(memory->control(2) & 0x0060, 0x0060);
}

}  // namespace
