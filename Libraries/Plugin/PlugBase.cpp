/*
 * Holds the parameter, program, A/B slot and undo state of a VST 2.4 plug-in and answers the host
 * from it. A parameter change goes through setParameter to storeParameter, which writes the live
 * record, the current program and the current slot together and marks a changed bit; the editor is
 * told afterwards. Program and slot loads raise the loading flag, switch the current index, then
 * replay the stored values through setParameter. Edits bracketed by beginEdit and endEdit land in
 * the undo list, which undoRedoParameters replays. Values are atomics, while undoMutex guards the
 * undo and redo lists.
 */
#include "Libraries/Plugin/PlugBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/vst2/AEffEditor.h"
#include "Libraries/Framework/ParameterLaws.h"
#include "platform/os/NumberText.h"

namespace {

// Copies at most size - 1 bytes and adds the terminator itself, so size must be at least 1: with 0
// the limit would wrap around. A null source gives an empty string.
void copyText(char* dst, const char* src, size_t size) {
    const size_t n = src ? strnlen(src, size - 1) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = 0;
}

} // namespace

PlugBase::PlugBase(audioMasterCallback audioMaster, const PlugParameter* defs, int32_t numParams,
                   int32_t numPrograms, int32_t uniqueId)
    : AudioEffectX(audioMaster, numPrograms, numParams), definitions(defs, defs + numParams) {
    sampleRate = 44100.f;
    blockSize = 1024;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 2;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.f;
    cEffect.uniqueID = uniqueId;
    cEffect.version = 1;
    cEffect.flags = effFlagsCanMono | effFlagsCanReplacing | effFlagsCanDoubleReplacing;

    channelLayout = {{0, "Left", "Mid"}, {1, "Right", "Side"}};

    parameters = std::make_unique<ParameterRecord[]>(static_cast<size_t>(numParams));
    for (int32_t i = 0; i < numParams; ++i) {
        PlugParameter& def = definitions[static_cast<size_t>(i)];
        // The normalised default is worked out from the plain one and must be in place before
        // makeProgram, further down, copies it into the programs.
        def.normalised = ParameterLaws::toNormalized(def.law, def.min, def.max, def.value);
        ParameterRecord& rec = parameters[static_cast<size_t>(i)];
        copyText(rec.name, def.name, sizeof rec.name);
        copyText(rec.unit, def.unit, sizeof rec.unit);
        rec.value.store(def.value);
        rec.min.store(def.min);
        rec.max.store(def.max);
        rec.law = def.law;
        rec.normalised.store(def.normalised);
        rec.group = def.group;
    }
    // One bit per parameter, rounded up to whole words: 33 parameters need (33 + 31) / 32 = 2.
    changedWords = (numParams + 31) / 32;
    changedBits = std::make_unique<std::atomic<uint32_t>[]>(static_cast<size_t>(std::max(changedWords, 1)));
    for (int32_t w = 0; w < changedWords; ++w) changedBits[static_cast<size_t>(w)].store(0);

    programs.reserve(static_cast<size_t>(std::max(numPrograms, 0)));
    for (int32_t p = 0; p < numPrograms; ++p) programs.push_back(makeProgram("None"));
}

PlugBase::~PlugBase() = default;

PlugProgram PlugBase::makeProgram(const char* name) {
    PlugProgram program;
    copyText(program.name, name, sizeof program.name);
    program.values = std::make_unique<std::atomic<float>[]>(static_cast<size_t>(std::max(numParams, 1)));
    for (int32_t i = 0; i < numParams; ++i)
        program.values[static_cast<size_t>(i)].store(definitions[static_cast<size_t>(i)].normalised);
    return program;
}

void PlugBase::setProgramValues(PlugProgram& program, int32_t index, float value) {
    program.values[static_cast<size_t>(index)].store(value, std::memory_order_relaxed);
}

// ---- VST 2.4 operations ----

intptr_t PlugBase::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (opcode == effEditIdle) return 0; // editors are idled by the shared timer
    return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
}

