/*
 * Builds edit log entries from the JSON objects of a replay script. entryFromJson checks the kind,
 * finds its maker in a static table and passes it a Fields reader over the object. The maker
 * creates an entry with default values, and the reader overwrites the members whose keys are
 * present. Index and undoable are read last for every kind, and then a key that nobody declared is
 * refused. The first error stays in the caller's string and stops further field reads; the maker
 * still runs to its end, but the entry is dropped and null is returned.
 */
#include "tools/sorvane-probe/replay/EntryJson.h"

#include "Libraries/Framework/JsonNode.h"
#include "tuning-source/editlog/AdjusterRatioEDLEntry.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/MacroEDLEntry.h"
#include "tuning-source/editlog/MacroListEDLEntry.h"
#include "tuning-source/editlog/MacroParamEDLEntry.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editlog/ReorderScaleEDLEntry.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/ControllerEDLEntry.h"
#include "tuning-source/editlog/MidiEDLEntry.h"
#include "tuning-source/editlog/ResetEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/editlog/TuningTableEDLEntry.h"
#include "tuning-source/model/KeyboardMap.h"
#include "tuning-source/model/TagNumbers.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace zirade {

namespace {

// Reads the fields a kind declares; any other key of the object is an error.
class Fields {
public:
    // All three are kept by reference or pointer, so the JSON tree, the context and the error text
    // must outlive the reader. Nested readers are given the same error text.
    Fields(const JsonNode* object, const EntryJsonContext& context, std::string& error)
        : object_(object), context_(context), error_(error) {}

    // Declares a key and reads it if it is present. A missing key is no error: the member keeps
    // the value the maker gave it. The key is noted as known even after an error. The type of the
    // member picks the read overload, and thus which JSON is accepted.
    template <class T>
    Fields& field(const char* key, T& member) {
        known_.insert(key);
        const JsonNode* value = jsonGetObjectItem(object_, key);
        if (value && error_.empty() && !read(value, member)) error_ = std::string("field \"") + key + "\": " + why_;
        return *this;
    }

    // A field with two spellings: the record's own name and the one scripts
    // have used. Either may be given, not both.
    template <class T>
    Fields& field(const char* key, const char* otherKey, T& member) {
        // Checked before either is read, because otherwise the second one read would silently win.
        if (error_.empty() && jsonGetObjectItem(object_, key) && jsonGetObjectItem(object_, otherKey)) {
            error_ = std::string("fields \"") + key + "\" and \"" + otherKey + "\" name the same value: give one";
            return *this;
        }
        // At most one of the two is present here, so the order of the reads does not matter. Both
        // calls are needed so that finish knows both spellings.
        field(otherKey, member);
        return field(key, member);
    }

    // A number, or one of the names (its index).
    Fields& named(const char* key, int32_t& member, const char* const* names, int count) {
        // Used mostly for actions, which are read before the entry exists because the factory
        // needs them. After an unknown name the member keeps its old value and the maker goes on
        // with it; the error makes finish drop the entry later.
        known_.insert(key);
        const JsonNode* value = jsonGetObjectItem(object_, key);
        if (!value || !error_.empty()) return *this;
        if (jsonKind(value) == JsonString) {
            for (int i = 0; i < count; ++i)
                if (std::strcmp(names[i], value->valueString) == 0) {
                    // The position in the table is the value, so the order of names must match the
                    // numbers of the actions.
                    member = i;
                    return *this;
                }
            error_ = std::string("field \"") + key + "\": unknown name \"" + value->valueString + "\"";
        } else if (!read(value, member)) {
            error_ = std::string("field \"") + key + "\": " + why_;
        }
        return *this;
    }

