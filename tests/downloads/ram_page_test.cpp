// The memory page: controls, load, freeze, the wait for the sample bank, restore, the hidden
// toggles, the route choice and the administrator key, against the simulated modules.
#include "ram_fixture.h"
#include "common/Input.h"

#include "main/PageManager.h"
#include "main/Services.h"
#include "platform/Colour.h"
#include "platform/Dialogs.h"
#include "platform/VbTimer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <functional>
#include <rtuwire.h>

using namespace lq;
using namespace ramtest;

namespace {

using Strings = std::vector<std::string>;

// Expected text after an ADC freeze. The controls go straight to Frozen, with no wait.
const QString kFreezeAdc =
    "Freeze command sent successfully.\rWAIT FOR 2 MIN, check if self diagnostic is active and press download. "
    "If error disappear, please press Restore, wait for an active error and press Freeze again.";
// Expected text after a RAM bank freeze. The controls then go to Waiting until the wait's tick
// sees the sample counter move.
const QString kFreezeBank = "Freeze command sent successfully.\rPlease wait a few seconds before downloading.";
// Expected text when a tick of the wait finds the counter changed from the value kept at freeze.
// The controls then go to Frozen.
const QString kNowDownload =
    "Now you can press the download button.\rCheck if self diagnostic is active and press download. If error "
    "disappear, please press Restore, wait for an active error and press Freeze again.";

// Expected text when the load cannot read module 1's control word, whether every retry failed or
// the retry count is zero.
const QString kLoadUnread =
    "Error reading registers\rThe control word of MM 1 could not be read through the QV-HMI. To read it again: close "
    "this page, press Disconnect, then Connect, and open this page again.";

using lqtest::key;
using lqtest::typeKeys;

// One enabled flag per control, the wait timer among them, so a whole page state can be compared
// in one call.
struct Buttons { bool freeze, gerar, restore, mmEnd, wait; };

// Adds state and dialog checks to the fixture's page, simulated line, memory and dialog log.
class RamPage : public RamTest {
protected:
    Buttons buttons() const {
        return {page->cmdFreeze->isEnabled(), page->cmdGerar->isEnabled(), page->cmdRestore->isEnabled(),
                page->txtMMEnd->isEnabled(), page->tmrWait->enabled()};
    }
    void expectState(Buttons b) {
        const Buttons s = buttons();
        EXPECT_EQ(s.freeze, b.freeze);
        EXPECT_EQ(s.gerar, b.gerar);
        EXPECT_EQ(s.restore, b.restore);
        EXPECT_EQ(s.mmEnd, b.mmEnd);
        EXPECT_EQ(s.wait, b.wait);
    }
    // The ASSERT stops only this helper when no dialog was shown, so back() is never read on an
    // empty list; the calling test goes on.
    void expectLastMessage(const QString& text, const QString& title, MsgIcon icon) {
        ASSERT_FALSE(dialogs->shown.empty());
        EXPECT_EQ(dialogs->shown.back().text, text);
        EXPECT_EQ(dialogs->shown.back().title, title);
        EXPECT_EQ(dialogs->shown.back().icon, icon);
    }
    // Idle: only Freeze and the module box are enabled.
    static constexpr Buttons kIdle{true, false, false, true, false};
    // Waiting: only the wait timer runs, so no button can be pressed while the counter is watched.
    static constexpr Buttons kWaiting{false, false, false, false, true};
    // Frozen: Download and Restore are enabled; the module box is locked so the frozen module
    // cannot change.
    static constexpr Buttons kFrozen{false, true, true, false, false};
    // Frozen as found by the load: like Frozen, except the module box stays enabled.
    static constexpr Buttons kFrozenAtLoad{false, true, true, true, false};
};

// Defaults at load: route via QV-HMI, ADC mode, module 1, a 1000 ms wait interval, and both
// toggles hidden and disabled.
TEST_F(RamPage, ControlsAtLoad) {
    openPage();
    EXPECT_EQ(page->windowTitle(), "QV-MM Internal Memory Access");
    EXPECT_TRUE(page->optIHM->isChecked());
    EXPECT_EQ(page->optIHM->text(), "Via QV-HMI");
    EXPECT_EQ(page->optModulo->text(), "Via QV-MM");
    EXPECT_TRUE(page->optADC->isChecked());
    EXPECT_EQ(page->optADC->text(), "ADC");
    EXPECT_EQ(page->optMedias->text(), "RAM Bank");
    EXPECT_EQ(page->txtMMEnd->text(), "1");
    EXPECT_EQ(page->cmdFreeze->text(), "Freeze");
    EXPECT_EQ(page->cmdGerar->text(), "Download");
    EXPECT_EQ(page->cmdRestore->text(), "Restore");
    EXPECT_EQ(page->cmdProcurar->text(), "Browse...");
    EXPECT_EQ(page->lblNDJ->text(), "");
    EXPECT_TRUE(page->txtCaminho->isReadOnly());
    EXPECT_EQ(backColor(page->txtCaminho), vbWhite);
    EXPECT_EQ(foreColor(page->txtMMEnd), vbBlue);
    EXPECT_EQ(page->tmrWait->interval(), 1000);
    for (QPushButton* t : {page->cmdPararRAMADC, page->cmdPararRAMAvg}) {
        EXPECT_TRUE(t->isHidden());
        EXPECT_FALSE(t->isEnabled());
    }
    EXPECT_EQ(page->cmdPararRAMADC->text(), "ADC Continue RAM");
    EXPECT_EQ(page->cmdPararRAMAvg->text(), "Avg. Continue RAM");
    QStringList labels;
    for (QLabel* l : page->findChildren<QLabel*>()) labels << l->text();
    EXPECT_TRUE(labels.contains("MM Address:"));
    EXPECT_TRUE(labels.contains("Store Database in:"));
}

// Not connected: nothing is sent, Idle, and closing the page starts the main poll all the same.
TEST_F(RamPage, LoadWhileNotConnected) {
    // The main poll is turned off first, so the check after close shows that the page's close
    // turned it back on.
    main->Timer->setEnabled(false);
    sim.clearLog();
    openPage();
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_TRUE(dialogs->shown.empty());
    expectState(kIdle);
    EXPECT_TRUE(page->Caminho.isEmpty());
    page->close();
    EXPECT_TRUE(main->Timer->enabled());
}

// Bits 0x0020 and 0x0040 each count as frozen. 0xFF9F has every bit but those two, so it loads as
// Idle. Module 2's word never decides the state.
TEST_F(RamPage, LoadReadsModuleOnesControlWord) {
    struct Row { uint16_t control; bool frozen; };
    for (Row r : {Row{0x0000, false}, Row{0x0020, true}, Row{0x0040, true}, Row{0xFF9F, false}}) {
        SCOPED_TRACE(r.control);
        if (!main->PortaAberta) {
            ASSERT_NO_FATAL_FAILURE(connectQuiet());
        }
        memory->setControl(1, r.control);
        memory->setControl(2, 0x0060);  // not seen: the load reads module 1 only
        sim.clearLog();
        openPage();
        // A single read, with no retry, and the main poll is stopped while the page is open.
        EXPECT_EQ(log(), (Strings{"9:r208"}));
        EXPECT_FALSE(main->Timer->enabled());
        EXPECT_EQ(page->Caminho, folder.path() + "/");
        expectState(r.frozen ? kFrozenAtLoad : kIdle);
        page->close();
        EXPECT_TRUE(main->Timer->enabled());
        // Runs pending deferred deletions, so the closed page is gone before the next row opens
        // another.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(RamPage, LoadReadFailsOrRetryCountZero) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    // The fault hits every read of register 208. With a retry count of 2 the log holds two
    // requests, one per attempt.
    sim.addFault({3, 208, 208}, {hmisim::FaultKind::Exception, 0, 2});
    memory->setControl(1, 0x0040);
    main->txtRetry->setText("2");
    openPage();
    EXPECT_EQ(log().size(), 2u);  // every attempt
    expectLastMessage(kLoadUnread, "Error", MsgIcon::Warning);
    expectState(kIdle);
    // Deleting the page lets the next openPage build a fresh one and run its load again.
    delete page.data();
    sim.clearFaults();
    sim.clearLog();
    // A retry count of zero makes no attempt at all, yet gives the same message.
    main->txtRetry->setText("0");
    openPage();
    EXPECT_TRUE(sim.requests().empty());
    expectLastMessage(kLoadUnread, "Error", MsgIcon::Warning);
    // The way the message gives, with a retry count that lets it work.
    delete page.data();
    // The fault was cleared above. So the disconnect, connect and reopen that the message asks for
    // read 0x0040 and give FrozenAtLoad, with no dialog.
    main->txtRetry->setText("5");
    main->cmdAtivar_Click();  // Disconnect
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    openPage();
    EXPECT_TRUE(dialogs->shown.empty());
    expectState(kFrozenAtLoad);
}

// Module 2, both routes: Freeze of the RAM bank and Restore send exactly these requests.
TEST_F(RamPage, FreezeBankAndRestoreOfModuleTwoByRoute) {
    struct Row { bool viaModulo; Strings freeze, restore; };
    const std::vector<Row> rows = {
        {false, {"9:r1083", "9:r209", "9:w209=35"}, {"9:r209", "9:w209=3"}},
        {true, {"2:r1030", "2:r30", "2:w30=35"}, {"2:r30", "2:w30=3"}},
    };
    ASSERT_NO_FATAL_FAILURE(openConnected());
    mode(false);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.viaModulo);
        memory->setControl(2, 0x0003);
        memory->setCounter(2, 40000);
        route(r.viaModulo, 2);
        sim.clearLog();
        dialogs->clear();
        page->cmdFreeze_Click();
        EXPECT_EQ(log(), r.freeze);
        // namostra keeps the counter read at freeze; the wait compares later reads against it.
        EXPECT_EQ(page->namostra, 40000);
        expectLastMessage(kFreezeBank, "OK", MsgIcon::Information);
        expectState(kWaiting);
        EXPECT_EQ(memory->control(2), 0x0023);
        // Stops the wait and enables Restore by hand, as the wait's end would, so Restore runs
        // from a frozen state.
        page->tmrWait->setEnabled(false);
        page->cmdRestore->setEnabled(true);
        sim.clearLog();
        page->cmdRestore_Click();
        EXPECT_EQ(log(), r.restore);
        expectLastMessage("IM restored successfully.", "OK", MsgIcon::Information);
        expectState(kIdle);
        EXPECT_EQ(memory->control(2), 0x0003);
    }
}

