// The event LOG reader: RegJanelaLOG record by record into table LOG of Lindqvar.mdb.
#pragma once
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace lq {

class LogDb;

// What the reader uses of the download page.
struct LogPage {
    QCheckBox* chkLOG;
    QLineEdit* txtAmLOG;
    QLabel* lblTexto2;
    int& Retries;
    LogDb& Banco;
};

enum class LogOutcome {
    Skipped,   // chkLOG unchecked: nothing read
    Refused,   // the sample text is no whole number 1..9999 (message shown, nothing sent)
    Ended,     // window end, or a header failing its checks
    GaveUp,    // a read failed after all its retries ("(ERROR) " line)
    Failed,    // a database error: the run's failure handler takes it
};
struct LogResult {
    LogOutcome outcome = LogOutcome::Skipped;
    QString error;  // Failed: the error's description
};

// The sample text of a download: a whole number min..max; otherwise the message
// ("Invalid number: ..." / "Value out of range: ...") and nullopt.
std::optional<int> SampleNumber(QLineEdit* box, int min, int max);
// The start of a read, in one transaction: the rows it reads again go (`remove`) and the
// table is marked cut, with the LOG's records it skips (gapFirst..gapLast); nothing changes
// when it fails (false, with the table and the reason).
bool Esvazia(LogDb& db, const QString& table, const QDateTime& readTime, const std::function<bool(QString*)>& remove,
             QString* error, int gapFirst = 0, int gapLast = 0);

// Reads the LOG when chkLOG is checked: sample 1 empties the table first (LimpaLOG) and
// stores from the first record; sample N > 1 keeps the table's first N - 1 rows (records
// 1..N-1), walks the headers to record N and stores from there. Every row is committed as
// soon as it is stored. A record whose CRC fails is read again, header and body, while the
// read has retry rounds left, and stored as last read. The table is marked cut as the read
// starts and whole once the LOG's end is read with every record from the first held once;
// a start past the rows held + 1 keeps the records skipped with the mark, and the table cut.
LogResult DownloadLOG(LogPage& page);
// Empties table LOG when the read starts from sample 1, the sample box as the read took it
// (and marks it cut, in the same transaction), then the pump and a 2 s pause; false, with the
// reason, when the rows could not be deleted (nothing is read then).
bool LimpaLOG(LogPage& page, int sample, const QDateTime& readTime, QString* error);

}  // namespace lq
