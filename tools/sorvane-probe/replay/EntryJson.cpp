#include "tools/sorvane-probe/replay/EntryJson.h"

#include "Libraries/Plugin/JsonNode.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/ReorderScaleEDLEntry.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/editlog/TuningTableEDLEntry.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>

namespace zirade {

namespace {

// Reads the fields a kind declares; any other key of the object is an error.
class Fields {
public:
    Fields(const JsonNode* object, const EntryJsonContext& context, std::string& error)
        : object_(object), context_(context), error_(error) {}

    template <class T>
    Fields& field(const char* key, T& member) {
        known_.insert(key);
        const JsonNode* value = jsonGetObjectItem(object_, key);
        if (value && error_.empty() && !read(value, member)) error_ = std::string("field \"") + key + "\": " + why_;
        return *this;
    }

    // A number, or one of the names (its index).
    Fields& named(const char* key, int32_t& member, const char* const* names, int count) {
        known_.insert(key);
        const JsonNode* value = jsonGetObjectItem(object_, key);
        if (!value || !error_.empty()) return *this;
        if (jsonKind(value) == JsonString) {
            for (int i = 0; i < count; ++i)
                if (std::strcmp(names[i], value->valueString) == 0) {
                    member = i;
                    return *this;
                }
            error_ = std::string("field \"") + key + "\": unknown name \"" + value->valueString + "\"";
        } else if (!read(value, member)) {
            error_ = std::string("field \"") + key + "\": " + why_;
        }
        return *this;
    }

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
    bool fail(const char* why) {
        why_ = why;
        return false;
    }

    bool read(const JsonNode* v, double& out) {
        if (jsonKind(v) != JsonNumber) return fail("a number is expected");
        out = v->valueDouble;
        return true;
    }
    bool read(const JsonNode* v, int32_t& out) {
        double d = 0;
        if (!read(v, d)) return false;
        if (std::floor(d) != d || d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max())
            return fail("a whole number of 32 bits is expected");
        out = static_cast<int32_t>(d);
        return true;
    }
    bool read(const JsonNode* v, uint8_t& out) {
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
    bool read(const JsonNode* v, std::vector<int32_t>& out) { return readList(v, out); }
    bool read(const JsonNode* v, std::vector<std::string>& out) { return readList(v, out); }
    bool read(const JsonNode* v, std::vector<ScaleRef>& out) { return readList(v, out); }
    bool read(const JsonNode* v, std::vector<StepRatio>& out) { return readList(v, out); }

    bool readItem(const JsonNode* v, int32_t& out) { return read(v, out); }
    bool readItem(const JsonNode* v, std::string& out) { return read(v, out); }
    bool readItem(const JsonNode* v, ScaleRef& out) {
        if (jsonKind(v) == JsonNull) return true;  // an empty slot
        if (jsonKind(v) != JsonObject) return fail("scale JSON objects (or null) are expected");
        out = context_.scaleFromJson(v);
        return out ? true : fail("the scale could not be made");
    }
    bool readItem(const JsonNode* v, StepRatio& out) {
        if (jsonKind(v) != JsonArray || jsonGetArraySize(v) != 3) return fail("[step, num, den] triples are expected");
        return read(jsonGetArrayItem(v, 0), out.step) && read(jsonGetArrayItem(v, 1), out.num) &&
               read(jsonGetArrayItem(v, 2), out.den);
    }

    const JsonNode* object_;
    const EntryJsonContext& context_;
    std::string& error_;
    std::set<std::string> known_{"kind", "index", "undoable"};
    const char* why_ = "";
};

using Maker = std::function<EDLEntryPtr(Fields&, const EntryJsonContext&)>;

EDLEntryPtr plain(int32_t kind) { return makeEDLEntry(kind, 0); }

// One maker per kind; the kinds of later edits add theirs here.
const std::map<int, Maker>& makers() {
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
            f.field("scale", e->scale);
            return e;
        };
        t[EDLKind::kSetMode] = [](Fields& f, const EntryJsonContext&) -> EDLEntryPtr {
            auto e = makeSetModeEDLEntry(0, 0);
            f.field("scale", e->scale).field("step", e->step);
            return e;
        };
        // Plain records: nothing but the kind is read.
        for (int kind : {EDLKind::kTuningUpdate, EDLKind::kFullTuningUpdate, EDLKind::kEditorRefresh,
                         EDLKind::kGraphUpdate, EDLKind::kEditorNoEffect, EDLKind::kRefScaleChanged,
                         EDLKind::kGraphTooltip, EDLKind::kViewSettingsLoaded, EDLKind::kScaleSelectMidiChanged,
                         EDLKind::kControlNotes, EDLKind::kParametersChanged, EDLKind::kSendDump,
                         EDLKind::kRegisterMaster})
            t[kind] = [kind](Fields&, const EntryJsonContext&) { return plain(kind); };
        return t;
    }();
    return table;
}

} // namespace

bool isEntryKindReadable(int kind) {
    return makers().count(kind) != 0;
}

EDLEntryPtr entryFromJson(const JsonNode* object, const EntryJsonContext& context, std::string& error) {
    error.clear();
    if (jsonKind(object) != JsonObject) {
        error = "an entry is a JSON object";
        return nullptr;
    }
    const JsonNode* kindNode = jsonGetObjectItem(object, "kind");
    if (jsonKind(kindNode) != JsonNumber || std::floor(kindNode->valueDouble) != kindNode->valueDouble) {
        error = "\"kind\" must be a whole number";
        return nullptr;
    }
    const double kind = kindNode->valueDouble;
    if (kind == static_cast<double>(EDLKind::kLoadFromJSON)) {
        error = "kind 53 is posted by the state loader only: use {\"op\":\"load-state\"}";
        return nullptr;
    }
    const auto maker = kind >= 0 && kind <= 1000 ? makers().find(static_cast<int>(kind)) : makers().end();
    if (maker == makers().end()) {
        error = "kind " + std::to_string(static_cast<long long>(kind)) + " cannot be written in a script yet";
        return nullptr;
    }
    Fields fields(object, context, error);
    EDLEntryPtr entry = maker->second(fields, context);
    fields.field("index", entry->index).field("undoable", entry->undoable);
    if (!fields.finish()) return nullptr;
    return entry;
}

} // namespace zirade
