// The statement wrapper every database of the program binds through: each value type as it
// lands in a real SQLite file, read back by a second connection.
#include "platform/Sqlite.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

struct TypeCase {
    const char* what;
    QVariant value;
    const char* storedType;  // typeof() of the stored value
    std::string storedText;  // the stored value as SQLite prints it (quote())
};

// Gives gtest the case's label to print for a failing parameter, instead of the raw bytes of the
// struct.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.what; }

class SqliteBind : public ::testing::TestWithParam<TypeCase> {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("types.db"); }
};

// Binds the value into a REAL column twice through one statement, closes the database, then reads
// every row through a read-only connection, so what is checked is what reached the file.
TEST_P(SqliteBind, EachValueTypeIsStoredAsItsOwnKindUnrounded) {
    const TypeCase& c = GetParam();
    QString error;
    sqlite3* db = lq::sql::openPrepared(
        path(), [](sqlite3* d, QString* e) { return lq::sql::prepareTable(d, "T", {{"V", "REAL"}}, e); }, &error);
    ASSERT_NE(db, nullptr) << error.toStdString();
    {
        // The statement is made with its third argument true, and the reset below reuses it for
        // the second insert, which is why two rows are expected.
        lq::sql::Stmt st(db, "INSERT INTO \"T\" (\"V\") VALUES (?)", true);
        ASSERT_TRUE(st.ok());
        ASSERT_TRUE(st.bind(1, c.value));
        ASSERT_EQ(st.step(), SQLITE_DONE);
        // A kept statement runs again with new values.
        ASSERT_TRUE(st.reset());
        ASSERT_TRUE(st.bind(1, c.value));
        ASSERT_EQ(st.step(), SQLITE_DONE);
    }
    sqlite3_close(db);

    sqlite3* look = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path()).constData(), &look, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(look, "SELECT typeof(V), quote(V) FROM T", -1, &q, nullptr), SQLITE_OK);
    int rows = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
        ++rows;
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)), c.storedType);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, 1))), c.storedText);
    }
    EXPECT_EQ(rows, 2);
    sqlite3_finalize(q);
    sqlite3_close(look);
}

// REAL affinity turns every integer-like value, bool included, into a real, so 4000000000u and 2
// to the 40th must come through without narrowing to 32 bits. The float cases use values exact in
// binary, so widening to double adds no digits, and quote() doubles the single quote.
INSTANTIATE_TEST_SUITE_P(
    Types, SqliteBind,
    ::testing::Values(
        // The column is REAL: a whole number bound as an integer is kept as a real of that value.
        TypeCase{"null", QVariant(), "null", "NULL"},
        TypeCase{"double", QVariant(12.345), "real", "12.345"},
        TypeCase{"float", QVariant(2.5f), "real", "2.5"},
        TypeCase{"float fraction", QVariant(0.75f), "real", "0.75"},
        TypeCase{"negative float", QVariant(-1.25f), "real", "-1.25"},
        TypeCase{"int", QVariant(-7), "real", "-7.0"},
        TypeCase{"uint", QVariant(4000000000u), "real", "4000000000.0"},
        TypeCase{"long long", QVariant(qlonglong(1) << 40), "real", "1099511627776.0"},
        TypeCase{"short", QVariant::fromValue<short>(-300), "real", "-300.0"},
        TypeCase{"unsigned short", QVariant::fromValue<ushort>(65535), "real", "65535.0"},
        TypeCase{"bool", QVariant(true), "real", "1.0"},
        TypeCase{"text", QVariant(QString("A, B")), "text", "'A, B'"},
        TypeCase{"empty text", QVariant(QString("")), "text", "''"},
        TypeCase{"text with a quote", QVariant(QString::fromUtf8("O'Neil \xc3\xa7")), "text",
                 "'O''Neil \xc3\xa7'"}),
    [](const auto& info) {
        // Spaces in the label would make an invalid test name, so only letters and digits are
        // kept: "long long" becomes "longlong".
        std::string n;
        for (char ch : std::string(info.param.what))
            if (std::isalnum(static_cast<unsigned char>(ch))) n += ch;
        return n;
    });

// The same values in a column without a declared type: integers stay integers.
TEST(SqliteBindUntyped, WholeNumbersStayIntegersAndFloatsReals) {
    // With no declared type the column keeps each value's own storage class, so a float bound as
    // 3.0 stays a real, the lowest 64-bit integer comes back exact and false is the integer 0.
    QTemporaryDir dir;
    const QString path = dir.filePath("untyped.db");
    QString error;
    sqlite3* db = lq::sql::openPrepared(
        path, [](sqlite3* d, QString* e) { return lq::sql::exec(d, "CREATE TABLE T (V)", e); }, &error);
    ASSERT_NE(db, nullptr) << error.toStdString();
    const QVariant values[] = {QVariant(3), QVariant(3.0f), QVariant(std::numeric_limits<qlonglong>::min()),
                               QVariant(false)};
    for (const QVariant& v : values) {
        // Each insert uses a fresh statement built without the third argument.
        lq::sql::Stmt st(db, "INSERT INTO T (V) VALUES (?)");
        ASSERT_TRUE(st.bind(1, v));
        ASSERT_EQ(st.step(), SQLITE_DONE);
    }
    // Ordering by rowid lists the rows in insertion order, matching the order of the values array.
    lq::sql::Stmt q(db, "SELECT typeof(V) || ':' || quote(V) FROM T ORDER BY rowid");
    QStringList got;
    while (q.step() == SQLITE_ROW) got << q.text(0);
    EXPECT_EQ(got, (QStringList{"integer:3", "real:3.0", "integer:-9223372036854775808", "integer:0"}));
    sqlite3_close(db);
}

}  // namespace