    // .kbm text (it holds a line break), else a .kbm file beside the script.
    // Neither readable is an error of the field.
    bool kbm(const char* key, const std::string& value, const EntryJsonContext& context,
             std::unique_ptr<KeyboardMap>& out) {
        // The map is filled on the side and moved to the caller only after a successful read, so a
        // failure leaves the caller's pointer as it was.
        auto map = std::make_unique<KeyboardMap>();
        bool read = false;
        // A path is expected to have no line break, so one line of .kbm text without a break would
        // be looked up as a file name.
        if (value.find('\n') != std::string::npos) {
            std::istringstream text(value);
            read = readKbm(text, *map, kMaxScaleSize);
        } else {
            read = readKbmFile(context.resolvePath(value), *map, kMaxScaleSize);
        }
        if (!read) {
            // An earlier error is kept, as it is the first cause.
            if (error_.empty())
                error_ = std::string("field \"") + key + "\": neither .kbm text nor a readable .kbm file";
            return false;
        }
        out = std::move(map);
        return true;
    }

    // For an object inside a field: only its own keys are known.
    bool finishInner() {
        // These three belong to the entry as a whole. They are known from the start, so they are
        // removed here, and a "kind" inside a nested object is reported as unknown.
        known_.erase("kind");
        known_.erase("index");
        known_.erase("undoable");
        return finish();
    }

    // Must come after the last field call, because any key not declared by then counts as unknown.
    // This catches misspelt keys, which would otherwise leave a default in place without a word.
    // An earlier error takes precedence over an unknown key.
    bool finish() {
        if (!error_.empty()) return false;
        for (const JsonNode* c = object_ ? object_->child : nullptr; c; c = c->next)
            if (c->key && !known_.count(c->key)) {
                error_ = std::string("unknown field \"") + c->key + "\"";
                return false;
            }
        return true;
    }

private:
    // Stores the reason without the field's name, which the reader does not know at this depth;
    // field and named put the name in front. Returns false so that a read can end with it.
    bool fail(const char* why) {
        why_ = why;
        return false;
    }

    bool read(const JsonNode* v, double& out) {
        // JSON has no words for these; scripts write them as texts.
        if (jsonKind(v) == JsonString) {
            // The words must match exactly, so "NaN" or "Inf" is refused.
            const std::string word = v->valueString;
            if (word == "nan") out = std::numeric_limits<double>::quiet_NaN();
            else if (word == "inf") out = std::numeric_limits<double>::infinity();
            else if (word == "-inf") out = -std::numeric_limits<double>::infinity();
            else return fail("a number (or \"nan\", \"inf\", \"-inf\") is expected");
            return true;
        }
        if (jsonKind(v) != JsonNumber) return fail("a number is expected");
        out = v->valueDouble;
        return true;
    }
    bool read(const JsonNode* v, int32_t& out) {
        double d = 0;
        if (!read(v, d)) return false;
        // Goes through the double reader, so the three words arrive here as well and must fail:
        // NaN is never equal to its own floor, and the infinities are outside the limits. 3.5
        // fails the first test and 3000000000 the last. The range must be checked before the cast,
        // which is undefined outside it.
        if (std::floor(d) != d || d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max())
            return fail("a whole number of 32 bits is expected");
        out = static_cast<int32_t>(d);
        return true;
    }
    bool read(const JsonNode* v, uint8_t& out) {
        // Byte members often serve as switches, so true and false are accepted as 1 and 0 besides
        // the numbers from 0 to 255.
        if (jsonKind(v) == JsonTrue || jsonKind(v) == JsonFalse) {
            out = jsonKind(v) == JsonTrue ? 1 : 0;
            return true;
        }
        int32_t i = 0;
        if (!read(v, i)) return false;
        if (i < 0 || i > 255) return fail("a byte (0 to 255) is expected");
        out = static_cast<uint8_t>(i);
        return true;
    }
    bool read(const JsonNode* v, std::string& out) {
        if (jsonKind(v) != JsonString) return fail("a text is expected");
        out = v->valueString;
        return true;
    }
    // Reads an array element by element through the readItem overload of T. The elements are
    // collected apart and moved in at the end, so one bad element leaves the whole member
    // unchanged. An empty array is valid and clears a default list.
    template <class T>
    bool readList(const JsonNode* v, std::vector<T>& out) {
        if (jsonKind(v) != JsonArray) return fail("an array is expected");
        std::vector<T> items;
        for (const JsonNode* c = v->child; c; c = c->next) {
            T item{};
            if (!readItem(c, item)) return false;
            items.push_back(std::move(item));
        }
        out = std::move(items);
        return true;
    }
    // These overloads let field accept list members: each sends its element type to readList,
    // which needs a matching readItem below. A new list type needs both.
    bool read(const JsonNode* v, std::vector<int32_t>& out) { return readList(v, out); }
    bool read(const JsonNode* v, std::vector<uint8_t>& out) { return readList(v, out); }
    bool read(const JsonNode* v, std::vector<std::string>& out) { return readList(v, out); }
    bool read(const JsonNode* v, std::vector<ScaleRef>& out) { return readList(v, out); }
    bool read(const JsonNode* v, std::vector<StepRatio>& out) { return readList(v, out); }
    bool read(const JsonNode* v, std::vector<float>& out) { return readList(v, out); }
    bool read(const JsonNode* v, std::vector<std::unique_ptr<Macro>>& out) { return readList(v, out); }
    bool read(const JsonNode* v, std::vector<std::unique_ptr<MacroStepMod>>& out) { return readList(v, out); }
    bool read(const JsonNode* v, std::vector<std::unique_ptr<MacroDiscreteStepMod>>& out) {
        return readList(v, out);
    }
    bool read(const JsonNode* v, std::vector<PrimeTableParamEDLEntry::Change>& out) { return readList(v, out); }
    bool read(const JsonNode* v, ScaleRef& out) { return readItem(v, out); }
    bool read(const JsonNode* v, JsonPtr& out) {
        // Null is accepted and leaves the member as it is.
        if (jsonKind(v) == JsonNull) return true;
        if (jsonKind(v) != JsonObject) return fail("a JSON object (or null) is expected");
        // The entry gets its own copy of the tree, because the script's tree belongs to the caller
        // and may be freed first.
        out.reset(jsonDuplicate(v));
        return true;
    }

