// Config.mdb as SQLite 3: the table "Config" and its first record (the lowest rowid).
#include "platform/ConfigDb.h"

#include "platform/Files.h"
#include "platform/Sqlite.h"

#include "device/GuardaReset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <sqlite3.h>

#include <algorithm>

namespace lq {

using sql::exec;
using sql::openPrepared;
using sql::quoted;
using sql::setError;
using sql::Stmt;

namespace {

// Program folder set by setProgramFolder; empty means the default. It is a function-local static,
// so it exists before any caller uses it.
QString& folderOverride() {
    static QString folder;
    return folder;
}

QString& exeFolderOverride() {
    static QString folder;
    return folder;
}

// Where ProgramDatabase copies from; empty: nowhere.
QString ExecutableFolder() {
    if (!exeFolderOverride().isEmpty())
        return exeFolderOverride();
    if (!folderOverride().isEmpty())
        return QString();
    return QCoreApplication::applicationDirPath();
}

// Only names in fieldNames pass. This keeps any other text from being quoted into the SQL that
// field and setFields build.
bool knownField(const QString& name) {
    const auto& names = ConfigDb::fieldNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The record the program creates: every field at its default.
bool insertDefaultRecord(sqlite3* db, QString* error) {
    // With the fields in order, this builds ("C1","C2",...) and VALUES (?1,?2,...,?17), so
    // parameter i+1 is field i.
    QByteArray cols, params;
    const auto& names = ConfigDb::fieldNames();
    for (size_t i = 0; i < names.size(); ++i) {
        cols += (i ? "," : "") + quoted(names[i]);
        params += (i ? ",?" : "?") + QByteArray::number(qulonglong(i + 1));
    }
    Stmt st(db, "INSERT INTO \"Config\" (" + cols + ") VALUES (" + params + ")");
    if (!st.ok()) {
        setError(db, error);
        return false;
    }
    bool bound = true;
    for (size_t i = 0; i < names.size(); ++i)
        bound = st.bind(int(i + 1), ConfigDb::fieldDefault(names[i])) && bound;
    if (!bound || st.step() != SQLITE_DONE) {
        setError(db, error);
        return false;
    }
    return true;
}

// Makes sure the table, its fields and one record exist.
bool prepareTable(sqlite3* db, QString* error) {
    // Every field is a TEXT column; values are read and written as text.
    std::vector<sql::Column> columns;
    for (const QString& n : ConfigDb::fieldNames()) columns.push_back({n, "TEXT"});
    // A table made elsewhere (or by an older program) may lack a field: add it, at its default.
    std::vector<QString> added;
    if (!sql::prepareTable(db, QStringLiteral("Config"), columns, error, &added))
        return false;
    for (const QString& n : added) {
        const QString value = ConfigDb::fieldDefault(n);
        // An added field with an empty default is left as the table change made it. A non-empty
        // default is written into every record, since the UPDATE has no WHERE.
        if (value.isEmpty())
            continue;
        Stmt st(db, "UPDATE \"Config\" SET " + quoted(n) + " = ?1");
        if (!st.ok() || !st.bind(1, value) || st.step() != SQLITE_DONE) {
            setError(db, error);
            return false;
        }
    }

    Stmt count(db, "SELECT count(*) FROM \"Config\"");
    if (!count.ok() || count.step() != SQLITE_ROW) {
        setError(db, error);
        return false;
    }
    // An empty table gets the default record, so field and setFields always have a first record to
    // work on.
    if (sqlite3_column_int64(count.get(), 0) == 0)
        return insertDefaultRecord(db, error);
    return true;
}

}  // namespace

// A test's override comes first. Then the executable's folder is used only when it is a writable
// folder. Otherwise the user's local data folder is used, created if needed.
QString ProgramFolder() {
    if (!folderOverride().isEmpty())
        return folderOverride();
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QFileInfo info(exeDir);
    if (!exeDir.isEmpty() && info.isDir() && info.isWritable())
        return exeDir;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(data);
    return data;
}

void setProgramFolder(const QString& folder) {
    folderOverride() = folder;
}

void setExecutableFolder(const QString& folder) {
    exeFolderOverride() = folder;
}

bool MissingOrEmpty(const QString& path) {
    const QFileInfo info(path);
    // Only a missing path or a zero-byte regular file counts. A folder at the path, or a file
    // holding data, returns false.
    return !info.exists() || (info.isFile() && info.size() == 0);
}

QString ProgramDatabase(const QString& name) {
    const QString folder = ProgramFolder();
    const QString path = folder + QLatin1Char('/') + name;
    const QString exeFolder = ExecutableFolder();
    // No copy is made when there is nowhere to copy from, when both folders are the same, or when
    // the file already holds data. The path is returned as it is.
    if (exeFolder.isEmpty() || QDir(exeFolder) == QDir(folder) || !MissingOrEmpty(path))
        return path;
    const QString shipped = exeFolder + QLatin1Char('/') + name;
    // The shipped file must be a non-empty regular file. Otherwise the user's path is returned and
    // later opens as a new database.
    if (MissingOrEmpty(shipped) || !QFileInfo(shipped).isFile())
        return path;
    // Made whole beside it, then named; what a killed copy left goes first.
    RemoveLeftovers(folder, TemporaryOf(QRegularExpression::escape(name)));
    QFile source(shipped);
    if (!source.open(QIODevice::ReadOnly))
        return path;
    const QByteArray bytes = source.readAll();
    // Nothing is written after a failed read, so a partial read never becomes the user's database.
    // The path is returned either way.
    if (source.error() == QFileDevice::NoError)
        WriteWhole(path, bytes);  // over an empty file at most: nothing of the user's is lost
    return path;
}

ConfigDb::~ConfigDb() {
    close();
}

const std::vector<QString>& ConfigDb::fieldNames() {
    // The order sets the column order of a new table and the parameter numbers in
    // insertDefaultRecord.
    static const std::vector<QString> names = {
        QStringLiteral("C1"),   QStringLiteral("C2"),   QStringLiteral("C3"),
        QStringLiteral("C1FA"), QStringLiteral("C1FB"), QStringLiteral("C1FC"),
        QStringLiteral("C2FA"), QStringLiteral("C2FB"), QStringLiteral("C2FC"),
        QStringLiteral("C3FA"), QStringLiteral("C3FB"), QStringLiteral("C3FC"),
        QStringLiteral("COM Port"), QStringLiteral("Address"), QStringLiteral("LOG Path"),
        QStringLiteral("Reset Guard 1"), QStringLiteral("Reset Guard 2"),
    };
    return names;
}

QString ConfigDb::fieldDefault(const QString& name) {
    if (name == QLatin1String("COM Port") || name == QLatin1String("Address"))
        return QStringLiteral("1");
    // The guard pair the device's resets expect.
    if (name == QLatin1String("Reset Guard 1"))
        return QString::number(ParGuardaReset::Primeira);
    if (name == QLatin1String("Reset Guard 2"))
        return QString::number(ParGuardaReset::Segunda);
    // It is an empty but non-null text, the same value field returns for a missing or NULL field.
    return QString("");
}

bool ConfigDb::open(const QString& path, QString* error) {
    // Any open handle is released first, so calling open again switches files.
    close();
    bool damaged = false;
    QString why;
    db_ = openPrepared(path, &prepareTable, &why, &damaged);
    // When the file is damaged, the message says the file was not changed.
    if (!db_ && error)
        *error = damaged ? QStringLiteral("The file is damaged (") + why + QStringLiteral("); it was left as it is.")
                         : why;
    return db_ != nullptr;
}

void ConfigDb::close() {
    if (db_) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

QString ConfigDb::field(const QString& name) const {
    if (!db_ || !knownField(name))
        return QString("");
    // ORDER BY rowid LIMIT 1 selects the record with the lowest rowid, the same record setFields
    // updates through min(rowid).
    Stmt st(db_, "SELECT " + quoted(name) + " FROM \"Config\" ORDER BY rowid LIMIT 1");
    if (!st.ok() || st.step() != SQLITE_ROW)
        return QString("");
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    // A NULL column gives a null pointer, which is read as empty text.
    if (!text)
        return QString("");
    return QString::fromUtf8(text, sqlite3_column_bytes(st.get(), 0));
}

bool ConfigDb::setFields(const std::vector<std::pair<QString, QString>>& values, QString* error) {
    if (!db_) {
        if (error)
            *error = QStringLiteral("Config.mdb is not open");
        return false;
    }
    // Every name is checked before anything is written, so one unknown name leaves the file
    // unchanged.
    for (const auto& [name, value] : values)
        if (!knownField(name)) {
            if (error)
                *error = QStringLiteral("no such field: ") + name;
            return false;
        }
    if (values.empty())
        return true;
    // IMMEDIATE takes the write lock at the start, so the count, the possible insert and the
    // update all see the same table.
    if (!exec(db_, "BEGIN IMMEDIATE", error))
        return false;
    bool ok = true;
    {
        // The record may have been deleted by hand since the file was opened.
        Stmt count(db_, "SELECT count(*) FROM \"Config\"");
        ok = count.ok() && count.step() == SQLITE_ROW;
        if (!ok)
            setError(db_, error);
        if (ok && sqlite3_column_int64(count.get(), 0) == 0)
            ok = insertDefaultRecord(db_, error);
    }
    if (ok) {
        QByteArray sets;
        // For {{"C1","a"},{"Address","3"}} this builds "C1" = ?1, "Address" = ?2, and the values
        // are bound in the same order.
        for (size_t i = 0; i < values.size(); ++i)
            sets += (i ? ", " : "") + quoted(values[i].first) + " = ?" + QByteArray::number(qulonglong(i + 1));
        Stmt st(db_, "UPDATE \"Config\" SET " + sets +
                         " WHERE rowid = (SELECT min(rowid) FROM \"Config\")");
        ok = st.ok();
        for (size_t i = 0; ok && i < values.size(); ++i)
            ok = st.bind(int(i + 1), values[i].second.isNull() ? QString("") : values[i].second);
        if (ok)
            ok = st.step() == SQLITE_DONE;
        if (!ok)
            setError(db_, error);
    }
    if (ok)
        ok = exec(db_, "COMMIT", error);
    // Any failed step rolls back. The error from the first failure is kept, and ROLLBACK's own
    // error is not reported.
    if (!ok)
        exec(db_, "ROLLBACK", nullptr);
    return ok;
}

bool ConfigDb::setField(const QString& name, const QString& value, QString* error) {
    // One field is one transaction, through the same path as setFields.
    return setFields({{name, value}}, error);
}

}  // namespace lq
