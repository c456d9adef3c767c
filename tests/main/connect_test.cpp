// Connect, Disconnect, the checks of AbreCOM and the retry rule, against the simulated HMI.
#include "common/Harness.h"
#include "common/SystemInput.h"

#include "main/Services.h"
#include "platform/Colour.h"
#include "platform/ConfigDb.h"
#include "rtuwire.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <atomic>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using lqtest::Harness;
using Shown = lq::ScriptedDialogs::Shown;
using hmisim::Fault;
using hmisim::FaultKind;
using hmisim::Match;

class Connection : public Harness {
protected:
    // References of set s (0..2), phase p: capacitance x10 and tangent delta x1000.
    void seedReferences(int16_t sets) {
        sim.setReg(6, uint16_t(sets));
        std::vector<uint16_t> words(22);
        for (int i = 0; i < 22; ++i) words[i] = uint16_t(1000 + 100 * i + 7);
        words[0] = 987;   // C1 cap A: 98.7
        words[1] = 25;    // C1 tg A: 0.025
        words[2] = 20;    // C1 cap B: 2
        words[3] = 0;     // C1 tg B: 0
        words[19] = 12345;  // C3 tg B: 12.345
        sim.setRegs(7, words);
    }
    QString storedField(const char* name) {
        lq::ConfigDb db;
        if (!db.open(folder.path() + "/Config.mdb")) return "<no file>";
        return db.field(name);
    }
    void expectMessage(const QString& text, const QString& title, lq::MsgIcon icon) {
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].kind, Shown::Message);
        EXPECT_EQ(dialogs->shown[0].text, text);
        EXPECT_EQ(dialogs->shown[0].title, title);
        EXPECT_EQ(dialogs->shown[0].icon, icon);
        EXPECT_EQ(dialogs->shown[0].buttons, lq::MsgButtons::Ok);
    }
    void expectNotConnected() {
        EXPECT_EQ(main->cmdAtivar->text(), "Connect");
        EXPECT_FALSE(main->PortaAberta);
        EXPECT_FALSE(lq::Conectado());
        EXPECT_FALSE(main->Timer->enabled());
    }
};

// ---- AbreCOM checks -----------------------------------------------------------------

