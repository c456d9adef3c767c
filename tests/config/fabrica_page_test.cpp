// The factory page against the simulated HMI: controls, load, activation, the set list,
// typing, the compensation switches, unload.
#include "fabrica_fixture.h"

#include "platform/Colour.h"
#include "platform/VbTimer.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QTreeWidget>

using namespace fabricatest;
using lq::MsgIcon;

namespace {

using lqtest::items;

TEST_F(FabricaTest, ControlsAndALoadWhileNotConnected) {
    openPage();
    EXPECT_EQ(page->windowTitle(), "Factory Configuration");
    EXPECT_EQ(page->lblTitulo->text(), "Factory Configuration");
    EXPECT_TRUE(page->lblTitulo->font().bold());
    EXPECT_EQ(page->font().family(), "Verdana");
    for (const char* name : {"txtNAmostrasCap", "txtNAmostrasTgD", "chkKc1", "chkKc2", "chkKc3", "cboCalculoTng",
                             "txtXa", "txtXb", "txtYa", "txtDmax", "cmdResetIhm", "cboResetModulo",
                             "chkResetTgA", "chkResetCapA", "chkResetTgB", "chkResetCapB", "chkResetTgC",
                             "chkResetCapC", "chkResetAverage", "chkResetDevice", "cmdResetModulo", "cmdSave",
                             "lblWait"})
        EXPECT_NE(page->findChild<QWidget*>(name), nullptr) << name;
    QStringList labels;
    for (QLabel* l : page->findChildren<QLabel*>())
        labels << l->text();
    for (const char* t : {"No. of Samples Cap.:", "No. of Samples Tg. Delta:", "Compensation Set 1:",
                          "Compensation Set 2:", "Compensation Set 3:", "Bushing Set:"})
        EXPECT_TRUE(labels.contains(t)) << t;
    for (const QString& t : {QStringLiteral("Curva de relevância Xa:"), QStringLiteral("Curva de relevância Xb:"),
                            QStringLiteral("Curva de relevância Ya:"), QStringLiteral("Diferença máxima:")})
        EXPECT_TRUE(labels.contains(t)) << t.toStdString();
    EXPECT_EQ(page->fraCalculoTng->title(), QStringLiteral("Cálculo Tangente Delta"));
    EXPECT_EQ(page->fraResetIhm->title(), "Reset QV HMI");
    EXPECT_EQ(page->fraResetModulo->title(), "Reset QV MM");
    QStringList resets;
    for (QCheckBox* c : {page->chkResetTgA, page->chkResetCapA, page->chkResetTgB, page->chkResetCapB,
                         page->chkResetTgC, page->chkResetCapC, page->chkResetAverage, page->chkResetDevice})
        resets << c->text();
    EXPECT_EQ(resets, (QStringList{"Trend Tg A", "Trend Cap A", "Trend Tg B", "Trend Cap B", "Trend Tg C",
                                   "Trend Cap C", "Average", "Device"}));
    for (QCheckBox* c : {static_cast<QCheckBox*>(page->chkKc1), static_cast<QCheckBox*>(page->chkKc2),
                         static_cast<QCheckBox*>(page->chkKc3)})
        EXPECT_EQ(c->text(), "ON");
    EXPECT_EQ(page->cmdResetIhm->text(), "Reset");
    EXPECT_EQ(page->cmdResetModulo->text(), "Reset");
    EXPECT_EQ(page->cmdSave->text(), "Save");
    for (QComboBox* c : {page->cboCalculoTng, page->cboResetModulo}) {
        EXPECT_EQ(items(c), (QStringList{"Todos", "1", "2", "3"}));
        EXPECT_TRUE(c->isEditable());
        EXPECT_EQ(c->insertPolicy(), QComboBox::NoInsert);
        EXPECT_EQ(c->currentText(), "1");
    }
    for (QLineEdit* b : {page->txtNAmostrasCap, page->txtNAmostrasTgD, page->txtXa, page->txtXb, page->txtYa,
                         page->txtDmax}) {
        EXPECT_EQ(lq::foreColor(b), lq::vbBlue) << b->objectName().toStdString();
        EXPECT_EQ(lq::backColor(b), lq::vbWhite);
        EXPECT_TRUE(b->alignment() & Qt::AlignHCenter);
    }
    EXPECT_EQ(lq::foreColor(page->lblWait), lq::vbBlue);

    // Not connected: the reads fail in the library, quietly; the boxes stay empty and the
    // compensation switches show that their state is not known.
    EXPECT_EQ(boxes(), QStringList(6, QString()));
    for (QCheckBox* c : page->findChildren<QCheckBox*>()) {
        const bool kc = c->objectName().startsWith("chkKc");
        EXPECT_EQ(c->checkState(), kc ? Qt::PartiallyChecked : Qt::Unchecked) << c->objectName().toStdString();
    }
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_FALSE(main->Timer->enabled());
    // No page timer: every button is enabled; activation does nothing.
    EXPECT_TRUE(page->cmdSave->isEnabled());
    EXPECT_TRUE(page->cmdResetIhm->isEnabled());
    EXPECT_TRUE(page->cmdResetModulo->isEnabled());
    activatePage();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_TRUE(dialogs->shown.empty());
    // The frame's page timer does not run here, and a tick would change nothing.
    EXPECT_FALSE(page->Timer1->enabled());
    page->Timer1->fire();
    EXPECT_TRUE(page->cmdSave->isEnabled());
}

TEST_F(FabricaTest, TheFactoryNodeLoadsReadsAndTestsTheLink) {
    // The other pages of the tree do nothing here, so the log is this page's alone.
    for (const QString& name : lq::pageNames())
        if (name != "frmFabrica")
            lq::setPageFactory(name, [](QWidget* owner) { return new lq::Form(owner); });
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    main->Timer->setEnabled(true);
    for (int i = 0; i < lq::frmBancos::GestoServico; ++i)
        main->Label52_DblClick();
    const auto found = main->TreeView1->findItems("Factory", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    main->TreeView1->setCurrentItem(found[0]);
    main->TreeView1_Click();
    QCoreApplication::processEvents();

    page = qobject_cast<lq::frmFabrica*>(main->Paginas->page("frmFabrica"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->parentWidget(), main.data());
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 217, 3}, {3, 214, 1}, {3, 198, 2}, {3, 124, 3}, {3, 217, 3},
                                               {3, 214, 1}, {3, 0, 6}}));
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_FALSE(main->Timer->enabled());
    EXPECT_EQ(boxes(), (QStringList{"32", "64", "101", "102", "103", "11"}));
    EXPECT_EQ(page->chkKc1->checkState(), Qt::Checked);
    EXPECT_EQ(page->chkKc2->checkState(), Qt::Unchecked);
    EXPECT_EQ(page->chkKc3->checkState(), Qt::Checked);

    // Shown again: only the link test.
    sim.clearLog();
    activatePage();
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 0, 6}}));

    // Closed: the main poll runs again; the main window is not brought back.
    main->hide();
    page->close();
    EXPECT_TRUE(main->Timer->enabled());
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(sim.requestCount(), 1u);
}

