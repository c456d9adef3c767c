// The log database Lindqvar.mdb (SQLite 3): the event LOG and the six bank tables.
#pragma once
#include "platform/Sqlite.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

struct sqlite3;

namespace lq {

class LogDb {
public:
    using Column = sql::Column;  // type "TEXT", "REAL", "INTEGER"
    // A row as built: the columns it sets, in order; a null value stores NULL. Columns it
    // leaves out stay NULL.
    using Row = std::vector<std::pair<QString, QVariant>>;

    LogDb() = default;
    ~LogDb();
    LogDb(const LogDb&) = delete;
    LogDb& operator=(const LogDb&) = delete;

    // Lindqvar.mdb in the program's folder.
    static QString defaultPath();
    // Opens the file, creating it when missing and any missing table or column; a file that
    // is not an SQLite database is refused and left as it is.
    bool open(const QString& path, QString* error = nullptr);
    // Commits, then switches the file back to a single file (no write-ahead log beside it)
    // and closes it. Closed in every case; false, with the reason, when the switch failed
    // (another connection has the file open): the log then stays beside the file.
    bool close(QString* error = nullptr);
    bool isOpen() const { return db_ != nullptr; }
    QString path() const { return path_; }

    // One transaction around many rows; commit ends it (nothing happens outside one).
    bool begin(QString* error = nullptr);
    bool commit(QString* error = nullptr);
    bool inTransaction() const { return inTransaction_; }

    bool insert(const QString& table, const Row& row, QString* error = nullptr);
    bool deleteAll(const QString& table, QString* error = nullptr);
    // A copy of the open database, every committed row in it whoever else has the file
    // open, written to a new file in target's folder and renamed to target (an existing
    // target is replaced): whole or not at all. The copy is a single file. False, with the
    // system's reason, on any failure.
    bool backupTo(const QString& target, QString* error = nullptr);
    // Rows of the table; -1 on error.
    int64_t rowCount(const QString& table, QString* error = nullptr);

    // "LOG", then "CalcBankC1".."CalcBankC3", "RefBankC1".."RefBankC3".
    static const QStringList& tableNames();
    static const std::vector<Column>& logColumns();
    static const std::vector<Column>& bankColumns();
    static const std::vector<Column>& columnsOf(const QString& table);

private:
    void finalizeStatements();

    sqlite3* db_ = nullptr;
    // Prepared inserts by statement text: a download stores thousands of rows alike.
    std::map<QByteArray, std::unique_ptr<sql::Stmt>> inserts_;
    QString path_;
    bool inTransaction_ = false;
};

}  // namespace lq
