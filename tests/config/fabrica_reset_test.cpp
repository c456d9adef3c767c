// Resets of the HMI and the modules from the factory page: requests, pauses, results.
#include "fabrica_fixture.h"

#include <QCheckBox>

using namespace fabricatest;
using lq::MsgIcon;

namespace {

// Every test starts connected with the factory page loaded and the log, messages and notes
// cleared. Modules 1 to 3 use mask registers 228 to 230 and guard pairs 231/232, 233/234 and
// 235/236; the HMI's guard pair is 237/238.
class FabricaReset : public FabricaTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FabricaTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(openConnected());
    }
    // Sets the text without a pick from the list, so choosing a module reads nothing.
    void module(const char* text) { page->cboResetModulo->setEditText(QString::fromLatin1(text)); }
    void check(std::initializer_list<QCheckBox*> boxes) {
        // Every reset box is cleared first, so after a call exactly the given boxes are ticked;
        // Device is one of them.
        for (QCheckBox* c : page->findChildren<QCheckBox*>())
            if (c->objectName().startsWith("chkReset"))
                c->setChecked(false);
        for (QCheckBox* c : boxes)
            c->setChecked(true);
    }
    // After any command, done or refused, the three buttons are enabled again and the status line
    // is empty.
    void expectIdle() {
        EXPECT_TRUE(page->cmdSave->isEnabled());
        EXPECT_TRUE(page->cmdResetIhm->isEnabled());
        EXPECT_TRUE(page->cmdResetModulo->isEnabled());
        EXPECT_EQ(page->lblWait->text(), "");
    }
    void expectInformation() {
        for (const auto& s : dialogs->shown) {
            EXPECT_EQ(s.title, "Tessarin");
            EXPECT_EQ(s.icon, MsgIcon::Information);
        }
    }
};

TEST_F(FabricaReset, OneModuleWithDeviceTrendAndAverage) {
    module("2");
    check({page->chkResetDevice, page->chkResetTgA, page->chkResetAverage});
    page->cmdResetModulo->click();
    const auto log = sim.requests();
    ASSERT_FALSE(log.empty());
    // Pins the first request down to its raw bytes as sent.
    EXPECT_EQ(log[0].raw, (std::vector<uint8_t>{0x01, 0x06, 0x00, 0xE5, 0x00, 0x88, 0x98, 0x5B}));
    // Mask 136 is TgA's 8 plus Average's 128; Device adds the guard pair, then comes one 5000 ms
    // pause and a read-back of the mask and the first guard word.
    EXPECT_EQ(sequence(), "W229=136 W233=" + G1() + " W234=" + G2() + " P5000 R229/1 R233/1");
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Reset succesfully MM2"});
    expectInformation();
    // While the result box is up, the status line shows the result and all three buttons are
    // disabled.
    EXPECT_EQ(noting->notes, QStringList{"Reset succesfully MM2 ---"});
    expectIdle();
    // The check boxes and the module text stay as the user left them.
    EXPECT_TRUE(page->chkResetDevice->isChecked());
    EXPECT_EQ(page->cboResetModulo->currentText(), "2");
}

TEST_F(FabricaReset, AllModulesWithoutDeviceOneAfterTheOther) {
    module("Todos");
    check({page->chkResetCapA});
    page->cmdResetModulo_Click();
    EXPECT_EQ(sequence(), "W228=1 P5000 R228/1 R231/1 W229=1 P5000 R229/1 R233/1 W230=1 P5000 R230/1 R235/1");
    EXPECT_EQ(dialogs->messages(),
              (std::vector<QString>{"Reset succesfully MM1", "Reset succesfully MM2", "Reset succesfully MM3"}));
    EXPECT_EQ(noting->notes, (QStringList{"Reset succesfully MM1 ---", "Reset succesfully MM2 ---",
                                          "Reset succesfully MM3 ---"}));
    expectInformation();
    expectIdle();
}

