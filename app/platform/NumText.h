// Number text rules shared by every window.
#pragma once
#include <QString>
#include <cstdint>
#include <optional>

class QLocale;

namespace lq {

// Numeric value of a settings box: the number its text begins with (leading blanks
// skipped, "." as decimal mark), 0 when it begins with no number.
double ValorNum(const QString& text);

// Shortest decimal text of v with the system locale's decimal mark and no group separator.
QString FormatNumber(double v);
// The same with the decimal mark of the given locale (FormatNumber(v) uses QLocale::system()).
QString FormatNumber(double v, const QLocale& locale);
// The decimal mark that FormatNumber puts in (locale.decimalPoint()).
QString DecimalMark(const QLocale& locale);
// register / scale, shown as FormatNumber.
QString FormatScaled(uint32_t reg, double scale);

// An entry field's number, surrounding blanks allowed. The decimal mark is the locale's
// own, or "." or "," unless that character is the locale's group separator (then text
// holding it is refused: "1.234" under German settings is never read as 1.234). ASCII
// digits. nullopt when the text is not a number. ParseEntry(text) uses QLocale::system().
std::optional<double> ParseEntry(const QString& text);
std::optional<double> ParseEntry(const QString& text, const QLocale& locale);
// True for a character that may stand as the decimal mark of an entry (as ParseEntry).
bool IsDecimalMark(QChar c, const QLocale& locale);

// A register word as exactly four upper-case hexadecimal digits ("001A").
QString FormataHex(uint16_t w);

// The one rule from a value to its register: v x scale rounded to nearest, halves to even
// (2.5 -> 2, 7.5 -> 8); nullopt when v is not finite or the result does not fit 0..65535
// (nothing wraps).
std::optional<uint16_t> ScaledRegister(double v, double scale);

}  // namespace lq
