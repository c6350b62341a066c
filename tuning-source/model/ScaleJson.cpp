// JSON form of a Scale, and loading a scale file.
#include "tuning-source/model/Scale.h"

#include "tuning-source/model/ModelJson.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zirade {

using namespace modeljson;

namespace {

constexpr int kScaleJsonVersion = 110;

// Accepts the tags from kAutoMapMenuChromatic to kAutoMapMenuBlackSpread, except kAutoMapMenuWhite
// and kAutoMapMenuBlack themselves. The long long parameter lets fromJson check a sum before
// narrowing it to int32_t.
bool validAutoMapTag(long long tag) {
    return (tag >= kAutoMapMenuChromatic && tag < kAutoMapMenuWhite) ||
           (tag > kAutoMapMenuWhite && tag < kAutoMapMenuBlack) ||
           (tag > kAutoMapMenuBlack && tag <= kAutoMapMenuBlackSpread);
}

// Compares only the field that belongs to the parameter's kind; the other fields of a CreatorValue
// may differ without effect. An unknown kind counts as unchanged, so toJson never writes it.
bool differsFromDefault(int kind, const CreatorValue& v, const CreatorValue& d) {
    switch (kind) {
    case kCreatorParamInt: return v.intValue != d.intValue;
    case kCreatorParamFloat: return v.floatValue != d.floatValue;
    case kCreatorParamRatio: return !(v.ratio == d.ratio);
    default: return false;
    }
}

// What is read is kept as it stands: the map is not repaired and the
// reference key stays on its key, an unmapped one counting as step 0. Only a
// map without any mapped slot, which has no tuning at all, gets the unison on
// its last slot.
void keepOneMappedSlot(ScaleDefinition& d) {
    // Entries past mapsize are ignored, even if they are mapped. mapsize must be at least 1, since
    // 0 would index slot -1 below; both uses in fromJson come after clampToValidRanges. With
    // mapsize 12 and twelve negative entries, slot 11 becomes 0.
    const auto end = d.mapping.begin() + d.mapsize;
    if (std::none_of(d.mapping.begin(), end, [](int32_t e) { return e >= 0; }))
        d.mapping[static_cast<size_t>(d.mapsize - 1)] = 0;
}

} // namespace

