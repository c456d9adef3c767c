// Shift codec on bytes; targets go through a temporary file and a rename.
#include "downloads/Encrypt.h"

#include <QByteArray>
#include <QFile>
#include <optional>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace lq {

namespace {

bool failed(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

std::optional<QByteArray> readWhole(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        failed(error, f.errorString());
        return std::nullopt;
    }
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        failed(error, f.errorString());
        return std::nullopt;
    }
    return data;
}

}  // namespace

bool WriteWhole(const QString& path, const QByteArray& data, QString* error) {
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return failed(error, systemReason());
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    const char* p = data.constData();
    qsizetype left = data.size();
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) {
            p += n;
            left -= n;
        } else if (n == 0) {
            errno = ENOSPC;
        }
    }
    ok = ok && ::fsync(fd) == 0;
    QString why = ok ? QString() : systemReason();
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = systemReason();
    }
    if (ok && ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        why = systemReason();
    }
    if (!ok) {
        ::unlink(temp.constData());
        return failed(error, why);
    }
    return true;
}

bool EncryptFile(const QString& source, const QString& target, int32_t key, QString* error) {
    const std::optional<QByteArray> in = readWhole(source, error);
    if (!in) return false;
    QByteArray out;
    out.reserve(in->size() + 2);
    for (const char c : *in) {
        const int64_t v = int64_t(uint8_t(c)) + key;
        if (v < 0 || v > 255) return failed(error, QStringLiteral("a byte would not decode back"));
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
