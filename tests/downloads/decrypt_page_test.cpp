// The decryptor page: file choice, output folder, target names, the closing message.
#include "common/Files.h"
#include "common/Harness.h"

#include "downloads/Encrypt.h"
#include "downloads/frmDecrypt.h"
#include "main/PageManager.h"
#include "platform/Form.h"
#include "platform/VbTimer.h"
#include "small_fs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <map>

namespace {

using lqtest::Harness;

using lqtest::readFile;
using lqtest::SmallFs;
using lqtest::writeFile;

// The ways the closing message gives, one for each kind of failure in the run.
const QString kOtherSource = "For a file that cannot be read, is cut short or is not a .kry file: choose its whole .kry "
                             "file (the download's FILES_ archive holds it) with the \"Browse...\" of \"Select files "
                             "to decrypt:\" and press \"Decrypt\".";
const QString kOtherFolder = "For a file whose target is refused: choose another folder with the \"Browse...\" of "
                             "\"Save decrypted files in:\" and press \"Decrypt\" again.";
const QString kOnItsOwn = "For a file whose target is another chosen file's target: choose it on its own, choose "
                          "another folder for it and press \"Decrypt\".";

// "n of total files could not be decrypted:", a line per file, then the ways.
QString Refused(int total, const QStringList& files, const QStringList& ways) {
    return QString("%1 of %2 files could not be decrypted:\n").arg(files.size()).arg(total) + files.join('\n') +
           "\n\n" + ways.join('\n');
}

class DecryptPage : public Harness {
protected:
    void SetUp() override {
        Harness::SetUp();
        page = new lq::frmDecrypt(main);
        page->load();
    }
    void TearDown() override {
        delete page.data();
        Harness::TearDown();
    }
    QString in(const QString& name) const { return QDir(files.path()).filePath(name); }
    // Node (key, text) pairs of the list, in order.
    std::vector<std::pair<QString, QString>> nodes() const {
        std::vector<std::pair<QString, QString>> out;
        for (int i = 0; i < page->TreeView1->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = page->TreeView1->topLevelItem(i);
            out.emplace_back(item->data(0, Qt::UserRole).toString(), item->text(0));
        }
        return out;
    }
    // A .kry file made by the codec from text.
    void kry(const QString& name, const QByteArray& text) {
        writeFile(in("plain.tmp"), text);
        ASSERT_TRUE(lq::EncryptFile(in("plain.tmp"), in(name)));
        QFile::remove(in("plain.tmp"));
    }
    void choose(const QStringList& paths) {
        dialogs->files.push_back(paths);
        page->cmdFiles_Click();
    }

    QPointer<lq::frmDecrypt> page;
    QTemporaryDir files;
};

TEST_F(DecryptPage, ChosenFilesFillTheListAndTheFolder) {
    choose({"/d/dl/FILE_1_2024_03_15_14_05_09.kry"});
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].kind, lq::ScriptedDialogs::Shown::Files);
    EXPECT_EQ(dialogs->shown[0].title, "Select files to decrypt");
    EXPECT_EQ(dialogs->shown[0].filter, "Encrypted Files (*.kry)");
    using Nodes = std::vector<std::pair<QString, QString>>;
    EXPECT_EQ(nodes(), (Nodes{{"X", "/d/dl/FILE_1_2024_03_15_14_05_09.kry"}}));
    EXPECT_EQ(page->txtCaminho->text(), "/d/dl/");

    choose({"/d/dl/a.kry", "/d/dl/b.kry"});
    EXPECT_EQ(nodes(), (Nodes{{"X1", "/d/dl/a.kry"}, {"X2", "/d/dl/b.kry"}}));
    EXPECT_EQ(page->txtCaminho->text(), "/d/dl");

    // Cancel keeps the list and the folder.
    choose({});
    EXPECT_EQ(nodes().size(), 2u);
    EXPECT_EQ(page->txtCaminho->text(), "/d/dl");
    EXPECT_TRUE(dialogs->messages().empty());
}

