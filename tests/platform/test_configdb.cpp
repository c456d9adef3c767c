// Config.mdb over SQLite: creation, reopening, round trips, one-transaction updates.
#include "platform/ConfigDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Each test gets its own temporary folder, so each one starts with no Config.mdb and never sees
// another test's file. The folder is removed when the fixture is destroyed.
class ConfigDbTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Every raw helper and every ConfigDb under test opens this one path.
    QString path() const { return dir.filePath("Config.mdb"); }

    // A second, independent connection for looking at the file as it is on disk.
    int rowCount() {
        sqlite3* db = nullptr;
        // Opening read-only means counting can neither create the file nor add a row.
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path()).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM \"Config\"", -1, &st, nullptr);
        // n stays -1 when prepare failed, leaving st null, or when no row came back. A missing
        // table therefore shows as -1 and not as 0.
        int n = -1;
        if (st && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int(st, 0);
        // sqlite3_finalize accepts a null statement, so it runs whether or not prepare succeeded.
        sqlite3_finalize(st);
        sqlite3_close(db);
        return n;
    }
    // Writes through a separate read-write connection, past any ConfigDb already open. It builds
    // files of other shapes or changes rows mid-test, and sqlite3_open creates the file if it is
    // missing. Several statements in one string run in order.
    void execRaw(const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
        char* msg = nullptr;
        // sqlite's error text is appended to the failure output. The message buffer must be
        // released with sqlite3_free, which also accepts null.
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
        sqlite3_free(msg);
        sqlite3_close(db);
    }
};

TEST_F(ConfigDbTest, CreatesAMissingFileWithOneRecord) {
    ASSERT_TRUE(dir.isValid());
    lq::ConfigDb db;
    QString error;
    ASSERT_TRUE(db.open(path(), &error)) << error.toStdString();
    EXPECT_TRUE(QFile::exists(path()));
    EXPECT_EQ(rowCount(), 1);
    // The new record holds "1" for port and address. The guard words get their own defaults.
    EXPECT_EQ(db.field("COM Port"), "1");
    EXPECT_EQ(db.field("Address"), "1");
    // The reset guard words at the device's values (0x5A17, 0xC3E8).
    EXPECT_EQ(db.field("Reset Guard 1"), "23063");
    EXPECT_EQ(db.field("Reset Guard 2"), "50152");
    // Every other known field reads as an empty string that is not null, so callers can test
    // isEmpty without telling NULL apart.
    for (const QString& name : lq::ConfigDb::fieldNames())
        if (name != "COM Port" && name != "Address" && !name.startsWith("Reset Guard")) {
            EXPECT_EQ(db.field(name), "") << name.toStdString();
            EXPECT_FALSE(db.field(name).isNull());
        }
    // Pins the known field set at 17 names.
    EXPECT_EQ(lq::ConfigDb::fieldNames().size(), 17u);
    // An unknown name reads as empty rather than failing.
    EXPECT_EQ(db.field("No such field"), "");
}

TEST_F(ConfigDbTest, ReopenKeepsTheRecordAndAddsNone) {
    {
        // This ConfigDb is destroyed at the closing brace, ending its connection before the second
        // one opens. The reopen therefore reads what reached the file.
        lq::ConfigDb db;
        ASSERT_TRUE(db.open(path()));
        ASSERT_TRUE(db.setFields({{"COM Port", "3"}, {"Address", "17"}}));
    }
    lq::ConfigDb db;
    ASSERT_TRUE(db.open(path()));
    // Opening a file that already has a record must not insert another one.
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(db.field("COM Port"), "3");
    EXPECT_EQ(db.field("Address"), "17");
}

TEST_F(ConfigDbTest, EmptyTableGetsARecordAndMissingFieldsAreAdded) {
    // The table exists with no rows and only two columns. open inserts a default record and adds
    // the missing columns, which is why Address and LOG Path are readable and writable below.
    execRaw("CREATE TABLE \"Config\" (\"C1\" TEXT, \"COM Port\" TEXT)");
    lq::ConfigDb db;
    ASSERT_TRUE(db.open(path()));
    EXPECT_EQ(rowCount(), 1);
    // COM Port already existed, but the newly inserted row still gets its default "1".
    EXPECT_EQ(db.field("COM Port"), "1");
    EXPECT_EQ(db.field("Address"), "1");
    EXPECT_TRUE(db.setField("LOG Path", "/tmp/x"));
    EXPECT_EQ(db.field("LOG Path"), "/tmp/x");
}

