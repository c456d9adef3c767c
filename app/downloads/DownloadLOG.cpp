#include "downloads/DownloadLOG.h"

#include "downloads/LogDb.h"
#include "downloads/LogRecord.h"
#include "downloads/Retry.h"
#include "main/Services.h"
#include "platform/Seams.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace lq {

std::optional<int> SampleNumber(QLineEdit* box, int min, int max) {
    const QString text = box->text().trimmed();
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (ok && v >= min && v <= max)
        return int(v);
    if (!ok)
        MostraMsg(QStringLiteral("Invalid number: \"%1\"").arg(text), MsgIcon::Warning);
    else
        MostraMsg(QStringLiteral("Value out of range: %1 (%2 to %3)").arg(text).arg(min).arg(max),
                  MsgIcon::Warning);
    return std::nullopt;
}

bool Esvazia(LogDb& db, const QString& table, const QDateTime& readTime, const std::function<bool(QString*)>& remove,
             QString* error, int gapFirst, int gapLast) {
    if (db.begin(error) && remove(error) && db.markBank(table, false, readTime, error, gapFirst, gapLast) &&
        db.commit(error))
        return true;
    db.rollback();
    return false;
}

namespace {

const QString kProgresso = QStringLiteral("Lendo LOG de Eventos... ");

// A read given up: the "(ERROR) " line, the sample box enabled with the record to resume from.
void GiveUp(LogPage& p, int resumeFrom, bool pause) {
    p.lblTexto2->setText(QStringLiteral("(ERROR) ") + p.lblTexto2->text());
    p.txtAmLOG->setEnabled(true);
    p.txtAmLOG->setText(QString::number(resumeFrom));
    DoEvents();
    if (pause)
        Sleep(2000);
}

}  // namespace

bool LimpaLOG(LogPage& p, int sample, const QDateTime& readTime, QString* error) {
    if (sample != 1)
        return true;
    if (!Esvazia(p.Banco, LogDb::LogTable, readTime,
                 [&p](QString* e) { return p.Banco.deleteAll(LogDb::LogTable, e); }, error))
        return false;
    DoEvents();
    Sleep(2000);
    return true;
}

LogResult DownloadLOG(LogPage& p) {
    if (!p.chkLOG->isChecked())
        return {LogOutcome::Skipped, {}};
    const std::optional<int> sample = SampleNumber(p.txtAmLOG, 1, 9999);
    if (!sample)
        return {LogOutcome::Refused, {}};
    // Each row is committed as it is stored: a crash loses at most the record being read.
    // The table counts as cut from here until the LOG's end is read from its first record;
    // a read given up leaves it so.
    QString error;
    const QDateTime started = Now();
    const int first = *sample;  // records before it are walked, not stored
    int gapFirst = 0, gapLast = 0;
    if (first == 1) {
        if (!LimpaLOG(p, first, started, &error))
            return {LogOutcome::Failed, error};
    } else {
        // The records the table holds from the first: its rows, up to an earlier read's gap.
        // Those before this read's first record stay, each once; the rest go. A first record
        // past them leaves the records between them skipped: a gap, the table cut.
        const int64_t rows = p.Banco.rowCount(LogDb::LogTable, &error);
        if (rows < 0)
            return {LogOutcome::Failed, error};
        const std::pair<int, int> earlier = p.Banco.gapOf(LogDb::LogTable, &error);
        if (!error.isEmpty())
            return {LogOutcome::Failed, error};
        const int64_t held = earlier.first > 0 ? std::min<int64_t>(rows, earlier.first - 1) : rows;
        const int64_t keep = std::min<int64_t>(held, first - 1);
        if (keep < first - 1) {
            gapFirst = int(keep + 1);
            gapLast = first - 1;
        }
        if (!Esvazia(p.Banco, LogDb::LogTable, started,
                     [&p, keep](QString* e) { return p.Banco.keepFirst(LogDb::LogTable, keep, e); }, &error, gapFirst,
                     gapLast))
            return {LogOutcome::Failed, error};
    }
    uint32_t r = RegJanelaLOG;
    int n = 1;
    int reads = 0;  // reads of the current record whose CRC failed
    uint16_t header[LogHeaderWords];
    uint16_t body[MaxNumVar + 2];
    while (r < FimJanelaLOG) {
        if (!LeRodadas(p.Retries, uint16_t(r), LogHeaderWords, header)) {
            GiveUp(p, n < first ? first : n, true);
            return {LogOutcome::GaveUp, {}};
        }
        p.Retries = 0;
        p.lblTexto2->setText(kProgresso + QString::number(n));
        DoEvents();
        if (!HeaderValid(header))
            break;
        const int numVar = header[4];
        if (n >= first) {
            if (!LeRodadas(p.Retries, uint16_t(r + LogHeaderWords), uint16_t(numVar + 2), body)) {
                GiveUp(p, n, false);
                return {LogOutcome::GaveUp, {}};
            }
            p.Retries = 0;
            const LogDb::Row row = LogRow(header, body);
            // A CRC that fails may be the line's (a reply taken for another request's): the
            // record is read again, header first, while the read has rounds left.
            if (row.back().second.toInt() == 0 && ++reads < Tentativas())
                continue;
            reads = 0;
            if (!p.Banco.insert(LogDb::LogTable, row, &error))
                return {LogOutcome::Failed, error};
        }
        r += uint32_t(numVar) + 6;
        ++n;
    }
    if (gapFirst > 0) {
        // Read to its end, with the records skipped still to read.
        p.txtAmLOG->setText(QString::number(gapFirst));
        p.txtAmLOG->setEnabled(true);
        return {LogOutcome::Ended, {}};
    }
    if (!p.Banco.markBank(LogDb::LogTable, true, started, &error))
        return {LogOutcome::Failed, error};
    p.txtAmLOG->setText(QStringLiteral("1"));
    p.txtAmLOG->setEnabled(false);
    return {LogOutcome::Ended, {}};
}

}  // namespace lq
