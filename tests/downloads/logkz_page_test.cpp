// The events and measurements download page against the simulated HMI: the run's checks,
// routes and module selection, the bank reads, give-ups, the dated copy and the folder.
#include "logdb_fixture.h"
#include "common/Files.h"
#include "common/Input.h"
#include "common/LocaleChild.h"

#include "common/PumpProbe.h"
#include "small_fs.h"
#include "downloads/LeBanco.h"
#include "downloads/OutputFiles.h"
#include "downloads/frmLOGKZ.h"
#include "platform/ConfigDb.h"
#include "platform/Files.h"
#include "platform/Seams.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <hmisim/Banks.h>
#include <hmisim/Demo.h>
#include <rtuwire.h>

#include <csignal>
#include <functional>
#include <unistd.h>

using namespace lqtest;

namespace {

using Req = std::tuple<int, int, int>;

// The second instance of the two-instance test: the first's program folder, and what it does.
constexpr const char* kSecondFolder = "LQ_SECOND_FOLDER";
constexpr const char* kSecondKind = "LQ_SECOND_KIND";


// Test records: w2 = the sample number, w3 = module x 1000 + calc x 100, so that a wrong
// Index or a wrong bank shows.
hmisim::BankRecord testRecord(int module, bool calc, int sample) {
    return hmisim::bankRecord({0, 0, uint16_t(sample), uint16_t(module * 1000 + (calc ? 100 : 0)), 0, 0, 0});
}

class LogKzPage : public Harness {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Harness::SetUp());
        // The page is open while connected: the main window's timers stay stopped.
        stopMainTimersAtConnect = true;
        hmisim::writeLogEnd(sim, hmisim::kLogFirst);
        hmisim::addBankWindows(sim);
        for (int m = 1; m <= 3; ++m)
            for (bool calc : {false, true})
                hmisim::fillHmiBank(sim, calc, m, [m, calc](int s) { return testRecord(m, calc, s); });
        ASSERT_TRUE(out.isValid());
        // Replies of a loaded machine may come late; only the silence test waits for none.
        main->txtTimeout->setText("3000");
        openPage();
    }
    void TearDown() override {
        delete page.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        lq::setClockHook({});
        Harness::TearDown();
    }
    void openPage() {
        page = new lq::frmLOGKZ();
        page->load();
        page->Form_Activate();
    }
    QString outFolder() const { return out.path() + "/"; }
    // The line of the closing message for a table cut in a read at kReadTime.
    // Its rows are samples 1..rows unless `missing` names the samples it lacks; a read goes on
    // from goOn (rows + 1 by default).
    static QString cutLine(const QString& bank, const QString& table, int rows, int goOn = 0,
                           const QString& missing = {}) {
        return QString("%1 is incomplete: its read of %2 was cut, %3 holds %4 samples%5. Download it again from "
                       "sample %6 to make it whole.")
            .arg(bank, QLocale::system().toString(kReadTime, QLocale::ShortFormat), table)
            .arg(rows)
            .arg(missing.isEmpty() ? QString() : "; samples " + missing + " are missing")
            .arg(goOn ? goOn : rows + 1);
    }
    // Lindqvar.mdb's bank table holds this device's samples 1..last of its set, as an
    // earlier run left them: a read from the next sample makes it whole.
    void earlierRun(const QString& name, int last) {
        const int module = name.back().digitValue();
        const bool calc = name.startsWith("Calc");
        lq::LogDb db;
        ASSERT_TRUE(db.open(dbPath()));
        ASSERT_TRUE(db.begin());
        for (int s = 1; s <= last; ++s)
            ASSERT_TRUE(db.insert(name, lq::BankRow(testRecord(module, calc, s).data(), s)));
        ASSERT_TRUE(db.commit());
    }
    static inline const QDateTime kReadTime{QDate(2024, 3, 15), QTime(14, 5, 9)};
    // The closing message of a run: the copy it made, then what more it says.
    QString generated(const QString& more = {}) const {
        return "File generated successfully.\n" + QDir::toNativeSeparators(page->Copia) + more;
    }
    QString dbPath() const { return lq::LogDb::defaultPath(); }
    std::vector<DbRow> table(const QString& name) { return readTable(dbPath(), name); }
    std::vector<int> writes118() const {
        std::vector<int> v;
        for (const auto& r : sim.requests())
            if (r.function == 6 && r.start == 118) v.push_back(r.values.at(0));
        return v;
    }
    size_t readsAt(int start) const {
        size_t n = 0;
        for (const auto& r : sim.requests()) n += r.function == 3 && r.start == start;
        return n;
    }
    QStringList outFiles() const { return QDir(out.path()).entryList(QDir::Files | QDir::Hidden); }
    // This device's event LOG: n records, second i in record i.
    void writeLog(int n) {
        uint32_t at = hmisim::kLogFirst;
        for (int i = 0; i < n; ++i) at = hmisim::writeLogEntry(sim, at, entry(1 + i % 3, uint8_t(i)));
        hmisim::writeLogEnd(sim, at);
    }
    // The LOG rows of a file are this device's n records, in order.
    void expectLog(const QString& file, int n) {
        const auto rows = readTable(file, "LOG");
        ASSERT_EQ(rows.size(), size_t(n));
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(rows[i].at("_Time").toString(), QString::asprintf("14:05:%02d", i));
            EXPECT_EQ(rows[i].at("Valid_CRC").toInt(), 1);
        }
    }
    // A bank table of a file holds this device's samples first..last of set `module`.
    void expectBank(const QString& file, const QString& table, int module, bool calc, int first, int last = 2600) {
        const auto rows = readTable(file, table);
        ASSERT_EQ(rows.size(), size_t(last + 1 - first));
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].at("Index").toInt(), first + int(i));
            EXPECT_DOUBLE_EQ(rows[i].at("I3Med").toDouble(), (first + int(i)) / 100.0);
            EXPECT_DOUBLE_EQ(rows[i].at("ISxMed").toDouble(), module + (calc ? 0.1 : 0.0));
            if (HasFailure()) break;
        }
    }
    // The second instance: its own device (the demo) and this test's program folder.
    void secondInstance();

    QTemporaryDir out;
    QPointer<lq::frmLOGKZ> page;
};

}  // namespace

// Sample boxes typed with key presses keep four characters.
TEST_F(LogKzPage, SampleBoxesTakeFourTypedCharacters) {
    for (QLineEdit* b : {page->txtAmRef1, page->txtAmCalc3, page->txtAmLOG}) {
        SCOPED_TRACE(b->objectName().toStdString());
        b->setEnabled(true);
        b->clear();
        lqtest::typeKeys(b, "259712");
        EXPECT_EQ(b->text(), "2597");
    }
}

TEST_F(LogKzPage, ControlsAtLoad) {
    EXPECT_EQ(page->windowTitle(), QString("Events and Measurements Download"));
    EXPECT_TRUE(page->optIHM->isChecked());
    for (QLineEdit* b : {page->txtAmRef1, page->txtAmRef2, page->txtAmRef3, page->txtAmCalc1, page->txtAmCalc2,
                         page->txtAmCalc3, page->txtAmLOG})
        EXPECT_EQ(b->text(), QString("1")) << b->objectName().toStdString();
    EXPECT_FALSE(page->txtAmLOG->isEnabled());
    EXPECT_EQ(page->chkCalc2->text(), QString("Calculation Bank Set 2"));
    EXPECT_EQ(page->cmdGerar2->text(), QString("Generate Database"));
    EXPECT_FALSE(main->Timer->enabled());
    EXPECT_FALSE(main->TimerPisca->enabled());
    EXPECT_TRUE(QFile::exists(dbPath()));

    page->optModulo->click();
    for (QWidget* w : std::initializer_list<QWidget*>{page->chkRef2, page->chkRef3, page->chkCalc2, page->chkCalc3,
                                                      page->chkLOG, page->txtAmRef2, page->txtAmCalc3})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(page->chkRef1->isEnabled());
    page->chkRef2->setChecked(true);
    page->optIHM->click();
    EXPECT_TRUE(page->chkRef2->isEnabled());
    EXPECT_TRUE(page->chkLOG->isEnabled());
    EXPECT_FALSE(page->txtAmLOG->isEnabled());

    page->close();
    EXPECT_TRUE(main->Timer->enabled());
    EXPECT_TRUE(main->TimerPisca->enabled());
}

TEST_F(LogKzPage, StopsSendNothingAndStoreNoFolder) {
    ASSERT_TRUE(main->Configu.setField("LOG Path", "/old/"));
    struct Case {
        const char* what;
        bool connected, check;
        QString folder, sample, message;
    };
    const Case cases[] = {
        {"not connected", false, true, "x/", "1", "Not connected..."},
        {"nothing checked", true, false, "", "1", "Selecione algo para fazer o download"},
        {"no folder", true, true, "", "1", "Select database path"},
        {"zero", true, true, "x/", "0", "Value out of range: 0 (1 to 2600)"},
        {"2601", true, true, "x/", "2601", "Value out of range: 2601 (1 to 2600)"},
        {"2.5", true, true, "x/", "2.5", "Invalid number: \"2.5\""},
        {"letter", true, true, "x/", "x", "Invalid number: \"x\""},
        {"empty", true, true, "x/", "", "Invalid number: \"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.connected && !main->PortaAberta) {
            ASSERT_NO_FATAL_FAILURE(connectQuiet());
        }
        sim.clearLog();
        dialogs->clear();
        page->lblTexto2->setText("old");
        page->chkCalc3->setChecked(c.check);
        page->txtAmCalc3->setText(c.sample);
        page->txtCaminho->setText(c.folder);
        page->cmdGerar2_Click();
        EXPECT_EQ(dialogs->messages(), std::vector<QString>{c.message});
        EXPECT_EQ(page->lblTexto2->text(), QString());
        EXPECT_EQ(sim.requests().size(), 0u);
        EXPECT_TRUE(page->cmdGerar2->isEnabled());
        EXPECT_EQ(main->Configu.field("LOG Path"), QString("/old/"));
    }
    EXPECT_EQ(dialogs->shown[0].title, QString("Tessarin"));
}