TEST_F(FabricaTest, ABrokenLinkIsReportedAtEachActivation) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    sim.addFault({3, 0, 5}, {hmisim::FaultKind::BadCrc});
    activatePage();
    activatePage();
    EXPECT_EQ(requestList(), std::vector<Req>(10, Req{3, 0, 6}));
    ASSERT_EQ(dialogs->shown.size(), 2u);
    for (const auto& s : dialogs->shown) {
        EXPECT_EQ(s.text, "Error reading QV-HMI");
        EXPECT_EQ(s.title, "Tessarin");
        EXPECT_EQ(s.icon, MsgIcon::Warning);
    }
    // A retry count of 0 sends nothing and fails the same way.
    sim.clearFaults();
    sim.clearLog();
    setRetries(0);
    activatePage();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(dialogs->messages().back(), "Error reading QV-HMI");
}

TEST_F(FabricaTest, APickFromTheSetListReadsThatSet) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    // Through the real list: the arrow key picks the next entry.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(page->cboCalculoTng, &down);
    EXPECT_EQ(page->cboCalculoTng->currentText(), "2");
    EXPECT_EQ(requestList(), (std::vector<Req>{{3, 220, 3}, {3, 215, 1}}));
    EXPECT_EQ(boxes().mid(2), (QStringList{"201", "202", "203", "12"}));

    struct Case {
        const char* text;
        int curve, dmax;
        QStringList shown;
    };
    const Case cases[] = {
        {"3", 223, 216, {"301", "302", "303", "13"}},
        {"Todos", 217, 214, {"101", "102", "103", "11"}},
        {"2", 220, 215, {"201", "202", "203", "12"}},
        {"1", 217, 214, {"101", "102", "103", "11"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        sim.clearLog();
        const int i = page->cboCalculoTng->findText(c.text);
        page->cboCalculoTng->setCurrentIndex(i);
        emit page->cboCalculoTng->activated(i);
        EXPECT_EQ(requestList(), (std::vector<Req>{{3, c.curve, 3}, {3, c.dmax, 1}}));
        EXPECT_EQ(boxes().mid(2), c.shown);
    }
    // Five-digit values show whole.
    sim.setRegs(220, {65535, 10000, 0});
    sim.setReg(215, 54321);
    page->cboCalculoTng->setCurrentIndex(2);
    page->cboCalculoTng_Click();
    EXPECT_EQ(boxes().mid(2), (QStringList{"65535", "10000", "0", "54321"}));
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(FabricaTest, TypingInTheSetListReadsNothing) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    for (const char* text : {"3", "todos", "Todos", "4", "2 "}) {
        SCOPED_TRACE(text);
        typeInto(page->cboCalculoTng, text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(page->cboCalculoTng->lineEdit(), &enter);
        EXPECT_EQ(page->cboCalculoTng->currentText(), text);
    }
    EXPECT_EQ(page->cboCalculoTng->count(), 4);  // typed text never becomes an entry
    EXPECT_EQ(sim.requestCount(), 0u) << sequence();
    EXPECT_EQ(boxes().mid(2), (QStringList{"101", "102", "103", "11"}));
}

TEST_F(FabricaTest, AFailedParameterReadNeverLeavesAnotherSetsValues) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    auto pick = [this](const char* text) {
        page->cboCalculoTng->setCurrentIndex(page->cboCalculoTng->findText(text));
        page->cboCalculoTng_Click();
    };
    // Both reads of set 3 fail: its boxes are emptied, and a save refuses a set not read.
    sim.addFault({3, 216, 216}, {hmisim::FaultKind::BadCrc});
    sim.addFault({3, 223, 225}, {hmisim::FaultKind::BadCrc});
    setRetries(1);
    patientLine();
    pick("3");
    EXPECT_EQ(boxes(), (QStringList{"32", "64", "", "", "", ""}));
    EXPECT_TRUE(dialogs->shown.empty());
    sim.clearLog();
    page->cmdSave_Click();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Error reading QV-HMI"});
    dialogs->clear();

    // Only the Dmax read fails: the curve shows set 3, Dmax is emptied.
    sim.clearFaults();
    pick("2");
    sim.addFault({3, 216, 216}, {hmisim::FaultKind::BadCrc});
    pick("3");
    EXPECT_EQ(boxes().mid(2), (QStringList{"301", "302", "303", ""}));
    // Set 3 again with every read failing: what already shows set 3 stays.
    sim.addFault({3, 223, 225}, {hmisim::FaultKind::BadCrc});
    page->txtXa->setText("300");
    pick("3");
    EXPECT_EQ(boxes().mid(2), (QStringList{"300", "302", "303", ""}));

    // "Todos" shows set 1: failing reads after "1" keep set 1's values.
    sim.clearFaults();
    pick("1");
    sim.addFault({3, 214, 219}, {hmisim::FaultKind::BadCrc});
    pick("Todos");
    EXPECT_EQ(boxes().mid(2), (QStringList{"101", "102", "103", "11"}));
    sim.clearLog();
    pick("2");
    EXPECT_EQ(boxes().mid(2), (QStringList{"201", "202", "203", ""})) << sequence();
    // A text that names no set reads nothing and keeps the boxes.
    sim.clearFaults();
    pick("1");
    sim.clearLog();
    page->cboCalculoTng->setEditText("x");
    page->cboCalculoTng_Click();
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(boxes().mid(2), (QStringList{"101", "102", "103", "11"}));
}

TEST_F(FabricaTest, TypingIsLimitedToFourCharactersOfAnyKind) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    for (QLineEdit* b : {page->txtNAmostrasCap, page->txtNAmostrasTgD, page->txtXa, page->txtXb, page->txtYa,
                         page->txtDmax}) {
        SCOPED_TRACE(b->objectName().toStdString());
        b->clear();
        typeKeys(b, "12345");
        EXPECT_EQ(b->text(), "1234");
        b->clear();
        typeKeys(b, "a,.-x");
        EXPECT_EQ(b->text(), "a,.-");  // no key filter
        // Text set by the program is never cut.
        b->setText("65535");
        EXPECT_EQ(b->text(), "65535");
    }
}

