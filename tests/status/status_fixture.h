// Fixture of the status pages: a connected main window with its timers stopped (the tests
// run the ticks), pages owned by it, and a snapshot of every box of a page.
#pragma once

#include "common/Harness.h"
#include "common/LocaleChild.h"

#include "main/Services.h"
#include "platform/Form.h"
#include "platform/VbTimer.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <tuple>
#include <vector>

namespace statustest {

using Req = std::tuple<int, int, int>;  // function, start, count

// Words of set s's block on the other-measurements page (B + k), their boxes and scales.
struct SetWord {
    int k;
    const char* box;  // %1: the set
    double scale;
};
inline const SetWord kSetWords[] = {
    {8, "txtVFTC%1FA", 10},  {9, "txtIC%1FA", 100},   {19, "txtVFTC%1FB", 10}, {20, "txtIC%1FB", 100},
    {30, "txtVFTC%1FC", 10}, {31, "txtIC%1FC", 100},  {33, "txtISomaC%1", 1000}, {34, "txtAsomaC%1", 10},
    {35, "txtA2C%1", 10},    {36, "txtA3C%1", 10},    {37, "txtVABC%1", 10},   {38, "txtVBCC%1", 10},
    {39, "txtVCAC%1", 10},
};

// Set s's block starts at register setBase(s); the tests seed word k of it with setWordValue.
inline uint16_t setBase(int s) { return uint16_t(1000 + 43 * (s - 1)); }
inline uint16_t setWordValue(int s, int k) { return uint16_t(1000 * s + 10 * k + 3); }

// "38.5" with the system's decimal mark, as the pages show it.
inline QString shown(const char* text) {
    return QString::fromLatin1(text).replace(u'.', QLocale::system().decimalPoint());
}

// Every box of a page by objectName.
inline QMap<QString, QString> boxTexts(const QWidget* page) {
    QMap<QString, QString> out;
    for (const QLineEdit* b : page->findChildren<QLineEdit*>()) out.insert(b->objectName(), b->text());
    return out;
}

// Names of the boxes whose text differs between two snapshots.
inline QStringList changed(const QMap<QString, QString>& before, const QMap<QString, QString>& after) {
    QStringList out;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (before.value(it.key()) != it.value()) out << it.key();
    out.sort();
    return out;
}

// An immediate exception reply to every read that touches register r.
inline hmisim::Match readOf(int r) {
    hmisim::Match m;
    m.function = 3;
    m.first = m.last = r;
    return m;
}
inline hmisim::Fault exceptionReply() {
    hmisim::Fault f;
    f.kind = hmisim::FaultKind::Exception;
    f.code = 2;
    return f;
}

class StatusFixture : public lqtest::Harness {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(lqtest::Harness::SetUp());
        stopMainTimersAtConnect = true;  // only the tests run ticks
        sim.setReg(6, 3);
    }
    void TearDown() override {
        for (const QPointer<lq::Form>& p : pages_)
            if (p) delete p.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        lqtest::Harness::TearDown();
    }
    // Connects and stops the main window's timers so that only the tests run ticks.
public:
    // Creates page T owned by the main window and runs its load step.
    template <class T>
    T* open() {
        auto* p = new T(main.data());
        pages_.push_back(p);
        p->load();
        return p;
    }
    // The same with Timer1 stopped: only the test runs its ticks.
    template <class T>
    T* openQuiet() {
        T* p = open<T>();
        p->Timer1->setEnabled(false);
        return p;
    }

protected:
    void setSets(int16_t sets) { main->Sets = sets; }

    std::vector<QPointer<lq::Form>> pages_;
};

}  // namespace statustest