// Several members are written only when they differ from what fromJson falls back on when they are
// absent, such as kSortStep, overlapX 1 and overlapY 8. A fallback changed on one side has to
// change on the other, or a saved scale comes back different.
JsonNode* Scale::toJson() const {
    JsonNode* o = jsonCreateObject();
    jsonAddItemToObject(o, "scaleDef", scaleDef.toJson());
    if (scaleCache_)
        jsonAddItemToObject(o, "scaleCache", scaleCache_->toJson());
    if (tonicLinked_)
        addTrue(o, "tonicLinked");
    if (sortMode_ != kSortStep)
        addNumber(o, "sort", sortMode_);
    if (sortUp_)
        addTrue(o, "sortUp");
    // The row order is stored for custom sorting alone, and fromJson looks for it only in that
    // mode.
    if (sortMode_ == kSortCustom)
        jsonAddItemToObject(o, "displayOrder", jsonCreateIntArray(displayOrder_.data(), kDisplayOrderRows));
    jsonAddItemToObject(o, "macros", macros.toJson());

    // Written like a binary number, highest step first, so step 0 is the last character: with only
    // steps 0 and 2 set the text ends in "101".
    std::string harmonics(kMaxScaleSize, '0');
    for (int i = 0; i < kMaxScaleSize; ++i)
        if (displayHarmonics_.test(i))
            harmonics[kMaxScaleSize - 1 - i] = '1';
    addString(o, "displayHarmonics", harmonics);

    JsonNode* banks = jsonCreateArray();
    // Empty slots are written as empty arrays, because fromJson finds banks and slots by their
    // position.
    for (const auto& bank : chordMem_) {
        JsonNode* slots = jsonCreateArray();
        for (const auto& notes : bank) {
            JsonNode* list = jsonCreateArray();
            for (uint8_t n : notes)
                jsonAddItemToArray(list, jsonCreateNumber(n));
            jsonAddItemToArray(slots, list);
        }
        jsonAddItemToArray(banks, slots);
    }
    jsonAddItemToObject(o, "chordMem", banks);

    addNumber(o, "scaleCreator", scaleCreator_);
    JsonNode* params = jsonCreateObject();
    // Without creators_ the loop does not run and "scaleCreatorParams" is saved as an empty
    // object.
    for (int g = 0; g < static_cast<int>(creatorValues_.size()) && creators_; ++g) {
        // Created at the first value that differs from its default, so a group left at its
        // defaults gets no entry.
        JsonNode* group = nullptr;
        for (int p = 0; p < static_cast<int>(creatorValues_[g].size()); ++p) {
            const int kind = creators_->paramKind(g, p);
            const CreatorValue& v = creatorValues_[g][p];
            if (!differsFromDefault(kind, v, creators_->defaultValue(g, p)))
                continue;
            JsonNode* cell = jsonCreateObject();
            if (kind == kCreatorParamInt) {
                addNumber(cell, "discrete", v.intValue);
            } else if (kind == kCreatorParamFloat) {
                addNumber(cell, "continuous", v.floatValue);
            } else {
                // The numerator has to go in before the denominator: fromJson builds the ratio
                // when it meets "tuningDen", using the numerator read so far.
                addNumber(cell, "tuningNum", v.ratio.num);
                addNumber(cell, "tuningDen", v.ratio.den);
            }
            if (!group)
                group = jsonCreateObject();
            // The key is the parameter's index within its group, while groups are keyed by name.
            // Reordering the parameters of a group would therefore attach saved values to the
            // wrong ones.
            jsonAddItemToObject(group, std::to_string(p).c_str(), cell);
        }
        if (group)
            jsonAddItemToObject(params, creators_->groupName(g).c_str(), group);
    }
    jsonAddItemToObject(o, "scaleCreatorParams", params);

    // Stored relative to kAutoMapMenu, which fromJson adds back before it validates the tag.
    addNumber(o, "autoMappingTag", autoMappingTag_ - kAutoMapMenu);
    addNumber(o, "autoMappingNumOctaves", autoMappingNumOctaves_);
    if (!scaleCreatorMode_.empty())
        jsonAddItemToObject(o, "scaleCreatorMode",
                            jsonCreateIntArray(scaleCreatorMode_.data(), static_cast<int>(scaleCreatorMode_.size())));
    if (!generators_.empty()) {
        JsonNode* list = jsonCreateArray();
        for (const GeneratorStats& g : generators_)
            jsonAddItemToArray(list, g.toJson());
        jsonAddItemToObject(o, "generators", list);
    }
    if (overlapX_ != 1)
        addNumber(o, "overlapX", overlapX_);
    if (overlapY_ != 8)
        addNumber(o, "overlapY", overlapY_);
    addNumber(o, "versionNumber", kScaleJsonVersion);
    return o;
}

