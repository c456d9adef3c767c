// Alarm page: load, activation, unload, the page timer, the selection lists, the two
// capacitance and tangent-delta modes, typing limits and key filters.
#include "alarmes_fixture.h"

#include "platform/VbTimer.h"

using namespace alarmestest;

namespace {

TEST_F(AlarmesTest, LoadReadsSetOnePositionAAndStopsTheMainPoll) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(main->Timer->enabled());
    sim.clearLog();
    openPage();

    // "1" with no position yet reads nothing; "A" reads both blocks; the manual option again;
    // the leakage mode the HMI holds (manual), with its read.
    EXPECT_EQ(requests(), (std::vector<Req>{{3, 33, 6}, {3, 130, 4}, {3, 33, 6}, {3, 127, 1}, {3, 130, 4}}));
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(main->Timer->enabled());
    EXPECT_EQ(page->cboConj->currentText(), "1");
    EXPECT_EQ(page->cboFase->currentText(), "A");
    EXPECT_TRUE(page->optManAlm->isChecked());
    EXPECT_TRUE(page->optManIfuga->isChecked());

    EXPECT_EQ(page->txtCapAlta->text(), "150");
    EXPECT_EQ(page->txtCapMAlta->text(), "180");
    EXPECT_EQ(page->txtTgAlta->text(), dec("0.5"));
    EXPECT_EQ(page->txtTgMAlta->text(), "1");
    EXPECT_EQ(page->txtTendCapAlta->text(), "30");
    EXPECT_EQ(page->txtTendTgAlta->text(), "7");
    EXPECT_EQ(page->txtIfAlta->text(), dec("1.5"));
    EXPECT_EQ(page->txtIfTAlto->text(), "10");
    EXPECT_EQ(page->txtIfMAlta->text(), "3");
    EXPECT_EQ(page->txtIfTMAlto->text(), "20");
    EXPECT_EQ(page->Label3->text(), "pF");
    EXPECT_EQ(page->Label5->text(), "pF");
    EXPECT_EQ(page->Label6->text(), "");
    EXPECT_EQ(page->Label16->text(), "mA");
    EXPECT_FALSE(page->txtCapAlta->isHidden());
    EXPECT_TRUE(page->txtCapAltaP->isHidden());
    EXPECT_TRUE(page->txtIfAltaP->isHidden());

    // Each return to the page reads both blocks of the selection once.
    sim.clearLog();
    sim.setRegs(33, {1234, 1800, 25, 1000, 14, 7});
    sim.setRegs(130, {7, 11, 65535, 22});
    activatePage();
    EXPECT_EQ(requests(), (std::vector<Req>{{3, 33, 6}, {3, 130, 4}}));
    EXPECT_EQ(page->txtCapAlta->text(), dec("123.4"));
    EXPECT_EQ(page->txtTgAlta->text(), dec("0.025"));
    EXPECT_EQ(page->txtTendCapAlta->text(), "14");
    EXPECT_EQ(page->txtIfAlta->text(), dec("0.07"));
    EXPECT_EQ(page->txtIfMAlta->text(), dec("655.35"));
    EXPECT_EQ(page->txtIfTAlto->text(), "11");

    // Unload: the main poll runs again and the page timer stops.
    page->close();
    EXPECT_TRUE(main->Timer->enabled());
    EXPECT_FALSE(page->timer1()->enabled());
}

TEST_F(AlarmesTest, OtherPositionsReadTheirOwnGroups) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    struct Case {
        int conj, fase, cap, leak;
    };
    for (const Case c : {Case{1, 2, 69, 154}, Case{2, 3, 99, 174}, Case{1, 3, 75, 158}}) {
        sim.clearLog();
        page->cboConj->setCurrentIndex(c.conj);
        page->cboFase->setCurrentIndex(c.fase);
        activatePage();
        EXPECT_EQ(requests(), (std::vector<Req>{{3, c.cap, 6}, {3, c.leak, 4}}));
    }
    // A selection picked from the lists reads it, capacitance block then leakage block.
    sim.clearLog();
    lqtest::choose(page->cboConj, "3");
    lqtest::choose(page->cboFase, "A");
    EXPECT_EQ(requests(), (std::vector<Req>{{3, 99, 6}, {3, 174, 4}, {3, 81, 6}, {3, 162, 4}}));
    const int g = 8;  // set 3, position A
    EXPECT_EQ(page->txtCapAlta->text(), lq::FormatScaled(1500 + g, 10));
    EXPECT_EQ(page->txtIfTMAlto->text(), QString::number(20 + g));
}