    bool readItem(const JsonNode* v, float& out) {
        double d = 0;
        if (!read(v, d)) return false;
        out = static_cast<float>(d);
        return true;
    }
    // Macros, as a macro list's JSON holds them (the record's own limits apply).
    bool readItem(const JsonNode* v, std::unique_ptr<Macro>& out) {
        if (jsonKind(v) != JsonObject) return fail("macro JSON objects are expected");
        out = std::make_unique<Macro>(v, 128, kMaxMacroSteps, kMacroListVersion);
        return true;
    }
    // Reads a nested object with a second reader, which has its own set of known keys but shares
    // the context and the error text.
    bool readItem(const JsonNode* v, std::unique_ptr<MacroStepMod>& out) {
        if (jsonKind(v) != JsonObject) return fail("{amountNum, amountDen, steps} objects are expected");
        out = std::make_unique<MacroStepMod>();
        Fields inner(v, context_, error_);
        inner.field("amountNum", out->amountNum).field("amountDen", out->amountDen).field("steps", out->steps);
        // The inner reader has written its message to the shared error, and that text becomes the
        // reason of the outer field. The result names the whole path, such as: field "ratioMods":
        // field "amountNum": a number is expected. The outer message is put together before it
        // replaces the text that the reason points to.
        return inner.finishInner() || fail(error_.c_str());
    }
    // The values are given as a sparse list of triples instead of a full array: [[3, 5, 4]] sets
    // only step 3, to 5/4, and the other steps keep what the new object holds.
    bool readItem(const JsonNode* v, std::unique_ptr<MacroDiscreteStepMod>& out) {
        if (jsonKind(v) != JsonObject) return fail("{discreteStep, discreteVals} objects are expected");
        out = std::make_unique<MacroDiscreteStepMod>();
        std::vector<StepRatio> vals;
        Fields inner(v, context_, error_);
        inner.field("discreteStep", out->discreteStep).field("discreteVals", vals);
        if (!inner.finishInner()) return fail(error_.c_str());
        // Only steps 0 to 127 index the values, and other steps are passed over. If a step appears
        // twice, the later triple wins.
        for (const StepRatio& r : vals)
            if (r.step >= 0 && r.step < 128) out->values[static_cast<size_t>(r.step)] = Ratio{r.num, r.den};
        return true;
    }
    bool readItem(const JsonNode* v, PrimeTableParamEDLEntry::Change& out) {
        if (jsonKind(v) != JsonArray || jsonGetArraySize(v) != 2) return fail("[row, value] pairs are expected");
        // The second element is read only if the first was good, so the reason kept is that of the
        // first bad one.
        return read(jsonGetArrayItem(v, 0), out.row) && read(jsonGetArrayItem(v, 1), out.value);
    }

