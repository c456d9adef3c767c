// The memory download: requests, pauses and pumps, the CSV files, the archive, and the
// failure paths, against the simulated modules.
#include "ram_fixture.h"

#include "common/Files.h"
#include "common/Input.h"
#include "common/PumpProbe.h"
#include "small_fs.h"
#include "downloads/Encrypt.h"
#include "downloads/OutputFiles.h"
#include "main/Services.h"
#include "platform/ConfigDb.h"
#include "platform/Dialogs.h"

#include <QLabel>
#include <QTemporaryFile>
#include <zip.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <cmath>
#include <csignal>
#include <map>
#include <set>

#include <unistd.h>

using namespace lq;
using namespace ramtest;

namespace {

struct Entry {
    std::string name;
    QByteArray bytes;
};

// The entries of a zip archive, read back with libzip.
std::vector<Entry> ZipEntries(const QString& path) {
    std::vector<Entry> out;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        QByteArray data(qsizetype(st.size), '\0');
        if (zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0)) {
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
        out.push_back({st.name, data});
    }
    zip_discard(z);
    return out;
}

QByteArray Encrypted(const QString& csv) {
    QTemporaryDir tmp;
    const QString kry = tmp.path() + "/x.kry";
    EXPECT_TRUE(EncryptFile(csv, kry, ShiftKey));
    return ReadAll(kry);
}

// One pass of the message pump: the requests logged by then and the progress label.
struct Pass {
    size_t at;
    QString label;
};

QStringList Distinct(const QStringList& l) {
    QStringList out;
    for (const QString& s : l)
        if (out.isEmpty() || out.back() != s) out << s;
    return out;
}

// The pump ran exactly where expected (after the same requests) and showed the labels
// expected there. A loaded machine can give one pump call two passes of the event loop, so
// a place may see more passes than expected, never fewer, and the same labels.
void ExpectPasses(const std::vector<Pass>& got, const std::vector<Pass>& want) {
    std::map<size_t, QStringList> g, w;
    for (const Pass& p : got) g[p.at] << p.label;
    for (const Pass& p : want) w[p.at] << p.label;
    std::set<size_t> places;
    for (const auto& [at, l] : g) places.insert(at);
    for (const auto& [at, l] : w) places.insert(at);
    for (size_t at : places) {
        SCOPED_TRACE("after request " + std::to_string(at));
        EXPECT_EQ(g.count(at), w.count(at));
        EXPECT_GE(g[at].size(), w[at].size());
        EXPECT_EQ(Distinct(g[at]), Distinct(w[at]));
    }
}

QString Label(int file, long percent) { return QString("Downloading File %1: %2%").arg(file).arg(percent); }

// The steps back to the module from a closed line: reconnect, reopen the page, choose the
// module and the route the download took, and press `button`.
QString Reopen(int module, bool viaModulo, const char* button) {
    return QString("close this page, press Disconnect, then Connect, open this page again, type %1 in \"MM "
                   "Address:\", select \"%2\" and press %3.")
        .arg(module)
        .arg(viaModulo ? "Via QV-MM" : "Via QV-HMI")
        .arg(button);
}

// The read failure's message: the memory may still be frozen, and the steps that restore it
// by the route the download took.
QString ReadFailure(int module, bool viaModulo = false) {
    return QString("Download Error! Please try again.\rThe memory of MM %1 may still be frozen. To restore it: ")
               .arg(module) +
           Reopen(module, viaModulo, "Restore");
}

// The control word of the chosen module could not be read before a download.
QString ControlUnread(int module, bool viaModulo = false) {
    return QString("Download Error! Please try again.\rThe control word of MM %1 could not be read: nothing was "
                   "downloaded. If it fails again: ")
               .arg(module) +
           Reopen(module, viaModulo, "Download");
}

// A file step that failed: in the output folder another folder can be chosen.
QString WriteError(const QString& path, const QString& reason, bool outputFolder) {
    return "Error writing file:\r" + path + "\r" + reason + "\r" +
           (outputFolder ? "Free space in this folder, or choose another one with \"Browse...\", then press Download "
                           "again."
                         : "Free space in this folder, then press Download again.");
}

class RamDownload : public RamTest {
protected:
    // Connected, the page frozen by its load step (module 1's control word), route and mode set.
    void ready(bool viaModulo, int module, bool adc) {
        memory->setControl(1, 0x0060);
        for (int m = 1; m <= 3; ++m) memory->setControl(m, 0x0060);
        ASSERT_NO_FATAL_FAILURE(openConnected());
        ASSERT_TRUE(page->cmdGerar->isEnabled());
        route(viaModulo, module);
        mode(adc);
    }
    // After a failed download the caption still reads "Disconnect": disconnect, connect.
    void reconnect() {
        if (main->cmdAtivar->text() == "Disconnect") main->cmdAtivar_Click();
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
    }
    // Clicks Download and runs `act` once, in the first pump whose progress label reads `at`;
    // true when it ran.
    bool downloadActingAt(const QString& at, const std::function<void()>& act) {
        bool acted = false;
        lqtest::PumpProbe probe(sim, main);
        probe.state().action = [&](int) {
            if (acted || page->lblNDJ->text() != at) return;
            acted = true;
            act();
        };
        page->cmdGerar_Click();
        probe.state().action = nullptr;
        return acted;
    }
    QString stamp() const { return lq::iData(Now()) + "_" + lq::iHora(Now()); }
    QString archive(const QString& suffix = "") const {
        return outDir() + "FILES_" + stamp() + "_End" + QString::number(kHmi) + suffix + ".zip";
    }
    QString work(const char* prefix, const char* ext, const QString& suffix = "") const {
        return folder.path() + "/" + prefix + stamp() + suffix + ext;
    }
    // Lines of a CSV file without their CR LF.
    static QList<QByteArray> Lines(const QByteArray& csv) {
        QList<QByteArray> l = csv.split('\n');
        if (!l.isEmpty() && l.back().isEmpty()) l.removeLast();
        for (QByteArray& s : l) s.chop(1);
        return l;
    }
    void expectButtonsBack() {
        EXPECT_TRUE(page->cmdGerar->isEnabled());
        EXPECT_TRUE(page->cmdRestore->isEnabled());
        EXPECT_TRUE(page->cmdPararRAMADC->isEnabled());
        EXPECT_TRUE(page->cmdPararRAMAvg->isEnabled());
        EXPECT_FALSE(page->cmdFreeze->isEnabled());
        for (QWidget* w : std::initializer_list<QWidget*>{page->optIHM, page->optModulo, page->optADC,
                                                           page->optMedias, page->txtMMEnd, page->cmdProcurar})
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_FALSE(page->Estado.Baixando);
    }
};