TEST_F(AlarmesTest, AllEmptiesTheBoxesAndReadsNothing) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    page->txtCapAltaP->setText("3");
    page->txtIfAltaP->setText("5");
    page->txtIfMAltaP->setText("10");
    sim.clearLog();

    // Activation: eight boxes emptied, the leakage values and times kept.
    target("All", "A");
    activatePage();
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(messages().empty());
    for (QLineEdit* b : {page->txtCapAlta, page->txtCapMAlta, page->txtTgAlta, page->txtTgMAlta,
                         page->txtTendCapAlta, page->txtTendTgAlta, page->txtIfAltaP, page->txtIfMAltaP})
        EXPECT_EQ(b->text(), "") << b->objectName().toStdString();
    EXPECT_EQ(page->txtCapAltaP->text(), "3");
    EXPECT_EQ(page->txtIfAlta->text(), dec("1.5"));
    EXPECT_EQ(page->txtIfTAlto->text(), "10");

    // A selection of "All": the six boxes emptied, the manual leakage boxes kept, the hidden
    // percentage boxes emptied.
    page->selectConj(0);
    sim.clearLog();
    page->txtIfAltaP->setText("5");
    page->selectFase(4);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(page->txtCapAlta->text(), "");
    EXPECT_EQ(page->txtTendTgAlta->text(), "");
    EXPECT_EQ(page->txtIfAltaP->text(), "");
    EXPECT_EQ(page->txtIfMAlta->text(), "3");
    EXPECT_EQ(page->txtIfTMAlto->text(), "20");
}

TEST_F(AlarmesTest, FailedReadsShowOneMessageAndStop) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    setRetries(2);
    page->txtIfAlta->setText("9");

    // The capacitance block fails: one message, the leakage block is not read.
    sim.clearLog();
    sim.addFault({3, 33, 38}, {hmisim::FaultKind::Silence}, 2);
    sim.setRegs(130, {700, 1, 2, 3});
    activatePage();
    EXPECT_EQ(requests(), (std::vector<Req>{{3, 33, 6}, {3, 33, 6}}));
    EXPECT_EQ(messages(), (std::vector<QString>{"Error reading QV-HMI"}));
    EXPECT_EQ(shown().back().title, "Tessarin");
    EXPECT_EQ(shown().back().icon, lq::MsgIcon::Warning);
    EXPECT_EQ(page->txtCapAlta->text(), "150");
    EXPECT_EQ(page->txtIfAlta->text(), "9");

    // The capacitance block is read, the leakage block fails: one message, new capacitance values.
    dialogs->clear();
    sim.clearLog();
    sim.setRegs(33, {999, 1800, 500, 1000, 30, 7});
    sim.addFault({3, 130, 133}, {hmisim::FaultKind::BadCrc}, 2);
    activatePage();
    EXPECT_EQ(requests(), (std::vector<Req>{{3, 33, 6}, {3, 130, 4}, {3, 130, 4}}));
    EXPECT_EQ(messages(), (std::vector<QString>{"Error reading QV-HMI"}));
    EXPECT_EQ(page->txtCapAlta->text(), dec("99.9"));
    EXPECT_EQ(page->txtIfAlta->text(), "9");

    // A retry count of 0 sends nothing and reports the failure; a selection change whose
    // read fails still runs the leakage step (which reports its own failure).
    dialogs->clear();
    sim.clearLog();
    setRetries(0);
    page->selectFase(1);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(messages(), (std::vector<QString>{"Error reading QV-HMI", "Error reading QV-HMI"}));
}

TEST_F(AlarmesTest, NothingHappensWhileDisconnectedAndTheTimerFollowsTheConnection) {
    openPage();  // loaded before any connection
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(page->cboConj->currentText(), "1");
    EXPECT_EQ(page->cboFase->currentText(), "A");
    EXPECT_FALSE(page->cmdSaveAlm->isEnabled());
    EXPECT_FALSE(page->cmdSaveAlmIfuga->isEnabled());
    EXPECT_EQ(page->timer1()->interval(), 100);
    EXPECT_TRUE(page->timer1()->enabled());

    const std::vector<QWidget*> controls = {
        page->cboConj,     page->cboFase,      page->optAutoAlm,     page->optAutoIfuga,  page->optManAlm,
        page->optManIfuga, page->cmdSaveAlm,   page->cmdSaveAlmIfuga, page->txtCapAlta,  page->txtCapAltaP,
        page->txtCapMAlta, page->txtCapMAltaP, page->txtTgAlta,      page->txtTgAltaP,    page->txtTgMAlta,
        page->txtTgMAltaP, page->txtTendCapAlta, page->txtTendTgAlta, page->txtIfAlta,    page->txtIfAltaP,
        page->txtIfMAlta,  page->txtIfMAltaP,  page->txtIfTAlto,     page->txtIfTMAlto};
    page->timer1()->fire();
    EXPECT_EQ(page->timer1()->interval(), 500);
    for (QWidget* w : controls)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

    // Handlers while disconnected change nothing and send nothing.
    page->txtCapAlta->setText("1");
    page->selectConj(2);
    page->optAutoAlm_Click();
    page->optManAlm_Click();
    page->optManIfuga_Click();
    page->Form_Activate();
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(page->txtCapAlta->text(), "1");
    EXPECT_EQ(page->txtCapAltaP->text(), "");
    EXPECT_EQ(page->Label3->text(), "pF");
    EXPECT_TRUE(messages().empty());
    // Loaded while not connected: the manual boxes show, the percentage boxes do not.
    EXPECT_FALSE(page->txtCapAlta->isHidden());
    EXPECT_TRUE(page->txtCapAltaP->isHidden());
    EXPECT_TRUE(page->txtIfMAltaP->isHidden());

    ASSERT_NO_FATAL_FAILURE(connect());
    page->timer1()->fire();
    for (QWidget* w : controls)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(page->timer1()->interval(), 500);
}

