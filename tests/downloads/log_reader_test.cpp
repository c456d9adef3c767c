// The event LOG reader against the simulated HMI: decoding of a record into its row, the
// requests it sends, the header checks, the two-level retry, give-ups and resume.
#include "logdb_fixture.h"

#include "common/PumpProbe.h"
#include "downloads/LogRecord.h"
#include "downloads/Retry.h"

#include <QCoreApplication>
#include <QFile>
#include <hmisim/Demo.h>
#include <rtuwire.h>

#include <cmath>

using namespace lqtest;
using lq::LogOutcome;

namespace {

using Req = std::tuple<int, int, int>;

// The worked record: one module, Num_Var 24.
const std::vector<uint16_t> kHeader = {0x0F03, 0x180E, 0x0509, 0x8001, 0x0018};
// Twenty-one words, one module's block; Num_Var grows by 21 per module (24, 45, 66 for one, two
// and three), and expectWorkedBlock lists the columns these words must give.
const std::vector<uint16_t> kBlock = {1000,  1000,  65535, 32768, 0x0201, 65535, 65535,
                                      32767, 0,     0xF800, 5037, 311,    0,     0,
                                      0x07FF, 0x2010, 0x0001, 0xFF00, 65535, 32768, 5};
// The three words that close every body after the blocks; the tests read them back as ErrorsHMI,
// RTD A and RTD B.
const std::vector<uint16_t> kHmi = {3, 253, 65535};

// Builds the record used across these tests: fixed date, time and reason, then (modules - 1) zero
// blocks, kBlock and kHmi, so the body is 21 × modules + 3 words (24, 45 or 66); any count below 2
// gives a single block. Left empty, crc keeps the sim's own CRC word; a value given is the word
// the record carries, as CrcWordHighByteFirstIsInvalidAndStoredAnyway shows by storing 0xA693 with
// Valid_CRC 0.
hmisim::LogEntry workedEntry(int modules, std::optional<uint16_t> crc = std::nullopt) {
    hmisim::LogEntry e;
    e.day = 15;
    e.month = 3;
    e.year = 24;
    e.hour = 14;
    e.minute = 5;
    e.second = 9;
    e.reason = 0x8001;
    if (modules == 1) {
        e.body = kBlock;
    } else {
        // The worked block as the last block; the others all zero.
        for (int m = 1; m < modules; ++m) e.body.insert(e.body.end(), 21, 0);
        e.body.insert(e.body.end(), kBlock.begin(), kBlock.end());
    }
    // The HMI words come after the last block whatever the module count, which is why the worked
    // block as block 2 or 3 still leaves ErrorsHMI at 3.
    e.body.insert(e.body.end(), kHmi.begin(), kHmi.end());
    e.crc = crc;
    return e;
}

// The text expected when all eleven alarms are set: each name led by "| ", in one fixed order;
// expectWorkedBlock also pins its length so a slip here fails on its own.
const QString kAlarmsAll =
    "| High Cap.| Very High Cap.| High Cap. Trend.| Very High Cap. Trend.| High Tg. Delta"
    "| Very High Tg. Delta| High Tg. Delta Trend.| Very High Tg. Delta Trend."
    "| Low Leakage Current| High Leakage Current| Very High Leakage Current";

// ASSERT inside a void helper returns from the helper only, so a missing or NULL column stops this
// check, with the column named, before at() is used; EXPECT_DOUBLE_EQ then needs the value within
// a few ULPs of v, e.g. exactly 100 for C1CapFA.
void expectNear(const DbRow& row, const QString& col, double v) {
    ASSERT_TRUE(row.count(col)) << col.toStdString();
    ASSERT_FALSE(row.at(col).isNull()) << col.toStdString();
    EXPECT_DOUBLE_EQ(row.at(col).toDouble(), v) << col.toStdString();
}
// Checks the stored type as well, so a NULL or numeric value fails even when its text would match.
void expectText(const DbRow& row, const QString& col, const QString& v) {
    ASSERT_TRUE(row.count(col)) << col.toStdString();
    EXPECT_EQ(row.at(col).typeId(), QMetaType::QString) << col.toStdString();
    EXPECT_EQ(row.at(col).toString(), v) << col.toStdString();
}
// Requires a LongLong variant: the same number stored as a double or as text fails.
void expectInt(const DbRow& row, const QString& col, qlonglong v) {
    ASSERT_TRUE(row.count(col)) << col.toStdString();
    EXPECT_EQ(row.at(col).typeId(), QMetaType::LongLong) << col.toStdString();
    EXPECT_EQ(row.at(col).toLongLong(), v) << col.toStdString();
}
// On failure the message shows the value that was stored in place of NULL.
void expectNull(const DbRow& row, const QString& col) {
    ASSERT_TRUE(row.count(col)) << col.toStdString();
    EXPECT_TRUE(row.at(col).isNull()) << col.toStdString() << " = " << row.at(col).toString().toStdString();
}

// The set n block of the worked record.
void expectWorkedBlock(const DbRow& r, int n) {
    // c prefixes the per-set columns and m suffixes the per-module ones: n = 2 checks "C2CapFA"
    // and "ErrorsModule2".
    const QString c = "C" + QString::number(n), m = QString::number(n);
    expectNear(r, c + "CapFA", 100);
    expectNear(r, c + "TgFA", 1);
    expectNear(r, c + "TendCapFA", -0.01);
    expectNear(r, c + "TendTgFA", -3.2768);
    expectText(r, c + "AlarmsFA", "| High Cap.| High Leakage Current");
    expectNear(r, c + "CapFB", 6553.5);
    expectNear(r, c + "TgFB", 65.535);
    expectNear(r, c + "TendCapFB", 327.67);
    expectNear(r, c + "TendTgFB", 0);
    // Must be NULL, not an empty string: expectNull accepts only a null variant, unlike the text
    // checks beside it.
    expectNull(r, c + "AlarmsFB");
    expectNear(r, c + "CapFC", 503.7);
    expectNear(r, c + "TgFC", 0.311);
    expectText(r, c + "AlarmsFC", kAlarmsAll);
    EXPECT_EQ(kAlarmsAll.size(), 226);
    expectText(r, "ErrorsModule" + m, "| Period Error| Internal EEPROM Error");
    expectText(r, "Det1Module" + m, "| Channel Ia PERIOD Error");
    expectNull(r, "Det2Module" + m);
    // The offsets come back as negative integers of type LongLong, -1 and -32768, not as unsigned
    // words.
    expectInt(r, c + "OffsetI1", -1);
    expectInt(r, c + "OffsetI2", -32768);
    expectInt(r, c + "OffsetI3", 5);
}

// Checks that all 21 columns of set n (five per phase for A, B and C, three module columns, three
// offsets) are NULL, the state expected for any set past the record's module count.
void expectSetNull(const DbRow& r, int n) {
    const QString c = "C" + QString::number(n), m = QString::number(n);
    for (const char* ph : {"A", "B", "C"})
        for (const char* q : {"CapF", "TgF", "TendCapF", "TendTgF", "AlarmsF"}) expectNull(r, c + q + ph);
    for (const char* q : {"ErrorsModule", "Det1Module", "Det2Module"}) expectNull(r, q + m);
    for (const char* i : {"1", "2", "3"}) expectNull(r, c + "OffsetI" + i);
}

// Adds nothing to LogReaderBase; the tests use its write, writeEnd, download, rows and requestList
// helpers and its sim, db and form fields.
class LogReaderTest : public LogReaderBase {};

}  // namespace

