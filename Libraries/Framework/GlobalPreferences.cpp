/*
 * Keeps a tree of user values in step with one registry value and answers questions about a second
 * tree of definitions, which holds defaults, ranges and display details. Construction loads the
 * user values; initFromDefaults then supplies the definitions and builds user values if there are
 * still none, so it has to run before names can be relied on. Lookups by name try the user values
 * and then the definition's "value", while lookups by index read the definitions alone. A stored
 * value that could not be read blocks saving, and changes then live in memory until a later load
 * succeeds.
 */
#include "Libraries/Framework/GlobalPreferences.h"

#include <cstring>

#include "Libraries/Utils/FileUtils.h"
#include "platform/os/RegistryStore.h"

namespace {

// Counted in UTF-16 units without a closing NUL: 259 units pass, 260 are refused.
constexpr std::size_t kMaxKeyPathUnits = 259;
constexpr std::size_t kMaxNameUnits = 16383;

bool keyPathFits(const std::string& keyPath) {
    return !keyPath.empty() && utf16Length(keyPath) <= kMaxKeyPathUnits;
}

const char* textOf(const JsonNode* n) { return n && jsonKind(n) == JsonString ? n->valueString : nullptr; }

std::optional<std::string> optionalText(const JsonNode* n) {
    if (const char* t = textOf(n)) return std::string(t);
    return std::nullopt;
}

} // namespace

// A missing value and an unreadable one both come back as false here; load() asks the registry
// directly because it has to tell them apart.
bool readRegistryValue(const std::string& keyPath, const char* name, std::string& value) {
    if (!name || !keyPathFits(keyPath) || utf16Length(name) > kMaxNameUnits) return false;
    return sorvane::registry::readValue(keyPath, name, value) == sorvane::registry::Read::Ok;
}

bool readRegistryValue(const std::string& keyPath, const char* name, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return false;
    std::string value;
    // The closing NUL needs room too: a text of 5 bytes fits a size of 6 but not of 5. On failure
    // the buffer is left as it was, never cut short.
    if (!readRegistryValue(keyPath, name, value) || value.size() + 1 > size) return false;
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return true;
}

bool writeRegistryValue(const std::string& keyPath, const char* name, const char* text) {
    if (!name || !text || !keyPathFits(keyPath) || utf16Length(name) > kMaxNameUnits) return false;
    return sorvane::registry::writeValue(keyPath, name, text);
}

// Brings in the user values only. Definitions stay null until initFromDefaults, so the getters by
// index answer with their fallbacks before that.
GlobalPreferences::GlobalPreferences(std::string path) : keyPath(std::move(path)) { load(); }

GlobalPreferences::~GlobalPreferences() {
    jsonDelete(userValues);
    jsonDelete(definitions);
}

bool GlobalPreferences::readRegistryValue(const char* name, char* buffer, std::size_t size) const {
    // The leading :: is needed, since the member's own name hides the free function.
    return ::readRegistryValue(keyPath, name, buffer, size);
}

bool GlobalPreferences::readRegistryValue(const char* name, std::string& value) const {
    return ::readRegistryValue(keyPath, name, value);
}

bool GlobalPreferences::writeRegistryValue(const char* name, const char* text) const {
    return ::writeRegistryValue(keyPath, name, text);
}

// ---------------------------------------------------------------- storage

void GlobalPreferences::load() {
    // The old values go before anything can fail, so after an early return there are no user
    // values rather than stale ones. Definitions are kept across a reload.
    std::lock_guard lock(mutex);
    jsonDelete(userValues);
    userValues = nullptr;
    storedUnreadable = false;
    if (!keyPathFits(keyPath)) return;
    std::string text;
    switch (sorvane::registry::readValue(keyPath, "globals", text)) {
    // Nothing stored yet is the normal first run: the flag stays false, so initFromDefaults may
    // build the values and write them.
    case sorvane::registry::Read::Missing: return;
    case sorvane::registry::Read::Unreadable: storedUnreadable = true; return;
    case sorvane::registry::Read::Ok: break;
    }
    JsonNode* parsed = jsonParse(text.c_str());
    // Well-formed JSON of another kind, such as [1, 2], also counts as unreadable, because members
    // could not be looked up or set in it.
    if (jsonKind(parsed) != JsonObject) {
        jsonDelete(parsed);
        storedUnreadable = true;
        return;
    }
    userValues = parsed;
}