TEST_F(FabricaReset, EachBoxHasItsBitOfTheMask) {
    module("1");
    // The bit each box sets in module 1's mask at 228; Device has no bit.
    const std::pair<QCheckBox*, int> cases[] = {
        {page->chkResetCapA, 1}, {page->chkResetCapB, 2},  {page->chkResetCapC, 4},    {page->chkResetTgA, 8},
        {page->chkResetTgB, 16}, {page->chkResetTgC, 32},  {page->chkResetAverage, 128},
    };
    for (const auto& [box, bit] : cases) {
        SCOPED_TRACE(box->objectName().toStdString());
        check({box});
        clearWire();
        page->cmdResetModulo->click();
        EXPECT_EQ(sequence(), "W228=" + std::to_string(bit) + " P5000 R228/1 R231/1");
    }
    // All of them, and "Device" alone: the mask is written also when it is 0.
    check({page->chkResetCapA, page->chkResetCapB, page->chkResetCapC, page->chkResetTgA, page->chkResetTgB,
           page->chkResetTgC, page->chkResetAverage});
    clearWire();
    page->cmdResetModulo->click();
    // All seven boxes together give 1+2+4+8+16+32+128 = 191.
    EXPECT_EQ(sequence(), "W228=191 P5000 R228/1 R231/1");
    check({page->chkResetDevice});
    module("3");
    clearWire();
    page->cmdResetModulo->click();
    // Device alone still writes a mask of 0 before module 3's guard pair at 235/236.
    EXPECT_EQ(sequence(), "W230=0 W235=" + G1() + " W236=" + G2() + " P5000 R230/1 R235/1");
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Reset succesfully MM3"});
}

TEST_F(FabricaReset, AFailedWriteSkipsThePauseAndTheReadsOfItsModuleOnly) {
    module("Todos");
    check({page->chkResetDevice, page->chkResetTgB});
    setRetries(2);
    // Every write to 229 fails: with two tries module 2's mask goes twice and its guard pair is
    // still written, but no pause or read-back follows for it, while modules 1 and 3 run normally.
    sim.addFault({6, 229, 229}, {hmisim::FaultKind::BadCrc});
    page->cmdResetModulo->click();
    EXPECT_EQ(sequence(), "W228=16 W231=" + G1() + " W232=" + G2() + " P5000 R228/1 R231/1" +
                              " W229=16 W229=16 W233=" + G1() + " W234=" + G2() +
                              " W230=16 W235=" + G1() + " W236=" + G2() + " P5000 R230/1 R235/1");
    EXPECT_EQ(dialogs->messages(), (std::vector<QString>{"Reset succesfully MM1", "Reset not succesfully MM2",
                                                          "Reset succesfully MM3"}));
    expectInformation();
    expectIdle();

    // A guard write failing counts the same.
    sim.clearFaults();
    // A failing second guard word is likewise tried twice and skips the pause and the reads.
    sim.addFault({6, 234, 234}, {hmisim::FaultKind::BadCrc});
    module("2");
    clearWire();
    page->cmdResetModulo->click();
    EXPECT_EQ(sequence(), "W229=16 W233=" + G1() + " W234=" + G2() + " W234=" + G2());
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Reset not succesfully MM2"});
}

TEST_F(FabricaReset, WhatIsReadBackDecides) {
    module("2");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool device;
        const char* after;  // the requests after the pause
        bool done;
    };
    // The page's pause is 5000 ms of simulated clock, so a module that needs 5000 ms is done and
    // one that needs 5001 is not; a failed read is retried five times and ends the read-back
    // there.
    const Case cases[] = {
        {"module never done", [this] { resets->setModuleMs(hmisim::DeviceResets::kNever); }, false,
         "R229/1 R233/1", false},
        {"module done just in time", [this] { resets->setModuleMs(5000); }, true, "R229/1 R233/1", true},
        {"module a little too slow", [this] { resets->setModuleMs(5001); }, true, "R229/1 R233/1", false},
        {"guard register left set without Device", [this] { sim.setReg(233, 7); }, false, "R229/1 R233/1", false},
        // The device took another first word: the pair stays as written.
        {"wrong guard word",
         [this] {
             // A handler on register 233 stores each written value with its low bit flipped, so
             // the first guard word reads back different from what was written.
             sim.withDevice([](hmisim::Device& d) {
                 d.addRange({233, 233, {}, [](hmisim::Device& dv, uint16_t r, uint16_t v) -> uint8_t {
                                 dv.store(r, uint16_t(v ^ 1));
                                 return 0;
                             },
                             "first guard word changed"});
             });
         },
         true, "R229/1 R233/1", false},
        {"failed read of the mask",
         [this] { sim.addFault({3, 229, 229}, {hmisim::FaultKind::BadCrc}); }, false,
         "R229/1 R229/1 R229/1 R229/1 R229/1", false},
        {"failed read of the guard register",
         [this] { sim.addFault({3, 233, 233}, {hmisim::FaultKind::BadCrc}); }, false,
         "R229/1 R233/1 R233/1 R233/1 R233/1 R233/1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        // The work the modules still had from the case before is done.
        clockMs += 100000;
        // Reads registers 228 to 236 on the device itself, off the wire, after the clock jump and
        // before they are zeroed.
        sim.withDevice([](hmisim::Device& d) {
            for (uint16_t r = 228; r <= 236; ++r)
                d.read(r);
        });
        // Zeroes 229 to 235, module 2's mask and guard pair among them, so each case starts from
        // the same registers.
        sim.setRegs(229, {0, 0, 0, 0, 0, 0, 0});
        resets->setModuleMs(0);
        c.arrange();
        // TgC is bit 32, so the mask written to 229 is 32 in every case.
        check(c.device ? std::initializer_list<QCheckBox*>{page->chkResetTgC, page->chkResetDevice}
                       : std::initializer_list<QCheckBox*>{page->chkResetTgC});
        clearWire();
        page->cmdResetModulo->click();
        const std::string s = sequence();
        // 6 is the length of "P5000 "; e.g. "W229=32 P5000 R229/1 R233/1" leaves "R229/1 R233/1".
        EXPECT_EQ(s.substr(s.find("P5000 ") + 6), c.after);
        EXPECT_EQ(dialogs->messages(), std::vector<QString>{c.done ? "Reset succesfully MM2"
                                                                   : "Reset not succesfully MM2"});
        expectIdle();
    }
}