TEST_F(LogKzPage, ViaHmiSelectsEachCheckedSet) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page->txtCaminho->setText(outFolder());
    page->chkRef1->setChecked(true);
    page->txtAmRef1->setText("2597");
    page->chkCalc3->setChecked(true);
    page->txtAmCalc3->setText("2598");
    ASSERT_NO_FATAL_FAILURE(earlierRun("RefBankC1", 2596));
    ASSERT_NO_FATAL_FAILURE(earlierRun("CalcBankC3", 2597));
    page->cmdGerar2_Click();
    EXPECT_EQ(writes118(), (std::vector<int>{1, 3}));
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 500u), 0);
    // The selection is read back after each bank.
    EXPECT_EQ(requestList(), (std::vector<Req>{{6, 118, 1}, {3, 22761, 40}, {3, 118, 1}, {6, 118, 1}, {3, 43761, 40},
                                               {3, 118, 1}}));
    auto ref1 = table("RefBankC1");
    ASSERT_EQ(ref1.size(), 2600u);
    EXPECT_EQ(ref1[2596].at("Index").toInt(), 2597);
    EXPECT_DOUBLE_EQ(ref1[2596].at("I3Med").toDouble(), 25.97);
    EXPECT_DOUBLE_EQ(ref1[2596].at("ISxMed").toDouble(), 1.0);
    auto calc3 = table("CalcBankC3");
    ASSERT_EQ(calc3.size(), 2600u);
    EXPECT_EQ(calc3[2597].at("Index").toInt(), 2598);
    EXPECT_DOUBLE_EQ(calc3[2597].at("ISxMed").toDouble(), 3.1);
    EXPECT_EQ(calc3[2599].at("Valid_CRC").toInt(), 1);
    EXPECT_EQ(page->lblTexto2->text(), QString("(THE END) Reading Calc Bank 3...2600"));
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
    EXPECT_EQ(dialogs->shown.back().title, QString("Download finished"));
    EXPECT_EQ(dialogs->shown.back().icon, lq::MsgIcon::Information);
    EXPECT_EQ(main->Configu.field("LOG Path"), outFolder());
    // Pauses: set 1's clearing step, its pages (10 ms), set 3's clearing step and its
    // calculation pages, the closing pause.
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{2000, 10, 2000, 10, 1000}));

    // Set 2: its selection, then the 500 ms pause, also when every attempt failed; then no read.
    sim.clearLog();
    sleeps.clear();
    dialogs->clear();
    page->chkRef1->setChecked(false);
    page->chkCalc3->setChecked(false);
    page->chkRef2->setChecked(true);
    page->txtAmRef2->setText("2600");
    sim.addFault({6, 118, 118}, {hmisim::FaultKind::BadCrc});
    main->txtRetry->setText("2");
    page->cmdGerar2_Click();
    EXPECT_EQ(writes118(), (std::vector<int>{2, 2}));
    EXPECT_EQ(readsAt(22761), 0u);
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{2000, 500, 2000, 1000}));
    ASSERT_EQ(dialogs->messages().size(), 1u);
    EXPECT_EQ(dialogs->messages()[0], generated("\n\n(ERROR) Reading Reference Bank 2... 0"));
    EXPECT_EQ(dialogs->shown.back().icon, lq::MsgIcon::Warning);
    EXPECT_EQ(dialogs->shown.back().title, QString("Download finished"));
}

TEST_F(LogKzPage, ViaModuleReadsSetOneAtTheModuleAddress) {
    hmisim::fillModuleBank(sim, 7, false, [](int s) { return testRecord(7, false, s); });
    hmisim::fillModuleBank(sim, 7, true, [](int s) { return testRecord(7, true, s); });
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    main->txtEnd->setText("7");
    page->txtCaminho->setText(outFolder());
    page->chkLOG->setChecked(true);
    page->optModulo->click();
    EXPECT_FALSE(page->chkLOG->isChecked());
    page->chkRef1->setChecked(true);
    page->txtAmRef1->setText("2596");
    page->chkCalc1->setChecked(true);
    page->txtAmCalc1->setText("2600");
    page->cmdGerar2_Click();
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 22761, 40}, {3, 43761, 40}}));
    for (const auto& r : sim.requests()) EXPECT_EQ(r.slave, 7);
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 500u), 0);
    auto ref = table("RefBankC1");
    ASSERT_EQ(ref.size(), 5u);
    EXPECT_EQ(ref[0].at("Index").toInt(), 2596);
    EXPECT_DOUBLE_EQ(ref[4].at("I3Med").toDouble(), 26.0);
    EXPECT_DOUBLE_EQ(ref[4].at("ISxMed").toDouble(), 7.0);
    EXPECT_EQ(outFiles().size(), 1);
}

void LogKzPage::secondInstance() {
    delete page.data();
    lq::setProgramFolder(qEnvironmentVariable(kSecondFolder));
    hmisim::seedDemo(sim);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    openPage();
    ASSERT_TRUE(dialogs->messages().empty());
    page->txtCaminho->setText(outFolder());
    page->chkLOG->setChecked(true);
    page->chkRef1->setChecked(true);
    if (qEnvironmentVariable(kSecondKind) == "killed") {
        // Killed in the middle of its LOG read, holding the database.
        PumpProbe probe(sim, main);
        probe.state().action = [](int pass) {
            if (pass == 5) ::kill(::getpid(), SIGKILL);
        };
        page->cmdGerar2_Click();
        ADD_FAILURE() << "the run ended before it was killed";
        return;
    }
    const auto before = table("LOG");
    page->cmdGerar2_Click();
    EXPECT_EQ(dialogs->messages(),
              std::vector<QString>{dbPath() + " is being used by another download: nothing was read or changed.\n"
                                              "Wait until that download has ended, then press \"Generate Database\" "
                                              "again."});
    EXPECT_EQ(dialogs->shown[0].title, QString("Tessarin"));
    EXPECT_EQ(dialogs->shown[0].icon, lq::MsgIcon::Warning);
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(table("LOG").size(), before.size());
    EXPECT_TRUE(outFiles().isEmpty());
    EXPECT_TRUE(page->cmdGerar2->isEnabled());
    EXPECT_TRUE(main->PortaAberta);
    EXPECT_TRUE(main->Configu.field("LOG Path").isEmpty());
}

// Two instances of the program started from one folder share its Lindqvar.mdb: a run of the
// second while the first runs is refused before anything is emptied or read, and the first's
// rows and copy are its own device's. An instance killed mid-run leaves the file free.
TEST_F(LogKzPage, OneDownloadPerDatabaseAcrossInstances) {
    if (!qEnvironmentVariable(kSecondKind).isEmpty()) return secondInstance();
    writeLog(12);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page->txtCaminho->setText(outFolder());
    page->chkLOG->setChecked(true);
    page->chkRef2->setChecked(true);
    page->txtAmRef2->setText("2551");
    page->chkCalc3->setChecked(true);
    page->txtAmCalc3->setText("2591");
    ASSERT_NO_FATAL_FAILURE(earlierRun("RefBankC2", 2550));
    ASSERT_NO_FATAL_FAILURE(earlierRun("CalcBankC3", 2590));
    ChildRun second;
    mode_t lockMode = 0;
    PumpProbe probe(sim, main);
    probe.state().action = [&](int pass) {
        if (pass != 4) return;  // in the middle of the LOG read
        lockMode = modeOf(lq::FileLock::lockPath(dbPath()));
        second = RunThisTestInChild({{kSecondFolder, folder.path()}, {kSecondKind, "refused"}});
    };
    page->cmdGerar2_Click();
    probe.state().action = nullptr;
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.code, 0) << second.out.toStdString();
    EXPECT_TRUE(second.out.contains("[  PASSED  ] 1 test")) << second.out.toStdString();
    EXPECT_EQ(lockMode, lq::UserFileMode());
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
    const QStringList files = outFiles();
    ASSERT_EQ(files.size(), 1);
    for (const QString& file : {outFolder() + files[0], dbPath()}) {
        SCOPED_TRACE(file.toStdString());
        expectLog(file, 12);
        expectBank(file, "RefBankC2", 2, false, 1);
        expectBank(file, "CalcBankC3", 3, true, 1);
        EXPECT_TRUE(readTable(file, "RefBankC1").empty());
    }
    EXPECT_FALSE(QFile::exists(lq::FileLock::lockPath(dbPath())));

    // The other instance killed while it holds the database: the next run here goes ahead.
    const ChildRun killed = RunThisTestInChild({{kSecondFolder, folder.path()}, {kSecondKind, "killed"}});
    ASSERT_TRUE(killed.finished);
    EXPECT_EQ(killed.status, QProcess::CrashExit) << killed.out.toStdString();
    EXPECT_GT(readTable(dbPath(), "LOG").size(), 0u);  // it got as far as its LOG
    dialogs->clear();
    for (const QString& f : outFiles()) QFile::remove(outFolder() + f);
    page->chkRef2->setChecked(false);
    page->chkCalc3->setChecked(false);
    page->cmdGerar2_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
    ASSERT_EQ(outFiles().size(), 1);
    expectLog(outFolder() + outFiles()[0], 12);
    EXPECT_FALSE(QFile::exists(lq::FileLock::lockPath(dbPath())));
}

// A program that only reads Lindqvar.mdb, inside a read transaction opened before the page
// and another one opened during the run: the page opens, and the run empties, stores and
// copies as always. Only a file still in single-file mode (an older copy) cannot be written
// while such a reader holds it: the message names the file and the reason, the rows stay, and
// once the reader has gone the run goes ahead.
TEST_F(LogKzPage, ReadersNeverFailTheRun) {
    delete page.data();  // opened and closed before: the file at rest
    EXPECT_EQ(readFile(dbPath()).mid(18, 2), QByteArray("\x02\x02", 2));
    EXPECT_FALSE(QFile::exists(dbPath() + "-wal"));
    execSql(dbPath(), "INSERT INTO \"LOG\" (\"CRC\") VALUES (77)");
    const auto reader = [this](sqlite3** db) {
        ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(*db, "BEGIN; SELECT count(*) FROM \"LOG\"", nullptr, nullptr, nullptr), SQLITE_OK);
    };
    const auto count = [](sqlite3* db) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM \"LOG\"", -1, &st, nullptr);
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    };
    sqlite3* before = nullptr;
    sqlite3* during = nullptr;
    ASSERT_NO_FATAL_FAILURE(reader(&before));
    openPage();
    EXPECT_TRUE(dialogs->messages().empty());
    writeLog(8);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page->txtCaminho->setText(outFolder());
    page->chkLOG->setChecked(true);
    page->chkRef1->setChecked(true);
    page->txtAmRef1->setText("2581");
    ASSERT_NO_FATAL_FAILURE(earlierRun("RefBankC1", 2580));
    PumpProbe probe(sim, main);
    probe.state().action = [&](int pass) {
        if (pass == 6) reader(&during);
    };
    page->cmdGerar2_Click();
    probe.state().action = nullptr;
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
    EXPECT_TRUE(main->PortaAberta);
    ASSERT_EQ(outFiles().size(), 1);
    expectLog(outFolder() + outFiles()[0], 8);
    expectBank(outFolder() + outFiles()[0], "RefBankC1", 1, false, 1);
    EXPECT_EQ(count(before), 1);  // each reader keeps the rows it began with
    ASSERT_TRUE(during);
    sqlite3_close(before);
    sqlite3_close(during);
    expectLog(dbPath(), 8);

    // Lindqvar.mdb in single-file mode, as an older copy of the program left it, held by a
    // reader from before the page.
    delete page.data();
    execSql(dbPath(), "PRAGMA journal_mode=DELETE");
    ASSERT_EQ(readFile(dbPath()).mid(18, 2), QByteArray("\x01\x01", 2));
    ASSERT_NO_FATAL_FAILURE(reader(&before));
    const QString held = "Program Error. Cause: " + dbPath() +
                         " could not be opened: database is locked (another program is using it: close that "
                         "program, then try again)";
    dialogs->clear();
    sim.clearLog();
    openPage();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{held});
    page->txtCaminho->setText(outFolder());
    page->chkLOG->setChecked(true);
    page->cmdGerar2_Click();
    EXPECT_EQ(dialogs->messages(), (std::vector<QString>{held, held}));
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_FALSE(main->PortaAberta);  // the run's failure path
    EXPECT_EQ(page->lblTexto2->text(), QString("(ERROR) "));
    EXPECT_EQ(outFiles().size(), 1);
    sqlite3_close(before);
    expectLog(dbPath(), 8);
    // The reader gone, a new connection, the same click: the download.
    main->cmdAtivar_Click();
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    for (const QString& f : outFiles()) QFile::remove(outFolder() + f);
    page->cmdGerar2_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
    ASSERT_EQ(outFiles().size(), 1);
    expectLog(outFolder() + outFiles()[0], 8);
    EXPECT_EQ(readFile(dbPath()).mid(18, 2), QByteArray("\x02\x02", 2));
}