// The ADC freeze reads no counter and sets only 0x40, so 0x0003 is written back as 67 (0x0043).
TEST_F(RamPage, FreezeAdcAndRestoreKeepOtherBits) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    memory->setControl(1, 0x0003);
    page->cmdFreeze_Click();
    EXPECT_EQ(log(), (Strings{"9:r208", "9:w208=67"}));  // 0x0043
    expectLastMessage(kFreezeAdc, "OK", MsgIcon::Information);
    expectState(kFrozen);
    sim.clearLog();
    page->cmdRestore_Click();
    EXPECT_EQ(log(), (Strings{"9:r208", "9:w208=3"}));
    expectState(kIdle);
    // Restore clears both bits whichever was set.
    memory->setControl(1, 0xFFFF);
    sim.clearLog();
    page->cmdRestore_Click();
    EXPECT_EQ(log(), (Strings{"9:r208", "9:w208=65439"}));  // 0xFF9F
}

// A read that gives an exception or a bad CRC, or a write that fails: the Freeze error and no
// (further) write; the controls keep their state.
TEST_F(RamPage, FreezeAndRestoreErrors) {
    // Faults on the read stop before any write. The silent write is tried once per retry, so a
    // retry count of 2 gives 2 writes. Either way, one dialog only.
    struct Row { const char* what; hmisim::Match match; hmisim::Fault fault; size_t writes; };
    const std::vector<Row> rows = {
        {"exception", {3, 208, 208}, {hmisim::FaultKind::Exception, 0, 4}, 0},
        {"bad CRC", {3, 208, 208}, {hmisim::FaultKind::BadCrc}, 0},
        {"write silent", {6, 208, 208}, {hmisim::FaultKind::Silence, 0, 1, 0, 0, false}, 2},
    };
    ASSERT_NO_FATAL_FAILURE(openConnected());
    main->txtRetry->setText("2");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        memory->setControl(1, 0x0003);
        sim.addFault(r.match, r.fault);
        sim.clearLog();
        dialogs->clear();
        page->cmdFreeze_Click();
        size_t writes = 0;
        for (const auto& q : sim.requests()) writes += q.function == 6;
        EXPECT_EQ(writes, r.writes);
        EXPECT_EQ(memory->control(1), 0x0003);
        ASSERT_EQ(dialogs->shown.size(), 1u);
        expectLastMessage("Freeze error! Please try again.", "Error", MsgIcon::Warning);
        expectState(kIdle);
        // Restore from Frozen fails the same way and stays Frozen.
        page->cmdFreeze->setEnabled(false);
        page->cmdGerar->setEnabled(true);
        page->cmdRestore->setEnabled(true);
        page->txtMMEnd->setEnabled(false);
        dialogs->clear();
        page->cmdRestore_Click();
        expectLastMessage("Restore error! Please try again.", "Error", MsgIcon::Warning);
        expectState(kFrozen);
        // Clears the faults and returns the controls to Idle for the next row.
        sim.clearFaults();
        page->txtMMEnd->setEnabled(true);
        page->cmdFreeze->setEnabled(true);
        page->cmdGerar->setEnabled(false);
        page->cmdRestore->setEnabled(false);
    }
    // Bank mode: a counter read that fails stops before the control word.
    mode(false);
    // Silence on the counter read: every logged request is that read, so the control word is never
    // read or written.
    sim.addFault({3, 1040, 1040}, {hmisim::FaultKind::Silence});
    sim.clearLog();
    page->cmdFreeze_Click();
    for (const auto& q : sim.requests()) EXPECT_EQ(q.start, 1040);
    expectLastMessage("Freeze error! Please try again.", "Error", MsgIcon::Warning);
}

