/*
 * Turns one raw record of the HMI's event log into a LogDb row of named columns. The record is a
 * five-word header and a body of Num_Var words followed by a CRC word. Callers run HeaderValid
 * first, because LogRow checks nothing itself. LogRow formats date, time and reason from the
 * header and asks LayoutOf where the module blocks, the HMI error word, the RTDs and the CRC lie.
 * DecodeModuleBlocks then appends the per-phase columns, and the CRC is recomputed to set
 * Valid_CRC. The bit tables feed AppendBitTexts, which turns flag words into joined texts.
 */
#include "downloads/LogRecord.h"

#include "device/Registers.h"

#include <rtuwire.h>

#include <algorithm>

namespace lq {

BitTexts ReasonTexts = {
    "Errors HMI", "MM1 restarted", "MM2 restarted", "MM3 restarted",
    "MM1 re-learned", "MM2 re-learned", "MM3 re-learned", "Alarms MM1",
    "Alarms MM2", "Alarms MM3", "Errors MM1", "Errors MM2",
    "Errors MM3", "Low leakage 3 phases MM1", "Low leakage 3 phases MM2", "Low leakage 3 phases MM3"};

BitTexts AlarmTexts = {
    "High Cap.", "Very High Cap.", "High Cap. Trend.", "Very High Cap. Trend.",
    "High Tg. Delta", "Very High Tg. Delta", "High Tg. Delta Trend.", "Very High Tg. Delta Trend.",
    "Low Leakage Current", "High Leakage Current", "Very High Leakage Current", nullptr,
    nullptr, nullptr, nullptr, nullptr};

BitTexts ErrorTexts = {
    "Ia Channel Error", "Ib Channel Error", "Ic Channel Error", "Sum Channel Error",
    "Period Error", "Period Diff. Error", "Near Sat. Error", "Offset Error",
    "Meas. Merge Error", "Auto Calibration Error", "Ref. Voltage Error", "Phase Seq. Error",
    "Overflow Error", "Internal EEPROM Error", "External RAM Error", "External EEPROM Error"};

BitTexts Det1Texts = {
    "Channel Ia PERIOD Error", "Channel Ia PERIOD DIFF. Error", "Channel Ia NEAR SAT. Error",
    "Channel Ia OFFSET Error", "Channel Ib PERIOD Error", "Channel Ib PERIOD DIFF. Error",
    "Channel Ib NEAR SAT. Error", "Channel Ib OFFSET Error", "Channel Ic PERIOD Error",
    "Channel Ic PERIOD DIFF. Error", "Channel Ic NEAR SAT. Error", "Channel Ic OFFSET Error",
    "Channel Isum High PERIOD Error", "Channel Isum High PERIOD DIFF. Error",
    "Channel Isum High NEAR SAT. Error", "Channel Isum High OFFSET Error"};

BitTexts Det2Texts = {
    "Channel Isum Middle PERIOD Error", "Channel Isum Middle PERIOD DIFF. Error",
    "Channel Isum Middle NEAR SAT. Error", "Channel Isum Middle OFFSET Error",
    "Channel Isum Low PERIOD Error", "Channel Isum Low PERIOD DIFF. Error",
    "Channel Isum Low NEAR SAT. Error", "Channel Isum Low OFFSET Error",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Bits whose table entry is nullptr are skipped. For example, word 0x0003 with ReasonTexts gives
// "| Errors HMI| MM1 restarted", while a word with no matching bit leaves the field null.
void AppendBitTexts(QVariant& field, uint16_t word, BitTexts& texts) {
    for (uint32_t bit = 0; bit < 16; ++bit) {
        if (!texts[bit] || bit_test(word, bit) != 1)
            continue;
        // A null field counts as empty, so the first text appended starts with "| ".
        const QString current = field.isNull() ? QString() : field.toString();
        field = current + QStringLiteral("| ") + QString::fromLatin1(texts[bit]);
    }
}

// n covers header and body words but not the stored CRC word, which is what the result is compared
// against.
uint16_t RecordCrc(const uint16_t* words, size_t n) {
    uint32_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i)
        crc = crc_calc(crc, words[i]);
    return static_cast<uint16_t>(crc);
}

// Word 0 holds day (high byte) and month (low byte), word 1 holds year and hour, word 2 holds
// minute and second, and word 4 holds Num_Var. Word 3, the reason, is not checked.
bool HeaderValid(const uint16_t* h) {
    const int day = h[0] >> 8, month = h[0] & 0xFF;
    const int year = h[1] >> 8, hour = h[1] & 0xFF;
    const int minute = h[2] >> 8, second = h[2] & 0xFF;
    return day >= 1 && day <= 31 && month <= 12 && year <= 99 && hour <= 23 && minute <= 59 &&
           second <= 59 && h[4] <= MaxNumVar;
}

QString HeaderDate(const uint16_t* h) {
    return QString::asprintf("%02d/%02d/%02d", h[0] >> 8, h[0] & 0xFF, h[1] >> 8);
}

QString HeaderTime(const uint16_t* h) {
    return QString::asprintf("%02d:%02d:%02d", h[1] & 0xFF, h[2] >> 8, h[2] & 0xFF);
}

// A zero word gives only "| Timeout"; any other word lists just its set bits.
QVariant ReasonText(uint16_t word) {
    QVariant field;
    if (word == 0)
        field = QStringLiteral("| Timeout");
    AppendBitTexts(field, word, ReasonTexts);
    return field;
}

// With Num_Var 45, the checks 24 <= 45 and 45 <= 45 pass, so two blocks fill words 0..41,
// errorsHmi is 42, RTD A is 43, RTD B is 44 and the CRC sits in word 45. Num_Var 66 is the
// smallest value that holds all three blocks. Below 3, the HMI and RTD indices stay -1.
LogLayout LayoutOf(int numVar) {
    LogLayout l;
    while (l.blocks < 3 && 21 * (l.blocks + 1) + 3 <= numVar)
        ++l.blocks;
    if (numVar >= 3) {
        l.errorsHmi = numVar - 3;
        l.rtdA = numVar - 2;
        l.rtdB = numVar - 1;
    }
    l.crcWord = numVar;
    return l;
}

void DecodeModuleBlocks(const uint16_t* body, int numVar, LogDb::Row& row) {
    const int blocks = LayoutOf(numVar).blocks;
    for (int s = 1; s <= blocks; ++s) {
        // Each block is 21 words: five per phase A, B and C (words 0..14), the module error word
        // at 15, detail words at 16 and 17, and three offsets at 18..20.
        const uint16_t* w = body + 21 * (s - 1);
        const QString c = QStringLiteral("C") + QString::number(s);
        const char* phases[3] = {"A", "B", "C"};
        for (int p = 0; p < 3; ++p) {
            const uint16_t* ph = w + 5 * p;
            const QString f = QString::fromLatin1(phases[p]);
            // Names join block and phase, so block 2, phase B gives "C2CapFB". The divisors scale
            // raw counts to display units.
            row.emplace_back(c + "CapF" + f, double(ph[0]) / 10.0);
            row.emplace_back(c + "TgF" + f, double(ph[1]) / 1000.0);
            // Trend words and the offsets go through ComSinal before they are scaled or stored.
            row.emplace_back(c + "TendCapF" + f, ComSinal(ph[2]) / 100.0);
            row.emplace_back(c + "TendTgF" + f, ComSinal(ph[3]) / 10000.0);
            QVariant alarms;
            AppendBitTexts(alarms, ph[4], AlarmTexts);
            row.emplace_back(c + "AlarmsF" + f, alarms);
        }
        const QString m = QString::number(s);
        QVariant errors, det1, det2;
        AppendBitTexts(errors, w[15], ErrorTexts);
        AppendBitTexts(det1, w[16], Det1Texts);
        AppendBitTexts(det2, w[17], Det2Texts);
        row.emplace_back("ErrorsModule" + m, errors);
        row.emplace_back("Det1Module" + m, det1);
        row.emplace_back("Det2Module" + m, det2);
        for (int i = 0; i < 3; ++i)
            row.emplace_back(c + "OffsetI" + QString::number(i + 1), qlonglong(ComSinal(w[18 + i])));
    }
}

LogDb::Row LogRow(const uint16_t* header, const uint16_t* body) {
    // Only headers that passed HeaderValid come here (Num_Var <= 100).
    const int numVar = std::min<int>(header[4], MaxNumVar);
    LogDb::Row row;
    // 4 header columns, 3 blocks of 21, 3 HMI/RTD columns and 2 CRC columns make 72.
    row.reserve(72);
    row.emplace_back(QStringLiteral("_Date"), HeaderDate(header));
    row.emplace_back(QStringLiteral("_Time"), HeaderTime(header));
    row.emplace_back(QStringLiteral("ReasonRecording"), ReasonText(header[3]));
    row.emplace_back(QStringLiteral("Num_Var"), qlonglong(numVar));
    DecodeModuleBlocks(body, numVar, row);
    const LogLayout l = LayoutOf(numVar);
    // errorsHmi is -1 only when Num_Var is below 3, so the RTD indices are set whenever this
    // branch runs.
    if (l.errorsHmi >= 0) {
        row.emplace_back(QStringLiteral("ErrorsHMI"), qlonglong(body[l.errorsHmi]));
        row.emplace_back(QStringLiteral("RTD A"), double(body[l.rtdA]) / 10.0);
        row.emplace_back(QStringLiteral("RTD B"), double(body[l.rtdB]) / 10.0);
    }
    // The stored CRC is the word right after the body, at index Num_Var.
    const uint16_t crcWord = body[l.crcWord];
    row.emplace_back(QStringLiteral("CRC"), qlonglong(crcWord));
    // Header and body words 0 .. Num_Var - 1.
    uint16_t words[LogHeaderWords + MaxNumVar];
    for (int i = 0; i < LogHeaderWords; ++i)
        words[i] = header[i];
    for (int i = 0; i < numVar; ++i)
        words[LogHeaderWords + i] = body[i];
    // 1 when the recomputed CRC matches the stored word, else 0. The row is returned either way.
    row.emplace_back(QStringLiteral("Valid_CRC"),
                     qlonglong(RecordCrc(words, size_t(LogHeaderWords + numVar)) == crcWord ? 1 : 0));
    return row;
}

}  // namespace lq