TEST_F(AlarmesTest, AdjustmentModesSwapBoxesAndUnits) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    sim.clearLog();
    page->txtCapAltaP->setText("9");
    page->selectOption(page->optAutoAlm);
    EXPECT_TRUE(requests().empty());
    for (QLabel* l : {page->Label3, page->Label5, page->Label6, page->Label7})
        EXPECT_EQ(l->text(), "%");
    EXPECT_EQ(page->txtCapAltaP->text(), "3");
    EXPECT_EQ(page->txtCapMAltaP->text(), "5");
    EXPECT_EQ(page->txtTgAltaP->text(), "100");
    EXPECT_EQ(page->txtTgMAltaP->text(), "200");
    EXPECT_EQ(page->txtTendCapAlta->text(), "14");
    EXPECT_EQ(page->txtTendTgAlta->text(), "14");
    for (QLineEdit* b : {page->txtCapAltaP, page->txtCapMAltaP, page->txtTgAltaP, page->txtTgMAltaP})
        EXPECT_FALSE(b->isHidden());
    for (QLineEdit* b : {page->txtCapAlta, page->txtCapMAlta, page->txtTgAlta, page->txtTgMAlta})
        EXPECT_TRUE(b->isHidden());
    EXPECT_EQ(page->txtCapAltaP->geometry(), page->txtCapAlta->geometry());

    // Activation in the automatic mode fills the hidden manual boxes and replaces the trends.
    activatePage();
    EXPECT_EQ(page->txtTendCapAlta->text(), "30");
    EXPECT_EQ(page->txtCapAltaP->text(), "3");

    // Back to manual: units, boxes, and the selection read again; percentages kept.
    sim.clearLog();
    page->txtCapAltaP->setText("4");
    page->selectOption(page->optManAlm);
    EXPECT_EQ(requests(), (std::vector<Req>{{3, 33, 6}}));
    EXPECT_EQ(page->Label3->text(), "pF");
    EXPECT_EQ(page->Label6->text(), "");
    EXPECT_TRUE(page->txtCapAltaP->isHidden());
    EXPECT_FALSE(page->txtCapAlta->isHidden());
    EXPECT_EQ(page->txtCapAltaP->text(), "4");

    // The user's click on an option runs its handler.
    page->optAutoAlm->click();
    EXPECT_EQ(page->txtCapAltaP->text(), "3");
    EXPECT_TRUE(page->txtCapAlta->isHidden());
}

TEST_F(AlarmesTest, KeyFiltersAndTypingLimits) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    struct Case {
        QLineEdit* box;
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {
        {page->txtCapAlta, "12,5e-x", "12,5"},    {page->txtTgAlta, "1.25-7", "1.257"},
        {page->txtCapMAlta, "123456", "12345"},   {page->txtTendCapAlta, "1.2345", "123"},
        {page->txtIfAlta, "123.456,7a", "123.456,7"}, {page->txtIfTAlto, "12a.5", "125"},
        {page->txtCapAltaP, "-1e2abc", "-1e2abc"}, {page->txtIfAltaP, "1234567", "12345"},
        {page->txtTgMAlta, "2e,5", "2,5"},         {page->txtIfMAlta, "3x.5", "3.5"},
        {page->txtTendTgAlta, "1,2", "12"},        {page->txtIfTMAlto, "4.5e", "45"},
    };
    for (const Case& c : cases) {
        c.box->clear();
        typeKeys(c.box, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.box->text(), QString::fromLatin1(c.kept)) << c.box->objectName().toStdString();
    }

    // Backspace passes the filters of both kinds.
    for (QLineEdit* box : {page->txtCapAlta, page->txtIfTMAlto}) {
        box->setText("12");
        box->setCursorPosition(2);
        lqtest::key(box, Qt::Key_Backspace, Qt::NoModifier, QString(QChar(8)));
        EXPECT_EQ(box->text(), "1") << box->objectName().toStdString();
    }
}

