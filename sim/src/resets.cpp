// Resets of the HMI and its measurement modules.
#include <hmisim/Resets.h>

#include <hmisim/Device.h>

#include "device/GuardaReset.h"

#include <map>
#include <mutex>

namespace hmisim {

using lq::ParGuardaReset;

struct DeviceResets::State {
    std::mutex m;
    Config config;
    Now now;
    int hmiResets = 0;
    // Registers a module clears, with the time it is done.
    std::map<uint16_t, Clock::time_point> pending;

    // The module starts its work on reg: the register reads 0 once the work is done.
    void start(Device& dev, uint16_t reg) {
        std::lock_guard lk(m);
        if (config.moduleMs == 0)
            dev.store(reg, 0);
        else if (config.moduleMs > 0)
            pending[reg] = now() + std::chrono::milliseconds(config.moduleMs);
    }
    uint16_t read(Device& dev, uint16_t reg) {
        std::lock_guard lk(m);
        auto it = pending.find(reg);
        if (it != pending.end() && now() >= it->second) {
            dev.store(reg, 0);
            pending.erase(it);
        }
        return dev.stored(reg);
    }
    void drop(uint16_t reg) {
        std::lock_guard lk(m);
        pending.erase(reg);
    }
};

std::shared_ptr<DeviceResets> DeviceResets::install(HmiSim& sim, Config config, Now now)
{
    auto st = std::make_shared<State>();
    st->config = config;
    st->now = now ? std::move(now) : Now([] { return Clock::now(); });

    sim.withDevice([st](Device& dev) {
        const uint16_t first = lq::RegResetModulo(1);
        const uint16_t last = lq::RegResetMM(3) + 1;
        dev.addRange(RegisterRange{
            first, last, [st](Device& d, uint16_t reg) { return st->read(d, reg); },
            [st](Device& d, uint16_t reg, uint16_t value) -> uint8_t {
                d.store(reg, value);
                st->drop(reg);
                if (reg <= lq::RegResetModulo(3)) {
                    // A mask: the module resets what it names.
                    if (value != 0)
                        st->start(d, reg);
                    return 0;
                }
                // A guard pair: the second word after the first resets the module.
                const bool second = (reg - lq::RegResetMM(1)) % 2 == 1;
                if (second && value == ParGuardaReset::Segunda &&
                    d.stored(uint16_t(reg - 1)) == ParGuardaReset::Primeira) {
                    st->start(d, uint16_t(reg - 1));
                    st->start(d, reg);
                }
                return 0;
            },
            "module resets"});
    });

    sim.addWriteHook([st, &sim](uint16_t reg, uint16_t value) {
        if (reg != lq::RegResetIHM + 1 || value != ParGuardaReset::Segunda ||
            sim.reg(lq::RegResetIHM) != ParGuardaReset::Primeira)
            return;
        int silentMs = 0;
        {
            std::lock_guard lk(st->m);
            ++st->hmiResets;
            silentMs = st->config.hmiSilentMs;
        }
        sim.setRegs(lq::RegResetIHM, {0, 0});
        // This write is still answered; then the HMI restarts and hears nothing.
        if (silentMs > 0) {
            Fault f{FaultKind::Silence};
            f.process = false;
            f.until = Clock::now() + std::chrono::milliseconds(silentMs);
            sim.addFault(Match{}, f);
        }
    });
    return std::shared_ptr<DeviceResets>(new DeviceResets(st));
}

void DeviceResets::setModuleMs(int ms)
{
    std::lock_guard lk(st_->m);
    st_->config.moduleMs = ms;
}

void DeviceResets::setHmiSilentMs(int ms)
{
    std::lock_guard lk(st_->m);
    st_->config.hmiSilentMs = ms;
}

int DeviceResets::hmiResets() const
{
    std::lock_guard lk(st_->m);
    return st_->hmiResets;
}

}  // namespace hmisim