// Expects the mutex to be held already. The setters call this instead of save(), which would lock
// the same non-recursive mutex a second time.
void GlobalPreferences::saveLocked() {
    if (!userValues || storedUnreadable) return;
    JsonText text(jsonPrintUnformatted(userValues));
    // When printing fails there is no text, and the registry keeps what it had.
    if (text) ::writeRegistryValue(keyPath, "globals", text.get());
}

void GlobalPreferences::save() {
    std::lock_guard lock(mutex);
    saveLocked();
}

bool GlobalPreferences::isStoredValueUnreadable() const {
    std::lock_guard lock(mutex);
    return storedUnreadable;
}

void GlobalPreferences::initFromDefaults(const char* text) {
    std::lock_guard lock(mutex);
    // The first text that parses to an object wins, and later calls leave the definitions alone. A
    // text that is refused leaves them null, so another call can still supply them.
    if (!definitions && text) {
        JsonNode* parsed = jsonParse(text);
        if (jsonKind(parsed) == JsonObject) {
            definitions = parsed;
        } else {
            jsonDelete(parsed);
        }
    }
    // Loaded values are not topped up with defaults for names they lack; valueNode falls back to
    // the definition at lookup time instead.
    if (userValues) return;
    JsonNode* values = jsonCreateObject();
    if (!values) return;
    // Without definitions the loop does not run and the user values become an empty object, which
    // is enough for the setters to work.
    for (const JsonNode* d = definitions ? definitions->child : nullptr; d; d = d->next) {
        const JsonNode* type = jsonGetObjectItem(d, "datatype");
        const JsonNode* value = jsonGetObjectItem(d, "value");
        // A skipped definition gets no user value, but its "value", if it has one, is still found
        // by valueNode.
        if (!type || !value || !d->key) continue;
        JsonNode* member = nullptr;
        // The datatype decides the form that is stored. A default of 2.7 becomes 2 under type 0
        // and stays 2.7 under type 1; type 2 accepts text only, and type 3 copies the node
        // whatever its kind. Other types store nothing.
        switch (type->valueInt) {
        case 0: member = jsonCreateNumber(value->valueInt); break;
        case 1: member = jsonCreateNumber(value->valueDouble); break;
        case 2: member = textOf(value) ? jsonCreateString(value->valueString) : nullptr; break;
        case 3: member = jsonDuplicate(value); break;
        default: break;
        }
        if (member) jsonAddItemToObject(values, d->key, member);
    }
    userValues = values;
    saveLocked(); // not when a stored value exists that could not be read
}

// ---------------------------------------------------------------- values

const JsonNode* GlobalPreferences::valueNode(const char* name) const {
    if (!userValues || !name) return nullptr;
    if (const JsonNode* mine = jsonGetObjectItem(userValues, name)) return mine;
    return jsonGetObjectItem(jsonGetObjectItem(definitions, name), "value");
}

JsonPtr GlobalPreferences::getValueItem(const char* name) const {
    std::lock_guard lock(mutex);
    // The copy is made under the lock, so it stays valid after a setter replaces the original. An
    // unknown name gives an empty pointer.
    return JsonPtr(jsonDuplicate(valueNode(name)));
}

std::optional<std::string> GlobalPreferences::getString(const char* name) const {
    std::lock_guard lock(mutex);
    return optionalText(valueNode(name));
}

