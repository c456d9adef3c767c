#include "platform/Files.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lq {

QString SystemReason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool Fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

mode_t UserFileMode() {
    // umask can only be read by setting it; the program has one thread doing so.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool SetUserFileMode(int fd) { return ::fchmod(fd, UserFileMode()) == 0; }

bool SetUserFileMode(const QString& path) {
    return ::chmod(QFile::encodeName(path).constData(), UserFileMode()) == 0;
}

int TempBeside(const QString& target, QByteArray* temp, QString* error) {
    *temp = QFile::encodeName(target) + ".XXXXXX";
    const int fd = ::mkstemp(temp->data());
    if (fd < 0) {
        Fail(error, SystemReason());
        return -1;
    }
    // mkstemp makes it the owner's only; the file the user gets follows the umask.
    if (!SetUserFileMode(fd)) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp->constData());
        Fail(error, SystemReason(err));
        return -1;
    }
    return fd;
}

bool WriteWhole(const QString& path, const QByteArray& data, QString* error) {
    QByteArray temp;
    const int fd = TempBeside(path, &temp, error);
    if (fd < 0) return false;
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

bool PathTaken(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool RenameNoReplace(const QString& from, const QString& to, QString* error) {
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return Fail(error, SystemReason());
    // A file system without the no-replace rename: look first.
    if (PathTaken(to)) return Fail(error, SystemReason(EEXIST));
    if (::rename(f.constData(), t.constData()) == 0) return true;
    return Fail(error, SystemReason());
}

FileLock::Result FileLock::take(const QString& path, QString* error) {
    release();
    const QByteArray lock = QFile::encodeName(lockPath(path));
    // The lock file is removed by its holder at release: a file opened just before that
    // removal is locked in vain, so the lock counts only on the file the name still gives.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            // A link would make the lock a file wherever it points, left there after the run.
            Fail(error, errno == ELOOP ? QStringLiteral("it is a link, not a lock file: remove it") : SystemReason());
            return Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) return Busy;
            if (err == EINTR) continue;
            Fail(error, SystemReason(err));
            return Failed;
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(lock.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            fd_ = fd;
            lock_ = lock;
            return Taken;
        }
        ::close(fd);
    }
    Fail(error, QStringLiteral("the lock file keeps changing"));
    return Failed;
}

void FileLock::release() {
    if (fd_ < 0) return;
    ::unlink(lock_.constData());  // still locked: nobody else takes this file meanwhile
    ::close(fd_);
    fd_ = -1;
    lock_.clear();
}

}  // namespace lq