    bool readItem(const JsonNode* v, int32_t& out) { return read(v, out); }
    bool readItem(const JsonNode* v, uint8_t& out) { return read(v, out); }
    bool readItem(const JsonNode* v, std::string& out) { return read(v, out); }
    bool readItem(const JsonNode* v, ScaleRef& out) {
        if (jsonKind(v) == JsonNull) return true;  // an empty slot
        if (jsonKind(v) != JsonObject) return fail("scale JSON objects (or null) are expected");
        // Making a scale is left to the context, so this reader does not need to know how scales
        // are created. An empty result is turned into an error, since only an explicit null may
        // give an empty slot.
        out = context_.scaleFromJson(v);
        return out ? true : fail("the scale could not be made");
    }
    bool readItem(const JsonNode* v, StepRatio& out) {
        // The length is tested first, so the three elements exist when they are fetched. [4, 5, 4]
        // means step 4 with the ratio 5/4.
        if (jsonKind(v) != JsonArray || jsonGetArraySize(v) != 3) return fail("[step, num, den] triples are expected");
        return read(jsonGetArrayItem(v, 0), out.step) && read(jsonGetArrayItem(v, 1), out.num) &&
               read(jsonGetArrayItem(v, 2), out.den);
    }

    const JsonNode* object_;
    const EntryJsonContext& context_;
    // Belongs to the caller of entryFromJson. An empty text means no error so far, and every field
    // call tests for that.
    std::string& error_;
    // Starts with the keys that every entry may have, so the makers need not declare them.
    std::set<std::string> known_{"kind", "index", "undoable"};
    // Points to text held elsewhere, either a literal or the shared error, so it is good only
    // until the message is built from it.
    const char* why_ = "";
};

using Maker = std::function<EDLEntryPtr(Fields&, const EntryJsonContext&)>;

// For kinds that carry no data of their own, or that are fully described by their number.
EDLEntryPtr plain(int32_t kind) { return makeEDLEntry(kind, 0); }

// Kinds 12 to 23: one scale's settings, revert, tuning table and keyboard map.
void addScaleSettingMakers(std::map<int, Maker>& t) {
    // The pattern of all makers: the factory's arguments are the defaults, and each field call
    // replaces one of them if the script gives it. A script may therefore name just the members it
    // cares about.
    t[EDLKind::kSteps] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
        auto e = makeStepsEDLEntry(0, 1, 1);
        f.field("scale", e->scale).field("numSteps", e->numSteps).field("update", e->update);
        return e;
    };
    t[EDLKind::kMap] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
        auto e = makeMapEDLEntry(0, -1, -1, 1);
        f.field("scale", e->scale).field("size", e->size).field("start", e->start).field("update", e->update);
        return e;
    };
    t[EDLKind::kTonicLink] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
        auto e = makeTonicLinkEDLEntry(0, 1);
        f.field("scale", e->scale).field("linked", e->linked);
        return e;
    };
    // Without "freq" the entry carries the factory's 440.0.
    t[EDLKind::kRefFreq] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
        auto e = makeRefFreqEDLEntry(0, 440.0, 1);
        f.field("scale", e->scale).field("freq", e->freq).field("update", e->update);
        return e;
    };
    t[EDLKind::kRefKey] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
        auto e = makeRefKeyEDLEntry(0, 60, 1);
        f.field("scale", e->scale).field("noteNum", e->noteNum).field("update", e->update);
        return e;
    };
    // A script that gives neither "num" nor "den" gets the period passed here, 2.0 over 1.0.
    t[EDLKind::kPeriod] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
        auto e = makePeriodEDLEntry(0, 2.0, 1.0, 1);
        f.field("scale", e->scale).field("num", e->num).field("den", e->den).field("update", e->update);
        return e;
    };
    t[EDLKind::kRatio] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
        auto e = makeRatioEDLEntry(0, 1.0, 1.0, 1, 0);
        // The record calls this member ratioIndex, while the other makers use "scale" for theirs,
        // so both spellings are accepted. Giving both in one entry is an error.
        f.field("ratioIndex", "scale", e->ratioIndex).field("num", e->num).field("den", e->den)
            .field("update", e->update).field("step", e->step);
        return e;
    };
    t[EDLKind::kReset] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
        // Read ahead of the other fields, because the factory takes the action as an argument. It
        // may be given by name or by number.
        int32_t action = ResetEDLEntry::kNone;
        f.named("action", action, ResetEDLEntry::kActionNames, ResetEDLEntry::kActionCount);
        auto e = makeResetEDLEntry(action, 0, nullptr);
        ScaleRef copy;
        f.field("scale", e->scale).field("scaleCopy", copy);
        // The entry owns a Scale object rather than a reference, so the scale made from JSON is
        // copied. If the field is missing or null, no copy is set.
        if (copy) e->scaleCopy = std::make_unique<Scale>(*copy.lock());
        return e;
    };
    t[EDLKind::kTuningTable] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
        int32_t action = TuningTableEDLEntry::kNone;
        f.named("action", action, TuningTableEDLEntry::kActionNames, TuningTableEDLEntry::kActionCount);
        // The bare factory is used because the script supplies the table's content through the
        // fields below, and what it leaves out stays as the factory set it.
        auto e = makeTuningTableEDLEntryBare(action, 0);
        f.field("scale", e->scale).field("ratios", e->ratios).field("selection", e->selection)
            .field("midLog", e->midLog).field("refKey", e->refKey).field("mapping", e->mapping);
        return e;
    };
    t[EDLKind::kKeyboard] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
        int32_t action = KeyboardEDLEntry::kNone;
        f.named("action", action, KeyboardEDLEntry::kActionNames, KeyboardEDLEntry::kActionCount);
        auto e = makeKeyboardEDLEntry(action, 0, -1, -1, 1, -1);
        f.field("scale", e->scale).field("noteNum", e->noteNum).field("step", e->step).field("update", e->update)
            .field("refKey", e->refKey);
        return e;
    };
    t[EDLKind::kKeyboardMenu] = [](Fields& f, const EntryJsonContext& context) -> EDLEntryPtr {
        int32_t action = KeyboardMenuEDLEntry::kNone;
        f.named("action", action, KeyboardMenuEDLEntry::kActionNames, KeyboardMenuEDLEntry::kActionCount);
        auto e = makeKeyboardMenuEDLEntryEmpty();
        // This factory takes no arguments, so the action is set afterwards.
        e->action = action;
        std::string kbm;
        f.field("scale", e->scale).field("presetTag", e->presetTag).field("mapStart", e->mapStart)
            .field("mapSize", e->mapSize).field("refKey", e->refKey).field("octaves", e->octaves)
            .field("refFreq", e->refFreq).field("mapping", e->mapping).field("update", e->update).field("kbm", kbm);
        // The field holds either the text of a map or a path, so it is read as a string first and
        // turned into a map here. An empty or missing text leaves the entry without a map.
        if (!kbm.empty()) f.kbm("kbm", kbm, context, e->kbm);  // a failure is the entry's error
        return e;
    };
    t[EDLKind::kKeyboardDrop] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
        auto e = makeKeyboardDropEDLEntry(0, 0, 0);
        f.field("scale", e->scale).field("dragKey", e->dragKey).field("altDown", e->altDown)
            .field("dragSteps", e->dragSteps);
        return e;
    };
}

