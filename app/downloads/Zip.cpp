// Zip packing on libzip. libzip removes an archive closed without entries, so the empty
// archive is written here and no entry-less archive is closed through libzip.
#include "downloads/Zip.h"

#include "platform/Files.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace lq {

namespace {

// libzip's text of the archive's last error into *error; false.
bool zipFailure(zip_t* za, QString* error) { return Fail(error, QString::fromLocal8Bit(zip_strerror(za))); }

// Archive opened by libzip; discarded (file untouched) unless closed.
class Archive {
public:
    explicit Archive(const QString& path) {
        int err = 0;
        za_ = zip_open(QFile::encodeName(path).constData(), 0, &err);
    }
    ~Archive() {
        if (za_) zip_discard(za_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    zip_t* get() const { return za_; }
    bool close(QString* error) {
        if (zip_close(za_) != 0)  // za_ stays open: the destructor discards it
            return zipFailure(za_, error);
        za_ = nullptr;
        return true;
    }

private:
    zip_t* za_ = nullptr;
};

bool addEntry(const QString& zipPath, const QByteArray& name, const QByteArray& data, time_t mtime,
              QString* error) {
    Archive archive(zipPath);
    zip_t* za = archive.get();
    if (!za) return Fail(error, QStringLiteral("not a zip archive, or unreadable"));
    if (zip_name_locate(za, name.constData(), ZIP_FL_ENC_UTF_8) >= 0)
        return Fail(error, QStringLiteral("the archive already holds ") + QString::fromUtf8(name));
    void* copy = std::malloc(size_t(data.size()) + 1);
    if (!copy) return Fail(error, QStringLiteral("out of memory"));
    std::memcpy(copy, data.constData(), size_t(data.size()));
    zip_source_t* src = zip_source_buffer(za, copy, zip_uint64_t(data.size()), 1);
    if (!src) {
        std::free(copy);
        return zipFailure(za, error);
    }
    const zip_int64_t idx = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
        zip_source_free(src);
        return zipFailure(za, error);
    }
    if (zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 0) != 0)
        return zipFailure(za, error);
    if (zip_file_set_mtime(za, zip_uint64_t(idx), mtime, 0) != 0)
        return zipFailure(za, error);
    return archive.close(error);
}

}  // namespace

bool CreateZip(const QString& path, QString* error) {
    static const char kEmpty[EmptyZipSize] = {'P', 'K', 5, 6};
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return Fail(error, SystemReason());
    bool ok = ::write(fd, kEmpty, sizeof kEmpty) == ssize_t(sizeof kEmpty);
    if (!ok && errno == 0) errno = ENOSPC;
    QString why = ok ? QString() : SystemReason();
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = SystemReason();
    }
    if (!ok) {
        ::unlink(p.constData());
        return Fail(error, why);
    }
    return true;
}

bool AddToZip(const QString& zipPath, const QString& filePath, QString* error) {
    const QByteArray name = filePath.mid(filePath.lastIndexOf(QLatin1Char('/')) + 1).toUtf8();
    if (name.isEmpty()) return Fail(error, QStringLiteral("no file name"));
    QFile source(filePath);
    if (!QFileInfo(filePath).isFile()) return Fail(error, filePath + QStringLiteral(" is not a file"));
    if (!source.open(QIODevice::ReadOnly)) return Fail(error, source.errorString());
    const QByteArray data = source.readAll();
    if (source.error() != QFileDevice::NoError) return Fail(error, source.errorString());
    const time_t mtime = QFileInfo(source).lastModified().toSecsSinceEpoch();
    source.close();

    const bool created = !PathTaken(zipPath);
    // libzip takes an empty file for an empty archive; it is no zip of ours.
    if (!created && QFileInfo(zipPath).size() == 0) return Fail(error, QStringLiteral("an empty file is no archive"));
    if (created && !CreateZip(zipPath, error)) return false;
    if (addEntry(zipPath, name, data, mtime, error)) return true;
    if (created) QFile::remove(zipPath);
    return false;
}

}  // namespace lq
