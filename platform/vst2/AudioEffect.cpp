/*
 * Connects the C-style effect record to a C++ object. The constructor fills the record with static
 * functions and a pointer to the object; a host call enters one of these, recovers the object and
 * continues in a virtual method. Requests in the other direction go through callHost, which names
 * the record as the sender. The capability setters only edit flag bits in that record and do not
 * notify the host.
 */
#include "platform/vst2/AudioEffect.h"

#include <cstring>

#include "platform/vst2/AEffEditor.h"
#include "platform/vst2/VstStructs.h"

namespace {
// Gives null for a null record or an empty object pointer; the entry points then do nothing or
// return zero.
AudioEffect* effectOf(AEffect* e) { return e ? static_cast<AudioEffect*>(e->object) : nullptr; }
} // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams) {
    // Fields not assigned here keep the zero from cEffect{}. That includes flags, so a subclass
    // has to switch on each capability it supports.
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffectClass;
    cEffect.setParameter = setParameterClass;
    cEffect.getParameter = getParameterClass;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    // Starting values only; a subclass with other channel counts replaces them through
    // setNumInputs and setNumOutputs.
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.f;
    cEffect.object = this;
    cEffect.uniqueID = vstFourCC('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processClassReplacing;
    cEffect.processDoubleReplacing = processClassDoubleReplacing;
}

// Deleting needs the complete editor type, hence the AEffEditor.h include. The subclass part of
// the effect is already destroyed at this point, so an editor's destructor must not use it.
AudioEffect::~AudioEffect() { delete editor; }

intptr_t AudioEffect::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    // With no host callback every request yields 0, which the callers treat as a refusal or a
    // missing answer.
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
    case effOpen: open(); return 0;
    case effClose: close(); return 0;
    case effSetProgram:
        // With 8 programs, values 0 to 7 pass and 8 is dropped. The check uses the full intptr_t
        // before narrowing, so a huge value cannot wrap into range.
        if (value >= 0 && value < numPrograms) setProgram(static_cast<int32_t>(value));
        return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName: setProgramName(static_cast<char*>(ptr)); return 0;
    case effGetProgramName: getProgramName(static_cast<char*>(ptr)); return 0;
    case effGetParamLabel: getParameterLabel(index, static_cast<char*>(ptr)); return 0;
    case effGetParamDisplay: getParameterDisplay(index, static_cast<char*>(ptr)); return 0;
    case effGetParamName: getParameterName(index, static_cast<char*>(ptr)); return 0;
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(static_cast<int32_t>(value)); return 0;
    case effMainsChanged:
        // One opcode carries both directions: nonzero value resumes, zero suspends.
        if (value) resume(); else suspend();
        return 0;
    case effEditGetRect:
        // A missing editor and an editor that returns false both give the host 0.
        if (editor) return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        return 0;
    case effEditOpen:
        if (editor) return editor->open(ptr) ? 1 : 0;
        return 0;
    case effEditClose:
        if (editor) editor->close();
        return 0;
    case effEditIdle:
        if (editor) editor->idle();
        return 0;
    // The data pointer goes out through ptr and the byte count is the return value; a nonzero
    // index becomes the isPreset argument.
    case effGetChunk: return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk: return setChunk(ptr, static_cast<int32_t>(value), index != 0);
    default: return 0;
    }
}

void AudioEffect::setParameterAutomated(int32_t index, float value) {
    // The effect's own state changes first, so a host that reads the parameter back while handling
    // the request gets the new value.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::canProcessReplacing(bool state) {
    if (state) cEffect.flags |= effFlagsCanReplacing;
    else cEffect.flags &= ~effFlagsCanReplacing;
}

void AudioEffect::canDoubleReplacing(bool state) {
    if (state) cEffect.flags |= effFlagsCanDoubleReplacing;
    else cEffect.flags &= ~effFlagsCanDoubleReplacing;
}

void AudioEffect::programsAreChunks(bool state) {
    if (state) cEffect.flags |= effFlagsProgramChunks;
    else cEffect.flags &= ~effFlagsProgramChunks;
}

int32_t AudioEffect::getMasterVersion() {
    const intptr_t version = callHost(audioMasterVersion);
    // A zero answer, which is also what a missing callback gives, is reported as version 1.
    return version ? static_cast<int32_t>(version) : 1;
}

int32_t AudioEffect::getCurrentUniqueId() { return static_cast<int32_t>(callHost(audioMasterCurrentId)); }

void AudioEffect::masterIdle() { callHost(audioMasterIdle); }

void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    // The flag follows the pointer, so passing null also withdraws the editor capability from the
    // record.
    if (editor) cEffect.flags |= effFlagsHasEditor;
    else cEffect.flags &= ~effFlagsHasEditor;
}

intptr_t AudioEffect::dispatchEffectClass(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                          float opt) {
    AudioEffect* effect = effectOf(e);
    if (!effect) return 0;
    if (opcode == effClose) {
        // The virtual dispatcher runs first so that close() still sees a whole object. The delete
        // then frees the record too, as it is embedded in the effect: the effect must have been
        // created with new, and e must not be used after this call.
        effect->dispatcher(opcode, index, value, ptr, opt);
        delete effect;
        return 1;
    }
    return effect->dispatcher(opcode, index, value, ptr, opt);
}

float AudioEffect::getParameterClass(AEffect* e, int32_t index) {
    AudioEffect* effect = effectOf(e);
    return effect ? effect->getParameter(index) : 0.f;
}

void AudioEffect::setParameterClass(AEffect* e, int32_t index, float value) {
    if (AudioEffect* effect = effectOf(e)) effect->setParameter(index, value);
}

void AudioEffect::processClassReplacing(AEffect* e, float** inputs, float** outputs, int32_t sampleFrames) {
    if (AudioEffect* effect = effectOf(e)) effect->processReplacing(inputs, outputs, sampleFrames);
}

void AudioEffect::processClassDoubleReplacing(AEffect* e, double** inputs, double** outputs, int32_t sampleFrames) {
    if (AudioEffect* effect = effectOf(e)) effect->processDoubleReplacing(inputs, outputs, sampleFrames);
}