TEST_F(ConfigDbTest, MissingGuardFieldsAreAddedAtTheirDefaultsAndKeptOnceSet) {
    // A file of an older program: its record keeps its values, the new fields get defaults.
    execRaw("CREATE TABLE \"Config\" (\"C1\" TEXT, \"COM Port\" TEXT, \"Address\" TEXT);"
            "INSERT INTO \"Config\" VALUES ('Set one', '3', '17')");
    {
        lq::ConfigDb db;
        ASSERT_TRUE(db.open(path()));
        EXPECT_EQ(rowCount(), 1);
        EXPECT_EQ(db.field("COM Port"), "3");
        EXPECT_EQ(db.field("Reset Guard 1"), "23063");
        EXPECT_EQ(db.field("Reset Guard 2"), "50152");
        // An added column other than the guards starts empty.
        EXPECT_EQ(db.field("LOG Path"), "");
        // Storing an empty guard value is kept as written. The reopen below shows that defaults
        // are filled only when a column is added, not whenever a value is empty.
        ASSERT_TRUE(db.setFields({{"Reset Guard 1", "4660"}, {"Reset Guard 2", ""}}));
    }
    // Reopened: what the user set stays, even an empty value.
    lq::ConfigDb db;
    ASSERT_TRUE(db.open(path()));
    EXPECT_EQ(db.field("Reset Guard 1"), "4660");
    EXPECT_EQ(db.field("Reset Guard 2"), "");
    EXPECT_EQ(db.field("C1"), "Set one");
}

TEST_F(ConfigDbTest, FieldsNamedInAnotherCaseAreTheSameFields) {
    // SQLite matches identifiers without regard to ASCII case. open must therefore find these
    // columns rather than add second copies, and reads and writes under the usual spelling reach
    // them.
    execRaw("CREATE TABLE \"config\" (\"com port\" TEXT, \"ADDRESS\" TEXT, \"c1\" TEXT);"
            "INSERT INTO \"config\" VALUES ('3', '17', 'Set one')");
    lq::ConfigDb db;
    QString error;
    ASSERT_TRUE(db.open(path(), &error)) << error.toStdString();
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(db.field("COM Port"), "3");
    EXPECT_EQ(db.field("Address"), "17");
    EXPECT_EQ(db.field("C1"), "Set one");
    // C1FA was not in the created table, so this write goes to a column that open added, in the
    // same call as an existing one.
    ASSERT_TRUE(db.setFields({{"COM Port", "4"}, {"C1FA", "Phase A"}}));
    EXPECT_EQ(db.field("COM Port"), "4");
    EXPECT_EQ(db.field("C1FA"), "Phase A");
}

TEST_F(ConfigDbTest, FirstRecordIsTheLowestRowidAndNullsReadEmpty) {
    // Rowid 5 is inserted before rowid 2. The record used is the later-inserted rowid 2, so the
    // choice goes by lowest rowid, not by insertion order.
    execRaw("CREATE TABLE \"Config\" (\"C1\" TEXT, \"C2\" TEXT, \"C3\" TEXT, \"C1FA\" TEXT, \"C1FB\" TEXT,"
            " \"C1FC\" TEXT, \"C2FA\" TEXT, \"C2FB\" TEXT, \"C2FC\" TEXT, \"C3FA\" TEXT, \"C3FB\" TEXT,"
            " \"C3FC\" TEXT, \"COM Port\" TEXT, \"Address\" TEXT, \"LOG Path\" TEXT);"
            "INSERT INTO \"Config\" (rowid, \"C1\", \"COM Port\", \"Address\") VALUES (5, 'second', '2', 9);"
            "INSERT INTO \"Config\" (rowid, \"C1\", \"COM Port\") VALUES (2, 'first', '4');");
    lq::ConfigDb db;
    ASSERT_TRUE(db.open(path()));
    EXPECT_EQ(rowCount(), 2);
    EXPECT_EQ(db.field("C1"), "first");
    EXPECT_EQ(db.field("COM Port"), "4");
    EXPECT_EQ(db.field("Address"), "");  // NULL
    // The write lands in rowid 2. A second connection sees it at once, so setFields commits to the
    // file.
    ASSERT_TRUE(db.setFields({{"Address", "8"}}));
    EXPECT_EQ(db.field("Address"), "8");
    lq::ConfigDb other;
    ASSERT_TRUE(other.open(path()));
    EXPECT_EQ(other.field("Address"), "8");
    // The other record is untouched; a number stored by hand reads as its text.
    execRaw("DELETE FROM \"Config\" WHERE rowid = 2");
    // db reads the file on each field call rather than a copy taken at open. After the delete it
    // sees rowid 5, whose Address was stored as the integer 9.
    EXPECT_EQ(db.field("C1"), "second");
    EXPECT_EQ(db.field("Address"), "9");
}

