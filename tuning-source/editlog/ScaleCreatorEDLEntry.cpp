/*
 * Builds and describes the entries for scale creators, creator modes, displayed harmonics and
 * sub-presets, and applies them. A handler checks the scale or list first and returns without
 * touching the undo list if the entry does not fit. Creator and mode edits normally push a
 * separate inverse, harmonic display pushes nothing, and a sub-preset entry is its own inverse,
 * turning from load to unload and back. The editor and the engine are told after the model has
 * changed.
 */
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"

#include "tuning-source/editlog/EDLText.h"

namespace zirade {

using edltext::number;

// Looked up by action in describeText, so the order must follow the action values.
const char* const ScaleCreatorEDLEntry::kActionNames[kActionCount] = {
    "none", "creatorSelect", "paramChange", "paramChangeUndoRedo", "enterScaleCreator", "exitScaleCreatorOk",
    "exitScaleCreatorCancel"};

std::string ScaleCreatorEDLEntry::describeText() const {
    return std::string("ScaleCreatorEDLEntry: action=") + edltext::name(kActionNames, kActionCount, action) +
           ", scale=" + number(int64_t(scale)) + ", index=" + number(int64_t(index)) +
           ", paramVal1=" + number(paramVal1) + ", paramVal2=" + number(paramVal2) +
           ", update=" + number(int64_t(update));
}

std::string CreatorModeEDLEntry::describeText() const {
    return edltext::format("CreatorModeEDLEntry: scale=%d\n", scale);
}

std::string HarmonicStepEDLEntry::describeText() const {
    return edltext::format("HarmonicStepEDLEntry: scale=%d, step=%d, enable=%d\n", scale, step, enable);
}

std::string SubPresetEDLEntry::describeText() const {
    return edltext::format("SubPresetEDLEntry: type=%d, scale=%d, filename=%s\n", type, scale, filename.c_str());
}

std::unique_ptr<ScaleCreatorEDLEntry> makeScaleCreatorEDLEntry(int32_t action, int32_t scale, int32_t index,
                                                               int32_t value1, int32_t value2, uint8_t update) {
    return std::make_unique<ScaleCreatorEDLEntry>(action, scale, index, value1, value2, update);
}

std::unique_ptr<ScaleCreatorEDLEntry> makeScaleCreatorEDLEntryWithValue(int32_t action, int32_t scale, int32_t index,
                                                                        double value1, int64_t value2,
                                                                        uint8_t update) {
    return stampEDLEntry(
        std::make_unique<ScaleCreatorEDLEntry>(action, scale, index, value1, static_cast<double>(value2), update),
        EDLSource::kCreatorValue);
}

std::unique_ptr<ScaleCreatorEDLEntry> makeScaleCreatorEDLEntryWithRatio(int32_t action, int32_t scale, int32_t index,
                                                                        double num, double den, uint8_t update) {
    return stampEDLEntry(std::make_unique<ScaleCreatorEDLEntry>(action, scale, index, num, den, update),
                         EDLSource::kCreatorRatio);
}

std::unique_ptr<ScaleCreatorEDLEntry> makeScaleCreatorEDLEntryWithSourceId(int32_t action, int32_t scale,
                                                                           int32_t index, int64_t value1,
                                                                           int64_t value2, uint8_t update) {
    return stampEDLEntry(std::make_unique<ScaleCreatorEDLEntry>(action, scale, index, static_cast<double>(value1),
                                                                static_cast<double>(value2), update),
                         EDLSource::kCreatorEditor);
}

std::unique_ptr<CreatorModeEDLEntry> makeCreatorModeEDLEntry(int32_t scale) {
    return std::make_unique<CreatorModeEDLEntry>(scale);
}

} // namespace zirade

// ---- applying kinds 44 to 47 ----

#include "tuning-source/editlog/EditedMacroList.h"
#include "tuning-source/editlog/EditFollowUps.h"
#include "tuning-source/editlog/EntryHandlers.h"
#include "tuning-source/editlog/MacroListEDLEntry.h"
#include "tuning-source/model/ModelJson.h"

#include <algorithm>
#include <cmath>

