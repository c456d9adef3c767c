// Fixture of the LOG reader: the page's controls on their own, the log database in the
// test's program folder, and reads of it straight through SQLite.
#pragma once

#include "common/Harness.h"
#include "downloads/DownloadLOG.h"
#include "downloads/LogDb.h"
#include "platform/VbTimer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVariant>
#include <hmisim/Log.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lqtest {

// Runs statements on the file through a connection of its own.
inline void execSql(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
    sqlite3_free(msg);
    sqlite3_close(db);
}

// Rows of a table as column name -> value (NULL: an invalid QVariant), in rowid order.
using DbRow = std::map<QString, QVariant>;

inline std::vector<DbRow> readTable(const QString& file, const QString& table,
                                    const QString& order = QStringLiteral("rowid")) {
    std::vector<DbRow> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << file.toStdString();
        return rows;
    }
    const QByteArray sql = "SELECT * FROM \"" + table.toUtf8() + "\" ORDER BY " + order.toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db);
    } else {
        while (sqlite3_step(st) == SQLITE_ROW) {
            DbRow row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const QString name = QString::fromUtf8(sqlite3_column_name(st, i));
                switch (sqlite3_column_type(st, i)) {
                case SQLITE_NULL: row[name] = QVariant(); break;
                case SQLITE_INTEGER: row[name] = qlonglong(sqlite3_column_int64(st, i)); break;
                case SQLITE_FLOAT: row[name] = sqlite3_column_double(st, i); break;
                default:
                    row[name] = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
                }
            }
            rows.push_back(std::move(row));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

class LogReaderBase : public Harness {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Harness::SetUp());
        // The page is open while connected: the main window's timers stay stopped.
        stopMainTimersAtConnect = true;
        chkLOG = std::make_unique<QCheckBox>();
        chkLOG->setChecked(true);
        txtAmLOG = std::make_unique<QLineEdit>(QStringLiteral("1"));
        txtAmLOG->setEnabled(false);
        lblTexto2 = std::make_unique<QLabel>();
        // Replies of a loaded machine may come late; the faults here are bad CRCs.
        main->txtTimeout->setText("3000");
        dbPath = LogDbPath();
        QString error;
        ASSERT_TRUE(db.open(dbPath, &error)) << error.toStdString();
        writeEnd(hmisim::kLogFirst);
    }
    void TearDown() override {
        db.close();
        Harness::TearDown();
    }
    static QString LogDbPath() { return lq::LogDb::defaultPath(); }

    lq::LogResult download() {
        lq::LogPage page{chkLOG.get(), txtAmLOG.get(), lblTexto2.get(), Retries, db};
        return lq::DownloadLOG(page);
    }
    uint32_t write(uint32_t at, const hmisim::LogEntry& e) { return hmisim::writeLogEntry(sim, at, e); }
    void writeEnd(uint32_t at, uint16_t mark = 0xFFFF) { hmisim::writeLogEnd(sim, at, mark); }
    std::vector<DbRow> rows() { return readTable(dbPath, QStringLiteral("LOG")); }

    std::unique_ptr<QCheckBox> chkLOG;
    std::unique_ptr<QLineEdit> txtAmLOG;
    std::unique_ptr<QLabel> lblTexto2;
    int Retries = 0;
    lq::LogDb db;
    QString dbPath;
};

// A record of `modules` blocks whose words all come from one block; second = its number.
inline hmisim::LogEntry entry(int modules, uint8_t second = 0, const std::vector<uint16_t>& block = {},
                              uint16_t reason = 0) {
    hmisim::LogEntry e;
    e.day = 15;
    e.month = 3;
    e.year = 24;
    e.hour = 14;
    e.minute = 5;
    e.second = second;
    e.reason = reason;
    e.body = hmisim::logBody(modules, block.empty() ? std::vector<uint16_t>(21, 1) : block);
    return e;
}

}  // namespace lqtest