// On the line a failed download closed, trying again cannot work: the Freeze and Restore
// errors give the steps that do, and they work when taken.
TEST_F(RamPage, FreezeAndRestoreErrorsOnAClosedLine) {
    // Module 2 via QV-MM in ADC mode, then the port is closed the way a failed download leaves it.
    ASSERT_NO_FATAL_FAILURE(openConnected());
    route(true, 2);
    mode(true);
    close_comm();  // as a failed download leaves it
    lq::PortaFechada();
    // In arg(button, what), %1 takes the button and %2 the verb. So steps("freeze", "Freeze")
    // starts "Freeze error!" and asks "To freeze: ..." then "press Freeze."
    const auto steps = [](const char* what, const char* button) {
        return QString("%1 error! Please try again.\rThe serial port was closed by a failed download. To %2: close "
                       "this page, press Disconnect, then Connect, open this page again, type 2 in \"MM Address:\", "
                       "select \"Via QV-MM\" and press %1.")
            .arg(button, what);
    };
    page->cmdFreeze_Click();
    expectLastMessage(steps("freeze", "Freeze"), "Error", MsgIcon::Warning);
    page->cmdRestore_Click();
    expectLastMessage(steps("restore", "Restore"), "Error", MsgIcon::Warning);
    // On the closed line, neither click sends a request.
    EXPECT_TRUE(sim.requests().empty());

    page->close();
    delete page.data();
    // Takes the message's steps for real. The last click goes through the button itself, and the
    // freeze sets 0x40 on module 2.
    main->cmdAtivar_Click();  // Disconnect
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    openPage();
    page->txtMMEnd->setText("2");
    page->optModulo->click();
    dialogs->clear();
    page->cmdFreeze->click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{kFreezeAdc});
    EXPECT_EQ(memory->control(2) & 0x40, 0x40);
}

