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

bool DecryptFile(const QString& source, const QString& target, int32_t key, QString* error) {
    const std::optional<QByteArray> in = readWhole(source, error);
    if (!in) return false;
    QByteArray out;
    if (in->size() >= 2) {
        const qsizetype n = in->size() - 2;  // the CR LF the encoder appended
        out.reserve(n + 2);
        for (qsizetype i = 0; i < n; ++i) {
            const uint8_t b = uint8_t(in->at(i));
            const int64_t v = int64_t(b) - key;
            if (v >= 0 && v <= 255)
                out.append(char(uint8_t(v)));
            else
                out.append(QByteArray::number(b));
        }
        out.append("\r\n", 2);
    }
    return WriteWhole(target, out, error);
}

}  // namespace lq