// ADC through the HMI, module 2: the requests, the pauses, the label at every pump, the
// exact file and one archive entry holding its scrambled copy.
TEST_F(RamDownload, AdcThroughTheHmi) {
    ASSERT_NO_FATAL_FAILURE(ready(false, 2, true));
    lqtest::PumpProbe probe(sim, main);
    std::vector<Pass> passes;
    QList<bool> inert;
    probe.state().action = [&](int) {
        passes.push_back({sim.requestCount(), page->lblNDJ->text()});
        inert << (!page->cmdGerar->isEnabled() && !page->optIHM->isEnabled() && !page->txtMMEnd->isEnabled());
    };
    page->cmdGerar_Click();

    // The control word first; after the selection of module 2 the "0%" label; after every
    // read; after every channel.
    std::vector<Pass> expected = {{2, Label(1, 0)}};
    std::vector<std::string> requests = {"9:r209", "9:w118=2"};
    for (int c = 0; c < 4; ++c) {
        requests.push_back("9:w205=" + std::to_string(c));
        for (int j = 1; j <= 20; ++j) {
            requests.push_back("9:r" + std::to_string(63000 + 50 * (j - 1)) + "/50");
            expected.push_back({requests.size(), Label(1, std::lround(std::nearbyint(1.25 * j)) + 25 * c)});
        }
        expected.push_back(expected.back());
    }
    // The selection read back and the freeze confirmed after the last sample, no pause, no pump.
    requests.push_back("9:r118");
    requests.push_back("9:r209");
    EXPECT_EQ(log(), requests);
    ExpectPasses(passes, expected);
    EXPECT_EQ(expected.back().label, Label(1, 100));
    EXPECT_FALSE(inert.contains(false));
    std::vector<uint32_t> pauses(84, 50);
    pauses.push_back(1000);
    pauses.push_back(1000);
    EXPECT_EQ(sleeps, pauses);

    const QString csv = work("ADC_", ".csv");
    EXPECT_EQ(ReadAll(csv), ExpectedAdcCsv(2));
    EXPECT_EQ(Lines(ReadAll(csv)).size(), 626);
    EXPECT_TRUE(QFile::exists(work("FILE_1_", ".kry")));
    EXPECT_EQ(outFiles(), QStringList{QFileInfo(archive()).fileName()});
    const auto entries = ZipEntries(archive());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, QFileInfo(work("FILE_1_", ".kry")).fileName().toStdString());
    EXPECT_EQ(entries[0].bytes, Encrypted(csv));
    EXPECT_EQ(ReadAll(work("FILE_1_", ".kry")), entries[0].bytes);

    EXPECT_EQ(page->lblNDJ->text(), "Done.");
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Download successful. Please press Restore."});
    EXPECT_EQ(dialogs->shown.back().title, "OK");
    EXPECT_EQ(dialogs->shown.back().icon, MsgIcon::Information);
    EXPECT_EQ(main->Configu.field("LOG Path"), outDir());
    EXPECT_TRUE(main->PortaAberta);
    expectButtonsBack();
}

// RAM bank from module 3 itself, in administrator mode: the archive takes the CSV.
TEST_F(RamDownload, BankFromTheModuleInAdministratorMode) {
    ASSERT_NO_FATAL_FAILURE(ready(true, 3, false));
    page->Form_KeyDown(lq::TeclaDecrypt, lq::ShiftMask);
    lqtest::PumpProbe probe(sim, main);
    std::vector<Pass> passes;
    probe.state().action = [&](int) { passes.push_back({sim.requestCount(), page->lblNDJ->text()}); };
    page->cmdGerar_Click();

    // After the "0%" label; after each page's read (the label of the page before); after
    // each page (its own).
    std::vector<std::string> requests = {"3:r30", "9:w118=3"};
    std::vector<Pass> expected = {{2, Label(2, 0)}};
    for (int p = 0; p < 73; ++p) {
        requests.push_back("3:w32=" + std::to_string(p));
        requests.push_back("3:r63000/56");
        expected.push_back({requests.size(), expected.back().label});
        expected.push_back({requests.size(), Label(2, std::lround(std::nearbyint(100.0 * p / 73)))});
    }
    requests.push_back("3:r30");  // the freeze confirmed after the last sample
    EXPECT_EQ(log(), requests);
    ExpectPasses(passes, expected);
    EXPECT_EQ(expected.back().label, Label(2, 99));
    ASSERT_FALSE(passes.empty());
    EXPECT_EQ(passes.back().label, Label(2, 99));
    std::vector<uint32_t> pauses(73, 50);
    pauses.push_back(1000);
    pauses.push_back(1000);
    EXPECT_EQ(sleeps, pauses);

    const QString csv = work("RAM_Bank_", ".csv");
    const QByteArray bytes = ReadAll(csv);
    EXPECT_EQ(bytes, ExpectedBankCsv(3, '.'));
    const auto lines = Lines(bytes);
    ASSERT_EQ(lines.size(), 585);
    EXPECT_EQ(lines[9], "655.35; 0; 12.3; 0.005; 6553.5; 240; 359.9; ");  // page 1, record 1
    EXPECT_TRUE(QFile::exists(work("FILE_2_", ".kry")));
    const auto entries = ZipEntries(archive());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, QFileInfo(csv).fileName().toStdString());
    EXPECT_EQ(entries[0].bytes, bytes);
    EXPECT_EQ(page->lblNDJ->text(), "Done.");
    expectButtonsBack();
}

// Under a decimal comma the bank file takes "," as its mark, and nothing else changes.
TEST_F(RamDownload, BankFileUnderADecimalComma) {
    if (!lqtest::InChildUnder("de_DE.UTF-8")) return;
    ASSERT_EQ(QLocale::system().decimalPoint(), ",");
    ASSERT_NO_FATAL_FAILURE(ready(false, 1, false));
    page->cmdGerar_Click();
    const QByteArray bytes = ReadAll(work("RAM_Bank_", ".csv"));
    EXPECT_EQ(bytes, ExpectedBankCsv(1, ','));
    EXPECT_EQ(Lines(bytes)[9], "655,35; 0; 12,3; 0,005; 6553,5; 240; 359,9; ");
    EXPECT_EQ(page->lblNDJ->text(), "Done.");
}

TEST_F(RamDownload, ValueTexts) {
    struct Row { uint16_t w; const char* text; };
    for (Row r : {Row{0, "0"}, Row{4095, "4095"}, Row{4096, "-4096"}, Row{8191, "-1"}, Row{8192, "0"},
                  Row{32767, "24575"}, Row{32768, "-32768"}, Row{65535, "-1"}})
        EXPECT_EQ(frmDownloadRAM::TextoValor(frmDownloadRAM::AmostraADC(r.w)), r.text) << r.w;
    struct Col { uint16_t w; int column; const char* text; };
    for (Col c : {Col{65535, 0, "655.35"}, Col{65535, 3, "65.535"}, Col{65535, 4, "6553.5"}, Col{0, 6, "0"},
                  Col{5, 3, "0.005"}, Col{1230, 1, "12.3"}, Col{2400, 5, "240"}, Col{1234, 2, "12.34"}})
        EXPECT_EQ(frmDownloadRAM::TextoValor(c.w / frmDownloadRAM::DivisorBanco[c.column]), c.text) << c.w;
}