TEST_F(FabricaReset, NothingCheckedOrAModuleTextOutsideTheList) {
    // With nothing ticked the warning comes even for "x", a text outside the list, so the empty
    // ticks are caught before the module text matters; the status line keeps what it had.
    for (const char* text : {"1", "Todos", "x"}) {
        SCOPED_TRACE(text);
        module(text);
        check({});
        page->lblWait->setText("as before");
        page->cmdResetModulo->click();
        EXPECT_EQ(sim.requestCount(), 0u);
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].text, "Please check any command.");
        EXPECT_EQ(dialogs->shown[0].title, "");
        EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
        EXPECT_EQ(page->lblWait->text(), "as before");
        dialogs->clear();
    }
    page->lblWait->clear();
    // Typed texts that are not entries: nothing sent, no box, the page idle again.
    check({page->chkResetDevice, page->chkResetAverage});
    // Only exact entries name a module: a trailing space, lower case, a number past 3, an empty
    // text and a leading zero are all dropped without a message or a pause.
    for (const char* text : {"2 ", "todos", "4", "", "02"}) {
        SCOPED_TRACE(text);
        // Typed through the edit field, as the user would, rather than set on the combo.
        page->cboResetModulo->lineEdit()->clear();
        typeKeys(page->cboResetModulo->lineEdit(), text);
        clearWire();
        page->cmdResetModulo->click();
        EXPECT_EQ(sim.requestCount(), 0u);
        EXPECT_TRUE(dialogs->shown.empty());
        EXPECT_TRUE(sleeps.empty());
        expectIdle();
    }
}

TEST_F(FabricaReset, NotConnectedEveryModuleReportsNotDoneWithoutAPause) {
    // cmdAtivar_Click while connected disconnects; its caption back at Connect confirms it.
    main->cmdAtivar_Click();  // disconnect
    ASSERT_EQ(main->cmdAtivar->text(), "Connect");
    module("Todos");
    check({page->chkResetCapB, page->chkResetDevice});
    clearWire();
    // No request and no pause, yet one result box per module, each saying not done.
    page->cmdResetModulo->click();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(dialogs->messages(), (std::vector<QString>{"Reset not succesfully MM1", "Reset not succesfully MM2",
                                                          "Reset not succesfully MM3"}));
    page->cmdResetIhm->click();
    EXPECT_EQ(dialogs->messages().back(), "Reset not succesfully HMI");
    expectIdle();
}

TEST_F(FabricaReset, TheHmiResetWritesTheGuardPair) {
    page->cmdResetIhm->click();
    // The HMI reset is only its guard pair, with no mask, pause or read-back; the simulated HMI
    // counts it as one reset.
    EXPECT_EQ(sequence(), "W237=" + G1() + " W238=" + G2());
    EXPECT_EQ(resets->hmiResets(), 1);
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Reset succesfully HMI"});
    expectInformation();
    EXPECT_EQ(noting->notes, QStringList{"Reset succesfully HMI ---"});
    expectIdle();

    // The first write failing: the second still goes.
    sim.addFault({6, 237, 237}, {hmisim::FaultKind::BadCrc});
    setRetries(2);
    clearWire();
    page->cmdResetIhm_Click();
    // With two tries the failed first word goes twice and the second word still follows; the reset
    // is reported not done.
    EXPECT_EQ(sequence(), "W237=" + G1() + " W237=" + G1() + " W238=" + G2());
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Reset not succesfully HMI"});
    expectInformation();
    expectIdle();
}

