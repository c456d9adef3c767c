// Records of the HMI's event LOG: the header, the module blocks of the body, the bit texts
// and the record CRC.
#pragma once
#include "device/Registers.h"
#include "downloads/LogDb.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <vector>

namespace lq {

// The LOG window: records back to back from RegJanelaLOG; a record starts below 61335.
constexpr uint16_t FimJanelaLOG = 61335;
constexpr int MaxNumVar = 100;
constexpr int LogHeaderWords = 5;

// Texts of the bits 0..15 of a word; nullptr: a bit without a text.
using BitTexts = const char* const[16];
extern BitTexts ReasonTexts;  // header word 3
extern BitTexts AlarmTexts;   // alarm word of a bushing (bits 0..10)
extern BitTexts ErrorTexts;   // error word of a module
extern BitTexts Det1Texts;    // detail error word 1
extern BitTexts Det2Texts;    // detail error word 2 (bits 0..7)

// For each bit of the table set in word, from bit 0 up: the field gets "| " and the bit's
// text appended. A field without a value counts as empty; with no bit appended it keeps
// no value (never an empty text).
void AppendBitTexts(QVariant& field, uint16_t word, BitTexts& texts);

// CRC-16/MODBUS from 0xFFFF chained with crc_calc (each word low byte first).
uint16_t RecordCrc(const uint16_t* words, size_t n);

// The header checks: day 1..31, month 0..12, year <= 99, hour <= 23, minute and second
// <= 59, Num_Var <= 100.
bool HeaderValid(const uint16_t* header);
QString HeaderDate(const uint16_t* header);  // "dd/mm/yy"
QString HeaderTime(const uint16_t* header);  // "hh:mm:ss"
// "| Timeout" for a word of 0, then the texts of its bits.
QVariant ReasonText(uint16_t word);

// Where a record's parts lie in its body (body word indices; -1: not in the record).
// Block s (1..3) is decoded when 21s + 3 <= Num_Var; the HMI's error word and the two
// RTDs are the last three body words; the CRC word follows the body.
struct LogLayout {
    int blocks = 0;
    int errorsHmi = -1, rtdA = -1, rtdB = -1;
    int crcWord = 0;
};
LogLayout LayoutOf(int numVar);

// The set columns of the blocks the record holds, into row (in block order).
void DecodeModuleBlocks(const uint16_t* body, int numVar, LogDb::Row& row);

// The whole row of a record: header (5 words) and body (at least Num_Var + 1 words).
LogDb::Row LogRow(const uint16_t* header, const uint16_t* body);

}  // namespace lq
