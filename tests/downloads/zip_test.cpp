// Zip packing, read back with libzip and unzip -t.
#include "downloads/Zip.h"
#include "common/Files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

#include <map>

namespace {

using lqtest::readFile;
using lqtest::writeFile;

// Entries of an archive, name -> (bytes, compression method), through libzip.
std::map<std::string, std::pair<QByteArray, int>> entriesOf(const QString& path) {
    // Opens with libzip's consistency check. A failure is recorded, and an empty map is returned
    // so the caller's checks still run.
    std::map<std::string, std::pair<QByteArray, int>> out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    EXPECT_NE(za, nullptr) << "libzip error " << err;
    if (!za) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        // Sized from the entry's uncompressed size, so a short read shows as a failed EXPECT.
        QByteArray data(qsizetype(st.size), 0);
        zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
        EXPECT_NE(f, nullptr);
        if (f) {
            EXPECT_EQ(zip_fread(f, data.data(), st.size), zip_int64_t(st.size));
            zip_fclose(f);
        }
        // Two entries with the same name would collapse to the later one in the map.
        out[st.name] = {data, int(st.comp_method)};
    }
    // zip_discard closes the archive without writing anything back.
    zip_discard(za);
    return out;
}

// unzip -t: the archive tests clean.
bool unzipTests(const QString& path) {
    QProcess p;
    p.start("unzip", {"-t", "-q", path});
    // False on a 30 s timeout, a crash or a nonzero exit code.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class ZipPacking : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QTemporaryDir dir;
};

// CreateZip writes only the 22-byte end record of a zip with no entries. It refuses an existing
// file, even its own empty archive, and a missing folder, and leaves the user's file unchanged.
TEST_F(ZipPacking, CreateWritesTheEmptyArchiveOnlyOnANewPath) {
    ASSERT_TRUE(lq::CreateZip(path("e.zip")));
    EXPECT_EQ(readFile(path("e.zip")), QByteArray("PK\x05\x06", 4) + QByteArray(18, 0));
    EXPECT_TRUE(entriesOf(path("e.zip")).empty());
    // Merged output, so the "zipfile is empty" warning can be found whichever channel unzip uses.
    QProcess p;  // unzip reads it as a zip without entries (exit code 1: a warning)
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("unzip", {"-t", path("e.zip")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAll().contains("zipfile is empty"));

    writeFile(path("user.dat"), "a longer file of the user's");
    EXPECT_FALSE(lq::CreateZip(path("user.dat")));
    EXPECT_EQ(readFile(path("user.dat")), "a longer file of the user's");
    EXPECT_FALSE(lq::CreateZip(path("e.zip")));
    EXPECT_FALSE(lq::CreateZip(path("no/such/e.zip")));
}

// The 2000-line text must come back deflated. The entry is named by the file name alone, not
// "a/b/". AddToZip works on an empty archive and on a missing path alike.
TEST_F(ZipPacking, AddPutsOneEntryNamedByTheFileAlone) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("a/b"));
    QByteArray csv;
    for (int i = 0; i < 2000; ++i) csv += QByteArray::number(i) + "; " + QByteArray::number(i * 3) + "; \r\n";
    writeFile(path("a/b/FILE_1_x.kry"), csv);
    writeFile(path("a/b/FILE_2_x.kry"), QByteArray("\x01\xff\r\n", 4));

    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "into an empty archive" : "to a missing path");
        const QString zip = path(existing ? "made.zip" : "new.zip");
        if (existing) {
            ASSERT_TRUE(lq::CreateZip(zip));
        }
        ASSERT_TRUE(lq::AddToZip(zip, path("a/b/FILE_1_x.kry")));
        auto entries = entriesOf(zip);
        ASSERT_EQ(entries.size(), 1u);
        ASSERT_EQ(entries.count("FILE_1_x.kry"), 1u);
        EXPECT_EQ(entries["FILE_1_x.kry"].first, csv);
        EXPECT_EQ(entries["FILE_1_x.kry"].second, ZIP_CM_DEFLATE);
        EXPECT_TRUE(unzipTests(zip));

        ASSERT_TRUE(lq::AddToZip(zip, path("a/b/FILE_2_x.kry")));
        entries = entriesOf(zip);
        EXPECT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries["FILE_2_x.kry"].first, QByteArray("\x01\xff\r\n", 4));
        EXPECT_TRUE(unzipTests(zip));
    }
    // Hidden files are listed too, so no temporary file may be left beside the two archives.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"made.zip", "new.zip"}));
}

// Each refusal leaves the target byte for byte as it was. "other/x.kry" is refused because its
// entry name, "x.kry", is already in the archive.
TEST_F(ZipPacking, RefusalsLeaveTheFileByteIdentical) {
    writeFile(path("x.kry"), "data\r\n");
    ASSERT_TRUE(lq::AddToZip(path("one.zip"), path("x.kry")));
    const QByteArray archive = readFile(path("one.zip"));
    writeFile(path("notes.txt"), "not a zip at all, but the user's notes");
    ASSERT_TRUE(QDir(dir.path()).mkpath("other"));
    writeFile(path("other/x.kry"), "other data\r\n");

    struct Row { const char* what; QString zip, file; QByteArray before; };
    const std::vector<Row> rows = {
        {"missing source", path("one.zip"), path("gone.kry"), archive},
        {"duplicate name", path("one.zip"), path("other/x.kry"), archive},
        {"not a zip", path("notes.txt"), path("x.kry"), "not a zip at all, but the user's notes"},
        {"empty zip file", path("empty.zip"), path("x.kry"), QByteArray()},
        {"source is a folder", path("one.zip"), path("other"), archive},
    };
    writeFile(path("empty.zip"), QByteArray());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(lq::AddToZip(r.zip, r.file));
        EXPECT_EQ(readFile(r.zip), r.before);
    }
    // A missing archive stays missing when the add fails.
    EXPECT_FALSE(lq::AddToZip(path("never.zip"), path("gone.kry")));
    // A failed add to a missing path leaves no archive, and the final listing shows no other file
    // was made.
    EXPECT_FALSE(QFile::exists(path("never.zip")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"empty.zip", "notes.txt", "one.zip", "x.kry"}));
}

}  // namespace
