// VST 2.4 effect base: owns the effect record and routes its entry points to virtuals.
#pragma once

#include <cstdint>

#include "platform/vst2/AEffect.h"

class AEffEditor;

// Base for effects; processReplacing is the one method a subclass must supply. The record is held
// by value and points back to its object, so the object must stay at one address while a host uses
// it, and a copy's record would still lead to the original.
class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);
    // Virtual because dispatchEffectClass deletes the effect through a base pointer.
    virtual ~AudioEffect();

    // An override handles its own opcodes and hands the rest to this version; otherwise open,
    // close, program and editor requests are lost.
    virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}

    // An override should still store the rate or call this version, since getSampleRate reports
    // the stored field.
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(int32_t size) { blockSize = size; }
    virtual void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) = 0;
    // Leaves the output buffers untouched, so override it before announcing support with
    // canDoubleReplacing.
    virtual void processDoubleReplacing(double** /*inputs*/, double** /*outputs*/, int32_t /*sampleFrames*/) {}

    virtual void setParameter(int32_t /*index*/, float /*value*/) {}
    virtual float getParameter(int32_t /*index*/) { return 0.f; }
    virtual void setParameterAutomated(int32_t index, float value);

    virtual int32_t getProgram() { return curProgram; }
    // Stores the number unchecked. The dispatcher tests the range beforehand; direct callers have
    // to stay within 0 to numPrograms - 1 themselves.
    virtual void setProgram(int32_t program) { curProgram = program; }
    virtual void setProgramName(char* /*name*/) {}
    // Writes just the terminator, giving an empty string, so the buffer must be non-null and hold
    // at least one byte.
    virtual void getProgramName(char* name) { *name = 0; }
    virtual void getParameterLabel(int32_t /*index*/, char* label) { *label = 0; }
    virtual void getParameterDisplay(int32_t /*index*/, char* text) { *text = 0; }
    virtual void getParameterName(int32_t /*index*/, char* text) { *text = 0; }
    // The default reports no data: a null pointer and a length of 0 bytes.
    virtual int32_t getChunk(void** data, bool /*isPreset*/ = false) {
        *data = nullptr;
        return 0;
    }
    virtual int32_t setChunk(void* /*data*/, int32_t /*byteSize*/, bool /*isPreset*/ = false) { return 0; }

    virtual void setUniqueID(int32_t id) { cEffect.uniqueID = id; }
    virtual void setNumInputs(int32_t inputs) { cEffect.numInputs = inputs; }
    virtual void setNumOutputs(int32_t outputs) { cEffect.numOutputs = outputs; }
    virtual void canProcessReplacing(bool state = true);
    virtual void canDoubleReplacing(bool state = true);
    virtual void programsAreChunks(bool state = true);
    virtual void setInitialDelay(int32_t delay) { cEffect.initialDelay = delay; }

    virtual float getSampleRate() { return sampleRate; }
    virtual int32_t getBlockSize() { return blockSize; }
    virtual int32_t getMasterVersion();
    virtual int32_t getCurrentUniqueId();
    virtual void masterIdle();

    virtual AEffEditor* getEditor() { return editor; }
    // Takes ownership: the destructor deletes the editor that is set at that time.
    virtual void setEditor(AEffEditor* newEditor);

    virtual AEffect* getAeffect() { return &cEffect; }
    audioMasterCallback getAudioMaster() const { return audioMaster; }

    // Entry points stored in the effect record.
    static intptr_t dispatchEffectClass(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                        float opt);
    static float getParameterClass(AEffect* e, int32_t index);
    static void setParameterClass(AEffect* e, int32_t index, float value);
    static void processClassReplacing(AEffect* e, float** inputs, float** outputs, int32_t sampleFrames);
    static void processClassDoubleReplacing(AEffect* e, double** inputs, double** outputs, int32_t sampleFrames);

protected:
    intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.f);

    audioMasterCallback audioMaster;
    AEffEditor* editor = nullptr;
    // Placeholder rate and block size that hold until the host sends effSetSampleRate and
    // effSetBlockSize.
    float sampleRate = 44100.f;
    int32_t blockSize = 1024;
    int32_t numPrograms;
    int32_t numParams;
    int32_t curProgram = 0;
    // The empty braces zero the whole record before the constructor body fills it in.
    AEffect cEffect{};
};