void PlugBase::setSampleRate(float rate) {
    if (rate == 0.f) return;
    sampleRate = rate;
    requestReset(false);
}

void PlugBase::resume() {
    updateProcessLevel();
    wantEvents();
    // With the bits cleared, the next store to each parameter counts as a first change again,
    // which is what storeParameter reports.
    for (int32_t w = 0; w < changedWords; ++w) changedBits[static_cast<size_t>(w)].store(0);
    requestReset(true);
}

void PlugBase::processReplacing(float** inputs, float** outputs, int32_t frames) {
    // Comes before the block, so offlineChanged has already run when the first block in the new
    // mode is rendered.
    updateProcessLevel();
    processBlock(inputs, outputs, frames, 0.0);
    frameCounter.fetch_add(frames, std::memory_order_relaxed);
}

void PlugBase::processDoubleReplacing(double** inputs, double** outputs, int32_t frames) {
    updateProcessLevel();
    processBlockDouble(inputs, outputs, frames, 0.0);
    frameCounter.fetch_add(frames, std::memory_order_relaxed);
}

void PlugBase::updateProcessLevel() {
    const bool now = getCurrentProcessLevel() == kVstProcessLevelOffline;
    // The exchange returns the former state, so offlineChanged runs on a switch and not on each
    // block.
    if (offline.exchange(now) != now) offlineChanged(now);
}

bool PlugBase::getVendorString(char* text) {
    copyText(text, "BrontalAudio", kVstMaxVendorStrLen);
    return true;
}

bool PlugBase::getEffectName(char* name) { return getProductString(name); }

bool PlugBase::getInputProperties(int32_t index, VstPinProperties* pin) {
    if (!pin || index < 0 || index >= cEffect.numInputs) return false;
    std::memset(pin, 0, sizeof *pin);
    std::snprintf(pin->label, sizeof pin->label, "Input %d", index + 1);
    pin->flags = cEffect.numOutputs == 2 ? (kVstPinIsActive | kVstPinIsStereo | kVstPinUseSpeaker)
                                         : (kVstPinIsActive | kVstPinUseSpeaker);
    static constexpr int32_t arrangements[4] = {0, 1, 7, 11};
    // The index is the input count less one, and the mask keeps it inside the table: two inputs
    // pick entry 1.
    pin->arrangementType = arrangements[(cEffect.numInputs - 1) & 3];
    char vendor[kVstMaxVendorStrLen + 1] = {};
    getHostVendorString(vendor);
    // The forced terminator in the spare last byte keeps strcmp inside the buffer even when the
    // name fills kVstMaxVendorStrLen characters.
    vendor[kVstMaxVendorStrLen] = 0;
    if (std::strcmp(vendor, "Ableton") == 0 || std::strcmp(vendor, "Cakewalk, Inc") == 0)
        pin->flags &= ~kVstPinUseSpeaker;
    return true;
}

bool PlugBase::getOutputProperties(int32_t index, VstPinProperties* pin) {
    if (!pin || index < 0 || index >= cEffect.numOutputs) return false;
    std::memset(pin, 0, sizeof *pin);
    std::snprintf(pin->label, sizeof pin->label, "Output %d", index + 1);
    pin->flags = cEffect.numOutputs == 2 ? (kVstPinIsActive | kVstPinIsStereo | kVstPinUseSpeaker)
                                         : (kVstPinIsActive | kVstPinUseSpeaker);
    pin->arrangementType = cEffect.numOutputs == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
    return true;
}

// ---- parameters ----