TEST_F(FabricaReset, TheHmiGoesSilentAfterItsResetAndThePageSaysSoOnItsNextActivation) {
    // After a reset the simulated HMI stays silent for 60000 ms of its clock, which only the
    // page's pauses move.
    resets->setHmiSilentMs(60000);
    setRetries(1);
    patientLine();
    page->cmdResetIhm->click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Reset succesfully HMI"});
    // The silent read is the subject: it fails on the short time-out.
    lineTimeout(kTimeoutMs);
    activatePage();
    EXPECT_EQ(dialogs->messages().back(), "Error reading QV-HMI");
}

TEST_F(FabricaReset, OneCommandAtATimeAndAClosedPageStops) {
    // Clicks queued while a reset pumps are dropped.
    module("1");
    check({page->chkResetAverage});
    // Queued calls run inside the reset's event pump; the save and both resets they try are
    // dropped, so only module 1's requests, mask 128, reach the wire.
    QMetaObject::invokeMethod(
        page.data(),
        [this] {
            page->cmdSave_Click();
            page->cmdResetIhm_Click();
            page->cmdResetModulo_Click();
        },
        Qt::QueuedConnection);
    page->cmdResetModulo->click();
    EXPECT_EQ(sequence(), "W228=128 P5000 R228/1 R231/1");
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Reset succesfully MM1"});
    // A module reset queued during the HMI reset is dropped the same way.
    QMetaObject::invokeMethod(page.data(), [this] { page->cmdResetModulo_Click(); }, Qt::QueuedConnection);
    clearWire();
    page->cmdResetIhm->click();
    EXPECT_EQ(sequence(), "W237=" + G1() + " W238=" + G2());

    // Closed during the first pump: nothing is sent and nothing shown.
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        clearWire();
        // The close is queued so it runs in the command's first pump, before any request goes.
        QMetaObject::invokeMethod(page.data(), [this] { page->close(); }, Qt::QueuedConnection);
        if (which == 0)
            page->cmdResetIhm_Click();
        else
            page->cmdResetModulo_Click();
        EXPECT_EQ(sim.requestCount(), 0u);
        EXPECT_TRUE(dialogs->shown.empty());
        // The page is deleted and a fresh one loaded, with Average ticked, for the next round.
        delete page.data();
        openPage();
        check({page->chkResetAverage});
        clearWire();
    }
}

// The guard words are the Config.mdb fields "Reset Guard 1" and "Reset Guard 2", read at
// each reset; a value that is not a 16-bit number is refused before anything is sent.
TEST_F(FabricaReset, TheGuardWordsComeFromConfigMdb) {
    ASSERT_TRUE(main->Configu.isOpen());
    // The fixture's Config.mdb holds the same words that G1 and G2 give.
    EXPECT_EQ(main->Configu.field("Reset Guard 1"), QString::fromStdString(G1()));
    EXPECT_EQ(main->Configu.field("Reset Guard 2"), QString::fromStdString(G2()));
    // 4660 plain, and " 0xBEEF" with a leading space, which reads as 48879; both are accepted.
    ASSERT_TRUE(main->Configu.setFields({{"Reset Guard 1", "4660"}, {"Reset Guard 2", " 0xBEEF"}}));
    page->cmdResetIhm->click();
    EXPECT_EQ(sequence(), "W237=4660 W238=48879");
    EXPECT_EQ(resets->hmiResets(), 0);  // the simulated HMI keeps its own words
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Reset succesfully HMI"});

    clearWire();
    module("2");
    check({page->chkResetDevice});
    page->cmdResetModulo->click();
    // A wrong pair stays as written in the module: its read-back says so.
    EXPECT_EQ(sequence(), "W229=0 W233=4660 W234=48879 P5000 R229/1 R233/1");
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Reset not succesfully MM2"});

    struct Bad {
        const char* field;
        const char* value;
    };
    // Out of range, not a number, empty, signed, fractional, too wide after a prefix and a doubled
    // prefix: each is refused.
    const Bad bad[] = {{"Reset Guard 1", "65536"}, {"Reset Guard 2", "abc"}, {"Reset Guard 1", ""},
                       {"Reset Guard 2", "-1"},    {"Reset Guard 1", "12.5"}, {"Reset Guard 2", "&H1FFFF"},
                       {"Reset Guard 1", "0x0x5A17"}, {"Reset Guard 2", "&H0xC3E8"}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(std::string(b.field) + "=" + b.value);
        // Both fields are set back to good values first, so only the field under test is wrong.
        ASSERT_TRUE(main->Configu.setFields({{"Reset Guard 1", "4660"}, {"Reset Guard 2", "48879"}}));
        ASSERT_TRUE(main->Configu.setField(b.field, b.value));
        for (int which = 0; which < 2; ++which) {
            clearWire();
            if (which == 0)
                page->cmdResetIhm->click();
            else
                page->cmdResetModulo->click();
            EXPECT_EQ(sim.requestCount(), 0u);
            ASSERT_EQ(dialogs->shown.size(), 1u);
            // The warning names the bad field and says the value must be 16-bit; both buttons
            // refuse before sending anything.
            EXPECT_TRUE(dialogs->shown[0].text.contains(b.field)) << dialogs->shown[0].text.toStdString();
            EXPECT_TRUE(dialogs->shown[0].text.contains("16-bit"));
            EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
            expectIdle();
        }
    }
    // Without "Device" the guard words are not needed.
    clearWire();
    check({page->chkResetAverage});
    page->cmdResetModulo->click();
    // The last bad value, "&H0xC3E8" in Reset Guard 2, is still stored, yet the reset goes, since
    // no guard word is written.
    EXPECT_EQ(sequence(), "W229=128 P5000 R229/1 R233/1");

    // Back to the defaults: the module resets.
    ASSERT_TRUE(main->Configu.setFields({{"Reset Guard 1", QString::fromStdString(G1())},
                                         {"Reset Guard 2", QString::fromStdString(G2())}}));
    // The wrong pair written earlier is still in 233/234; it is zeroed before the default pair is
    // written and read back.
    sim.setRegs(233, {0, 0});
    clearWire();
    check({page->chkResetDevice});
    page->cmdResetModulo->click();
    EXPECT_EQ(sequence(), "W229=0 W233=" + G1() + " W234=" + G2() + " P5000 R229/1 R233/1");
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Reset succesfully MM2"});
}

