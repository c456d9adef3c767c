// The advanced page's Save against the simulated HMI: the requests in order, frames byte for
// byte, conversions, refusals and failures.
#include "avancado_fixture.h"
#include "common/LocaleChild.h"

#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <functional>

using namespace lq;
using namespace avancadotest;

namespace {

// Fixture for the Save tests. fillExample types the values that produce the example frames. save
// clears the request log and the dialog record before clicking, so each check sees one save only.
// expectIdle checks the button and the wait label afterwards.
class AvancadoSave : public AvancadoTest {
protected:
    // The values of the example frames, typed over what the activation read.
    void fillExample() {
        // These two indexes are the first two words of the block written at register 0, 00 04 and
        // 00 03 in the example frame.
        av->cboSaidaAnalog->setCurrentIndex(4);  // "4 ... 20 mA"
        av->cboRTD->setCurrentIndex(3);          // "Both ON"
        av->txtIntervalo->setText("300");
        av->txtConstante->setText("99");
        av->txtIFuga->setText(shown("25.6"));
        av->txtHisterese->setText(shown("2.5"));
        // The three Am choices together give the 5 in register 119; the two Troca values, the
        // third Troca and Roll follow as 3, 3, 0, 0 in registers 120 to 123.
        av->cboAm1->setCurrentIndex(1);
        av->cboAm2->setCurrentIndex(0);
        av->cboAm3->setCurrentIndex(1);
        av->cboTroca1->setCurrentIndex(3);
        av->cboTroca2->setCurrentIndex(3);
        av->cboTroca3->setCurrentIndex(0);
        av->cboRoll->setCurrentIndex(0);
        av->txtMinTng->setText(shown("0.25"));
        av->txtMaxTng->setText(shown("1.5"));
        av->txtIFuga2->setText(shown("1.2"));
        av->txtIFuga3->setText("3");
        av->cboSaida->setCurrentIndex(0);
        // With the tangent option, the range boxes scale by 1000, so 0.5 and 1 go out as 500 and
        // 1000 (01 F4 and 03 E8 at register 105).
        av->optTg->setChecked(true);
        av->txtInicial->setText(shown("0.5"));
        av->txtFinal->setText("1");
        // With every box unchecked, the assignment word at register 116 holds only its tangent
        // part, 256.
        for (QCheckBox* c : av->findChildren<QCheckBox*>())
            c->setChecked(false);
    }
    void save() {
        sim.clearLog();
        dialogs->clear();
        av->cmdSave_Click();
    }
    // The page is usable again after a save.
    void expectIdle() {
        EXPECT_TRUE(av->cmdSave->isEnabled());
        EXPECT_EQ(av->lblWait->text(), "");
    }
};

// Each request is {Modbus function, first register, count}. Function 3 reads, 6 writes one
// register and 16 writes several. The constants are listed in the order a full save sends its
// eleven requests.
const Req w226{6, 226, 1}, w227{6, 227, 1}, r2{3, 2, 1}, f0{16, 0, 6}, w31{6, 31, 1}, f105{16, 105, 2},
    w116{6, 116, 1}, f119{16, 119, 5}, w184{6, 184, 1}, w185{6, 185, 1}, w204{6, 204, 1};

TEST_F(AvancadoSave, ElevenRequestsInOrderWithTheirFrames) {
    ASSERT_NO_FATAL_FAILURE(openRead());
    ASSERT_EQ(sim.reg(2), 1);
    fillExample();
    sim.clearLog();
    av->cmdSave->click();
    EXPECT_EQ(requestList(), (std::vector<Req>{w226, w227, r2, f0, w31, f105, w116, f119, w184, w185, w204}));
    // The frame is Modbus RTU: slave 01, function 10, start 0000, count 0006, 0C data bytes, six
    // big-endian words, then the CRC. The third word, 00 01, is register 2 as just read, not a box
    // value.
    EXPECT_EQ(hex(requestsAt(16, 0).at(0).raw), "01 10 00 00 00 06 0C 00 04 00 03 00 01 01 2C 00 63 01 00 7A 4E");
    EXPECT_EQ(hex(requestsAt(16, 119).at(0).raw), "01 10 00 77 00 05 0A 00 05 00 03 00 03 00 00 00 00 3E DF");
    EXPECT_EQ(hex(requestsAt(16, 105).at(0).raw), "01 10 00 69 00 02 04 01 F4 03 E8 75 5D");
    // The tangent bounds scale by 1000 (0.25 gives 250, 1.5 gives 1500). Hysteresis and the set 2
    // and 3 alarms scale by 10 (2.5 gives 25, 1.2 gives 12, 3 gives 30).
    EXPECT_EQ(sim.regs(226, 2), (std::vector<uint16_t>{250, 1500}));
    EXPECT_EQ(sim.reg(31), 25);
    EXPECT_EQ(sim.reg(116), 256);
    EXPECT_EQ(sim.regs(184, 2), (std::vector<uint16_t>{12, 30}));
    EXPECT_EQ(sim.reg(204), 0);
    // Register 2 is only read, so the block write at 0 carries its value back unchanged.
    EXPECT_EQ(sim.reg(2), 1);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, "Settings saved succesfully");
    EXPECT_EQ(dialogs->shown[0].title, "Tessarin");
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Information);
    expectIdle();
}