namespace zirade {

namespace {

// A parameter code is this base plus 1000 times the creator plus the parameter: 102003 is
// parameter 3 of creator 2.
constexpr int kCreatorCodeBase = 100000;

void refreshScale(EditTarget& plug, int scale) { plug.scaleSide().scaleStepsChanged(scale); }

// The creator and parameter a code names; false for a code outside every creator.
bool decodeParameter(ScaleCreators& creators, int code, int& creator, int& parameter) {
    // This check comes first so that numParams below is asked about an existing creator.
    if (code < kCreatorCodeBase || code >= kCreatorCodeBase + 1000 * kNumScaleCreators) return false;
    creator = (code - kCreatorCodeBase) / 1000;
    parameter = (code - kCreatorCodeBase) % 1000;
    // When this is false, creator and parameter have already been written, so a caller must not
    // use them.
    return parameter < creators.numParams(creator);
}

// Only a next change that will itself regenerate this scale may take over its regeneration.
bool defersRegeneration(EditTarget& plug, ScaleCreators& creators, int scale) {
    // The cast gives null for a missing next entry as well as for one of another type, and then
    // nothing is deferred.
    const auto* next = dynamic_cast<const ScaleCreatorEDLEntry*>(plug.peekNextEntry());
    int c = 0, p = 0;
    // Each condition matches a way the next entry could fail to regenerate this scale: another
    // scale, update 0 or a code that does not decode. Deferring to such an entry would leave the
    // scale's steps out of date. A next kParamChangeUndoRedo does not count either.
    return next && next->action == ScaleCreatorEDLEntry::kParamChange && next->scale == scale && next->update &&
           decodeParameter(creators, next->index, c, p);
}

// An inverse carries a value as the entry does: a number in paramVal1, a ratio in both.
void carryValue(ScaleCreatorEDLEntry& inverse, int kind, const CreatorValue& value) {
    if (kind == kCreatorParamRatio) {
        inverse.paramVal1 = value.ratio.num;
        inverse.paramVal2 = value.ratio.den;
    } else if (kind == kCreatorParamFloat) {
        inverse.paramVal1 = value.floatValue;
    } else {
        inverse.paramVal1 = value.intValue;
    }
}

bool sameValue(int kind, const CreatorValue& a, const CreatorValue& b) {
    // Ratios are compared term by term, so 3/2 and 6/4 count as different and the exact terms come
    // back on undo.
    if (kind == kCreatorParamRatio) return a.ratio.num == b.ratio.num && a.ratio.den == b.ratio.den;
    if (kind == kCreatorParamFloat) return a.floatValue == b.floatValue;
    return a.intValue == b.intValue;
}

// Where a creator's parameter is kept: the scale stores values by group and index in the group,
// and kind tells which member of CreatorValue is in use.
struct CreatorSlot {
    int group, inGroup, kind;
};

CreatorSlot creatorSlot(ScaleCreators& creators, int c, int p) {
    const int group = creators.paramGroup(c, p), inGroup = creators.paramIndexInGroup(c, p);
    return {group, inGroup, creators.tableEntry(group, inGroup).kind};
}

} // namespace

// Either records a change that was made before, or makes the change and builds its inverse. The
// inverse reaches target after the switch, so an early return inside a case leaves no undo step,
// no refresh and no post to the editor.
void applyScaleCreatorEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<ScaleCreatorEDLEntry*>(entry.get());
    if (!e || e->scale < 0 || e->scale >= plug.scales().getNumScales()) return;
    ScaleRef scale = plug.scales().getScale(e->scale);
    if (!scale) return;
    // This is the scale's index; e->index is the creator or the parameter code, depending on the
    // action.
    const int index = e->scale;
    bool storedItself = false;
    const bool recordOnly = !e->update && (e->action == ScaleCreatorEDLEntry::kParamChange ||
                                           e->action == ScaleCreatorEDLEntry::kParamChangeUndoRedo ||
                                           e->action == ScaleCreatorEDLEntry::kEnterScaleCreator);
    if (recordOnly) {
        // The change was made before: the entry is its own redo.
        e->update = 1;
        // No inverse is built on this path: the entry itself goes to target at the end. With
        // update now 1, applying it again takes the full path below.
        storedItself = true;
    } else {
        // Starts as kNone with zero values; each case that gets through sets the real action.
        auto inverse = std::make_unique<ScaleCreatorEDLEntry>(ScaleCreatorEDLEntry::kNone, index, -1, 0.0, 0.0, 1);
        std::vector<EDLEntryPtr> followers;
        switch (e->action) {
        case ScaleCreatorEDLEntry::kCreatorSelect: {
            auto s = scale.lock();
            inverse->action = ScaleCreatorEDLEntry::kCreatorSelect;
            // Must be read before the next line overwrites it.
            inverse->index = s->getScaleCreatorIndex();
            s->setScaleCreatorIndex(e->index);
            break;
        }
        case ScaleCreatorEDLEntry::kParamChange:
        case ScaleCreatorEDLEntry::kParamChangeUndoRedo: {
            ScaleCreators* creators = plug.parameters().creatorTable();
            int c = 0, p = 0;
            if (!creators || !decodeParameter(*creators, e->index, c, p)) return;
            const CreatorSlot slot = creatorSlot(*creators, c, p);
            auto s = scale.lock();
            // Undo uses kParamChangeUndoRedo, which writes the one value through setParamValue.
            // Going through setParam again could move other parameters a second time.
            inverse->action = ScaleCreatorEDLEntry::kParamChangeUndoRedo;
            inverse->index = e->index;
            carryValue(*inverse, slot.kind, s->creatorParamValue(slot.group, slot.inGroup));
            double value = e->paramVal1, den = 1.0;
            // A ratio takes its denominator from paramVal2, and other kinds keep 1. Whole-number
            // kinds drop the fraction, so 2.9 becomes 2 and -2.9 becomes -2, and NaN or infinity
            // becomes 0 before it can reach an integer.
            if (slot.kind == kCreatorParamRatio) den = e->paramVal2;
            else if (slot.kind != kCreatorParamFloat) value = std::isfinite(value) ? std::trunc(value) : 0.0;
            if (e->action == ScaleCreatorEDLEntry::kParamChange) {
                // setParam may move other parameters of the creator: their old values join the inverse.
                const int count = creators->numParams(c);
                // Every parameter of the creator is noted before setParam runs, as the old values
                // can't be read afterwards.
                std::vector<CreatorValue> before;
                for (int q = 0; q < count; ++q) {
                    const CreatorSlot other = creatorSlot(*creators, c, q);
                    before.push_back(s->creatorParamValue(other.group, other.inGroup));
                }
                creators->setParam(*s, c, p, value, den);
                for (int q = 0; q < count; ++q) {
                    const CreatorSlot other = creatorSlot(*creators, c, q);
                    const auto old = before[static_cast<size_t>(q)];
                    // Parameter p is skipped because the main inverse already carries its old
                    // value.
                    if (q == p || sameValue(other.kind, old, s->creatorParamValue(other.group, other.inGroup)))
                        continue;
                    // The code is rebuilt for the parameter that moved: creator 2 and q = 3 give
                    // 100000 + 2000 + 3 = 102003, which decodeParameter splits again.
                    auto moved = std::make_unique<ScaleCreatorEDLEntry>(
                        ScaleCreatorEDLEntry::kParamChangeUndoRedo, index, kCreatorCodeBase + 1000 * c + q, 0.0,
                        0.0, 1);
                    carryValue(*moved, other.kind, old);
                    followers.push_back(std::move(moved));
                }
            } else {
                creators->setParamValue(*s, c, p, value, den);
            }
            // Regeneration waits for the last of a run of changes of this scale.
            if (!defersRegeneration(plug, *creators, index)) s->regenerateFromCreator(true, true, false);
            break;
        }
        case ScaleCreatorEDLEntry::kEnterScaleCreator: {
            // Decided here because savedDefinition is moved away below. Entering with a definition
            // takes back an Ok exit, so its inverse is Ok again; entering without one is undone by
            // a cancel.
            inverse->action = e->savedDefinition ? ScaleCreatorEDLEntry::kExitScaleCreatorOk
                                                 : ScaleCreatorEDLEntry::kExitScaleCreatorCancel;
            auto s = scale.lock();
            // A scale that already has a cache is in the creator; returning before the move leaves
            // the entry's definition in place.
            if (s->hasScaleCache()) return;
            s->beginScaleCreator(std::move(e->savedDefinition));
            break;
        }
        case ScaleCreatorEDLEntry::kExitScaleCreatorOk: {
            auto s = scale.lock();
            if (!s->hasScaleCache()) return;
            inverse->action = ScaleCreatorEDLEntry::kEnterScaleCreator;
            // The definition moves from the scale into the inverse, from where a later enter gives
            // it back. The next line must therefore read octsize from the inverse.
            inverse->savedDefinition = s->takeScaleCache();
            s->endScaleCreator(true, inverse->savedDefinition ? inverse->savedDefinition->octsize : 0);
            break;
        }
        case ScaleCreatorEDLEntry::kExitScaleCreatorCancel: {
            auto s = scale.lock();
            if (!s->hasScaleCache()) return;
            // This inverse carries no definition, so applying it enters the creator as a first
            // entry would.
            inverse->action = ScaleCreatorEDLEntry::kEnterScaleCreator;
            s->endScaleCreator(false, 0);
            break;
        }
        default: return;
        }
        // The usual case of a single change is stored bare, without a group around it.
        if (followers.empty()) {
            target.push_back(std::move(inverse));
        } else {
            // One undo step for all of them; the group's last change regenerates the scale.
            auto group = makeEDLGroupEntry();
            group->entries.push_back(std::move(inverse));
            for (auto& f : followers) group->entries.push_back(std::move(f));
            target.push_back(std::move(group));
        }
    }
    // The locks taken in the cases have ended with their blocks. A change that was only recorded
    // is refreshed too.
    refreshScale(plug, index);
    // Last, because e points into this entry and must not be used once it has been moved.
    if (storedItself) target.push_back(std::move(entry));
    else plug.editorPort().postToEditor(entry);
}

void applyCreatorModeEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<CreatorModeEDLEntry*>(entry.get());
    if (!e || e->scale < 0 || e->scale >= plug.scales().getNumScales()) return;
    ScaleRef scale = plug.scales().getScale(e->scale);
    if (!scale) return;
    auto inverse = makeCreatorModeEDLEntry(e->scale);
    // The swap leaves the scale's former modes in e->modes. They become the inverse's, and
    // applying that swaps them back.
    scale->swapScaleCreatorModes(e->modes);
    inverse->modes = std::move(e->modes);
    // A moved-from container has unspecified contents, so it is emptied before the entry goes to
    // the editor.
    e->modes.clear();
    target.push_back(std::move(inverse));
    refreshScale(plug, e->scale);
    plug.editorPort().postToEditor(entry);
}

// Changes just what is displayed, so the undo list is left unnamed and unused.
void applyHarmonicStepEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList&) {
    auto* e = dynamic_cast<HarmonicStepEDLEntry*>(entry.get());
    if (!e || e->scale < 0 || e->scale >= plug.scales().getNumScales()) return;
    ScaleRef scale = plug.scales().getScale(e->scale);
    if (!scale) return;
    {
        auto s = scale.lock();
        // Step -1 clears the display for the whole scale, and enable is not read then.
        if (e->step == -1) s->clearHarmonicsDisplayed();
        else s->setHarmonicsDisplayed(e->step, e->enable != 0);
    }
    plug.editorPort().postToEditor(entry);
}