TEST_F(DecryptPage, TargetPaths) {
    ASSERT_TRUE(QDir(files.path()).mkpath("own"));
    const QString own = in("own");
    writeFile(own + "/A.KRY", "x");
    writeFile(own + "/L.kry", "x");
    ASSERT_TRUE(QFile::link(own + "/L.kry", own + "/L.csv"));
    struct Row { QString folder, source, target; };  // target "" = refused
    const std::vector<Row> rows = {
        {"/t/dl/", "/d/dl/FILE_1_x.kry", "/t/dl/FILE_1_x.csv"},
        {"/t/dl", "/d/dl/a.kry", "/t/dl/a.csv"},          // folder without "/" is joined
        {"/t", "/d/a.kry.kry", "/t/a.csv.csv"},            // every occurrence in the name
        {"/t/", "/d/A.KRY", "/t/A.csv"},                   // the ending in any case
        {"/t/", "/d/a.KRY.Kry", "/t/a.csv.csv"},
        {"/d/old.kry/", "/s/a.kry", "/d/old.kry/a.csv"},   // the folder stays as it is
        {"/d/dl/", "/d/dl/a.kry", "/d/dl/a.csv"},
        {own + "/", own + "/A.KRY", own + "/A.csv"},       // never the source itself
        {own, own + "/A.KRY", own + "/A.csv"},
        {own + "/./", own + "/A.KRY", own + "/./A.csv"},
        {own + "/", own + "/L.kry", ""},                   // a link to the source itself
        // A name that does not end in ".kry", in any case, keeps itself and takes ".csv".
        {"/t/", "/d/abc.txt", "/t/abc.txt.csv"},
        {"/t/", "/d/abc", "/t/abc.csv"},
        {"/t/", "/d/a.kry.bak", "/t/a.kry.bak.csv"},
        {"/t/", "/d/b.Kry", "/t/b.csv"},
        {"/t/", "/d/a.b.Kry", "/t/a.b.csv"},
        {own + "/", own + "/abc.txt", own + "/abc.txt.csv"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE((r.folder + " | " + r.source).toStdString());
        EXPECT_EQ(lq::frmDecrypt::AlvoDecrypt(r.folder, r.source), r.target);
    }
    EXPECT_EQ(lq::frmDecrypt::pathOfFile("/a/b/c.kry"), "/a/b/");
    EXPECT_EQ(lq::frmDecrypt::fileFromPath("/a/b/c.kry"), "c.kry");
    EXPECT_EQ(lq::frmDecrypt::pathOfFile("c.kry"), "");
    EXPECT_EQ(lq::frmDecrypt::fileFromPath("/a/b/"), "");
}

TEST_F(DecryptPage, FilesDecryptIntoTheChosenFolderUntilTheNextChoice) {
    kry("a.kry", "1; 2; \r\n");
    kry("b.kry", "3; 4; \r\n");
    choose({in("a.kry"), in("b.kry")});
    QTemporaryDir out;
    dialogs->folders.push_back(out.path());
    page->cmdProcurar_Click();
    EXPECT_EQ(page->txtCaminho->text(), out.path() + "/");
    page->cmdDecrypt_Click();
    EXPECT_EQ(readFile(out.path() + "/a.csv"), "1; 2; \r\n\r\n");
    EXPECT_EQ(readFile(out.path() + "/b.csv"), "3; 4; \r\n\r\n");
    ASSERT_EQ(dialogs->shown.size(), 3u);
    EXPECT_EQ(dialogs->shown.back().text, "Files decrypted successfully.");
    EXPECT_EQ(dialogs->shown.back().title, "Success");
    EXPECT_EQ(dialogs->shown.back().icon, lq::MsgIcon::Information);
    EXPECT_FALSE(QFile::exists(in("a.csv")));

    // A new choice resets the folder to the files' own.
    choose({in("a.kry")});
    EXPECT_EQ(page->txtCaminho->text(), files.path() + "/");
    page->cmdDecrypt_Click();
    EXPECT_EQ(readFile(in("a.csv")), "1; 2; \r\n\r\n");
}

// Sources abc.kry, ABC.KRY, a.b.Kry and abc.txt decrypted into a folder that holds the user's
// own files of those names and an earlier output: every user's file stays byte for byte,
// every target ends in ".csv" with the mode the user's umask gives, and the one file replaced
// is named.
TEST_F(DecryptPage, UsersFilesOfTheSourcesNamesStayByteForByte) {
    lqtest::Umask umask(027);
    struct Row {
        const char* source;
        const char* target;
        QByteArray text;
    };
    const Row rows[] = {
        {"abc.kry", "abc.csv", "1; 2; \r\n"},
        {"ABC.KRY", "ABC.csv", "3; 4; \r\n"},
        {"a.b.Kry", "a.b.csv", "5; 6; \r\n"},
        {"abc.txt", "abc.txt.csv", "7; 8; \r\n"},
    };
    QTemporaryDir out;
    const QString dest = out.path() + "/";
    QStringList chosen;
    std::map<QString, QByteArray> sources;
    for (const Row& r : rows) {
        ASSERT_NO_FATAL_FAILURE(kry(r.source, r.text));
        chosen << in(r.source);
        sources[r.source] = readFile(in(r.source));
        writeFile(dest + r.source, "the user's own " + QByteArray(r.source));
    }
    writeFile(dest + "abc.csv", "an earlier output");
    choose(chosen);
    dialogs->folders.push_back(out.path());
    page->cmdProcurar_Click();
    page->cmdDecrypt_Click();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.source);
        EXPECT_EQ(readFile(dest + r.source), "the user's own " + QByteArray(r.source));
        EXPECT_EQ(readFile(dest + r.target), r.text + "\r\n");
        EXPECT_EQ(lqtest::modeOf(dest + r.target), 0640u);
    }
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 8);
    EXPECT_EQ(dialogs->messages().back(), "Files decrypted successfully.\n\nFiles replaced:\n" + dest + "abc.csv");
    EXPECT_EQ(dialogs->shown.back().icon, lq::MsgIcon::Information);

    // Into their own folder: every source stays, its CSV beside it.
    dialogs->clear();
    choose(chosen);
    page->cmdDecrypt_Click();
    EXPECT_EQ(dialogs->messages().back(), "Files decrypted successfully.");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.source);
        EXPECT_EQ(readFile(in(r.source)), sources[r.source]);
        EXPECT_EQ(readFile(in(r.target)), r.text + "\r\n");
    }

    // Two sources of one target in one run: the second is named, the first's output stays.
    ASSERT_NO_FATAL_FAILURE(kry("x.kry", "lower\r\n"));
    ASSERT_NO_FATAL_FAILURE(kry("x.Kry", "upper\r\n"));
    dialogs->clear();
    choose({in("x.kry"), in("x.Kry")});
    page->cmdDecrypt_Click();
    EXPECT_EQ(readFile(in("x.csv")), "lower\r\n\r\n");
    EXPECT_EQ(dialogs->messages().back(),
              Refused(2, {in("x.Kry") + ": its target " + files.path() + "/x.csv is another chosen file's target"},
                      {kOnItsOwn}));
}