void PlugBase::setParameter(int32_t index, float x) {
    if (index < 0) return;
    if (inRange(index)) {
        ParameterRecord& rec = parameters[static_cast<size_t>(index)];
        // A move of the A/B selector is a command, not just a value: its record is updated, then
        // loadABSlot replays the chosen slot. The loading test keeps a replay from starting
        // another slot load. When the slot is already the current one, the selector is stored like
        // an ordinary parameter.
        if (index == abSelectParameter && !loading.load()) {
            const int32_t slot = static_cast<int32_t>(normalizedToValue(index, x));
            if (slot != currentABSlot.load()) {
                rec.value.store(static_cast<float>(slot));
                rec.normalised.store(valueToNormalized(index, static_cast<float>(slot)));
                loadABSlot(slot);
                if (editor) editor->setParameter(index, x);
                return;
            }
        }
        requestReset(storeParameter(index, x));
        // During a load the selector is stored, but the editor isn't told of it.
        if (index == abSelectParameter && loading.load()) return;
    }
    // Indices past the parameters are editor tags.
    if (editor) editor->setParameter(index, x);
}

bool PlugBase::storeParameter(int32_t index, float x) {
    ParameterRecord& rec = parameters[static_cast<size_t>(index)];
    rec.normalised.store(x, std::memory_order_relaxed);
    // The change goes into the current program and slot at once, so switching away needs no save
    // step. For the same reason both indices must already point at the target before stored values
    // are replayed.
    const int32_t program = currentProgram.load(std::memory_order_relaxed);
    if (program >= 0 && program < static_cast<int32_t>(programs.size()))
        setProgramValues(programs[static_cast<size_t>(program)], index, x);
    const int32_t slot = currentABSlot.load(std::memory_order_relaxed);
    if (slot >= 0 && slot < static_cast<int32_t>(abSlots.size()))
        setProgramValues(abSlots[static_cast<size_t>(slot)], index, x);
    rec.value.store(normalizedToValue(index, x), std::memory_order_relaxed);
    // Index 37 sets bit 5 (37 & 31) of word 1 (37 >> 5). The bit is set after the values, so a
    // reader that picks it up with acquire order also sees them.
    const uint32_t bit = 1u << (index & 31);
    const uint32_t before = changedBits[static_cast<size_t>(index >> 5)].fetch_or(bit);
    // True only for the first change since the bit was last cleared; setParameter hands this to
    // requestReset.
    return (before & bit) == 0;
}

float PlugBase::getParameter(int32_t index) {
    return inRange(index) ? parameters[static_cast<size_t>(index)].normalised.load(std::memory_order_relaxed) : 0.f;
}

float PlugBase::getParameterValue(int32_t index) { return getParameter(index); }

float PlugBase::getParameterPlain(int32_t index) {
    return inRange(index) ? parameters[static_cast<size_t>(index)].value.load(std::memory_order_relaxed) : 0.f;
}

float PlugBase::getTagValue(int32_t index) {
    // Reads the definition, so the result is the default position from the constructor, not the
    // live value.
    return inRange(index) ? definitions[static_cast<size_t>(index)].normalised : 0.f;
}

int32_t PlugBase::getParameterLaw(int32_t index) {
    return inRange(index) ? parameters[static_cast<size_t>(index)].law : -1;
}

float PlugBase::getParameterMin(int32_t index) {
    return inRange(index) ? parameters[static_cast<size_t>(index)].min.load() : 0.f;
}

float PlugBase::getParameterMax(int32_t index) {
    return inRange(index) ? parameters[static_cast<size_t>(index)].max.load() : 1.f;
}

int32_t PlugBase::getParameterGroup(int32_t index) {
    return inRange(index) ? parameters[static_cast<size_t>(index)].group : 0;
}

int32_t PlugBase::stepCount(int32_t index) {
    if (!inRange(index)) return 0;
    return ParameterLaws::stepCount(getParameterLaw(index), getParameterMin(index), getParameterMax(index));
}

int32_t PlugBase::stepSize(int32_t index) {
    return inRange(index) ? ParameterLaws::stepSize(getParameterLaw(index)) : 1;
}

float PlugBase::valueToNormalized(int32_t index, float plain) {
    if (!inRange(index)) return 0.f;
    return ParameterLaws::toNormalized(getParameterLaw(index), getParameterMin(index), getParameterMax(index), plain);
}

