// Output folder box, the remembered folder "LOG Path" and the names of delivered files.
#include "common/Harness.h"
#include "common/LocaleChild.h"

#include "downloads/OutputFiles.h"
#include "platform/Seams.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <sqlite3.h>

namespace {

using lqtest::Harness;

// Runs one SQL statement on the program's Config.mdb through a second connection.
void execOnConfig(const QString& folder, const char* sql) {
    // The test opens its own sqlite connection on Config.mdb in the program folder, so a test can
    // change the stored row without going through the program. A failed open stops only this
    // helper, because ASSERT_EQ returns from the void function that contains it and not from the
    // calling test.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QDir(folder).filePath("Config.mdb").toUtf8().constData(), &db), SQLITE_OK);
    char* msg = nullptr;
    // The error text from sqlite3_exec is attached to the expectation. sqlite3_free accepts null,
    // so msg is freed whether or not an error was reported.
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
    EXPECT_EQ(rc, SQLITE_OK) << (msg ? msg : "");
    sqlite3_free(msg);
    sqlite3_close(db);
}

TEST(OutputFolder, BrowseSetsTheBoxEndingInASlashAndCancelKeepsIt) {
    // Each row gives the box text before, the folder dialog's answer and the box text after.
    // std::nullopt stands for Cancel, and an empty string is a choice without a path. For example,
    // choosing "out" gives "out/", while "/" stays "/" because it already ends in a slash.
    struct Row { QString before; std::optional<QString> chosen; QString after; };
    const std::vector<Row> rows = {
        {"", std::nullopt, ""},                       // Cancel keeps an empty box empty
        {"/old/", std::nullopt, "/old/"},             // ... and a filled one as it was
        {"/old/", QString(""), "/old/"},              // a choice without a path changes nothing
        {"", QString("/data/out"), "/data/out/"},
        {"/old/", QString("/data/out/"), "/data/out/"},
        {"", QString("/"), "/"},                      // the root keeps its one slash
        {"", QString("out"), "out/"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.after.toStdString());
        // A fresh ScriptedDialogs is made for each row, so shown holds only the one folder dialog
        // this row's ProcuraPasta opens.
        lq::ScriptedDialogs dialogs;
        dialogs.folders.push_back(r.chosen);
        QLineEdit box;
        box.setText(r.before);
        lq::ProcuraPasta(&box);
        EXPECT_EQ(box.text(), r.after);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].kind, lq::ScriptedDialogs::Shown::Folder);
        EXPECT_EQ(dialogs.shown[0].title, "Database Path:");
        EXPECT_EQ(dialogs.shown[0].initial, "");  // nothing preselected
    }
}

class RememberedFolder : public Harness {};

TEST_F(RememberedFolder, StoredFolderIsShownAgainAlsoAfterARestart) {
    QLineEdit box;
    box.setText("left over");
    // Setting the field to NULL through the second connection shows that a missing value empties
    // the box, replacing "left over".
    execOnConfig(folder.path(), "UPDATE \"Config\" SET \"LOG Path\" = NULL");
    lq::MostraPasta(&box);
    EXPECT_EQ(box.text(), "");

    EXPECT_TRUE(lq::GuardaPasta("/data/Run 1/"));
    EXPECT_EQ(main->Configu.field("LOG Path"), "/data/Run 1/");
    // After restartProgram the folder can only come back from the database, not from state kept in
    // the running program.
    restartProgram();
    lq::MostraPasta(&box);
    EXPECT_EQ(box.text(), "/data/Run 1/");

    // A value no download stored is shown exactly as it stands.
    execOnConfig(folder.path(), "UPDATE \"Config\" SET \"LOG Path\" = ' odd'");
    lq::MostraPasta(&box);
    EXPECT_EQ(box.text(), " odd");
    EXPECT_TRUE(dialogs->messages().empty());
}

TEST_F(RememberedFolder, AStoreThatFailsWarnsAndLeavesTheFieldAsItWas) {
    ASSERT_TRUE(lq::GuardaPasta("/data/first/"));
    // The trigger aborts every UPDATE of Config, so the second store fails. Dialogs are cleared
    // first, so the only message counted is that failure's warning.
    execOnConfig(folder.path(),
                 "CREATE TRIGGER no_edit BEFORE UPDATE ON \"Config\" BEGIN SELECT RAISE(ABORT, 'read-only'); END");
    dialogs->clear();
    EXPECT_FALSE(lq::GuardaPasta("/data/second/"));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].title, "Error");
    EXPECT_EQ(dialogs->shown[0].icon, lq::MsgIcon::Warning);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith("The folder could not be stored.")) << dialogs->shown[0].text.toStdString();
    // The program's in-memory field keeps the first folder and does not take the value that failed
    // to store.
    EXPECT_EQ(main->Configu.field("LOG Path"), "/data/first/");
}