// Kinds 33, 34 and 38 (MIDI and learned scale selection), 42 and 43 (grid events and setup).
void addMidiAndGridMakers(std::map<int, Maker>& t) {
    // Nothing but the kind is needed, so any other key, apart from index and undoable, is reported
    // as unknown.
    t[EDLKind::kHeldChord] = [](Fields&, const EntryJsonContext&) { return plain(EDLKind::kHeldChord); };
    t[EDLKind::kMidi] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
        auto e = std::make_unique<MidiEDLEntry>(0);
        f.field("messages", e->messages).field("internal", e->internal);
        return e;
    };
    t[EDLKind::kScaleSelectMidi] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
        // The last default is -1 while the others are 0, so an entry without fields differs from
        // one that gives zeros throughout.
        auto e = makeScaleSelectMidiEDLEntry(0, 0, 0, -1);
        f.field("morph", e->morph).field("midiControl", e->midiControl).field("midi", e->midi)
            .field("stepMidi", e->stepMidi);
        return e;
    };
    t[EDLKind::kController] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
        auto e = makeControllerEDLEntry(0);
        f.field("type", e->type).field("bytes", e->bytes);
        return e;
    };
    t[EDLKind::kControllerSetup] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
        auto e = std::make_unique<ControllerSetupEDLEntry>(0, -1, "");
        f.field("setupType", e->setupType).field("portIndex", e->portIndex).field("name", e->name);
        return e;
    };
}

