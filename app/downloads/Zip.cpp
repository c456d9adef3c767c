// Zip packing on libzip, in memory. libzip removes an archive closed without entries, so the
// empty archive is written here and no entry-less archive is closed through libzip.
#include "downloads/Zip.h"

#include "platform/Files.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace lq {

namespace {

// The end record alone.
const char kEmptyZip[EmptyZipSize] = {'P', 'K', 5, 6};

// The archive's bytes with one more entry, built in memory by libzip: the file on disk is
// then written whole by this program (libzip's own temporary would carry a random name and
// never be synced).
std::optional<QByteArray> withEntry(const QByteArray& archive, const QByteArray& name, const QByteArray& data,
                                    time_t mtime, QString* error) {
    zip_error_t ze;
    zip_error_init(&ze);
    // The source owns its bytes: libzip frees them when it replaces them with the new archive.
    void* own = std::malloc(size_t(archive.size()) + 1);
    if (!own) return Fail(error, QStringLiteral("out of memory")), std::nullopt;
    std::memcpy(own, archive.constData(), size_t(archive.size()));
    zip_source_t* src = zip_source_buffer_create(own, zip_uint64_t(archive.size()), 1, &ze);
    if (!src) {
        std::free(own);
        Fail(error, QString::fromLocal8Bit(zip_error_strerror(&ze)));
        zip_error_fini(&ze);
        return std::nullopt;
    }
    zip_t* za = zip_open_from_source(src, 0, &ze);
    zip_error_fini(&ze);
    if (!za) {
        zip_source_free(src);
        Fail(error, QStringLiteral("not a zip archive, or unreadable"));
        return std::nullopt;
    }
    zip_source_keep(src);  // the new archive is read back from it after the close
    const auto failed = [&](const QString& why) -> std::optional<QByteArray> {
        Fail(error, why);
        zip_discard(za);
        zip_source_free(src);
        return std::nullopt;
    };
    const auto zipReason = [za] { return QString::fromLocal8Bit(zip_strerror(za)); };
    if (zip_name_locate(za, name.constData(), ZIP_FL_ENC_UTF_8) >= 0)
        return failed(QStringLiteral("the archive already holds ") + QString::fromUtf8(name));
    void* copy = std::malloc(size_t(data.size()) + 1);
    if (!copy) return failed(QStringLiteral("out of memory"));
    std::memcpy(copy, data.constData(), size_t(data.size()));
    zip_source_t* entry = zip_source_buffer(za, copy, zip_uint64_t(data.size()), 1);
    if (!entry) {
        std::free(copy);
        return failed(zipReason());
    }
    const zip_int64_t idx = zip_file_add(za, name.constData(), entry, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
        zip_source_free(entry);
        return failed(zipReason());
    }
    if (zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_mtime(za, zip_uint64_t(idx), mtime, 0) != 0)
        return failed(zipReason());
    if (zip_close(za) != 0) return failed(zipReason());
    // The buffer now holds the new archive.
    std::optional<QByteArray> out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(src, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(src) == 0) {
        QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
        if (zip_source_read(src, bytes.data(), st.size) == zip_int64_t(st.size)) out = bytes;
        zip_source_close(src);
    }
    if (!out) Fail(error, QString::fromLocal8Bit(zip_error_strerror(zip_source_error(src))));
    zip_source_free(src);
    return out;
}

}  // namespace

bool CreateZip(const QString& path, QString* error) {
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return Fail(error, SystemReason());
    bool ok = ::write(fd, kEmptyZip, sizeof kEmptyZip) == ssize_t(sizeof kEmptyZip);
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

    // A missing archive starts as an empty one and is never written over what appears meanwhile.
    const bool created = !PathTaken(zipPath);
    QByteArray archive(kEmptyZip, sizeof kEmptyZip);
    if (!created) {
        QFile file(zipPath);
        if (!QFileInfo(zipPath).isFile() || !file.open(QIODevice::ReadOnly))
            return Fail(error, QStringLiteral("not a zip archive, or unreadable"));
        archive = file.readAll();
        // libzip takes an empty file for an empty archive; it is no zip of ours.
        if (archive.isEmpty()) return Fail(error, QStringLiteral("an empty file is no archive"));
    }
    const std::optional<QByteArray> bytes = withEntry(archive, name, data, mtime, error);
    if (!bytes) return false;
    WholeFile out;
    return out.create(zipPath, error) && out.write(*bytes, error) && out.finish(zipPath, !created, error);
}

}  // namespace lq