// Lindqvar.mdb damaged: a table's data page overwritten, its header overwritten, the file cut
// short, or a folder in its place. Opening the page and a run say which file and what is
// wrong; the file stays byte for byte through both and the page's closing, and nothing is
// sent to the device.
TEST_F(LogKzPage, DamagedDatabaseIsRefusedAndLeftAsItIs) {
    delete page.data();
    // Rows over many pages of RefBankC1, the file at rest.
    execSql(dbPath(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                      "INSERT INTO \"RefBankC1\" (\"Index\", \"CRC\") SELECT i, i FROM n");
    int root = 0;
    {
        sqlite3* db = nullptr;  // read and write: its closing leaves no log beside the file
        ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 'RefBankC1'", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) root = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    ASSERT_GT(root, 1);
    ASSERT_EQ(QDir(folder.path()).entryList({"Lindqvar.mdb?*"}, QDir::AllEntries | QDir::Hidden), QStringList{});
    const QByteArray whole = readFile(dbPath());
    const int pageSize = (uchar(whole[16]) << 8) | uchar(whole[17]);
    const QString damaged = "Program Error. Cause: " + dbPath() + " is damaged (";
    struct Case {
        const char* what;
        std::function<void()> make;
        QString starts;
    };
    const std::vector<Case> cases = {
        {"data page",
         [&] {
             QByteArray b = whole;
             b.replace(qsizetype(root - 1) * pageSize, pageSize, QByteArray(pageSize, '\x5A'));
             writeFile(dbPath(), b);
         },
         damaged},
        {"header",
         [&] {
             QByteArray b = whole;
             b.replace(0, 16, QByteArray(16, 'x'));
             writeFile(dbPath(), b);
         },
         damaged},
        {"cut short", [&] { writeFile(dbPath(), whole.left(whole.size() / 2)); }, damaged},
        {"folder",
         [&] {
             QFile::remove(dbPath());
             ASSERT_TRUE(QDir().mkpath(dbPath()));
         },
         "Program Error. Cause: " + dbPath() + " could not be opened: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(c.make());
        const bool folderCase = QFileInfo(dbPath()).isDir();
        const QByteArray bytes = folderCase ? QByteArray() : readFile(dbPath());
        if (!main->PortaAberta) {
            if (main->cmdAtivar->text() == "Disconnect") main->cmdAtivar_Click();
            ASSERT_NO_FATAL_FAILURE(connectQuiet());
        }
        dialogs->clear();
        sim.clearLog();
        openPage();
        ASSERT_EQ(dialogs->messages().size(), 1u);
        EXPECT_TRUE(dialogs->messages()[0].startsWith(c.starts)) << dialogs->messages()[0].toStdString();
        EXPECT_EQ(dialogs->shown[0].title, QString("Abormal error"));
        page->txtCaminho->setText(outFolder());
        page->chkLOG->setChecked(true);
        page->chkRef1->setChecked(true);
        page->cmdGerar2_Click();
        ASSERT_EQ(dialogs->messages().size(), 2u);
        EXPECT_EQ(dialogs->messages()[1], dialogs->messages()[0]);
        page->close();
        delete page.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(sim.requests().empty());
        EXPECT_TRUE(outFiles().isEmpty());
        if (folderCase) {
            EXPECT_TRUE(QFileInfo(dbPath()).isDir());
        } else {
            EXPECT_EQ(readFile(dbPath()), bytes);
        }
        EXPECT_EQ(QDir(folder.path()).entryList({"Lindqvar.mdb?*"}, QDir::AllEntries | QDir::Hidden), QStringList{});
    }
    // Whole again: the page opens and the run stores.
    QDir(dbPath()).removeRecursively();
    writeFile(dbPath(), whole);
    if (main->cmdAtivar->text() == "Disconnect") main->cmdAtivar_Click();
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    openPage();
    page->txtCaminho->setText(outFolder());
    page->chkRef3->setChecked(true);
    page->txtAmRef3->setText("2600");
    ASSERT_NO_FATAL_FAILURE(earlierRun("RefBankC3", 2599));
    page->cmdGerar2_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
    EXPECT_EQ(table("RefBankC1").size(), 2000u);
}

// Every file the page writes for the user has the mode the user's umask gives: Lindqvar.mdb
// when the page creates it, its log while open, the dated copy; and Config.mdb when the
// program creates it.
TEST_F(LogKzPage, FilesFollowTheUmask) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    for (mode_t mask : {mode_t(022), mode_t(027), mode_t(002)}) {
        SCOPED_TRACE(mask);
        Umask umask(mask);
        const mode_t want = 0666 & ~mask;
        delete page.data();
        QFile::remove(dbPath());
        openPage();
        EXPECT_EQ(modeOf(dbPath()), want);
        page->txtCaminho->setText(outFolder());
        page->chkRef3->setChecked(true);
        page->txtAmRef3->setText("2600");
        ASSERT_NO_FATAL_FAILURE(earlierRun("RefBankC3", 2599));
        mode_t walMode = 0;
        {
            PumpProbe probe(sim, main);  // gone before the main window below
            probe.state().action = [&](int) { walMode = modeOf(dbPath() + "-wal"); };
            dialogs->clear();
            page->cmdGerar2_Click();
        }
        EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
        EXPECT_EQ(walMode, want);
        const QStringList files = outFiles();
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(modeOf(outFolder() + files[0]), want);
        QFile::remove(outFolder() + files[0]);

        close_comm();
        delete page.data();
        delete main.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QFile::remove(folder.path() + "/Config.mdb");
        startProgram();
        EXPECT_EQ(modeOf(folder.path() + "/Config.mdb"), want);
        main->txtTimeout->setText("3000");
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        openPage();
    }
}

TEST_F(LogKzPage, BankRecordDecoding) {
    const uint16_t worked[8] = {0xC1F4, 0xC0FA, 0x012C, 0xFC18, 0x03E8, 0x8000, 0x0064, 0xCF72};
    lq::LogDb::Row row = lq::BankRow(worked, 7);
    std::map<QString, QVariant> v(row.begin(), row.end());
    EXPECT_EQ(v["Index"].toInt(), 7);
    EXPECT_EQ(v["Filter"].toInt(), 1);
    EXPECT_EQ(v["Filter2"].toInt(), 1);
    EXPECT_DOUBLE_EQ(v["I1Med"].toDouble(), 5);
    EXPECT_EQ(v["LowPercentage"].toInt(), 1);
    EXPECT_DOUBLE_EQ(v["I2Med"].toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(v["I3Med"].toDouble(), 3);
    EXPECT_DOUBLE_EQ(v["ISxMed"].toDouble(), -1);
    EXPECT_DOUBLE_EQ(v["ISyMed"].toDouble(), 1);
    EXPECT_DOUBLE_EQ(v["A2Med"].toDouble(), -327.68);
    EXPECT_DOUBLE_EQ(v["A3Med"].toDouble(), 1);
    EXPECT_EQ(v["CRC"].toInt(), 53106);
    EXPECT_EQ(v["Valid_CRC"].toInt(), 1);
    const uint16_t highFirst[8] = {0xC1F4, 0xC0FA, 0x012C, 0xFC18, 0x03E8, 0x8000, 0x0064, 0xF446};
    row = lq::BankRow(highFirst, 1);
    EXPECT_EQ(row.back().second.toInt(), 0);
    const uint16_t zeros[8] = {0, 0, 0, 0, 0, 0, 0, 0x01AB};
    row = lq::BankRow(zeros, 1);
    EXPECT_EQ(row.back().second.toInt(), 1);
    const uint16_t bit15[8] = {0, 0x8000, 0, 0x7FFF, 0x8000, 0, 0, 0};
    row = lq::BankRow(bit15, 1);
    v = std::map<QString, QVariant>(row.begin(), row.end());
    EXPECT_EQ(v["LowPercentage"].toInt(), 0);
    EXPECT_DOUBLE_EQ(v["I2Med"].toDouble(), 0);
    EXPECT_DOUBLE_EQ(v["ISxMed"].toDouble(), 32.767);
    EXPECT_DOUBLE_EQ(v["ISyMed"].toDouble(), -32.768);
}

TEST_F(LogKzPage, SampleGivesTheFirstPageAndIndex) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page->txtCaminho->setText(outFolder());
    struct Case {
        const char* sample;
        int firstRead;
        size_t reads, rows;
        int firstIndex;
    };
    const Case cases[] = {
        {"6", 2041, 519, 2595, 6},
        {"3", 2001, 520, 2598, 3},
        {"2597", 22761, 1, 4, 2597},
        {"2598", 22761, 1, 3, 2598},
        {"1", 2001, 520, 2600, 1},
    };
    page->chkRef1->setChecked(true);
    sim.setReg(118, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        sim.clearLog();
        page->txtAmRef1->setText(c.sample);
        lq::BankPage bp{page->lblTexto2, page->Retries, page->Banco};
        page->Banco.deleteAll("RefBankC1");
        ASSERT_EQ(lq::LeBanco(bp, lq::BankOf(1, false, page->chkRef1, page->txtAmRef1)).outcome,
                  lq::BankOutcome::Done);
        const auto log = sim.requests();
        ASSERT_EQ(log.size(), c.reads);
        EXPECT_EQ(log.front().start, c.firstRead);
        const auto rows = table("RefBankC1");
        ASSERT_EQ(rows.size(), c.rows);
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].at("Index").toInt(), c.firstIndex + int(i));
            EXPECT_DOUBLE_EQ(rows[i].at("I3Med").toDouble(), (c.firstIndex + int(i)) / 100.0);
            if (HasFailure()) break;
        }
        EXPECT_EQ(page->lblTexto2->text(), QString("Reading Reference Bank 1... 2600"));
    }
}

