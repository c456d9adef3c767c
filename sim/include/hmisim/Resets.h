// Reset commands as the HMI and its measurement modules carry them out.
//
// Modules (registers 228..236): a mask written to 227 + k reads back 0 once the module has
// done it; the guard pair written to 229 + 2k, 230 + 2k (first word first) resets the module,
// after which both registers read back 0; a wrong pair stays as written. The HMI (237, 238):
// the guard pair is answered, then the HMI resets and answers nothing for a while.
#pragma once

#include <hmisim/HmiSim.h>

#include <chrono>
#include <functional>
#include <memory>

namespace hmisim {

class DeviceResets {
public:
    static constexpr int kNever = -1;

    struct Config {
        int moduleMs = 0;      // a module's work: 0 at once, kNever, or milliseconds
        int hmiSilentMs = 0;   // the HMI's silence after its reset (0: none)
    };
    // The clock of the modules' work; tests give their own to move time without waiting.
    using Now = std::function<Clock::time_point()>;

    // Adds the behaviour to the sim's HMI (register ranges and a write hook). The sim keeps
    // it alive; the returned handle changes its settings.
    static std::shared_ptr<DeviceResets> install(HmiSim& sim, Config config, Now now = {});

    void setModuleMs(int ms);
    void setHmiSilentMs(int ms);
    // HMI resets carried out so far.
    int hmiResets() const;

    struct State;

private:
    explicit DeviceResets(std::shared_ptr<State> st) : st_(std::move(st)) {}
    std::shared_ptr<State> st_;
};

}  // namespace hmisim