TEST(OutputNames, PartsAreJoinedAsTheyStand) {
    struct Row { QString folder, prefix, address, ext, expected; };
    // nul is a one-character string holding U+0000, used to put a control character inside the
    // address.
    const QString nul(QChar(0));
    const std::vector<Row> rows = {
        {"/data/", "Banks_", "1", ".mdb", "/data/Banks_D_T_End1.mdb"},
        {"/data", "Banks_", "1", ".mdb", "/data/Banks_D_T_End1.mdb"},   // joined with a "/"
        {"/", "FILES_", "1", ".zip", "/FILES_D_T_End1.zip"},
        {"/data/", "Banks_", "01", ".mdb", "/data/Banks_D_T_End01.mdb"},  // the address as typed
        {"/data/", "Banks_", " 7", ".mdb", "/data/Banks_D_T_End 7.mdb"},
        {"/data/", "Banks_", "../", ".mdb", "/data/Banks_D_T_End.._.mdb"},  // no way out of the folder
        {"/data/", "Banks_", "1" + nul + "2", ".mdb", "/data/Banks_D_T_End1_2.mdb"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expected.toStdString());
        // "D" and "T" are taken as the date and time texts, as they stand. The folder gains a "/"
        // when it lacks one. Path characters in the address become "_": "../" turns into ".._" and
        // "1", NUL, "2" becomes "End1_2", so the name cannot leave the folder.
        EXPECT_EQ(lq::NomeArquivoSaida(r.folder, r.prefix, "D", "T", r.address, r.ext), r.expected);
    }
}

TEST(OutputNames, TimeZoneLeavesTheLongTimeFormat) {
    const std::vector<std::pair<QString, QString>> rows = {
        {"HH:mm:ss t", "HH:mm:ss"},
        {"h:mm:ss AP t", "h:mm:ss AP"},
        {"t HH:mm:ss", "HH:mm:ss"},
        {"HH:mm:ss tttt", "HH:mm:ss"},
        {"HH 'h' mm 'min' ss 's' t", "HH 'h' mm 'min' ss 's'"},
        {"'at' HH:mm:ss", "'at' HH:mm:ss"},  // quoted text is no zone
    };
    // Zone letters are removed together with the space beside them, so "t HH:mm:ss" gives
    // "HH:mm:ss". A t inside quoted text is kept.
    for (const auto& [in, out] : rows) EXPECT_EQ(lq::FormatoHoraSemFuso(in), out) << in.toStdString();
    EXPECT_EQ(lq::SeparadorData("dd/MM/yyyy"), "/");
    EXPECT_EQ(lq::SeparadorData("yyyy-MM-dd"), "-");
    EXPECT_EQ(lq::SeparadorData("dd.MM.yy"), ".");
}

// Names in the system locale at 14:05:09 on 15 March 2024. The system locale is read at
// start, so each locale runs in a child process of this test program.
TEST(OutputNames, DatedNamesFollowTheSystemLocale) {
    struct Row { const char* locale; QString banks, files; };
    // The Banks name comes from TextoData/TextoHora and the FILES name from iData/iHora. In both,
    // the date and time separators, the colons and the spaces come out as "_". For example, en_US
    // gives "3_15_24_2_05_09_PM".
    const std::vector<Row> rows = {
        {"en_GB.UTF-8", "/d/Banks_15_03_2024_14_05_09_End1.mdb", "/d/FILES_2024_03_15_14_05_09_End1.zip"},
        {"en_US.UTF-8", "/d/Banks_3_15_24_2_05_09_PM_End1.mdb", "/d/FILES_2024_03_15_2_05_09_PM_End1.zip"},
        {"C", "/d/Banks_15_Mar_2024_14_05_09_End1.mdb", "/d/FILES_2024_03_15_14_05_09_End1.zip"},
        {"POSIX", "/d/Banks_15_Mar_2024_14_05_09_End1.mdb", "/d/FILES_2024_03_15_14_05_09_End1.zip"},
        {"sv_SE.UTF-8", "/d/Banks_2024-03-15_14_05_09_End1.mdb", "/d/FILES_2024-03-15_14_05_09_End1.zip"},
        {"de_DE.UTF-8", "/d/Banks_15.03.24_14_05_09_End1.mdb", "/d/FILES_2024.03.15_14_05_09_End1.zip"},
    };
    // A non-empty ChildLocale means this run is the child started under one locale. It fixes the
    // clock, builds both names, and clears the hook so later code reads the real clock. It then
    // compares the names with those the parent passed in the environment and returns, so the child
    // starts no children of its own.
    if (!lqtest::ChildLocale().isEmpty()) {
        lq::setClockHook([] { return QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9)); });
        const QString banks = lq::NomeArquivoSaida("/d/", "Banks_", lq::TextoData(), lq::TextoHora(), "1", ".mdb");
        const QString files = lq::NomeArquivoSaida("/d", "FILES_", lq::iData(), lq::iHora(), "1", ".zip");
        lq::setClockHook({});
        EXPECT_EQ(banks, qEnvironmentVariable("LQ_EXPECT_BANKS"));
        EXPECT_EQ(files, qEnvironmentVariable("LQ_EXPECT_FILES"));
        return;
    }
    // The parent starts one child per locale and hands over that row's two expected names.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.locale);
        lqtest::RunUnderLocale(r.locale, {{"LQ_EXPECT_BANKS", r.banks}, {"LQ_EXPECT_FILES", r.files}});
    }
}

}  // namespace