// Another window's request at every pump replaces the library's reply; the file keeps the
// words of each block's own read.
TEST_F(RamDownload, RequestsOfOtherWindowsInThePumps) {
    ASSERT_NO_FATAL_FAILURE(ready(false, 1, true));
    sim.setRegs(1130, std::vector<uint16_t>(60, 0xBEEF));
    lqtest::PumpProbe probe(sim, main);
    probe.state().action = [&](int) { ReadRequest(kHmi, 1130, 50); };
    page->cmdGerar_Click();
    EXPECT_EQ(ReadAll(work("ADC_", ".csv")), ExpectedAdcCsv(1));
    EXPECT_EQ(page->lblNDJ->text(), "Done.");
}

// A read that fails at block 5 of channel 2: one message, the port closed, nothing more sent;
// what was read is written, scrambled and packed; no "Done.".
TEST_F(RamDownload, ReadFailureAtChannelTwoBlockFive) {
    ASSERT_NO_FATAL_FAILURE(ready(false, 1, true));
    main->txtRetry->setText("2");
    bool once = true;
    sim.addWriteHook([this, &once](uint16_t reg, uint16_t value) {
        if (reg == 205 && value == 2 && once) sim.addFault({3, 63200, 63200}, {hmisim::FaultKind::Silence});
        once = once && !(reg == 205 && value == 2);
    });
    page->cmdGerar_Click();
    const auto requests = log();
    ASSERT_GE(requests.size(), 3u);
    // The retry after the failed attempt selects the module and its channel again and reads
    // its control word first.
    EXPECT_EQ(std::vector<std::string>(requests.end() - 5, requests.end()),
              (std::vector<std::string>{"9:r63200/50", "9:w118=1", "9:w205=2", "9:r208", "9:r63200/50"}));
    EXPECT_EQ(requests.size(), 2 + 2 * 21 + 1 + 6 + 3u);
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{ReadFailure(1)});
    EXPECT_EQ(dialogs->shown[0].title, "Error");
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
    EXPECT_FALSE(main->PortaAberta);
    EXPECT_TRUE(page->Estado.ErrorDownloadRAM);
    EXPECT_EQ(main->cmdAtivar->text(), "Disconnect");
    EXPECT_EQ(page->lblNDJ->text(), Label(1, 56));

    // The working files carry the archive's mark; no file has the name of a whole download.
    const QByteArray bytes = ReadAll(work("ADC_", ".csv", "_PARTIAL"));
    EXPECT_EQ(programFiles("ADC_*"), QStringList{QFileInfo(work("ADC_", ".csv", "_PARTIAL")).fileName()});
    EXPECT_EQ(programFiles("FILE_1_*"), QStringList{QFileInfo(work("FILE_1_", ".kry", "_PARTIAL")).fileName()});
    const auto lines = Lines(bytes);
    ASSERT_EQ(lines.size(), 626);
    for (int n = 1; n <= 625; ++n) {
        std::string line;
        for (int c = 0; c < (n <= 200 ? 3 : 2); ++c)
            line += AdcText(hmisim::MemoryModel::adcWord(1, c, n - 1)) + "; ";
        ASSERT_EQ(lines[n].toStdString(), line) << n;
    }
    // The archive of the partial file says so in its name.
    EXPECT_EQ(outFiles(), QStringList{QFileInfo(archive("_PARTIAL")).fileName()});
    const auto entries = ZipEntries(archive("_PARTIAL"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, QFileInfo(work("FILE_1_", ".kry", "_PARTIAL")).fileName().toStdString());
    EXPECT_EQ(entries[0].bytes, Encrypted(work("ADC_", ".csv", "_PARTIAL")));
    EXPECT_EQ(ReadAll(work("FILE_1_", ".kry", "_PARTIAL")), entries[0].bytes);
    expectButtonsBack();
    // The next download stops at once at the control word, on the closed port.
    sim.clearLog();
    dialogs->clear();
    page->lblNDJ->setText("Done.");
    page->cmdGerar_Click();
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{ControlUnread(1)});
    EXPECT_EQ(page->lblNDJ->text(), "");
    EXPECT_EQ(outFiles().size(), 1);
    // Connected again, the still frozen memory downloads whole, under the next names.
    sim.clearFaults();
    ASSERT_NO_FATAL_FAILURE(reconnect());
    dialogs->clear();
    page->cmdGerar_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Download successful. Please press Restore."});
    EXPECT_EQ(page->lblNDJ->text(), "Done.");
    EXPECT_EQ(ReadAll(work("ADC_", ".csv", "_2")), ExpectedAdcCsv(1));
    EXPECT_EQ(ZipEntries(archive("_2")).size(), 1u);
    // Restore reaches the module.
    dialogs->clear();
    page->cmdRestore_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"IM restored successfully."});
    EXPECT_EQ(memory->control(1) & 0x60, 0);
}

// A read failure of MM 2's memory through the QV-HMI and "Via QV-MM", then the steps of its
// message as a user takes them: the page closed, Disconnect, Connect, the page opened again
// (its load reads module 1, which runs), "2" typed, the route selected, Restore.
TEST_F(RamDownload, FailureAdviceRestoresTheModuleOnEitherRoute) {
    main->txtRetry->setText("1");
    for (bool viaModulo : {false, true}) {
        SCOPED_TRACE(viaModulo);
        memory->setControl(1, 0x0000);
        memory->setControl(2, 0x0043);
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        openPage();
        page->txtCaminho->setText(outDir());
        route(viaModulo, 2);
        mode(true);
        sim.addFault({3, 63100, 63100, -1}, {hmisim::FaultKind::Silence});
        sim.addFault({3, 62100, 62100, -1}, {hmisim::FaultKind::Silence});
        dialogs->clear();
        page->cmdGerar_Click();
        sim.clearFaults();
        ASSERT_EQ(dialogs->messages(), std::vector<QString>{ReadFailure(2, viaModulo)});
        EXPECT_FALSE(main->PortaAberta);
        EXPECT_EQ(memory->control(2), 0x0043);

        page->close();
        delete page.data();
        main->cmdAtivar_Click();  // Disconnect
        ASSERT_EQ(main->cmdAtivar->text(), "Connect");
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        openPage();
        EXPECT_FALSE(page->cmdRestore->isEnabled());  // module 1 runs
        page->show();
        page->txtMMEnd->setFocus();
        page->txtMMEnd->selectAll();
        lqtest::typeKeys(page->txtMMEnd, "2");
        ASSERT_EQ(page->txtMMEnd->text(), "2");
        (viaModulo ? page->optModulo : page->optIHM)->click();
        ASSERT_TRUE(page->cmdRestore->isEnabled());
        EXPECT_TRUE(page->txtMMEnd->isEnabled());
        page->cmdRestore->click();
        EXPECT_EQ(dialogs->messages(), std::vector<QString>{"IM restored successfully."});
        EXPECT_EQ(memory->control(2), 0x0003);
        EXPECT_EQ(memory->control(1), 0x0000);
        const std::vector<std::string> expected =
            viaModulo ? std::vector<std::string>{"9:r208", "9:r209", "2:r30", "2:r30", "2:w30=3"}
                      : std::vector<std::string>{"9:r208", "9:r209", "9:r209", "9:r209", "9:w209=3"};
        EXPECT_EQ(log(), expected);
        EXPECT_FALSE(page->cmdRestore->isEnabled());
        EXPECT_TRUE(page->cmdFreeze->isEnabled());
        page->close();
        delete page.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main->cmdAtivar_Click();  // Disconnect, for the next route
    }
}

