// Lindqvar.mdb as SQLite 3: tables LOG, CalcBankC1..C3, RefBankC1..C3.
#include "downloads/LogDb.h"

#include "platform/ConfigDb.h"
#include "platform/Files.h"
#include "platform/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <cerrno>

#include <unistd.h>

namespace lq {

using sql::exec;
using sql::openPrepared;
using sql::quoted;
using sql::reasonOf;
using sql::Stmt;

namespace {

std::vector<LogDb::Column> makeLogColumns() {
    std::vector<LogDb::Column> c = {
        {"_Date", "TEXT"}, {"_Time", "TEXT"}, {"ReasonRecording", "TEXT"}, {"Num_Var", "INTEGER"}};
    for (int s = 1; s <= 3; ++s) {
        const QString n = QString::number(s);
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
    static const QStringList names = {"LOG", "CalcBankC1", "CalcBankC2", "CalcBankC3",
                                      "RefBankC1", "RefBankC2", "RefBankC3"};
    return names;
}

const std::vector<LogDb::Column>& LogDb::logColumns() {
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
    if (error)
        *error = rc == SQLITE_ROW ? QStringLiteral("the journal stays in mode ") + st.text(0) : reasonOf(db);
    return false;
}

}  // namespace

bool LogDb::open(const QString& path, QString* error) {
    close();
    const QString shown = QDir::toNativeSeparators(path);
    bool damaged = false;
    QString why;
    sqlite3* db = openPrepared(
        path,
        [](sqlite3* d, QString* e) {
            for (const QString& t : tableNames())
                if (!sql::prepareTable(d, t, columnsOf(t), e))
                    return false;
            return true;
        },
        &why, &damaged);
    // A file held by another program's transaction: say what to do about it.
    const auto held = [&why] {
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
        sqlite3_close(db);
        return Fail(error, shown + QStringLiteral(" could not be opened: ") + why + held());
    }
    exec(db, "PRAGMA synchronous=NORMAL", nullptr);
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
    if (inTransaction_)
        exec(db_, "COMMIT", nullptr);
    inTransaction_ = false;
    finalizeStatements();
    sqlite3_close(db_);
    db_ = nullptr;
}

bool LogDb::backupTo(const QString& target, QString* error) {
    if (!db_)
        return notOpen(error);
    if (inTransaction_ && !commit(error))
        return false;
    // A new file beside the target, renamed over it once complete.
    QByteArray temp;
    const int fd = TempBeside(target, &temp, error);
    if (fd < 0)
        return false;
    ::close(fd);
    sqlite3* dst = nullptr;
    bool ok = sqlite3_open_v2(temp.constData(), &dst, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    QString why;
    if (ok) {
        sqlite3_backup* b = sqlite3_backup_init(dst, "main", db_, "main");
        ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
        ok = sqlite3_backup_finish(b) == SQLITE_OK && ok;
        if (!ok)
            why = reasonOf(dst);
        // The copy is a single file whatever the working file's mode.
        ok = ok && journalMode(dst, "delete", &why);
    } else {
        why = reasonOf(dst);
    }
    if (sqlite3_close(dst) != SQLITE_OK && ok) {
        ok = false;
        why = reasonOf(dst);
    }
    if (ok && ::rename(temp.constData(), QFile::encodeName(target).constData()) != 0) {
        ok = false;
        why = SystemReason();
    }
    if (!ok) {
        ::unlink(temp.constData());
        ::unlink((temp + "-journal").constData());
        return Fail(error, why);
    }
    return true;
}

bool LogDb::begin(QString* error) {
    if (!db_)
        return notOpen(error);
    if (inTransaction_)
        return true;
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

bool LogDb::insert(const QString& table, const Row& row, QString* error) {
    if (!db_)
        return notOpen(error);
    QByteArray cols, params;
    for (size_t i = 0; i < row.size(); ++i) {
        cols += (i ? "," : "") + quoted(row[i].first);
        params += (i ? ",?" : "?");
    }
    const QByteArray sqlText = row.empty() ? "INSERT INTO " + quoted(table) + " DEFAULT VALUES"
                                           : "INSERT INTO " + quoted(table) + " (" + cols + ") VALUES (" + params + ")";
    std::unique_ptr<Stmt>& st = inserts_[sqlText];
    if (!st) {
        st = std::make_unique<Stmt>(db_, sqlText, true);
        if (!st->ok()) {
            Fail(error, failure(QStringLiteral("a row could not be stored in the table ") + table +
                                QStringLiteral(" of ")));
            st.reset();
            return false;
        }
    }
    bool ok = true;
    for (size_t i = 0; ok && i < row.size(); ++i)
        ok = st->bind(int(i + 1), row[i].second);
    ok = ok && st->step() == SQLITE_DONE;
    if (!ok)
        Fail(error, failure(QStringLiteral("a row could not be stored in the table ") + table + QStringLiteral(" of ")));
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

int64_t LogDb::rowCount(const QString& table, QString* error) {
    if (!db_) {
        notOpen(error);
        return -1;
    }
    Stmt st(db_, "SELECT count(*) FROM " + quoted(table));
    if (!st.ok() || st.step() != SQLITE_ROW) {
        Fail(error, failure(QStringLiteral("the table ") + table + QStringLiteral(" of "),
                            QStringLiteral(" could not be read")));
        return -1;
    }
    return sqlite3_column_int64(st.get(), 0);
}

}  // namespace lq