TEST_F(Connection, SettingsChecksComeInOrderAndSendNothing) {
    const std::vector<std::tuple<QString, QString, QString, bool>> cases = {
        // retry, timeout, message, focus on the retry box (else on the time-out box)
        {"0", "2000", "Number of try must be greater than 0.", true},
        {"-1", "2000", "Number of try must be greater than 0.", true},
        {"abc", "2000", "Number of try must be greater than 0.", true},
        {"", "2000", "Number of try must be greater than 0.", true},
        {"0", "99", "Number of try must be greater than 0.", true},  // retry is checked first
        {"5", "99", "Timeout least 100ms.", false},
        {"5", "abc", "Timeout least 100ms.", false},
        {"5", "99.9", "Timeout least 100ms.", false},
    };
    main->activateWindow();
    for (const auto& [retry, timeout, message, retryFocus] : cases) {
        SCOPED_TRACE(("retry '" + retry + "' timeout '" + timeout + "'").toStdString());
        dialogs->clear();
        main->txtRetry->setText(retry);
        main->txtTimeout->setText(timeout);
        main->cmdAtivar->setFocus();
        main->cmdAtivar_Click();
        expectMessage(message, "Info", lq::MsgIcon::Information);
        EXPECT_FALSE(main->TreeView1->isEnabled());
        QLineEdit* box = retryFocus ? main->txtRetry : main->txtTimeout;
        EXPECT_EQ(box->selectedText(), box->text());
        EXPECT_EQ(box->selectionStart(), box->text().isEmpty() ? -1 : 0);
        if (main->isActiveWindow()) {
            EXPECT_TRUE(box->hasFocus());
        }
        expectNotConnected();
    }
    EXPECT_EQ(sim.requestCount(), 0u);
    // The port was never opened: another program may take it.
    int fd = open(sim.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
}

TEST_F(Connection, LimitsOfRetryAndTimeoutAreAccepted) {
    seedReferences(1);
    main->txtTimeout->setText("100");
    main->txtRetry->setText("0.5");  // one attempt per request
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_EQ(sim.requestCount(), 2u);
    EXPECT_EQ(sim.lineSettings().baud, 9600u);
    EXPECT_EQ(sim.lineSettings().stopBits, 2);
    EXPECT_EQ(sim.lineSettings().dataBits, 8);
    EXPECT_FALSE(sim.lineSettings().parity);
}

TEST_F(Connection, TypedBaudRateIsUsedAsTyped) {
    seedReferences(1);
    main->cboBaudRate->setEditText("56000");
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_EQ(sim.lineSettings().baud, 56000u);
}

TEST_F(Connection, RefusedBaudRateFailsSilentlyAndReleasesThePort) {
    seedReferences(1);
    main->cboBaudRate->setEditText("abc");  // rate 0: refused by the library
    main->cmdAtivar_Click();
    EXPECT_TRUE(dialogs->shown.empty());
    expectNotConnected();
    EXPECT_EQ(sim.requestCount(), 0u);
    main->cboBaudRate->setEditText("19200");
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_EQ(sim.lineSettings().baud, 19200u);
}

TEST_F(Connection, PortAlreadyOpenMakesAbreCOMFailSilently) {
    main->PortaAberta = true;
    EXPECT_FALSE(main->AbreCOM());
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(sim.requestCount(), 0u);
}

TEST_F(Connection, PortHeldElsewhereThenFreed) {
    seedReferences(1);
    int fd = open(sim.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    main->cmdAtivar_Click();
    expectMessage("Error opening COM port. (1)\n" + QString::fromStdString(sim.path()), "Error",
                  lq::MsgIcon::Warning);
    expectNotConnected();
    EXPECT_EQ(sim.requestCount(), 0u);
    close(fd);

    dialogs->clear();
    ASSERT_NO_FATAL_FAILURE(connect());
}

TEST_F(Connection, MissingDeviceGivesOpenErrorNamingTheDevice) {
    setenv("RTUWIRE_COM1", (folder.path() + "/no-such-tty").toUtf8().constData(), 1);
    main->cmdAtivar_Click();
    expectMessage("Error opening COM port. (1)\n" + folder.path() + "/no-such-tty", "Error",
                  lq::MsgIcon::Warning);
    expectNotConnected();

    // Without a mapping, COM n is /dev/ttyS<n-1>.
    unsetenv("RTUWIRE_COM9");
    dialogs->clear();
    main->txtCOM->setText("9");
    if (access("/dev/ttyS8", F_OK) != 0) {
        main->cmdAtivar_Click();
        expectMessage("Error opening COM port. (1)\n/dev/ttyS8", "Error", lq::MsgIcon::Warning);
        expectNotConnected();
    }
}

TEST_F(Connection, NoAnswerGivesReadErrorAfterExactlyTheRetryCount) {
    seedReferences(3);
    sim.addFault(Match{}, Fault{FaultKind::Silence});
    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE(click);
        dialogs->clear();
        sim.clearLog();
        main->cmdAtivar_Click();
        expectMessage("Error reading QV-HMI", "Communication Error", lq::MsgIcon::Warning);
        expectNotConnected();
        EXPECT_FALSE(main->TreeView1->isEnabled());
        EXPECT_EQ(main->lblComm->text(), "Not connected");
        auto reqs = requestList();
        EXPECT_EQ(reqs, (std::vector<std::tuple<int, int, int>>(5, {3, 6, 1})));
    }
    EXPECT_EQ(storedField("Address"), "1");
    // The port was released each time: the next click connects.
    sim.clearFaults();
    dialogs->clear();
    ASSERT_NO_FATAL_FAILURE(connect());
}

TEST_F(Connection, ConnectReadsSetsAndReferences) {
    // Sets: which initial-value sets are filled.
    const std::vector<std::pair<int16_t, int>> cases = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {5, 3}, {-1, 1}};
    for (const auto& [sets, filled] : cases) {
        SCOPED_TRACE(sets);
        restartProgram();
        seedReferences(sets);
        main->GRet = 4;  // failed passes of an earlier connection: "ERROR" at the next failure
        for (int s = 0; s < 3; ++s)
            for (int p = 0; p < 3; ++p) {
                main->txtCapVI[s][p]->setText("old");
                main->txtTgVI[s][p]->setText("old");
            }
        sim.clearLog();
        ASSERT_NO_FATAL_FAILURE(connect());
        EXPECT_EQ(requestList(), (std::vector<std::tuple<int, int, int>>{{3, 6, 1}, {3, 7, 22}}));
        EXPECT_EQ(main->Sets, sets);
        EXPECT_EQ(main->GRet, 0);
        EXPECT_EQ(main->lblComm->text(), "OK");
        EXPECT_EQ(lq::foreColor(main->lblComm), lq::vbBlue);
        EXPECT_EQ(main->txtC1CapFAVI->text(), "98.7");
        EXPECT_EQ(main->txtC1TgFAVI->text(), "0.025");
        EXPECT_EQ(main->txtC1CapFBVI->text(), "2");
        EXPECT_EQ(main->txtC1TgFBVI->text(), "0");
        EXPECT_EQ(main->txtC1CapFCVI->text(), "140.7");  // word 4: 1407
        for (int s = 0; s < 3; ++s) {
            for (int p = 0; p < 3; ++p) {
                const int k = 8 * s + 2 * p;
                const uint16_t cap = sim.reg(uint16_t(7 + k)), tg = sim.reg(uint16_t(8 + k));
                if (s < filled) {
                    EXPECT_EQ(main->txtCapVI[s][p]->text(), QString::number(cap / 10.0)) << s << p;
                    EXPECT_EQ(main->txtTgVI[s][p]->text(), QString::number(tg / 1000.0)) << s << p;
                } else {
                    EXPECT_EQ(main->txtCapVI[s][p]->text(), "old");
                    EXPECT_EQ(main->txtTgVI[s][p]->text(), "old");
                }
            }
        }
        if (filled == 3) {
            EXPECT_EQ(main->txtC3TgFBVI->text(), "12.345");
        }
        EXPECT_TRUE(main->Timer->enabled());
        EXPECT_TRUE(main->TimerPisca->enabled());
        EXPECT_TRUE(main->TreeView1->isEnabled());
        EXPECT_TRUE(main->cmdDownload->isEnabled());
        EXPECT_TRUE(main->cmdDownloadRAM->isEnabled());
        EXPECT_TRUE(lq::Conectado());
    }
}

