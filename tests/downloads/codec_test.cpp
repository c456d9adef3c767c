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

TEST_F(Codec, RoundTripsGiveTheSourceAndCrLf) {
    QByteArray low;
    for (int b = 0; b <= 255 - k; ++b) low.append(char(b));
    const std::vector<std::pair<const char*, QByteArray>> rows = {
        {"empty", QByteArray()},
        {"abc", QByteArray("abc\r\n")},
        {"bytes 0..255-k", low},
        {"memory csv", QByteArray("Sample; Ch1; Ch2; \r\n1; 0,5; -12; \r\n2; 1,25; 3; \r\n")},
    };
    for (const auto& [what, source] : rows) {
        SCOPED_TRACE(what);
        writeFile(path("in.csv"), source);
        ASSERT_TRUE(lq::EncryptFile(path("in.csv"), path("in.kry")));
        EXPECT_EQ(readFile(path("in.kry")).size(), source.size() + 2);
        ASSERT_TRUE(lq::DecryptFile(path("in.kry"), path("out.csv")));
        EXPECT_EQ(readFile(path("out.csv")), source + "\r\n");
    }
    EXPECT_EQ(entries(), QStringList({"in.csv", "in.kry", "out.csv"}));  // no temporaries left
}

TEST_F(Codec, KryBytesAndDecodingEdges) {
    writeFile(path("abc.csv"), "abc\r\n");
    ASSERT_TRUE(lq::EncryptFile(path("abc.csv"), path("abc.kry")));
    EXPECT_EQ(readFile(path("abc.kry")),
              bytes({97 + k, 98 + k, 99 + k, 13 + k, 10 + k, 13, 10}));

    struct Row { const char* what; QByteArray kry, csv; };
    const std::vector<Row> rows = {
        {"empty", QByteArray(), QByteArray()},
        {"one byte", QByteArray(1, char(97 + k)), QByteArray()},
        {"line end only", QByteArray("\r\n"), QByteArray("\r\n")},
        {"byte below the key", bytes({97 + k, k - 1, 0, k, 13, 10}),
         "a" + QByteArray::number(k - 1) + "0" + QByteArray(1, 0) + "\r\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        writeFile(path("x.kry"), r.kry);
        writeFile(path("x.csv"), "old contents");
        ASSERT_TRUE(lq::DecryptFile(path("x.kry"), path("x.csv")));
        EXPECT_EQ(readFile(path("x.csv")), r.csv);
    }
}

TEST_F(Codec, FailuresLeaveTheTargetUntouched) {
    writeFile(path("keep.csv"), "precious");
    EXPECT_FALSE(lq::DecryptFile(path("missing.kry"), path("keep.csv")));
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
    writeFile(path("a.kry"), "xyz\r\n");
    EXPECT_FALSE(lq::DecryptFile(path("a.kry"), path("no/such/a.csv")));
    EXPECT_EQ(entries(), QStringList({"a.kry", "high.csv", "high.kry", "keep.csv"}));
}

}  // namespace