bool GlobalPreferences::getDouble(const char* name, double& value) const {
    std::lock_guard lock(mutex);
    const JsonNode* n = valueNode(name);
    if (!n) return false;
    // Only the node's presence is checked, not its kind. When the name is unknown the caller's
    // variable keeps its content.
    value = n->valueDouble;
    return true;
}

bool GlobalPreferences::getInt(const char* name, int32_t& value) const {
    std::lock_guard lock(mutex);
    const JsonNode* n = valueNode(name);
    if (!n) return false;
    // Numbers were cut towards zero and limited to the int32 range when their node was made: 3.9
    // reads as 3 and 3e10 as 2147483647.
    value = n->valueInt;
    return true;
}

// Puts the reason for a miss into the result: -1 without user values, 0 without definitions, -2
// for a name with no definition, -3 for a definition with no "value". A stored -1 looks the same
// as the first case; getInt keeps them apart.
int32_t GlobalPreferences::getIntValue(const char* name) const {
    std::lock_guard lock(mutex);
    if (!userValues) return -1;
    if (const JsonNode* mine = jsonGetObjectItem(userValues, name)) return mine->valueInt;
    if (!definitions) return 0;
    const JsonNode* def = jsonGetObjectItem(definitions, name);
    if (!def) return -2;
    const JsonNode* value = jsonGetObjectItem(def, "value");
    return value ? value->valueInt : -3;
}

// Takes over item; callers have checked that userValues exists. A null item, from a failed
// creation, leaves the old value in place. With "volume" stored, setting "Volume" replaces that
// member and does not add a second one.
void GlobalPreferences::replaceMember(const char* name, JsonNode* item) {
    if (!item) return;
    if (const JsonNode* existing = jsonGetObjectItem(userValues, name)) {
        jsonReplaceItemInObject(userValues, existing->key, item); // keeps the stored spelling
    } else {
        jsonAddItemToObject(userValues, name, item);
    }
}

void GlobalPreferences::setInt(const char* name, int32_t value) {
    std::lock_guard lock(mutex);
    if (!userValues || !name) return;
    // Passes through double, which holds every int32 exactly.
    replaceMember(name, jsonCreateNumber(value));
    saveLocked();
}

void GlobalPreferences::setDouble(const char* name, double value) {
    std::lock_guard lock(mutex);
    if (!userValues || !name) return;
    replaceMember(name, jsonCreateNumber(value));
    saveLocked();
}

void GlobalPreferences::setString(const char* name, const char* text) {
    std::lock_guard lock(mutex);
    if (!userValues || !name || !text) return;
    replaceMember(name, jsonCreateString(text));
    saveLocked();
}

void GlobalPreferences::setItem(const char* name, JsonNode* item) {
    std::lock_guard lock(mutex);
    if (!userValues || !name || !item) {
        // Ownership passes even when the call is refused, so the caller must not use or delete
        // item afterwards.
        jsonDelete(item);
        return;
    }
    // The item enters as one node with its children; links to former siblings are cut, and
    // replaceMember sets the new ones.
    item->next = item->prev = nullptr;
    replaceMember(name, item);
    saveLocked();
}

void GlobalPreferences::removeItem(const char* name) {
    std::lock_guard lock(mutex);
    // When the name is not among the user values nothing changes, so the registry write is skipped
    // too.
    if (!userValues || !name || !jsonGetObjectItem(userValues, name)) return;
    jsonDeleteItemFromObject(userValues, name);
    saveLocked();
}

// ---------------------------------------------------------------- definitions

const JsonNode* GlobalPreferences::definitionAt(int index) const {
    // The check for negative numbers matters: jsonGetArrayItem answers the first item for them, so
    // -1 would pass as definition 0. An index past the end gives null, which the callers turn into
    // their fallbacks.
    if (!definitions || index < 0) return nullptr;
    return jsonGetArrayItem(definitions, index);
}

int GlobalPreferences::getNumEntries() const {
    std::lock_guard lock(mutex);
    return jsonGetArraySize(definitions);
}

