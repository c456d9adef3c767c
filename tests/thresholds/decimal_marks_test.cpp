// Decimal marks of the entry fields under several locales, through the reference values page:
// the locale's own mark always, "." and "," unless it is the locale's group separator; a value
// the page shows is saved back unchanged. Each locale runs in a child process.
#include "common/Harness.h"
#include "common/Input.h"
#include "common/LocaleChild.h"

#include "platform/Form.h"
#include "platform/NumText.h"
#include "thresholds/frmModulo.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>

#include <optional>

namespace {

using lq::frmModulo;

// The locales, by the marks they use.
enum Kind { Point, Comma, Arabic };  // "." / ",", "," / ".", U+066B / U+066C

struct LocaleCase {
    const char* name;
    Kind kind;
};
const LocaleCase kLocales[] = {
    {"C", Point}, {"en_US.UTF-8", Point}, {"de_DE.UTF-8", Comma}, {"ar_SA.UTF-8", Arabic}};

std::optional<Kind> kindOf(const QLocale& l) {
    const QString mark = l.decimalPoint(), group = l.groupSeparator();
    if (mark == "." && group == ",") return Point;
    if (mark == "," && group == ".") return Comma;
    if (mark == QString(QChar(0x066B)) && group == QString(QChar(0x066C))) return Arabic;
    return std::nullopt;
}

class DecimalMarks : public lqtest::Harness {
protected:
    void TearDown() override {
        if (page) delete page.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        lqtest::Harness::TearDown();
    }
    void openPage() {
        sim.setReg(6, 1);
        ASSERT_NO_FATAL_FAILURE(connect());
        page = new frmModulo(main.data());
        page->load();
        page->Timer1->fire();
        page->cboNConj->setCurrentIndex(-1);  // the references only: one frame
        sim.clearLog();
        dialogs->clear();
    }
    // Saves set 1 position A; the two registers written, or nothing with the one message.
    std::optional<std::vector<uint16_t>> save(const QString& cap, const QString& tg) {
        page->txtCap->setText(cap);
        page->txtTg->setText(tg);
        sim.clearLog();
        dialogs->clear();
        page->cmdSave_Click();
        const auto log = sim.requests();
        if (log.empty()) return std::nullopt;
        return log.back().values;
    }

    QPointer<frmModulo> page;
};

TEST_F(DecimalMarks, EveryLocaleThroughTheReferencePage) {
    if (lqtest::ChildLocale().isEmpty()) {
        for (const LocaleCase& c : kLocales) {
            SCOPED_TRACE(c.name);
            lqtest::RunUnderLocale(c.name, {{"LQ_DECIMAL_KIND", QString::number(int(c.kind))}});
        }
        return;
    }
    const QLocale sys = QLocale::system();
    const auto kind = kindOf(sys);
    ASSERT_TRUE(kind.has_value()) << sys.name().toStdString();
    ASSERT_EQ(int(*kind), qEnvironmentVariableIntValue("LQ_DECIMAL_KIND")) << sys.name().toStdString();
    ASSERT_NO_FATAL_FAILURE(openPage());

    constexpr int X = -1;  // refused: "Invalid number", nothing sent
    struct Row {
        const char* text;   // UTF-8
        int reg[3];         // capacitance register (x10) under Point, Comma, Arabic
    };
    const Row rows[] = {
        {"1.5", {15, X, 15}},          {"1,5", {X, 15, 15}},
        {"1.234", {12, X, 12}},        {"1,234", {X, 12, 12}},
        {"152\u066B5", {X, X, 1525}},  {".5", {5, X, 5}},
        {",5", {X, 5, 5}},             {"5.", {50, X, 50}},
        {" 7 ", {70, 70, 70}},         {"6553.5", {65535, X, 65535}},
        {"6553,5", {X, 65535, 65535}}, {"1.2,3", {X, X, X}},
        {"1,234.5", {X, X, X}},        {"1.234,5", {X, X, X}},
        {"1\u066C234", {X, X, X}},     {"1 234", {X, X, X}},
        {"1.2.3", {X, X, X}},          {"-", {X, X, X}},
    };
    for (const Row& r : rows) {
        const QString text = QString::fromUtf8(r.text);
        SCOPED_TRACE(text.toStdString());
        const int want = r.reg[*kind];
        const auto got = save(text, "0");
        if (want == X) {
            EXPECT_FALSE(got.has_value());
            ASSERT_EQ(dialogs->messages().size(), 1u);
            EXPECT_EQ(dialogs->messages()[0], "Invalid number: \"" + text.trimmed() + "\"");
            EXPECT_TRUE(page->txtCap->hasFocus() || !page->isActiveWindow());
        } else {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, (std::vector<uint16_t>{uint16_t(want), 0}));
            EXPECT_EQ(dialogs->messages(), std::vector<QString>{"Settings saved succesfully"});
        }
    }

    // The locale's own mark passes the key filter: typed, then saved.
    page->txtCap->clear();
    lqtest::typeKeys(page->txtCap, "152" + sys.decimalPoint() + "5");
    EXPECT_EQ(page->txtCap->text(), "152" + sys.decimalPoint() + "5");
    EXPECT_EQ(save(page->txtCap->text(), "0"), (std::vector<uint16_t>{1525, 0}));

    // Every value the page shows is saved back unchanged.
    for (const auto& [cap, tg] : std::vector<std::pair<uint16_t, uint16_t>>{
             {1525, 350}, {65535, 65535}, {1, 1}, {12345, 12345}, {0, 10}, {1000, 5}}) {
        SCOPED_TRACE(cap);
        sim.setRegs(7, {cap, tg});
        page->cboConj_Click();  // reads the selection again
        EXPECT_EQ(page->txtCap->text(), lq::FormatNumber(cap / 10.0));
        EXPECT_EQ(save(page->txtCap->text(), page->txtTg->text()), (std::vector<uint16_t>{cap, tg}));
    }
}

}  // namespace