TEST_F(FabricaTest, CompensationSwitchesShowGreyAndAClickNeverGivesGrey) {
    ASSERT_NO_FATAL_FAILURE(connectQuiet());
    sim.setRegs(124, {2, 5, 65535});
    openPage();
    for (lq::ChkCompensacao* c : {page->chkKc1, page->chkKc2, page->chkKc3})
        EXPECT_EQ(c->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(page->chkKc2->valor(), 5);
    // A click on grey gives checked, then unchecked, then checked again: never grey.
    const Qt::CheckState expected[] = {Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Unchecked};
    for (Qt::CheckState s : expected) {
        page->chkKc2->click();
        EXPECT_EQ(page->chkKc2->checkState(), s);
    }
    EXPECT_EQ(page->chkKc2->valor(), 0);
    // A later read shows the device's value again.
    page->chkKc2->setValor(1);
    EXPECT_EQ(page->chkKc2->checkState(), Qt::Checked);
    page->chkKc2->setValor(7);
    EXPECT_EQ(page->chkKc2->valor(), 7);
    page->chkKc2->setValor(0);
    EXPECT_EQ(page->chkKc2->valor(), 0);
    EXPECT_FALSE(page->chkKc2->isTristate());
}

}  // namespace

// A set typed over the list and the focus moved on to a box (a real focus change in the
// active window): nothing is read, the boxes keep the user's edits, and the Save refuses to
// send set 2's boxes to set 3.
TEST_F(FabricaTest, ATypedSetIsNotReadWhenTheFocusLeavesAndItsSaveIsRefused) {
    ASSERT_NO_FATAL_FAILURE(openConnected());
    page->show();
    QApplication::setActiveWindow(page);
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->isActiveWindow());
    lqtest::choose(page->cboCalculoTng, "2");
    ASSERT_EQ(boxes().mid(2), (QStringList{"201", "202", "203", "12"}));
    page->txtXa->setFocus();
    page->txtXa->setText("99");

    clearWire();
    typeInto(page->cboCalculoTng, "3");
    ASSERT_TRUE(page->cboCalculoTng->lineEdit()->hasFocus());
    page->txtXb->setFocus();
    ASSERT_TRUE(page->txtXb->hasFocus());
    EXPECT_EQ(sim.requestCount(), 0u) << sequence();
    EXPECT_EQ(page->cboCalculoTng->currentText(), "3");
    EXPECT_EQ(boxes().mid(2), (QStringList{"99", "202", "203", "12"}));

    page->cmdSave->click();
    EXPECT_EQ(sim.requestCount(), 0u) << sequence();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Error reading QV-HMI"});
    EXPECT_EQ(boxes().mid(2), (QStringList{"99", "202", "203", "12"}));
    EXPECT_EQ(sim.regs(217, 9), (std::vector<uint16_t>{101, 102, 103, 201, 202, 203, 301, 302, 303}));

    // Picked from the list, set 3 is read and its Save goes to set 3.
    lqtest::choose(page->cboCalculoTng, "3");
    EXPECT_EQ(sequence(), "R223/3 R216/1");
    page->txtXa->setText("98");
    clearWire();
    page->cmdSave->click();
    EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings saved succesfully"});
    EXPECT_EQ(sim.regs(223, 3), (std::vector<uint16_t>{98, 302, 303}));
    page->hide();
}