TEST_F(LogReaderTest, WorkedRecordGivesItsRow) {
    // write returns the register just past the record, so it serves as the next record's start or,
    // as here, as the place writeEnd marks the end.
    const uint32_t next = write(hmisim::kLogFirst, workedEntry(1));
    writeEnd(next);
    // 0x5521 is 21793, the value the CRC column must hold below.
    ASSERT_EQ(hmisim::logWords(workedEntry(1)).back(), 0x5521);  // the sim's CRC word
    ASSERT_NO_FATAL_FAILURE(connectQuiet());

    const lq::LogResult res = download();
    EXPECT_EQ(res.outcome, LogOutcome::Ended);
    const auto rs = rows();
    ASSERT_EQ(rs.size(), 1u);
    const DbRow& r = rs[0];
    // The date text is dd/mm/yy from workedEntry's day 15, month 3 and year 24.
    expectText(r, "_Date", "15/03/24");
    expectText(r, "_Time", "14:05:09");
    expectText(r, "ReasonRecording", "| Errors HMI| Low leakage 3 phases MM3");
    // 24 = one 21-word block plus the three HMI words.
    expectInt(r, "Num_Var", 24);
    expectWorkedBlock(r, 1);
    expectSetNull(r, 2);
    expectSetNull(r, 3);
    expectInt(r, "ErrorsHMI", 3);
    // 253 is stored as 25.3 and 65535 as 6553.5: the word scaled by a tenth, with 65535 kept as a
    // number rather than NULL.
    expectNear(r, "RTD A", 25.3);
    expectNear(r, "RTD B", 6553.5);
    expectInt(r, "CRC", 21793);
    expectInt(r, "Valid_CRC", 1);
    // A download that reaches the end leaves the sample box at 1 and disabled; after a give-up it
    // is re-enabled holding the record to resume from.
    EXPECT_EQ(lblTexto2->text(), QString("Lendo LOG de Eventos... 2"));
    EXPECT_EQ(txtAmLOG->text(), QString("1"));
    EXPECT_FALSE(txtAmLOG->isEnabled());
}