TEST_F(LogKzPage, SilentPageGivesTheBankUp) {
    lq::setClockHook([] { return kReadTime; });
    main->txtTimeout->setText(QString::number(kTimeoutMs));
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    main->txtRetry->setText("2");
    page->txtCaminho->setText(outFolder());
    page->chkRef1->setChecked(true);
    page->chkCalc1->setChecked(true);
    page->txtAmCalc1->setText("2596");
    ASSERT_NO_FATAL_FAILURE(earlierRun("CalcBankC1", 2595));
    sim.addFault({3, 3041, 3041}, {hmisim::FaultKind::Silence});
    page->cmdGerar2_Click();
    EXPECT_EQ(readsAt(3041), 4u);
    EXPECT_EQ(readsAt(2001 + 40 * 27), 0u);
    // After the silent reads the module selection is read back first: its reply can be no
    // page's, so it settles what they owed (a device answering in order dropped them), and
    // the next bank's first read goes out once.
    EXPECT_EQ(readsAt(43761), 1u);
    // Once at the set's start; found held before each attempt that follows a failed one, it
    // is not written again.
    EXPECT_EQ(writes118(), (std::vector<int>{1}));
    // Read back after page 20, before each of the 3 attempts after a failed one and before the
    // calculation bank's first read, and after its page 520.
    EXPECT_EQ(readsAt(118), 1u + 3u + 1u + 1u);
    // Pages 1-20, confirmed after page 20; pages 21-26, read since, go with the give-up.
    EXPECT_EQ(table("RefBankC1").size(), 100u);
    EXPECT_EQ(table("CalcBankC1").size(), 2600u);
    EXPECT_EQ(sleeps.front(), 2000u);
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 2000u), 2);  // clearing step, give-up
    ASSERT_EQ(dialogs->messages().size(), 1u);
    EXPECT_EQ(dialogs->messages()[0], generated("\n\n(ERROR) Reading Reference Bank 1... 100\n\n" +
                                                cutLine("Reference Bank Set 1", "RefBankC1", 100)));
    EXPECT_EQ(dialogs->shown.back().icon, lq::MsgIcon::Warning);
    EXPECT_EQ(page->lblTexto2->text(), QString("(THE END) Reading Calc Bank 1... 2600"));
}

TEST_F(LogKzPage, PageFailingOneRoundIsStoredOnce) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    main->txtRetry->setText("2");
    page->chkRef2->setChecked(true);
    page->txtAmRef2->setText("2591");
    sim.setReg(118, 2);
    sim.addFault({3, 22721, 22721}, {hmisim::FaultKind::BadCrc}, 2);
    lq::BankPage bp{page->lblTexto2, page->Retries, page->Banco};
    EXPECT_EQ(lq::LeBanco(bp, lq::BankOf(2, false, page->chkRef2, page->txtAmRef2)).outcome, lq::BankOutcome::Done);
    EXPECT_EQ(readsAt(22721), 3u);
    EXPECT_EQ(page->Retries, 0);
    const auto rows = table("RefBankC2");
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].at("Index").toInt(), 2591);
    EXPECT_EQ(rows[9].at("Index").toInt(), 2600);
}

// A page with a record whose CRC fails is read again while the read has rounds left (retry
// count 2: two reads): read right the second time, the page is stored as then read; failing
// both times, as last read, the record with Valid_CRC 0.
TEST_F(LogKzPage, APageWithARecordFailingItsCrcIsReadAgain) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    main->txtRetry->setText("2");
    page->chkRef2->setChecked(true);
    page->txtAmRef2->setText("2596");  // page 520
    sim.setReg(118, 2);
    hmisim::Fault spoilt;
    spoilt.kind = hmisim::FaultKind::Altered;
    spoilt.bytes = 3 + 2 * (8 * 2 + 2) + 1;  // the low byte of sample 2598's word 2
    spoilt.code = 1;
    for (int times : {1, 2}) {
        SCOPED_TRACE(times);
        sim.clearLog();
        sim.addFault({3, 22761, 22761}, spoilt, times);
        lq::BankPage bp{page->lblTexto2, page->Retries, page->Banco};
        EXPECT_EQ(lq::LeBanco(bp, lq::BankOf(2, false, page->chkRef2, page->txtAmRef2)).outcome,
                  lq::BankOutcome::Done);
        EXPECT_EQ(readsAt(22761), 2u);
        const auto rows = table("RefBankC2");
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(rows[2].at("Index").toInt(), 2598);
        EXPECT_DOUBLE_EQ(rows[2].at("I3Med").toDouble(), times == 1 ? 25.98 : 25.99);
        EXPECT_EQ(rows[2].at("Valid_CRC").toInt(), times == 1 ? 1 : 0);
        for (int r : {0, 1, 3, 4}) EXPECT_EQ(rows[r].at("Valid_CRC").toInt(), 1);
    }
}

// Via the QV-HMI the HMI restarts between two pages of set 2's reference bank: the reply to
// the next page is lost, and the HMI then serves module 1. The retry reads the selection
// back, finds it changed and writes set 2's again (with the pause of its first selection)
// before its read. Page 519, read since the last confirmation, may be module 1's: the read
// ends there, no row of it stays, and the table is named cut with the rows it held.
TEST_F(LogKzPage, AfterAFailedAttemptTheSetsModuleIsSelectedAgain) {
    lq::setClockHook([] { return kReadTime; });
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    main->txtRetry->setText("2");
    page->txtCaminho->setText(outFolder());
    page->chkRef2->setChecked(true);
    page->txtAmRef2->setText("2591");  // pages 519 and 520
    ASSERT_NO_FATAL_FAILURE(earlierRun("RefBankC2", 2590));
    sim.addFault({3, 22761, 22761}, garbled(), 1);
    PumpProbe probe(sim, main);
    probe.state().action = [&](int) {
        if (probe.state().at.back() == 3) sim.setReg(118, 1);  // after page 519
    };
    page->cmdGerar2_Click();
    probe.state().action = nullptr;
    // The selection read back after the pause and after the failed attempt.
    EXPECT_EQ(requestList(), (std::vector<Req>{{6, 118, 1}, {3, 118, 1}, {3, 22721, 40}, {3, 22761, 40}, {3, 118, 1},
                                               {6, 118, 1}, {3, 22761, 40}}));
    EXPECT_EQ(writes118(), (std::vector<int>{2, 2}));
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 500u), 2);
    ASSERT_NO_FATAL_FAILURE(expectBank(dbPath(), "RefBankC2", 2, false, 1, 2590));
    EXPECT_EQ(dialogs->messages(),
              std::vector<QString>{generated("\n\n" + cutLine("Reference Bank Set 2", "RefBankC2", 2590))});
}

// Via the QV-HMI the HMI restarts while set 2 is read, losing no request, and then serves
// module 1: in the pause after set 2's selection, or after it, between the reference bank's
// two pages. The selection is read back after the pause and after each bank: lost in the
// pause, it is written again before the first page; lost during a bank, that table stays
// cut with the rows confirmed before (samples 1-2590 of an earlier run) and none of this
// read's, the closing message names it, and the next bank has its module written again
// first. A run whose selection held stores what it stored before, with those reads more.
// The cut table, read again from the sample after its rows or from sample 1, is whole.
TEST_F(LogKzPage, SelectionLostWithoutAFailedRequestLeavesItsBankCut) {
    lq::setClockHook([] { return kReadTime; });
    enum class Again { No, FromNextSample, FromSampleOne };
    struct Case {
        const char* name;
        bool inPause, duringRef;
        std::vector<Req> requests;
        Again again;
    };
    const Req sel{6, 118, 1}, confirm{3, 118, 1}, ref519{3, 22721, 40}, ref520{3, 22761, 40}, calc{3, 43761, 40};
    const std::vector<Req> cutRun{sel, confirm, ref519, ref520, confirm, sel, calc, confirm};
    const Case cases[] = {
        {"held", false, false, {sel, confirm, ref519, ref520, confirm, calc, confirm}, Again::No},
        {"lost in the pause", true, false, {sel, confirm, sel, ref519, ref520, confirm, calc, confirm}, Again::No},
        {"lost during the reference bank, resumed", false, true, cutRun, Again::FromNextSample},
        {"lost during the reference bank, read from sample 1", false, true, cutRun, Again::FromSampleOne},
    };
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    patientLine();
    page->txtCaminho->setText(outFolder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(page->Banco.open(dbPath()));  // a run closes it
        ASSERT_TRUE(page->Banco.deleteAll("RefBankC2"));
        ASSERT_TRUE(page->Banco.deleteAll("CalcBankC2"));
        page->Banco.close();
        // An earlier run's samples 1-2590 (reference) and 1-2595 (calculation) of module 2.
        ASSERT_NO_FATAL_FAILURE(earlierRun("RefBankC2", 2590));
        ASSERT_NO_FATAL_FAILURE(earlierRun("CalcBankC2", 2595));
        page->chkRef2->setChecked(true);
        page->txtAmRef2->setText("2591");  // pages 519 and 520
        page->chkCalc2->setChecked(true);
        page->txtAmCalc2->setText("2596");  // page 520
        sim.setReg(118, 2);
        sim.clearLog();
        dialogs->clear();
        bool restarted = false;  // once: a re-selection keeps the pause
        lq::setSleepHook([&](uint32_t ms) {
            sleeps.push_back(ms);
            if (ms == 500 && c.inPause && !restarted) sim.setReg(118, 1), restarted = true;
        });
        PumpProbe probe(sim, main);
        probe.state().action = [&](int) {
            if (c.duringRef && probe.state().at.back() == 3) sim.setReg(118, 1);  // after page 519
        };
        page->cmdGerar2_Click();
        probe.state().action = nullptr;
        lq::setSleepHook([this](uint32_t ms) { sleeps.push_back(ms); });
        EXPECT_EQ(requestList(), c.requests);
        // Lost during the bank: no row of this read, module 2's or module 1's, stays.
        ASSERT_NO_FATAL_FAILURE(expectBank(page->Copia, "RefBankC2", 2, false, 1, c.duringRef ? 2590 : 2600));
        ASSERT_NO_FATAL_FAILURE(expectBank(page->Copia, "CalcBankC2", 2, true, 1));
        if (c.duringRef) {
            EXPECT_EQ(dialogs->messages(),
                      std::vector<QString>{generated("\n\n" + cutLine("Reference Bank Set 2", "RefBankC2", 2590))});
            EXPECT_EQ(dialogs->shown.back().icon, lq::MsgIcon::Warning);
        } else {
            EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
            EXPECT_EQ(dialogs->shown.back().icon, lq::MsgIcon::Information);
        }
        if (c.again != Again::No) {
            // Read again, the selection holding: whole, module 2's rows only, named no more.
            page->chkCalc2->setChecked(false);
            page->txtAmRef2->setText(c.again == Again::FromSampleOne ? QString("1")
                                                                     : QString::number(table("RefBankC2").size() + 1));
            EXPECT_EQ(page->txtAmRef2->text(), c.again == Again::FromSampleOne ? QString("1") : QString("2591"));
            dialogs->clear();
            page->cmdGerar2_Click();
            EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
            EXPECT_EQ(dialogs->shown.back().icon, lq::MsgIcon::Information);
            ASSERT_NO_FATAL_FAILURE(expectBank(page->Copia, "RefBankC2", 2, false, 1));
        }
        dialogs->clear();
    }
}