float PlugBase::normalizedToValue(int32_t index, float normalised) {
    if (!inRange(index)) return 0.f;
    return ParameterLaws::toValue(getParameterLaw(index), getParameterMin(index), getParameterMax(index), normalised);
}

float PlugBase::hostNormalized(int32_t index, float value, bool toHost) {
    // For binned laws the host sees a linear scale between min and max in place of the law's own.
    // With a range of 0 to 4, plain 3 goes out as (3 - 0) / 4 = 0.75, and 0.75 comes back as 4 *
    // 0.75 + 0 = 3. Other laws pass unchanged.
    if (!inRange(index) || !ParameterLaws::isBinned(getParameterLaw(index))) return value;
    const float lo = getParameterMin(index);
    const float hi = getParameterMax(index);
    // Equal ends would make the division below a division by zero.
    if (hi == lo) return value;
    if (toHost) return (normalizedToValue(index, value) - lo) / (hi - lo);
    return valueToNormalized(index, (hi - lo) * value + lo);
}

void PlugBase::getParameterName(int32_t index, char* text) {
    if (!inRange(index)) {
        *text = 0;
        return;
    }
    copyText(text, parameters[static_cast<size_t>(index)].name, sizeof(PlugParameter::name));
}

// The unit is already part of the display text; a label as well would show it twice in a host that
// joins the two.
void PlugBase::getParameterLabel(int32_t, char* text) { *text = 0; }

void PlugBase::getParameterDisplay(int32_t index, char* text) { getParameterDisplayText(index, text, false, -1); }

void PlugBase::getParameterDisplayText(int32_t index, char* text, bool compactText, int32_t precision) {
    getParameterText(index, getParameter(index), text, compactText, precision);
}

// Formats the given position x, which need not be the current one. A negative precision picks the
// default for the unit.
void PlugBase::getParameterText(int32_t index, float x, char* text, bool, int32_t precision) {
    *text = 0;
    if (!inRange(index)) return;
    const ParameterRecord& rec = parameters[static_cast<size_t>(index)];
    const float p = normalizedToValue(index, x);
    const size_t n = kParameterTextSize;
    switch (rec.law) {
    case 4:
    case 5:
    // The cast drops the fraction, so 3.9 is shown as 3.
    case 7: std::snprintf(text, n, "%d %s", static_cast<int>(p), rec.unit); return;
    case 6: std::snprintf(text, n, "%s", p < 0.5f ? "Off" : "On"); return;
    default: break;
    }
    // Decimals through the locale-independent printer: hosts may run a
    // comma-decimal locale.
    using sorvane::numtext::formatFixed;
    std::string out;
    if (std::strcmp(rec.unit, "Hz") == 0) {
        // With default precision, 440 prints as "440 Hz" and 1500 as "1.5 kHz"; exactly 1000 stays
        // in Hz.
        if (std::fabs(p) <= 1000.f)
            out = formatFixed(p, precision < 0 ? 0 : precision) + " Hz";
        else
            out = formatFixed(p * 0.001, precision < 0 ? 1 : precision) + " kHz";
    } else if (std::strcmp(rec.unit, "dB") == 0) {
        out = formatFixed(p, precision < 0 ? 2 : precision) + " dB";
    } else if (std::strcmp(rec.unit, "%") == 0) {
        out = formatFixed(p, precision < 0 ? 0 : precision) + " %";
    } else {
        // From 999.995 on, two decimals would round up to 1000.00, so the decimals are dropped
        // there: 12.5 prints as 12.50, while 1234 prints without decimals.
        const int prec = precision >= 0 ? precision : (std::fabs(p) < 999.995f ? 2 : 0);
        out = formatFixed(p, prec) + " " + rec.unit;
    }
    std::snprintf(text, n, "%s", out.c_str());
}

// ---- programs ----

int32_t PlugBase::getProgram() { return currentProgram.load(std::memory_order_relaxed); }

// Moves the index without loading values: the live parameters stay, and later edits are stored
// into the newly chosen program.
void PlugBase::setCurrentProgramIndex(int32_t program) {
    if (program >= 0 && program < numPrograms) {
        currentProgram.store(program);
        curProgram = program;
    }
}