std::optional<std::string> GlobalPreferences::getEntryName(int index) const {
    std::lock_guard lock(mutex);
    const JsonNode* d = definitionAt(index);
    if (!d || !d->key) return std::nullopt;
    return std::string(d->key);
}

JsonPtr GlobalPreferences::getDefinition(int index) const {
    std::lock_guard lock(mutex);
    return JsonPtr(jsonDuplicate(definitionAt(index)));
}

int32_t GlobalPreferences::getPage(int index) const {
    std::lock_guard lock(mutex);
    const JsonNode* page = jsonGetObjectItem(definitionAt(index), "page");
    // A definition without "page" and an index out of range both answer 0.
    return page ? page->valueInt : 0;
}

int GlobalPreferences::countOnPage(int32_t page) const {
    std::lock_guard lock(mutex);
    int count = 0;
    // Reads the tree directly, since getPage would lock the mutex again. Definitions without
    // "page" count towards page 0, in line with getPage.
    for (const JsonNode* d = definitions ? definitions->child : nullptr; d; d = d->next) {
        const JsonNode* p = jsonGetObjectItem(d, "page");
        if ((p ? p->valueInt : 0) == page) ++count;
    }
    return count;
}

namespace {

// -1 stands for no definition or no "datatype"; it matches no case below, so such entries get the
// fallback answers.
int32_t dataTypeOf(const JsonNode* def) {
    const JsonNode* t = jsonGetObjectItem(def, "datatype");
    return t ? t->valueInt : -1;
}

// The types for which law, increments, drag scale and unit are looked up. Type 2 picks from a list
// of texts, so those entries are ignored for it.
bool numeric(int32_t type) { return type == 0 || type == 1 || type == 3; }

double numberOr(const JsonNode* def, const char* key, double fallback) {
    const JsonNode* n = jsonGetObjectItem(def, key);
    return n ? n->valueDouble : fallback;
}

} // namespace

int32_t GlobalPreferences::getDataType(int index) const {
    std::lock_guard lock(mutex);
    return dataTypeOf(definitionAt(index));
}

double GlobalPreferences::getDefaultValue(int index) const {
    std::lock_guard lock(mutex);
    const JsonNode* def = definitionAt(index);
    const JsonNode* value = jsonGetObjectItem(def, "value");
    if (!value) return 0.0;
    switch (dataTypeOf(def)) {
    case 0: return value->valueInt;
    case 1: return value->valueDouble;
    // For a list of texts the default is a position: with values "Off", "Low", "High" and the
    // default "Low" the answer is 1. Unlike names, the texts must match in letter case. No match
    // gives 0, the same as the first text.
    case 2: {
        const char* text = textOf(value);
        const JsonNode* values = jsonGetObjectItem(def, "values");
        int i = 0;
        for (const JsonNode* v = (text && values) ? values->child : nullptr; v; v = v->next, ++i) {
            if (textOf(v) && std::strcmp(textOf(v), text) == 0) return i;
        }
        return 0.0;
    }
    default: return 0.0;
    }
}

double GlobalPreferences::getMinValue(int index) const {
    std::lock_guard lock(mutex);
    const JsonNode* def = definitionAt(index);
    // The minimum is the first entry of "values" and the maximum the last. They are not compared,
    // so the list has to be in rising order: [0, 64, 127] gives 0 and 127.
    const JsonNode* first = jsonGetArrayItem(jsonGetObjectItem(def, "values"), 0);
    if (!first) return 0.0;
    switch (dataTypeOf(def)) {
    case 0: return first->valueInt;
    case 1: return first->valueDouble;
    default: return 0.0;
    }
}

