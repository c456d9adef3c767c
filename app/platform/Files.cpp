#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

QString NumberedName(const QString& base, int n, const QString& ext) {
    return n == 1 ? base + ext : base + QStringLiteral("_%1").arg(n) + ext;
}

namespace {

// The folder that holds path, opened for its lock and its sync; -1 when it cannot be.
int OpenFolderOf(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The folder's lock: shared by writes for the moments their temporary is made and named,
// exclusive while leftovers are removed. A folder that cannot be locked is used unlocked.
void LockFolder(int folder, int how) {
    if (folder < 0) return;
    while (::flock(folder, how) != 0 && errno == EINTR) {
    }
}

// 0, or the errno of a rename that must not replace anything at t.
int RenameNoReplaceAt(const QByteArray& f, const QByteArray& t) {
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace rename: look first.
    if (PathTaken(QFile::decodeName(t))) return EEXIST;
    return ::rename(f.constData(), t.constData()) == 0 ? 0 : errno;
}

bool SyncFolder(int folder, QString* error) {
    if (folder < 0) return Fail(error, SystemReason());
    if (::fsync(folder) == 0 || errno == EINVAL) return true;  // EINVAL: a folder that cannot be synced
    return Fail(error, SystemReason());
}

}  // namespace

bool WholeFile::create(const QString& target, QString* error) {
    discard();
    folder_ = OpenFolderOf(target);
    LockFolder(folder_, LOCK_SH);
    const QByteArray base = QFile::encodeName(target);
    int err = 0;
    for (int n = 1; n < 100 && fd_ < 0; ++n) {
        temp_ = n == 1 ? base + ".tmp" : base + '.' + QByteArray::number(n) + ".tmp";
        // The umask applies to the mode given: the file follows it as any new file of the user's.
        fd_ = ::open(temp_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        err = errno;
        if (fd_ < 0 && err != EEXIST) break;
    }
    if (fd_ >= 0) ::flock(fd_, LOCK_EX | LOCK_NB);  // no remover runs while the folder is locked
    LockFolder(folder_, LOCK_UN);
    if (fd_ < 0) {
        temp_.clear();
        if (folder_ >= 0) ::close(folder_);
        folder_ = -1;
        return Fail(error, SystemReason(err));
    }
    return true;
}

bool WholeFile::write(const QByteArray& data, QString* error) {
    if (fd_ < 0) return Fail(error, SystemReason(EBADF));
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(error, SystemReason(n == 0 ? ENOSPC : errno));
        p += n;
        left -= n;
    }
    return true;
}

bool WholeFile::finish(const QString& to, bool replace, QString* error) {
    nameTaken_ = false;
    if (fd_ < 0) return Fail(error, SystemReason(EBADF));
    if (::fsync(fd_) != 0) return Fail(error, SystemReason());
    // Closed before it takes its name; the folder's lock keeps a remover off it meanwhile.
    LockFolder(folder_, LOCK_SH);
    const int closed = ::close(fd_);
    const int closeErr = errno;
    fd_ = -1;
    const QByteArray t = QFile::encodeName(to);
    int err = closed == 0 ? 0 : closeErr;
    if (!err) err = replace ? (::rename(temp_.constData(), t.constData()) == 0 ? 0 : errno)
                            : RenameNoReplaceAt(temp_, t);
    nameTaken_ = err == EEXIST && !replace;
    if (nameTaken_) {
        // Kept for another name: locked again, as a write under way.
        fd_ = ::open(temp_.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX | LOCK_NB);
    }
    LockFolder(folder_, LOCK_UN);
    if (err) return Fail(error, SystemReason(err));
    temp_.clear();
    const bool synced = SyncFolder(folder_, error);
    ::close(folder_);
    folder_ = -1;
    return synced;
}

void WholeFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.isEmpty()) ::unlink(temp_.constData());
    if (folder_ >= 0) ::close(folder_);
    fd_ = folder_ = -1;
    temp_.clear();
}

QRegularExpression TemporaryOf(const QString& targetPattern) {
    return QRegularExpression(QStringLiteral("\\A(?:%1)(?:\\.[0-9]+)?\\.tmp\\z").arg(targetPattern));
}

int RemoveLeftovers(const QString& folder, const QRegularExpression& ours) {
    const QByteArray dir = QFile::encodeName(folder);
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return 0;
    // Without the folder's lock a write could be between making its temporary and locking it.
    if (::flock(dfd, LOCK_EX) != 0) {
        ::close(dfd);
        return 0;
    }
    int removed = 0;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!ours.match(name).hasMatch()) continue;
        const QByteArray n = QFile::encodeName(name);
        struct stat named {}, opened {};
        if (::fstatat(dfd, n.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
            named.st_uid != ::geteuid())
            continue;
        const int fd = ::openat(dfd, n.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // A write under way holds its temporary locked.
        if (::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(dfd, n.constData(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    if (removed) ::fsync(dfd);
    ::flock(dfd, LOCK_UN);
    ::close(dfd);
    return removed;
}

bool SyncFolderOf(const QString& path, QString* error) {
    const int folder = OpenFolderOf(path);
    const bool ok = SyncFolder(folder, error);
    if (folder >= 0) ::close(folder);
    return ok;
}

bool WriteWhole(const QString& path, const QByteArray& data, QString* error) {
    WholeFile file;
    return file.create(path, error) && file.write(data, error) && file.finish(path, true, error);
}

bool WriteNew(const QString& base, const QString& ext, const QByteArray& data, QString* made, QString* error) {
    int n = 1;
    while (n < 1000 && PathTaken(NumberedName(base, n, ext))) ++n;
    if (n == 1000) return Fail(error, SystemReason(EEXIST));
    WholeFile file;
    if (!file.create(NumberedName(base, n, ext), error) || !file.write(data, error)) return false;
    // A name taken meanwhile (another program's copy of the same second) moves it on.
    for (; n < 1000; ++n) {
        const QString to = NumberedName(base, n, ext);
        if (file.finish(to, false, error)) {
            if (made) *made = to;
            return true;
        }
        if (!file.nameTaken()) return false;
    }
    return Fail(error, SystemReason(EEXIST));
}

bool PathTaken(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool RenameNoReplace(const QString& from, const QString& to, QString* error) {
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (const int err = RenameNoReplaceAt(f, t)) return Fail(error, SystemReason(err));
    QString why;
    if (SyncFolderOf(to, &why)) return true;
    RenameNoReplaceAt(t, f);
    return Fail(error, why);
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
