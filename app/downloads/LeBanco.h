// The bank reads of the download page: reference and calculation banks page by page into
// their tables of Lindqvar.mdb.
#pragma once
#include "device/Registers.h"
#include "downloads/LogDb.h"
#include "main/Services.h"

#include <QString>
#include <cstdint>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace lq {

constexpr int BankPages = 520;
// Through the HMI the module selection is read back after every 20th page (and the last):
// 26 requests more for a whole bank, and a read cut short keeps all but at most 19 pages.
constexpr int PaginasConfirmadas = 20;
// The pause after set 2's module selection (every one), before its banks are read.
constexpr uint32_t PausaSelecaoConjunto2 = 500;  // ms

// One bank of one set, as the run hands it to LeBanco.
struct BankSpec {
    bool calc;              // calculation bank (else reference)
    int set;                // 1..3
    QCheckBox* check;       // chkRef<n> / chkCalc<n>
    QLineEdit* sample;      // txtAmRef<n> / txtAmCalc<n>
    QString table;          // RefBankC<n> / CalcBankC<n>
    uint16_t first;         // RegJanelaRefBank / RegJanelaCalcBank
    QString progress;       // "Reading Reference Bank 1... " ...
    uint32_t pausePerPage;  // 10 ms, none for set 3's reference bank
};
// The six banks' columns (progress texts as the device's tool shows them, blanks included).
BankSpec BankOf(int set, bool calc, QCheckBox* check, QLineEdit* sample);

// What the bank read uses of the page.
struct BankPage {
    QLabel* lblTexto2;
    int& Retries;
    LogDb& Banco;
    // The set's module through the HMI ("Via QV-HMI"): read back after a failed attempt and
    // written again when it changed, and read back every PaginasConfirmadas pages; none
    // "Via QV-MM".
    JanelaModulo selecao{};
};

enum class BankOutcome { Done, GaveUp, Failed };
struct BankResult {
    BankOutcome outcome = BankOutcome::Done;
    QString error;  // Failed: the database error; GaveUp: the "(ERROR) " line
};

// The row of one record (w[0..7]) with its sample number.
LogDb::Row BankRow(const uint16_t* w, int index);

// The sample box of a bank as a whole number 1..2600 (nullopt otherwise; no message).
std::optional<int> BankSample(const QLineEdit* box);

// Reads the bank from the sample in its box (first page ceil(S / 5), records before S
// skipped, Index the sample number) to page 520. The box is read once, as the bank's turn
// comes; the table's rows from that sample on (every row from sample 1) are deleted first,
// so it is emptied for this very read and no other, and holds each sample once. A page with
// a record whose CRC fails is read again while the read has rounds left.
// The table is marked cut as the read starts, and whole once it holds every sample 1..2600.
// Through the HMI, rows are stored only once the selection is read back after them (every
// PaginasConfirmadas pages); a selection found lost, there or after a failed attempt, ends
// the read with the rows confirmed before.
// A page failing every retry round gives the bank up (GiveUpBank), its unconfirmed rows
// dropped; so does a set whose module could not be selected (selected false), before any
// request, its table left as it is.
BankResult LeBanco(BankPage& page, const BankSpec& bank, bool selected = true);
// The give-up step: the table's row count after the progress text, "(ERROR) " before it,
// the pump, a 2 s pause. Returns the line.
QString GiveUpBank(BankPage& page, const BankSpec& bank);

}  // namespace lq