void PlugBase::setProgram(int32_t n) {
    if (n < 0 || n >= static_cast<int32_t>(programs.size())) return;
    // The former flag is put back at the end, so a load nested in another one doesn't end the
    // outer load early.
    const bool wasLoading = loading.exchange(true);
    // Must precede the replay: setParameter writes into the current program, and with the old
    // index it would overwrite the program being left.
    currentProgram.store(n);
    curProgram = n;
    callHost(audioMasterVendorSpecific, kProgramChangeSelector, n);
    PlugProgram& program = programs[static_cast<size_t>(n)];
    for (int32_t i = 0; i < numParams; ++i) {
        // An ordinary program change leaves the A/B selector alone; it is restored too only when
        // loading was already raised on entry.
        if (i == abSelectParameter && !wasLoading) continue;
        const float stored = program.values[static_cast<size_t>(i)].load();
        // Going to the plain value and back settles the stored position on the one the law gives
        // for that value, and the program keeps the result.
        const float v = valueToNormalized(i, normalizedToValue(i, stored));
        setProgramValues(program, i, v);
        applyWithHostEdit(i, v);
    }
    loading.store(wasLoading);
    requestReset(true);
}

void PlugBase::setProgramName(char* name) { setProgramNameAt(currentProgram.load(), name); }

void PlugBase::getProgramName(char* name) {
    const int32_t n = currentProgram.load();
    if (n >= 0 && n < static_cast<int32_t>(programs.size()))
        copyText(name, programs[static_cast<size_t>(n)].name, sizeof(PlugProgram::name));
    else
        *name = 0;
}

bool PlugBase::getProgramNameIndexed(int32_t, int32_t index, char* text) {
    if (index < 0 || index >= static_cast<int32_t>(programs.size())) return false;
    copyText(text, programs[static_cast<size_t>(index)].name, sizeof(PlugProgram::name));
    return true;
}

void PlugBase::setProgramNameAt(int32_t index, const char* name) {
    if (index < 0 || index >= static_cast<int32_t>(programs.size())) return;
    copyText(programs[static_cast<size_t>(index)].name, name, sizeof(PlugProgram::name));
}

// ---- A/B slots ----

void PlugBase::makeABSlots(int32_t count) {
    abSlots.clear();
    for (int32_t s = 0; s < count; ++s) {
        PlugProgram slot = makeProgram("");
        // Replaces the defaults from makeProgram with the live values, so new slots start out
        // equal to the present state.
        for (int32_t i = 0; i < numParams; ++i) setProgramValues(slot, i, getParameter(i));
        abSlots.push_back(std::move(slot));
    }
}

void PlugBase::loadABSlot(int32_t n) {
    if (n < 0 || n >= static_cast<int32_t>(abSlots.size())) return;
    const bool wasLoading = loading.exchange(true);
    // Switched first so that the replay is stored into slot n. The slot being left needs no
    // saving, since storeParameter has kept it up to date with each change.
    currentABSlot.store(n);
    PlugProgram& slot = abSlots[static_cast<size_t>(n)];
    for (int32_t i = 0; i < numParams; ++i) {
        const float v = valueToNormalized(i, normalizedToValue(i, slot.values[static_cast<size_t>(i)].load()));
        setProgramValues(slot, i, v);
    }
    for (int32_t i = 0; i < numParams; ++i) {
        // The selector is skipped because setParameter has already recorded its new position, and
        // the slot's own copy may name a different slot.
        if (i == abSelectParameter) continue;
        const float v = slot.values[static_cast<size_t>(i)].load();
        if (notifyHostOnSlotLoad) applyWithHostEdit(i, v);
        else setParameter(i, v);
    }
    if (editor)
        for (int32_t i = 0; i < numParams; ++i)
            if (i != abSelectParameter) editor->setParameter(i, getParameter(i));
    loading.store(wasLoading);
    requestReset(true);
}

