// A download reads the unit it began with to its end, and its files carry that unit's address:
// an address typed while it runs (handled in one of its pumps) stays in the box and counts from
// the next click.
#include "ram_fixture.h"

#include "common/Input.h"
#include "common/PumpProbe.h"
#include "downloads/OutputFiles.h"
#include "downloads/frmLOGKZ.h"

#include <QCheckBox>
#include <QFileInfo>
#include <hmisim/Banks.h>
#include <hmisim/Log.h>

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
    // and the selection and the control word read back after the last sample
    EXPECT_EQ(sim.requestCount(), 2u + 4u * 21u + 2u);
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

// The events and banks download, address 7 typed at its first pump: every bank read goes to
// slave 1 and the dated copy is named after it.
class BanksDownloadDevice : public lqtest::Harness {
protected:
    void TearDown() override {
        delete page.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        lq::setClockHook({});
        lqtest::Harness::TearDown();
    }
    QTemporaryDir out;
    QPointer<lq::frmLOGKZ> page;
};

TEST_F(BanksDownloadDevice, AnAddressTypedDuringTheRunChangesNeitherItsReadsNorItsCopysName) {
    lq::setClockHook([] { return QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9)); });
    stopMainTimersAtConnect = true;
    hmisim::writeLogEnd(sim, hmisim::kLogFirst);
    hmisim::addBankWindows(sim);
    hmisim::fillHmiBank(sim, false, 3, [](int s) { return hmisim::bankRecord({0, 0, uint16_t(s), 3000, 0, 0, 0}); });
    ASSERT_TRUE(out.isValid());
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page = new lq::frmLOGKZ();
    page->load();
    page->Form_Activate();
    page->txtCaminho->setText(out.path() + "/");
    page->chkRef3->setChecked(true);
    page->txtAmRef3->setText("2598");
    lqtest::PumpProbe probe(sim, main);
    probe.state().action = [this](int pass) {
        if (pass != 0) return;
        main->txtEnd->setFocus();
        main->txtEnd->selectAll();
        lqtest::typeKeys(main->txtEnd, "7");
        main->txtEnd_LostFocus();
    };
    page->cmdGerar2_Click();
    probe.state().action = nullptr;
    EXPECT_EQ(main->txtEnd->text(), "7");
    ASSERT_FALSE(sim.requests().empty());
    for (const auto& r : sim.requests()) EXPECT_EQ(r.slave, 1) << Texto(r);
    const QString name = "Banks_" + lq::TextoData() + "_" + lq::TextoHora() + "_End1.mdb";
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{name});
    ASSERT_EQ(dialogs->messages().size(), 1u);
    EXPECT_TRUE(dialogs->messages()[0].startsWith("File generated successfully.")) << dialogs->messages()[0].toStdString();
    EXPECT_FALSE(dialogs->messages()[0].contains("(ERROR)")) << dialogs->messages()[0].toStdString();
}

}  // namespace