namespace {

// True when the list holds a kind whose coming or going calls for controlNotesChanged. Callers ask
// before a change as well, since a list that loses its last such macro must also be followed up.
bool hasControlKinds(const Macros& list) {
    return list.countOfKind(kMacroKindTranspose) || list.countOfKind(kMacroKindRandomise) ||
           list.countOfKind(kMacroKindSwitch);
}

// Replaces the edited list by a macro-list node; a scale's list under its scale's lock.
void readMacroList(EditTarget& plug, const EditedMacroList& edited, const JsonNode* json) {
    // The size is read before the lock below is taken; -1 stands for the global list, which has no
    // scale.
    const int steps = edited.scale ? edited.scale->getSize() : -1;
    // Declared outside the if so that the lock lasts through fromJson; for the global list it
    // stays empty.
    std::optional<LockingProxy<Scale>> hold;
    if (edited.scale) hold.emplace(edited.scale.get());
    edited.list->fromJson(json, edited.scale ? true : false, plug.scales().getNumScales(), steps);
}

// The engine's follow-ups of a list that changed as a whole.
void followListRead(EditTarget& plug, const Macros& list, int scale, bool controlBefore, EDLEntryList& target) {
    if (list.countOfKind(kMacroKindPriorityAdjuster)) plug.scaleSide().refreshPriorityAdjusters(&target);
    if (list.countOfKind(kMacroKindScaleMorph)) plug.scaleSide().updateScaleMorphs(scale, -1);
    if (controlBefore || hasControlKinds(list)) plug.scaleSide().controlNotesChanged();
    // One request or the other goes out, not both: a list with a snap macro queues a snap request
    // in place of the plain tuning update.
    if (list.countOfKind(kMacroKindSnapToRatio)) plug.tuningRequests().queueSnapRequest(true, -2, -1, -1, false);
    else plug.tuningRequests().postTuningUpdate();
}

} // namespace

