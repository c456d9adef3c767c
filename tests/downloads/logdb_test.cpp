// Lindqvar.mdb: created when missing, mended when a table or column is missing, refused when
// it is no SQLite file; a database error ends the LOG read keeping the rows stored before.
#include "logdb_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace lqtest;

namespace {

QStringList columnsOf(const QString& file, const QString& table) {
    QStringList out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = "PRAGMA table_info(\"" + table.toUtf8() + "\")";
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    // The st check ends the loop at once when the statement could not be prepared, so the list
    // comes back empty instead of stepping a null statement.
    while (st && sqlite3_step(st) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))) + " " +
                   QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

}  // namespace

TEST(LogDbTest, CreatedWithItsTablesAndColumns) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Lindqvar.mdb");
    lq::LogDb db;
    QString error;
    ASSERT_TRUE(db.open(file, &error)) << error.toStdString();
    // Only two columns are given; every other column of the row stays NULL, and the insert still
    // has to succeed.
    ASSERT_TRUE(db.insert("LOG", {{"_Date", QString("01/02/24")}, {"Num_Var", 24}}, &error)) << error.toStdString();
    db.close();
    // Closed: one plain file, no journal or log beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Lindqvar.mdb"});
    EXPECT_EQ(readTable(file, "LOG").size(), 1u);
    const QStringList log = columnsOf(file, "LOG");
    // 72 columns: four leading ones, 63 for the three sets (21 each), then five trailing ones.
    ASSERT_EQ(log.size(), 4 + 63 + 5);
    EXPECT_EQ(log.mid(0, 5), (QStringList{"_Date TEXT", "_Time TEXT", "ReasonRecording TEXT",
                                          "Num_Var INTEGER", "C1CapFA REAL"}));
    // Offset 4 + 21 * 2 = 46 is the first column of set 3, so it must be set 3's counterpart of
    // C1CapFA.
    EXPECT_EQ(log.mid(4 + 21 * 2, 21).first(), QString("C3CapFA REAL"));
    // Offset 4 + 14 = 18 is set 1's fifteenth column; these seven close its block of 21.
    EXPECT_EQ(log.mid(4 + 14, 7), (QStringList{"C1AlarmsFC TEXT", "ErrorsModule1 TEXT", "Det1Module1 TEXT",
                                               "Det2Module1 TEXT", "C1OffsetI1 INTEGER", "C1OffsetI2 INTEGER",
                                               "C1OffsetI3 INTEGER"}));
    // Offset 67 = 72 - 5, the five columns that follow the three sets.
    EXPECT_EQ(log.mid(67), (QStringList{"ErrorsHMI INTEGER", "RTD A REAL", "RTD B REAL", "CRC INTEGER",
                                        "Valid_CRC INTEGER"}));
    // All six bank tables share one column list.
    for (const char* t : {"RefBankC1", "RefBankC2", "RefBankC3", "CalcBankC1", "CalcBankC2", "CalcBankC3"})
        EXPECT_EQ(columnsOf(file, t),
                  (QStringList{"Index INTEGER", "Filter INTEGER", "Filter2 INTEGER", "LowPercentage INTEGER",
                               "I1Med REAL", "I2Med REAL", "I3Med REAL", "ISxMed REAL", "ISyMed REAL",
                               "A2Med REAL", "A3Med REAL", "CRC INTEGER", "Valid_CRC INTEGER"}))
            << t;
}

// Every kind of value a row carries, through the insert, as the file keeps it: a float is a
// real and is not rounded, a whole number in an INTEGER column stays whole.
TEST(LogDbTest, EachValueTypeThroughTheInsert) {
    struct Case {
        const char* column;
        QVariant value;
        const char* stored;  // typeof(column) || ':' || quote(column)
    };
    const std::vector<Case> cases = {
        {"C1CapFA", QVariant(1234.5), "real:1234.5"},
        {"C1TgFA", QVariant(0.375f), "real:0.375"},
        {"C1TendCapFA", QVariant(-2.5f), "real:-2.5"},
        {"C1TendTgFA", QVariant(7), "real:7.0"},
        {"Num_Var", QVariant(24), "integer:24"},
        {"CRC", QVariant(uint(65535)), "integer:65535"},
        {"C1OffsetI1", QVariant(qlonglong(-32768)), "integer:-32768"},
        {"Valid_CRC", QVariant(true), "integer:1"},
        {"ReasonRecording", QVariant(QString("Alarm, set 1")), "text:'Alarm, set 1'"},
        {"C1AlarmsFA", QVariant(QString("")), "text:''"},
        {"RTD A", QVariant(), "null:NULL"},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath("Lindqvar.mdb");
    lq::LogDb db;
    QString error;
    ASSERT_TRUE(db.open(file, &error)) << error.toStdString();
    lq::LogDb::Row row;
    // The row's columns follow the order of the cases, so one row carries every case.
    for (const Case& c : cases) row.emplace_back(QString::fromLatin1(c.column), c.value);
    // Twice: the second row goes through the kept statement.
    ASSERT_TRUE(db.insert("LOG", row, &error)) << error.toStdString();
    ASSERT_TRUE(db.insert("LOG", row, &error)) << error.toStdString();
    db.close();

    // A separate read-only connection, opened after the close, sees only what reached the file.
    sqlite3* look = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &look, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // typeof gives the storage class and quote the literal. For example, the int 7 bound to
        // the REAL column C1TendTgFA is kept as "real:7.0".
        const QByteArray sql = "SELECT typeof(\"" + QByteArray(c.column) + "\") || ':' || quote(\"" +
                               QByteArray(c.column) + "\") FROM \"LOG\"";
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(look, sql.constData(), -1, &st, nullptr), SQLITE_OK);
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), c.stored);
        }
        // Each case must show the same value in both inserted rows.
        EXPECT_EQ(rows, 2);
        sqlite3_finalize(st);
    }
    sqlite3_close(look);
}