// The files of a download have the mode the user's umask gives: the archive, the CSV and its
// scrambled copy, whole or under their "_PARTIAL" names.
TEST_F(RamDownload, FilesFollowTheUmask) {
    lqtest::Umask umask(027);
    ASSERT_NO_FATAL_FAILURE(ready(false, 1, true));
    page->cmdGerar_Click();
    ASSERT_EQ(dialogs->messages(), std::vector<QString>{"Download successful. Please press Restore."});
    for (const QString& f : {archive(), work("ADC_", ".csv"), work("FILE_1_", ".kry")})
        EXPECT_EQ(lqtest::modeOf(f), 0640u) << f.toStdString();
    lq::setClockHook([] { return QDateTime(QDate(2024, 3, 15), QTime(14, 5, 10)); });
    main->txtRetry->setText("1");
    sim.addFault({3, 63100, 63100}, {hmisim::FaultKind::Silence});
    page->cmdGerar_Click();
    ASSERT_FALSE(main->PortaAberta);
    for (const QString& f : {archive("_PARTIAL"), work("ADC_", ".csv", "_PARTIAL"), work("FILE_1_", ".kry", "_PARTIAL")})
        EXPECT_EQ(lqtest::modeOf(f), 0640u) << f.toStdString();
}

// A selection write that fails, and a retry count of 0: the failure path once, nothing read.
TEST_F(RamDownload, SelectionFailures) {
    ASSERT_NO_FATAL_FAILURE(ready(false, 1, false));
    main->txtRetry->setText("2");
    sim.addFault({6, 206, 206}, {hmisim::FaultKind::Exception, 0, 4});
    page->cmdGerar_Click();
    // The page write's retry selects the module again and reads its control word first.
    EXPECT_EQ(log(),
              (std::vector<std::string>{"9:r208", "9:w118=1", "9:w206=0", "9:w118=1", "9:r208", "9:w206=0"}));
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{1000, 1000}));  // the page write pauses not
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{ReadFailure(1)});
    EXPECT_FALSE(main->PortaAberta);
    const auto lines = Lines(ReadAll(work("RAM_Bank_", ".csv", "_PARTIAL")));
    EXPECT_EQ(programFiles("RAM_Bank_*"), QStringList{QFileInfo(work("RAM_Bank_", ".csv", "_PARTIAL")).fileName()});
    EXPECT_EQ(programFiles("FILE_2_*"), QStringList{QFileInfo(work("FILE_2_", ".kry", "_PARTIAL")).fileName()});
    ASSERT_EQ(lines.size(), 585);
    EXPECT_EQ(lines[0], "I1; I2; I3; Isoma; Asoma; A2; A3");
    for (int n = 1; n < 585; ++n) EXPECT_TRUE(lines[n].isEmpty());
    EXPECT_EQ(ZipEntries(archive("_PARTIAL")).size(), 1u);

    // The module selection failing through the HMI: no archive, no file, nothing more sent.
    ASSERT_NO_FATAL_FAILURE(reconnect());
    sim.clearFaults();
    sim.addFault({6, 118, 118}, {hmisim::FaultKind::Silence});
    const QStringList before = outFiles();
    const QStringList csvBefore = programFiles("*.csv");
    page->cmdGerar_Click();
    EXPECT_EQ(log(), (std::vector<std::string>{"9:r208", "9:w118=1", "9:w118=1"}));
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{ReadFailure(1)});
    EXPECT_EQ(outFiles(), before);
    EXPECT_EQ(programFiles("*.csv"), csvBefore);
    expectButtonsBack();
}

// The HMI restarts during a download through it (channel 1 of the ADC, page 40 of the bank):
// the reply to the next read is lost, and the HMI then serves a module of its own choice.
// The retry selects the page's module, its channel or page again and finds its memory still
// frozen first, so the files hold module 2's memory alone; the selection goes out once
// more, and only there.
class RamRestart : public RamDownload, public ::testing::WithParamInterface<bool> {};

TEST_P(RamRestart, AfterAFailedAttemptTheModuleIsSelectedAgain) {
    const bool adc = GetParam();
    ASSERT_NO_FATAL_FAILURE(ready(false, 2, adc));
    patientLine();
    const uint16_t selection = adc ? 205 : 206, at = adc ? 1 : 40;
    const int window = adc ? 63000 : 64000;
    std::atomic<bool> once{true};
    sim.addWriteHook([&](uint16_t reg, uint16_t value) {
        if (reg != selection || value != at || !once.exchange(false)) return;
        sim.setReg(118, 1);
        sim.addFault({3, window, window}, garbled(), 1);
    });
    page->cmdGerar_Click();

    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Download successful. Please press Restore."});
    const QString csv = adc ? work("ADC_", ".csv") : work("RAM_Bank_", ".csv");
    EXPECT_EQ(ReadAll(csv), adc ? ExpectedAdcCsv(2) : ExpectedBankCsv(2, '.'));
    const auto requests = log();
    const std::string read = "9:r" + std::to_string(window) + (adc ? "/50" : "/56");
    const auto lost = std::find(requests.begin(), requests.end(), "9:w" + std::to_string(selection) + "=" +
                                                                      std::to_string(at)) + 1;
    ASSERT_LT(lost + 2, requests.end());
    ASSERT_LT(lost + 4, requests.end());
    EXPECT_EQ(std::vector<std::string>(lost, lost + 5),
              (std::vector<std::string>{read, "9:w118=2", "9:w" + std::to_string(selection) + "=" + std::to_string(at),
                                        "9:r209", read}));
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "9:w118=2"), 2);
    EXPECT_EQ(requests.size(), adc ? 2 + 4 * 21 + 4 + 2u : 2 + 2 * 73 + 4 + 2u);
    EXPECT_EQ(requests.back(), "9:r209");
    EXPECT_EQ(sim.reg(118), 2);
}

