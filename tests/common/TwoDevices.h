// Two devices on one line: a second one answering at its own address, and the user's change
// of device under open pages (Disconnect, another address or another unit, Connect).
#pragma once

#include "main/frmBancos.h"

#include <QPushButton>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <hmisim/HmiSim.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace lqtest {

using Bloco = std::pair<uint16_t, std::vector<uint16_t>>;  // first register, values

// A device answering at `address` beside the simulated HMI, holding the given registers.
inline void addDevice(hmisim::HmiSim& sim, uint8_t address, const std::vector<Bloco>& blocks) {
    auto dev = std::make_unique<hmisim::Device>();
    for (const auto& [start, values] : blocks)
        for (size_t i = 0; i < values.size(); ++i)
            dev->store(uint16_t(start + i), values[i]);
    sim.addSlave(address, std::move(dev));
}

// The registers of the device at `address` (the HMI's own when it is the simulator's).
inline std::vector<uint16_t> deviceRegs(hmisim::HmiSim& sim, uint8_t address, uint16_t start, uint16_t count) {
    if (address == sim.slave())
        return sim.regs(start, count);
    std::vector<uint16_t> out;
    sim.withSlave(address, [&](hmisim::Device& d) {
        for (uint16_t i = 0; i < count; ++i)
            out.push_back(d.stored(uint16_t(start + i)));
    });
    return out;
}

// Disconnect, the address typed in its box, Connect; `between` runs while disconnected (a
// cable moved to another unit). Use as ASSERT_NO_FATAL_FAILURE(reconnect(...)).
template <class F>
void reconnect(lq::frmBancos* main, const char* address, F between) {
    ASSERT_EQ(main->cmdAtivar->text(), QString("Disconnect"));
    main->cmdAtivar_Click();
    ASSERT_EQ(main->cmdAtivar->text(), QString("Connect"));
    main->txtEnd->setText(QString::fromLatin1(address));
    between();
    main->cmdAtivar_Click();
    ASSERT_EQ(main->cmdAtivar->text(), QString("Disconnect"));
    main->Timer->setEnabled(false);
}
inline void reconnect(lq::frmBancos* main, const char* address) {
    reconnect(main, address, [] {});
}

// The writing requests (function 06 or 16) the device at `address` received.
inline size_t writesTo(const hmisim::HmiSim& sim, uint8_t address) {
    size_t n = 0;
    for (const auto& r : sim.requests())
        n += r.slave == address && (r.function == 6 || r.function == 16);
    return n;
}

}  // namespace lqtest