TEST_F(ConfigDbTest, ValuesRoundTripExactly) {
    lq::ConfigDb db;
    ASSERT_TRUE(db.open(path()));
    // Quotes, an injection-shaped string, non-ASCII text including a character outside the basic
    // plane, surrounding spaces, a tab and a newline, the empty string, and SQLite's parameter
    // marks (?, ?1, :name, @x, $y). Each must read back equal to what was written.
    const QString values[] = {
        QStringLiteral("O'Brien \"quoted\""),
        QStringLiteral("x'); DROP TABLE \"Config\"; --"),
        QString::fromUtf8("Transformador nº 3 – fase Ä ☃ 変圧器 🙂"),
        QStringLiteral("  leading and trailing  "),
        QString(50, u'W'),
        QStringLiteral("a\nb\tc"),
        QStringLiteral(""),
        QStringLiteral("%s %d ? ?1 :name @x $y"),
    };
    for (const QString& v : values) {
        QString error;
        ASSERT_TRUE(db.setField("C2FB", v, &error)) << error.toStdString();
        EXPECT_EQ(db.field("C2FB"), v);
    }
    // The injection-shaped value also goes to C1 and survives a close and reopen, and the table
    // still holds one record.
    ASSERT_TRUE(db.setField("C1", values[1]));
    db.close();
    lq::ConfigDb again;
    ASSERT_TRUE(again.open(path()));
    EXPECT_EQ(again.field("C1"), values[1]);
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(ConfigDbTest, SetFieldsIsOneTransaction) {
    lq::ConfigDb db;
    ASSERT_TRUE(db.open(path()));
    ASSERT_TRUE(db.setFields({{"COM Port", "2"}, {"Address", "5"}}));
    // An unknown field refuses the whole update before anything is written.
    QString error;
    // Field names are checked before writing. The valid first pair is not applied either, so COM
    // Port stays "2".
    EXPECT_FALSE(db.setFields({{"COM Port", "7"}, {"Port\"; --", "1"}}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(db.field("COM Port"), "2");
    // A failure inside the update (here a trigger) leaves every field as it was.
    execRaw("CREATE TRIGGER refuse BEFORE UPDATE ON \"Config\" WHEN NEW.\"Address\" = 'bad'"
            " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    error.clear();
    EXPECT_FALSE(db.setFields({{"COM Port", "9"}, {"Address", "bad"}}, &error));
    EXPECT_TRUE(error.contains("refused")) << error.toStdString();
    EXPECT_EQ(db.field("COM Port"), "2");
    EXPECT_EQ(db.field("Address"), "5");
    // And the connection is usable afterwards.
    EXPECT_TRUE(db.setFields({{"COM Port", "9"}, {"Address", "6"}}));
    EXPECT_EQ(db.field("COM Port"), "9");
    EXPECT_EQ(db.field("Address"), "6");
}

TEST_F(ConfigDbTest, RecordDeletedMeanwhileIsRecreatedOnStore) {
    lq::ConfigDb db;
    ASSERT_TRUE(db.open(path()));
    // The record is removed behind the open db, so field reads empty. setField then inserts a
    // fresh default record before storing, which is why COM Port reads "1" again.
    execRaw("DELETE FROM \"Config\"");
    EXPECT_EQ(db.field("COM Port"), "");
    ASSERT_TRUE(db.setField("Address", "4"));
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(db.field("Address"), "4");
    EXPECT_EQ(db.field("COM Port"), "1");
}

TEST_F(ConfigDbTest, AFileThatIsNoDatabaseIsRefusedAndLeftAlone) {
    // Something else under the same name (an old Access file, say), NULs included.
    QByteArray junk("Standard Jet DB");
    // The bytes include a NUL that append keeps. The file is compared byte for byte after the
    // refused open to show it was neither overwritten nor truncated.
    junk.append('\0').append(QByteArray(200, 'x'));
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }
    lq::ConfigDb db;
    QString error;
    EXPECT_FALSE(db.open(path(), &error));
    // After a refused open, reads give "" and writes fail.
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(db.field("COM Port"), "");
    EXPECT_FALSE(db.setField("COM Port", "2"));
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), junk);
}

TEST_F(ConfigDbTest, MissingFolderFailsCleanly) {
    lq::ConfigDb db;
    QString error;
    // open does not create missing folders, and an empty path fails as well.
    EXPECT_FALSE(db.open(dir.filePath("no/such/folder/Config.mdb"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(db.open(QString(), &error));
}

TEST(ProgramFolder, OverrideAndDefault) {
    QTemporaryDir dir;
    // The override is global. Passing an empty string drops it, and the default must then be a
    // non-empty folder that exists.
    lq::setProgramFolder(dir.path());
    EXPECT_EQ(lq::ProgramFolder(), dir.path());
    lq::setProgramFolder(QString());
    const QString folder = lq::ProgramFolder();
    EXPECT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QDir(folder).exists());
}

// A data folder in use (the executable's folder not writable): a database missing there, or
// empty, starts as a copy of the executable folder's; nothing else is touched.
TEST(ProgramDatabase, CopiedIntoTheDataFolderWhenMissingOrEmpty) {
    // exe plays the executable folder that holds the shipped files, and data the program folder in
    // use. Their paths differ, so copying applies.
    QTemporaryDir exe, data;
    lq::setProgramFolder(data.path());
    lq::setExecutableFolder(exe.path());
    auto bytes = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    {
        lq::ConfigDb db;
        ASSERT_TRUE(db.open(exe.filePath("Config.mdb")));
        ASSERT_TRUE(db.setFields({{"C1", "Trafo Nord"}, {"Address", "7"}}));
    }
    QFile other(exe.filePath("Lindqvar.mdb"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("any database the program keeps");
    other.close();
    // Snapshot of the shipped file, used later to check that it never changes.
    const QByteArray shipped = bytes(exe.filePath("Config.mdb"));

    // Missing: copied.
    EXPECT_EQ(lq::ProgramDatabase("Config.mdb"), data.filePath("Config.mdb"));
    EXPECT_EQ(bytes(data.filePath("Config.mdb")), shipped);
    {
        lq::ConfigDb db;
        ASSERT_TRUE(db.open(lq::ProgramDatabase("Config.mdb")));
        EXPECT_EQ(db.field("C1"), "Trafo Nord");
        EXPECT_EQ(db.field("Address"), "7");
        ASSERT_TRUE(db.setField("C1", "changed in the data folder"));
    }
    EXPECT_EQ(bytes(exe.filePath("Config.mdb")), shipped);  // the shipped file never changes
    // Present: kept as it is.
    {
        lq::ConfigDb db;
        ASSERT_TRUE(db.open(lq::ProgramDatabase("Config.mdb")));
        EXPECT_EQ(db.field("C1"), "changed in the data folder");
    }
    // Any other database, by its name; an empty one counts as missing.
    QFile empty(data.filePath("Lindqvar.mdb"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(lq::ProgramDatabase("Lindqvar.mdb"), data.filePath("Lindqvar.mdb"));
    EXPECT_EQ(bytes(data.filePath("Lindqvar.mdb")), QByteArray("any database the program keeps"));
    // Copying leaves no ".copy" side file in the data folder.
    EXPECT_FALSE(QFileInfo::exists(data.filePath("Lindqvar.mdb.copy")));
    // Nothing to copy from (missing or empty there): nothing made.
    EXPECT_EQ(lq::ProgramDatabase("Other.mdb"), data.filePath("Other.mdb"));
    EXPECT_FALSE(QFileInfo::exists(data.filePath("Other.mdb")));
    QFile emptyShipped(exe.filePath("Empty.mdb"));
    ASSERT_TRUE(emptyShipped.open(QIODevice::WriteOnly));
    emptyShipped.close();
    // An empty shipped file counts as nothing to copy.
    lq::ProgramDatabase("Empty.mdb");
    EXPECT_FALSE(QFileInfo::exists(data.filePath("Empty.mdb")));

    // The executable's own folder in use: nothing is copied.
    lq::setProgramFolder(exe.path());
    EXPECT_EQ(lq::ProgramDatabase("Config.mdb"), exe.filePath("Config.mdb"));
    EXPECT_EQ(bytes(exe.filePath("Config.mdb")), shipped);

    // A test's own program folder without an executable folder set copies nothing.
    lq::setExecutableFolder(QString());
    lq::setProgramFolder(data.path());
    QFile::remove(data.filePath("Config.mdb"));
    lq::ProgramDatabase("Config.mdb");
    EXPECT_FALSE(QFileInfo::exists(data.filePath("Config.mdb")));
    lq::setProgramFolder(QString());
}

TEST(ProgramDatabase, MissingOrEmpty) {
    QTemporaryDir dir;
    EXPECT_TRUE(lq::MissingOrEmpty(dir.filePath("none")));
    QFile f(dir.filePath("f"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(lq::MissingOrEmpty(f.fileName()));
    // WriteOnly truncates the file, and one written byte then makes it non-empty.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    EXPECT_FALSE(lq::MissingOrEmpty(f.fileName()));
    EXPECT_FALSE(lq::MissingOrEmpty(dir.path()));  // a folder is not a database to make
}

}  // namespace