TEST_F(AlarmesTest, ProgramTextLongerThanTheTypingLimitIsNeverCut) {
    ASSERT_NO_FATAL_FAILURE(connect());
    sim.setRegs(33, {65535, 65535, 65535, 999, 65535, 999});
    sim.setRegs(128, {65535, 65535});
    openPage();
    EXPECT_EQ(page->txtCapAlta->text(), dec("6553.5"));
    EXPECT_EQ(page->txtTgAlta->text(), dec("65.535"));
    EXPECT_EQ(page->txtTendCapAlta->text(), "65535");
    // One more key does not fit: the text stays as the device gave it.
    typeKeys(page->txtCapAlta, "1");
    EXPECT_EQ(page->txtCapAlta->text(), dec("6553.5"));

    // The automatic leakage levels: 6553.5 % in a box limited to five typed characters.
    page->selectOption(page->optAutoIfuga);
    EXPECT_EQ(page->txtIfAltaP->text(), dec("6553.5"));

    // Saved back unchanged.
    sim.clearLog();
    page->cmdSaveAlm_Click();
    ASSERT_EQ(writes16().size(), 1u);
    EXPECT_EQ(writes16()[0].values, (std::vector<uint16_t>{65535, 65535, 65535, 999, 65535, 999}));
    sim.clearLog();
    page->cmdSaveAlmIfuga_Click();
    ASSERT_EQ(writes16().size(), 1u);
    EXPECT_EQ(writes16()[0].values, (std::vector<uint16_t>{65535, 65535}));
}

TEST_F(AlarmesTest, WindowAndControls) {
    {
        lq::frmAlarmes created(main.data());
        EXPECT_FALSE(created.isLoaded());  // building the window runs no load step
    }
    openPage();
    EXPECT_EQ(page->objectName(), "frmAlarmes");
    EXPECT_EQ(page->windowTitle(), "Alarm Configuration");
    EXPECT_EQ(page->size(), QSize(637, 454));
    EXPECT_FALSE(page->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(page->cboConj->count(), 4);
    EXPECT_EQ(page->cboFase->count(), 5);
    EXPECT_EQ(page->cboFase->itemText(3), "R");
    EXPECT_EQ(page->optAutoAlm->text(), "Automatic");
    EXPECT_EQ(page->optManIfuga->text(), "Manual");
    EXPECT_EQ(page->cmdSaveAlm->text(), "Save");
    // The two mode pairs are independent groups.
    page->optManAlm->setChecked(true);
    page->optManIfuga->setChecked(true);
    EXPECT_TRUE(page->optManAlm->isChecked());
    const char* names[] = {"cboConj", "cboFase", "Line1", "optAutoAlm", "optManAlm", "optAutoIfuga",
                           "optManIfuga", "txtCapAlta", "txtCapAltaP", "txtCapMAlta", "txtCapMAltaP",
                           "txtTgAlta", "txtTgAltaP", "txtTgMAlta", "txtTgMAltaP", "txtTendCapAlta",
                           "txtTendTgAlta", "txtIfAlta", "txtIfAltaP", "txtIfTAlto", "txtIfMAlta",
                           "txtIfMAltaP", "txtIfTMAlto", "Label3", "Label5", "Label6", "Label7",
                           "Label14", "Label16", "cmdSaveAlm", "cmdSaveAlmIfuga", "lblWait"};
    for (const char* n : names)
        EXPECT_NE(page->findChild<QWidget*>(QString::fromLatin1(n)), nullptr) << n;
    const char* texts[] = {"Alarm Configuration", "Bushing Set:", "Phase:", "Alarms Adjustment Mode:",
                           "Leakage Adjustment Mode:", "Capacitance High:", "Capacitance Very High:",
                           "Tangent Delta High:", "Tangent Delta Very High:", "Capacitance Trend High:",
                           "Tangent Delta Trend High:", "I Leakage High:", "I Leakage High Time:",
                           "I Leakage Very High:", "I Leakage Very High Time:"};
    const auto labels = page->findChildren<QLabel*>();
    for (const char* t : texts) {
        bool found = false;
        for (QLabel* l : labels)
            found = found || l->text() == QString::fromLatin1(t);
        EXPECT_TRUE(found) << t;
    }
}

}  // namespace
