// The log database Lindqvar.mdb (SQLite 3): the event LOG and the six bank tables.
#pragma once
#include "platform/Sqlite.h"

#include <QByteArray>
#include <QDateTime>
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
    // Opens the file, creating it when missing and any missing table or column, in
    // write-ahead-log mode. A file that is not an SQLite database or fails SQLite's integrity
    // check is refused and left as it is. Every failure's text names the file and the reason.
    bool open(const QString& path, QString* error = nullptr);
    // Commits and closes. The last connection to close folds the log into the file.
    void close();
    bool isOpen() const { return db_ != nullptr; }
    QString path() const { return path_; }

    // One transaction around many rows; commit ends it (nothing happens outside one).
    bool begin(QString* error = nullptr);
    bool commit(QString* error = nullptr);
    // Gives up what the open transaction changed.
    void rollback();
    bool inTransaction() const { return inTransaction_; }

    // Failures of these and of begin and commit name the file, the table and the reason.
    bool insert(const QString& table, const Row& row, QString* error = nullptr);
    bool deleteAll(const QString& table, QString* error = nullptr);
    // The rows of a bank table whose Index is firstIndex or above.
    bool deleteFrom(const QString& table, int firstIndex, QString* error = nullptr);
    // A copy of the open database, every committed row in it whoever else has the file
    // open, written whole under the first of base & ext, base & "_2" & ext, ... that nothing
    // holds (never over a file); the name made into *made. The copy is a single file. False,
    // with the system's reason, on any failure.
    bool backupTo(const QString& base, const QString& ext, QString* made, QString* error = nullptr);

    // The state of a bank table or of table LOG, kept in table BankState beside it: cut from
    // the moment a read (or the emptying before it) starts, whole once a read has come to the
    // bank's or the LOG's end. A table without a state (a file from before BankState, or from
    // before the LOG had one) counts as whole. readTime: when that read started. Inside the
    // open transaction, else in one of its own.
    // A LOG read from a record past the one after its rows keeps the records it skipped
    // (gapFirst..gapLast) with the cut mark: the table is whole only once they are read.
    bool markBank(const QString& table, bool whole, const QDateTime& readTime, QString* error = nullptr,
                  int gapFirst = 0, int gapLast = 0);
    struct CutBank {
        QString table;
        QDateTime readTime;
        int gapFirst = 0, gapLast = 0;  // the LOG's records skipped (0: none)
    };
    // The LOG's records skipped by its last read (both 0 when none or when it is whole).
    std::pair<int, int> gapOf(const QString& table, QString* error = nullptr);
    // The tables marked cut (banks and LOG), in the order they were marked.
    std::vector<CutBank> cutBanks(QString* error = nullptr);
    // Rows of the table; -1 on error.
    int64_t rowCount(const QString& table, QString* error = nullptr);
    // Keeps the first `count` rows of the table (in the order stored) and removes the rest.
    bool keepFirst(const QString& table, int64_t count, QString* error = nullptr);
    // A bank table that holds every sample 1..AmostrasBanco once: true; -1 on error, else 0.
    int bankWhole(const QString& table, QString* error = nullptr);
    // The samples 1..last a bank table lacks, as ranges first..last; empty on error.
    std::vector<std::pair<int, int>> missingSamples(const QString& table, int last, QString* error = nullptr);

    // The event LOG's table.
    static inline const QString LogTable = QStringLiteral("LOG");
    // "LOG", then "CalcBankC1".."CalcBankC3", "RefBankC1".."RefBankC3".
    static const QStringList& tableNames();
    static const std::vector<Column>& logColumns();
    static const std::vector<Column>& bankColumns();
    static const std::vector<Column>& columnsOf(const QString& table);
    // BankState: "BankTable" (a bank table's name or "LOG"), "State" ("whole" or "cut"),
    // "ReadTime" ("yyyy-MM-dd HH:mm:ss"), "GapFirst" and "GapLast" (NULL but for a gap).
    static const std::vector<Column>& bankStateColumns();

private:
    void finalizeStatements();
    // SELECT what FROM table, a whole number; -1 on error.
    int64_t number(const QString& table, const char* what, QString* error);
    // DELETE FROM table WHERE where (?1 bound to value); a failure names what, the table and
    // the file, then reason.
    bool deleteWhere(const QString& table, const char* where, int64_t value, const QString& what,
                     const QString& reason, QString* error);
    // before & the file & after & ": " & the reason of the last error.
    QString failure(const QString& before, const QString& after = QString()) const;

    sqlite3* db_ = nullptr;
    // Prepared inserts by statement text: a download stores thousands of rows alike.
    std::map<QByteArray, std::unique_ptr<sql::Stmt>> inserts_;
    QString path_;
    bool inTransaction_ = false;
};

}  // namespace lq
