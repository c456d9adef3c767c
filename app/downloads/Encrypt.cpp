// Shift codec on bytes; targets go through a temporary file and a rename.
#include "downloads/Encrypt.h"

#include "platform/Files.h"

#include <QByteArray>
#include <QFile>
#include <optional>

namespace lq {

namespace {

std::optional<QByteArray> readWhole(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        Fail(error, f.errorString());
        return std::nullopt;
    }
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        Fail(error, f.errorString());
        return std::nullopt;
    }
    return data;
}

// A byte of the memory download's CSV text: printable ASCII, or part of a CR LF.
bool csvByte(int v) { return (v >= 0x20 && v <= 0x7E) || v == '\r' || v == '\n'; }

// The decoded text of the shifted bytes, or why the .kry holds no whole CSV lines.
KryResult decode(const QByteArray& kry, int32_t key, QByteArray* text) {
    // The encoder's CR LF, not shifted; a file cut between its two bytes keeps the CR.
    const bool ended = kry.endsWith("\r\n");
    const qsizetype n = ended ? kry.size() - 2 : kry.endsWith('\r') ? kry.size() - 1 : kry.size();
    text->clear();
    text->reserve(n + 2);
    for (qsizetype i = 0; i < n; ++i) {
        const int64_t v = int64_t(uint8_t(kry.at(i))) - key;
        if (!csvByte(int(v))) return KryResult::Foreign;
        text->append(char(uint8_t(v)));
    }
    // CR only before LF, LF only after CR.
    for (qsizetype i = 0; i < text->size(); ++i) {
        const char c = text->at(i);
        if (c == '\n' && (i == 0 || text->at(i - 1) != '\r')) return KryResult::Foreign;
        if (c == '\r' && i + 1 < text->size() && text->at(i + 1) != '\n') return KryResult::Foreign;
    }
    if (!ended || (!text->isEmpty() && !text->endsWith("\r\n"))) return KryResult::Cut;
    text->append("\r\n", 2);
    return KryResult::Written;
}

}  // namespace

bool EncryptFile(const QString& source, const QString& target, int32_t key, QString* error) {
    const std::optional<QByteArray> in = readWhole(source, error);
    if (!in) return false;
    QByteArray out;
    out.reserve(in->size() + 2);
    for (const char c : *in) {
        const int64_t v = int64_t(uint8_t(c)) + key;
        if (v < 0 || v > 255) return Fail(error, QStringLiteral("a byte would not decode back"));
        out.append(char(uint8_t(v)));
    }
    out.append("\r\n", 2);
    return WriteWhole(target, out, error);
}

KryResult DecryptFile(const QString& source, const QString& target, int32_t key, QString* error) {
    const std::optional<QByteArray> in = readWhole(source, error);
    if (!in) return KryResult::Unreadable;
    QByteArray out;
    const KryResult r = decode(*in, key, &out);
    if (r != KryResult::Written) return r;
    return WriteWhole(target, out, error) ? KryResult::Written : KryResult::Unwritable;
}

}  // namespace lq