// With an empty module box, Freeze and Restore warn. The route click and the toggle say nothing,
// nothing is sent and the state stays Idle.
TEST_F(RamPage, EmptyModuleNumber) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    page->txtMMEnd->setText("");
    for (auto click : {&frmDownloadRAM::cmdFreeze_Click, &frmDownloadRAM::cmdRestore_Click,
                       &frmDownloadRAM::optModulo_Click, &frmDownloadRAM::cmdPararRAMADC_Click}) {
        dialogs->clear();
        (page->*click)();
        if (!dialogs->shown.empty())
            expectLastMessage("Please type the MM address.", "Warning", MsgIcon::Information);
    }
    // Dialogs are cleared before each click, so this sees only the toggle's click.
    EXPECT_EQ(dialogs->messages().size(), 0u);  // the last two show nothing
    EXPECT_TRUE(sim.requests().empty());
    expectState(kIdle);
}

// The module number takes "1", "2", "3" or nothing, typed or pasted.
TEST_F(RamPage, ModuleNumberBox) {
    openPage();
    page->show();
    QLineEdit* box = page->txtMMEnd;
    box->setFocus();
    box->selectAll();
    typeKeys(box, "4a0");
    EXPECT_EQ(box->text(), "1");
    key(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), "");
    typeKeys(box, "32");
    EXPECT_EQ(box->text(), "3");
    // Each paste would replace the selected "3". "12" is too long, "x" and " 2" are not digits,
    // and "4" is out of range, so all are refused; "2" is accepted.
    for (const char* pasted : {"12", "x", " 2", "4"}) {
        box->selectAll();
        box->insert(pasted);
        EXPECT_EQ(box->text(), "3") << pasted;
    }
    box->selectAll();
    box->insert("2");
    EXPECT_EQ(box->text(), "2");
}

