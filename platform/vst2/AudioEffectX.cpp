/*
 * Adds a second layer of opcodes on top of the base effect and wraps further host requests as
 * methods. A host call reaches this dispatcher first, which unpacks the generic arguments for a
 * virtual method, and unknown opcodes fall through to the base dispatcher. The request methods all
 * go through callHost, so without a host callback they report failure, zero or null.
 */
#include "platform/vst2/AudioEffectX.h"

#include <cstring>

#include "platform/vst2/AEffEditor.h"

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams)
    : AudioEffect(audioMaster, numPrograms, numParams) {}

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
    case effProcessEvents: return processEvents(static_cast<VstEvents*>(ptr));
    // Answers yes for every index, without checking that the parameter exists.
    case effCanBeAutomated: return 1;
    case effGetProgramNameIndexed:
        // The arguments swap places here: the opcode's value is passed first and its index second.
        return getProgramNameIndexed(static_cast<int32_t>(value), index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetInputProperties: return getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties: return getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effGetEffectName: return getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString: return getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString: return getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
    case effCanDo: return canDo(static_cast<char*>(ptr));
    case effGetTailSize: return getGetTailSize();
    case effGetVstVersion: return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp:
        if (editor) {
            // The key arrives spread over three generic arguments, with the last one as a float,
            // so an opt of 2.0 becomes 2. The struct lives only for this call; an editor that
            // needs the key later has to copy it.
            VstKeyCode key{index, static_cast<unsigned char>(value), static_cast<unsigned char>(opt)};
            const bool handled = opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
            return handled ? 1 : 0;
        }
        return 0;
    case effSetEditKnobMode: return editor ? (editor->setKnobMode(static_cast<int32_t>(value)) ? 1 : 0) : 0;
    case effStartProcess: return startProcess();
    case effStopProcess: return stopProcess();
    // Passing the rest on keeps open, close, parameters, programs and chunks working; returning 0
    // here would cut them off.
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

VstPlugCategory AudioEffectX::getPlugCategory() {
    // Follows the flag that isSynth sets, so an effect that is not a synth reports unknown unless
    // it overrides this.
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

VstTimeInfo* AudioEffectX::getTimeInfo(int32_t filter) {
    // The host returns the address as an integer. Zero turns into a null pointer, so callers must
    // test the result before reading it.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
    // Only an answer of exactly 1 counts as success, unlike the other requests here, which accept
    // any nonzero value.
    return callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

bool AudioEffectX::ioChanged() { return callHost(audioMasterIOChanged) != 0; }

bool AudioEffectX::sizeWindow(int32_t width, int32_t height) {
    // Width travels in index and height in value; a true result means the host gave a nonzero
    // answer.
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

int32_t AudioEffectX::getCurrentProcessLevel() {
    return static_cast<int32_t>(callHost(audioMasterGetCurrentProcessLevel));
}

bool AudioEffectX::getHostVendorString(char* text) {
    return callHost(audioMasterGetVendorString, 0, 0, text) != 0;
}

bool AudioEffectX::getHostProductString(char* text) {
    return callHost(audioMasterGetProductString, 0, 0, text) != 0;
}

bool AudioEffectX::beginEdit(int32_t index) { return callHost(audioMasterBeginEdit, index) != 0; }

bool AudioEffectX::endEdit(int32_t index) { return callHost(audioMasterEndEdit, index) != 0; }

// The filter goes in value, not index, and the host's answer is discarded.
void AudioEffectX::wantEvents(int32_t filter) { callHost(audioMasterWantMidi, 0, filter); }

void AudioEffectX::isSynth(bool state) {
    // Also changes the answer to effGetPlugCategory, since getPlugCategory reads this bit.
    if (state) cEffect.flags |= effFlagsIsSynth;
    else cEffect.flags &= ~effFlagsIsSynth;
}

void AudioEffectX::noTail(bool state) {
    if (state) cEffect.flags |= effFlagsNoSoundInStop;
    else cEffect.flags &= ~effFlagsNoSoundInStop;
}
