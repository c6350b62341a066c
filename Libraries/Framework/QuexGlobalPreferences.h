// The process-wide preferences of the plug-in in this module.
#pragma once

#include <string>

#include "Libraries/Framework/GlobalPreferences.h"

class QuexGlobalPreferences : public GlobalPreferences {
public:
    static constexpr int32_t kFirstTag = 50000;

    // Made on first use with the configured key path.
    static QuexGlobalPreferences& instance();
    static QuexGlobalPreferences& get() { return instance(); }

    // Key path used when the instance is made ("Software\QuexSound\Sorvane
    // Zirade" unless set before the first instance() call).
    static void setKeyPathForInstance(const std::string& keyPath);

    // The "defaults" JSON text: by default the embedded resource "defaults"
    // of type "json" when the module has one.
    using DefaultsAccessor = std::string (*)();
    static void setDefaultsAccessor(DefaultsAccessor accessor);
    static std::string defaultsText();
    // initFromDefaults with defaultsText().
    void initFromResource();

    int32_t getFirstTag() const { return firstTag; }

    int getNumValues(int index) const override;
    std::optional<std::string> getValueText(int index, int n) const override;

private:
    explicit QuexGlobalPreferences(const std::string& keyPath) : GlobalPreferences(keyPath) {}
    int32_t firstTag = kFirstTag;
};
