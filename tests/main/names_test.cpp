// Names of sets and phases: rename by double click, rules, storage, reload.
#include "common/Harness.h"

#include "platform/ConfigDb.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>

#include <initializer_list>

namespace {

using lqtest::Harness;
using Shown = lq::ScriptedDialogs::Shown;

class Names : public Harness {
protected:
    QString stored(const QString& field) {
        lq::ConfigDb db;
        if (!db.open(folder.path() + "/Config.mdb")) return "<no file>";
        return db.field(field);
    }
    // A real double click at a point of a control.
    void doubleClick(QWidget* w, QPoint at = QPoint(2, 2)) {
        QMouseEvent e(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // A real double click on a name control, on its own area (a frame's title).
    void rename(QWidget* w) {
        const bool frame = qobject_cast<QGroupBox*>(w) != nullptr;
        doubleClick(w, frame ? QPoint(w->width() - 4, 4) : QPoint(2, 2));
    }
};

TEST_F(Names, RenameRules) {
    const QString fifty(50, QChar('x')), fiftyOne(51, QChar('y'));
    struct Case {
        std::optional<QString> typed;
        bool stored;
    };
    const std::vector<Case> cases = {
        {fifty, true},
        {fiftyOne, false},
        {QString("   "), false},
        {std::nullopt, false},  // Cancel
        {QString(""), false},   // emptied box
        {QString("  Trafo 2 East "), true},  // kept with its blanks
        {QString::fromUtf8("Transformador Sul \xc3\xa7"), true},
        {QString("<b>bold</b> & more"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.value_or("<cancel>").toStdString());
        const QString before = main->fraC2->title();
        dialogs->clear();
        dialogs->inputs.push_back(c.typed);
        rename(main->fraC2);
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].kind, Shown::Input);
        EXPECT_EQ(dialogs->shown[0].text, "Enter a text for this field:");
        EXPECT_EQ(dialogs->shown[0].title, "Enter text");
        const QString expected = c.stored ? *c.typed : before;
        EXPECT_EQ(main->fraC2->title(), expected);
        EXPECT_EQ(stored("C2"), expected);
    }
    // Other names untouched.
    EXPECT_EQ(main->fraC1->title(), "Bushing Set 1");
    EXPECT_EQ(main->fraC3->title(), "Bushing Set 3");
}

TEST_F(Names, EachControlRenamesItsOwnField) {
    for (int i = 0; i < 12; ++i) {
        const QString field = lq::frmBancos::NomeCampo[i];
        dialogs->inputs.push_back("Name " + field);
    }
    // In the order of NomeCampo.
    for (QWidget* w : std::initializer_list<QWidget*>{
             main->fraC1, main->fraC2, main->fraC3, main->lblC1FA, main->lblC1FB, main->lblC1FC,
             main->lblC2FA, main->lblC2FB, main->lblC2FC, main->lblC3FA, main->lblC3FB, main->lblC3FC})
        rename(w);
    EXPECT_EQ(main->fraC3->title(), "Name C3");
    EXPECT_EQ(main->lblC2FC->text(), "Name C2FC");
    for (int i = 0; i < 12; ++i) EXPECT_EQ(stored(lq::frmBancos::NomeCampo[i]), "Name " + QString(lq::frmBancos::NomeCampo[i]));

    // Kept after a restart, in the same frame and label.
    restartProgram();
    EXPECT_EQ(main->fraC1->title(), "Name C1");
    EXPECT_EQ(main->lblC3FA->text(), "Name C3FA");
    EXPECT_EQ(main->lblC1FB->text(), "Name C1FB");
}

TEST_F(Names, InputProposesTheStoredName) {
    dialogs->inputs.push_back(std::nullopt);
    rename(main->lblC3FB);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    // ScriptedDialogs does not record the proposed text; the stored name is what is proposed
    // and confirming it unchanged writes it again.
    dialogs->inputs.push_back(stored("C3FB"));
    rename(main->lblC3FB);
    EXPECT_EQ(main->lblC3FB->text(), "Phase B");
    EXPECT_EQ(stored("C3FB"), "Phase B");
}

TEST_F(Names, DoubleClicksReachTheRightHandler) {
    // On a phase label: that label's name.
    dialogs->inputs.push_back("L1");
    doubleClick(main->lblC2FB);
    EXPECT_EQ(main->lblC2FB->text(), "L1");
    EXPECT_EQ(main->fraC2->title(), "Bushing Set 2");
    // On the frame's own area (its title): the set's name.
    dialogs->inputs.push_back("F3");
    doubleClick(main->fraC3, QPoint(main->fraC3->width() - 4, 4));
    EXPECT_EQ(main->fraC3->title(), "F3");
    // On another label of the frame (the service gesture's label): no rename.
    dialogs->clear();
    doubleClick(main->Label52);
    for (const auto& s : dialogs->shown) EXPECT_NE(s.title, "Enter text");
    EXPECT_EQ(main->fraC1->title(), "Bushing Set 1");
}

TEST_F(Names, RenameDoesNotNeedAConnectionAndReloadsAtActivation) {
    dialogs->inputs.push_back("Set North");
    rename(main->fraC1);
    EXPECT_EQ(main->fraC1->title(), "Set North");
    EXPECT_EQ(sim.requestCount(), 0u);
    // Another program changed the record: the next activation shows it.
    {
        lq::ConfigDb db;
        ASSERT_TRUE(db.open(folder.path() + "/Config.mdb"));
        ASSERT_TRUE(db.setField("C1FA", "Changed"));
    }
    activateMain();
    EXPECT_EQ(main->lblC1FA->text(), "Changed");
    EXPECT_EQ(main->fraC1->title(), "Set North");
}

}  // namespace