// The bad CRC word fails every round, so the record is read again as HeaderChecks counts, then
// stored with its word as read, Valid_CRC 0 and the block decoded as usual.
TEST_F(LogReaderTest, CrcWordHighByteFirstIsInvalidAndStoredAnyway) {
    writeEnd(write(hmisim::kLogFirst, workedEntry(1, 0xA693)));
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    download();
    const auto rs = rows();
    ASSERT_EQ(rs.size(), 1u);
    expectInt(rs[0], "CRC", 0xA693);
    expectInt(rs[0], "Valid_CRC", 0);
    expectWorkedBlock(rs[0], 1);
}

TEST_F(LogReaderTest, WorkedBlockAsBlockTwoOrThree) {
    uint32_t at = write(hmisim::kLogFirst, workedEntry(2));
    at = write(at, workedEntry(3));
    writeEnd(at);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    download();
    const auto rs = rows();
    ASSERT_EQ(rs.size(), 2u);
    // 45 = two blocks of 21 plus three HMI words; 66 for three.
    expectInt(rs[0], "Num_Var", 45);
    expectWorkedBlock(rs[0], 2);
    expectSetNull(rs[0], 3);
    // A zero block gives 0 for the measured values but NULL for its alarm text.
    expectNear(rs[0], "C1CapFA", 0);
    expectNull(rs[0], "C1AlarmsFA");
    expectInt(rs[0], "Valid_CRC", 1);
    expectInt(rs[1], "Num_Var", 66);
    expectWorkedBlock(rs[1], 3);
    expectNear(rs[1], "C2TgFC", 0);
    expectInt(rs[1], "ErrorsHMI", 3);
    expectNear(rs[1], "RTD A", 25.3);
    expectInt(rs[1], "Valid_CRC", 1);
}

// Each record is a 5-word header read and a body read of Num_Var + 2 words at header + 5; the next
// header is at header + Num_Var + 6. Example: header 45002, Num_Var 24, body 45007 for 26, next
// header 45032, so the body read reaches the next header's first word. The last request, at 45155,
// is the header read that finds the end.
TEST_F(LogReaderTest, RequestsWalkTheWindow) {
    uint32_t at = write(hmisim::kLogFirst, entry(1));  // 30 registers
    at = write(at, entry(2));                          // 51
    at = write(at, entry(3));                          // 72
    writeEnd(at);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    download();
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 45002, 5}, {3, 45007, 26}, {3, 45032, 5},
                                               {3, 45037, 47}, {3, 45083, 5}, {3, 45088, 68},
                                               {3, 45155, 5}}));
    EXPECT_EQ(rows().size(), 3u);
}

