// Number text rules: settings-box values, shown values, entry fields.
#include "platform/NumText.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace lq {

namespace {

bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r';
}

bool isDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Plain ASCII decimal text ("-12.5", "5.", ".5") to double; values beyond the range of a
// double saturate to +-infinity, tiny ones flush to 0.
double toDouble(const std::string& s) {
    const bool negative = !s.empty() && s[0] == '-';
    // Both signs are stripped and the minus is applied afterwards; the fixed format takes no
    // exponent.
    const char* first = s.data() + ((negative || (!s.empty() && s[0] == '+')) ? 1 : 0);
    const char* last = s.data() + s.size();
    double v = 0.0;
    const auto res = std::from_chars(first, last, v, std::chars_format::fixed);
    // When the value is out of range, a nonzero digit before the dot means overflow and gives
    // infinity; otherwise it is an underflow and gives 0.
    if (res.ec == std::errc::result_out_of_range) {
        const char* dot = std::find(first, last, '.');
        v = std::any_of(first, dot, [](char c) { return c >= '1' && c <= '9'; }) ? HUGE_VAL : 0.0;
    } else if (res.ec != std::errc()) {
        return 0.0;
    }
    return negative ? -v : v;
}

}  // namespace

// Reads the leading number and ignores the rest: "  -12.5abc" gives -12.5. Only '.' is a decimal
// mark, and text with no digits gives 0.
double ValorNum(const QString& text) {
    int i = 0;
    const int n = int(text.size());
    while (i < n && isBlank(text[i]))
        ++i;
    std::string s;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            s += '-';
        ++i;
    }
    bool digits = false;
    while (i < n && isDigit(text[i])) {
        s += char(text[i].unicode());
        digits = true;
        ++i;
    }
    if (i < n && text[i] == u'.') {
        s += '.';
        ++i;
        while (i < n && isDigit(text[i])) {
            s += char(text[i].unicode());
            digits = true;
            ++i;
        }
    }
    if (!digits)
        return 0.0;
    const double v = toDouble(s);
    // Turns -0 (from "-0") into +0.
    return v == 0.0 ? 0.0 : v;
}

QString DecimalMark(const QLocale& locale) {
    return locale.decimalPoint();
}

QString FormatNumber(double v, const QLocale& locale) {
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    if (v == 0.0)
        v = 0.0;  // no "-0"
    // Shortest text that reads back as the same double, never with an exponent.
    char buf[400];
    // Without a precision, to_chars gives the shortest fixed text that reads back as v. The buffer
    // holds even the largest double's 309 integer digits.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    QString s = QString::fromLatin1(buf, res.ptr - buf);
    const qsizetype dot = s.indexOf(u'.');
    // Only the dot is swapped and no group separators are added: 1234.5 under a comma locale gives
    // "1234,5".
    if (dot >= 0)
        s.replace(dot, 1, DecimalMark(locale));
    return s;
}

QString FormatNumber(double v) {
    return FormatNumber(v, QLocale::system());
}

QString FormatScaled(uint32_t reg, double scale) {
    // Example: register 1234 with scale 10 gives "123.4", with the system locale's mark.
    return FormatNumber(double(reg) / scale);
}

bool IsDecimalMark(QChar c, const QLocale& locale) {
    const QString own = locale.decimalPoint();
    if (own.size() == 1 && c == own[0])
        return true;
    // '.' and ',' are taken as well, unless the locale uses that character as its group separator.
    // Under such a locale "1,5" is rejected.
    return (c == u'.' || c == u',') && locale.groupSeparator() != QString(c);
}

// The whole trimmed text must be a number: an optional sign, then digits with at most one decimal
// mark. Anything else, a second mark, or no digits gives nullopt.
std::optional<double> ParseEntry(const QString& text, const QLocale& locale) {
    const QString t = text.trimmed();
    const QString own = locale.decimalPoint();
    int i = 0;
    const int n = int(t.size());
    std::string s;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        if (t[i] == u'-')
            s += '-';
        ++i;
    }
    bool digits = false;
    bool mark = false;
    while (i < n) {
        const QChar c = t[i];
        if (isDigit(c)) {
            s += char(c.unicode());
            digits = true;
            ++i;
            continue;
        }
        int markLength = 0;
        // The locale's own mark is matched first and as a whole, even when it is longer than one
        // character.
        if (!own.isEmpty() && QStringView(t).sliced(i).startsWith(own))
            markLength = int(own.size());
        else if (IsDecimalMark(c, locale))
            markLength = 1;
        if (markLength == 0 || mark)
            return std::nullopt;
        s += '.';
        mark = true;
        i += markLength;
    }
    if (!digits)
        return std::nullopt;
    const double v = toDouble(s);
    return v == 0.0 ? 0.0 : v;
}

std::optional<double> ParseEntry(const QString& text) {
    return ParseEntry(text, QLocale::system());
}

QString FormataHex(uint16_t w) {
    // Four digits, zero-padded and upper case: 0xAB gives "00AB".
    return QStringLiteral("%1").arg(uint(w), 4, 16, QLatin1Char('0')).toUpper();
}

std::optional<uint16_t> ScaledRegister(double v, double scale) {
    // Rounds under the current rounding mode, ties to even by default: 1.25 at scale 10 gives
    // 12.5, then 12. NaN, infinity, negatives and values over 65535 give nullopt.
    const double r = std::nearbyint(v * scale);
    if (!std::isfinite(r) || r < 0.0 || r > 65535.0)
        return std::nullopt;
    return uint16_t(r);
}

}  // namespace lq
