// Demo: the internal memory of the three measurement modules, served by the HMI; modules 2
// and 3 also answer at their own addresses (the HMI holds address 1).
#include "demo_areas.h"

#include <hmisim/Demo.h>
#include <hmisim/HmiSim.h>
#include <hmisim/Memory.h>

#include <memory>

namespace hmisim {

namespace {
std::shared_ptr<MemoryModel>& demoMemory()
{
    static std::shared_ptr<MemoryModel> model;
    return model;
}
}  // namespace

extern const DemoArea kDemoMemory;
const DemoArea kDemoMemory = {
    "memory",
    [](HmiSim& sim) {
        auto model = addMemory(sim, {2, 3});
        model->setCounter(1, 32760);
        model->setCounter(2, 65533);
        model->setCounter(3, 100);
        model->setFreezeDelay(2);   // the bank's counter moves about 3 s after a freeze
        demoMemory() = model;
    },
    [](HmiSim&, int) {
        if (demoMemory())
            demoMemory()->tick();
    },
};

void restartDemo(HmiSim& sim)
{
    if (demoMemory())
        restartDevice(sim, *demoMemory(), 1);
}

}  // namespace hmisim