void PlugBase::saveABSlot(int32_t n) {
    if (n < 0 || n >= static_cast<int32_t>(abSlots.size())) return;
    for (int32_t i = 0; i < numParams; ++i) setProgramValues(abSlots[static_cast<size_t>(n)], i, getParameter(i));
}

void PlugBase::selectABSlot(int32_t n) {
    if (!inRange(abSelectParameter)) return;
    // Only moves the selector; the slot itself is loaded when setParameter sees the new position.
    setParameterAutomated(abSelectParameter, valueToNormalized(abSelectParameter, static_cast<float>(n)));
}

const char* PlugBase::getGroup(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(groups.size())) return "";
    return groups[static_cast<size_t>(index)].c_str();
}

// ---- host edits ----

void PlugBase::hostBeginEdit(int32_t index) {
    if (!hostEditsOff) callHost(audioMasterBeginEdit, index);
}

void PlugBase::hostEndEdit(int32_t index) {
    if (!hostEditsOff) callHost(audioMasterEndEdit, index);
}

void PlugBase::hostAutomate(int32_t index, float value) { callHost(audioMasterAutomate, index, 0, nullptr, value); }

// Calls hostBeginEdit and not beginEdit, so replaying a program, slot or undo record adds nothing
// to the undo list. The automation value is sent between begin and end, so the host can take it as
// one gesture.
void PlugBase::applyWithHostEdit(int32_t index, float value) {
    hostBeginEdit(index);
    setParameter(index, value);
    hostAutomate(index, value);
    hostEndEdit(index);
}

void PlugBase::setParameterWithEdit(int32_t index, float value, bool hostOnly) {
    // With hostOnly the host still gets its begin and end, but no undo record is made and the redo
    // list is left alone.
    if (hostOnly) {
        hostBeginEdit(index);
        setParameterAutomated(index, value);
        hostEndEdit(index);
    } else {
        beginEdit(index);
        setParameterAutomated(index, value);
        endEdit(index);
    }
}

void PlugBase::setParameterWithEditGrouped(int32_t index, float value, bool hostOnly) {
    beginChangeGroup();
    setParameterWithEdit(index, value, hostOnly);
    endChangeGroup();
}

void PlugBase::setParameterPlain(int32_t index, float plain, bool hostOnly) {
    setParameterWithEdit(index, valueToNormalized(index, plain), hostOnly);
}

void PlugBase::setParameterPlainGrouped(int32_t index, float plain, bool hostOnly) {
    setParameterWithEditGrouped(index, valueToNormalized(index, plain), hostOnly);
}

// ---- parameter undo ----

float PlugBase::undoValueOf(int32_t index) {
    if (!inRange(index)) return 0.f;
    // The selector's position is derived from the slot in use, so an undo record names the slot to
    // go back to.
    if (index == abSelectParameter) return valueToNormalized(index, static_cast<float>(currentABSlot.load()));
    return getParameter(index);
}

bool PlugBase::beginEdit(int32_t index) {
    if (index == kEditorMarkA || index == kEditorMarkB) {
        std::lock_guard<std::mutex> lock(undoMutex);
        undoList.push_back({index, 0.f});
    } else if (inRange(index)) {
        // This is the value undo will restore, so beginEdit has to be called before the parameter
        // moves.
        const float before = undoValueOf(index);
        std::lock_guard<std::mutex> lock(undoMutex);
        undoList.push_back({index, before});
    }
    hostBeginEdit(index);
    return true;
}

bool PlugBase::endEdit(int32_t index) {
    if (index == kEditorMarkA || index == kEditorMarkB) {
        std::lock_guard<std::mutex> lock(undoMutex);
        redoList.clear();
    } else if (inRange(index)) {
        const float now = getParameter(index);
        std::lock_guard<std::mutex> lock(undoMutex);
        // Searches from the back for the newest record of this parameter, as edits of others may
        // have been recorded since. If the value is back where it began, the edit changed nothing:
        // its record is removed and the redo list survives. Otherwise redo no longer fits the
        // present state and is cleared, except while an undo or redo is being applied.
        // std::next(it).base() is the forward iterator to the same element that it refers to.
        auto it = std::find_if(undoList.rbegin(), undoList.rend(),
                               [index](const ParamUndoRecord& r) { return r.index == index; });
        if (it != undoList.rend() && it->value == now)
            undoList.erase(std::next(it).base());
        else if (!applyingUndo.load())
            redoList.clear();
    }
    requestReset(true);
    hostEndEdit(index);
    return true;
}