TEST_F(AvancadoSave, WhatWasReadIsWrittenBackUnchanged) {
    // Extreme values such as 65535 and 0 must survive the read and the write back with no loss
    // from scaling.
    sim.setRegs(0, {2, 1, 2, 999, 300, 65535});
    sim.setRegs(105, {1, 65535, 3, 4});
    sim.setRegs(116, {0x80 | 0x3F, 0});
    sim.setRegs(119, {2, 0, 1, 2});
    sim.setRegs(184, {65535, 0});
    sim.setRegs(226, {1, 65535});
    sim.setReg(31, 65535);
    ASSERT_NO_FATAL_FAILURE(openRead());
    // Registers 0 to 227 cover every register the save writes.
    const auto before = sim.regs(0, 228);
    save();
    EXPECT_EQ(texts(), std::vector<QString>{"Settings saved succesfully"});
    EXPECT_EQ(sim.regs(0, 228), before);
}

TEST_F(AvancadoSave, EmptySet2And3AlarmsAreNotWritten) {
    ASSERT_NO_FATAL_FAILURE(openRead());
    // An empty set 2 alarm drops only the write to 184, and the save still reports success.
    av->txtIFuga2->clear();
    save();
    EXPECT_EQ(requestList(), (std::vector<Req>{w226, w227, r2, f0, w31, f105, w116, f119, w185, w204}));
    EXPECT_EQ(texts(), std::vector<QString>{"Settings saved succesfully"});
    // txtIFuga2 stays cleared, so now 184 and 185 are both skipped.
    av->txtIFuga3->clear();
    save();
    EXPECT_EQ(requestList(), (std::vector<Req>{w226, w227, r2, f0, w31, f105, w116, f119, w204}));
}