INSTANTIATE_TEST_SUITE_P(Memories, RamRestart, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Adc" : "Bank"); });

// "Via QV-MM", the reply to a read of module 2 is lost (channel 2's block 5, page 40) while
// its memory stays frozen: the retry selects the channel or page again and reads the control
// word first, then the read goes on; the file is whole.
class RamLostReplyViaModule : public RamDownload, public ::testing::WithParamInterface<bool> {};

TEST_P(RamLostReplyViaModule, TheChannelOrPageIsSelectedAgainAndTheFreezeChecked) {
    const bool adc = GetParam();
    ASSERT_NO_FATAL_FAILURE(ready(true, 2, adc));
    patientLine();
    const int window = adc ? 62200 : 63000;
    const QString at = adc ? Label(1, 55) : Label(2, 53);
    ASSERT_TRUE(downloadActingAt(at, [&] { sim.addFault({3, window, window, 2}, garbled(), 1); }));
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Download successful. Please press Restore."});
    EXPECT_EQ(ReadAll(adc ? work("ADC_", ".csv") : work("RAM_Bank_", ".csv")),
              adc ? ExpectedAdcCsv(2) : ExpectedBankCsv(2, '.'));
    const auto requests = log();
    const std::string read = "2:r" + std::to_string(window) + (adc ? "/50" : "/56");
    const auto lost = std::find(std::find(requests.begin(), requests.end(), adc ? "2:w31=2" : "2:w32=40"),
                                requests.end(), read);
    ASSERT_LT(lost + 3, requests.end());
    EXPECT_EQ(std::vector<std::string>(lost, lost + 4),
              (std::vector<std::string>{read, adc ? "2:w31=2" : "2:w32=40", "2:r30", read}));
    EXPECT_EQ(requests.size(), adc ? 2 + 4 * 21 + 3 + 1u : 2 + 2 * 73 + 3 + 1u);
    EXPECT_EQ(requests.back(), "2:r30");
}

INSTANTIATE_TEST_SUITE_P(Memories, RamLostReplyViaModule, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Adc" : "Bank"); });

// The message of a download whose memory was found no longer frozen after a failed attempt.
QString NoLongerFrozen(int module, bool adc) {
    return QString("Download Error! The %1 memory of MM %2 is no longer frozen (the device may have restarted): "
                   "this download is incomplete.\rPress Restore, then Freeze with \"%1\" selected, and press "
                   "Download again.")
        .arg(adc ? "ADC" : "RAM Bank")
        .arg(module);
}

// The requests of a whole download of `module` by its route, the freeze read once at its
// start and once after its last sample (through the HMI, after the selection read back).
std::vector<std::string> WholeRun(bool viaModulo, int module, bool adc) {
    const std::string s = std::to_string(viaModulo ? module : kHmi) + ":";
    const std::string control = viaModulo ? s + "r30" : s + "r" + std::to_string(207 + module);
    std::vector<std::string> out = {control, "9:w118=" + std::to_string(module)};
    if (adc) {
        for (int c = 0; c < 4; ++c) {
            out.push_back(s + "w" + (viaModulo ? "31=" : "205=") + std::to_string(c));
            for (int j = 0; j < 20; ++j)
                out.push_back(s + "r" + std::to_string((viaModulo ? 62000 : 63000) + 50 * j) + "/50");
        }
    } else {
        for (int p = 0; p < 73; ++p) {
            out.push_back(s + "w" + (viaModulo ? "32=" : "206=") + std::to_string(p));
            out.push_back(s + "r" + (viaModulo ? "63000" : "64000") + "/56");
        }
    }
    if (!viaModulo) out.push_back("9:r118");
    out.push_back(control);
    return out;
}

// The HMI and its modules restart mid-download (during channel 2 of the ADC, after block 4;
// at page 40 of the bank, before its read), by either route: the modules' freezes, channels
// and pages are back to 0, their data runs on, and the HMI serves module 1. The restart
// loses the request after it, or none. After a lost one the retry sets the module's state
// again and reads its control word; without one the control word read after the last
// sample does it. Either finds the memory no longer frozen: the download stops with its
// message, the files keep their "_PARTIAL" names and hold no sample read since the freeze
// was last confirmed (here, at the start), and the line stays open. The advice taken click
// by click (Restore, Freeze, Download) gives the whole download of the memory frozen anew.
class RamModuleRestart : public RamDownload,
                         public ::testing::WithParamInterface<std::tuple<bool, bool, bool>> {};

TEST_P(RamModuleRestart, NoSampleIsBelievedFromMemoryNoLongerFrozen) {
    const auto [viaModulo, adc, lost] = GetParam();
    ASSERT_NO_FATAL_FAILURE(ready(viaModulo, 2, adc));
    patientLine();
    const uint8_t slave = viaModulo ? 2 : kHmi;
    const int window = adc ? (viaModulo ? 62000 : 63000) + 200 : (viaModulo ? 63000 : 64000);
    // ADC: the pump after block 4 of channel 2; bank: the pump after page 39.
    const QString at = adc ? Label(1, 55) : Label(2, 53);
    ASSERT_TRUE(downloadActingAt(at, [&] {
        hmisim::restartDevice(sim, *memory, 1);
        if (lost) sim.addFault({3, window, window, slave}, garbled(), 1);
    }));

    EXPECT_EQ(dialogs->messages(), std::vector<QString>{NoLongerFrozen(2, adc)});
    EXPECT_EQ(dialogs->shown[0].title, "Error");
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
    EXPECT_NE(page->lblNDJ->text(), "Done.");
    EXPECT_TRUE(main->PortaAberta);
    EXPECT_TRUE(page->Estado.ErrorDownloadRAM);
    expectButtonsBack();
    const std::string s = std::to_string(slave) + ":";
    const auto requests = log();
    if (lost) {
        // The lost read, then the module's state set again, and nothing after the control word.
        const std::string read = s + "r" + std::to_string(window) + (adc ? "/50" : "/56");
        std::vector<std::string> tail = {read};
        if (!viaModulo) tail.push_back("9:w118=2");
        tail.push_back(s + "w" + std::to_string(viaModulo ? (adc ? 31 : 32) : (adc ? 205 : 206)) + "=" +
                       std::to_string(adc ? 2 : 40));
        tail.push_back(viaModulo ? "2:r30" : "9:r209");
        ASSERT_GE(requests.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(requests.end() - std::ptrdiff_t(tail.size()), requests.end()), tail);
    } else {
        // Every request answered: those of a whole download, the last one the control word.
        EXPECT_EQ(requests, WholeRun(viaModulo, 2, adc));
    }

    // Only "_PARTIAL" names, and no sample: none was read while the freeze was confirmed.
    const char* csvName = adc ? "ADC_" : "RAM_Bank_";
    const char* kryName = adc ? "FILE_1_" : "FILE_2_";
    EXPECT_EQ(programFiles(QString(csvName) + "*"), QStringList{QFileInfo(work(csvName, ".csv", "_PARTIAL")).fileName()});
    EXPECT_EQ(programFiles(QString(kryName) + "*"), QStringList{QFileInfo(work(kryName, ".kry", "_PARTIAL")).fileName()});
    EXPECT_EQ(outFiles(), QStringList{QFileInfo(archive("_PARTIAL")).fileName()});
    const auto lines = Lines(ReadAll(work(csvName, ".csv", "_PARTIAL")));
    ASSERT_EQ(lines.size(), adc ? 626 : 585);
    EXPECT_EQ(lines[0], adc ? "CANAL 0; CANAL 1; CANAL 2; CANAL 3" : "I1; I2; I3; Isoma; Asoma; A2; A3");
    for (int n = 1; n < lines.size(); ++n) ASSERT_EQ(lines[n].toStdString(), "") << n;
    const auto entries = ZipEntries(archive("_PARTIAL"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].bytes, Encrypted(work(csvName, ".csv", "_PARTIAL")));

    // The advice: Restore, Freeze (and for the bank its wait), Download.
    dialogs->clear();
    page->cmdRestore->click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"IM restored successfully."});
    ASSERT_TRUE(page->cmdFreeze->isEnabled());
    page->cmdFreeze->click();
    for (int tick = 0; tick < 3 && !page->cmdGerar->isEnabled(); ++tick) page->tmrWait_Timer();
    ASSERT_TRUE(page->cmdGerar->isEnabled());
    dialogs->clear();
    sim.clearLog();
    page->cmdGerar->click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Download successful. Please press Restore."});
    EXPECT_EQ(log(), WholeRun(viaModulo, 2, adc));  // no failed attempt: nothing more
    std::string want = adc ? "CANAL 0; CANAL 1; CANAL 2; CANAL 3\r\n" : "I1; I2; I3; Isoma; Asoma; A2; A3\r\n";
    if (adc) {
        for (int n = 0; n < 625; ++n) {
            for (int c = 0; c < 4; ++c) want += AdcText(memory->adc(2, c, n)) + "; ";
            want += "\r\n";
        }
    } else {
        for (int p = 0; p < 73; ++p)
            for (int q = 0; q < 8; ++q) {
                for (int c = 0; c < 7; ++c) want += BankText(memory->bank(2, p, q, c), c, '.') + "; ";
                want += "\r\n";
            }
    }
    const QByteArray whole = ReadAll(work(csvName, ".csv", "_2"));
    EXPECT_EQ(whole, QByteArray::fromStdString(want));
    EXPECT_NE(whole, adc ? ExpectedAdcCsv(2) : ExpectedBankCsv(2, '.'));  // frozen anew, a moment later
    EXPECT_EQ(ZipEntries(archive("_2")).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(RoutesAndMemories, RamModuleRestart,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "ViaModule" : "ViaHmi") +
                                    (std::get<1>(info.param) ? "Adc" : "Bank") +
                                    (std::get<2>(info.param) ? "RequestLost" : "NoRequestLost");
                         });

