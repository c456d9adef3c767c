// The settings database Config.mdb (SQLite 3): table "Config", its first record.
#pragma once
#include <QString>
#include <utility>
#include <vector>

struct sqlite3;

namespace lq {

// The program's folder: the executable's folder when writable, else the user's data folder.
QString ProgramFolder();
// Tests point it at a temporary folder; an empty text restores the default.
void setProgramFolder(const QString& folder);

// Path of a database the program keeps in its folder (name: "Config.mdb", "Lindqvar.mdb").
// Open every such file through this. When the program folder is not the executable's folder
// (that one is not writable) and the program folder has no such file yet, or only an empty
// one, it starts as a copy of the executable folder's file when that one holds anything; the
// executable folder's file is never changed. The copy appears whole or not at all.
QString ProgramDatabase(const QString& name);
// A file that is missing or empty (zero bytes): a database to be made new.
bool MissingOrEmpty(const QString& path);
// Tests: the executable's folder as ProgramDatabase copies from. By default it is the
// executable's folder, and none while a test has set the program folder (nothing copied).
void setExecutableFolder(const QString& folder);

class ConfigDb {
public:
    ConfigDb() = default;
    ~ConfigDb();
    ConfigDb(const ConfigDb&) = delete;
    ConfigDb& operator=(const ConfigDb&) = delete;

    // Opens the file, creating a missing file or table with one record (each field at its
    // fieldDefault) and adding a record to an empty table; a field missing from the table
    // is added with its default in every record.
    bool open(const QString& path, QString* error = nullptr);
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // A field of the first record as text (empty for NULL or an unknown field).
    QString field(const QString& name) const;
    // Edit, set the fields, update: one transaction on the first record.
    bool setFields(const std::vector<std::pair<QString, QString>>& values, QString* error = nullptr);
    bool setField(const QString& name, const QString& value, QString* error = nullptr);

    // Field names of the table, in order.
    static const std::vector<QString>& fieldNames();
    // The value a field takes when the program creates it: "COM Port" and "Address" "1",
    // "Reset Guard 1" and "Reset Guard 2" the guard words of the device resets (decimal),
    // every other field empty.
    static QString fieldDefault(const QString& name);

private:
    sqlite3* db_ = nullptr;
};

}  // namespace lq