TEST_F(AvancadoSave, AssignmentWordAndRangeOfTheSelectedOutput) {
    ASSERT_NO_FATAL_FAILURE(openRead());
    struct Case {
        int saida;
        bool tangente;
        std::vector<QCheckBox*> checked;
        const char* inicial;
        const char* final_;
        int rangeStart;
        std::vector<uint16_t> range;
        int wordReg;
        uint16_t word;
    };
    // Capacitance ranges scale by 10 (1000 gives 10000, 6553.5 gives 65535) and tangent ranges by
    // 1000 (0.5 gives 500, 65.535 gives 65535). Output 2 moves the range pair to 107 and the word
    // to 117.
    const Case cases[] = {
        {1, false, {av->chkConj1, av->chkConj3, av->chkFA}, "1000", "0", 105, {10000, 0}, 116, 172},
        {2, true, {}, "0.5", "65.535", 107, {500, 65535}, 117, 256},
        {2, false, {av->chkConj1, av->chkConj2, av->chkConj3, av->chkFA, av->chkFB, av->chkFC},
         "6553.5", "0.1", 107, {65535, 1}, 117, 0xBF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // The combo index is the output number minus one.
        av->cboSaida->setCurrentIndex(c.saida - 1);
        (c.tangente ? av->optTg : av->optCap)->setChecked(true);
        for (QCheckBox* b : av->findChildren<QCheckBox*>())
            b->setChecked(std::find(c.checked.begin(), c.checked.end(), b) != c.checked.end());
        av->txtInicial->setText(shown(c.inicial));
        av->txtFinal->setText(shown(c.final_));
        save();
        // Only the range and word requests move with the output; every other request keeps its
        // place.
        EXPECT_EQ(requestList(), (std::vector<Req>{w226, w227, r2, f0, w31, {16, c.rangeStart, 2},
                                                   {6, c.wordReg, 1}, f119, w184, w185, w204}));
        EXPECT_EQ(sim.regs(uint16_t(c.rangeStart), 2), c.range);
        EXPECT_EQ(sim.reg(uint16_t(c.wordReg)), c.word);
        EXPECT_EQ(texts(), std::vector<QString>{"Settings saved succesfully"});
    }
    // 1000 pF goes out as the bytes 39 and 16.
    av->cboSaida->setCurrentIndex(0);
    av->optCap->setChecked(true);
    av->txtInicial->setText("1000");
    save();
    // 10000 is 0x2710, so the first data word of the frame is the bytes 39 and 16.
    const auto frame = requestsAt(16, 105).at(0).raw;
    EXPECT_EQ(frame[7], 39);
    EXPECT_EQ(frame[8], 16);
}

// One box at a time over the read values: the register it gives.
struct Conversion {
    const char* box;
    const char* text;
    int reg;
    uint16_t value;
};

void runConversions(lq::frmAvancado* av, hmisim::HmiSim& sim, const std::vector<Conversion>& rows,
                    const std::function<void()>& save) {
    // Each row restores its box afterwards, so the next row saves the read values plus its own
    // single change.
    for (const Conversion& c : rows) {
        SCOPED_TRACE(std::string(c.box) + " " + c.text);
        auto* box = av->findChild<QLineEdit*>(c.box);
        ASSERT_NE(box, nullptr);
        const QString before = box->text();
        box->setText(QString::fromUtf8(c.text));
        save();
        EXPECT_EQ(sim.reg(uint16_t(c.reg)), c.value);
        box->setText(before);
    }
}

TEST_F(AvancadoSave, ConversionsWithADecimalPoint) {
    ASSERT_NO_FATAL_FAILURE(openRead());
    if (QLocale::system().decimalPoint() != ".")
        GTEST_SKIP() << "runs with a decimal point";
    // Ties go to the even integer in these rows: 1.35 and 1.25 become 14 and 12, 0.35 becomes 4,
    // and 0.0025 at a scale of 1000 becomes 2. Interval and constant are sent as typed.
    const std::vector<Conversion> rows = {
        {"txtHisterese", "2.3", 31, 23},      {"txtHisterese", "0.29", 31, 2},   {"txtHisterese", "6553.5", 31, 65535},
        {"txtIFuga2", "1.35", 184, 14},       {"txtIFuga2", "1.25", 184, 12},    {"txtIFuga3", "0.35", 185, 4},
        {"txtMinTng", "0.0014", 226, 1},      {"txtMinTng", "0.5", 226, 500},    {"txtMaxTng", "0.0025", 227, 2},
        {"txtIntervalo", "200", 3, 200},      {"txtIntervalo", "300", 3, 300},   {"txtIFuga", "25.6", 5, 256},
        {"txtConstante", "300", 4, 300},      {"txtConstante", "99", 4, 99},
    };
    runConversions(av, sim, rows, [this] {
        save();
        EXPECT_EQ(texts(), std::vector<QString>{"Settings saved succesfully"});
    });
    // An interval of 200 is the bytes 0 and 200; 300 the bytes 1 and 44.
    av->txtIntervalo->setText("200");
    save();
    // Bytes 13 and 14 hold register 3: seven header bytes come first, then two bytes per word.
    auto frame = requestsAt(16, 0).at(0).raw;
    EXPECT_EQ(frame[13], 0);
    EXPECT_EQ(frame[14], 200);
}

// The same with a decimal comma: the rules do not change with the PC's settings. The system
// locale is read at start, so the check runs in a child process started with it.
TEST_F(AvancadoSave, ConversionsWithADecimalComma) {
    if (!lqtest::InChildUnder("de_DE.UTF-8")) return;
    ASSERT_EQ(QLocale::system().decimalPoint(), ",");
    ASSERT_NO_FATAL_FAILURE(openRead());
    // The read value shows with a comma, so the rows below type commas and expect the same
    // registers as the decimal point rows.
    EXPECT_EQ(av->txtIFuga->text(), "0,5");
    const std::vector<Conversion> rows = {
        {"txtHisterese", "2,3", 31, 23},  {"txtHisterese", "0,29", 31, 2}, {"txtIFuga2", "1,35", 184, 14},
        {"txtIFuga2", "1,25", 184, 12},   {"txtIFuga3", "0,35", 185, 4},   {"txtMinTng", "0,0014", 226, 1},
        {"txtIFuga", "25,6", 5, 256},
    };
    runConversions(av, sim, rows, [this] {
        save();
        EXPECT_EQ(texts(), std::vector<QString>{"Settings saved succesfully"});
    });
}

TEST_F(AvancadoSave, RefusalsSendNothing) {
    ASSERT_NO_FATAL_FAILURE(openRead());
    struct Case {
        const char* what;
        std::function<void()> change;
        QString message;
        QString title;
    };
    const QString fill = "Please fill in all the fields";
    // A range error names its limits and has the "Tessarin" title. A missing text or an unselected
    // combo gives the fill message with an empty title. Every refusal sends no request, not even
    // the read of register 2.
    const Case cases[] = {
        {"hysteresis 9999", [&] { av->txtHisterese->setText("9999"); }, "Value out of range: 9999 (0 to 6553.5)",
         "Tessarin"},
        {"lone mark", [&] { av->txtIFuga->setText("."); }, "Invalid number: \".\"", "Tessarin"},
        {"two marks in set 3", [&] { av->txtIFuga3->setText("1..2"); }, "Invalid number: \"1..2\"", "Tessarin"},
        {"capacitance 7000", [&] { av->txtInicial->setText("7000"); },
         "Value out of range: 7000 (0 to 6553.5)", "Tessarin"},
        {"tangent delta 65.536", [&] { av->txtMaxTng->setText(shown("65.536")); },
         "Value out of range: " + shown("65.536") + " (0 to " + shown("65.535") + ")", "Tessarin"},
        {"interval 65536", [&] { av->txtIntervalo->setText("65536"); }, "Value out of range: 65536 (0 to 65535)",
         "Tessarin"},
        {"constant empty", [&] { av->txtConstante->clear(); }, fill, ""},
        {"final empty", [&] { av->txtFinal->clear(); }, fill, ""},
        {"roll without selection", [&] { av->cboRoll->setCurrentIndex(-1); }, fill, ""},
        {"exchange without selection", [&] { av->cboTroca2->setCurrentIndex(-1); }, fill, ""},
        {"range without selection", [&] { av->cboSaidaAnalog->setCurrentIndex(-1); }, fill, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The page is activated again before each case, so each case tests one change.
        activatePage();
        c.change();
        save();
        EXPECT_EQ(sim.requestCount(), 0u);
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].text, c.message);
        EXPECT_EQ(dialogs->shown[0].title, c.title);
        EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
        expectIdle();
    }
}