// Through the HMI, the HMI restarts alone mid-download (during channel 2 of the ADC, after
// block 4; at page 40 of the bank) and serves module 1, losing no request, while module 2
// stays frozen. The selection read back after the last sample finds it changed: the
// download stops with its message (the freeze held), the files keep their
// "_PARTIAL" names and hold no sample (none was confirmed since the start), the line stays
// open. The advice (Download again) gives the whole download of the memory still frozen.
class RamSelectionChanged : public RamDownload, public ::testing::WithParamInterface<bool> {};

TEST_P(RamSelectionChanged, TheDownloadIsIncomplete) {
    const bool adc = GetParam();
    ASSERT_NO_FATAL_FAILURE(ready(false, 2, adc));
    patientLine();
    const QString at = adc ? Label(1, 55) : Label(2, 53);
    ASSERT_TRUE(downloadActingAt(at, [&] { sim.setReg(118, 1); }));

    EXPECT_EQ(dialogs->messages(),
              std::vector<QString>{"Download Error! The QV-HMI no longer serves MM 2 (the device may have restarted): "
                                   "this download is incomplete.\rPress Download again."});
    EXPECT_EQ(dialogs->shown[0].title, "Error");
    EXPECT_NE(page->lblNDJ->text(), "Done.");
    EXPECT_TRUE(main->PortaAberta);
    expectButtonsBack();
    // The control word read after the selection found changed, the memory still frozen.
    EXPECT_EQ(log(), WholeRun(false, 2, adc));
    const char* csvName = adc ? "ADC_" : "RAM_Bank_";
    EXPECT_EQ(programFiles(QString(csvName) + "*"), QStringList{QFileInfo(work(csvName, ".csv", "_PARTIAL")).fileName()});
    EXPECT_EQ(outFiles(), QStringList{QFileInfo(archive("_PARTIAL")).fileName()});
    const auto lines = Lines(ReadAll(work(csvName, ".csv", "_PARTIAL")));
    ASSERT_EQ(lines.size(), adc ? 626 : 585);
    for (int n = 1; n < lines.size(); ++n) ASSERT_EQ(lines[n].toStdString(), "") << n;

    dialogs->clear();
    sim.clearLog();
    page->cmdGerar->click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Download successful. Please press Restore."});
    EXPECT_EQ(log(), WholeRun(false, 2, adc));
    EXPECT_EQ(ReadAll(work(csvName, ".csv", "_2")), adc ? ExpectedAdcCsv(2) : ExpectedBankCsv(2, '.'));
}

