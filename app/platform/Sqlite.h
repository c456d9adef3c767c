// Small helpers over SQLite 3 shared by the program's databases: quoted identifiers, one
// prepared statement with bound values, plain statements with their error text.
#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace lq::sql {

// An identifier in double quotes, inner quotes doubled.
QByteArray quoted(const QString& name);

// One prepared statement, finalized on scope exit. persistent: a statement kept and run
// many times (SQLite plans it for reuse).
class Stmt {
public:
    Stmt(sqlite3* db, const QByteArray& sql, bool persistent = false);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool ok() const { return rc_ == 0 && st_; }
    sqlite3_stmt* get() const { return st_; }
    bool bind(int i, const QString& v);
    bool bind(int i, int64_t v);
    bool bind(int i, double v);
    bool bindNull(int i);
    // The one binding of a value by its variant's type: null as NULL, a double or a float
    // as a real (never rounded), a whole number or a bool as an integer, anything else as
    // its text.
    bool bind(int i, const QVariant& v);
    int step();   // sqlite3_step
    bool reset(); // for the next row of the same statement (bindings cleared)
    // Column i of the current row as text (empty for NULL).
    QString text(int i) const;

private:
    sqlite3_stmt* st_ = nullptr;
    int rc_ = 1;
};

// A column of a table the program creates: its name and SQLite type ("TEXT", "REAL", ...).
struct Column {
    QString name;
    const char* type;
};
// Creates the table with its columns when it is missing, and adds the columns an older or
// foreign table lacks (empty; their names into *added when given); names compare without
// regard to case, as SQLite compares them.
bool prepareTable(sqlite3* db, const QString& table, const std::vector<Column>& columns, QString* error,
                  std::vector<QString>* added = nullptr);

// Runs statements without results; the error text into *error on failure.
bool exec(sqlite3* db, const QByteArray& sql, QString* error);
// The connection's last error text into *error (when error is not null).
void setError(sqlite3* db, QString* error);
// The reason of the connection's last error: the system's text when a system call failed
// ("No space left on device", "Is a directory"), else SQLite's.
QString reasonOf(sqlite3* db);

// Opens (or creates) the file and runs prepare(db, error) in one immediate transaction;
// the connection waits up to 3 s for another writer. A new file gets the mode of the user's
// new files. A file that is not an SQLite database or fails SQLite's integrity check is
// refused and left as it is, byte for byte (*damaged set, when given). nullptr, with the
// reason, on any failure.
sqlite3* openPrepared(const QString& path, const std::function<bool(sqlite3*, QString*)>& prepare,
                      QString* error, bool* damaged = nullptr);

}  // namespace lq::sql
