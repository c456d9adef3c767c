#include "platform/Sqlite.h"

#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>

namespace lq::sql {

QByteArray quoted(const QString& name) {
    QByteArray q = name.toUtf8();
    q.replace("\"", "\"\"");
    return "\"" + q + "\"";
}

Stmt::Stmt(sqlite3* db, const QByteArray& sql, bool persistent) {
    rc_ = sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), persistent ? SQLITE_PREPARE_PERSISTENT : 0,
                             &st_, nullptr);
}

Stmt::~Stmt() { sqlite3_finalize(st_); }

bool Stmt::bind(int i, const QString& v) {
    const QByteArray u = v.toUtf8();
    return sqlite3_bind_text(st_, i, u.constData(), int(u.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool Stmt::bind(int i, int64_t v) { return sqlite3_bind_int64(st_, i, v) == SQLITE_OK; }

bool Stmt::bind(int i, double v) { return sqlite3_bind_double(st_, i, v) == SQLITE_OK; }

bool Stmt::bindNull(int i) { return sqlite3_bind_null(st_, i) == SQLITE_OK; }

bool Stmt::bind(int i, const QVariant& v) {
    if (v.isNull())
        return bindNull(i);
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return bind(i, v.toDouble());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool:
        return bind(i, int64_t(v.toLongLong()));
    default:
        return bind(i, v.toString());
    }
}

int Stmt::step() { return sqlite3_step(st_); }

bool Stmt::reset() {
    sqlite3_clear_bindings(st_);
    return sqlite3_reset(st_) == SQLITE_OK;
}

QString Stmt::text(int i) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(st_, i)) : QString("");
}

bool prepareTable(sqlite3* db, const QString& table, const std::vector<Column>& columns, QString* error,
                  std::vector<QString>* added) {
    QByteArray defs;
    for (size_t i = 0; i < columns.size(); ++i)
        defs += (i ? ", " : "") + quoted(columns[i].name) + " " + columns[i].type;
    if (!exec(db, "CREATE TABLE IF NOT EXISTS " + quoted(table) + " (" + defs + ")", error))
        return false;
    std::vector<QString> present;
    {
        Stmt st(db, "PRAGMA table_info(" + quoted(table) + ")");
        if (!st.ok()) {
            setError(db, error);
            return false;
        }
        while (st.step() == SQLITE_ROW)
            present.push_back(st.text(1));
    }
    for (const Column& c : columns)
        if (std::none_of(present.begin(), present.end(),
                         [&c](const QString& p) { return p.compare(c.name, Qt::CaseInsensitive) == 0; }))
        {
            if (!exec(db, "ALTER TABLE " + quoted(table) + " ADD COLUMN " + quoted(c.name) + " " + c.type, error))
                return false;
            if (added)
                added->push_back(c.name);
        }
    return true;
}

bool exec(sqlite3* db, const QByteArray& sql, QString* error) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &msg) == SQLITE_OK)
        return true;
    if (error)
        *error = QString::fromUtf8(msg ? msg : sqlite3_errmsg(db));
    sqlite3_free(msg);
    return false;
}

void setError(sqlite3* db, QString* error) {
    if (error)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
}

QString reasonOf(sqlite3* db) {
    if (!db)
        return QStringLiteral("out of memory");
    switch (sqlite3_errcode(db)) {
    case SQLITE_FULL:  // a full disk leaves no errno behind
        return SystemReason(ENOSPC);
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
        if (const int e = sqlite3_system_errno(db))
            return SystemReason(e);
        break;
    default:
        break;
    }
    return QString::fromUtf8(sqlite3_errmsg(db));
}

namespace {

// SQLite's integrity check of the whole file, before anything is written to it. False with
// the reason; *damaged when the file itself is at fault.
bool wholeFile(sqlite3* db, QString* error, bool* damaged) {
    Stmt st(db, "PRAGMA integrity_check(1)");
    const int rc = st.ok() ? st.step() : sqlite3_errcode(db);
    if (rc == SQLITE_ROW && st.text(0) == QLatin1String("ok"))
        return true;
    const int code = sqlite3_errcode(db) & 0xFF;
    *damaged = rc == SQLITE_ROW || code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
    if (error)
        *error = rc == SQLITE_ROW ? QStringLiteral("SQLite's integrity check fails: ") +
                                        st.text(0).section(QLatin1Char('\n'), -1).trimmed()
                                  : reasonOf(db);
    return false;
}

}  // namespace

sqlite3* openPrepared(const QString& path, const std::function<bool(sqlite3*, QString*)>& prepare,
                      QString* error, bool* damaged) {
    bool bad = false;
    if (damaged)
        *damaged = false;
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("no file name");
        return nullptr;
    }
    sqlite3* db = nullptr;
    const QByteArray p = QFile::encodeName(path);
    const bool existed = QFileInfo::exists(path);
    const bool hadWal = QFileInfo::exists(path + QStringLiteral("-wal"));
    const bool hadShm = QFileInfo::exists(path + QStringLiteral("-shm"));
    if (sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        if (error)
            *error = reasonOf(db);
        sqlite3_close(db);
        return nullptr;
    }
    if (!existed)
        SetUserFileMode(path);  // SQLite's own mode is 0644 whatever the umask
    // Another instance or a download window may be writing for a moment.
    sqlite3_busy_timeout(db, 3000);
    // A damaged file gets nothing written, not even the fold of a log left beside it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (!wholeFile(db, error, &bad)) {
        if (damaged)
            *damaged = bad;
        sqlite3_close(db);
        // The empty log and its index that this opening of a file in write-ahead-log mode
        // made beside it go with it.
        if (!hadWal && QFileInfo(path + QStringLiteral("-wal")).size() == 0) {
            QFile::remove(path + QStringLiteral("-wal"));
            if (!hadShm)
                QFile::remove(path + QStringLiteral("-shm"));
        }
        return nullptr;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    // Write-ahead-log mode, kept in the file: a program that only reads it never keeps the
    // program from writing. A file in single-file mode held by a reader's transaction stays
    // as it is (and cannot be written until that reader ends).
    exec(db, "PRAGMA journal_mode=WAL", nullptr);
    if (!exec(db, "BEGIN IMMEDIATE", error)) {
        sqlite3_close(db);
        return nullptr;
    }
    if (!prepare(db, error) || !exec(db, "COMMIT", error)) {
        exec(db, "ROLLBACK", nullptr);
        sqlite3_close(db);
        return nullptr;
    }
    // A new file's name stays after a power cut; SQLite's journal keeps its content whole.
    if (!existed && !SyncFolderOf(path, error)) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

}  // namespace lq::sql