INSTANTIATE_TEST_SUITE_P(Memories, RamSelectionChanged, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Adc" : "Bank"); });

// A retry count of 0: the control word cannot be read, so nothing is downloaded; the port
// stays open.
TEST_F(RamDownload, RetryCountZero) {
    ASSERT_NO_FATAL_FAILURE(ready(false, 2, true));
    main->txtRetry->setText("0");
    for (bool viaModulo : {false, true}) {
        SCOPED_TRACE(viaModulo);
        route(viaModulo, 2);
        dialogs->clear();
        page->cmdGerar_Click();
        EXPECT_TRUE(sim.requests().empty());
        EXPECT_EQ(dialogs->messages(), std::vector<QString>{ControlUnread(2, viaModulo)});
        EXPECT_TRUE(main->PortaAberta);
        EXPECT_TRUE(outFiles().isEmpty());
        EXPECT_TRUE(programFiles("*.csv").isEmpty());
        EXPECT_TRUE(page->cmdGerar->isEnabled());
        EXPECT_TRUE(page->cmdRestore->isEnabled());
        EXPECT_FALSE(page->Estado.Baixando);
    }
}

// Download reads the chosen module's control word by the chosen route first and refuses,
// with nothing else sent and no file, unless the chosen memory is frozen; the message gives
// what works from the page as it is (Freeze is disabled while Download is enabled).
TEST_F(RamDownload, MemoryNotFrozenIsNotDownloaded) {
    ASSERT_NO_FATAL_FAILURE(ready(false, 1, true));
    const QString restoreThenFreeze = "Press Restore, then Freeze with \"%1\" selected.";
    const QString selectOther = "Select \"%2\", which is frozen, and press Download; or press Restore, then Freeze "
                                "with \"%1\" selected.";
    struct Case {
        bool viaModulo;
        int module;
        uint16_t control;
        bool adc;
        std::string read;
        QString kind, way;
    };
    const Case cases[] = {
        {false, 2, 0x0040, false, "9:r209", "RAM Bank", selectOther.arg("RAM Bank", "ADC")},
        {false, 3, 0x0000, true, "9:r210", "ADC", restoreThenFreeze.arg("ADC")},  // module 1 was frozen at load
        {true, 3, 0x0020, true, "3:r30", "ADC", selectOther.arg("ADC", "RAM Bank")},
        {true, 2, 0xFF9F, false, "2:r30", "RAM Bank", restoreThenFreeze.arg("RAM Bank")},  // every other bit set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        memory->setControl(c.module, c.control);
        route(c.viaModulo, c.module);
        mode(c.adc);
        sim.clearLog();
        dialogs->clear();
        page->lblNDJ->setText("Done.");
        page->cmdGerar_Click();
        EXPECT_EQ(log(), std::vector<std::string>{c.read});
        EXPECT_EQ(dialogs->messages(),
                  std::vector<QString>{QString("The %1 memory of MM %2 is not frozen: nothing was downloaded.\r")
                                               .arg(c.kind)
                                               .arg(c.module) +
                                       c.way});
        EXPECT_EQ(page->lblNDJ->text(), "");
        EXPECT_TRUE(outFiles().isEmpty());
        EXPECT_TRUE(programFiles("*.csv").isEmpty());
        EXPECT_TRUE(page->cmdGerar->isEnabled());
        EXPECT_TRUE(page->cmdRestore->isEnabled());
        EXPECT_FALSE(page->cmdFreeze->isEnabled());
        EXPECT_TRUE(main->PortaAberta);
        EXPECT_EQ(memory->control(c.module), c.control);
    }
    // The same module frozen: downloaded.
    memory->setControl(2, 0x0020);
    dialogs->clear();
    page->cmdGerar_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Download successful. Please press Restore."});
    EXPECT_EQ(outFiles().size(), 1);
}

// MM 2's ADC memory frozen and "RAM Bank" selected: the advice taken click by click, through
// the wait for the bank, to the bank's file.
TEST_F(RamDownload, NotFrozenAdviceTakenToTheEnd) {
    ASSERT_NO_FATAL_FAILURE(ready(false, 2, false));
    memory->setControl(2, 0x0040);
    page->cmdGerar_Click();
    ASSERT_EQ(dialogs->messages().size(), 1u);
    ASSERT_TRUE(dialogs->messages()[0].endsWith("or press Restore, then Freeze with \"RAM Bank\" selected."));
    dialogs->clear();
    ASSERT_TRUE(page->cmdRestore->isEnabled());
    page->cmdRestore->click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"IM restored successfully."});
    ASSERT_TRUE(page->cmdFreeze->isEnabled());
    ASSERT_TRUE(page->optMedias->isChecked());
    page->cmdFreeze->click();
    EXPECT_EQ(memory->control(2), 0x0020);
    for (int tick = 0; tick < 3 && !page->cmdGerar->isEnabled(); ++tick) page->tmrWait_Timer();
    ASSERT_TRUE(page->cmdGerar->isEnabled());  // the counter moved once more after the freeze
    dialogs->clear();
    page->cmdGerar->click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Download successful. Please press Restore."});
    EXPECT_EQ(ReadAll(work("RAM_Bank_", ".csv")), ExpectedBankCsv(2, '.'));
    EXPECT_EQ(outFiles(), QStringList{QFileInfo(archive()).fileName()});
}

// An archive that cannot be written: the message names it with the system's reason and a
// way on from the page, and an archive left without its file is removed again.
TEST_F(RamDownload, ArchiveFailuresNameTheReasonAndLeaveNoArchive) {
    lqtest::SmallFs readOnly(lqtest::SmallFs::ReadOnly), full(lqtest::SmallFs::Full, 4096);
    ASSERT_NO_FATAL_FAILURE(ready(false, 1, true));
    page->cmdGerar_Click();  // a whole download first: nothing of it carries over
    ASSERT_EQ(dialogs->messages(), std::vector<QString>{"Download successful. Please press Restore."});
    struct Case {
        const char* what;
        bool ok;
        QString folder, reason;
        size_t requests;
    };
    const Case cases[] = {
        {"read-only", readOnly.ok(), readOnly.ok() ? readOnly.path() : "", "Read-only file system", 2},
        {"full", full.ok(), full.ok() ? full.path() : "", "No space left on device", 2 + 84 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.ok) continue;  // no file system of its own here
        page->txtCaminho->setText(c.folder);
        sim.clearLog();
        dialogs->clear();
        page->cmdGerar_Click();
        EXPECT_EQ(sim.requests().size(), c.requests);
        // The system's reason, as libzip words it for the full disk.
        const QString zip = c.folder + "FILES_" + stamp() + "_End9_PARTIAL.zip";
        ASSERT_EQ(dialogs->messages().size(), 1u);
        const QString text = dialogs->messages()[0], want = WriteError(zip, c.reason, true);
        const qsizetype at = want.indexOf(c.reason);
        EXPECT_TRUE(text.startsWith(want.left(at)) && text.endsWith(want.mid(at))) << text.toStdString();
        EXPECT_EQ(QDir(c.folder).entryList(QDir::Files | QDir::Hidden), QStringList{});
        EXPECT_NE(page->lblNDJ->text(), "Done.");
        EXPECT_TRUE(main->PortaAberta);
        expectButtonsBack();
    }
    // Another folder, as the message says: the download goes through.
    page->txtCaminho->setText(outDir());
    dialogs->clear();
    page->cmdGerar_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Download successful. Please press Restore."});
    EXPECT_EQ(outFiles().size(), 2);
    EXPECT_EQ(ZipEntries(archive("_2")).size(), 1u);
}

TEST_F(RamDownload, OutputFolderRemoved) {
    ASSERT_NO_FATAL_FAILURE(ready(false, 1, true));
    const QString gone = outDir() + "gone/";
    page->txtCaminho->setText(gone);
    page->cmdGerar_Click();
    EXPECT_EQ(log(), (std::vector<std::string>{"9:r208", "9:w118=1"}));
    ASSERT_EQ(dialogs->messages().size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text,
              WriteError(gone + "FILES_" + stamp() + "_End9_PARTIAL.zip", "No such file or directory", true));
    EXPECT_EQ(dialogs->shown[0].title, "Error");
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(main->PortaAberta);
    EXPECT_NE(page->lblNDJ->text(), "Done.");
    EXPECT_FALSE(QFileInfo::exists(gone));
    expectButtonsBack();
}

