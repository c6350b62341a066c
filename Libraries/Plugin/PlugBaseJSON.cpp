/*
 * Saves the plug-in's state as JSON packed by StateChunk and loads it back. Saving goes from
 * getChunk through buildChunk and getStateJson to writeValues, which leaves out parameters that
 * sit at their default. Loading goes from setChunk through applyChunk, loadStateJson and
 * setStateJson to readValues, which therefore first puts the defaults back. Both directions
 * measure against noneProgram, so its values must match the parameter definitions. The Extra hooks
 * of subclasses run right after the base values of the same program or slot.
 */
#include "Libraries/Plugin/PlugBaseJSON.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include "Libraries/Framework/StateChunk.h"
#include "Libraries/Framework/TagDictionary.h"

namespace {

constexpr int32_t kPrintStart = 16384;

// Copies at most size - 1 bytes without splitting a UTF-8 character.
void copyName(char* dst, const char* src, std::size_t size) {
    // A null source gives an empty name. A byte other than zero at src[n] means the text was cut,
    // so n steps back until src[n] starts a character. With size 4 and the bytes 'a' 'b' C3 A9, n
    // starts at 3, finds the continuation byte A9, moves to 2 and copies "ab".
    std::size_t n = src ? strnlen(src, size - 1) : 0;
    if (src && src[n] != '\0') {
        while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
    }
    if (n) std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// Null for a missing node and for one that is not a string. The text belongs to the node, so it
// must be used or copied before the tree is freed.
const char* stringOf(const JsonNode* node) {
    return node && jsonKind(node) == JsonString ? node->valueString : nullptr;
}

} // namespace

PlugBaseJSON::PlugBaseJSON(audioMasterCallback audioMaster, const PlugParameter* defs, int32_t numParams,
                           int32_t numPrograms, int32_t uniqueId)
    : PlugBase(audioMaster, defs, numParams, numPrograms, uniqueId) {
    // Tells a VST2 host to save and restore through getChunk and setChunk instead of one parameter
    // at a time.
    programsAreChunks(true);
    // Runs in the body, after PlugBase has been constructed, because it reads the parameter count
    // and the definitions from there.
    noneProgram = makeNoneProgram();
}

PlugBaseJSON::~PlugBaseJSON() = default;

PlugProgram PlugBaseJSON::makeNoneProgram() {
    PlugProgram program;
    copyName(program.name, "None", sizeof program.name);
    const int32_t n = getNumParams();
    // The array has at least one element, even for a plug-in without parameters.
    program.values = std::make_unique<std::atomic<float>[]>(static_cast<std::size_t>(n > 0 ? n : 1));
    for (int32_t i = 0; i < n; ++i) program.values[static_cast<std::size_t>(i)].store(definitions[static_cast<std::size_t>(i)].normalised);
    return program;
}

// ---------------------------------------------------------------- bytes

std::vector<char> PlugBaseJSON::buildChunk(bool isPreset) {
    // An empty result stands for failure at any stage, and getChunk turns it into 0. The smart
    // pointers free the tree and the printed text on each way out.
    JsonPtr tree(getStateJson(isPreset));
    if (!tree) return {};
    JsonText text(jsonPrintBuffered(tree.get(), kPrintStart, true));
    if (!text) return {};
    return StateChunk::make(text.get(), compressionLevel);
}

int32_t PlugBaseJSON::getChunk(void** data, bool isPreset) {
    if (!data) return 0;
    *data = nullptr;
    // Built before the lock is taken, so threads that save at the same time wait for each other
    // just while the buffer is swapped in. The upper limit below exists because the size is
    // returned as int32_t.
    std::vector<char> bytes = buildChunk(isPreset);
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return 0;
    std::lock_guard lock(chunkMutex);
    // Map elements do not move when other threads add or erase theirs, so the pointer handed out
    // remains good after the mutex is released.
    std::vector<char>& mine = chunks[std::this_thread::get_id()];
    mine = std::move(bytes);
    *data = mine.data();
    return static_cast<int32_t>(mine.size());
}

bool PlugBaseJSON::applyChunk(const void* data, std::size_t size, bool isPreset) {
    if (!data || size == 0) return false;
    std::string text;
    if (!StateChunk::decode(data, size, text)) return false;
    JsonPtr tree(loadStateJson(text.c_str(), isPreset));
    if (!tree) return false;
    // Reached once the bytes have been decoded and parsed, so a damaged chunk causes no reset and
    // leaves the changed flag alone.
    requestReset(true);
    stateChanged.store(true, std::memory_order_relaxed);
    return true;
}

int32_t PlugBaseJSON::setChunk(void* data, int32_t byteSize, bool isPreset) {
    // Negative sizes must stop here: the cast to size_t would turn -1 into a huge length.
    if (byteSize <= 0) return 0;
    return applyChunk(data, static_cast<std::size_t>(byteSize), isPreset) ? byteSize : 0;
}

void PlugBaseJSON::setParameter(int32_t index, float value) {
    // Raised on each call, even when the value equals the one already set.
    stateChanged.store(true, std::memory_order_relaxed);
    PlugBase::setParameter(index, value);
}

void PlugBaseJSON::resume() {
    {
        // The buffer this thread got from getChunk ends here. The inner scope releases the mutex
        // before PlugBase::resume runs; the mutex is not recursive, so a getChunk made from there
        // on this thread would otherwise deadlock.
        std::lock_guard lock(chunkMutex);
        chunks.erase(std::this_thread::get_id());
    }
    stateChanged.store(true, std::memory_order_relaxed);
    PlugBase::resume();
}

// ---------------------------------------------------------------- tree

JsonNode* PlugBaseJSON::getStateJson(bool isPreset) {
    // The caller owns the returned tree. A preset is one flat object for the current program; a
    // bank holds a "presets" array and an "ab" array.
    JsonNode* root = jsonCreateObject();
    if (!root) return nullptr;
    auto addProgram = [this](JsonNode* object, int32_t index) {
        writeProgramJson(object, index);
        writeProgramExtraJson(object, index);
        jsonAddItemToObject(object, "name", jsonCreateString(programs[static_cast<std::size_t>(index)].name));
    };
    if (isPreset) {
        // A current index outside the programs gives an empty object, not null.
        const int32_t current = getProgram();
        if (current >= 0 && current < static_cast<int32_t>(programs.size())) addProgram(root, current);
        return root;
    }
    JsonNode* presets = jsonCreateArray();
    for (int32_t i = 0; presets && i < static_cast<int32_t>(programs.size()); ++i) {
        JsonNode* p = jsonCreateObject();
        // When a node cannot be created the list ends early and the part built so far is still
        // saved.
        if (!p) break;
        addProgram(p, i);
        jsonAddItemToArray(presets, p);
    }
    jsonAddItemToObject(root, "presets", presets);
    JsonNode* ab = jsonCreateArray();
    for (int32_t k = 0; ab && k < getABSlotCount(); ++k) {
        JsonNode* s = jsonCreateObject();
        if (!s) break;
        writeABSlotJson(s, k);
        writeABSlotExtraJson(s, k);
        jsonAddItemToArray(ab, s);
    }
    jsonAddItemToObject(root, "ab", ab);
    return root;
}

void PlugBaseJSON::writeValues(JsonNode* object, const PlugProgram& record) {
    if (!object) return;
    const int32_t n = getNumParams();
    if (record.values && noneProgram.values) {
        // Compares bit patterns, so a record that holds -0.0 where the default is 0.0 does not
        // count as all default. It then goes through the loop below, which skips that value for
        // its zero difference and leaves an empty object.
        bool allDefault = true;
        for (int32_t i = 0; i < n && allDefault; ++i) {
            allDefault = std::bit_cast<uint32_t>(record.values[static_cast<std::size_t>(i)].load()) ==
                         std::bit_cast<uint32_t>(noneProgram.values[static_cast<std::size_t>(i)].load());
        }
        if (allDefault) {
            jsonAddItemToObjectConstKey(object, "parameters", jsonCreateString("default"));
            return;
        }
    }
    JsonNode* values = jsonCreateObject();
    if (!values) return;
    jsonAddItemToObjectConstKey(object, "parameters", values);
    if (!record.values) return;
    const TagDictionary& tags = TagDictionary::instance();
    // Position in the dictionary of the last name used. Skipped parameters do not move it: after
    // id 0 at entry 0, id 3 is first looked for at entry 1 and searched for if that entry names
    // another id.
    int position = -1;
    for (int32_t id = 0; id < n; ++id) {
        const float v = record.values[static_cast<std::size_t>(id)].load();
        if (noneProgram.values) {
            const float d = noneProgram.values[static_cast<std::size_t>(id)].load();
            // The negated test also skips NaN, for which each comparison is false. With a default
            // of 0.5, a stored 0.5 is left out and 0.75 is written.
            if (!(std::fabs(static_cast<double>(v - d)) >= 1e-9)) continue;
        }
        // The entry after the last one used usually names the next id.
        if (tags.valueAt(position + 1) == id) {
            ++position;
        } else {
            position = tags.positionOfValue(id);
        }
        const char* name = tags.nameAt(position);
        // A parameter without a name in the dictionary cannot be stored and is left out.
        if (!name) continue;
        JsonNode* number = jsonCreateNumber(v);
        jsonAddItemToObjectConstKey(values, name, number);
    }
}

void PlugBaseJSON::readValues(JsonNode* object, PlugProgram& record) {
    if (!object) return;
    const int32_t n = getNumParams();
    if (record.values && noneProgram.values) {
        // Values at their default are missing from the saved object, so the record has to start
        // from the defaults; otherwise such parameters would keep what they held before the load.
        for (int32_t i = 0; i < n; ++i) {
            record.values[static_cast<std::size_t>(i)].store(noneProgram.values[static_cast<std::size_t>(i)].load());
        }
    }
    const JsonNode* params = jsonGetObjectItem(object, "parameters");
    if (!params || !record.values) return;
    if (jsonKind(params) == JsonString) return; // "default" (or any text): the defaults stay
    if (jsonKind(params) != JsonObject) return;
    const TagDictionary& tags = TagDictionary::instance();
    for (const JsonNode* m = params->child; m; m = m->next) {
        if (!m->key || jsonKind(m) != JsonNumber) continue;
        const int32_t id = tags.indexOf(m->key);
        // Names the dictionary does not know, and ids beyond this plug-in's parameters, are passed
        // over, and the other entries still load.
        if (id < 0 || id >= n) continue;
        double stored = m->valueDouble;
        if (!std::isfinite(stored)) continue;
        // Casting a double outside the float range is undefined, so the value is limited first.
        // 1e300 becomes 3.4e38 here and, unless the conversion changes it, 1 at the end.
        stored = std::clamp(stored, -3.4e38, 3.4e38);
        // Converted before the limit to 0..1, so an override sees the number as it was stored,
        // even outside that range.
        float v = convertLegacyParameterValue(id, static_cast<float>(stored));
        // An override may return NaN, which would pass both comparisons of the clamp below
        // unchanged.
        if (!std::isfinite(v)) continue;
        v = v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
        record.values[static_cast<std::size_t>(id)].store(v);
    }
}

void PlugBaseJSON::writeProgramJson(JsonNode* object, int32_t index) {
    if (index >= 0 && index < static_cast<int32_t>(programs.size())) {
        writeValues(object, programs[static_cast<std::size_t>(index)]);
    }
}

void PlugBaseJSON::writeABSlotJson(JsonNode* object, int32_t index) {
    if (index >= 0 && index < getABSlotCount()) writeValues(object, abSlots[static_cast<std::size_t>(index)]);
}

void PlugBaseJSON::readProgramJson(JsonNode* object, int32_t index) {
    if (index >= 0 && index < static_cast<int32_t>(programs.size())) {
        readValues(object, programs[static_cast<std::size_t>(index)]);
    }
}

void PlugBaseJSON::readABSlotJson(JsonNode* object, int32_t index) {
    if (index >= 0 && index < getABSlotCount()) readValues(object, abSlots[static_cast<std::size_t>(index)]);
}

JsonNode* PlugBaseJSON::parseStateJson(const char* text) {
    JsonPtr tree(text ? jsonParse(text) : nullptr);
    // Trees of another kind are freed by JsonPtr; release passes an object on to the caller, who
    // must free it.
    return jsonKind(tree.get()) == JsonObject ? tree.release() : nullptr;
}

JsonNode* PlugBaseJSON::loadStateJson(const char* text, bool isPreset) {
    JsonNode* tree = parseStateJson(text);
    if (!tree) return nullptr;
    // The subclass reads its own sections before programs and slots are filled, so its conversions
    // and Extra hooks can rely on them.
    readExtraJson(tree);
    setStateJson(tree, isPreset);
    return tree;
}

void PlugBaseJSON::setStateJson(JsonNode* tree, bool isPreset) {
    if (!tree) return;
    const int32_t current = getProgram();
    const JsonNode* presets = jsonGetObjectItem(tree, "presets");
    // Trims the name to the size of the record's name field before handing it on. Without a "name"
    // string the program keeps its name.
    auto applyName = [this](const JsonNode* object) {
        if (const char* name = stringOf(jsonGetObjectItem(object, "name"))) {
            char buffer[sizeof(PlugProgram::name)];
            copyName(buffer, name, sizeof buffer);
            setProgramName(buffer);
        }
    };
    if (isPreset) {
        applyName(tree);
        // A bank loaded as a preset supplies the values of its first program, which go into the
        // current one.
        JsonNode* object = presets ? jsonGetArrayItem(presets, 0) : tree;
        readProgramJson(object, current);
        readProgramExtraJson(object, current);
        setProgram(current);
        return;
    }

    // Keeps the earlier value so that a load started inside another one does not clear the flag
    // when it ends.
    const bool wasLoading = loading.exchange(true);
    if (presets) {
        // Surplus presets are ignored, and programs without a preset stay as they are: with 8
        // programs and 3 presets, programs 3 to 7 are untouched.
        const int count = std::min(static_cast<int>(programs.size()), jsonGetArraySize(presets));
        JsonNode* element = presets->child;
        for (int i = 0; i < count && element; ++i, element = element->next) {
            if (const char* name = stringOf(jsonGetObjectItem(element, "name"))) {
                copyName(programs[static_cast<std::size_t>(i)].name, name, sizeof(PlugProgram::name));
            }
            readProgramJson(element, i);
            readProgramExtraJson(element, i);
        }
    } else {
        // Without "presets" the tree describes a single program, and it goes into the current one.
        applyName(tree);
        readProgramJson(tree, current);
        readProgramExtraJson(tree, current);
    }
    // Selected again after the records are filled and before the A/B fallback below reads the
    // current values through getParameter.
    setProgram(current);
    if (const JsonNode* ab = jsonGetObjectItem(tree, "AB")) {
        const int count = std::min(getABSlotCount(), jsonGetArraySize(ab));
        JsonNode* element = ab->child;
        for (int k = 0; k < count && element; ++k, element = element->next) {
            readABSlotJson(element, k);
            readABSlotExtraJson(element, k);
        }
    } else if (presets) {
        // When a bank yields no A/B list, each slot starts as a copy of the current parameters.
        for (int32_t k = 0; k < getABSlotCount(); ++k) {
            for (int32_t i = 0; i < getNumParams(); ++i) {
                abSlots[static_cast<std::size_t>(k)].values[static_cast<std::size_t>(i)].store(getParameter(i));
            }
        }
    }
    loading.store(wasLoading);
}

// ---------------------------------------------------------------- identity

JsonNode* PlugBaseJSON::makePresetJson() {
    JsonNode* object = jsonCreateObject();
    if (!object) return nullptr;
    // The object's address serves as its identity, so it matches this instance while it exists,
    // not a later one.
    std::ostringstream identity;
    identity << static_cast<const void*>(this);
    char vendor[32] = {};
    char effect[32] = {};
    char program[64] = {};
    getVendorString(vendor);
    getEffectName(effect);
    getProgramName(program);
    jsonAddItemToObject(object, "plug", jsonCreateString(identity.str().c_str()));
    jsonAddItemToObject(object, "brandname", jsonCreateString(vendor));
    jsonAddItemToObject(object, "plugname", jsonCreateString(effect));
    jsonAddItemToObject(object, "progname", jsonCreateString(program));
    return object;
}

bool PlugBaseJSON::readPresetJson(const JsonNode* tree) {
    if (!tree) return false;
    std::ostringstream identity;
    identity << static_cast<const void*>(this);
    char vendor[32] = {};
    char effect[32] = {};
    char program[64] = {};
    getVendorString(vendor);
    getEffectName(effect);
    getProgramName(program);
    // A key that is missing or holds no string counts as different.
    auto equals = [tree](const char* key, const std::string& expected) {
        const char* text = stringOf(jsonGetObjectItem(tree, key));
        return text && expected == text;
    };
    // One match is enough: a tree from another instance fails on "plug" but is accepted when the
    // "plugname" is the same. Nothing is loaded here.
    return equals("plug", identity.str()) || equals("brandname", vendor) || equals("plugname", effect) ||
           equals("progname", program);
}