TEST_F(Connection, FailedReferenceReadLeavesProgramNotConnectedAndStoresNothing) {
    seedReferences(2);
    sim.setSlave(7);
    main->txtEnd->setText("7");
    main->txtCOM->setText("1");
    sim.addFault(Match{3, 7, 28}, Fault{FaultKind::Silence});
    main->cmdAtivar_Click();
    expectMessage("Error reading QV-HMI", "Communication Error", lq::MsgIcon::Warning);
    expectNotConnected();
    EXPECT_EQ(main->lblComm->text(), "Not connected");
    EXPECT_EQ(main->Sets, 2);  // the first read's value is kept
    EXPECT_EQ(requestList().size(), 6u);  // 1 + 5 attempts
    EXPECT_EQ(storedField("Address"), "1");
    EXPECT_TRUE(main->txtC1CapFAVI->text().isEmpty());

    // Port released: the next click starts the whole connect again.
    sim.clearFaults();
    dialogs->clear();
    sim.clearLog();
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_EQ(requestList().size(), 2u);
    EXPECT_EQ(storedField("Address"), "7");
}

TEST_F(Connection, PortAndAddressComeBackAfterRestart) {
    seedReferences(1);
    sim.setSlave(12);
    main->txtEnd->setText("12");
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_EQ(storedField("COM Port"), "1");
    EXPECT_EQ(storedField("Address"), "12");
    EXPECT_EQ(sim.requests().at(0).slave, 12);

    restartProgram();
    EXPECT_EQ(main->txtEnd->text(), "12");
    EXPECT_EQ(main->txtCOM->text(), "1");
    EXPECT_EQ(main->cmdAtivar->text(), "Connect");
    ASSERT_NO_FATAL_FAILURE(connect());
}