// One maker per kind; the kinds of later edits add theirs here.
const std::map<int, Maker>& makers() {
    // Built once, on the first call, and only read after that. The language makes this
    // initialisation safe if several threads come here first together.
    static const std::map<int, Maker> table = [] {
        std::map<int, Maker> t;
        t[EDLKind::kScaleList] = [](Fields& f, const EntryJsonContext& context) -> EDLEntryPtr {
            int32_t action = ScaleListEDLEntry::kNone;
            f.named("action", action, ScaleListEDLEntry::kActionNames, ScaleListEDLEntry::kActionCount);
            auto e = makeScaleListEDLEntry(action);
            f.field("positions", e->positions)
                .field("savedActive", e->savedActive)
                .field("sources", e->sources)
                .field("scales", e->scales)
                .field("editorFlag", e->editorFlag)
                .field("allowRemoveAll", e->allowRemoveAll);
            // Relative paths are resolved through the context, so a script does not depend on the
            // working directory. The two reserved words name built-in sources rather than files
            // and must stay unchanged.
            for (std::string& s : e->sources)
                if (s != "default" && s != "defaultCreator") s = context.resolvePath(s);
            return e;
        };
        t[EDLKind::kScale] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
            auto e = makeScaleEDLEntry(0, ScaleEDLEntry::kActive);
            f.field("scale", e->scale).field("whichScale", e->whichScale).field("update", e->update)
                .field("adjust", e->adjust).field("force", e->force);
            return e;
        };
        t[EDLKind::kScaleName] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
            auto e = makeScaleNameEDLEntry(0, "");
            f.field("scale", e->scale).field("name", e->name);
            return e;
        };
        t[EDLKind::kScaleDescription] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
            auto e = makeScaleDescriptionEDLEntry(0, "");
            f.field("scale", e->scale).field("description", e->description);
            return e;
        };
        t[EDLKind::kReorderScale] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
            auto e = makeReorderScaleEDLEntry(0);
            ScaleRef saved;
            f.field("scale", e->scale).field("savedScale", saved);
            // As with a reset, the saved state is a copy owned by the entry. Without "savedScale"
            // the pointer keeps what the factory gave it.
            if (saved) e->savedScale = std::make_unique<Scale>(*saved.lock());
            return e;
        };
        t[EDLKind::kSetMode] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
            auto e = makeSetModeEDLEntry(0, 0);
            ScaleRef saved;
            f.field("scale", e->scale).field("step", e->step).field("savedScale", saved);
            if (saved) e->savedScale = std::make_unique<Scale>(*saved.lock());
            return e;
        };
        addScaleSettingMakers(t);
        addMidiAndGridMakers(t);
        t[EDLKind::kMacroList] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
            int32_t action = MacroListEDLEntry::kNone;
            f.named("action", action, MacroListEDLEntry::kActionNames, MacroListEDLEntry::kActionCount);
            // The second argument is a default of -1, so a script has to name a macro for the
            // actions that need one.
            auto e = makeMacroListEDLEntry(action, -1);
            f.field("scale", e->scale).field("macro", e->macro).field("indices", e->indices)
                .field("macros", e->macros).field("newMacroKind", e->newMacroKind)
                .field("paramValues", e->paramValues).field("update", e->update);
            return e;
        };
        t[EDLKind::kMacro] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
            int32_t action = MacroEDLEntry::kNone;
            f.named("action", action, MacroEDLEntry::kActionNames, MacroEDLEntry::kActionCount);
            // The two modification lists come in as nested objects, and an error in one of them is
            // reported with the names of both the outer and the inner field.
            auto e = makeMacroEDLEntryBare(action, -1, 0);
            f.field("scale", e->scale).field("macro", e->macro).field("value", e->value)
                .field("value2", e->value2).field("stepModIndex", e->stepModIndex)
                .field("discreteValIndex", e->discreteValIndex).field("midiControl", e->midiControl)
                .field("ratioMods", e->ratioMods).field("discreteRatioMods", e->discreteRatioMods)
                .field("update", e->update);
            return e;
        };
        t[EDLKind::kAdjusterRatio] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
            auto e = makeAdjusterRatioEDLEntry(0, 1);
            f.field("scale", e->scale).field("update", e->update).field("steps", e->steps);
            return e;
        };
        t[EDLKind::kFreqMacroReset] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
            auto e = makeFreqMacroResetEDLEntry(0);
            f.field("scale", e->scale).field("scaleObject", e->scaleObject);
            return e;
        };
        t[EDLKind::kScaleCreator] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
            int32_t action = ScaleCreatorEDLEntry::kNone;
            f.named("action", action, ScaleCreatorEDLEntry::kActionNames, ScaleCreatorEDLEntry::kActionCount);
            auto e = makeScaleCreatorEDLEntryWithRatio(action, 0, -1, 0.0, 0.0, 1);
            // The definition is first held as plain JSON, because no read overload builds a
            // ScaleDefinition; it is converted below once all fields have been read.
            JsonPtr saved;
            f.field("scale", e->scale).field("paramVal1", e->paramVal1).field("paramVal2", e->paramVal2)
                .field("update", e->update).field("savedDefinition", saved);
            if (saved) {
                // A scale definition's JSON, read as a scale reads its own.
                e->savedDefinition = std::make_unique<ScaleDefinition>();
                e->savedDefinition->fromJson(saved.get());
                // The order matters: the values are clamped after loading, and the frequencies are
                // computed last so that they match the clamped values.
                e->savedDefinition->clampToValidRanges();
                e->savedDefinition->computeFrequencies();
            }
            return e;
        };
        t[EDLKind::kCreatorMode] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
            auto e = makeCreatorModeEDLEntry(0);
            f.field("scale", e->scale).field("modes", e->modes);
            return e;
        };
        t[EDLKind::kHarmonicStep] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
            auto e = std::make_unique<HarmonicStepEDLEntry>(0, -1, 0);
            f.field("scale", e->scale).field("step", e->step).field("enable", e->enable);
            return e;
        };
        t[EDLKind::kSubPreset] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
            auto e = std::make_unique<SubPresetEDLEntry>(2, -1, "");
            // "json" takes the preset as an object inside the script, and "filename" is stored as
            // given, without being resolved against the script's place.
            f.field("type", e->type).field("scale", e->scale).field("filename", e->filename)
                .field("json", e->json).field("paramValues", e->paramValues);
            return e;
        };
        t[EDLKind::kMacroParam] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
            auto e = makeMacroParamEDLEntry(-1, 0, 0, 0.0);
            f.field("scale", e->scale).field("macro", e->macro).field("tag", e->tag)
                .field("paramValue", e->paramValue).field("update", e->update);
            return e;
        };
        t[EDLKind::kMacroIntervalParam] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
            auto e = makeMacroIntervalParamEDLEntry(-1, 0, 0, 1.0, 1.0);
            f.field("scale", e->scale).field("macro", e->macro).field("tag", e->tag)
                .field("paramValueNum", e->paramValueNum).field("paramValueDen", e->paramValueDen)
                .field("update", e->update);
            return e;
        };
        t[EDLKind::kPrimeTableParam] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
            // The defaults name a table and a column that go together. A script that changes
            // "tableTag" should give a fitting "columnTag" too, since nothing here compares them.
            auto e = makePrimeTableParamEDLEntry(tags::kGUIMacroPrimeTable, tags::kMacroSnapPrimeTableEnable, -1, 0);
            // "changes" is a list of pairs, so one entry can alter several rows of the same
            // column: [[0, 1], [3, 0]] gives row 0 the value 1 and row 3 the value 0.
            f.field("tableTag", e->tableTag).field("columnTag", e->columnTag).field("scale", e->scale)
                .field("macro", e->macro).field("update", e->update).field("changes", e->changes);
            return e;
        };
        t[EDLKind::kResetPrimeTable] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
            auto e = makeResetPrimeTableEDLEntry(tags::kGUIMacroPrimeTable, -1, 0);
            f.field("tableTag", e->tableTag).field("scale", e->scale).field("macro", e->macro);
            return e;
        };
        // Plain records: nothing but the kind is read.
        for (int kind : {EDLKind::kTuningUpdate, EDLKind::kFullTuningUpdate, EDLKind::kEditorRefresh,
                         EDLKind::kGraphUpdate, EDLKind::kEditorNoEffect, EDLKind::kRefScaleChanged,
                         EDLKind::kGraphTooltip, EDLKind::kViewSettingsLoaded, EDLKind::kScaleSelectMidiChanged,
                         EDLKind::kControlNotes, EDLKind::kParametersChanged, EDLKind::kSendDump,
                         EDLKind::kRegisterMaster, EDLKind::kApplyAdjusters, EDLKind::kApplyAdjustersNoUndo})
            t[kind] = [kind](Fields&, const EntryJsonContext&) { return plain(kind); };
        return t;
    }();
    return table;
}

} // namespace