// Loads when the entry has json and unloads when it has none. Loading uses up json and fills
// replaced and paramValues; unloading writes the current list back to json and restores what was
// replaced. The same entry then goes to target, ready for the opposite turn.
void applySubPresetEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<SubPresetEDLEntry*>(entry.get());
    if (!e || e->type != 2) return;
    const EditedMacroList edited = editedMacroList(plug, e->scale);
    if (!edited) return;
    Macros& list = *edited.list;
    const bool controlBefore = hasControlKinds(list);
    if (e->json) {
        // Taken before the list is emptied, as the number of parameters to save depends on it.
        const int before = list.count();
        // The macros being replaced, kept as they are (a trip through JSON would clamp settings
        // to today's scale count), so that unloading brings them back rather than an empty list.
        e->replaced.clear();
        {
            EditedMacroList::Guard guard(edited);
            e->replacedParallel = list.isParallel();
            while (list.count() > 0) e->replaced.push_back(list.takeMacro(list.count() - 1));
        }
        // Macros are taken from the end, so A, B, C were collected as C, B, A. Reversing makes
        // each index match the position used when they are inserted again.
        std::reverse(e->replaced.begin(), e->replaced.end());
        // Set even when the list was empty, so an empty replaced still counts as a saved list.
        e->hasReplaced = true;
        readMacroList(plug, edited, e->json.get());
        // The values of every parameter the load may write, so that unloading puts them all back.
        e->paramValues.clear();
        // The larger of the two counts, up to kNumMacros: going from 2 macros to 5 saves five
        // values, and from 5 to 2 also five.
        const int kept = std::min(std::max(before, list.count()), kNumMacros);
        // Must run before setMacroParameters below, or the loaded values would be saved as the old
        // ones.
        for (int i = 0; i < kept; ++i) e->paramValues.push_back(plug.parameters().editParameterValue(edited.first + i));
        // "macroVals": numbers only, one per macro now in the list, each within 0..1.
        const JsonNode* vals = jsonGetObjectItem(e->json.get(), "macroVals");
        if (jsonKind(vals) == JsonArray) {
            std::vector<float> values;
            const size_t n = static_cast<size_t>(list.count());
            // Entries that are not numbers are skipped without holding a place: with three macros,
            // 0.2, a string and 1.5 give 0.2 and 1.
            for (const JsonNode* v = vals->child; v && values.size() < n; v = v->next)
                if (jsonKind(v) == JsonNumber && !std::isnan(v->valueDouble))
                    values.push_back(static_cast<float>(std::clamp(v->valueDouble, 0.0, 1.0)));
            setMacroParameters(plug, edited, values);
        }
        // Without json, the next application of this entry takes the unload branch.
        e->json.reset();
        followListRead(plug, list, e->scale, controlBefore, target);
    } else {
        // The list and its parameter values are written out before the clear below, so that a
        // later load can bring back edits made since the last one.
        JsonPtr json(list.toJson());
        JsonNode* vals = jsonCreateArray();
        for (float v : macroParameterValues(plug, edited)) jsonAddItemToArray(vals, jsonCreateNumber(v));
        jsonAddItemToObject(json.get(), "macroVals", vals);
        e->json = std::move(json);
        {
            std::optional<LockingProxy<Scale>> hold;
            if (edited.scale) hold.emplace(edited.scale.get());
            list.clear(true);
        }
        if (e->hasReplaced) {
            {
                EditedMacroList::Guard guard(edited);
                // Inserting in ascending order into the cleared list puts each macro back at its
                // old position.
                for (size_t i = 0; i < e->replaced.size(); ++i)
                    list.insertMacro(static_cast<int>(i), std::move(e->replaced[i]));
                list.setParallel(e->replacedParallel);
            }
            e->replaced.clear();
            e->hasReplaced = false;
            followListRead(plug, list, e->scale, controlBefore, target);
        } else {
            // With nothing put back the list is now empty, so just the state before the clear can
            // call for this follow-up.
            if (controlBefore) plug.scaleSide().controlNotesChanged();
            plug.tuningRequests().postTuningUpdate();
        }
        // The values the list's parameters had before the load.
        if (!e->paramValues.empty()) setMacroParameters(plug, edited, e->paramValues, kNumMacros);
    }
    plug.scaleSide().resetMorphScaleLinks();
    EDLEntryPtr notice = makeMacroListEDLEntryWithMacro(MacroListEDLEntry::kActionCount, e->scale, 0);
    plug.editorPort().postToEditor(notice);
    // The move comes last because the notice above still reads e->scale, and e points into this
    // entry.
    target.push_back(std::move(entry));
}

} // namespace zirade