TEST(LogDbTest, MissingTableAndColumnAddedRowsKept) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Lindqvar.mdb");
    // An older file: LOG with only two columns, "_time" in lower case, and one row that has to
    // survive the mending.
    execSql(file, "CREATE TABLE \"LOG\" (\"_Date\" TEXT, \"_time\" TEXT); INSERT INTO \"LOG\" VALUES ('01/01/24', 'x')");
    lq::LogDb db;
    QString error;
    ASSERT_TRUE(db.open(file, &error)) << error.toStdString();
    // The existing row is kept, and the missing bank table is created empty.
    EXPECT_EQ(db.rowCount("LOG"), 1);
    EXPECT_EQ(db.rowCount("RefBankC3"), 0);
    db.close();
    const QStringList log = columnsOf(file, "LOG");
    // The full 72 columns, with the existing "_time" counted as "_Time" rather than added beside
    // it.
    EXPECT_EQ(log.size(), 72);
    EXPECT_EQ(log.count("_time TEXT"), 1);  // names match without regard to case
    EXPECT_TRUE(log.contains("RTD A REAL"));
}

TEST(LogDbTest, NotAnSqliteFileIsRefusedAndLeftAlone) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Lindqvar.mdb");
    // Bytes that do not start with an SQLite header, 18 + 4000 in all, so open has to reject the
    // file rather than treat it as empty.
    const QByteArray junk = QByteArray("Standard Jet DB\0\0\0", 18) + QByteArray(4000, 'x');
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }
    lq::LogDb db;
    QString error;
    // Refusal reports through the error text and leaves the object closed.
    EXPECT_FALSE(db.open(file, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(db.isOpen());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The rejected file is left byte for byte, and no journal is created beside it.
    EXPECT_EQ(f.readAll(), junk);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Lindqvar.mdb"});
}

namespace {
// Reuses the LOG reader's fixture: the database is opened in SetUp and the device holds an end
// mark.
class LogDbErrorTest : public LogReaderBase {};
}  // namespace

TEST_F(LogDbErrorTest, DatabaseErrorEndsTheReadKeepingEarlierRows) {
    // Two records, the first of one module (second 1) and the second of three modules (second 2),
    // then the end mark.
    uint32_t at = hmisim::kLogFirst;
    at = write(at, entry(1, 1));
    at = write(at, entry(3, 2));
    writeEnd(at);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    // A table whose set 3 columns refuse what the reader writes.
    db.close();
    // The CHECK accepts a set 3 value only when it is negative. The test expects the one-module
    // record to be stored and the three-module record to be refused.
    execSql(dbPath, "DROP TABLE \"LOG\"; CREATE TABLE \"LOG\" (\"_Date\" TEXT, \"_Time\" TEXT, "
                    "\"C3CapFA\" REAL CHECK (\"C3CapFA\" < 0))");
    QString error;
    // Reopened on the changed schema, because download() stores through this same db object.
    ASSERT_TRUE(db.open(dbPath, &error)) << error.toStdString();
    const lq::LogResult res = download();
    EXPECT_EQ(res.outcome, lq::LogOutcome::Failed);
    EXPECT_FALSE(res.error.isEmpty());
    // The failure must leave no transaction open, so the row stored before it stays committed.
    EXPECT_FALSE(db.inTransaction());
    db.close();
    const auto rs = readTable(dbPath, "LOG");
    ASSERT_EQ(rs.size(), 1u);
    // "14:05:01" comes from entry's hour 14, minute 5 and second 1: the first record only.
    EXPECT_EQ(rs[0].at("_Time").toString(), QString("14:05:01"));
}