TEST_F(AvancadoSave, FailuresOfSingleRequests) {
    ASSERT_NO_FATAL_FAILURE(openRead());
    retries(1);
    patientLine();
    struct Case {
        hmisim::Match silent;
        std::vector<Req> sent;
    };
    // A failed read of register 2, or a failure of any of the four block writes, stops the save at
    // that request. Failures at 226, 227, 184, 185 or 204 are passed over and the later requests
    // still go. The message is the same write error either way.
    const Case cases[] = {
        {{3, 2, 2}, {w226, w227, r2}},  // no display language read: the block at 0 is not sent
        {{16, 0, 0}, {w226, w227, r2, f0}},
        {{6, 31, 31}, {w226, w227, r2, f0, w31}},
        {{16, 105, 105}, {w226, w227, r2, f0, w31, f105}},
        {{6, 116, 116}, {w226, w227, r2, f0, w31, f105, w116}},
        {{16, 119, 119}, {w226, w227, r2, f0, w31, f105, w116, f119}},
        {{6, 226, 226}, {w226, w227, r2, f0, w31, f105, w116, f119, w184, w185, w204}},
        {{6, 227, 227}, {w226, w227, r2, f0, w31, f105, w116, f119, w184, w185, w204}},
        {{6, 184, 184}, {w226, w227, r2, f0, w31, f105, w116, f119, w184, w185, w204}},
        {{6, 185, 185}, {w226, w227, r2, f0, w31, f105, w116, f119, w184, w185, w204}},
        {{6, 204, 204}, {w226, w227, r2, f0, w31, f105, w116, f119, w184, w185, w204}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.silent.function) + "/" + std::to_string(c.silent.first));
        sim.clearFaults();
        sim.addFault(c.silent, garbled());
        save();
        EXPECT_EQ(requestList(), c.sent);
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].text, "Error writing to QV-HMI");
        EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
        // Register 2 keeps its value whether the save stops or carries on.
        EXPECT_EQ(sim.reg(2), 1);
        expectIdle();
    }
}

