#include "downloads/LeBanco.h"

#include "device/Registers.h"
#include "downloads/DownloadLOG.h"
#include "downloads/LogRecord.h"
#include "downloads/Retry.h"
#include "platform/Seams.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace lq {

BankSpec BankOf(int set, bool calc, QCheckBox* check, QLineEdit* sample) {
    static const char* const texts[3][2] = {
        {"Reading Reference Bank 1... ", "Reading Calc Bank 1... "},
        {"Reading Reference Bank 2... ", "Reading Calc Bank 2..."},
        {"Reading Reference Bank 3...", "Reading Calc Bank 3..."},
    };
    const QString n = QString::number(set);
    return BankSpec{calc,
                    set,
                    check,
                    sample,
                    (calc ? QStringLiteral("CalcBankC") : QStringLiteral("RefBankC")) + n,
                    calc ? RegJanelaCalcBank : RegJanelaRefBank,
                    QString::fromLatin1(texts[set - 1][calc ? 1 : 0]),
                    uint32_t(set == 3 && !calc ? 0 : 10)};
}

LogDb::Row BankRow(const uint16_t* w, int index) {
    LogDb::Row row;
    row.reserve(13);
    row.emplace_back(QStringLiteral("Index"), qlonglong(index));
    row.emplace_back(QStringLiteral("Filter"), qlonglong((w[0] >> 15) & 1));
    row.emplace_back(QStringLiteral("Filter2"), qlonglong((w[0] >> 14) & 1));
    row.emplace_back(QStringLiteral("LowPercentage"), qlonglong((w[1] >> 14) & 1));
    row.emplace_back(QStringLiteral("I1Med"), double(w[0] & 0x3FFF) / 100.0);
    row.emplace_back(QStringLiteral("I2Med"), double(w[1] & 0x3FFF) / 100.0);
    row.emplace_back(QStringLiteral("I3Med"), double(w[2]) / 100.0);
    row.emplace_back(QStringLiteral("ISxMed"), ComSinal(w[3]) / 1000.0);
    row.emplace_back(QStringLiteral("ISyMed"), ComSinal(w[4]) / 1000.0);
    row.emplace_back(QStringLiteral("A2Med"), ComSinal(w[5]) / 100.0);
    row.emplace_back(QStringLiteral("A3Med"), ComSinal(w[6]) / 100.0);
    row.emplace_back(QStringLiteral("CRC"), qlonglong(w[7]));
    row.emplace_back(QStringLiteral("Valid_CRC"), qlonglong(RecordCrc(w, 7) == w[7] ? 1 : 0));
    return row;
}

std::optional<int> BankSample(const QLineEdit* box) {
    bool ok = false;
    const qlonglong v = box->text().trimmed().toLongLong(&ok);
    if (!ok || v < 1 || v > AmostrasBanco)
        return std::nullopt;
    return int(v);
}

QString GiveUpBank(BankPage& p, const BankSpec& bank) {
    const int64_t count = p.Banco.rowCount(bank.table);
    p.lblTexto2->setText(bank.progress);
    p.lblTexto2->setText(p.lblTexto2->text() + QString::number(count < 0 ? 0 : count));
    p.lblTexto2->setText(QStringLiteral("(ERROR) ") + p.lblTexto2->text());
    const QString line = p.lblTexto2->text();
    DoEvents();
    Sleep(2000);
    return line;
}

BankResult LeBanco(BankPage& p, const BankSpec& bank, bool selected) {
    if (bank.calc)
        p.Retries = 0;
    const std::optional<int> sample = BankSample(bank.sample);
    // A box turned bad during the run, or the set's module not selected: no read, the table
    // stays as it is.
    if (!sample || !selected)
        return {BankOutcome::GaveUp, GiveUpBank(p, bank)};
    // The table is emptied for this very read, of the samples it reads (every row from
    // sample 1), by the box as it was just read: no pump comes in between. It counts as cut
    // from here until it holds every sample.
    QString error;
    const QDateTime started = Now();
    if (!Esvazia(p.Banco, bank.table, started,
                 [&](QString* e) {
                     return *sample <= 1 ? p.Banco.deleteAll(bank.table, e)
                                         : p.Banco.deleteFrom(bank.table, *sample, e);
                 },
                 &error))
        return {BankOutcome::Failed, error};

    // Rows are stored only once the module selection is confirmed after them (at once
    // without a selection): a give-up, a lost selection or a crash leaves the rows confirmed
    // before, never one the HMI may have served for another module.
    LogDb::Row rows[5 * PaginasConfirmadas];
    int pending = 0;
    const auto store = [&]() {
        if (!p.Banco.begin(&error))
            return false;
        for (int i = 0; i < pending; ++i)
            if (!p.Banco.insert(bank.table, rows[i], &error)) {
                p.Banco.commit();  // the rows stored before stay
                return false;
            }
        pending = 0;
        return p.Banco.commit(&error);
    };
    const int firstPage = (*sample + 4) / 5;
    int crcReads = 0;  // reads of the current page with a record whose CRC failed
    uint16_t words[40];
    for (int page = firstPage; page <= BankPages; ++page) {
        const uint16_t start = uint16_t(bank.first + 40 * (page - 1));
        if (!LeRodadas(p.Retries, start, 40, words, &p.selecao))
            return {BankOutcome::GaveUp, GiveUpBank(p, bank)};
        // A restart found after a failed attempt: the pages since the last confirmation may
        // be another module's. They go; the table stays cut with the rows before.
        if (p.selecao.Perdida())
            return {BankOutcome::Done, {}};
        bool crcFailed = false;
        for (int r = 0; r < 5; ++r)
            crcFailed = crcFailed || (5 * (page - 1) + r + 1 >= *sample && RecordCrc(words + 8 * r, 7) != words[8 * r + 7]);
        // Read again while the read has rounds left; stored as read then.
        if (crcFailed && ++crcReads < Tentativas()) {
            --page;
            continue;
        }
        crcReads = 0;
        p.Retries = 0;
        p.lblTexto2->setText(bank.progress + QString::number(5 * page));
        DoEvents();
        if (bank.pausePerPage)
            Sleep(bank.pausePerPage);
        for (int r = 0; r < 5; ++r) {
            const int index = 5 * (page - 1) + r + 1;
            if (index >= *sample)
                rows[pending++] = BankRow(words + 8 * r, index);
        }
        if (p.selecao.Ativa() && page % PaginasConfirmadas != 0 && page != BankPages)
            continue;
        // A restart that loses no request leaves the HMI serving a module of its own choice:
        // found so, the rows read since the last confirmation go and the table stays cut.
        if (!p.selecao.Confirma())
            return {BankOutcome::Done, {}};
        if (!store())
            return {BankOutcome::Failed, error};
    }
    const int whole = p.Banco.bankWhole(bank.table, &error);
    if (whole < 0 || (whole == 1 && !p.Banco.markBank(bank.table, true, started, &error)))
        return {BankOutcome::Failed, error};
    return {BankOutcome::Done, {}};
}

}  // namespace lq