// Any change to the counter ends the wait, including a wrap from 65535 to 0.
TEST_F(RamPage, WaitForTheBankCounter) {
    struct Row { uint16_t before, after; };
    ASSERT_NO_FATAL_FAILURE(openConnected());
    mode(false);
    memory->setFreezeDelay(-1);
    for (Row r : {Row{40000, 40001}, Row{65535, 0}}) {
        SCOPED_TRACE(r.before);
        memory->setControl(1, 0);
        memory->setCounter(1, r.before);
        page->cmdFreeze_Click();
        ASSERT_EQ(page->namostra, r.before);
        expectState(kWaiting);
        // Unchanged, a failed read, "ADC" selected: the wait goes on.
        dialogs->clear();
        // Ticks that keep waiting: an unchanged counter, a failed counter read with the counter
        // already changed, and ADC selected, which sends nothing at all.
        page->tmrWait_Timer();
        sim.addFault({3, 1040, 1040}, {hmisim::FaultKind::BadCrc});
        memory->setCounter(1, r.after);
        page->tmrWait_Timer();
        sim.clearFaults();
        mode(true);
        sim.clearLog();
        page->tmrWait_Timer();
        EXPECT_TRUE(sim.requests().empty());
        EXPECT_TRUE(dialogs->shown.empty());
        expectState(kWaiting);
        mode(false);
        // Back in bank mode, the read sees the changed counter: the message, then Frozen.
        page->tmrWait_Timer();
        expectLastMessage(kNowDownload, "OK", MsgIcon::Information);
        expectState(kFrozen);
        // Restore clears the bank bit, so the next row freezes from control 0 again.
        page->cmdRestore_Click();
    }
}

// The simulated module moves its counter once, on the second read after the freeze.
TEST_F(RamPage, WaitEndsWhenTheModuleCountsOnceMore) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    mode(false);
    route(true, 3);
    memory->setCounter(3, 32767);
    page->cmdFreeze_Click();
    page->tmrWait_Timer();
    expectState(kWaiting);
    page->tmrWait_Timer();
    expectState(kFrozen);
    EXPECT_EQ(memory->counter(3), 32768);
    EXPECT_EQ(log(), (Strings{"3:r1030", "3:r30", "3:w30=32", "3:r1030", "3:r1030"}));
}

// Each caption names the action its click will take. With 0x0040, ADC offers "Continue" and Avg,
// whose bit 0x20 is clear, offers "Stop".
TEST_F(RamPage, HiddenTogglesAndRouteCaptions) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    main->txtRetry->setText("1");
    patientLine();
    memory->setControl(1, 0x0040);
    page->optModulo->setChecked(true);
    page->optModulo_Click();
    EXPECT_EQ(log(), (Strings{"1:r30"}));
    EXPECT_EQ(page->cmdPararRAMADC->text(), "ADC Continue RAM");
    EXPECT_EQ(page->cmdPararRAMAvg->text(), "Avg. Stop RAM");
    sim.clearLog();
    // Each click reads the control word again before writing, hence the read before every write in
    // the log.
    page->cmdPararRAMADC_Click();  // "Continue": clear bit 6
    page->cmdPararRAMAvg_Click();  // "Stop": set bit 5
    EXPECT_EQ(log(), (Strings{"1:r30", "1:w30=0", "1:r30", "1:w30=32"}));
    EXPECT_EQ(page->cmdPararRAMADC->text(), "ADC Stop RAM");
    EXPECT_EQ(page->cmdPararRAMAvg->text(), "Avg. Continue RAM");
    // A failed write keeps the caption; a failed route read changes nothing.
    sim.addFault({6, 30, 30}, garbled());
    page->cmdPararRAMADC_Click();
    EXPECT_EQ(page->cmdPararRAMADC->text(), "ADC Stop RAM");
    sim.clearFaults();
    memory->setControl(1, 0x0020);
    // A failed read on the route change leaves both captions and shows no dialog. The next good
    // read of 0x0020 gives ADC "Stop" and Avg "Continue".
    sim.addFault({3, 208, 208}, garbled());
    page->optIHM->setChecked(true);
    page->optIHM_Click();
    EXPECT_EQ(page->cmdPararRAMAvg->text(), "Avg. Continue RAM");
    EXPECT_TRUE(dialogs->shown.empty());
    sim.clearFaults();
    page->optIHM_Click();
    EXPECT_EQ(page->cmdPararRAMADC->text(), "ADC Stop RAM");
    EXPECT_EQ(page->cmdPararRAMAvg->text(), "Avg. Continue RAM");
}