TEST_F(LogReaderTest, RecordAt61334IsTheLastOne) {
    // Three-module records, then a filler so that the last record starts at 61334.
    uint32_t at = hmisim::kLogFirst;
    int records = 0;
    // Keeps writing 72-register records while a full one plus a 6-register record still fits: the
    // 16332 registers from 45002 to 61334 take 226 records, leaving 60, never less than 6, for the
    // filler.
    while (61334 - at >= 72 + 6) {
        // Seconds wrap at 60, since a header with second 60 is rejected in HeaderChecks.
        at = write(at, entry(3, uint8_t(records % 60)));
        ++records;
    }
    hmisim::LogEntry filler = entry(0);
    // A body of 61334 - at - 6 words makes the filler end exactly at 61334; here 54 words, a
    // Num_Var outside the 24/45/66 table.
    filler.body.assign(61334 - at - 6, 7);
    at = write(at, filler);
    ++records;
    ASSERT_EQ(at, 61334u);
    hmisim::LogEntry last = entry(0);
    // With Num_Var 3 the body is only the three HMI words, so ErrorsHMI reads 1.
    last.body = {1, 2, 3};
    // No end marker follows: the reader must stop after this record by its address alone.
    write(at, last);
    ++records;
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    // The request log keeps only the latest two requests: the header at 61334 and its body of 3 +
    // 2 words, with no header read after them.
    sim.setLogLimit(2);
    EXPECT_EQ(download().outcome, LogOutcome::Ended);
    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(std::make_tuple(log[0].start, log[0].count), std::make_tuple(uint16_t(61334), uint16_t(5)));
    EXPECT_EQ(std::make_tuple(log[1].start, log[1].count), std::make_tuple(uint16_t(61339), uint16_t(5)));
    const auto rs = rows();
    ASSERT_EQ(int(rs.size()), records);
    expectInt(rs.back(), "Num_Var", 3);
    expectInt(rs.back(), "ErrorsHMI", 1);
    expectInt(rs.back(), "Valid_CRC", 1);
    // 228 here: 226 full records, the filler and the last.
    EXPECT_EQ(lblTexto2->text(), "Lendo LOG de Eventos... " + QString::number(records));
}

// Each case sets the five header words at the log's start; as the case names pair them, w0 holds
// day and month, w1 year and hour, w2 minute and second, and w4 Num_Var. Accepted: day 1 to 31,
// month 0 to 12, year to 99, hour to 23, minute and second to 59, Num_Var 0 to 100 ("limits" takes
// every upper bound).
TEST_F(LogReaderTest, HeaderChecks) {
    struct Case {
        const char* what;
        uint16_t w0, w1, w2, w4;
        bool passes;
    };
    const Case cases[] = {
        {"day 0", 0x0003, 0x180E, 0x0509, 24, false},
        {"erased", 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, false},
        {"month 13", 0x0F0D, 0x180E, 0x0509, 24, false},
        {"hour 24", 0x0F03, 0x1818, 0x0509, 24, false},
        {"minute 60", 0x0F03, 0x180E, 0x3C09, 24, false},
        {"second 60", 0x0F03, 0x180E, 0x053C, 24, false},
        {"year 100", 0x0F03, 0x640E, 0x0509, 24, false},
        {"Num_Var 101", 0x0F03, 0x180E, 0x0509, 101, false},
        {"day 32", 0x2003, 0x180E, 0x0509, 24, false},
        {"month 0", 0x0F00, 0x180E, 0x0509, 24, true},
        {"Num_Var 0", 0x0F03, 0x180E, 0x0509, 0, true},
        {"Num_Var 100", 0x0F03, 0x180E, 0x0509, 100, true},
        {"limits", 0x1F0C, 0x6317, 0x3B3B, 66, true},
    };
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.deleteAll("LOG");
        sim.setRegs(hmisim::kLogFirst, {c.w0, c.w1, c.w2, 0, c.w4});
        if (c.passes) {
            // A passing header gets Num_Var + 1 zero words, body and CRC word, and the end marker
            // right after, at header + Num_Var + 6.
            for (int i = 0; i < c.w4 + 1; ++i) sim.setReg(uint16_t(hmisim::kLogFirst + 5 + i), 0);
            writeEnd(hmisim::kLogFirst + c.w4 + 6);
        }
        sim.clearLog();
        lblTexto2->clear();
        download();
        // A rejected header is neither retried nor followed by a body read: one request and no
        // row. A passing one gives 5 rounds × (header + body) plus the header read at the end
        // marker, 11.
        EXPECT_EQ(rows().size(), c.passes ? 1u : 0u);
        // A record that passes holds CRC word 0, which fails: it is read again, header and body,
        // in each of the 5 rounds, and stored as last read.
        EXPECT_EQ(sim.requests().size(), c.passes ? 11u : 1u);
        EXPECT_EQ(lblTexto2->text(), c.passes ? QString("Lendo LOG de Eventos... 2") : QString("Lendo LOG de Eventos... 1"));
    }
    // Month 0 is stored as it came.
    sim.setRegs(hmisim::kLogFirst, {0x0F00, 0x180E, 0x0509, 0, 0, 0});
    // Six words: a header with reason 0 and Num_Var 0, then CRC word 0; the end follows at once.
    writeEnd(hmisim::kLogFirst + 6);
    db.deleteAll("LOG");
    download();
    const auto rs = rows();
    ASSERT_EQ(rs.size(), 1u);
    // Month 0 passes the check and is written as 00 as it came.
    expectText(rs[0], "_Date", "15/00/24");
    expectText(rs[0], "ReasonRecording", "| Timeout");
}

