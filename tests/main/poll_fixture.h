// Fixture of the live poll and blink tests: a connected main window with its timers
// stopped (the tests run the ticks), a simulated HMI seeded with three monitoring sets, and
// a probe that marks every pass of the message pump in the request log.
#pragma once

#include "common/Harness.h"
#include "common/PumpProbe.h"

#include "platform/Colour.h"
#include "platform/NumText.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace polltest {

using lqtest::PumpProbe;

// Registers of the HMI that the poll reads (set s and phase p from 0).
inline uint16_t regStatusConj(int s) { return uint16_t(1000 + 43 * s + 42); }
inline uint16_t regFase(int s, int p) { return uint16_t(1000 + 43 * s + 11 * p); }
inline uint16_t regStatusFase(int s, int p) { return uint16_t(regFase(s, p) + 10); }
inline uint16_t regRefCap(int s, int p) { return uint16_t(7 + 8 * s + 2 * p); }

// Device words of the seeded HMI.
inline uint16_t capWord(int s, int p) { return uint16_t(7001 + 100 * s + 10 * p); }
inline uint16_t tgWord(int s, int p) { return uint16_t(301 + 10 * s + p); }
inline uint16_t capDays(int s, int p) { return uint16_t(10 * s + p); }
inline uint16_t tgDays(int s, int p) { return uint16_t(40 + 10 * s + p); }
inline uint16_t refCapWord(int s, int p) { return uint16_t(5001 + 100 * s + 10 * p); }
inline uint16_t refTgWord(int s, int p) { return uint16_t(201 + 10 * s + p); }

constexpr uint32_t kLightRed = 0x008080FF;
constexpr uint32_t kLightOrange = 0x0080C0FF;

class PollFixture : public lqtest::Harness {
protected:
    void SetUp() override {
        Harness::SetUp();
        stopMainTimersAtConnect = true;  // only the tests run ticks
        if (HasFatalFailure()) return;
        seedDevice(3);
    }

    // Three sets of references and measurements, all monitoring, no alarm, no fault word.
    void seedDevice(int16_t sets) {
        sim.setReg(6, uint16_t(sets));
        for (int s = 0; s < 3; ++s) {
            for (int p = 0; p < 3; ++p) {
                sim.setRegs(regRefCap(s, p), {refCapWord(s, p), refTgWord(s, p)});
                sim.setRegs(regFase(s, p), {capWord(s, p), tgWord(s, p), 0, 0, capDays(s, p), 0,
                                            tgDays(s, p), 0, 0, 0, 0});
            }
            setMonitoring(s, true);
        }
        sim.setReg(1130, 0);
        sim.setRegs(1145, {0, 0, 0});
    }
    void setSets(int16_t sets) { sim.setReg(6, uint16_t(sets)); }
    // Bit 3 of the set status word: set = monitoring, clear = learning its reference.
    void setMonitoring(int s, bool monitoring) {
        sim.setReg(regStatusConj(s), monitoring ? 0x0008 : 0x0010);
    }
    void setStatusWord(int s, int p, uint16_t bits) { sim.setReg(regStatusFase(s, p), bits); }

    // A tick with the pump marked in the request sequence it returns.
    std::string tickSequence(std::function<void(int)> action = {}) {
        flushEvents();
        sim.clearLog();
        PumpProbe probe(sim, main);
        probe.state().action = std::move(action);
        main->Timer_Timer();
        return probe.sequence(sim.requests());
    }

    // Lets the window system deliver what is still waiting (showing, activation), so that
    // the probe sees only the tick's own pumping.
    static void flushEvents() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // The 36 value boxes and the 9 lights, for loops.
    std::vector<QLineEdit*> valueBoxes(int s) const {
        std::vector<QLineEdit*> out;
        for (int p = 0; p < 3; ++p)
            for (QLineEdit* b : {main->txtCap[s][p], main->txtTg[s][p], main->txtCapTend[s][p],
                                 main->txtTgTend[s][p]})
                out.push_back(b);
        return out;
    }
    std::vector<QWidget*> blinkElements() const {
        std::vector<QWidget*> out;
        for (int s = 0; s < 3; ++s)
            for (int p = 0; p < 3; ++p)
                for (QWidget* w : std::initializer_list<QWidget*>{
                         main->txtCap[s][p], main->txtCapTend[s][p], main->txtTg[s][p],
                         main->txtTgTend[s][p], main->ledIFuga[s][p]})
                    out.push_back(w);
        out.push_back(main->ledComm);
        return out;
    }
    // Every value and reference box gets a marker text, to see which ones a pass rewrites.
    void markBoxes(const QString& text = "old") {
        for (int s = 0; s < 3; ++s) {
            for (QLineEdit* b : valueBoxes(s)) b->setText(text);
            for (int p = 0; p < 3; ++p) {
                main->txtCapVI[s][p]->setText(text);
                main->txtTgVI[s][p]->setText(text);
            }
        }
    }
};

}  // namespace polltest
