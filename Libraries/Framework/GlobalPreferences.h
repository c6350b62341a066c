// The user's preferences: definitions parsed from the "defaults" resource and
// the user's values as one JSON object stored in the registry value
// "globals". Every setter saves at once. All lookups ignore letter case. The
// trees are guarded by a mutex; getters return copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "Libraries/Framework/JsonNode.h"

// Registry values under a key path below the user's root, UTF-8 texts.
// Reading fails when the key path needs 260 or more UTF-16 units, the name
// 16384 or more, or the value with its NUL does not fit the buffer.
bool readRegistryValue(const std::string& keyPath, const char* name, char* buffer, std::size_t size);
bool readRegistryValue(const std::string& keyPath, const char* name, std::string& value);
bool writeRegistryValue(const std::string& keyPath, const char* name, const char* text);

class GlobalPreferences {
public:
    explicit GlobalPreferences(std::string keyPath);
    virtual ~GlobalPreferences();
    GlobalPreferences(const GlobalPreferences&) = delete;
    GlobalPreferences& operator=(const GlobalPreferences&) = delete;

    const std::string& getKeyPath() const { return keyPath; }
    bool readRegistryValue(const char* name, char* buffer, std::size_t size) const;
    bool readRegistryValue(const char* name, std::string& value) const;
    bool writeRegistryValue(const char* name, const char* text) const;

    // Replaces the user values by "globals". A value that exists but cannot
    // be read or parsed leaves no user values and is never overwritten.
    void load();
    void save();
    // Parses the definitions (once) and, when there are no user values, makes
    // them from the defaults.
    void initFromDefaults(const char* text);
    bool isStoredValueUnreadable() const;

    // Values by name.
    JsonPtr getValueItem(const char* name) const;
    std::optional<std::string> getString(const char* name) const;
    bool getDouble(const char* name, double& value) const;
    bool getInt(const char* name, int32_t& value) const;
    int32_t getIntValue(const char* name) const;
    void setInt(const char* name, int32_t value);
    void setDouble(const char* name, double value);
    void setString(const char* name, const char* text);
    // Takes ownership of item.
    void setItem(const char* name, JsonNode* item);
    // The value goes; reads answer as for a value never stored.
    void removeItem(const char* name);

    // Definitions by index, in resource order.
    int getNumEntries() const;
    std::optional<std::string> getEntryName(int index) const;
    JsonPtr getDefinition(int index) const;
    int32_t getPage(int index) const;
    int countOnPage(int32_t page) const;
    int32_t getDataType(int index) const;
    double getDefaultValue(int index) const;
    double getMinValue(int index) const;
    double getMaxValue(int index) const;
    int32_t getLaw(int index) const;
    int32_t getPrecision(int index) const;
    double getIncrement(int index) const;
    double getFineIncrement(int index) const;
    double getDragScale(int index) const;
    std::optional<std::string> getUnit(int index) const;
    std::optional<std::string> getControlType(int index) const;
    std::optional<std::string> getTooltip(int index) const;

    virtual int getNumValues(int index) const;
    virtual std::optional<std::string> getValueText(int index, int n) const;

protected:
    // Callers hold the mutex.
    const JsonNode* definitionAt(int index) const;
    const JsonNode* valueNode(const char* name) const;
    void replaceMember(const char* name, JsonNode* item);
    void saveLocked();

    mutable std::mutex mutex;

private:
    std::string keyPath;
    JsonNode* userValues = nullptr;
    JsonNode* definitions = nullptr;
    bool storedUnreadable = false;
};