double GlobalPreferences::getMaxValue(int index) const {
    std::lock_guard lock(mutex);
    const JsonNode* def = definitionAt(index);
    const JsonNode* values = jsonGetObjectItem(def, "values");
    const int count = jsonGetArraySize(values);
    const JsonNode* last = count > 0 ? jsonGetArrayItem(values, count - 1) : nullptr;
    switch (dataTypeOf(def)) {
    case 0: return last ? last->valueInt : 0.0;
    case 1: return last ? last->valueDouble : 0.0;
    // The highest position in the list: three texts give 2, and an empty or absent list gives -1.
    case 2: return count - 1;
    default: return 0.0;
    }
}

int32_t GlobalPreferences::getLaw(int index) const {
    std::lock_guard lock(mutex);
    const JsonNode* def = definitionAt(index);
    const int32_t type = dataTypeOf(def);
    // For types that are not numeric a "law" entry is ignored. For numeric ones it wins over the
    // fallback, which is 0 for type 1 and 4 for types 0 and 3.
    if (!numeric(type)) return 4;
    if (const JsonNode* law = jsonGetObjectItem(def, "law")) return law->valueInt;
    return type == 1 ? 0 : 4;
}

int32_t GlobalPreferences::getPrecision(int index) const {
    std::lock_guard lock(mutex);
    const JsonNode* def = definitionAt(index);
    const int32_t type = dataTypeOf(def);
    // Type 0 always answers 0, even when the definition has a "precision". Without that entry type
    // 1 gets 1 and type 3 gets 0.
    if (type != 1 && type != 3) return 0;
    if (const JsonNode* p = jsonGetObjectItem(def, "precision")) return p->valueInt;
    return type == 1 ? 1 : 0;
}

double GlobalPreferences::getIncrement(int index) const {
    std::lock_guard lock(mutex);
    const JsonNode* def = definitionAt(index);
    return numeric(dataTypeOf(def)) ? numberOr(def, "inc", 1.0) : 1.0;
}

double GlobalPreferences::getFineIncrement(int index) const {
    std::lock_guard lock(mutex);
    const JsonNode* def = definitionAt(index);
    const int32_t type = dataTypeOf(def);
    if (numeric(type)) return numberOr(def, "incfine", 0.1);
    // A list of texts moves by whole positions even in fine steps. The 0.1 is for an unknown type
    // or a bad index, the same as a numeric definition without "incfine".
    return type == 2 ? 1.0 : 0.1;
}

double GlobalPreferences::getDragScale(int index) const {
    std::lock_guard lock(mutex);
    const JsonNode* def = definitionAt(index);
    return numeric(dataTypeOf(def)) ? numberOr(def, "dragscale", 1.0) : 1.0;
}

std::optional<std::string> GlobalPreferences::getUnit(int index) const {
    std::lock_guard lock(mutex);
    const JsonNode* def = definitionAt(index);
    // A "unit" on a list of texts is not reported.
    if (!numeric(dataTypeOf(def))) return std::nullopt;
    return optionalText(jsonGetObjectItem(def, "unit"));
}

std::optional<std::string> GlobalPreferences::getControlType(int index) const {
    std::lock_guard lock(mutex);
    return optionalText(jsonGetObjectItem(definitionAt(index), "controltype"));
}

std::optional<std::string> GlobalPreferences::getTooltip(int index) const {
    std::lock_guard lock(mutex);
    return optionalText(jsonGetObjectItem(definitionAt(index), "tooltip"));
}

// Overriding this does not change getMaxValue, which counts the "values" list itself.
int GlobalPreferences::getNumValues(int index) const {
    std::lock_guard lock(mutex);
    return jsonGetArraySize(jsonGetObjectItem(definitionAt(index), "values"));
}

std::optional<std::string> GlobalPreferences::getValueText(int index, int n) const {
    std::lock_guard lock(mutex);
    // Stops a negative n from reaching jsonGetArrayItem, which would answer the first text.
    // Entries that are not strings, such as a numeric range, give no text.
    if (n < 0) return std::nullopt;
    return optionalText(jsonGetArrayItem(jsonGetObjectItem(definitionAt(index), "values"), n));
}