// Lets a caller ask in advance whether entryFromJson has a maker for the kind. It says nothing
// about whether the fields of a given object are valid.
bool isEntryKindReadable(int kind) {
    return makers().count(kind) != 0;
}

// Returns the entry, or null with the reason in error. The caller's text is cleared first, because
// the readers take any text in it as an error that has already happened.
EDLEntryPtr entryFromJson(const JsonNode* object, const EntryJsonContext& context, std::string& error) {
    error.clear();
    if (jsonKind(object) != JsonObject) {
        error = "an entry is a JSON object";
        return nullptr;
    }
    const JsonNode* kindNode = jsonGetObjectItem(object, "kind");
    // A missing kind and a fractional one end in the same message. This has to be settled before
    // anything else, as the kind decides which other keys are allowed.
    if (jsonKind(kindNode) != JsonNumber || std::floor(kindNode->valueDouble) != kindNode->valueDouble) {
        error = "\"kind\" must be a whole number";
        return nullptr;
    }
    const double kind = kindNode->valueDouble;
    // Tested ahead of the table, so that the script's author is pointed to the operation that does
    // this job instead of reading that the kind is unknown.
    if (kind == static_cast<double>(EDLKind::kLoadFromJSON)) {
        error = "kind 53 is posted by the state loader only: use {\"op\":\"load-state\"}";
        return nullptr;
    }
    // The range is tested on the double, because casting a huge number to int is undefined.
    // Anything outside 0 to 1000 is handled like a kind without a maker.
    const auto maker = kind >= 0 && kind <= 1000 ? makers().find(static_cast<int>(kind)) : makers().end();
    if (maker == makers().end()) {
        error = "kind " + std::to_string(static_cast<long long>(kind)) + " cannot be written in a script yet";
        return nullptr;
    }
    Fields fields(object, context, error);
    // The maker returns an entry even if a field was bad, so the next line can use it without a
    // test.
    EDLEntryPtr entry = maker->second(fields, context);
    // These two members are common to all entries, so they are read here once instead of in each
    // maker.
    fields.field("index", entry->index).field("undoable", entry->undoable);
    // Comes last, when every key has been declared. If it fails, the half-filled entry is
    // destroyed on return and the caller never sees it.
    if (!fields.finish()) return nullptr;
    return entry;
}

} // namespace zirade
