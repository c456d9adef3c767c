// Lindqvar.mdb as SQLite 3: tables LOG, CalcBankC1..C3, RefBankC1..C3 and BankState.
#include "downloads/LogDb.h"

#include "device/Registers.h"
#include "platform/ConfigDb.h"
#include "platform/Files.h"
#include "platform/Sqlite.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>

namespace lq {

using sql::exec;
using sql::openPrepared;
using sql::quoted;
using sql::reasonOf;
using sql::Stmt;

namespace {

// Whether each bank table holds a whole bank or a read cut short.
const char* const kBankState = "BankState";

// Builds the LOG table's columns in order: four header columns, then for each set 1..3 five
// columns per phase A, B, C (15), three module texts and three offsets, 21 per set, then five
// closing columns, 4 + 63 + 5 = 72 columns in all.
std::vector<LogDb::Column> makeLogColumns() {
    std::vector<LogDb::Column> c = {
        {"_Date", "TEXT"}, {"_Time", "TEXT"}, {"ReasonRecording", "TEXT"}, {"Num_Var", "INTEGER"}};
    for (int s = 1; s <= 3; ++s) {
        const QString n = QString::number(s);
        // The loops fix the column order: C1CapFA, C1TgFA, C1TendCapFA, C1TendTgFA, C1AlarmsFA,
        // then the same five for phase B.
        for (const char* ph : {"A", "B", "C"}) {
            c.push_back({"C" + n + "CapF" + ph, "REAL"});
            c.push_back({"C" + n + "TgF" + ph, "REAL"});
            c.push_back({"C" + n + "TendCapF" + ph, "REAL"});
            c.push_back({"C" + n + "TendTgF" + ph, "REAL"});
            c.push_back({"C" + n + "AlarmsF" + ph, "TEXT"});
        }
        c.push_back({"ErrorsModule" + n, "TEXT"});
        c.push_back({"Det1Module" + n, "TEXT"});
        c.push_back({"Det2Module" + n, "TEXT"});
        for (const char* i : {"1", "2", "3"})
            c.push_back({"C" + n + "OffsetI" + i, "INTEGER"});
    }
    c.push_back({"ErrorsHMI", "INTEGER"});
    // This name holds a space; insert passes every column name through quoted() before it reaches
    // SQL.
    c.push_back({"RTD A", "REAL"});
    c.push_back({"RTD B", "REAL"});
    c.push_back({"CRC", "INTEGER"});
    c.push_back({"Valid_CRC", "INTEGER"});
    return c;
}

}  // namespace

LogDb::~LogDb() { close(); }

QString LogDb::defaultPath() { return ProgramDatabase(QStringLiteral("Lindqvar.mdb")); }

const QStringList& LogDb::tableNames() {
    // Built once on the first call; open prepares the tables in this order, LOG first, then
    // BankState after them.
    static const QStringList names = {"LOG", "CalcBankC1", "CalcBankC2", "CalcBankC3",
                                      "RefBankC1", "RefBankC2", "RefBankC3"};
    return names;
}

const std::vector<LogDb::Column>& LogDb::logColumns() {
    // Built once from makeLogColumns; every later call returns the same vector.
    static const std::vector<Column> cols = makeLogColumns();
    return cols;
}

const std::vector<LogDb::Column>& LogDb::bankColumns() {
    static const std::vector<Column> cols = {
        {"Index", "INTEGER"}, {"Filter", "INTEGER"}, {"Filter2", "INTEGER"}, {"LowPercentage", "INTEGER"},
        {"I1Med", "REAL"},    {"I2Med", "REAL"},     {"I3Med", "REAL"},      {"ISxMed", "REAL"},
        {"ISyMed", "REAL"},   {"A2Med", "REAL"},     {"A3Med", "REAL"},      {"CRC", "INTEGER"},
        {"Valid_CRC", "INTEGER"}};
    return cols;
}

const std::vector<LogDb::Column>& LogDb::columnsOf(const QString& table) {
    // Any name but LOG, in any letter case, gets the bank columns: "log" gives the LOG columns,
    // "RefBankC2" and "BankState" the bank columns.
    return table.compare(QLatin1String("LOG"), Qt::CaseInsensitive) == 0 ? logColumns() : bankColumns();
}

namespace {

bool notOpen(QString* error) { return Fail(error, QStringLiteral("Lindqvar.mdb is not open")); }

// The journal mode the statement leaves the file in: true when it reads `mode`.
bool journalMode(sqlite3* db, const char* mode, QString* error) {
    Stmt st(db, QByteArray("PRAGMA journal_mode=") + mode);
    const int rc = st.ok() ? st.step() : SQLITE_ERROR;
    if (rc == SQLITE_ROW && st.text(0).compare(QLatin1String(mode), Qt::CaseInsensitive) == 0)
        return true;
    // A row with another mode names the mode kept; no row at all gives the connection's last
    // error.
    if (error)
        *error = rc == SQLITE_ROW ? QStringLiteral("the journal stays in mode ") + st.text(0) : reasonOf(db);
    return false;
}

}  // namespace

bool LogDb::open(const QString& path, QString* error) {
    // A second open first closes the connection held, committing any open transaction, so none is
    // left behind.
    close();
    const QString shown = QDir::toNativeSeparators(path);
    bool damaged = false;
    QString why;
    // The lambda stops at the first table it cannot prepare and reports false; BankState is
    // prepared last, after the LOG and all six bank tables.
    sqlite3* db = openPrepared(
        path,
        [](sqlite3* d, QString* e) {
            for (const QString& t : tableNames())
                if (!sql::prepareTable(d, t, columnsOf(t), e))
                    return false;
            return sql::prepareTable(d, QString::fromLatin1(kBankState), bankStateColumns(), e);
        },
        &why, &damaged);
    // A file held by another program's transaction: say what to do about it.
    const auto held = [&why] {
        // The reason starts with SQLite's own text for SQLITE_BUSY when another connection holds
        // the file's lock; only then is the hint appended.
        return why.startsWith(QString::fromUtf8(sqlite3_errstr(SQLITE_BUSY)))
                   ? QStringLiteral(" (another program is using it: close that program, then try again)")
                   : QString();
    };
    if (!db)
        return Fail(error, damaged ? shown + QStringLiteral(" is damaged (") + why +
                                         QStringLiteral("); it was left as it is")
                                   : shown + QStringLiteral(" could not be opened: ") + why + held());
    // The file stays in write-ahead-log mode, also when closed: a program that only reads it
    // never keeps a download from writing, and a commit costs no sync of the disk; a crash
    // keeps every committed row (the log is replayed at the next opening). When the last
    // connection closes, SQLite folds the log in and removes it: one file at rest.
    if (!journalMode(db, "wal", &why)) {
        // The connection is closed here, so db_ stays null and isOpen stays false after this
        // failure.
        sqlite3_close(db);
        return Fail(error, shown + QStringLiteral(" could not be opened: ") + why + held());
    }
    exec(db, "PRAGMA synchronous=NORMAL", nullptr);
    // db_ and path_ are set only once every step has succeeded.
    db_ = db;
    path_ = path;
    return true;
}

QString LogDb::failure(const QString& before, const QString& after) const {
    return before + QDir::toNativeSeparators(path_) + after + QStringLiteral(": ") + reasonOf(db_);
}

void LogDb::close() {
    if (!db_)
        return;
    // An open transaction is committed, not given up, so rows inserted since begin are kept; the
    // COMMIT's result is not checked.
    if (inTransaction_)
        exec(db_, "COMMIT", nullptr);
    inTransaction_ = false;
    // The cached prepared inserts are finalized before sqlite3_close, which refuses to close a
    // connection with statements still open.
    finalizeStatements();
    sqlite3_close(db_);
    db_ = nullptr;
}

bool LogDb::backupTo(const QString& base, const QString& ext, QString* made, QString* error) {
    if (!db_)
        return notOpen(error);
    // The open transaction is committed first so the copy holds its rows; a commit that fails
    // stops the backup.
    if (inTransaction_ && !commit(error))
        return false;
    // Every committed row as this connection sees it, also those still in the write-ahead log.
    sqlite3_int64 size = 0;
    // With flags 0 SQLite returns a fresh buffer the caller frees with sqlite3_free, or null on
    // failure.
    unsigned char* bytes = sqlite3_serialize(db_, "main", &size, 0);
    if (!bytes)
        return Fail(error, reasonOf(db_));
    QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
    sqlite3_free(bytes);
    // The copy is a single file whatever the working file's mode: the header's two format
    // bytes say "rollback journal" (1), as a change of journal mode would write them.
    if (data.size() >= 20) {
        // Bytes 18 and 19 are the header's write and read format versions; a file in
        // write-ahead-log mode holds 2 in both.
        data[18] = 1;
        data[19] = 1;
    }
    return WriteNew(base, ext, data, made, error);
}

const std::vector<LogDb::Column>& LogDb::bankStateColumns() {
    static const std::vector<Column> cols = {
        {"BankTable", "TEXT"}, {"State", "TEXT"}, {"ReadTime", "TEXT"}, {"GapFirst", "INTEGER"}, {"GapLast", "INTEGER"}};
    return cols;
}

bool LogDb::markBank(const QString& table, bool whole, const QDateTime& readTime, QString* error, int gapFirst,
                     int gapLast) {
    if (!db_)
        return notOpen(error);
    // Inside a caller's transaction the mark joins it and is committed with the caller's rows;
    // otherwise markBank opens and commits a transaction of its own.
    const bool own = !inTransaction_;
    if (own && !begin(error))
        return false;
    // Delete then insert keeps one row per table; the new row takes a fresh rowid, so cutBanks
    // lists tables by when they were last marked.
    Stmt del(db_, "DELETE FROM \"BankState\" WHERE \"BankTable\" = ?1");
    Stmt add(db_, "INSERT INTO \"BankState\" (\"BankTable\", \"State\", \"ReadTime\", \"GapFirst\", \"GapLast\") "
                  "VALUES (?1, ?2, ?3, ?4, ?5)");
    // The gap bounds are stored only for a cut mark with gapFirst above 0; a whole mark or no gap
    // stores NULL, which cutBanks reads back as 0.
    const bool gap = !whole && gapFirst > 0;
    const bool ok = del.ok() && del.bind(1, table) && del.step() == SQLITE_DONE && add.ok() && add.bind(1, table) &&
                    add.bind(2, whole ? QStringLiteral("whole") : QStringLiteral("cut")) &&
                    add.bind(3, readTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) &&
                    add.bind(4, gap ? QVariant(qlonglong(gapFirst)) : QVariant()) &&
                    add.bind(5, gap ? QVariant(qlonglong(gapLast)) : QVariant()) && add.step() == SQLITE_DONE;
    if (!ok) {
        Fail(error, failure(QStringLiteral("the state of the table ") + table + QStringLiteral(" could not be stored in ")));
        // Only its own transaction is rolled back; in a caller's transaction the failure is
        // returned and the caller's rows stay pending.
        if (own)
            rollback();
        return false;
    }
    return own ? commit(error) : true;
}

std::vector<LogDb::CutBank> LogDb::cutBanks(QString* error) {
    std::vector<CutBank> cut;
    if (!db_) {
        notOpen(error);
        return cut;
    }
    Stmt st(db_, "SELECT \"BankTable\", \"ReadTime\", coalesce(\"GapFirst\", 0), coalesce(\"GapLast\", 0) "
                 "FROM \"BankState\" WHERE \"State\" = 'cut' ORDER BY rowid");
    if (!st.ok()) {
        Fail(error, failure(QStringLiteral("the table BankState of "), QStringLiteral(" could not be read")));
        return cut;
    }
    // The rows come in rowid order; ReadTime is parsed back with the format markBank stored it in.
    while (st.step() == SQLITE_ROW)
        cut.push_back({st.text(0), QDateTime::fromString(st.text(1), QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                       int(sqlite3_column_int64(st.get(), 2)), int(sqlite3_column_int64(st.get(), 3))});
    return cut;
}

std::pair<int, int> LogDb::gapOf(const QString& table, QString* error) {
    // A table with no cut row, whole or never marked, gives {0, 0}; so does a read failure, with
    // *error set by cutBanks.
    for (const CutBank& c : cutBanks(error))
        if (c.table == table)
            return {c.gapFirst, c.gapLast};
    return {0, 0};
}

bool LogDb::begin(QString* error) {
    if (!db_)
        return notOpen(error);
    // A begin inside an open transaction does not nest: it returns true and one commit ends both.
    if (inTransaction_)
        return true;
    // BEGIN IMMEDIATE takes the write lock at once, so a file held by another writer fails here
    // rather than at the first insert.
    inTransaction_ = exec(db_, "BEGIN IMMEDIATE", nullptr);
    if (!inTransaction_)
        Fail(error, failure(QStringLiteral("nothing could be written to ")));
    return inTransaction_;
}

bool LogDb::commit(QString* error) {
    if (!db_)
        return notOpen(error);
    if (!inTransaction_)
        return true;
    if (exec(db_, "COMMIT", nullptr)) {
        inTransaction_ = false;
        return true;
    }
    Fail(error, failure(QStringLiteral("the rows could not be written to ")));
    // Nothing is kept pending: what could not be written is given up.
    exec(db_, "ROLLBACK", nullptr);
    inTransaction_ = false;
    return false;
}

void LogDb::rollback() {
    if (db_ && inTransaction_)
        exec(db_, "ROLLBACK", nullptr);
    inTransaction_ = false;
}

bool LogDb::insert(const QString& table, const Row& row, QString* error) {
    if (!db_)
        return notOpen(error);
    QByteArray cols, params;
    // For a row setting Index and Filter, cols holds the two quoted names joined by a comma and
    // params holds "?,?".
    for (size_t i = 0; i < row.size(); ++i) {
        cols += (i ? "," : "") + quoted(row[i].first);
        params += (i ? ",?" : "?");
    }
    const QByteArray sqlText = row.empty() ? "INSERT INTO " + quoted(table) + " DEFAULT VALUES"
                                           : "INSERT INTO " + quoted(table) + " (" + cols + ") VALUES (" + params + ")";
    // The cache is keyed by the statement text: rows setting the same columns of the same table in
    // the same order share one prepared statement; a new text creates an empty slot.
    std::unique_ptr<Stmt>& st = inserts_[sqlText];
    if (!st) {
        st = std::make_unique<Stmt>(db_, sqlText, true);
        if (!st->ok()) {
            Fail(error, failure(QStringLiteral("a row could not be stored in the table ") + table +
                                QStringLiteral(" of ")));
            // A statement that fails to prepare leaves the slot empty, so the next insert with
            // that text tries to prepare it again.
            st.reset();
            return false;
        }
    }
    bool ok = true;
    // Binding stops at the first failure; value i goes to parameter i + 1, SQLite's parameters
    // counting from 1.
    for (size_t i = 0; ok && i < row.size(); ++i)
        ok = st->bind(int(i + 1), row[i].second);
    ok = ok && st->step() == SQLITE_DONE;
    if (!ok)
        Fail(error, failure(QStringLiteral("a row could not be stored in the table ") + table + QStringLiteral(" of ")));
    // Reset after every step, failed or not, so the cached statement is ready for the next row.
    st->reset();
    return ok;
}

void LogDb::finalizeStatements() { inserts_.clear(); }

bool LogDb::deleteAll(const QString& table, QString* error) {
    if (!db_)
        return notOpen(error);
    if (exec(db_, "DELETE FROM " + quoted(table), nullptr))
        return true;
    return Fail(error, failure(QStringLiteral("the table ") + table + QStringLiteral(" of "),
                               QStringLiteral(" could not be emptied")));
}

bool LogDb::deleteWhere(const QString& table, const char* where, int64_t value, const QString& what,
                        const QString& reason, QString* error) {
    if (!db_)
        return notOpen(error);
    Stmt st(db_, "DELETE FROM " + quoted(table) + " WHERE " + where);
    if (st.ok() && st.bind(1, value) && st.step() == SQLITE_DONE)
        return true;
    return Fail(error, failure(what + table + QStringLiteral(" of "), reason));
}

bool LogDb::keepFirst(const QString& table, int64_t count, QString* error) {
    // A count of 0 or below empties the table.
    if (count <= 0)
        return deleteAll(table, error);
    // The rowid of the count-th row; none (NULL) when the table holds no more: nothing goes.
    const QByteArray where = "rowid > (SELECT rowid FROM " + quoted(table) + " ORDER BY rowid LIMIT 1 OFFSET ?1 - 1)";
    // For count 3, ?1 is 3 and OFFSET 2 picks the third row's rowid; every row with a greater
    // rowid is removed.
    return deleteWhere(table, where.constData(), count, QStringLiteral("rows of the table "),
                       QStringLiteral(" could not be removed"), error);
}

int LogDb::bankWhole(const QString& table, QString* error) {
    if (!db_) {
        notOpen(error);
        return -1;
    }
    // All four hold only for exactly one row per sample 1..N, N being AmostrasBanco: N rows with
    // one sample twice and one missing pass the count but fail the DISTINCT count.
    Stmt st(db_, "SELECT count(*) = ?1 AND count(DISTINCT \"Index\") = ?1 AND min(\"Index\") = 1 AND "
                 "max(\"Index\") = ?1 FROM " + quoted(table));
    if (!st.ok() || !st.bind(1, int64_t(AmostrasBanco)) || st.step() != SQLITE_ROW) {
        Fail(error, failure(QStringLiteral("the table ") + table + QStringLiteral(" of "),
                            QStringLiteral(" could not be read")));
        return -1;
    }
    // An empty table makes min and max NULL and the whole expression NULL, which reads as 0 here:
    // not whole.
    return sqlite3_column_int(st.get(), 0) == 1 ? 1 : 0;
}

std::vector<std::pair<int, int>> LogDb::missingSamples(const QString& table, int last, QString* error) {
    std::vector<std::pair<int, int>> gaps;
    if (!db_) {
        notOpen(error);
        return gaps;
    }
    Stmt st(db_, "SELECT DISTINCT \"Index\" FROM " + quoted(table) +
                     " WHERE \"Index\" BETWEEN 1 AND ?1 ORDER BY \"Index\"");
    if (!st.ok() || !st.bind(1, int64_t(last))) {
        Fail(error, failure(QStringLiteral("the table ") + table + QStringLiteral(" of "),
                            QStringLiteral(" could not be read")));
        return gaps;
    }
    // Example with last 10 and samples 1, 2, 5, 9: next reaches 3, then 5 gives gap 3..4, 9 gives
    // gap 6..8, and the end adds 10..10.
    int next = 1;  // the first sample not seen yet
    while (st.step() == SQLITE_ROW) {
        const int index = int(sqlite3_column_int64(st.get(), 0));
        if (index > next)
            gaps.emplace_back(next, index - 1);
        next = index + 1;
    }
    if (next <= last)
        gaps.emplace_back(next, last);
    return gaps;
}

bool LogDb::deleteFrom(const QString& table, int firstIndex, QString* error) {
    // firstIndex is bound to ?1; with 1 every row with an Index of 1 or above goes, which is every
    // sample row.
    return deleteWhere(table, "\"Index\" >= ?1", firstIndex, QStringLiteral("the table "),
                       QStringLiteral(" could not be emptied from sample %1").arg(firstIndex), error);
}

int64_t LogDb::rowCount(const QString& table, QString* error) {
    // -1 when the file is not open or the table cannot be read, with *error set.
    return number(table, "count(*)", error);
}

int64_t LogDb::number(const QString& table, const char* what, QString* error) {
    if (!db_) {
        notOpen(error);
        return -1;
    }
    // what is pasted into the SQL text as it stands, not bound; the shown caller passes the
    // constant "count(*)".
    Stmt st(db_, QByteArray("SELECT ") + what + " FROM " + quoted(table));
    if (!st.ok() || st.step() != SQLITE_ROW) {
        Fail(error, failure(QStringLiteral("the table ") + table + QStringLiteral(" of "),
                            QStringLiteral(" could not be read")));
        return -1;
    }
    return sqlite3_column_int64(st.get(), 0);
}

}  // namespace lq