// Lost during a bank whose table will not let a row go: no row of the read was stored, so
// none has to go. The run ends with its copy, the table empty and named cut; once the file
// lets go, a read from sample 1 makes it whole.
TEST_F(LogKzPage, SelectionLostLeavesNoRowToRemove) {
    lq::setClockHook([] { return kReadTime; });
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    patientLine();
    page->txtCaminho->setText(outFolder());
    page->chkRef2->setChecked(true);
    page->txtAmRef2->setText("2591");  // pages 519 and 520
    execSql(dbPath(), "DELETE FROM \"RefBankC2\"; "
                      "CREATE TRIGGER hold BEFORE DELETE ON \"RefBankC2\" BEGIN SELECT RAISE(ABORT, 'rows held'); END");
    sim.setReg(118, 2);
    PumpProbe probe(sim, main);
    probe.state().action = [&](int) {
        if (probe.state().at.back() == 3) sim.setReg(118, 1);  // after page 519
    };
    page->cmdGerar2_Click();
    probe.state().action = nullptr;
    EXPECT_EQ(dialogs->messages(),
              std::vector<QString>{generated("\n\n" + cutLine("Reference Bank Set 2", "RefBankC2", 0))});
    EXPECT_EQ(dialogs->shown.back().title, QString("Download finished"));
    EXPECT_TRUE(page->cmdGerar2->isEnabled());
    EXPECT_TRUE(table("RefBankC2").empty());
    const auto states = table("BankState");
    EXPECT_TRUE(std::any_of(states.begin(), states.end(), [](const DbRow& r) {
        return r.at("BankTable").toString() == "RefBankC2" && r.at("State").toString() == "cut";
    }));

    execSql(dbPath(), "DROP TRIGGER hold");
    if (main->cmdAtivar->text() == "Disconnect") main->cmdAtivar_Click();
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    patientLine();
    sim.setReg(118, 2);
    page->txtAmRef2->setText("1");
    dialogs->clear();
    page->cmdGerar2_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
    EXPECT_EQ(dialogs->shown.back().icon, lq::MsgIcon::Information);
    ASSERT_NO_FATAL_FAILURE(expectBank(page->Copia, "RefBankC2", 2, false, 1));
}

// Via the QV-HMI, set 2's reference bank from sample 1: the HMI restarts quietly after page
// 184 and serves module 1 (or no module: zero rows), then the line fails from page 190 on
// until the bank is given up. The selection was last read back after page 180: the give-up
// keeps samples 1-900, all module 2's, and says so; the message sends the user on from 901,
// and that resume makes the table whole with module 2's rows only.
TEST_F(LogKzPage, SelectionLostThenAGiveUpKeepsTheConfirmedRows) {
    lq::setClockHook([] { return kReadTime; });
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    main->txtRetry->setText("2");
    page->txtCaminho->setText(outFolder());
    for (const uint16_t serves : {uint16_t(1), uint16_t(0)}) {
        SCOPED_TRACE(serves);
        hmisim::fillHmiBank(sim, false, 0, [](int) { return hmisim::bankRecord({0, 0, 0, 0, 0, 0, 0}); });
        page->chkRef2->setChecked(true);
        page->txtAmRef2->setText("1");
        sim.setReg(118, 2);
        dialogs->clear();
        {
            PumpProbe probe(sim, main);
            probe.state().action = [&](int) {
                if (page->lblTexto2->text() == "Reading Reference Bank 2... 920") sim.setReg(118, serves);
                if (page->lblTexto2->text() == "Reading Reference Bank 2... 945") sim.addFault({}, garbled());
            };
            page->cmdGerar2_Click();
            probe.state().action = nullptr;
        }
        sim.clearFaults();
        ASSERT_NO_FATAL_FAILURE(expectBank(dbPath(), "RefBankC2", 2, false, 1, 900));
        ASSERT_EQ(dialogs->messages().size(), 1u);
        EXPECT_EQ(dialogs->messages()[0], generated("\n\n(ERROR) Reading Reference Bank 2... 900\n\n" +
                                                    cutLine("Reference Bank Set 2", "RefBankC2", 900)));
        ASSERT_NO_FATAL_FAILURE(expectBank(page->Copia, "RefBankC2", 2, false, 1, 900));

        // The user goes on from the sample the message names.
        if (!main->PortaAberta) {
            ASSERT_NO_FATAL_FAILURE(connectQuiet());
        }
        sim.setReg(118, serves);
        page->txtAmRef2->setText("901");
        dialogs->clear();
        page->cmdGerar2_Click();
        EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
        ASSERT_NO_FATAL_FAILURE(expectBank(page->Copia, "RefBankC2", 2, false, 1));
        for (const QString& f : outFiles()) QFile::remove(outFolder() + f);
    }
}

// A read from a sample past the rows a table holds + 1 is read as asked, but leaves a gap:
// the table stays cut, the message names the samples missing and the one to go on from, and
// a read from there makes it whole. A bank (a cut read's samples 1-785, then a read from
// 2001) and the event LOG (a read given up at record 6, then one from record 9; then one from
// record 3, below its rows, which keeps each record once).
TEST_F(LogKzPage, AStartPastTheRowsLeavesTheTableCut) {
    lq::setClockHook([] { return kReadTime; });
    writeLog(12);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    main->txtRetry->setText("2");
    page->txtCaminho->setText(outFolder());
    ASSERT_NO_FATAL_FAILURE(earlierRun("RefBankC1", 785));
    ASSERT_TRUE(page->Banco.markBank("RefBankC1", false, kReadTime));
    page->chkRef1->setChecked(true);
    page->txtAmRef1->setText("2001");
    page->cmdGerar2_Click();
    EXPECT_EQ(dialogs->messages(),
              std::vector<QString>{generated(
                  "\n\n" + cutLine("Reference Bank Set 1", "RefBankC1", 1385, 786, "786 to 2000"))});
    EXPECT_EQ(dialogs->shown.back().icon, lq::MsgIcon::Warning);
    auto rows = readTable(page->Copia, "RefBankC1");
    ASSERT_EQ(rows.size(), 1385u);
    EXPECT_EQ(rows[784].at("Index").toInt(), 785);
    EXPECT_EQ(rows[785].at("Index").toInt(), 2001);
    page->txtAmRef1->setText("786");
    dialogs->clear();
    page->cmdGerar2_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
    ASSERT_NO_FATAL_FAILURE(expectBank(page->Copia, "RefBankC1", 1, false, 1));

    page->chkRef1->setChecked(false);
    page->chkLOG->setChecked(true);
    {
        PumpProbe probe(sim, main);
        probe.state().action = [&](int) {
            if (page->lblTexto2->text() == "Lendo LOG de Eventos... 6") sim.addFault({}, garbled());
        };
        page->cmdGerar2_Click();
        probe.state().action = nullptr;
    }
    sim.clearFaults();
    ASSERT_EQ(table("LOG").size(), 5u);
    if (!main->PortaAberta) {
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
    }
    page->txtAmLOG->setText("9");
    dialogs->clear();
    page->cmdGerar2_Click();
    const QString log = "Events and Measurements LOG";
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated("\n\n" + cutLine(log, "LOG", 9, 6, "6 to 8"))});
    EXPECT_EQ(dialogs->shown.back().icon, lq::MsgIcon::Warning);
    EXPECT_EQ(page->txtAmLOG->text(), QString("6"));
    EXPECT_TRUE(page->txtAmLOG->isEnabled());
    const auto logRows = readTable(page->Copia, "LOG");
    ASSERT_EQ(logRows.size(), 9u);
    EXPECT_EQ(logRows[4].at("_Time").toString(), QString("14:05:04"));
    EXPECT_EQ(logRows[5].at("_Time").toString(), QString("14:05:08"));
    for (const char* from : {"6", "3"}) {
        SCOPED_TRACE(from);
        page->txtAmLOG->setText(from);
        dialogs->clear();
        page->cmdGerar2_Click();
        EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
        ASSERT_NO_FATAL_FAILURE(expectLog(page->Copia, 12));
        EXPECT_FALSE(page->txtAmLOG->isEnabled());
    }
}

// Record 7's header read answered with record 6's header reply (a copy of that reply, sent
// twice, taken for the next read's: same length, its own CRC). The record's CRC then fails,
// and it is read again, header first, once the line answers right. Every row holds its own
// record: the LOG is this device's 12 records, each with a valid CRC, under "successfully".
TEST_F(LogKzPage, ACopyOfTheLastHeaderIsNoOtherRecordsHeader) {
    // Twelve records of one module: record i (from 0) differs from the one before only in its
    // second, the low byte of header word 2 (byte 8 of the reply).
    uint32_t at = hmisim::kLogFirst, header7 = 0;
    for (int i = 0; i < 12; ++i) {
        if (i == 6) header7 = at;
        at = hmisim::writeLogEntry(sim, at, entry(1, uint8_t(i)));
    }
    hmisim::writeLogEnd(sim, at);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page->txtCaminho->setText(outFolder());
    page->chkLOG->setChecked(true);
    hmisim::Fault copy;
    copy.kind = hmisim::FaultKind::Altered;
    copy.bytes = 8;
    copy.code = 6 ^ 5;  // second 6 read as 5
    // Its registers but the first, which record 6's body read takes too.
    sim.addFault({3, int(header7) + 1, int(header7) + 4}, copy, 1);
    page->cmdGerar2_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
    ASSERT_NO_FATAL_FAILURE(expectLog(page->Copia, 12));
    EXPECT_EQ(readsAt(int(header7)), 2u);
}

TEST_F(LogKzPage, ReadQueuedIntoThePumpLeavesThePageRows) {
    for (uint16_t r = 1000; r < 1043; ++r) sim.setReg(r, uint16_t(0x4000 + r));
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page->chkCalc2->setChecked(true);
    page->txtAmCalc2->setText("2586");
    PumpProbe probe(sim, main);
    probe.state().action = [](int) { modbus_rd(1, 1000, 43); };
    sim.setReg(118, 2);
    lq::BankPage bp{page->lblTexto2, page->Retries, page->Banco};
    lq::LeBanco(bp, lq::BankOf(2, true, page->chkCalc2, page->txtAmCalc2));
    probe.state().action = nullptr;
    const auto rows = table("CalcBankC2");
    ASSERT_EQ(rows.size(), 15u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_DOUBLE_EQ(rows[i].at("I3Med").toDouble(), (2586 + int(i)) / 100.0);
        EXPECT_DOUBLE_EQ(rows[i].at("ISxMed").toDouble(), 2.1);
        EXPECT_EQ(rows[i].at("Valid_CRC").toInt(), 1);
    }
    EXPECT_GE(readsAt(1000), 3u);
}

