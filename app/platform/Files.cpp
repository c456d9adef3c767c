#include "platform/Files.h"

#include <QFile>

#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace lq {

QString SystemReason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool Fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

int TempBeside(const QString& target, QByteArray* temp, QString* error) {
    *temp = QFile::encodeName(target) + ".XXXXXX";
    const int fd = ::mkstemp(temp->data());
    if (fd < 0) Fail(error, SystemReason());
    return fd;
}

bool WriteWhole(const QString& path, const QByteArray& data, QString* error) {
    QByteArray temp;
    const int fd = TempBeside(path, &temp, error);
    if (fd < 0) return false;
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
    QString why = ok ? QString() : SystemReason();
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = SystemReason();
    }
    if (ok && ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        why = SystemReason();
    }
    if (!ok) {
        ::unlink(temp.constData());
        return Fail(error, why);
    }
    return true;
}

}  // namespace lq
