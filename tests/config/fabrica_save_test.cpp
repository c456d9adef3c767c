// The factory page's save: one function-06 write per value, past failures, one message.
#include "fabrica_fixture.h"
#include "common/LocaleChild.h"

#include <QCheckBox>
#include <QLocale>
#include <array>

using namespace fabricatest;
using lq::MsgIcon;

namespace {

const std::vector<Write> kFirstFive = {{198, 64}, {199, 32}, {124, 1}, {125, 0}, {126, 1}};

// The parameters of set k as the boxes show them (xa, xb, ya, dmax) written to set k.
std::vector<Write> withSet(std::vector<Write> w, int k, std::array<int, 4> v) {
    const int xa = 214 + 3 * k;
    w.insert(w.end(), {{xa, v[0]}, {xa + 1, v[1]}, {xa + 2, v[2]}, {213 + k, v[3]}});
    return w;
}
constexpr std::array<int, 4> kSet1 = {101, 102, 103, 11};

struct SetCase {
    const char* text;
    bool typed;
    std::vector<Write> writes;  // none: refused with "Error reading QV-HMI"
};

TEST_F(FabricaTest, SaveWritesOneValueAtATimeForTheSetText) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    const SetCase cases[] = {
        {"2", false, withSet(kFirstFive, 2, {201, 202, 203, 12})},
        // "Todos" shows set 1 and writes it to every set.
        {"Todos", false, withSet(withSet(withSet(kFirstFive, 1, kSet1), 2, kSet1), 3, kSet1)},
        {"1", false, withSet(kFirstFive, 1, kSet1)},
        // Typed over set 1's values: the boxes were not read for set 3, nothing goes.
        {"3", true, {}},
        {"4", true, kFirstFive},
        {"todos", true, kFirstFive},
        {"", true, kFirstFive},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.text);
        page->cboCalculoTng->setCurrentIndex(page->cboCalculoTng->findText("1"));
        page->cboCalculoTng_Click();
        if (c.typed) {
            page->cboCalculoTng->lineEdit()->clear();
            typeKeys(page->cboCalculoTng->lineEdit(), c.text);
        } else {
            page->cboCalculoTng->setCurrentIndex(page->cboCalculoTng->findText(c.text));
            page->cboCalculoTng_Click();
        }
        clearWire();
        page->cmdSave->click();
        EXPECT_EQ(writes(), c.writes);
        EXPECT_EQ(sim.requestCount(), c.writes.size());  // nothing read
        ASSERT_EQ(dialogs->shown.size(), 1u);
        if (c.writes.empty()) {
            EXPECT_EQ(dialogs->shown[0].text, "Error reading QV-HMI");
            EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
            EXPECT_EQ(noting->notes, QStringList{" SIM"});  // no "Please Wait..."
            EXPECT_EQ(boxes().mid(2), (QStringList{"101", "102", "103", "11"}));
        } else {
            EXPECT_EQ(dialogs->shown[0].text, "Settings saved succesfully");
            EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Information);
            // The reset buttons stay enabled during a save.
            EXPECT_EQ(noting->notes, QStringList{"Please Wait... -IM"});
        }
        EXPECT_EQ(dialogs->shown[0].title, "Tessarin");
        EXPECT_TRUE(page->cmdSave->isEnabled());
        EXPECT_EQ(page->lblWait->text(), "");
        EXPECT_TRUE(sleeps.empty());
    }
    EXPECT_EQ(sim.regs(214, 12), (std::vector<uint16_t>{11, 11, 11, 101, 102, 103, 101, 102, 103, 101, 102, 103}));
}

TEST_F(FabricaTest, AFailedWriteDoesNotStopTheSave) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    sim.addFault({6, 124, 124}, {hmisim::FaultKind::BadCrc});
    page->cmdSave_Click();
    std::vector<Write> expected = {{198, 64}, {199, 32}};
    expected.insert(expected.end(), 5, Write{124, 1});  // txtRetry 5
    expected.insert(expected.end(), {{125, 0}, {126, 1}, {217, 101}, {218, 102}, {219, 103}, {214, 11}});
    EXPECT_EQ(writes(), expected);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, "Settings not saved succesfully");
    EXPECT_EQ(dialogs->shown[0].title, "Tessarin");
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Information);
    EXPECT_TRUE(page->cmdSave->isEnabled());
    EXPECT_EQ(page->lblWait->text(), "");

    // The last write failing counts as much; a retry count of 0 sends nothing.
    sim.clearFaults();
    sim.addFault({6, 214, 214}, garbled());
    setRetries(1);
    patientLine();
    clearWire();
    page->cmdSave_Click();
    EXPECT_EQ(writes().size(), 9u);
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings not saved succesfully"});
    setRetries(0);
    clearWire();
    page->cmdSave_Click();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings not saved succesfully"});
}

