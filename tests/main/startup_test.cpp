// Start-up of the main window: controls, initial states, tree, settings record.
#include "common/Harness.h"
#include "common/Input.h"

#include "platform/Colour.h"
#include "platform/ConfigDb.h"
#include "rtuwire.h"

#include <QComboBox>
#include <QFile>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <sqlite3.h>

namespace {

using lqtest::Harness;
// Each test runs on the window, simulator, temporary folder and dialog record that Harness sets
// up; the fixture adds nothing of its own.
class Startup : public Harness {};

TEST_F(Startup, ControlsCarryTheirNames) {
    QStringList names = {"txtTimeout", "txtRetry", "cboBaudRate", "txtCOM", "txtEnd", "cmdAtivar",
                         "lblComm", "ledComm", "lblAutoDiag", "lblAutoDiag2", "TreeView1",
                         "cmdDownload", "cmdDownloadRAM", "Label52", "cmdDep", "cmdDep1", "cmdDep2"};
    for (const char* set : {"1", "2", "3"}) {
        names << QString("fraC%1").arg(set) << QString("lblStatusC%1").arg(set);
        for (const char* ph : {"A", "B", "C"}) {
            const QString tag = QString("C%1F%2").arg(set, ph);
            names << "lbl" + tag << "ledIFuga" + tag;
            for (const char* q : {"Cap", "Tg"}) {
                const QString b = QString("txtC%1%2F%3").arg(set, q, ph);
                names << b << b + "VI" << b + "Tend";
            }
        }
    }
    // The expected count is built from the loops: 17 fixed controls, a frame and a status label
    // per set (3 × 2), a label and a light per bushing (9 × 2), and three boxes for each of two
    // quantities per bushing (9 × 2 × 3 = 54), 95 in all.
    EXPECT_EQ(names.size(), 17 + 3 * 2 + 9 * 2 + 54);
    for (const QString& n : names) {
        // findChild searches every descendant by objectName, so a null result means no widget
        // anywhere in the window carries that name.
        QWidget* w = main->findChild<QWidget*>(n);
        EXPECT_NE(w, nullptr) << n.toStdString();
    }
    EXPECT_EQ(main->txtC2TgFBTend->objectName(), "txtC2TgFBTend");
    // The arrays are indexed [set][phase] from zero, so [2][1] is set 3, phase B, and [2][2] on
    // the next line is set 3, phase C.
    EXPECT_EQ(main->txtCap[2][1]->objectName(), "txtC3CapFB");
    EXPECT_EQ(main->ledIFugaC3FC, main->ledIFuga[2][2]);
    EXPECT_EQ(main->Timer->objectName(), "Timer");
    EXPECT_EQ(main->TimerPisca->objectName(), "TimerPisca");
}

TEST_F(Startup, InitialStateOfTheWindow) {
    // The harness shortens the timeout, so the box is compared with kTimeoutMs rather than a fixed
    // number.
    EXPECT_EQ(main->txtTimeout->text(), QString::number(kTimeoutMs));  // harness shortens it
    EXPECT_EQ(main->txtRetry->text(), "5");
    EXPECT_EQ(main->cboBaudRate->currentText(), "9600");
    EXPECT_EQ(main->cboBaudRate->count(), 6);
    EXPECT_EQ(main->cboBaudRate->itemText(4), "56000");
    EXPECT_EQ(main->txtCOM->text(), "1");
    EXPECT_EQ(main->txtEnd->text(), "1");
    EXPECT_EQ(main->cmdAtivar->text(), "Connect");
    EXPECT_EQ(main->lblComm->text(), "Not connected");
    EXPECT_EQ(lq::foreColor(main->lblComm), lq::vbBlue);
    EXPECT_EQ(lq::foreColor(main->txtCOM), lq::vbBlue);
    EXPECT_EQ(main->ledComm->backColor(), lq::vbWhite);
    EXPECT_FALSE(main->TreeView1->isEnabled());
    EXPECT_FALSE(main->cmdDownload->isEnabled());
    EXPECT_FALSE(main->cmdDownloadRAM->isEnabled());
    EXPECT_EQ(main->cmdDownload->text(), "Download...");
    EXPECT_EQ(main->cmdDownloadRAM->text(), "Download IM...");
    EXPECT_FALSE(main->Timer->enabled());
    EXPECT_EQ(main->Timer->interval(), 2000);
    EXPECT_TRUE(main->TimerPisca->enabled());
    EXPECT_EQ(main->TimerPisca->interval(), 500);
    // Before Connect no port is open and the first tick would be a measurement pass (Vez false).
    EXPECT_FALSE(main->PortaAberta);
    EXPECT_FALSE(main->Vez);
    EXPECT_EQ(main->ShowCnt, 0);
    EXPECT_EQ(main->Label52->text(), "Low Leakage Current:");
    EXPECT_EQ(main->fraC2->toolTip(), "Double-click here to modify the text");
    for (QPushButton* b : {main->cmdDep, main->cmdDep1, main->cmdDep2}) {
        EXPECT_FALSE(b->isVisible());
        EXPECT_EQ(b->text(), "Depurador");
        EXPECT_EQ(lq::backColor(b), lq::vbYellow);
    }
    EXPECT_EQ(lq::backColor(main->txtC1CapFA), lq::vbWhite);
    // The VI boxes start grey, unlike the white value boxes.
    EXPECT_NE(lq::backColor(main->txtC1CapFAVI), lq::vbWhite);  // grey
    EXPECT_TRUE(main->isVisible());
    // Fixed size.
    EXPECT_EQ(main->minimumSize(), main->maximumSize());
    // Building the window must not talk to the line: the simulator has logged no request.
    EXPECT_EQ(sim.requestCount(), 0u);
}

TEST_F(Startup, TreeIsBuiltWithRootsAndChildren) {
    QTreeWidget* t = main->TreeView1;
    ASSERT_EQ(t->topLevelItemCount(), 3);
    EXPECT_EQ(t->topLevelItem(0)->text(0), "On-line Measurements");
    EXPECT_EQ(t->topLevelItem(1)->text(0), "Configuration");
    EXPECT_EQ(t->topLevelItem(2)->text(0), "Information");
    QStringList online, config;
    for (int i = 0; i < t->topLevelItem(0)->childCount(); ++i) online << t->topLevelItem(0)->child(i)->text(0);
    for (int i = 0; i < t->topLevelItem(1)->childCount(); ++i) config << t->topLevelItem(1)->child(i)->text(0);
    EXPECT_EQ(online, QStringList({"Other Measurements", "Self-Diagnostic"}));
    EXPECT_EQ(config, QStringList({"Language", "Date/Time", "Measurement Module", "Alarms", "Relays",
                                   "Advanced"}));
    EXPECT_EQ(t->topLevelItem(2)->childCount(), 0);
    // Start-up selects the first root and leaves both roots that have children expanded.
    EXPECT_EQ(t->currentItem(), t->topLevelItem(0));
    EXPECT_TRUE(t->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(t->topLevelItem(1)->isExpanded());
}

// A new settings file gets defaults on the first start, and the window shows the same names the
// file holds.
TEST_F(Startup, NewSettingsFileHasPortAddressAndNames) {
    lq::ConfigDb db;
    ASSERT_TRUE(db.open(folder.path() + "/Config.mdb"));
    EXPECT_EQ(db.field("COM Port"), "1");
    EXPECT_EQ(db.field("Address"), "1");
    EXPECT_EQ(db.field("C2"), "Bushing Set 2");
    EXPECT_EQ(db.field("C3FB"), "Phase B");
    EXPECT_EQ(main->fraC2->title(), "Bushing Set 2");
    EXPECT_EQ(main->lblC3FB->text(), "Phase B");
}

TEST_F(Startup, StoredPortAndAddressAndNamesShowAtActivation) {
    {
        lq::ConfigDb db;
        ASSERT_TRUE(db.open(folder.path() + "/Config.mdb"));
        // The inner block ends db's lifetime before restartProgram, so the stored port, address
        // and names are read back on the restart.
        ASSERT_TRUE(db.setFields({{"COM Port", "3"}, {"Address", "17"}, {"C1", "Trafo 1"}, {"C2FC", ""}}));
    }
    restartProgram();
    EXPECT_EQ(main->txtCOM->text(), "3");
    EXPECT_EQ(main->txtEnd->text(), "17");
    EXPECT_EQ(main->fraC1->title(), "Trafo 1");
    EXPECT_EQ(main->lblC2FC->text(), "");  // an empty name stays empty
    EXPECT_EQ(main->lblC2FB->text(), "Phase B");

    // A port typed without a connect is replaced at the next activation; an address typed
    // stays (the unit the next request goes to).
    main->txtCOM->setText("5");
    main->txtEnd->setText("99");
    // Activation reloads the port from the settings but leaves the typed address alone, so the
    // port box goes back to "3" while "99" stays.
    activateMain();
    EXPECT_EQ(main->txtCOM->text(), "3");
    EXPECT_EQ(main->txtEnd->text(), "99");
}

TEST_F(Startup, LeavingPortOrAddressBoxReplacesZeroByOne) {
    // Typed text, then the port box and the address box after leaving them. The address box
    // also replaces every text whose address as sent would be 0 (its low byte: broadcast).
    struct Case {
        QString typed, port, address;
    };
    // Worked rows: "0.4" keeps the port box but makes the address "1", since its value as sent is
    // 0; "256" and "-256" keep the port but the address becomes "1", because their low byte is 0;
    // "257" has low byte 1 and stays. "0.0", "a" and "" make both boxes "1".
    const Case cases[] = {
        {"", "1", "1"},        {"0", "1", "1"},       {"a", "1", "1"},        {"0.4", "0.4", "1"},
        {"0.0", "1", "1"},     {" ", "1", "1"},       {"5", "5", "5"},        {"12", "12", "12"},
        {" 7", " 7", " 7"},    {"3x", "3x", "3x"},    {"-2", "-2", "-2"},     {"256", "256", "1"},
        {"512", "512", "1"},   {"768", "768", "1"},   {"0.5", "0.5", "1"},    {".3", ".3", "1"},
        {"-256", "-256", "1"}, {"0.6", "0.6", "0.6"}, {"255", "255", "255"}, {"257", "257", "257"},
        {"1.5", "1.5", "1.5"}, {"-99999", "-99999", "1"}};
    for (const Case& c : cases) {
        main->txtCOM->setText(c.typed);
        main->txtCOM_LostFocus();
        EXPECT_EQ(main->txtCOM->text(), c.port) << "'" << c.typed.toStdString() << "'";
        main->txtEnd->setText(c.typed);
        main->txtEnd_LostFocus();
        EXPECT_EQ(main->txtEnd->text(), c.address) << "'" << c.typed.toStdString() << "'";
    }
    // A real focus change runs the rule.
    main->activateWindow();
    main->txtEnd->setFocus();
    main->txtEnd->setText("0");
    // Moving the focus to another box sends txtEnd its focus-out, which runs the same rule as
    // txtEnd_LostFocus.
    main->txtRetry->setFocus();
    EXPECT_EQ(main->txtEnd->text(), "1");
}

TEST_F(Startup, WindowDestroyedWithFocusInThePortBox) {
    // The focus-out of a box that dies with the window must not reach its handlers
    // (the sanitizer build reports a call on the half-destroyed window).
    main->activateWindow();
    main->txtCOM->setText("0");
    // The port box holds "0" with the focus, so the focus-out that destroying the window sends
    // would reach the rule that replaces zero.
    main->txtCOM->setFocus();
    QCoreApplication::processEvents();
    // Whether the window became active depends on the platform, so the focus is only checked when
    // it did.
    if (main->isActiveWindow()) {
        EXPECT_TRUE(main->txtCOM->hasFocus());
    }
    delete main.data();
    // Deferred deletions are flushed so that anything queued for the window runs now; main is then
    // expected null, showing it tracked the destruction.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main.isNull());
}

TEST_F(Startup, TypingIsLimitedButProgramTextIsKept) {
    // setText is not held to the typing limit: "12" stays in a box where only one typed character
    // fits.
    main->txtCOM->setText("12");  // program text is not cut
    EXPECT_EQ(main->txtCOM->text(), "12");

    // Typed with key presses: each box keeps what fits, after a selection too.
    const std::pair<QLineEdit*, const char*> boxes[] = {
        {main->txtCOM, "1"}, {main->txtEnd, "123"}, {main->txtTimeout, "12345"}, {main->txtRetry, "123"}};
    // kept's length is each box's limit: 1 for the port, 3 for the address and the retry count, 5
    // for the timeout.
    for (const auto& [box, kept] : boxes) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->clear();
        lqtest::typeKeys(box, "1234567");
        EXPECT_EQ(box->text(), kept);
        box->selectAll();
        lqtest::typeKeys(box, "98765432");
        // With everything selected, typing replaces the selection and keeps only the first
        // characters that fit: "98765432" becomes "987" in the address box.
        EXPECT_EQ(box->text(), QString("98765432").left(QString(kept).size()));
        lqtest::key(box, Qt::Key_Backspace);
        lqtest::typeKeys(box, "76");
        // After one Backspace frees a place, "76" only fills that place again, so the length is
        // back at the limit.
        EXPECT_EQ(box->text().size(), QString(kept).size());
    }
}

// The baud rate picked through the real drop-down is the one the port opens at.
TEST_F(Startup, BaudRatePickedFromTheList) {
    sim.setReg(6, 1);
    // lqtest::choose goes through the real drop-down, so the change arrives as a user's pick.
    lqtest::choose(main->cboBaudRate, "19200");
    EXPECT_EQ(main->cboBaudRate->currentText(), "19200");
    ASSERT_NO_FATAL_FAILURE(connect());
    // lineSettings reports the line the port opened with, proving the picked rate reached the port
    // at Connect.
    EXPECT_EQ(sim.lineSettings().baud, 19200u);
}

// Settings never lost silently: an empty file is a new database; a data folder starts from
// the executable folder's file; a store that fails at Connect is said once, and the connect
// goes on.
TEST_F(Startup, AnEmptySettingsFileIsANewOne) {
    // The window is closed and deleted so that startProgram builds a new one over the zero-byte
    // file put in its place.
    close_comm();
    delete main.data();
    QFile::remove(folder.path() + "/Config.mdb");
    QFile empty(folder.path() + "/Config.mdb");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    startProgram();
    EXPECT_EQ(main->fraC2->title(), "Bushing Set 2");
    EXPECT_EQ(main->lblC3FB->text(), "Phase B");
    EXPECT_EQ(main->txtEnd->text(), "1");
    // An empty file is taken as a new database with the defaults, and no dialog is shown.
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(Startup, TheDataFolderStartsFromTheExecutableFoldersSettings) {
    // This temporary folder serves as the executable folder; its settings file is written before
    // the data folder's own file is removed.
    QTemporaryDir exe;
    {
        lq::ConfigDb db;
        ASSERT_TRUE(db.open(exe.filePath("Config.mdb")));
        ASSERT_TRUE(db.setFields({{"C1", "Trafo Nord"}, {"C2FA", "H1"}, {"Address", "17"}}));
    }
    close_comm();
    delete main.data();
    QFile::remove(folder.path() + "/Config.mdb");
    lq::setExecutableFolder(exe.path());
    startProgram();
    // The executable folder is set back to empty right after the start, so later starts in this
    // process look only at the data folder.
    lq::setExecutableFolder(QString());
    EXPECT_EQ(main->fraC1->title(), "Trafo Nord");
    EXPECT_EQ(main->lblC2FA->text(), "H1");
    EXPECT_EQ(main->txtEnd->text(), "17");
    // Names and the address come from the executable folder's file, and no dialog reports it.
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(Startup, AStoreThatFailsAtConnectIsSaidOnceAndTheConnectGoesOn) {
    {
        // The file refuses every change from now on, as a read-only one does.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(folder.path() + "/Config.mdb").constData(), &db),
                  SQLITE_OK);
        // The trigger aborts every UPDATE on "Config" with a fixed message, so any store the
        // program tries fails with that message.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TRIGGER refuse BEFORE UPDATE ON \"Config\" "
                               "BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // The handle is closed before Connect; the trigger stays in the file's schema.
        sqlite3_close(db);
    }
    main->cmdAtivar_Click();
    EXPECT_EQ(main->cmdAtivar->text(), "Disconnect");
    ASSERT_EQ(dialogs->shown.size(), 1u);
    // The dialog shows the program's sentence, a line break, then the message of the failed
    // update.
    EXPECT_EQ(dialogs->shown[0].text,
              "The port and address could not be stored.\nattempt to write a readonly database");
    EXPECT_EQ(dialogs->shown[0].title, "Error");
    EXPECT_EQ(dialogs->shown[0].icon, lq::MsgIcon::Warning);
    // The failed store does not stop the connection: the button reads "Disconnect" and the poll
    // timer runs.
    EXPECT_TRUE(main->Timer->enabled());
}

}  // namespace