TEST_F(LogReaderTest, NumVarOutsideTheTableTakesTheLayout) {
    // Num_Var 30: block 1, the HMI words at 27..29, CRC word 30; nothing from past the reply.
    hmisim::LogEntry e30 = entry(0);
    // The six padding words between the block and the HMI words are expected in no column checked
    // here.
    e30.body = kBlock;
    for (uint16_t w : {11, 22, 33, 44, 55, 66}) e30.body.push_back(w);
    e30.body.insert(e30.body.end(), kHmi.begin(), kHmi.end());
    ASSERT_EQ(e30.body.size(), 30u);
    hmisim::LogEntry e0 = entry(0);
    e0.body.clear();
    uint32_t at = write(hmisim::kLogFirst, e30);
    at = write(at, e0);
    writeEnd(at);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    download();
    // Num_Var 30 gives a 32-word body read and the next header at 45002 + 30 + 6 = 45038; the
    // empty record gives a 2-word body read and the end at 45044.
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 45002, 5}, {3, 45007, 32}, {3, 45038, 5},
                                               {3, 45043, 2}, {3, 45044, 5}}));
    const auto rs = rows();
    ASSERT_EQ(rs.size(), 2u);
    expectInt(rs[0], "Num_Var", 30);
    expectWorkedBlock(rs[0], 1);
    expectSetNull(rs[0], 2);
    expectInt(rs[0], "ErrorsHMI", 3);
    expectNear(rs[0], "RTD A", 25.3);
    expectNear(rs[0], "RTD B", 6553.5);
    expectInt(rs[0], "CRC", hmisim::logWords(e30).back());
    expectInt(rs[0], "Valid_CRC", 1);
    // With Num_Var 0 every set and the HMI columns are NULL, yet the CRC is stored and checked as
    // valid.
    expectInt(rs[1], "Num_Var", 0);
    expectSetNull(rs[1], 1);
    expectNull(rs[1], "ErrorsHMI");
    expectNull(rs[1], "RTD A");
    expectNull(rs[1], "RTD B");
    expectInt(rs[1], "CRC", hmisim::logWords(e0).back());
    expectInt(rs[1], "Valid_CRC", 1);
}