// A guard word is decimal digits, or hexadecimal digits after one prefix "0x" or "&H";
// anything else is refused as a whole.
TEST(PalavraGuarda, Texts) {
    struct Case {
        const char* text;
        std::optional<uint16_t> word;
    };
    // Surrounding spaces, leading zeros and either prefix in any case are accepted; a sign, an
    // inner space, a doubled or mixed prefix, hex digits without a prefix, a value past 65535 and
    // non-ASCII digits are refused.
    const Case cases[] = {
        {"23063", 23063},     {"0x5A17", 0x5A17},  {"0X5a17", 0x5A17},  {"&H5A17", 0x5A17},
        {"&hc3e8", 0xC3E8},   {" 50152 ", 50152},  {"0", 0},            {"65535", 65535},
        {"0xFFFF", 0xFFFF},   {"&H0000FFFF", 0xFFFF}, {"007", 7},
        {"0x0x5A17", {}},     {"&H0x5A17", {}},    {"0x&H5A17", {}},    {"&H&H5A17", {}},
        {"0x", {}},           {"&H", {}},          {"", {}},            {"   ", {}},
        {"65536", {}},        {"0x10000", {}},     {"&H1FFFF", {}},     {"-1", {}},
        {"+5", {}},           {"0x+5A", {}},       {"0x-1", {}},        {"12.5", {}},
        {"5A17", {}},         {"0x5A 17", {}},     {"0x 5A17", {}},     {"1 2", {}},
        {"0xG1", {}},         {"abc", {}},         {"99999999999999999999", {}},
        {"\u0661\u0662", {}},  // Arabic-Indic digits
    };
    for (const Case& c : cases) {
        // Decoded as UTF-8 so the Arabic-Indic case reaches the parser as those two characters.
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(lq::PalavraGuarda(text), c.word);
    }
}

TEST_F(FabricaReset, ClosedBeforeAResultBoxNothingMoreIsShown) {
    module("Todos");
    check({page->chkResetAverage});
    // The pump before the first result box: the page is closed there.
    int pumps = 0;
    // Requeues itself each pump until the status line starts with "Reset", as it does when a
    // result box is due, then closes the page once.
    std::function<void()> watch = [&] {
        if (!page)
            return;
        if (!page->lblWait->text().startsWith("Reset")) {
            QMetaObject::invokeMethod(page.data(), watch, Qt::QueuedConnection);
            return;
        }
        ++pumps;
        page->close();
    };
    QMetaObject::invokeMethod(page.data(), watch, Qt::QueuedConnection);
    page->cmdResetModulo_Click();
    EXPECT_EQ(pumps, 1);
    // Three pauses: all three modules were reset before the first result box was due, and no box
    // is shown after the close.
    EXPECT_EQ(sleeps.size(), 3u);  // the modules had all been reset
    EXPECT_TRUE(dialogs->shown.empty());
}

}  // namespace
