// Demo event LOG: 40 hourly records of three modules, mostly periodic ("Timeout"), a few
// alarm and restart records, values near the demo references, then the erased end.
#include <hmisim/HmiSim.h>
#include <hmisim/Log.h>

#include "demo_areas.h"

#include <cmath>

namespace hmisim {

namespace {

void seedLog(HmiSim& sim)
{
    uint32_t at = kLogFirst;
    for (int i = 0; i < 40; ++i) {
        LogEntry e;
        const int hours = 9 + i;  // from 14/03/24 09:00
        e.day = uint8_t(14 + hours / 24);
        e.month = 3;
        e.year = 24;
        e.hour = uint8_t(hours % 24);
        e.minute = 0;
        e.second = uint8_t(i % 7);
        if (i == 0)
            e.reason = 0x000E;          // MM1..MM3 restarted
        else if (i == 17 || i == 18)
            e.reason = 0x0080;          // Alarms MM1
        else if (i == 31)
            e.reason = 0x0400 | 0x0001; // Errors MM1, Errors HMI
        for (int s = 0; s < 3; ++s) {
            for (int p = 0; p < 3; ++p) {
                const double t = i / 5.0 + 1.3 * (3 * s + p);
                const int cap = 5000 + 200 * s + 37 * p + 4 + int(std::lround(3 * std::sin(t)));
                const int tg = 300 + 50 * s + 11 * p + int(std::lround(6 * std::sin(0.7 * t)));
                const int capTrend = int(std::lround(12 * std::sin(t / 2)));
                const int tgTrend = int(std::lround(40 * std::cos(t / 3)));
                uint16_t alarm = 0;
                if (s == 0 && p == 1 && (i == 17 || i == 18))
                    alarm = 0x0001;  // High Cap.
                e.body.push_back(uint16_t(cap + (alarm ? 180 : 0)));
                e.body.push_back(uint16_t(tg));
                e.body.push_back(uint16_t(int16_t(capTrend)));
                e.body.push_back(uint16_t(int16_t(tgTrend)));
                e.body.push_back(alarm);
            }
            e.body.push_back(s == 0 && i == 31 ? 0x0010 : 0);  // Period Error
            e.body.push_back(s == 0 && i == 31 ? 0x0001 : 0);  // Channel Ia PERIOD Error
            e.body.push_back(0);
            for (int c = 0; c < 3; ++c)
                e.body.push_back(uint16_t(int16_t(c * 7 - 5 + s)));
        }
        e.body.push_back(i == 31 ? 0x0004 : 0);                           // HMI error word
        e.body.push_back(uint16_t(235 + std::lround(20 * std::sin(i / 6.0))));  // RTD A x10
        e.body.push_back(uint16_t(228 + std::lround(15 * std::sin(i / 7.0))));  // RTD B x10
        at = writeLogEntry(sim, at, e);
    }
    writeLogEnd(sim, at);
}

}  // namespace

extern const DemoArea kDemoLog = {"log", seedLog, {}};

}  // namespace hmisim