TEST_F(LogReaderTest, TwoLevelRetry) {
    writeEnd(write(hmisim::kLogFirst, entry(1)));
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    main->txtRetry->setText("3");
    const hmisim::Fault bad{hmisim::FaultKind::BadCrc};
    // Request counts: 2 failures give 3 header attempts, then body and end header, 5; 3 failures
    // give 4 header attempts plus 2, 6; 9 failures use all 3 × 3 attempts and nothing more is
    // sent.
    struct Case {
        int failures;
        bool stored;
        size_t requests;
    };
    // R - 1 fail within the first round; R fail the first round, the second succeeds;
    // R x R: every round fails and the header is given up.
    for (const Case& c : {Case{2, true, 3 + 2}, Case{3, true, 3 + 3}, Case{9, false, 9}}) {
        SCOPED_TRACE(c.failures);
        db.deleteAll("LOG");
        txtAmLOG->setText("1");
        sim.clearLog();
        sleeps.clear();
        sim.faultNext(c.failures, bad);
        // Retries is shared state left at the count of failed rounds, so it is zeroed before each
        // case; it ends at 0 when stored and at R = 3 when given up.
        Retries = 0;
        const auto res = download();
        EXPECT_EQ(res.outcome, c.stored ? LogOutcome::Ended : LogOutcome::GaveUp);
        EXPECT_EQ(rows().size(), c.stored ? 1u : 0u);
        EXPECT_EQ(sim.requests().size(), c.requests);
        EXPECT_EQ(Retries, c.stored ? 0 : 3);
        // Every run starting at 1 pauses 2000 once when it empties the table; a header given up
        // adds a second 2000 pause, while a failed round followed by a success adds none.
        EXPECT_EQ(sleeps, (c.stored ? std::vector<uint32_t>{2000} : std::vector<uint32_t>{2000, 2000}));
        sim.clearFaults();
    }
    // The ERROR prefix and the enabled box holding 1 are what the last case, a given-up first
    // header, leaves.
    EXPECT_EQ(lblTexto2->text(), QString("(ERROR) Lendo LOG de Eventos... 2"));
    EXPECT_TRUE(txtAmLOG->isEnabled());
    EXPECT_EQ(txtAmLOG->text(), QString("1"));

    // Retry count 0: nothing is sent, the header is given up at once.
    main->txtRetry->setText("0");
    txtAmLOG->setText("1");
    sim.clearLog();
    EXPECT_EQ(download().outcome, LogOutcome::GaveUp);
    EXPECT_EQ(sim.requests().size(), 0u);
    EXPECT_EQ(txtAmLOG->text(), QString("1"));
}

// Every read fails its first round and succeeds in its second: the failed rounds count
// again from 0 after each read (header and body), so no read is given up.
TEST_F(LogReaderTest, EachReadFailingItsFirstRoundIsStored) {
    const uint32_t r1 = hmisim::kLogFirst;
    const uint32_t r2 = write(r1, entry(1));
    const uint32_t r3 = write(r2, entry(2, 1));
    writeEnd(r3);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    // With R = 2 and two faults per register, each of the five reads (two headers, two bodies, the
    // end header) fails its first round of two and succeeds on the first try of the second: 3
    // requests each, 15 in all. Body 1 reads 45007 to 45032, so it reaches r2 but not r2 + 4.
    main->txtRetry->setText("2");
    // The last header word and the first body word are touched by their own read only.
    for (const uint32_t reg : {r1 + 4, r1 + 5, r2 + 4, r2 + 5, r3 + 4})
        sim.addFault({3, int(reg), int(reg)}, {hmisim::FaultKind::BadCrc}, 2);
    Retries = 0;
    EXPECT_EQ(download().outcome, LogOutcome::Ended);
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(sim.requests().size(), 5u * 3);
    EXPECT_EQ(Retries, 0);
}

TEST_F(LogReaderTest, RetryHelperCountsPast255) {
    main->txtRetry->setText("300");
    int retries = 0;
    long calls = 0;
    // 256 failed rounds of 300 attempts, then a success.
    EXPECT_TRUE(lq::TentaRodadas(retries, [&calls] { return ++calls > 256L * 300 ? 1u : 0u; }));
    EXPECT_EQ(retries, 256);
    EXPECT_EQ(calls, 256L * 300 + 1);
    // Never a success: given up after 300 rounds.
    retries = 0;
    calls = 0;
    // 300 rounds of 300 failed attempts, 90000 calls, before it returns false with retries at 300.
    EXPECT_FALSE(lq::TentaRodadas(retries, [&calls] { ++calls; return 2u; }));
    EXPECT_EQ(retries, 300);
    EXPECT_EQ(calls, 300L * 300);
}

TEST_F(LogReaderTest, BodyGiveUpStoresNoRowAndDoesNotPause) {
    uint32_t at = write(hmisim::kLogFirst, entry(1));
    at = write(at, entry(2));
    writeEnd(at);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    main->txtRetry->setText("2");
    // With R = 2: header 1, body 1 and header 2 make 3 requests, then 2 rounds × 2 attempts on
    // this body make 4. Record 1's row stays, and the box holds 2 to resume from.
    sim.addFault({3, 45037, 45037}, {hmisim::FaultKind::BadCrc});  // body of record 2
    EXPECT_EQ(download().outcome, LogOutcome::GaveUp);
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(lblTexto2->text(), QString("(ERROR) Lendo LOG de Eventos... 2"));
    EXPECT_EQ(txtAmLOG->text(), QString("2"));
    EXPECT_TRUE(txtAmLOG->isEnabled());
    EXPECT_EQ(sleeps, std::vector<uint32_t>{2000});  // LimpaLOG's only
    EXPECT_EQ(sim.requests().size(), 3u + 4u);
}

