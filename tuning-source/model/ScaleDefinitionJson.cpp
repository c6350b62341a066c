// JSON form of a scale definition.
#include "tuning-source/model/ScaleDefinition.h"

#include "tuning-source/model/ModelJson.h"

namespace zirade {

using namespace modeljson;

// Leaves out tonicFreq and the key frequencies, which computeFrequencies can rebuild from the
// fields written here.
JsonNode* ScaleDefinition::toJson() const {
    JsonNode* o = jsonCreateObject();
    addNumber(o, "tonickey", tonickey);
    addNumber(o, "refkey", refkey);
    addNumber(o, "reffreq", reffreq);
    addNumber(o, "octsize", octsize);
    addNumber(o, "octscale", period.num);
    addNumber(o, "octscalediv", period.den);
    addNumber(o, "mapsize", mapsize);
    addString(o, "name", name);
    addString(o, "description", description);
    jsonAddItemToObject(o, "mapping", jsonCreateIntArray(mapping.data(), kNumKeys));
    // Every slot is written, so the step members take their keys from literals
    // instead of copying them 2047 times.
    JsonNode* a = jsonCreateArray();
    const ScaleStep spare;
    // Writes 2047 slots whatever the list's length: missing ones go out as spare steps, and a slot
    // beyond them is not written.
    for (int i = 0; i < kStepSlots; ++i) {
        const ScaleStep& s = i < static_cast<int>(steps.size()) ? steps[i] : spare;
        JsonNode* e = jsonCreateObject();
        jsonAddItemToObjectConstKey(e, "num", jsonCreateNumber(s.num));
        jsonAddItemToObjectConstKey(e, "den", jsonCreateNumber(s.den));
        jsonAddItemToObjectConstKey(e, "name", jsonCreateString(s.name.c_str()));
        jsonAddItemToObjectConstKey(e, "col", jsonCreateNumber(s.col));
        jsonAddItemToArray(a, e);
    }
    jsonAddItemToObject(o, "steps", a);
    return o;
}

// Passes the present values as fallbacks, and a node that is not an object changes nothing.
void ScaleDefinition::fromJson(const JsonNode* node) {
    if (jsonKind(node) != JsonObject)
        return;
    tonickey = getInt(node, "tonickey", tonickey);
    refkey = getInt(node, "refkey", refkey);
    reffreq = getDouble(node, "reffreq", reffreq);
    // The parts are set directly, without Ratio::set, so the period stays unchecked until
    // clampToValidRanges.
    period.num = getDouble(node, "octscale", period.num);
    period.den = getDouble(node, "octscalediv", period.den);
    octsize = getInt(node, "octsize", octsize);
    // The fallback is the octsize just read, so that line must come first: octsize 19 without a
    // mapsize asks for 19 slots.
    mapsize = getInt(node, "mapsize", octsize);
    std::string text;
    if (getString(node, "name", text))
        name = text;
    if (getString(node, "description", text))
        description = text;

    const JsonNode* list = item(node, "steps");
    if (jsonKind(list) == JsonArray) {
        // Starting from spare slots keeps old steps from surviving behind a shorter list. Without
        // an array the present steps stay.
        steps.assign(kStepSlots + 1, ScaleStep());
        int i = 0;
        for (const JsonNode* e = list->child; e && i < kStepSlots; e = e->next, ++i) {
            ScaleStep& s = steps[i];
            s.num = getDouble(e, "num", s.num);
            s.den = getDouble(e, "den", s.den);
            if (getString(e, "name", text))
                s.name = text;
            s.col = getInt(e, "col", s.col);
        }
    }

    const JsonNode* map = item(node, "mapping");
    if (jsonKind(map) == JsonArray) {
        int i = 0;
        for (const JsonNode* e = map->child; e && i < kNumKeys; e = e->next, ++i)
            mapping[i] = toInt(e, mapping[i]);
    } else {
        // Unlike the steps, a missing map is replaced, by the identity. With octsize 7 and mapsize
        // 12, clampToValidRanges then unmaps slots 7 to 11.
        for (int i = 0; i < kNumKeys; ++i)
            mapping[i] = i;
    }
}

} // namespace zirade
