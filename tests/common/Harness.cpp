/*
 * Sets up and tears down the main-window fixture for each test. SetUp starts the simulated HMI and
 * points COM1 at its path through the environment. It then gives the program a temporary folder
 * and installs scripted dialogs, a sleep recorder and a modal runner before starting the window.
 * TearDown undoes these in roughly reverse order. A global environment installs the program's
 * pages once, before any test.
 */
#include "common/Harness.h"

#include "platform/ConfigDb.h"
#include "platform/Form.h"
#include "platform/Seams.h"
#include "program/Pages.h"
#include "rtuwire.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QLineEdit>
#include <cstdlib>

namespace lqtest {

namespace {
// The program's windows, installed before any test as the program installs them at start.
class ProgramPages : public ::testing::Environment {
    // Runs once per test program, before the first test's SetUp.
    void SetUp() override { lq::InstallPages(); }
};
[[maybe_unused]] ::testing::Environment* const kProgramPages =
    ::testing::AddGlobalTestEnvironment(new ProgramPages);
}  // namespace

void Harness::SetUp() {
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    // The final 1 overwrites any value left in the environment.
    setenv("RTUWIRE_COM1", sim.path().c_str(), 1);
    ASSERT_TRUE(folder.isValid());
    lq::setProgramFolder(folder.path());
    dialogs = std::make_unique<lq::ScriptedDialogs>();
    lq::setSleepHook([this](uint32_t ms) { sleeps.push_back(ms); });
    lq::setModalRunner([this](lq::Form* f) {
        modals << f->objectName();
        // Closing at once keeps a modal window from blocking the test while its name is still
        // recorded.
        f->close();
    });
    startProgram();
}

void Harness::TearDown() {
    close_comm();
    delete main.data();
    // Flushes deleteLater requests so windows destroyed with main are gone before the hooks are
    // reset.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    lq::setModalRunner({});
    lq::setSleepHook({});
    dialogs.reset();
    lq::setProgramFolder(QString());
    sim.stop();
    unsetenv("RTUWIRE_COM1");
}

void Harness::startProgram() {
    main = new lq::frmBancos();
    main->load();
    main->showActive();
    QCoreApplication::processEvents();
    // Activation runs directly only when showing did not already make main the last active form,
    // so it is not repeated.
    if (lq::lastActiveForm() != main) main->activated();
    main->txtTimeout->setText(QString::number(kTimeoutMs));
}

// Only the read time-out varies; the other arguments stay fixed.
void Harness::lineTimeout(int ms) { set_timeout(10000, uint32_t(ms), 1, 5000, 1000); }

void Harness::restartProgram() {
    close_comm();
    delete main.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    startProgram();
}

void Harness::connect() {
    // Comparing counts before and after the click detects a message, and the assertion prints the
    // last one shown.
    const size_t before = dialogs->shown.size();
    main->cmdAtivar_Click();
    ASSERT_EQ(main->cmdAtivar->text(), QString("Disconnect"));
    ASSERT_EQ(dialogs->shown.size(), before) << dialogs->shown.back().text.toStdString();
    ASSERT_TRUE(main->PortaAberta);
}

void Harness::connectQuiet() {
    ASSERT_NO_FATAL_FAILURE(connect());
    if (stopMainTimersAtConnect) {
        main->Timer->setEnabled(false);
        main->TimerPisca->setEnabled(false);
    }
    sim.clearLog();
    dialogs->clear();
    sleeps.clear();
}

void Harness::activateMain() {
    // Another form of the program was active in between.
    lq::Form other;
    // Activating a different form first makes main's activation a return from another window.
    other.activated();
    main->activated();
}

std::vector<std::tuple<int, int, int>> Harness::requestList() const {
    std::vector<std::tuple<int, int, int>> out;
    for (const auto& r : sim.requests()) out.emplace_back(r.function, r.start, r.count);
    return out;
}

}  // namespace lqtest