// A node that is not an object leaves the scale untouched. Otherwise most absent members fall back
// to fixed values, but the display harmonics, the auto-mapping tag and octave count, and the
// macros keep their current state up to the refresh at the end.
void Scale::fromJson(const JsonNode* json) {
    if (jsonKind(json) != JsonObject)
        return;
    // Anything but a literal false counts as set, so a number 0 or a null also reads as true.
    auto presentAndNotFalse = [&](const char* key) {
        const JsonNode* n = item(json, key);
        return n && jsonKind(n) != JsonFalse;
    };
    tonicLinked_ = presentAndNotFalse("tonicLinked");

    const JsonNode* def = item(json, "scaleDef");
    // Without a "scaleDef" member the object itself is read as the definition, so a tree holding a
    // bare definition loads too.
    scaleDef.fromJson(def ? def : json);
    scaleDef.clampToValidRanges();

    const JsonNode* cache = item(json, "scaleCache");
    if (jsonKind(cache) == JsonObject) {
        auto d = std::make_unique<ScaleDefinition>();
        d->fromJson(cache);
        d->clampToValidRanges();
        // The map needs its mapped slot before the frequencies are computed, and the cache is
        // handed over only once it is complete.
        keepOneMappedSlot(*d);
        d->computeFrequencies();
        setScaleCache(std::move(d));
    } else {
        setScaleCache(nullptr);
    }

    sortMode_ = getInt(json, "sort", kSortStep);
    // The range test relies on kSortCustom being the lowest sort mode and kSortPitch the highest.
    if (sortMode_ < kSortCustom || sortMode_ > kSortPitch)
        sortMode_ = kSortStep;
    sortUp_ = presentAndNotFalse("sortUp");

    const JsonNode* harmonics = item(json, "displayHarmonics");
    if (jsonKind(harmonics) == JsonString && harmonics->valueString) {
        const char* text = harmonics->valueString;
        const size_t length = std::strlen(text);
        // One character other than 0 or 1 rejects the whole string, and the current bits stay.
        if (std::strspn(text, "01") == length) {
            const int count = static_cast<int>(std::min<size_t>(length, kMaxScaleSize));
            displayHarmonics_.reset();
            // Counts from the end of the text, so shorter strings work as well: "0101" sets bits 0
            // and 2.
            for (int i = 0; i < count; ++i)
                if (text[count - 1 - i] == '1')
                    displayHarmonics_.set(i);
        }
    }

    if (sortMode_ == kSortCustom) {
        const JsonNode* order = item(json, "displayOrder");
        if (jsonKind(order) == JsonArray) {
            int r = 0;
            // An entry that is not a number stands for its own row, and the clamp keeps each one
            // read a valid row index.
            for (const JsonNode* e = order->child; e && r < kDisplayOrderRows; e = e->next, ++r)
                displayOrder_[r] = std::clamp(toInt(e, r), 0, kDisplayOrderRows - 1);
        } else {
            // Custom sorting has no order to follow without the array.
            sortMode_ = kSortStep;
        }
    }

    // Cleared first, so banks and slots absent from the JSON end up empty instead of keeping old
    // notes.
    for (auto& bank : chordMem_)
        for (auto& notes : bank)
            notes.clear();
    const JsonNode* banks = item(json, "chordMem");
    if (jsonKind(banks) == JsonArray) {
        int b = 0;
        for (const JsonNode* bank = banks->child; bank && b < 3; bank = bank->next, ++b) {
            // A malformed bank or slot is skipped but still advances the index, so those after it
            // keep their places.
            if (jsonKind(bank) != JsonArray)
                continue;
            int s = 0;
            for (const JsonNode* slotNode = bank->child; slotNode && s < 8; slotNode = slotNode->next, ++s) {
                if (jsonKind(slotNode) != JsonArray)
                    continue;
                // Entries that are not numbers are dropped; the rest are limited to 0..127, so 200
                // becomes 127.
                for (const JsonNode* n = slotNode->child; n; n = n->next)
                    if (isNumber(n))
                        chordMem_[b][s].push_back(static_cast<uint8_t>(std::clamp(toInt(n, 0), 0, 127)));
            }
        }
    }

    const int creatorCount = creators_ ? creators_->creatorCount() : 0;
    // With no creators the upper bound would be -1; std::max holds it at 0, since std::clamp needs
    // a lower bound no greater than the upper.
    scaleCreator_ = std::clamp(getInt(json, "scaleCreator", 0), 0, std::max(creatorCount - 1, 0));
    // Has to run before the cells are read: the loops below take their bounds from creatorValues_
    // and overwrite only the values that have a cell.
    rebuildCreatorParamValues();

    const JsonNode* params = item(json, "scaleCreatorParams");
    if (jsonKind(params) == JsonObject && creators_) {
        for (const JsonNode* group = params->child; group; group = group->next) {
            if (!group->key || jsonKind(group) != JsonObject)
                continue;
            int g = -1;
            for (int i = 0; i < static_cast<int>(creatorValues_.size()); ++i)
                if (creators_->groupName(i) == group->key) {
                    g = i;
                    break;
                }
            // A group name no creator knows is skipped, and the rest still loads.
            if (g < 0)
                continue;
            for (const JsonNode* cell = group->child; cell; cell = cell->next) {
                if (!cell->key)
                    continue;
                const int p = std::atoi(cell->key);
                if (p < 0 || p >= static_cast<int>(creatorValues_[g].size()))
                    continue;
                CreatorValue& v = creatorValues_[g][p];
                double num = 1.0;
                for (const JsonNode* m = cell->child; m; m = m->next) {
                    if (!m->key)
                        continue;
                    if (!std::strcmp(m->key, "discrete"))
                        v.intValue = toInt(m, v.intValue);
                    else if (!std::strcmp(m->key, "continuous"))
                        v.floatValue = static_cast<float>(toDouble(m, v.floatValue));
                    else if (!std::strcmp(m->key, "tuningNum"))
                        num = toDouble(m, 1.0);
                    else if (!std::strcmp(m->key, "tuningDen"))
                        v.ratio = Ratio(num, toDouble(m, 1.0));
                }
                // Clamped once all members of the cell are in, so the complete value is judged.
                creators_->clampValue(g, p, v);
            }
        }
    }

    const JsonNode* tag = item(json, "autoMappingTag");
    // Widened before the addition so that an extreme number cannot overflow; a tag that fails the
    // check becomes -1.
    long long t = isNumber(tag) ? static_cast<long long>(toInt(tag, 0)) + kAutoMapMenu : autoMappingTag_;
    autoMappingTag_ = validAutoMapTag(t) ? static_cast<int32_t>(t) : -1;
    autoMappingNumOctaves_ = std::clamp(getInt(json, "autoMappingNumOctaves", autoMappingNumOctaves_), 0, 10);

    scaleCreatorMode_.clear();
    const JsonNode* modes = item(json, "scaleCreatorMode");
    if (jsonKind(modes) == JsonArray)
        for (const JsonNode* e = modes->child; e; e = e->next) {
            const int m = toInt(e, 0);
            if (m >= 1)  // a step count below 1 would never advance
                scaleCreatorMode_.push_back(m);
        }

    overlapX_ = std::clamp(getInt(json, "overlapX", 1), 1, 8);
    overlapY_ = std::clamp(getInt(json, "overlapY", 8), 1, 8);

    generators_.clear();
    const JsonNode* gens = item(json, "generators");
    if (jsonKind(gens) == JsonArray) {
        for (const JsonNode* e = gens->child; e; e = e->next) {
            GeneratorStats g;
            g.fromJson(e);
            generators_.push_back(std::move(g));
        }
    }

    const JsonNode* list = item(json, "macros");
    if (list)
        macros.fromJson(list, false, -1, -1);

    // Comes before the refresh and the saved_ copy, so both work from a map with a mapped slot.
    keepOneMappedSlot(scaleDef);

    refresh(kScaleLoaded);
    // When there is a cache, the cached definition and not the live one becomes the saved state.
    saved_ = scaleCache_ ? *scaleCache_ : scaleDef;
    // Cleared last, so both flags are off after a load whatever the steps above did to them.
    setTuningFlag(false);
    setMappingFlag(false);
}

// "defaultCreator" is a marker, not a file: only the path is recorded. Other paths go by
// extension, to the JSON branch here or to importScaleFile, which sets sourcePath_ itself. On
// failure the JSON branch leaves the scale as it was.
bool Scale::loadFromPath(const std::string& path) {
    if (path == "defaultCreator") {
        sourcePath_ = path;
        return true;
    }
    // The last dot may sit in a folder name: "sets.v2/lydian" gives "v2/lydian", which does not
    // match and goes to the import. The comparison is case-sensitive.
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.compare(dot + 1, std::string::npos, "RoredoRuzod") != 0)
        return importScaleFile(path);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return false;
    JsonPtr tree(jsonParse(text.str().c_str()));
    // Tested here as well because fromJson returns nothing, so a bad tree could not be reported
    // and sourcePath_ would change regardless.
    if (jsonKind(tree.get()) != JsonObject)
        return false;
    fromJson(tree.get());
    sourcePath_ = path;
    return true;
}

} // namespace zirade