TEST_F(LogKzPage, CopyUnderAFixedClock) {
    lq::setClockHook([] { return QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9)); });
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    main->txtEnd->setText("01");
    page->txtCaminho->setText(outFolder());
    page->chkRef3->setChecked(true);
    page->txtAmRef3->setText("2600");
    page->cmdGerar2_Click();
    const QString name = "Banks_" + lq::TextoData() + "_" + lq::TextoHora() + "_End01.mdb";
    EXPECT_EQ(outFiles(), QStringList{name});
    const auto rows = readTable(outFolder() + name, "RefBankC3");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("Index").toInt(), 2600);
    EXPECT_DOUBLE_EQ(rows[0].at("ISxMed").toDouble(), 3.0);
    EXPECT_EQ(readTable(outFolder() + name, "LOG").size(), 0u);
    // Set 3's reference bank makes no pause per page.
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{2000, 1000}));
}

// A copy whose dated name is taken (another program's copy of the same second, the hour
// that repeats in autumn) never replaces that file: it takes "_2", then "_3", and the message
// names the file made. A killed run's temporary goes; the user's files stay.
TEST_F(LogKzPage, DatedCopyNeverReplacesAFile) {
    lq::setClockHook([] { return kReadTime; });
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page->txtCaminho->setText(outFolder());
    page->chkRef3->setChecked(true);
    page->txtAmRef3->setText("2600");
    ASSERT_NO_FATAL_FAILURE(earlierRun("RefBankC3", 2599));
    const QString stem = outFolder() + "Banks_" + lq::TextoData() + "_" + lq::TextoHora() + "_End1";
    const QByteArray earlier = "an earlier copy of the same second";
    writeFile(stem + ".mdb", earlier);
    writeFile(stem + "_2.mdb.tmp", QByteArray(3000, 'k'));  // a killed run's half-written copy
    writeFile(stem + ".mdb.tmp.txt", "the user's");
    writeFile(outFolder() + "Banks_notes.tmp", "the user's");

    for (const QString& made : {stem + "_2.mdb", stem + "_3.mdb"}) {
        SCOPED_TRACE(made.toStdString());
        dialogs->clear();
        page->cmdGerar2_Click();
        ASSERT_EQ(dialogs->messages().size(), 1u);
        EXPECT_EQ(dialogs->messages()[0], "File generated successfully.\n" + QDir::toNativeSeparators(made));
        EXPECT_EQ(dialogs->shown[0].icon, lq::MsgIcon::Information);
        EXPECT_EQ(readFile(stem + ".mdb"), earlier);
        EXPECT_EQ(readTable(made, "RefBankC3").size(), 2600u);  // each run reads sample 2600 again
    }
    const QString name = QFileInfo(stem).fileName();
    QStringList files = outFiles(), expected = {name + ".mdb", name + ".mdb.tmp.txt", name + "_2.mdb", name + "_3.mdb",
                                                "Banks_notes.tmp"};
    files.sort();
    expected.sort();
    EXPECT_EQ(files, expected);
}

// A bank read cut short (here the line falls silent at set 2's page 31) leaves its table
// marked cut in Lindqvar.mdb with the rows confirmed before (pages 1-20: the module selection
// is read back after page 20, not yet after page 30): every later copy carries the mark, and
// every later run names the bank under the warning icon, until a read completes the table.
TEST_F(LogKzPage, ACutBankIsNamedInEveryCopyUntilARunCompletesIt) {
    lq::setClockHook([] { return kReadTime; });
    main->txtTimeout->setText(QString::number(kTimeoutMs));
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    main->txtRetry->setText("1");
    page->txtCaminho->setText(outFolder());
    page->chkRef2->setChecked(true);
    sim.addFault({3, 3201, 3201}, {hmisim::FaultKind::Silence});
    page->cmdGerar2_Click();
    ASSERT_EQ(table("RefBankC2").size(), 100u);
    sim.clearFaults();

    // A run without that bank: the rows stay, the copy holds the mark, the message names it.
    main->txtTimeout->setText("3000");
    page->chkRef2->setChecked(false);
    page->chkRef3->setChecked(true);
    page->txtAmRef3->setText("2600");
    ASSERT_NO_FATAL_FAILURE(earlierRun("RefBankC3", 2599));
    dialogs->clear();
    page->cmdGerar2_Click();
    ASSERT_EQ(dialogs->messages().size(), 1u);
    EXPECT_EQ(dialogs->messages()[0], generated("\n\n" + cutLine("Reference Bank Set 2", "RefBankC2", 100)));
    EXPECT_EQ(dialogs->shown[0].icon, lq::MsgIcon::Warning);
    EXPECT_EQ(dialogs->shown[0].title, QString("Download finished"));
    EXPECT_EQ(readTable(page->Copia, "RefBankC2").size(), 100u);
    const auto marks = readTable(page->Copia, "BankState");
    ASSERT_EQ(marks.size(), 2u);  // set 2's cut read, set 3's whole one
    EXPECT_EQ(marks[0].at("BankTable").toString(), QString("RefBankC2"));
    EXPECT_EQ(marks[0].at("State").toString(), QString("cut"));
    EXPECT_EQ(marks[0].at("ReadTime").toString(), QString("2024-03-15 14:05:09"));
    EXPECT_EQ(marks[1].at("BankTable").toString(), QString("RefBankC3"));
    EXPECT_EQ(marks[1].at("State").toString(), QString("whole"));

    // A resume from the next sample completes the table: the next copy is whole again.
    page->chkRef3->setChecked(false);
    page->chkRef2->setChecked(true);
    page->txtAmRef2->setText("101");
    dialogs->clear();
    page->cmdGerar2_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
    EXPECT_EQ(dialogs->shown[0].icon, lq::MsgIcon::Information);
    expectBank(page->Copia, "RefBankC2", 2, false, 1);
}

// A bank box changed while set 1's reference bank is read (in one of the read's pumps) takes
// effect at the calculation bank's turn, and its table is emptied for that read and no
// other: Lindqvar.mdb's CalcBankC1 holds a whole bank of an earlier run (ISxMed 9), and every
// table of the copy holds each sample once. A bank unchecked before its turn keeps its rows
// and its mark and the closing message does not name it.
TEST_F(LogKzPage, ABankBoxChangedDuringTheRunTakesEffectAtTheBanksTurn) {
    struct Case {
        const char* name;
        bool calc;               // chkCalc1 at the click
        const char* calcSample;  // txtAmCalc1 at the click
        std::function<void(lq::frmLOGKZ&)> change;
        int firstRead;  // the calculation bank's rows read by the run from this sample; 0: none
    };
    const Case cases[] = {
        {"checked", false, "1", [](lq::frmLOGKZ& p) { p.chkCalc1->setChecked(true); }, 1},
        {"sample to 1", true, "2000", [](lq::frmLOGKZ& p) { p.txtAmCalc1->setText("1"); }, 1},
        {"sample to 2000", true, "1", [](lq::frmLOGKZ& p) { p.txtAmCalc1->setText("2000"); }, 2000},
        {"unchecked", true, "1", [](lq::frmLOGKZ& p) { p.chkCalc1->setChecked(false); }, 0},
    };
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page->txtCaminho->setText(outFolder());
    ASSERT_NO_FATAL_FAILURE(earlierRun("RefBankC1", 2500));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            lq::LogDb db;
            ASSERT_TRUE(db.open(dbPath()));
            ASSERT_TRUE(db.begin());
            ASSERT_TRUE(db.deleteAll("CalcBankC1"));
            for (int i = 1; i <= 2600; ++i) {
                const hmisim::BankRecord r = hmisim::bankRecord({0, 0, uint16_t(i), 9000, 0, 0, 0});
                ASSERT_TRUE(db.insert("CalcBankC1", lq::BankRow(r.data(), i)));
            }
            ASSERT_TRUE(db.markBank("CalcBankC1", true, kReadTime));
            ASSERT_TRUE(db.commit());
        }
        page->chkRef1->setChecked(true);
        page->txtAmRef1->setText("2501");
        page->chkCalc1->setChecked(c.calc);
        page->txtAmCalc1->setText(c.calcSample);
        sim.clearLog();
        dialogs->clear();

        PumpProbe probe(sim, main);
        bool changed = false;
        probe.state().action = [&](int) {
            // After the reference bank's first page (the module selection went first).
            if (!changed && probe.state().at.back() >= 2) {
                c.change(*page);
                changed = true;
            }
        };
        page->cmdGerar2_Click();
        probe.state().action = nullptr;
        ASSERT_TRUE(changed);
        EXPECT_EQ(readsAt(2001 + 40 * 500), 1u);  // the reference bank's first page

        EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
        expectBank(page->Copia, "RefBankC1", 1, false, 1);
        const auto calc = readTable(page->Copia, "CalcBankC1");
        EXPECT_EQ(calc.size(), 2600u);
        for (size_t i = 0; i < calc.size(); ++i) {
            const int sample = int(i) + 1;
            EXPECT_EQ(calc[i].at("Index").toInt(), sample);
            const bool read = c.firstRead && sample >= c.firstRead;
            EXPECT_DOUBLE_EQ(calc[i].at("ISxMed").toDouble(), read ? 1.1 : 9.0) << sample;
            if (HasFailure()) break;
        }
        EXPECT_EQ(readsAt(23001), c.firstRead == 1 ? 1u : 0u);
        for (const char* t : {"RefBankC1", "CalcBankC1"}) {
            QStringList states;
            for (const DbRow& m : readTable(page->Copia, "BankState"))
                if (m.at("BankTable").toString() == t) states << m.at("State").toString();
            EXPECT_EQ(states, QStringList{"whole"}) << t;
        }
        for (const QString& f : outFiles()) QFile::remove(outFolder() + f);
    }
}

