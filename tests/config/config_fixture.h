// Fixture of the configuration pages: the main window and the simulated HMI of the
// harness, a page owned by the main window, and the user's ways into it.
#pragma once

#include "common/Harness.h"
#include "common/Input.h"

#include "platform/Form.h"

#include <hmisim/HmiSim.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

namespace configtest {

using Req = std::tuple<int, int, int>;  // function, start, count

// CRC-16/MODBUS, low byte first, appended to the frame.
inline std::vector<uint8_t> WithCrc(std::initializer_list<int> bytes) {
    std::vector<uint8_t> out;
    uint16_t crc = 0xFFFF;
    for (int b : bytes) {
        out.push_back(uint8_t(b));
        crc ^= uint8_t(b);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    out.push_back(uint8_t(crc & 0xFF));
    out.push_back(uint8_t(crc >> 8));
    return out;
}

inline hmisim::Fault silence() { return hmisim::Fault{}; }

class ConfigFixture : public lqtest::Harness {
protected:
    void TearDown() override {
        if (page)
            delete page.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        lqtest::Harness::TearDown();
    }
    // Creates the page owned by the main window and runs its load step.
    template <class T>
    T* openPage() {
        auto* p = new T(main.data());
        page = p;
        p->load();
        return p;
    }
    // The user's return to the page from another window of the program.
    void activatePage() {
        lq::Form other;
        other.activated();
        page->activated();
    }
    // The user picks an entry of a list through its drop-down.
    static void choose(QComboBox* list, const QString& text) { lqtest::choose(list, text); }
    void setRetry(const char* text) { main->txtRetry->setText(QString::fromLatin1(text)); }
    // Messages shown since the last clear, as "text|title|icon".
    std::vector<std::string> shownMessages() const {
        std::vector<std::string> out;
        for (const auto& s : dialogs->shown)
            out.push_back(s.text.toStdString() + "|" + s.title.toStdString() + "|" +
                          std::to_string(int(s.icon)));
        return out;
    }

    QPointer<lq::Form> page;
};

inline std::string saved() { return "Settings saved succesfully|Tessarin|64"; }
inline std::string writeError() { return "Error writing to QV-HMI|Tessarin|48"; }
inline std::string readError() { return "Error reading QV-HMI|Tessarin|48"; }
inline std::string fillIn() { return "Please fill in all the fields||48"; }

}  // namespace configtest