TEST_F(LogReaderTest, GiveUpResumeAndThirdRunStoreEachRecordOnce) {
    uint32_t at = hmisim::kLogFirst;
    // Records of 1, 2, 3, 1 and 2 modules (30, 51, 72, 30, 51 registers); the times read back show
    // the second argument as the seconds, 14:05:00 to 14:05:04.
    for (int i = 0; i < 5; ++i) at = write(at, entry(1 + i % 3, uint8_t(i)));
    writeEnd(at);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    main->txtRetry->setText("1");
    patientLine();
    // Record 3's body fails (its header is at 45002 + 30 + 51).
    sim.addFault({3, 45083 + 5, 45083 + 5}, {hmisim::FaultKind::BadCrc}, 1);
    // R = 1 is one attempt in one round, so the single fault gives the body up; records 1 and 2
    // are stored and the box holds 3.
    EXPECT_EQ(download().outcome, LogOutcome::GaveUp);
    EXPECT_EQ(txtAmLOG->text(), QString("3"));
    EXPECT_EQ(rows().size(), 2u);

    // Resume from 3: headers 1 and 2 are walked, nothing else read before record 3.
    sim.clearLog();
    sleeps.clear();
    // Resuming at 3 reads only the headers of records 1 and 2 to find record 3, without emptying
    // the table or pausing, and appends records 3 to 5 to the two rows already stored.
    EXPECT_EQ(download().outcome, LogOutcome::Ended);
    EXPECT_EQ(sleeps, std::vector<uint32_t>{});  // no emptying, no pause
    const auto reqs = requestList();
    ASSERT_GE(reqs.size(), 3u);
    EXPECT_EQ((std::vector<Req>(reqs.begin(), reqs.begin() + 4)),
              (std::vector<Req>{{3, 45002, 5}, {3, 45032, 5}, {3, 45083, 5}, {3, 45088, 68}}));
    EXPECT_EQ(txtAmLOG->text(), QString("1"));
    EXPECT_FALSE(txtAmLOG->isEnabled());
    auto rs = rows();
    ASSERT_EQ(rs.size(), 5u);
    for (int i = 0; i < 5; ++i) expectText(rs[size_t(i)], "_Time", QString::asprintf("14:05:%02d", i));

    // A third run starts afresh: the table is emptied and every record stored once.
    EXPECT_EQ(download().outcome, LogOutcome::Ended);
    rs = rows();
    ASSERT_EQ(rs.size(), 5u);
    for (int i = 0; i < 5; ++i) expectText(rs[size_t(i)], "_Time", QString::asprintf("14:05:%02d", i));
}

TEST_F(LogReaderTest, GiveUpWhileWalkingKeepsTheResumeNumber) {
    uint32_t at = hmisim::kLogFirst;
    for (int i = 0; i < 4; ++i) at = write(at, entry(1, uint8_t(i)));
    writeEnd(at);
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    main->txtRetry->setText("1");
    patientLine();
    // Resuming at 4: the header of record 2 fails while the reader walks, is given up after one
    // attempt and the box keeps 4; nothing is emptied, so the only pause is the header give-up's.
    txtAmLOG->setText("4");
    txtAmLOG->setEnabled(true);
    sim.addFault({3, 45032, 45032}, {hmisim::FaultKind::BadCrc}, 1);  // header of record 2
    EXPECT_EQ(download().outcome, LogOutcome::GaveUp);
    EXPECT_EQ(txtAmLOG->text(), QString("4"));
    EXPECT_EQ(lblTexto2->text(), QString("(ERROR) Lendo LOG de Eventos... 1"));
    EXPECT_EQ(rows().size(), 0u);
    EXPECT_EQ(sleeps, std::vector<uint32_t>{2000});
}