TEST_F(Connection, AddressTypedWhileConnectedIsUsedFromThenOn) {
    seedReferences(1);
    ASSERT_NO_FATAL_FAILURE(connect());
    sim.setSlave(9);
    main->txtEnd->setText("9");
    sim.clearLog();
    EXPECT_EQ(lq::TentaModbus([] { return modbus_rd(lq::Endereco(), 6, 1); }), 1);
    EXPECT_EQ(sim.requests().at(0).slave, 9);
    // A negative address goes out as its low byte, like any whole number: not broadcast.
    sim.setSlave(254);
    main->txtEnd->setText("-2");
    sim.clearLog();
    EXPECT_EQ(lq::TentaModbus([] { return modbus_rd(lq::Endereco(), 6, 1); }), 1);
    ASSERT_EQ(sim.requests().size(), 1u);
    EXPECT_EQ(sim.requests().at(0).slave, 254);
    // A return from another window leaves it: the box shows the unit addressed.
    activateMain();
    EXPECT_EQ(main->txtEnd->text(), "-2");
    EXPECT_EQ(lq::Endereco() & 0xFF, 254u);
}

// Address texts whose low byte as sent is 0. Left through the box they become "1" and the
// connect goes to slave 1; kept without leaving the box (a stored address, text set while
// connected) nothing goes out: the request layer refuses the broadcast address.
TEST_F(Connection, AddressesThatWouldGoOutAsBroadcastNeverReachTheDevice) {
    seedReferences(1);
    sim.setReg(118, 3);
    for (const QString text : {"256", "512", "768", "0.4", "0.5", ".3", "0", "", "-256"}) {
        SCOPED_TRACE(text.toStdString());
        dialogs->clear();
        sim.clearLog();
        main->txtEnd->setText(text);
        main->cmdAtivar_Click();
        expectMessage("Error reading QV-HMI", "Communication Error", lq::MsgIcon::Warning);
        expectNotConnected();
        EXPECT_EQ(sim.requestCount(), 0u);
        EXPECT_EQ(main->txtEnd->text(), text);

        main->txtEnd->setText(text);
        main->txtEnd_LostFocus();
        EXPECT_EQ(main->txtEnd->text(), "1");
        dialogs->clear();
        ASSERT_NO_FATAL_FAILURE(connect());
        for (const auto& r : sim.requests()) EXPECT_EQ(r.slave, 1);

        // Connected, the text changed without leaving the box: every request is refused.
        main->txtEnd->setText(text);
        sim.clearLog();
        EXPECT_EQ(lq::EscreveRegistro(118, 2), 0);
        EXPECT_FALSE(lq::LeRegistros(6, 1).has_value());
        EXPECT_EQ(sim.requestCount(), 0u);
        main->cmdAtivar_Click();  // disconnect
    }
    EXPECT_EQ(sim.reg(118), 3);
}

