// Files written whole: the temporary beside the target, the name taken only when whole, and
// the leftovers of a killed write told from everything else in the folder.
#include "common/Files.h"
#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lqtest;

namespace {

class WholeFiles : public ::testing::Test {
protected:
    QString at(const QString& name) const { return dir.filePath(name); }
    QStringList names() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                          QDir::Name);
    }
    QTemporaryDir dir;
};

// A write whose name cannot be taken after the file was written and synced leaves no file
// under a whole name and no temporary; what was there stays byte for byte.
TEST_F(WholeFiles, ARenameThatFailsAfterTheWriteLeavesNoFile) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder/inside"));
    writeFile(at("taken.csv"), "the user's");
    struct Case {
        const char* what;
        std::function<bool(QString*)> write;
        QString reason;
    };
    const Case cases[] = {
        {"over a folder", [&](QString* e) { return lq::WriteWhole(at("folder"), "data", e); }, "Is a directory"},
        {"a temporary kept for no name",
         [&](QString* e) {
             lq::WholeFile f;
             return f.create(at("taken.csv"), e) && f.write("data", e) && f.finish(at("taken.csv"), false, e);
         },
         "File exists"},
        {"no-replace rename",
         [&](QString* e) {
             writeFile(at("new.csv"), "ours");
             const bool ok = lq::RenameNoReplace(at("new.csv"), at("taken.csv"), e);
             QFile::remove(at("new.csv"));
             return ok;
         },
         "File exists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_FALSE(c.write(&error));
        EXPECT_EQ(error, c.reason);
        EXPECT_EQ(names(), (QStringList{"folder", "taken.csv"}));
        EXPECT_EQ(readFile(at("taken.csv")), QByteArray("the user's"));
    }
}

// Names in use move a new file on to "_2", "_3"...; the temporary says what it is and a
// taken temporary name moves it on as well.
TEST_F(WholeFiles, NewFilesNeverReplaceAndTemporariesSayWhatTheyAre) {
    writeFile(at("copy.mdb"), "first");
    writeFile(at("copy_2.mdb.tmp"), "a temporary of another write");
    QString made, error;
    ASSERT_TRUE(lq::WriteNew(at("copy"), ".mdb", "second", &made, &error)) << error.toStdString();
    EXPECT_EQ(made, at("copy_2.mdb"));
    EXPECT_EQ(readFile(at("copy.mdb")), QByteArray("first"));
    EXPECT_EQ(readFile(at("copy_2.mdb")), QByteArray("second"));

    lq::WholeFile f;
    ASSERT_TRUE(f.create(at("copy_3.mdb"), &error));
    EXPECT_EQ(f.temp(), at("copy_3.mdb.tmp"));
    lq::WholeFile g;
    ASSERT_TRUE(g.create(at("copy_3.mdb"), &error));
    EXPECT_EQ(g.temp(), at("copy_3.mdb.2.tmp"));
    ASSERT_TRUE(g.write("third", &error));
    ASSERT_TRUE(g.finish(at("copy_3.mdb"), false, &error));
    EXPECT_FALSE(QFile::exists(at("copy_3.mdb.2.tmp")));
    f.discard();
    EXPECT_EQ(names(), (QStringList{"copy.mdb", "copy_2.mdb", "copy_2.mdb.tmp", "copy_3.mdb"}));
}

// Only a killed write's temporary goes: a regular file of this user, named as the kind's
// temporaries are, that no write under way holds.
TEST_F(WholeFiles, LeftoversOfAKilledWriteGoAndNothingElse) {
    const QRegularExpression ours = lq::TemporaryOf(QStringLiteral("Banks_.*_End.*\\.mdb"));
    // A write killed half-way: its temporary stays, locked no more.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        lq::WholeFile f;
        if (f.create(at("Banks_a_End1.mdb")) && f.write(QByteArray(4096, 'x'))) ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(QFile::exists(at("Banks_a_End1.mdb.tmp")));
    writeFile(at("Banks_a_End1_2.mdb.3.tmp"), "another killed write");

    // What stays: a write under way, whole files, names of another shape, a link, a folder,
    // another user's file.
    lq::WholeFile live;
    ASSERT_TRUE(live.create(at("Banks_b_End1.mdb")));
    ASSERT_TRUE(live.write("under way"));
    const QStringList kept = {"Banks_.mdb.tmp",          "Banks_c_End1.mdb",       "Banks_c_End1.mdb.tmp.bak",
                              "Banks_d_End1.mdb.TMP",    "Banks_notes.tmp",        "notes.mdb.tmp",
                              "xBanks_e_End1.mdb.tmp"};
    for (const QString& n : kept) writeFile(at(n), "the user's");
    ASSERT_TRUE(QFile::link(at("Banks_c_End1.mdb"), at("Banks_f_End1.mdb.tmp")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("Banks_g_End1.mdb.tmp"));
    writeFile(at("Banks_h_End1.mdb.tmp"), "another user's");
    ASSERT_EQ(::chown(QFile::encodeName(at("Banks_h_End1.mdb.tmp")).constData(), ::geteuid() + 1, ::getegid()), 0);

    EXPECT_EQ(lq::RemoveLeftovers(dir.path(), ours), 2);
    QStringList expected = kept;
    expected << "Banks_b_End1.mdb.tmp" << "Banks_f_End1.mdb.tmp" << "Banks_g_End1.mdb.tmp" << "Banks_h_End1.mdb.tmp";
    expected.sort();
    EXPECT_EQ(names(), expected);
    for (const QString& n : kept) EXPECT_EQ(readFile(at(n)), QByteArray("the user's")) << n.toStdString();

    // The write under way ends as any other.
    QString error;
    EXPECT_TRUE(live.finish(at("Banks_b_End1.mdb"), false, &error)) << error.toStdString();
    EXPECT_EQ(readFile(at("Banks_b_End1.mdb")), QByteArray("under way"));
}

}  // namespace