// The box text must be a whole number from 1 to 9999; anything else is refused with a dialog
// before any request, pause or table change, leaving the earlier row in place.
TEST_F(LogReaderTest, SampleTextIsCheckedBeforeAnythingIsSent) {
    writeEnd(write(hmisim::kLogFirst, entry(1)));
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    download();
    ASSERT_EQ(rows().size(), 1u);
    sim.clearLog();
    sleeps.clear();
    struct Case {
        const char* text;
        const char* message;
    };
    for (const Case& c : {Case{"x", "Invalid number: \"x\""}, Case{"", "Invalid number: \"\""},
                          Case{"2.5", "Invalid number: \"2.5\""}, Case{"0", "Value out of range: 0 (1 to 9999)"},
                          Case{"-3", "Value out of range: -3 (1 to 9999)"}}) {
        SCOPED_TRACE(c.text);
        dialogs->clear();
        txtAmLOG->setText(c.text);
        EXPECT_EQ(download().outcome, LogOutcome::Refused);
        EXPECT_EQ(dialogs->messages(), std::vector<QString>{c.message});
    }
    EXPECT_EQ(sim.requests().size(), 0u);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(rows().size(), 1u);
    // "01" reads as 1: a full download, the table emptied first.
    txtAmLOG->setText("01");
    EXPECT_EQ(download().outcome, LogOutcome::Ended);
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(sleeps, std::vector<uint32_t>{2000});
    // Unchecked: nothing at all.
    chkLOG->setChecked(false);
    sim.clearLog();
    EXPECT_EQ(download().outcome, LogOutcome::Skipped);
    EXPECT_EQ(sim.requests().size(), 0u);
}

TEST_F(LogReaderTest, ReadQueuedIntoThePumpLeavesTheRowAlone) {
    uint32_t at = write(hmisim::kLogFirst, workedEntry(1));
    at = write(at, workedEntry(3));
    writeEnd(at);
    // Registers 1000..1042 hold 0x4000 + address, values distinct from the log's, so a reply
    // handed to the wrong read would change the checked columns.
    for (uint16_t r = 1000; r < 1043; ++r) sim.setReg(r, uint16_t(0x4000 + r));
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    PumpProbe probe(sim, main);
    // A status page's timer: a read of other registers at every pass of the pump.
    probe.state().action = [](int) { modbus_rd(1, 1000, 43); };
    download();
    probe.state().action = nullptr;
    const auto rs = rows();
    ASSERT_EQ(rs.size(), 2u);
    expectText(rs[0], "_Date", "15/03/24");
    expectText(rs[0], "ReasonRecording", "| Errors HMI| Low leakage 3 phases MM3");
    expectWorkedBlock(rs[0], 1);
    expectInt(rs[0], "Valid_CRC", 1);
    expectWorkedBlock(rs[1], 3);
    expectInt(rs[1], "Valid_CRC", 1);
    // The probe's reads did come between the reader's.
    size_t others = 0;
    // Counts the probe's own reads in the log; at least four show they did interleave with the
    // reader's.
    for (const auto& r : sim.requests()) others += r.start == 1000;
    EXPECT_GE(others, 4u);
}

TEST_F(LogReaderTest, DemoLogIntoAFreshDatabase) {
    // The database file is deleted and opened again, so the reader writes into a newly created
    // file; closing it before readTable reads the table from the file on disk.
    db.close();
    QFile::remove(dbPath);
    hmisim::seedDemo(sim);
    QString error;
    ASSERT_TRUE(db.open(dbPath, &error)) << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    EXPECT_EQ(download().outcome, LogOutcome::Ended);
    db.close();
    const auto rs = readTable(dbPath, "LOG");
    // The demo log gives 40 rows, all three-module (Num_Var 66) with valid CRC; the checks hold
    // ranges and counts rather than each value.
    ASSERT_EQ(rs.size(), 40u);
    int timeouts = 0;
    for (const auto& r : rs) {
        expectInt(r, "Num_Var", 66);
        expectInt(r, "Valid_CRC", 1);
        EXPECT_FALSE(r.at("C3OffsetI3").isNull());
        EXPECT_GT(r.at("C2CapFB").toDouble(), 500);
        EXPECT_LT(r.at("C2CapFB").toDouble(), 560);
        timeouts += r.at("ReasonRecording").toString() == "| Timeout";
    }
    EXPECT_GE(timeouts, 30);
    expectText(rs[0], "_Date", "14/03/24");
    expectText(rs[0], "_Time", "09:00:00");
    expectText(rs[0], "ReasonRecording", "| MM1 restarted| MM2 restarted| MM3 restarted");
}
