// The shift codec: .kry bytes, round trips, what a failure leaves behind.
#include "downloads/Encrypt.h"
#include "common/Files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <initializer_list>

namespace {

constexpr int k = lq::ShiftKey;

using lqtest::readFile;
using lqtest::writeFile;

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values) out.append(char(v));
    return out;
}

class Codec : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
    QTemporaryDir dir;
};

TEST_F(Codec, KeyKeepsEveryCsvByteInOneByte) {
    static_assert(k > 0 && 127 + k <= 255);
}

QByteArray shifted(const QByteArray& text) {
    QByteArray out;
    for (const char c : text) out.append(char(uint8_t(c) + k));
    return out;
}

// Every byte the key keeps in one byte goes into the .kry; a text of whole printable lines
// comes back with CR LF after it, anything else is refused and writes nothing.
TEST_F(Codec, RoundTripsGiveTheSourceAndCrLf) {
    QByteArray low;
    for (int b = 0; b <= 255 - k; ++b) low.append(char(b));
    struct Row { const char* what; QByteArray source; lq::KryResult result; };
    const std::vector<Row> rows = {
        {"empty", QByteArray(), lq::KryResult::Written},
        {"abc", QByteArray("abc\r\n"), lq::KryResult::Written},
        {"memory csv", QByteArray("Sample; Ch1; Ch2; \r\n1; 0,5; -12; \r\n2; 1,25; 3; \r\n"), lq::KryResult::Written},
        {"bytes 0..255-k", low, lq::KryResult::Foreign},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        writeFile(path("in.csv"), r.source);
        ASSERT_TRUE(lq::EncryptFile(path("in.csv"), path("in.kry")));
        EXPECT_EQ(readFile(path("in.kry")), shifted(r.source) + "\r\n");
        writeFile(path("out.csv"), "old contents");
        ASSERT_EQ(lq::DecryptFile(path("in.kry"), path("out.csv")), r.result);
        EXPECT_EQ(readFile(path("out.csv")), r.result == lq::KryResult::Written ? r.source + "\r\n" : "old contents");
    }
    EXPECT_EQ(entries(), QStringList({"in.csv", "in.kry", "out.csv"}));  // no temporaries left
}

TEST_F(Codec, KryBytesAndDecodingEdges) {
    writeFile(path("abc.csv"), "abc\r\n");
    ASSERT_TRUE(lq::EncryptFile(path("abc.csv"), path("abc.kry")));
    EXPECT_EQ(readFile(path("abc.kry")),
              bytes({97 + k, 98 + k, 99 + k, 13 + k, 10 + k, 13, 10}));

    // A .kry that is not whole CSV lines writes nothing: cut short (no final CR LF of the
    // encoder, or a last line without its line end), or bytes no such CSV holds.
    const QByteArray kry = shifted("CANAL 0; CANAL 1\r\n583; -12; \r\n") + "\r\n";
    using R = lq::KryResult;
    struct Row { const char* what; QByteArray kry; R result; QByteArray csv; };
    const std::vector<Row> rows = {
        {"line end only", QByteArray("\r\n"), R::Written, QByteArray("\r\n")},
        {"whole", kry, R::Written, "CANAL 0; CANAL 1\r\n583; -12; \r\n\r\n"},
        {"empty", QByteArray(), R::Cut, {}},
        {"one byte", QByteArray(1, char(97 + k)), R::Cut, {}},
        {"cut in a value", kry.left(20), R::Cut, {}},
        {"cut after the last line end", kry.chopped(2), R::Cut, {}},
        {"cut before the encoder's line end", kry.chopped(1), R::Cut, {}},
        {"last line without its line end", shifted("1; 2; \r\n3; ") + "\r\n", R::Cut, {}},
        {"byte below the key", bytes({97 + k, k - 1, 0, k, 13, 10}), R::Foreign, {}},
        {"a lone CR", shifted("1; \r2; \r\n") + "\r\n", R::Foreign, {}},
        {"a lone LF", shifted("1; \n2; \r\n") + "\r\n", R::Foreign, {}},
        {"a byte past the text's", shifted("1; 2; \r\n") + char(0x7F + k) + "\r\n", R::Foreign, {}},
        {"a CSV not scrambled", QByteArray("1; 2; \r\n"), R::Foreign, {}},
        {"a PNG file", bytes({0x89, 'P', 'N', 'G', 13, 10, 0x1A, 10, 0, 0, 0, 13}), R::Foreign, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        writeFile(path("x.kry"), r.kry);
        writeFile(path("x.csv"), "old contents");
        EXPECT_EQ(lq::DecryptFile(path("x.kry"), path("x.csv")), r.result);
        EXPECT_EQ(readFile(path("x.csv")), r.result == R::Written ? r.csv : "old contents");
    }
}

TEST_F(Codec, FailuresLeaveTheTargetUntouched) {
    writeFile(path("keep.csv"), "precious");
    EXPECT_EQ(lq::DecryptFile(path("missing.kry"), path("keep.csv")), lq::KryResult::Unreadable);
    EXPECT_EQ(readFile(path("keep.csv")), "precious");
    EXPECT_FALSE(lq::EncryptFile(path("missing.csv"), path("keep.csv")));
    EXPECT_EQ(readFile(path("keep.csv")), "precious");

    // A byte that would shift past 255 is refused: nothing is written.
    writeFile(path("high.csv"), QByteArray("ab") + char(256 - k) + "c");
    EXPECT_FALSE(lq::EncryptFile(path("high.csv"), path("high.kry")));
    EXPECT_FALSE(QFile::exists(path("high.kry")));
    writeFile(path("high.kry"), "older");
    EXPECT_FALSE(lq::EncryptFile(path("high.csv"), path("high.kry")));
    EXPECT_EQ(readFile(path("high.kry")), "older");

    // A target in a missing folder fails.
    writeFile(path("a.kry"), shifted("xyz\r\n") + "\r\n");
    EXPECT_EQ(lq::DecryptFile(path("a.kry"), path("no/such/a.csv")), lq::KryResult::Unwritable);
    EXPECT_EQ(entries(), QStringList({"a.kry", "high.csv", "high.kry", "keep.csv"}));
}

}  // namespace