TEST_F(FabricaTest, NotConnectedTheSaveFailsQuietlyOnTheWire) {
    openPage();
    fill({"1", "2", "3", "4", "5", "6"});
    // The compensation switches were not read: the user sets them first.
    for (lq::ChkCompensacao* c : {page->chkKc1, page->chkKc2, page->chkKc3})
        c->click();
    // Set 1's parameters were not read: typed ones do not go to it.
    page->cmdSave_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Error reading QV-HMI"});
    dialogs->clear();
    page->cboCalculoTng->setCurrentIndex(page->cboCalculoTng->findText("Todos"));
    page->cmdSave_Click();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings not saved succesfully"});
    EXPECT_TRUE(page->cmdSave->isEnabled());
}

TEST_F(FabricaTest, AnEmptyBoxStopsTheSave) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        QStringList texts = {"1", "2", "3", "4", "5", "6"};
        texts[i] = "";
        fill(texts);
        page->lblWait->setText("as before");
        clearWire();
        page->cmdSave_Click();
        EXPECT_EQ(sim.requestCount(), 0u);
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].text, "Please fill in all the fields");
        EXPECT_EQ(dialogs->shown[0].title, "");
        EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
        EXPECT_TRUE(page->cmdSave->isEnabled());
        EXPECT_EQ(page->lblWait->text(), "as before");
    }
    // The parameter boxes are required even when the text names no set.
    fill({"1", "2", "", "", "", ""});
    page->cboCalculoTng->setEditText("none");
    clearWire();
    page->cmdSave_Click();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Please fill in all the fields"});
}

struct BoxCase {
    const char* text;
    int sent;          // -1: refused
    const char* kind;  // start of the refusal's message
};

// Under the C locale of the test runs ("." is the decimal mark).
TEST_F(FabricaTest, BoxTextsAreNumbersThatFitARegisterOrAreRefused) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    const BoxCase cases[] = {
        {"12.5", 12, ""},   {"13.5", 14, ""},     {"0", 0, ""},
        {"65535", 65535, ""}, {" 7 ", 7, ""},      {"0.5", 0, ""},
        {"abc", -1, "Invalid number"},  {"7abc", -1, "Invalid number"}, {" ", -1, "Invalid number"},
        {"&H1F", -1, "Invalid number"}, {"1e3", -1, "Invalid number"},  {"1 2", -1, "Invalid number"},
        {"-1", -1, "Value out of range"}, {"65536", -1, "Value out of range"},
        {"65535.5", -1, "Value out of range"}, {"99999", -1, "Value out of range"},
    };
    QLineEdit* const order[] = {page->txtNAmostrasCap, page->txtNAmostrasTgD, page->txtXa, page->txtXb,
                                page->txtYa, page->txtDmax};
    const int regOf[] = {199, 198, 217, 218, 219, 214};
    for (const BoxCase& c : cases) {
        for (int b = 0; b < 6; ++b) {
            SCOPED_TRACE(std::string(c.text) + " in " + order[b]->objectName().toStdString());
            fill({"1", "2", "3", "4", "5", "6"});
            order[b]->setText(QString::fromLatin1(c.text));
            page->setFocus();
            clearWire();
            page->cmdSave_Click();
            if (c.sent < 0) {
                EXPECT_EQ(sim.requestCount(), 0u);
                ASSERT_EQ(dialogs->shown.size(), 1u);
                EXPECT_TRUE(dialogs->shown[0].text.startsWith(c.kind)) << dialogs->shown[0].text.toStdString();
                EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
                EXPECT_EQ(page->focusWidget(), order[b]);
                EXPECT_TRUE(page->cmdSave->isEnabled());
                EXPECT_EQ(page->lblWait->text(), "");
            } else {
                EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings saved succesfully"});
                EXPECT_EQ(sim.reg(uint16_t(regOf[b])), c.sent);
                EXPECT_EQ(writes().size(), 9u);
            }
        }
    }
}

TEST_F(FabricaTest, CompensationStatesRoundTrip) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    const uint16_t values[][3] = {{0, 1, 2}, {5, 0, 1}, {2, 65535, 0}};
    for (const auto& v : values) {
        SCOPED_TRACE(v[0]);
        sim.setRegs(124, {v[0], v[1], v[2]});
        if (page)
            delete page.data();
        openPage();
        sim.setRegs(124, {9, 9, 9});
        clearWire();
        page->cmdSave_Click();
        EXPECT_EQ(sim.regs(124, 3), (std::vector<uint16_t>{v[0], v[1], v[2]}));
    }
    // A click on a grey box writes what it shows from then on.
    page->chkKc1->click();
    page->chkKc2->click();
    page->cmdSave_Click();
    EXPECT_EQ(sim.regs(124, 3), (std::vector<uint16_t>{1, 1, 0}));
}

