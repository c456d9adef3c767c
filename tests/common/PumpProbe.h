// A probe that marks every pass of the message pump in the simulated HMI's request log.
#pragma once

#include "main/frmBancos.h"

#include <QCoreApplication>
#include <hmisim/HmiSim.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lqtest {

// Marks each pass of the message pump: a posted call that posts itself again runs once per
// pass. At each pass it notes how many requests were logged and the value of Ocupado, then
// runs `action` (its argument is the pass number from 0), e.g. a disconnect.
class PumpProbe {
public:
    struct State {
        bool active = true;
        std::vector<size_t> at;
        std::vector<int> ocupado;
        std::function<void(int)> action;
    };

    PumpProbe(const hmisim::HmiSim& sim, lq::frmBancos* form) : st_(std::make_shared<State>()) {
        post(st_, &sim, form);
    }
    ~PumpProbe() { st_->active = false; }
    State& state() { return *st_; }

    // The request log of the sim with "P" where the pump ran: "P 6/23 1042/1 P ...".
    std::string sequence(const std::vector<hmisim::Request>& log) const {
        std::string out;
        size_t pump = 0;
        for (size_t i = 0; i <= log.size(); ++i) {
            while (pump < st_->at.size() && st_->at[pump] == i) {
                out += out.empty() ? "P" : " P";
                ++pump;
            }
            if (i < log.size())
                out += (out.empty() ? "" : " ") + std::to_string(log[i].start) + "/" +
                       std::to_string(log[i].count);
        }
        return out;
    }

private:
    static void post(std::shared_ptr<State> st, const hmisim::HmiSim* sim, lq::frmBancos* form) {
        QMetaObject::invokeMethod(
            qApp,
            [st, sim, form] {
                if (!st->active) return;
                st->at.push_back(sim->requestCount());
                st->ocupado.push_back(form ? form->Ocupado : -1);
                post(st, sim, form);
                if (st->action) st->action(int(st->at.size()) - 1);
            },
            Qt::QueuedConnection);
    }
    std::shared_ptr<State> st_;
};

}  // namespace lqtest