TEST_F(DecryptPage, NothingChosenAsksForFiles) {
    page->cmdDecrypt_Click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, "Select files to decrypt.");
    EXPECT_EQ(dialogs->shown[0].title, "Warning");
    EXPECT_EQ(dialogs->shown[0].icon, lq::MsgIcon::Information);
}

TEST_F(DecryptPage, AFileThatFailsIsNamedAndTheOthersAreWritten) {
    kry("a.kry", "first\r\n");
    kry("c.kry", "third\r\n");
    writeFile(in("b.csv"), "an older csv");
    choose({in("a.kry"), in("b.kry"), in("c.kry")});  // b.kry is gone
    page->cmdDecrypt_Click();
    EXPECT_EQ(readFile(in("a.csv")), "first\r\n\r\n");
    EXPECT_EQ(readFile(in("b.csv")), "an older csv");
    EXPECT_EQ(readFile(in("c.csv")), "third\r\n\r\n");
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[1].title, "Warning");
    EXPECT_EQ(dialogs->shown[1].icon, lq::MsgIcon::Warning);
    EXPECT_EQ(dialogs->shown[1].text, Refused(3, {in("b.kry") + ": No such file or directory"}, {kOtherSource}));

    // A target that is one of the chosen files is skipped and counted; the other is written.
    kry("A.csv", "chosen too\r\n");
    const QByteArray chosenToo = readFile(in("A.csv"));
    kry("A.KRY", "upper\r\n");
    dialogs->clear();
    choose({in("A.KRY"), in("A.csv")});
    page->cmdDecrypt_Click();
    EXPECT_EQ(readFile(in("A.csv")), chosenToo);
    EXPECT_EQ(readFile(in("A.csv.csv")), "chosen too\r\n\r\n");
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[1].text,
              Refused(2, {in("A.KRY") + ": its target " + in("A.csv") + " is one of the chosen files"}, {kOtherFolder}));

    // A source typed without ".kry" never replaces the user's file of that name.
    kry("abc.txt", "users own text\r\n");
    const QByteArray own = readFile(in("abc.txt"));
    dialogs->clear();
    choose({in("abc.txt")});
    page->cmdDecrypt_Click();
    EXPECT_EQ(readFile(in("abc.txt")), own);
    EXPECT_EQ(readFile(in("abc.txt.csv")), "users own text\r\n\r\n");
    EXPECT_EQ(dialogs->messages().back(), "Files decrypted successfully.");
}