TEST_F(AvancadoSave, RetryCountZeroSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(openRead());
    // With zero retries no request goes out, and the save reports a write error rather than a read
    // error.
    retries(0);
    save();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(texts(), std::vector<QString>{"Error writing to QV-HMI"});
    expectIdle();
}

}  // namespace

namespace {

// An output chosen while its read fails goes back to the output the frame shows; once the
// line answers, Save writes that output and leaves the chosen one as the HMI holds it.
TEST_F(AvancadoSave, AFailedOutputChoiceThenSaveWritesTheOutputShown) {
    ASSERT_NO_FATAL_FAILURE(openRead());
    ASSERT_EQ(av->txtInicial->text(), "450");
    retries(1);
    patientLine();
    sim.addFault({3, 105, 105}, garbled(), 1);
    choose(av->cboSaida, "2");
    EXPECT_EQ(texts(), std::vector<QString>{"Error reading QV-HMI"});
    // The read for output 2 failed, so the combo goes back to output 1 and the boxes keep output
    // 1's values.
    EXPECT_EQ(av->cboSaida->currentText(), "1");
    EXPECT_TRUE(av->optCap->isChecked());
    EXPECT_EQ(av->txtInicial->text(), "450");

    save();
    EXPECT_EQ(texts(), std::vector<QString>{"Settings saved succesfully"});
    EXPECT_TRUE(requestsAt(16, 107).empty());
    EXPECT_TRUE(requestsAt(6, 117).empty());
    // Output 1's 450 goes out as 4500 at register 105. Registers 107 and 108 keep what the HMI
    // holds, because output 2 is never written.
    EXPECT_EQ(sim.regs(105, 4), (std::vector<uint16_t>{4500, 6500, 0, 2000}));
    EXPECT_EQ(sim.regs(116, 2), (std::vector<uint16_t>{0x80 | 0x20 | 0x07, 0x100 | 0x30 | 0x07}));
}

// An output chosen while not connected is not saved before it was read.
TEST_F(AvancadoSave, AnOutputNotReadIsNotSaved) {
    ASSERT_NO_FATAL_FAILURE(openRead());
    main->cmdAtivar_Click();  // disconnect
    choose(av->cboSaida, "2");
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    // Output 2 was chosen without being read, so the save stops with the read error before sending
    // anything.
    save();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(texts(), std::vector<QString>{"Error reading QV-HMI"});

    // The return to the page reads output 2.
    activatePage();
    // Activating the page read output 2, so the save now writes its range at 107.
    EXPECT_EQ(av->cboSaida->currentText(), "2");
    EXPECT_TRUE(av->optTg->isChecked());
    save();
    EXPECT_EQ(texts(), std::vector<QString>{"Settings saved succesfully"});
    EXPECT_EQ(requestsAt(16, 107).size(), 1u);
    EXPECT_EQ(sim.regs(105, 4), (std::vector<uint16_t>{4500, 6500, 0, 2000}));
    EXPECT_EQ(sim.regs(116, 2), (std::vector<uint16_t>{0x80 | 0x20 | 0x07, 0x100 | 0x30 | 0x07}));
}

}  // namespace
