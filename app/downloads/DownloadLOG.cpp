#include "downloads/DownloadLOG.h"

#include "downloads/LogDb.h"
#include "downloads/LogRecord.h"
#include "downloads/Retry.h"
#include "main/Services.h"
#include "platform/Seams.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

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

bool Esvazia(LogDb& db, const QString& table, QString* error, int firstIndex) {
    if (db.begin(error) &&
        (firstIndex <= 1 ? db.deleteAll(table, error) : db.deleteFrom(table, firstIndex, error)) &&
        db.markBank(table, false, Now(), error) && db.commit(error))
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

bool LimpaLOG(LogPage& p, int sample, QString* error) {
    if (sample != 1)
        return true;
    if (!Esvazia(p.Banco, LogDb::LogTable, error))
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
    // The table counts as cut from here until the LOG's end is read; a read given up leaves
    // it so.
    QString error;
    const QDateTime started = Now();
    if (!LimpaLOG(p, *sample, &error))
        return {LogOutcome::Failed, error};
    if (!p.Banco.markBank(LogDb::LogTable, false, started, &error))
        return {LogOutcome::Failed, error};
    const int first = *sample;  // records before it are walked, not stored
    uint32_t r = RegJanelaLOG;
    int n = 1;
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
            if (!p.Banco.insert(LogDb::LogTable, LogRow(header, body), &error))
                return {LogOutcome::Failed, error};
        }
        r += uint32_t(numVar) + 6;
        ++n;
    }
    if (!p.Banco.markBank(LogDb::LogTable, true, started, &error))
        return {LogOutcome::Failed, error};
    p.txtAmLOG->setText(QStringLiteral("1"));
    p.txtAmLOG->setEnabled(false);
    return {LogOutcome::Ended, {}};
}

}  // namespace lq