// A folder the targets cannot be written to: each file is named with the system's reason.
TEST_F(DecryptPage, ReadOnlyFolderGivesTheReason) {
    SmallFs readOnly(SmallFs::ReadOnly);
    if (!readOnly.ok()) GTEST_SKIP() << "no file system of its own here";
    kry("a.kry", "first\r\n");
    choose({in("a.kry")});
    page->txtCaminho->setText(readOnly.path());
    page->cmdDecrypt_Click();
    ASSERT_EQ(dialogs->shown.size(), 2u);  // the file chooser, then the result
    EXPECT_EQ(dialogs->shown[1].text, Refused(1,
                                              {in("a.kry") + ": its target " + readOnly.path() +
                                               "a.csv could not be written: Read-only file system"},
                                              {kOtherFolder}));
}

// A .kry cut short (its first 5000 bytes), a picture under a .kry name and a whole .kry whose
// target is a folder, beside a whole one: the whole one's CSV byte for byte; each other file
// named with what is wrong, no CSV for it, and no "successfully". Then the ways the message
// gives, as the user takes them.
TEST_F(DecryptPage, ACutAForeignAndABlockedFileBesideAWholeOne) {
    QByteArray csv = "CANAL 0; CANAL 1; CANAL 2; CANAL 3\r\n";
    for (int n = 0; n < 625; ++n) csv += QByteArray::number(583 + n) + "; -12; 4095; -4096; \r\n";
    ASSERT_NO_FATAL_FAILURE(kry("FILE_1_a.kry", csv));
    ASSERT_NO_FATAL_FAILURE(kry("FILE_1_blocked.kry", csv));
    writeFile(in("FILE_1_cut.kry"), readFile(in("FILE_1_a.kry")).left(5000));
    writeFile(in("FILE_1_image.kry"), QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000100000001008060000"));
    QTemporaryDir out;
    const QString dest = out.path() + "/";
    ASSERT_TRUE(QDir(out.path()).mkdir("FILE_1_blocked.csv"));
    choose({in("FILE_1_a.kry"), in("FILE_1_cut.kry"), in("FILE_1_image.kry"), in("FILE_1_blocked.kry")});
    dialogs->folders.push_back(out.path());
    page->cmdProcurar_Click();
    dialogs->clear();
    page->cmdDecrypt_Click();

    EXPECT_EQ(readFile(dest + "FILE_1_a.csv"), csv + "\r\n");
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"FILE_1_a.csv"});
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].title, "Warning");
    EXPECT_EQ(dialogs->shown[0].icon, lq::MsgIcon::Warning);
    EXPECT_FALSE(dialogs->shown[0].text.contains("successfully"));
    EXPECT_EQ(dialogs->shown[0].text,
              Refused(4,
                      {in("FILE_1_cut.kry") + ": it is cut short: its last line has no line end",
                       in("FILE_1_image.kry") + ": it is not a .kry file of a memory download",
                       in("FILE_1_blocked.kry") + ": its target " + dest +
                           "FILE_1_blocked.csv could not be written: Is a directory"},
                      {kOtherSource, kOtherFolder}));

    // Another folder: the blocked file is written there; the cut and foreign ones still not.
    QTemporaryDir other;
    dialogs->folders.push_back(other.path());
    page->cmdProcurar_Click();
    dialogs->clear();
    page->cmdDecrypt_Click();
    EXPECT_EQ(readFile(other.path() + "/FILE_1_blocked.csv"), csv + "\r\n");
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"FILE_1_a.csv", "FILE_1_blocked.csv"}));
    ASSERT_EQ(dialogs->messages().size(), 1u);
    EXPECT_EQ(dialogs->messages()[0], Refused(4,
                                              {in("FILE_1_cut.kry") + ": it is cut short: its last line has no line end",
                                               in("FILE_1_image.kry") + ": it is not a .kry file of a memory download"},
                                              {kOtherSource}));
    // The whole .kry chosen in place of the cut one.
    dialogs->clear();
    choose({in("FILE_1_a.kry")});
    page->cmdDecrypt_Click();
    EXPECT_EQ(dialogs->messages().back(), "Files decrypted successfully.");
}