// A download killed mid-read (kill -9 of the whole program, in a child process) leaves no
// file under a whole download's name: the archive and the CSV it had made carry "_PARTIAL".
// A download afterwards in the same second takes the next whole names and is whole.
TEST_F(RamDownload, KilledMidReadLeavesOnlyPartialNames) {
    constexpr const char* kProgram = "LQ_KILL_PROGRAM";
    constexpr const char* kOut = "LQ_KILL_OUT";
    constexpr const char* kCase = "LQ_KILL_CASE";
    struct Case {
        bool viaModulo, adc;
        const char* killAt;  // the progress text at whose pump the program dies
        const char* csv;
        const char* kry;
    };
    const Case cases[] = {
        {false, true, "Downloading File 1: 56%", "ADC_", "FILE_1_"},
        {true, false, "Downloading File 2: 33%", "RAM_Bank_", "FILE_2_"},
    };
    if (!qEnvironmentVariable(kCase).isEmpty()) {
        // The child: its own simulated HMI, the parent's folders.
        const Case& c = cases[qEnvironmentVariableIntValue(kCase) - 1];
        lq::setProgramFolder(qEnvironmentVariable(kProgram));
        ASSERT_NO_FATAL_FAILURE(ready(c.viaModulo, 2, c.adc));
        page->txtCaminho->setText(qEnvironmentVariable(kOut));
        std::printf("child folders: %s %s\n", qPrintable(folder.path()), qPrintable(out.path()));
        std::fflush(stdout);
        lqtest::PumpProbe probe(sim, main);
        probe.state().action = [this, &c](int) {
            if (page->lblNDJ->text() == c.killAt) ::kill(::getpid(), SIGKILL);
        };
        page->cmdGerar_Click();
        ADD_FAILURE() << "the download ended before " << c.killAt;
        return;
    }
    for (int i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.killAt);
        QTemporaryDir into;
        const QString dest = into.path() + "/";
        const lqtest::ChildRun run = lqtest::RunThisTestInChild(
            {{kProgram, folder.path()}, {kOut, dest}, {kCase, QString::number(i + 1)}});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.status, QProcess::CrashExit) << run.out.toStdString();
        // The child's own folders, left behind by the kill.
        const qsizetype at = run.out.indexOf("child folders: ");
        if (at >= 0)
            for (const QString& d : run.out.mid(at + 15).section('\n', 0, 0).split(' ', Qt::SkipEmptyParts))
                QDir(d).removeRecursively();

        const QString stampText = stamp();
        const QStringList work = QDir(folder.path()).entryList({QString(c.csv) + "*", QString(c.kry) + "*"}, QDir::Files);
        EXPECT_EQ(work, QStringList{c.csv + stampText + "_PARTIAL.csv"});
        EXPECT_EQ(QFileInfo(folder.path() + "/" + c.csv + stampText + "_PARTIAL.csv").size(), 0);
        const QString partialZip = "FILES_" + stampText + "_End9_PARTIAL.zip";
        EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden), QStringList{partialZip});
        EXPECT_TRUE(ZipEntries(dest + partialZip).empty());

        // Downloaded again: whole, under the next free names; the marked files stay.
        ASSERT_NO_FATAL_FAILURE(ready(c.viaModulo, 2, c.adc));
        page->txtCaminho->setText(dest);
        page->cmdGerar_Click();
        EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Download successful. Please press Restore."});
        const QString csv = folder.path() + "/" + c.csv + stampText + "_2.csv";
        EXPECT_EQ(ReadAll(csv), c.adc ? ExpectedAdcCsv(2) : ExpectedBankCsv(2, '.'));
        EXPECT_EQ(QDir(dest).entryList(QDir::Files, QDir::Name),
                  (QStringList{"FILES_" + stampText + "_End9_2.zip", partialZip}));
        const auto entries = ZipEntries(dest + "FILES_" + stampText + "_End9_2.zip");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, (c.kry + stampText + "_2.kry").toStdString());
        EXPECT_EQ(entries[0].bytes, Encrypted(csv));
        EXPECT_EQ(QFileInfo(folder.path() + "/" + c.csv + stampText + "_PARTIAL.csv").size(), 0);
        delete page.data();
        main->cmdAtivar_Click();  // Disconnect, for the next case
    }
}

// Two downloads in one clock second: the first archive and files stay as they were; the
// second takes "_2" names.
TEST_F(RamDownload, SecondDownloadInTheSameSecond) {
    ASSERT_NO_FATAL_FAILURE(ready(false, 1, true));
    page->cmdGerar_Click();
    const QByteArray first = ReadAll(archive());
    const QByteArray firstCsv = ReadAll(work("ADC_", ".csv"));
    ASSERT_FALSE(first.isEmpty());
    memory->setControl(1, 0);
    memory->tick();  // the data moved
    memory->setControl(1, 0x0060);
    dialogs->clear();
    page->cmdGerar_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Download successful. Please press Restore."});
    EXPECT_EQ(ReadAll(archive()), first);
    EXPECT_EQ(ReadAll(work("ADC_", ".csv")), firstCsv);
    EXPECT_EQ(outFiles().size(), 2);
    const auto entries = ZipEntries(archive("_2"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, QFileInfo(work("FILE_1_", ".kry", "_2")).fileName().toStdString());
    EXPECT_NE(ReadAll(work("ADC_", ".csv", "_2")), firstCsv);
}

// The temporaries a killed download left (its archive's in the output folder, its working
// files' in the program folder) go at the next download; marked files and the user's stay.
TEST_F(RamDownload, KilledDownloadsTemporariesGoAtTheNext) {
    const QString old = "2024_01_02_03_04_05";
    const QStringList leftovers = {outDir() + "FILES_" + old + "_End9_PARTIAL.zip.tmp",
                                   folder.path() + "/ADC_" + old + "_PARTIAL.csv.tmp",
                                   folder.path() + "/RAM_Bank_" + old + "_2_PARTIAL.csv.2.tmp",
                                   folder.path() + "/FILE_1_" + old + "_PARTIAL.kry.tmp"};
    const QStringList kept = {outDir() + "FILES_" + old + "_End9_PARTIAL.zip",
                              outDir() + "FILES_" + old + "_End9.zip.tmp",
                              outDir() + "mine.zip.tmp",
                              folder.path() + "/ADC_" + old + "_PARTIAL.csv",
                              folder.path() + "/ADC_notes.csv.tmp",
                              folder.path() + "/FILE_3_" + old + "_PARTIAL.kry.tmp"};
    for (const QString& f : leftovers + kept) lqtest::writeFile(f, "some bytes");
    ASSERT_NO_FATAL_FAILURE(ready(false, 1, true));
    page->cmdGerar_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Download successful. Please press Restore."});
    for (const QString& f : leftovers) EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
    for (const QString& f : kept) EXPECT_EQ(ReadAll(f), QByteArray("some bytes")) << f.toStdString();
    EXPECT_EQ(ZipEntries(archive()).size(), 1u);
}

TEST_F(RamDownload, ChecksBeforeAnything) {
    ASSERT_NO_FATAL_FAILURE(ready(false, 1, true));
    page->txtCaminho->setText("");
    page->cmdGerar_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Select database path"});
    EXPECT_EQ(dialogs->shown[0].title, "Tessarin");
    page->txtCaminho->setText(outDir());
    page->txtMMEnd->setText("");
    dialogs->clear();
    page->cmdGerar_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Please type the MM address."});
    EXPECT_EQ(dialogs->shown[0].title, "Warning");
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_TRUE(main->Configu.field("LOG Path").isEmpty());
    EXPECT_TRUE(page->cmdGerar->isEnabled());
}

// The close box does nothing while a download runs.
TEST_F(RamDownload, CloseDuringADownloadIsIgnored) {
    ASSERT_NO_FATAL_FAILURE(ready(false, 1, false));
    lqtest::PumpProbe probe(sim, main);
    probe.state().action = [&](int pass) {
        if (pass == 3) page->close();
    };
    page->cmdGerar_Click();
    EXPECT_FALSE(page->isClosed());
    EXPECT_EQ(page->lblNDJ->text(), "Done.");
    page->close();
    EXPECT_TRUE(page->isClosed());
}

}  // namespace
