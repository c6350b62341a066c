#include "tuning-source/grid/LaunchpadModels.h"

#include <typeinfo>

namespace zirade {

namespace {

// 0 none, then one number per model class.
int modelOfName(const std::string& name) {
    if (name == "Launchpad Mk1" || name == "Launchpad Mini") return 1;
    if (name == "Launchpad Mk2") return 2;
    if (name == "Launchpad Pro") return 3;
    if (name == "Launchpad X") return 4;
    if (name == "Launchpad Pro Mk3") return 5;
    if (name == "Launchpad Mini Mk3") return 6;
    return 0;
}

const std::type_info* typeOfModel(int model) {
    switch (model) {
    case 1: return &typeid(Launchpad);
    case 2: return &typeid(LaunchpadMk2);
    case 3: return &typeid(LaunchpadPro);
    case 4: return &typeid(LaunchpadX);
    case 5: return &typeid(LaunchpadProMk3);
    case 6: return &typeid(LaunchpadMiniMk3);
    default: return nullptr;
    }
}

} // namespace

std::unique_ptr<LaunchpadControl> makeLaunchpadModel(const std::string& name, LaunchpadHost* host) {
    switch (modelOfName(name)) {
    case 1: return std::make_unique<Launchpad>(host);
    case 2: return std::make_unique<LaunchpadMk2>(host);
    case 3: return std::make_unique<LaunchpadPro>(host);
    case 4: return std::make_unique<LaunchpadX>(host);
    case 5: return std::make_unique<LaunchpadProMk3>(host);
    case 6: return std::make_unique<LaunchpadMiniMk3>(host);
    default: return nullptr;
    }
}

bool isLaunchpadModel(const LaunchpadControl* grid, const std::string& name) {
    const std::type_info* type = typeOfModel(modelOfName(name));
    return grid && type && typeid(*grid) == *type;
}

} // namespace zirade