class DecryptorOpening : public Harness {};

TEST_F(DecryptorOpening, ShiftF12OpensTheRealPageAndThePollRunsOn) {
    ASSERT_NO_FATAL_FAILURE(connect());
    QPointer<lq::frmDecrypt> shown;
    bool pollOn = false;
    lq::setModalRunner([&](lq::Form* f) {
        shown = qobject_cast<lq::frmDecrypt*>(f);
        pollOn = main->Timer->enabled();
        f->close();
    });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F12, Qt::ShiftModifier);
    QApplication::sendEvent(main->txtEnd, &press);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(pollOn);
    EXPECT_TRUE(main->Timer->enabled());
    EXPECT_EQ(shown->parentWidget(), main.data());
    EXPECT_EQ(shown->windowTitle(), "File Decryptor (*.kry to *.csv)");
    EXPECT_EQ(shown->minimumSize(), shown->maximumSize());
    EXPECT_EQ(shown->font().family(), "Verdana");
    EXPECT_TRUE(shown->txtCaminho->isReadOnly());
    EXPECT_TRUE(shown->txtCaminho->text().isEmpty());
    EXPECT_EQ(shown->TreeView1->topLevelItemCount(), 0);
    EXPECT_TRUE(shown->optInteira->isHidden());
    EXPECT_TRUE(shown->optPonteiro->isHidden());
    EXPECT_TRUE(shown->lblTexto->isHidden());
    EXPECT_EQ(shown->optInteira->text(), "Ler Memória Inteira");
    EXPECT_EQ(shown->optPonteiro->text(), "Ler Até o Ponteiro");
}

}  // namespace