// A compensation read that fails at load leaves the switches unknown: a save that changes
// only a sample count is refused until the user sets each switch or the page is opened again.
TEST_F(FabricaTest, ACompensationNotReadIsNeverWritten) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    setRetries(1);
    patientLine();
    sim.addFault({3, 124, 124}, {hmisim::FaultKind::BadCrc}, 1);
    openPage();
    for (lq::ChkCompensacao* c : {page->chkKc1, page->chkKc2, page->chkKc3}) {
        EXPECT_EQ(c->checkState(), Qt::PartiallyChecked);
        EXPECT_TRUE(c->desconhecido());
    }
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(boxes(), (QStringList{"32", "64", "101", "102", "103", "11"}));

    // The line answers; only a sample count changes.
    page->txtNAmostrasCap->setText("48");
    clearWire();
    page->cmdSave_Click();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Please fill in all the fields"});
    EXPECT_EQ(dialogs->shown.at(0).title, "");
    EXPECT_TRUE(page->cmdSave->isEnabled());
    EXPECT_EQ(page->lblWait->text(), "");

    // Two switches set: still refused.
    page->chkKc1->click();  // on
    page->chkKc2->click();
    page->chkKc2->click();  // off
    clearWire();
    page->cmdSave_Click();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Please fill in all the fields"});

    page->chkKc3->click();
    clearWire();
    page->cmdSave_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings saved succesfully"});
    EXPECT_EQ(sim.regs(124, 3), (std::vector<uint16_t>{1, 0, 1}));
    EXPECT_EQ(sim.regs(198, 2), (std::vector<uint16_t>{64, 48}));

    // Opened again with the line answering: the switches show the device's values.
    sim.setRegs(124, {0, 1, 0});
    page->close();
    delete page.data();
    openPage();
    EXPECT_EQ(page->chkKc2->checkState(), Qt::Checked);
    EXPECT_FALSE(page->chkKc1->desconhecido());
    clearWire();
    page->cmdSave_Click();
    EXPECT_EQ(sim.regs(124, 3), (std::vector<uint16_t>{0, 1, 0}));
}

TEST_F(FabricaTest, FiveDigitValuesAreSavedAsShown) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    sim.setRegs(198, {65535, 10000});
    sim.setRegs(217, {54321, 0, 12345});
    sim.setReg(214, 40000);
    openPage();
    EXPECT_EQ(boxes(), (QStringList{"10000", "65535", "54321", "0", "12345", "40000"}));
    sim.setRegs(198, {0, 0, 0, 0, 0});
    sim.setRegs(214, {0, 0, 0, 0, 0, 0});
    page->cmdSave_Click();
    EXPECT_EQ(sim.regs(198, 2), (std::vector<uint16_t>{65535, 10000}));
    EXPECT_EQ(sim.regs(217, 3), (std::vector<uint16_t>{54321, 0, 12345}));
    EXPECT_EQ(sim.reg(214), 40000);
}

TEST_F(FabricaTest, OneCommandAtATime) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    // Clicks queued while the save pumps are dropped.
    QMetaObject::invokeMethod(
        page.data(),
        [this] {
            page->cmdResetIhm->click();
            page->chkResetAverage->setChecked(true);
            page->cmdResetModulo->click();
            page->cmdSave_Click();
        },
        Qt::QueuedConnection);
    page->cmdSave_Click();
    EXPECT_EQ(writes().size(), 9u);
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings saved succesfully"});
    EXPECT_TRUE(sleeps.empty());
    EXPECT_TRUE(page->cmdResetIhm->isEnabled());
}

TEST_F(FabricaTest, ClosedDuringThePumpTheSaveStops) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    main->Timer->setEnabled(false);
    QMetaObject::invokeMethod(page.data(), [this] { page->close(); }, Qt::QueuedConnection);
    page->cmdSave_Click();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_TRUE(main->Timer->enabled());  // its unload ran
}

// The decimal mark of the system locale, in a child process of this test program started
// under each locale (the system locale is read at start).
TEST_F(FabricaTest, BoxTextsUnderOtherLocales) {
    const char* const locales[] = {"en_US.UTF-8", "de_DE.UTF-8"};
    if (lqtest::ChildLocale().isEmpty()) {
        for (const char* locale : locales) {
            SCOPED_TRACE(locale);
            lqtest::RunUnderLocale(locale);
        }
        return;
    }
    const QString locale = lqtest::ChildLocale();
    const bool german = locale.startsWith("de_DE");
    ASSERT_EQ(QLocale::system().decimalPoint(), german ? "," : ".");
    struct Case {
        const char* text;
        int sent;
    };
    const std::vector<Case> cases = german ? std::vector<Case>{{"1,5", 2}, {"12,5", 12}, {"13,5", 14}, {"2,5", 2},
                                                               {"64", 64}}
                                           : std::vector<Case>{{"12.5", 12}, {"13.5", 14}, {"1.5", 2}, {"64", 64}};
    ASSERT_NO_FATAL_FAILURE(openConnected());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fill({"1", "2", "3", "4", "5", QString::fromLatin1(c.text)});
        clearWire();
        page->cmdSave_Click();
        EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings saved succesfully"});
        EXPECT_EQ(sim.reg(214), c.sent);
    }
    // The locale's group separator is never read as a decimal mark: refused, nothing sent.
    const QString grouped = german ? "12.5" : "1,5";
    fill({"1", "2", "3", "4", "5", grouped});
    clearWire();
    page->cmdSave_Click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Invalid number: \"" + grouped + "\""});
    EXPECT_EQ(sim.requestCount(), 0u);
}

}  // namespace
