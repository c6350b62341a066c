// The six grid models. Until their pad layouts and protocols exist each is
// the shared bookkeeping of LaunchpadControl under its own type and name.
// Built and used on the edit-log worker.
#pragma once

#include "tuning-source/grid/LaunchpadControl.h"

#include <memory>
#include <string>

namespace zirade {

class Launchpad : public LaunchpadControl {
public:
    explicit Launchpad(LaunchpadHost* host) : LaunchpadControl(host) {}
};

class LaunchpadPro : public LaunchpadControl {
public:
    explicit LaunchpadPro(LaunchpadHost* host) : LaunchpadControl(host) {}
};

class LaunchpadMk2 : public LaunchpadPro {
public:
    explicit LaunchpadMk2(LaunchpadHost* host) : LaunchpadPro(host) {}
};

class LaunchpadX : public LaunchpadPro {
public:
    explicit LaunchpadX(LaunchpadHost* host) : LaunchpadPro(host) {}
};

class LaunchpadProMk3 : public LaunchpadPro {
public:
    explicit LaunchpadProMk3(LaunchpadHost* host) : LaunchpadPro(host) {}
};

class LaunchpadMiniMk3 : public LaunchpadX {
public:
    explicit LaunchpadMiniMk3(LaunchpadHost* host) : LaunchpadX(host) {}
};

// The model a setup name chooses; null for an unknown name.
std::unique_ptr<LaunchpadControl> makeLaunchpadModel(const std::string& name, LaunchpadHost* host);

// True when grid is exactly the model the name chooses.
bool isLaunchpadModel(const LaunchpadControl* grid, const std::string& name);

} // namespace zirade