TEST_F(Connection, TheRequestLayerRefusesTheBroadcastAddressWithoutSending) {
    seedReferences(1);
    ASSERT_NO_FATAL_FAILURE(connect());
    sim.clearLog();
    for (uint32_t slave : {0u, 0x100u, 0x200u, 0xFF00u, 0x8000u}) {
        SCOPED_TRACE(slave);
        EXPECT_EQ(lq::ReadRequest(slave, 6, 1), 2u);
        EXPECT_EQ(lq::WriteRequest(slave, 118, 2), 0u);
        const uint8_t frame[] = {uint8_t(slave), 0x10, 0, 118, 0, 1, 2, 0, 2};
        for (uint32_t i = 0; i < sizeof frame; ++i) modbus_store(i, frame[i]);
        EXPECT_EQ(lq::StoredFrameRequest(slave, sizeof frame), 0u);
    }
    EXPECT_EQ(sim.requestCount(), 0u);
    // Any other low byte goes out.
    EXPECT_EQ(lq::ReadRequest(0x101, 6, 1), 1u);
    EXPECT_EQ(lq::WriteRequest(1, 118, 2), 1u);
    EXPECT_EQ(sim.requestCount(), 2u);
    EXPECT_EQ(sim.reg(118), 2);
}

// ---- Retry rule ---------------------------------------------------------------------

TEST_F(Connection, TentaModbusAttemptCounts) {
    seedReferences(1);
    ASSERT_NO_FATAL_FAILURE(connect());
    struct Case {
        QString retry;
        int silent;       // requests that get no answer before the device answers
        size_t requests;  // requests sent
        int16_t result;
    };
    const std::vector<Case> cases = {
        {"5", 2, 3, 1},     // answer at the third attempt
        {"5", 99, 5, 0},    // never: exactly five, back to back
        {"2.5", 99, 3, 0},  // a fraction allows attempts while the count is below it
        {"0.5", 99, 1, 0},
        {"0", 99, 0, 0},    // no attempt at all
        {"abc", 99, 0, 0},
        {"-3", 99, 0, 0},
        {"1", 0, 1, 1},
    };
    // The attempts are counted, not timed: an unanswered attempt fails at once, and the one
    // that is answered is never late.
    patientLine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.retry.toStdString());
        main->txtRetry->setText(c.retry);
        sim.clearFaults();
        sim.faultNext(c.silent, garbled());
        sim.clearLog();
        const int16_t r = lq::TentaModbus([] { return modbus_rd(lq::Endereco(), 6, 1); });
        EXPECT_EQ(sim.requestCount(), c.requests);
        if (c.result == 1)
            EXPECT_EQ(r, 1);
        else
            EXPECT_NE(r, 1);
        if (c.requests == 0) {
            EXPECT_EQ(r, 0);
        }
    }
    sim.clearFaults();
}

TEST_F(Connection, TentaModbusReadsRetryAndAddressAtEveryAttempt) {
    ASSERT_NO_FATAL_FAILURE(connect());
    int calls = 0;
    // The request itself changes the boxes: the loop must see the new values.
    const int16_t r = lq::TentaModbus([&] {
        ++calls;
        if (calls == 2) main->txtRetry->setText("2");
        return uint32_t(0x10002);  // low 16 bits: 2, a failure
    });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(r, 2);
    main->txtRetry->setText("5");
    EXPECT_EQ(lq::TentaModbus([] { return uint32_t(0x10001); }), 1);  // low 16 bits
}

// ---- Clicks made while the program waits ----------------------------------------------

