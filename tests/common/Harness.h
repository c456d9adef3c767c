// Test fixture of the main window: a simulated HMI on a pseudo-terminal as COM1, a fresh
// program folder (Config.mdb), scripted dialogs, recorded pauses, and frmBancos started as
// the program starts it (load, show, activation).
//
//   class MyTest : public lqtest::Harness {};
//   TEST_F(MyTest, Something) {
//       sim.setReg(6, 2);
//       ASSERT_NO_FATAL_FAILURE(connect());
//       main->Timer_Timer();
//       EXPECT_EQ(dialogs->messages().size(), 0u);
//   }
//
// The read time-out box is set to kTimeoutMs so that requests without an answer fail fast.
// A test that allows one try and whose subject is not the time-out runs on a patient line
// (patientLine(): a time-out a loaded machine never reaches, so a slow reply never fails a
// request meant to succeed) and makes its failed requests fail at once (garbled()); a test
// whose subject is a silent device keeps the short time-out for the silent requests.
// Modal windows go through a runner that records them in `modals` and closes them at once;
// install your own with lq::setModalRunner (TearDown restores the default).
#pragma once

#include "common/ScriptedDialogs.h"
#include "main/frmBancos.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <hmisim/HmiSim.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <tuple>
#include <vector>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace lqtest {

// "0.6" with the system locale's decimal mark, as the user of that locale types it.
inline QString Local(const char* text) {
    return QString::fromLatin1(text).replace(u'.', QLocale::system().decimalPoint());
}

class Harness : public ::testing::Test {
protected:
    // The read wait of a device that answers at once: its reply takes a few milliseconds on
    // an idle machine, the rest is the margin of a busy one.
    static constexpr int kTimeoutMs = 300;
    static constexpr int kPatientTimeoutMs = 60000;

    // The library's read time-out from now on, as Connect sets it from the time-out box.
    static void lineTimeout(int ms);
    // lineTimeout(kPatientTimeoutMs) once connected.
    static void patientLine() { lineTimeout(kPatientTimeoutMs); }
    // A failure the master sees as soon as the reply is in: its CRC is wrong; with process
    // false the device also ignored the request (as a request lost on the line).
    static hmisim::Fault garbled(bool process = false) {
        hmisim::Fault f;
        f.kind = hmisim::FaultKind::BadCrc;
        f.process = process;
        return f;
    }

    void SetUp() override;
    void TearDown() override;

    // Creates frmBancos and runs load, show and activation (SetUp does it once).
    void startProgram();
    // Closes the port and destroys the window without its unload step, then starts again
    // over the same folder: what a restart of the program sees.
    void restartProgram();
    // Clicks Connect and asserts that it connected without any message.
    // Use as ASSERT_NO_FATAL_FAILURE(connect()).
    void connect();
    // connect(), then the requests, messages and pauses so far forgotten. With
    // stopMainTimersAtConnect the main poll and blink timers are then off, as while a page
    // that stops them is open, so that only the test runs ticks.
    // Use as ASSERT_NO_FATAL_FAILURE(connectQuiet()).
    void connectQuiet();
    bool stopMainTimersAtConnect = false;
    // Runs the activation step as a return from another window of the program does.
    void activateMain();
    // One tick of the main poll running the measurement (alarm) pass.
    void measurementTick() {
        main->Vez = false;
        main->Timer_Timer();
    }
    void alarmTick() {
        main->Vez = true;
        main->Timer_Timer();
    }
    // Requests the simulated HMI logged since the last clearLog(), as (function, start, count).
    std::vector<std::tuple<int, int, int>> requestList() const;

    hmisim::HmiSim sim;
    QTemporaryDir folder;
    std::unique_ptr<lq::ScriptedDialogs> dialogs;
    std::vector<uint32_t> sleeps;   // pauses asked for through lq::Sleep, in ms
    QStringList modals;             // objectNames of the windows shown modal
    QPointer<lq::frmBancos> main;
};

}  // namespace lqtest
