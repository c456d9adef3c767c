// A download killed mid-read (kill -9 of the whole program): the rows read (and, through the
// HMI, confirmed) before stay in Lindqvar.mdb, the LOG or bank table keeps the mark that it
// is cut, and a resume from the next record or sample completes the table once.
#include "logdb_fixture.h"

#include "common/LocaleChild.h"
#include "common/PumpProbe.h"
#include "downloads/LeBanco.h"

#include <hmisim/Banks.h>

#include <csignal>
#include <set>
#include <unistd.h>

using namespace lqtest;

namespace {

constexpr const char* kChildDb = "LQ_CRASH_DB";
constexpr const char* kChildKind = "LQ_CRASH_KIND";
constexpr const char* kChildAt = "LQ_CRASH_AT";

class CrashMidRead : public LogReaderBase {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LogReaderBase::SetUp());
        uint32_t at = hmisim::kLogFirst;
        for (int i = 0; i < kRecords; ++i) at = write(at, entry(1 + i % 3, uint8_t(i)));
        writeEnd(at);
        hmisim::addBankWindows(sim);
        // Module m's sample s: I3Med s / 100, ISxMed m.
        for (int m : {1, 2})
            hmisim::fillHmiBank(sim, false, m, [m](int s) {
                return hmisim::bankRecord({0, 0, uint16_t(s), uint16_t(1000 * m), 0, 0, 0});
            });
        sim.setReg(hmisim::kRegSelModulo, 1);
    }
    // Set 1's reference bank as read "Via QV-MM" (no selection), or set 2's through the HMI.
    lq::BankResult readBank(const QString& sample, bool viaHmi) {
        QCheckBox chk;
        chk.setChecked(true);
        QLineEdit box(sample);
        lq::BankPage page{lblTexto2.get(), Retries, db};
        if (viaHmi) {
            sim.setReg(hmisim::kRegSelModulo, 2);
            page.selecao = lq::JanelaModulo(2, 0, {}, true);
        }
        return lq::LeBanco(page, lq::BankOf(viaHmi ? 2 : 1, false, &chk, &box));
    }
    // The child: reads into the parent's database and kills itself (SIGKILL) at the pump
    // that follows the progress text `at`; through the HMI, the HMI restarts quietly at the
    // pump after page 427 (sample 2135) and serves module 1 from then on.
    void runChild() {
        db.close();
        QString error;
        ASSERT_TRUE(db.open(qEnvironmentVariable(kChildDb), &error)) << error.toStdString();
        ASSERT_NO_FATAL_FAILURE(connectQuiet());
        PumpProbe probe(sim, main);
        const QString at = qEnvironmentVariable(kChildAt);
        const QString kind = qEnvironmentVariable(kChildKind);
        probe.state().action = [this, at](int) {
            if (lblTexto2->text() == "Reading Reference Bank 2... 2135") sim.setReg(hmisim::kRegSelModulo, 1);
            if (lblTexto2->text() == at) ::kill(::getpid(), SIGKILL);
        };
        if (kind == "log")
            download();
        else
            readBank("1", kind == "bank via the HMI");
        ADD_FAILURE() << "the read ended before " << at.toStdString();
    }

    static constexpr int kRecords = 30;
};

}  // namespace

TEST_F(CrashMidRead, RowsBeforeTheKillStayAndAResumeCompletesTheTable) {
    if (!qEnvironmentVariable(kChildDb).isEmpty()) return runChild();
    struct Case {
        const char* kind;
        const char* killAt;  // the progress text of the record or page being read
        size_t stored;       // rows committed before it
        const char* resume;  // the next record or sample
        size_t total;
    };
    // Through the HMI the selection was last confirmed after page 420 (sample 2100): what was
    // read after it, some of it module 1's, was never stored.
    const Case cases[] = {
        {"log", "Lendo LOG de Eventos... 26", 25, "26", size_t(kRecords)},
        {"bank", "Reading Reference Bank 1... 2135", 2130, "2131", 2600},
        {"bank via the HMI", "Reading Reference Bank 2... 2180", 2100, "2101", 2600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        db.close();
        const ChildRun run = RunThisTestInChild({{kChildDb, dbPath}, {kChildKind, c.kind}, {kChildAt, c.killAt}});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.status, QProcess::CrashExit) << run.out.toStdString();

        // The next opening finds what was committed.
        QString error;
        ASSERT_TRUE(db.open(dbPath, &error)) << error.toStdString();
        const bool viaHmi = c.kind == std::string("bank via the HMI");
        const QString table = c.kind == std::string("log") ? "LOG" : viaHmi ? "RefBankC2" : "RefBankC1";
        EXPECT_EQ(readTable(dbPath, table).size(), c.stored);
        // The killed read left its table marked cut; the read that completes it marks it whole.
        const auto state = [&] {
            const auto marks = readTable(dbPath, "BankState");
            return marks.empty() ? QString("none") : marks.back().at("State").toString();
        };
        EXPECT_EQ(state(), QString("cut"));

        if (!main->PortaAberta) {
            ASSERT_NO_FATAL_FAILURE(connectQuiet());
        }
        if (table == "LOG") {
            txtAmLOG->setText(c.resume);
            txtAmLOG->setEnabled(true);
            EXPECT_EQ(download().outcome, lq::LogOutcome::Ended);
        } else {
            EXPECT_EQ(readBank(c.resume, viaHmi).outcome, lq::BankOutcome::Done);
        }
        EXPECT_EQ(state(), QString("whole"));
        const auto rows = readTable(dbPath, table);
        ASSERT_EQ(rows.size(), c.total);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (table == "LOG") {
                EXPECT_EQ(rows[i].at("_Time").toString(), QString::asprintf("14:05:%02d", int(i)));
            } else {
                EXPECT_EQ(rows[i].at("Index").toInt(), 1 + int(i));
                EXPECT_DOUBLE_EQ(rows[i].at("I3Med").toDouble(), (1 + int(i)) / 100.0);
                EXPECT_DOUBLE_EQ(rows[i].at("ISxMed").toDouble(), viaHmi ? 2.0 : 1.0);
            }
            if (HasFailure()) break;
        }
    }
}