void PlugBase::beginChangeGroup() {
    std::lock_guard<std::mutex> lock(undoMutex);
    undoList.push_back({kGroupBegin, 0.f});
}

void PlugBase::endChangeGroup() {
    std::lock_guard<std::mutex> lock(undoMutex);
    // A begin marker still at the back means nothing was recorded in the group, as with a hostOnly
    // edit or one that ended on its old value. Removing it keeps undo from spending a step on an
    // empty group.
    if (!undoList.empty() && undoList.back().index == kGroupBegin)
        undoList.pop_back();
    else
        undoList.push_back({kGroupEnd, 0.f});
}

bool PlugBase::canUndoParameters() {
    std::lock_guard<std::mutex> lock(undoMutex);
    return !undoList.empty();
}

bool PlugBase::canRedoParameters() {
    std::lock_guard<std::mutex> lock(undoMutex);
    return !redoList.empty();
}

void PlugBase::clearParameterUndo() {
    std::lock_guard<std::mutex> lock(undoMutex);
    undoList.clear();
    redoList.clear();
}

std::vector<ParamUndoRecord> PlugBase::getUndoList() {
    std::lock_guard<std::mutex> lock(undoMutex);
    return undoList;
}

std::vector<ParamUndoRecord> PlugBase::getRedoList() {
    std::lock_guard<std::mutex> lock(undoMutex);
    return redoList;
}

void PlugBase::undoRedoParameters(bool redo) {
    std::vector<ParamUndoRecord>& source = redo ? redoList : undoList;
    std::vector<ParamUndoRecord>& target = redo ? undoList : redoList;
    // Records are taken from the back, so undo meets a group's end marker first. The redo list was
    // filled in reverse, so redo meets the begin marker first.
    const int32_t opens = redo ? kGroupBegin : kGroupEnd;
    const int32_t closes = redo ? kGroupEnd : kGroupBegin;
    {
        std::lock_guard<std::mutex> lock(undoMutex);
        if (source.empty()) return;
    }
    // While this is set, an endEdit for a parameter doesn't clear the redo list.
    applyingUndo.store(true);
    // Undoing [begin, 3:0.2, 5:0.7, end] pops end (depth 1), restores 5 and then 3, pops begin
    // (depth 0) and stops, leaving [end, 5, 3, begin] for redo. A record outside a group keeps
    // depth at 0, so the loop stops after that one.
    int32_t depth = 0;
    for (;;) {
        ParamUndoRecord record{};
        {
            std::lock_guard<std::mutex> lock(undoMutex);
            if (source.empty()) break;
            record = source.back();
            source.pop_back();
        }
        // Read before the record is applied, so the opposite list receives the value that this
        // step replaces.
        const float current = undoValueOf(record.index);
        {
            std::lock_guard<std::mutex> lock(undoMutex);
            target.push_back({record.index, current});
        }
        if (record.index == kEditorMarkA || record.index == kEditorMarkB) {
            if (editor) editor->setParameter(record.index, redo ? 1.f : 0.f);
        } else if (record.index == opens) {
            ++depth;
        } else if (record.index == closes) {
            --depth;
        } else if (inRange(record.index)) {
            // Runs without undoMutex: this reaches the host and the editor, and std::mutex is not
            // recursive, so a callback into beginEdit or canUndoParameters on this thread would
            // deadlock if it were held.
            applyWithHostEdit(record.index, record.value);
        }
        if (depth <= 0) break;
    }
    applyingUndo.store(false);
}