// The event LOG read given up at record 9 (the device stops answering during its body) leaves
// table LOG marked cut like a bank: that run and every later one (here a run of one bank
// only) name it in the closing message under the warning icon, its rows stay; a LOG run
// that resumes from record 9 and reads to the LOG's end marks it whole again.
TEST_F(LogKzPage, ACutLogIsNamedInEveryCopyUntilARunReadsItToItsEnd) {
    lq::setClockHook([] { return kReadTime; });
    writeLog(12);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    main->txtRetry->setText("2");
    page->txtCaminho->setText(outFolder());
    page->chkLOG->setChecked(true);
    const QString logLine = cutLine("Events and Measurements LOG", "LOG", 8);
    {
        PumpProbe probe(sim, main);
        bool stopped = false;
        probe.state().action = [&](int) {
            if (stopped || page->lblTexto2->text() != "Lendo LOG de Eventos... 9") return;
            stopped = true;
            sim.addFault({}, garbled());
        };
        page->cmdGerar2_Click();
        probe.state().action = nullptr;
    }
    sim.clearFaults();
    ASSERT_EQ(table("LOG").size(), 8u);
    ASSERT_EQ(page->txtAmLOG->text(), QString("9"));
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated("\n\n(ERROR) Lendo LOG de Eventos... 9\n\n" + logLine)});
    EXPECT_EQ(dialogs->shown[0].icon, lq::MsgIcon::Warning);

    // A run of one bank only: the copy holds the 8 rows and the mark, the message names it.
    page->chkLOG->setChecked(false);
    page->chkRef3->setChecked(true);
    page->txtAmRef3->setText("2600");
    ASSERT_NO_FATAL_FAILURE(earlierRun("RefBankC3", 2599));
    dialogs->clear();
    page->cmdGerar2_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated("\n\n" + logLine)});
    EXPECT_EQ(dialogs->shown[0].icon, lq::MsgIcon::Warning);
    EXPECT_EQ(dialogs->shown[0].title, QString("Download finished"));
    EXPECT_EQ(readTable(page->Copia, "LOG").size(), 8u);
    auto marks = readTable(page->Copia, "BankState");
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].at("BankTable").toString(), QString("LOG"));
    EXPECT_EQ(marks[0].at("State").toString(), QString("cut"));
    EXPECT_EQ(marks[0].at("ReadTime").toString(), QString("2024-03-15 14:05:09"));
    EXPECT_EQ(marks[1].at("BankTable").toString(), QString("RefBankC3"));

    // The LOG resumed from record 9 to its end: whole again, in the file and the next copies.
    page->chkRef3->setChecked(false);
    page->chkLOG->setChecked(true);
    dialogs->clear();
    page->cmdGerar2_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
    EXPECT_EQ(dialogs->shown[0].icon, lq::MsgIcon::Information);
    expectLog(page->Copia, 12);
    marks = readTable(page->Copia, "BankState");
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1].at("BankTable").toString(), QString("LOG"));
    EXPECT_EQ(marks[1].at("State").toString(), QString("whole"));
    page->chkLOG->setChecked(false);
    page->chkRef3->setChecked(true);
    dialogs->clear();
    page->cmdGerar2_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
}

// A Lindqvar.mdb from before the tables had a state (no table BankState) with LOG rows: the
// LOG counts as whole; the run keeps its rows and columns and adds what is missing.
TEST_F(LogKzPage, LogOfAnOlderDatabaseCountsAsWhole) {
    delete page.data();
    ASSERT_TRUE(QFile::remove(dbPath()));
    execSql(dbPath(), "CREATE TABLE \"LOG\" (\"_Date\" TEXT, \"_Time\" TEXT, \"CRC\" INTEGER); "
                      "INSERT INTO \"LOG\" VALUES ('15/03/24', '14:05:00', 1), ('15/03/24', '14:05:01', 2); "
                      "CREATE TABLE \"RefBankC3\" (\"Index\" INTEGER, \"CRC\" INTEGER)");
    openPage();
    ASSERT_TRUE(dialogs->messages().empty());
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page->txtCaminho->setText(outFolder());
    page->chkRef3->setChecked(true);
    page->txtAmRef3->setText("2600");
    ASSERT_NO_FATAL_FAILURE(earlierRun("RefBankC3", 2599));
    page->cmdGerar2_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
    EXPECT_EQ(dialogs->shown[0].icon, lq::MsgIcon::Information);
    const auto log = readTable(page->Copia, "LOG");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].at("CRC").toInt(), 2);
    EXPECT_EQ(log[1].at("_Time").toString(), QString("14:05:01"));
    EXPECT_EQ(log[1].size(), lq::LogDb::logColumns().size());
    const auto marks = readTable(page->Copia, "BankState");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].at("BankTable").toString(), QString("RefBankC3"));
    EXPECT_EQ(readTable(page->Copia, "RefBankC3").size(), 2600u);
}

// A database viewer that opens Lindqvar.mdb during the run and stays open: the copy still
// holds every row of the run, as a single file, and the run ends as any other.
TEST_F(LogKzPage, CopyHoldsTheRunWhileAnotherConnectionReads) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page->txtCaminho->setText(outFolder());
    page->chkRef1->setChecked(true);
    page->txtAmRef1->setText("2501");
    page->chkCalc2->setChecked(true);
    page->txtAmCalc2->setText("2591");
    ASSERT_NO_FATAL_FAILURE(earlierRun("RefBankC1", 2500));
    ASSERT_NO_FATAL_FAILURE(earlierRun("CalcBankC2", 2590));
    sqlite3* viewer = nullptr;
    PumpProbe probe(sim, main);
    probe.state().action = [&](int pass) {
        if (pass != 3) return;
        ASSERT_EQ(sqlite3_open_v2(dbPath().toUtf8().constData(), &viewer, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(viewer, "SELECT count(*) FROM RefBankC1", nullptr, nullptr, nullptr), SQLITE_OK);
    };
    page->cmdGerar2_Click();
    probe.state().action = nullptr;
    ASSERT_TRUE(viewer);
    const QStringList files = outFiles();
    ASSERT_EQ(files.size(), 1);
    const QString copy = outFolder() + files[0];
    const auto ref = readTable(copy, "RefBankC1");
    ASSERT_EQ(ref.size(), 2600u);
    EXPECT_EQ(ref.back().at("Index").toInt(), 2600);
    EXPECT_DOUBLE_EQ(ref.back().at("ISxMed").toDouble(), 1.0);
    const auto calc = readTable(copy, "CalcBankC2");
    ASSERT_EQ(calc.size(), 2600u);
    EXPECT_DOUBLE_EQ(calc[2590].at("ISxMed").toDouble(), 2.1);
    EXPECT_EQ(outFiles(), files);  // no journal or log beside the copy
    EXPECT_EQ(readFile(copy).mid(18, 2), QByteArray("\x01\x01", 2));  // not in write-ahead mode
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
    EXPECT_EQ(dialogs->shown[0].icon, lq::MsgIcon::Information);
    EXPECT_TRUE(page->cmdGerar2->isEnabled());
    EXPECT_TRUE(main->PortaAberta);
    sqlite3_close(viewer);
    // With the viewer gone the next run ends with a single file again.
    dialogs->clear();
    page->chkCalc2->setChecked(false);
    page->txtAmRef1->setText("2600");
    page->cmdGerar2_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
    EXPECT_FALSE(QFile::exists(dbPath() + "-wal"));
    EXPECT_FALSE(QFile::exists(dbPath() + "-shm"));
}

TEST_F(LogKzPage, CopyNamesInTheSystemLocale) {
    if (!lqtest::ChildLocale().isEmpty()) {
        lq::setClockHook([] { return QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9)); });
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        page->txtCaminho->setText(outFolder());
        page->chkRef3->setChecked(true);
        page->txtAmRef3->setText("2600");
        page->cmdGerar2_Click();
        EXPECT_EQ(outFiles(), QStringList{qEnvironmentVariable("LQ_EXPECT_NAME")});
        return;
    }
    for (auto [locale, name] : {std::pair{"en_GB.UTF-8", "Banks_15_03_2024_14_05_09_End1.mdb"},
                                std::pair{"en_US.UTF-8", "Banks_3_15_24_2_05_09_PM_End1.mdb"}}) {
        SCOPED_TRACE(locale);
        lqtest::RunUnderLocale(locale, {{"LQ_EXPECT_NAME", name}});
    }
}

TEST_F(LogKzPage, FolderRemovedDuringTheRunFailsWithoutAFile) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    QTemporaryDir other;
    const QString gone = other.path() + "/gone/";
    ASSERT_TRUE(QDir().mkpath(gone));
    page->txtCaminho->setText(gone);
    page->chkRef3->setChecked(true);
    page->txtAmRef3->setText("2600");
    PumpProbe probe(sim, main);
    probe.state().action = [gone](int) { QDir(gone).removeRecursively(); };
    page->cmdGerar2_Click();
    probe.state().action = nullptr;
    EXPECT_FALSE(QDir(gone).exists());
    EXPECT_EQ(QDir(other.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
    ASSERT_EQ(dialogs->messages().size(), 1u);
    EXPECT_TRUE(dialogs->messages()[0].startsWith("Program Error. Cause: "));
    EXPECT_EQ(dialogs->shown[0].title, QString("Abormal error"));
    EXPECT_TRUE(page->lblTexto2->text().startsWith("(ERROR) "));
    EXPECT_FALSE(main->PortaAberta);
    EXPECT_TRUE(page->cmdGerar2->isEnabled());
    EXPECT_EQ(main->Configu.field("LOG Path"), gone);  // stored before the failure
    // The next run stops at once.
    dialogs->clear();
    page->cmdGerar2_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Not connected..."});
}

// A LOG given up leaves the count of failed rounds at the retry count: the set's banks read
// next, and the next run, count again from 0, so a read failing one round is stored.
TEST_F(LogKzPage, FailedRoundsCountAgainForEachSetAndEachRun) {
    lq::setClockHook([] { return kReadTime; });
    writeLog(2);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    main->txtRetry->setText("2");
    page->txtCaminho->setText(outFolder());
    page->chkLOG->setChecked(true);
    page->chkRef1->setChecked(true);
    page->txtAmRef1->setText("2596");  // the last page only
    ASSERT_NO_FATAL_FAILURE(earlierRun("RefBankC1", 2595));
    const hmisim::Fault bad{hmisim::FaultKind::BadCrc};
    const int header = hmisim::kLogFirst, lastPage = hmisim::kRefBankFirst + 40 * 519;
    sim.addFault({3, header, header}, bad, 4);      // both rounds: the LOG is given up
    sim.addFault({3, lastPage, lastPage}, bad, 2);  // the first round only
    page->cmdGerar2_Click();
    ASSERT_EQ(dialogs->messages().size(), 1u);
    // Given up before the first header: the emptied table is named as cut.
    EXPECT_EQ(dialogs->messages()[0],
              generated("\n\n(ERROR) \n\n" + cutLine("Events and Measurements LOG", "LOG", 0)));
    expectBank(dbPath(), "RefBankC1", 1, false, 1);
    EXPECT_TRUE(table("LOG").empty());

    // A run of the LOG alone given up, then a run whose first header fails one round.
    page->chkRef1->setChecked(false);
    sim.addFault({3, header, header}, bad, 4);
    page->cmdGerar2_Click();
    ASSERT_TRUE(table("LOG").empty());
    sim.addFault({3, header, header}, bad, 2);
    dialogs->clear();
    page->cmdGerar2_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
    expectLog(dbPath(), 2);
}

// A link at the lock file's name is never followed, whether it leads nowhere or to a file:
// the run is refused naming it, before anything is read, and nothing is made or changed where
// it points. With the link removed, as the message says, the next run goes ahead.
TEST_F(LogKzPage, LinkAtTheLockFilesNameIsRefused) {
    writeLog(3);
    page->txtCaminho->setText(outFolder());
    page->chkLOG->setChecked(true);
    const QString lock = lq::FileLock::lockPath(dbPath());
    QTemporaryDir elsewhere;
    for (bool dangling : {true, false}) {
        SCOPED_TRACE(dangling);
        const QString target = elsewhere.path() + (dangling ? "/nowhere" : "/a file");
        if (!dangling) writeFile(target, "the user's");
        ASSERT_TRUE(QFile::link(target, lock));
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        page->cmdGerar2_Click();
        EXPECT_EQ(dialogs->messages(),
                  std::vector<QString>{"Program Error. Cause: " + dbPath() + " could not be reserved for this "
                                       "download: " + lock + ": it is a link, not a lock file: remove it"});
        EXPECT_TRUE(sim.requests().empty());
        EXPECT_TRUE(QFileInfo(lock).isSymLink());
        EXPECT_EQ(readFile(target), dangling ? QByteArray("<missing>") : QByteArray("the user's"));
        EXPECT_TRUE(outFiles().isEmpty());

        ASSERT_TRUE(QFile::remove(lock));
        main->cmdAtivar_Click();  // the failure closed the line: Disconnect, then Connect
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        page->cmdGerar2_Click();
        EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
        ASSERT_EQ(outFiles().size(), 1);
        expectLog(outFolder() + outFiles()[0], 3);
        EXPECT_FALSE(QFileInfo::exists(lock));
        EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden),
                  dangling ? QStringList{} : QStringList{"a file"});
        for (const QString& f : outFiles()) QFile::remove(outFolder() + f);
        main->cmdAtivar_Click();  // Disconnect
    }
}

