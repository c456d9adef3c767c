#include "demo_areas.h"

namespace hmisim {

// One line per area: declare its DemoArea in its own file and add it here.
const std::vector<DemoArea>& demoAreas()
{
    static const std::vector<DemoArea> areas = {
        [] { extern const DemoArea kDemoStatus; return kDemoStatus; }(),
        [] { extern const DemoArea kDemoConfig; return kDemoConfig; }(),
        [] { extern const DemoArea kDemoCalc; return kDemoCalc; }(),
        [] { extern const DemoArea kDemoAdvanced; return kDemoAdvanced; }(),
        [] { extern const DemoArea kDemoLog; return kDemoLog; }(),
        [] { extern const DemoArea kDemoBanks; return kDemoBanks; }(),
        [] { extern const DemoArea kDemoFactory; return kDemoFactory; }(),
        [] { extern const DemoArea kDemoMemory; return kDemoMemory; }(),
    };
    return areas;
}

}  // namespace hmisim