// Connect or Disconnect clicked twice: the second click is made while the program waits for
// the device (the first click's own reads, or a live-view read the first click waits behind),
// and waits in the window system's queue as the user's input does. The step runs once, as
// the first click meant it; the second click goes nowhere, never undoing it. A failed
// connect ends the same way, and the user's next click connects.
TEST_F(Connection, ASecondClickMadeWhileTheProgramWaitsDoesNotUndoTheFirst) {
    using Req = std::tuple<int, int, int>;
    struct Case {
        const char* name;
        bool connected;      // before the first click
        bool fails;          // the device answers no read
        int clicks;          // queued while the program waits
        std::vector<Req> requests;
        const char* caption;  // at the end
    };
    const Case cases[] = {
        {"Connect", false, false, 1, {{3, 6, 1}, {3, 7, 22}}, "Disconnect"},
        {"Connect without a device", false, true, 1, {{3, 6, 1}, {3, 6, 1}}, "Connect"},
        {"Disconnect during a live-view read", true, false, 2, {{3, 6, 23}}, "Connect"},
    };
    seedReferences(3);
    const auto clickLater = lqtest::systemClickLater(main->cmdAtivar);
    const auto settle = [] {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.connected) {
            ASSERT_NO_FATAL_FAILURE(connectQuiet());
            settle();  // the loop runs on until the poll's tick
        }
        main->txtRetry->setText("2");
        if (c.fails) sim.addFault(Match{}, garbled());
        sim.clearLog();
        dialogs->clear();
        // The clicks are made as the first request reaches the device.
        std::atomic<bool> made{false};
        sim.setTraceHook([&](const hmisim::Request&) {
            if (made.exchange(true)) return;
            for (int i = 0; i < c.clicks; ++i) clickLater();
        });
        if (c.connected) {
            main->Timer_Timer();  // the poll's measurement pass, its first read RegNumConj
        } else {
            ASSERT_TRUE(lqtest::systemClick(main->cmdAtivar));
        }
        settle();
        sim.setTraceHook({});
        ASSERT_TRUE(made);
        EXPECT_EQ(main->cmdAtivar->text(), c.caption);
        EXPECT_EQ(main->PortaAberta, c.caption == std::string("Disconnect"));
        EXPECT_EQ(main->Timer->enabled(), main->PortaAberta);
        if (c.connected) {
            // The pass ended at the disconnect; nothing was read after it.
            ASSERT_FALSE(requestList().empty());
            EXPECT_EQ(requestList().front(), c.requests.front());
            for (const Req& r : requestList()) EXPECT_NE(r, (Req{3, 7, 22}));
        } else {
            EXPECT_EQ(requestList(), c.requests);
        }
        EXPECT_EQ(dialogs->messages().size(), c.fails ? 1u : 0u);

        // The user's next click takes effect.
        sim.clearFaults();
        dialogs->clear();
        const QString before = main->cmdAtivar->text();
        ASSERT_TRUE(lqtest::systemClick(main->cmdAtivar));
        settle();
        EXPECT_NE(main->cmdAtivar->text(), before);
        EXPECT_TRUE(dialogs->messages().empty());
        if (main->PortaAberta) main->cmdAtivar_Click();
    }
}

// ---- Disconnect ---------------------------------------------------------------------