// Shift+F12 alone, whichever control has the focus, sets the administrator mode.
TEST_F(RamPage, AdministratorKey) {
    openPage();
    page->show();
    page->txtMMEnd->setFocus();
    QApplication::setActiveWindow(page);
    key(page->txtMMEnd, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
    key(page->txtMMEnd, Qt::Key_F12);
    EXPECT_FALSE(page->flagAdminMode);
    key(page->txtMMEnd, Qt::Key_F12, Qt::ShiftModifier);
    EXPECT_TRUE(page->flagAdminMode);
    EXPECT_EQ(backColor(page->txtCaminho), 0x00C0FFC0u);
    EXPECT_EQ(page->txtMMEnd->text(), "1");
}

// The main window runs the page through the modal runner. activated() shows the configured "LOG
// Path", and once the page closes the main poll runs again.
TEST_F(RamPage, OpenedFromTheMainWindowAndFolderShown) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    main->Configu.setField("LOG Path", outDir());
    QString shown;
    // The runner gets the form in place of a modal run, so the lambda calls activated() itself
    // before reading the path box.
    lq::setModalRunner([&](lq::Form* f) {
        modals << f->objectName();
        auto* p = qobject_cast<frmDownloadRAM*>(f);
        ASSERT_NE(p, nullptr);
        p->activated();
        shown = p->txtCaminho->text();
        f->close();
    });
    main->cmdDownloadRAM_Click();
    EXPECT_EQ(modals, QStringList{"frmDownloadRAM"});
    EXPECT_EQ(shown, outDir());
    EXPECT_TRUE(main->Timer->enabled());
}

}  // namespace

// "Via QV-MM" to a module number equal to the QV-HMI's address (its low byte, as sent) would
// reach the QV-HMI itself: every click is refused before anything is sent, naming both.
TEST_F(RamPage, ModuleAtTheHmisOwnAddressIsRefused) {
    memory->setControl(3, 0x0040);
    ASSERT_NO_FATAL_FAILURE(openConnected());
    route(true, 3);
    const auto refusal = [](int hmi) {
        return QString("\"Via QV-MM\" cannot reach MM 3: the QV-HMI answers at the same address (%1).\rNothing was "
                       "sent. Choose \"Via QV-HMI\" to reach MM 3 through the QV-HMI.")
            .arg(hmi);
    };
    struct Click {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Click> clicks = {
        {"route", [this] { page->optModulo_Click(); }},
        {"freeze", [this] { page->cmdFreeze_Click(); }},
        {"restore", [this] { page->cmdRestore_Click(); }},
        {"download", [this] { page->cmdGerar_Click(); }},
        {"toggle", [this] { page->cmdPararRAMADC_Click(); }},
    };
    for (const char* address : {"3", "259"}) {
        main->txtEnd->setText(address);
        for (const Click& c : clicks) {
            SCOPED_TRACE(std::string(address) + " " + c.what);
            // Each click starts with Freeze enabled, so one click's state cannot hide the next
            // one's refusal.
            page->cmdFreeze->setEnabled(true);
            sim.clearLog();
            dialogs->clear();
            c.run();
            EXPECT_TRUE(sim.requests().empty());
            EXPECT_EQ(dialogs->messages(), std::vector<QString>{refusal(3)});
            EXPECT_EQ(dialogs->shown.back().icon, MsgIcon::Warning);
        }
    }
    // The wait's tick sends nothing either, and says nothing.
    sim.clearLog();
    dialogs->clear();
    // In bank mode too, the tick is refused silently. Control 0x0040 is untouched, no output file
    // was written and "LOG Path" was never set.
    page->optMedias->setChecked(true);
    page->tmrWait_Timer();
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(memory->control(3), 0x0040);
    EXPECT_TRUE(outFiles().isEmpty());
    EXPECT_TRUE(main->Configu.field("LOG Path").isEmpty());
    // Another address: the same clicks reach the module.
    main->txtEnd->setText(QString::number(kHmi));
    page->cmdRestore_Click();
    EXPECT_EQ(log(), (Strings{"3:r30", "3:w30=0"}));
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"IM restored successfully."});
}
