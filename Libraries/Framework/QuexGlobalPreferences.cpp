/*
 * Two settings guarded by gConfigMutex, the key path and the source of the defaults text, feed one
 * shared preferences object. The key path is read once, when instance() first runs. The accessor
 * is looked up on each defaultsText() call, so a replacement takes effect at the next
 * initFromResource(). Value counts and texts are answered only for data type 2.
 */
#include "Libraries/Framework/QuexGlobalPreferences.h"

#include <mutex>

#include "platform/vst3/EmbeddedResources.h"

namespace {

std::mutex gConfigMutex;
std::string gKeyPath = "Software\\QuexSound\\Sorvane Zirade";

std::string embeddedDefaults() {
    if (const sorvane::EmbeddedResource* r = sorvane::EmbeddedResources::find("defaults", "json")) {
        return std::string(r->text());
    }
    return {};
}

QuexGlobalPreferences::DefaultsAccessor gAccessor = &embeddedDefaults;

} // namespace

void QuexGlobalPreferences::setKeyPathForInstance(const std::string& keyPath) {
    std::lock_guard lock(gConfigMutex);
    gKeyPath = keyPath;
}

QuexGlobalPreferences& QuexGlobalPreferences::instance() {
    static QuexGlobalPreferences* prefs = [] {
        std::string keyPath;
        {
            std::lock_guard lock(gConfigMutex);
            keyPath = gKeyPath;
        }
        static QuexGlobalPreferences object(keyPath);
        return &object;
    }();
    return *prefs;
}

void QuexGlobalPreferences::setDefaultsAccessor(DefaultsAccessor accessor) {
    std::lock_guard lock(gConfigMutex);
    gAccessor = accessor ? accessor : &embeddedDefaults;
}

std::string QuexGlobalPreferences::defaultsText() {
    DefaultsAccessor accessor;
    {
        // The lock covers only the read of the pointer. The accessor then runs unlocked, so it may
        // itself call setDefaultsAccessor(), which would otherwise deadlock on this non-recursive
        // mutex.
        std::lock_guard lock(gConfigMutex);
        accessor = gAccessor;
    }
    return accessor();
}

void QuexGlobalPreferences::initFromResource() {
    const std::string text = defaultsText();
    // An empty text is passed on as a null pointer, not as an empty string.
    initFromDefaults(text.empty() ? nullptr : text.c_str());
}

int QuexGlobalPreferences::getNumValues(int index) const {
    return getDataType(index) == 2 ? GlobalPreferences::getNumValues(index) : 0;
}

std::optional<std::string> QuexGlobalPreferences::getValueText(int index, int n) const {
    if (getDataType(index) != 2) return std::nullopt;
    return GlobalPreferences::getValueText(index, n);
}
