// An output folder on a small file system of the test's own: full, or mounted read-only.
// The tests run as root, so a folder's permissions would not stop a write; a tmpfs does.
// Where it cannot be mounted, ok() is false and the case is left out.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace lqtest {

class SmallFs {
public:
    enum Kind { Full, ReadOnly };

    // Full: every block taken but `room` bytes (whole 4 KiB blocks).
    explicit SmallFs(Kind kind, long room = 0) {
        if (!dir_.isValid()) return;
        mount_ = QFile::encodeName(dir_.path() + "/fs");
        if (!QDir().mkpath(dir_.path() + "/fs")) return;
        mounted_ = ::mount("tmpfs", mount_.constData(), "tmpfs", 0, "size=256k") == 0;
        if (!mounted_ || !QDir().mkpath(path())) return;
        if (kind == ReadOnly) {
            ok_ = ::mount(nullptr, mount_.constData(), nullptr, MS_REMOUNT | MS_RDONLY, "size=256k") == 0;
            return;
        }
        const QByteArray filler = mount_ + "/filler";
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return;
        static const char block[4096] = {};
        while (::write(fd, block, sizeof block) > 0) {
        }
        const off_t size = ::lseek(fd, 0, SEEK_END);
        ok_ = size > room && ::ftruncate(fd, size - room) == 0;
        ::close(fd);
    }
    ~SmallFs() {
        if (mounted_) ::umount2(mount_.constData(), MNT_DETACH);
    }
    SmallFs(const SmallFs&) = delete;
    SmallFs& operator=(const SmallFs&) = delete;

    bool ok() const { return ok_; }
    // The output folder on it, with its trailing "/".
    QString path() const { return QFile::decodeName(mount_) + "/out/"; }

private:
    QTemporaryDir dir_;
    QByteArray mount_;
    bool mounted_ = false;
    bool ok_ = false;
};

}  // namespace lqtest