// A copy that cannot be written: the message names the copy and the system's reason, and
// says where the rows read are; nothing is left in the folder.
// A table that cannot be emptied ends the run before any of its reads, keeps its rows and
// says which table and why; the next run, once the table lets go, downloads as usual.
TEST_F(LogKzPage, ATableThatCannotBeEmptiedEndsTheRun) {
    struct Case {
        const char* table;
        QCheckBox* lq::frmLOGKZ::*check;
        QLineEdit* lq::frmLOGKZ::*sample;
    };
    const Case cases[] = {
        {"LOG", &lq::frmLOGKZ::chkLOG, &lq::frmLOGKZ::txtAmLOG},
        {"RefBankC2", &lq::frmLOGKZ::chkRef2, &lq::frmLOGKZ::txtAmRef2},
        {"CalcBankC1", &lq::frmLOGKZ::chkCalc1, &lq::frmLOGKZ::txtAmCalc1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        if (!main->PortaAberta) {  // the failure closed the port: disconnect, connect
            if (main->cmdAtivar->text() == "Disconnect") main->cmdAtivar_Click();
            ASSERT_NO_FATAL_FAILURE(connectQuiet());
        }
        const QByteArray t = c.table;
        execSql(dbPath(), "DELETE FROM \"" + t + "\"; INSERT INTO \"" + t + "\" (\"CRC\") VALUES (77); "
                          "CREATE TRIGGER hold BEFORE DELETE ON \"" + t + "\" BEGIN SELECT RAISE(ABORT, 'rows held'); END");
        sim.clearLog();
        dialogs->clear();
        page->txtCaminho->setText(outFolder());
        (page->*c.check)->setChecked(true);
        (page->*c.sample)->setText("1");
        page->cmdGerar2_Click();
        ASSERT_EQ(dialogs->messages().size(), 1u);
        EXPECT_EQ(dialogs->messages()[0],
                  "Program Error. Cause: the table " + QString(c.table) + " of " + dbPath() +
                      " could not be emptied: rows held");
        EXPECT_EQ(dialogs->shown[0].title, QString("Abormal error"));
        for (const auto& r : sim.requests()) {  // nothing read but the module selection
            if (r.start != 118) {
                EXPECT_NE(r.function, 3) << r.start;
            }
        }
        ASSERT_EQ(table(c.table).size(), 1u);
        EXPECT_EQ(table(c.table)[0].at("CRC").toInt(), 77);
        EXPECT_TRUE(page->cmdGerar2->isEnabled());
        EXPECT_TRUE(outFiles().isEmpty());

        // The table lets go: the next run empties it and downloads.
        execSql(dbPath(), "DROP TRIGGER hold");
        if (main->cmdAtivar->text() == "Disconnect") main->cmdAtivar_Click();
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        page->cmdGerar2_Click();
        ASSERT_EQ(dialogs->messages().size(), 1u);
        EXPECT_EQ(dialogs->messages()[0], generated());
        for (const DbRow& row : table(c.table)) EXPECT_NE(row.at("CRC").toInt(), 77);
        (page->*c.check)->setChecked(false);
        for (const QString& f : outFiles()) QFile::remove(out.path() + "/" + f);
    }
}

TEST_F(LogKzPage, CopyFailureNamesTheCopyAndTheReason) {
    lq::setClockHook([] { return QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9)); });
    SmallFs full(SmallFs::Full), readOnly(SmallFs::ReadOnly);
    writeFile(outFolder() + "plain", "a file, not a folder");
    struct Case {
        const char* what;
        bool ok;
        QString folder, reason;
    };
    const Case cases[] = {
        {"file as folder", true, outFolder() + "plain/", "Not a directory"},
        {"full", full.ok(), full.ok() ? full.path() : "", "No space left on device"},
        {"read-only", readOnly.ok(), readOnly.ok() ? readOnly.path() : "", "Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.ok) continue;  // no file system of its own here
        if (!main->PortaAberta) {  // the failure closed the port: disconnect, connect
            if (main->cmdAtivar->text() == "Disconnect") main->cmdAtivar_Click();
            ASSERT_NO_FATAL_FAILURE(connectQuiet());
        }
        dialogs->clear();
        const QStringList before = QDir(c.folder).entryList(QDir::Files | QDir::Hidden);
        page->txtCaminho->setText(c.folder);
        page->chkRef3->setChecked(true);
        page->txtAmRef3->setText("2600");
        page->cmdGerar2_Click();
        const QString target = c.folder + "Banks_" + lq::TextoData() + "_" + lq::TextoHora() + "_End1.mdb";
        ASSERT_EQ(dialogs->messages().size(), 1u);
        EXPECT_EQ(dialogs->messages()[0], "Program Error. Cause: the copy " + target + " could not be written: " +
                                              c.reason + ".\nThe rows read are kept in " + dbPath() + ".");
        EXPECT_EQ(dialogs->shown[0].title, QString("Abormal error"));
        EXPECT_EQ(page->lblTexto2->text(), QString("(ERROR) Reading Reference Bank 3...2600"));
        EXPECT_EQ(QDir(c.folder).entryList(QDir::Files | QDir::Hidden), before);
        // The row read is kept (it replaced the one an earlier run read).
        EXPECT_EQ(table("RefBankC3").size(), 1u);
    }
}

TEST_F(LogKzPage, FolderBoxAndLogPath) {
    EXPECT_EQ(page->txtCaminho->text(), QString());  // "LOG Path" empty
    dialogs->folders.push_back(std::nullopt);
    page->cmdProcurar_Click();
    EXPECT_EQ(page->txtCaminho->text(), QString());
    EXPECT_EQ(dialogs->shown.back().title, QString("Database Path:"));
    dialogs->folders.push_back(QString("out"));
    page->cmdProcurar_Click();
    EXPECT_EQ(page->txtCaminho->text(), QString("out/"));
    dialogs->folders.push_back(std::nullopt);
    page->cmdProcurar_Click();
    EXPECT_EQ(page->txtCaminho->text(), QString("out/"));
    // Chosen but no run: not stored, not shown at the next opening.
    page->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    openPage();
    EXPECT_EQ(page->txtCaminho->text(), QString());
    // Stored by a run that fails later (the copy into a folder that does not exist).
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page->txtCaminho->setText(out.path() + "/missing/");
    page->chkRef3->setChecked(true);
    page->txtAmRef3->setText("2600");
    page->cmdGerar2_Click();
    EXPECT_EQ(main->Configu.field("LOG Path"), out.path() + "/missing/");
    page->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    openPage();
    EXPECT_EQ(page->txtCaminho->text(), out.path() + "/missing/");
}

TEST_F(LogKzPage, CloseDuringARunIsIgnored) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page->txtCaminho->setText(outFolder());
    page->chkRef3->setChecked(true);
    page->txtAmRef3->setText("2596");
    ASSERT_NO_FATAL_FAILURE(earlierRun("RefBankC3", 2595));
    PumpProbe probe(sim, main);
    QPointer<lq::frmLOGKZ> p = page;
    probe.state().action = [p](int pass) {
        if (pass == 0 && p) p->close();
    };
    page->cmdGerar2_Click();
    probe.state().action = nullptr;
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isClosed());
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
    page->close();
    EXPECT_TRUE(page->isClosed());
}

TEST_F(LogKzPage, DemoDownloadOfEverything) {
    hmisim::seedDemo(sim);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    page->txtCaminho->setText(outFolder());
    page->chkLOG->setChecked(true);
    for (int s = 0; s < 3; ++s) {
        page->chkRef[s]->setChecked(true);
        page->txtAmRef[s]->setText("2591");
        page->chkCalc[s]->setChecked(true);
        page->txtAmCalc[s]->setText("2596");
        ASSERT_NO_FATAL_FAILURE(earlierRun("RefBankC" + QString::number(s + 1), 2590));
        ASSERT_NO_FATAL_FAILURE(earlierRun("CalcBankC" + QString::number(s + 1), 2595));
    }
    page->cmdGerar2_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{generated()});
    const QStringList files = outFiles();
    ASSERT_EQ(files.size(), 1);
    const QString copy = outFolder() + files[0];
    EXPECT_EQ(readTable(copy, "LOG").size(), 40u);
    for (int s = 1; s <= 3; ++s) {
        const auto ref = readTable(copy, "RefBankC" + QString::number(s));
        ASSERT_EQ(ref.size(), 2600u);
        const auto calc = readTable(copy, "CalcBankC" + QString::number(s));
        ASSERT_EQ(calc.size(), 2600u);
        EXPECT_EQ(calc[2595].at("Filter2").toInt(), 1);
        EXPECT_EQ(ref[2590].at("Valid_CRC").toInt(), 1);
        EXPECT_NEAR(ref[2590].at("I1Med").toDouble(), 12.0 + s, 0.5);
    }
}
