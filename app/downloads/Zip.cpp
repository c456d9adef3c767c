// Zip packing on libzip. libzip removes an archive closed without entries, so the empty
// archive is written here and no entry-less archive is closed through libzip.
#include "downloads/Zip.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <zip.h>

#include <cstdlib>
#include <cstring>

namespace lq {

namespace {

bool pathExists(const QString& path) {
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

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
    bool close() {
        if (zip_close(za_) != 0) return false;  // za_ stays open: the destructor discards it
        za_ = nullptr;
        return true;
    }

private:
    zip_t* za_ = nullptr;
};

bool addEntry(const QString& zipPath, const QByteArray& name, const QByteArray& data, time_t mtime) {
    Archive archive(zipPath);
    zip_t* za = archive.get();
    if (!za) return false;  // not a zip, or unreadable
    if (zip_name_locate(za, name.constData(), ZIP_FL_ENC_UTF_8) >= 0) return false;
    void* copy = std::malloc(size_t(data.size()) + 1);
    if (!copy) return false;
    std::memcpy(copy, data.constData(), size_t(data.size()));
    zip_source_t* src = zip_source_buffer(za, copy, zip_uint64_t(data.size()), 1);
    if (!src) {
        std::free(copy);
        return false;
    }
    const zip_int64_t idx = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
        zip_source_free(src);
        return false;
    }
    if (zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 0) != 0) return false;
    zip_file_set_mtime(za, zip_uint64_t(idx), mtime, 0);
    return archive.close();
}

}  // namespace

bool CreateZip(const QString& path) {
    static const char kEmpty[22] = {'P', 'K', 5, 6};
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    const bool ok = f.write(kEmpty, sizeof kEmpty) == qint64(sizeof kEmpty) && f.flush();
    f.close();
    if (!ok || f.error() != QFileDevice::NoError) {
        f.remove();
        return false;
    }
    return true;
}

bool AddToZip(const QString& zipPath, const QString& filePath) {
    const QByteArray name = filePath.mid(filePath.lastIndexOf(QLatin1Char('/')) + 1).toUtf8();
    if (name.isEmpty()) return false;
    QFile source(filePath);
    if (!QFileInfo(filePath).isFile() || !source.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = source.readAll();
    if (source.error() != QFileDevice::NoError) return false;
    const time_t mtime = QFileInfo(source).lastModified().toSecsSinceEpoch();
    source.close();

    const bool created = !pathExists(zipPath);
    // libzip takes an empty file for an empty archive; it is no zip of ours.
    if (!created && QFileInfo(zipPath).size() == 0) return false;
    if (created && !CreateZip(zipPath)) return false;
    if (addEntry(zipPath, name, data, mtime)) return true;
    if (created) QFile::remove(zipPath);
    return false;
}

}  // namespace lq