TEST_F(Connection, DisconnectClearsTheDisplayAndKeepsTreeAndDownloads) {
    seedReferences(3);
    ASSERT_NO_FATAL_FAILURE(connect());
    // Everything the poll and blink could have written.
    for (int s = 0; s < 3; ++s) {
        for (int p = 0; p < 3; ++p) {
            for (QLineEdit* b : {main->txtCap[s][p], main->txtTg[s][p], main->txtCapTend[s][p],
                                 main->txtTgTend[s][p]}) {
                b->setText("42");
                lq::setBackColor(b, 0x008080FF);
            }
            main->ledIFuga[s][p]->setBackColor(lq::vbRed);
        }
    }
    main->ledComm->setBackColor(lq::vbGreen);
    lq::setForeColor(main->lblComm, lq::vbRed);
    main->lblComm->setText("ERROR");
    main->lblAutoDiag->setText("0004");
    main->lblAutoDiag2->setText("0000  0004  0000");
    for (QLabel* l : main->lblStatusC) l->setText("Status: Monitoring...");
    main->Flags[1][1].TgMAlta = 1;
    main->Flags[2][0].iBaixa = 1;
    main->C2Apr = 1;
    main->GRet = 2;
    const QString name = main->fraC2->title();
    const uint32_t grey = lq::backColor(main->txtC1CapFAVI);

    main->cmdAtivar_Click();
    EXPECT_TRUE(dialogs->shown.empty());
    expectNotConnected();
    EXPECT_FALSE(main->TimerPisca->enabled());
    for (int s = 0; s < 3; ++s) {
        for (int p = 0; p < 3; ++p) {
            for (QLineEdit* b : {main->txtCap[s][p], main->txtTg[s][p], main->txtCapTend[s][p],
                                 main->txtTgTend[s][p]}) {
                EXPECT_TRUE(b->text().isEmpty()) << b->objectName().toStdString();
                EXPECT_EQ(lq::backColor(b), lq::vbWhite) << b->objectName().toStdString();
            }
            EXPECT_TRUE(main->txtCapVI[s][p]->text().isEmpty());
            EXPECT_TRUE(main->txtTgVI[s][p]->text().isEmpty());
            EXPECT_EQ(lq::backColor(main->txtCapVI[s][p]), grey);
            EXPECT_EQ(main->ledIFuga[s][p]->backColor(), lq::vbWhite);
        }
    }
    EXPECT_EQ(main->ledComm->backColor(), lq::vbWhite);
    EXPECT_EQ(main->lblComm->text(), "Not connected");
    EXPECT_EQ(lq::foreColor(main->lblComm), lq::vbRed);  // text colour kept
    EXPECT_EQ(main->lblAutoDiag->text(), "");
    EXPECT_EQ(main->lblAutoDiag2->text(), "");
    for (QLabel* l : main->lblStatusC) EXPECT_EQ(l->text(), "Status: ");
    EXPECT_EQ(main->fraC2->title(), name);
    // The alarms and the learning states were the connection's (the next Connect may reach
    // another unit); the rest of the poll's state is kept.
    EXPECT_EQ(main->Flags[1][1].TgMAlta, 0);
    EXPECT_EQ(main->Flags[2][0].iBaixa, 0);
    EXPECT_EQ(main->C2Apr, 0);
    EXPECT_EQ(main->GRet, 2);
    EXPECT_TRUE(main->TreeView1->isEnabled());
    EXPECT_TRUE(main->cmdDownload->isEnabled());
    EXPECT_TRUE(main->cmdDownloadRAM->isEnabled());

    // The port is free again, and a new connect works.
    dialogs->clear();
    ASSERT_NO_FATAL_FAILURE(connect());
}

TEST_F(Connection, DisconnectAfterADownloadClosedThePort) {
    seedReferences(1);
    ASSERT_NO_FATAL_FAILURE(connect());
    // A failed download closes the port and clears the flag; the caption stays.
    close_comm();
    main->PortaAberta = false;
    EXPECT_TRUE(lq::Conectado());
    EXPECT_NE(lq::TentaModbus([] { return modbus_rd(lq::Endereco(), 6, 1); }), 1);
    main->cmdAtivar_Click();
    EXPECT_TRUE(dialogs->shown.empty());
    expectNotConnected();
    ASSERT_NO_FATAL_FAILURE(connect());
}

// ---- Page services ------------------------------------------------------------------

TEST_F(Connection, PageContractAndMessageBox) {
    EXPECT_EQ(lq::MainForm(), main.data());
    main->Timer->setEnabled(true);
    lq::EntraPagina();
    EXPECT_FALSE(main->Timer->enabled());
    main->hide();
    lq::SaiPagina(false);
    EXPECT_TRUE(main->Timer->enabled());
    EXPECT_FALSE(main->isVisible());
    main->Timer->setEnabled(false);
    lq::SaiPagina();
    EXPECT_TRUE(main->Timer->enabled());  // also while not connected
    EXPECT_TRUE(main->isVisible());

    lq::MostraMsg("Settings saved succesfully", lq::MsgIcon::Information);
    expectMessage("Settings saved succesfully", "Tessarin", lq::MsgIcon::Information);

    EXPECT_FALSE(lq::Conectado());
    main->cmdAtivar->setText("connect");  // exact comparison
    EXPECT_TRUE(lq::Conectado());
    main->cmdAtivar->setText("Connect");
}

TEST_F(Connection, ClosingTheMainWindowReleasesThePort) {
    seedReferences(1);
    ASSERT_NO_FATAL_FAILURE(connect());
    main->close();
    EXPECT_TRUE(main->isClosed());
    int fd = open(sim.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
}

}  // namespace
