// VST 2.4 extended effect: events, time info, pin properties and the host queries.
#pragma once

#include <cstdint>

#include "platform/vst2/AudioEffect.h"
#include "platform/vst2/VstEvents.h"
#include "platform/vst2/VstStructs.h"
#include "platform/vst2/VstTimeInfo.h"

// The methods with bodies here are answers a plug-in overrides; apart from getVstVersion, each
// default returns 0 or false, so a plug-in that overrides nothing reports nothing.
class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);

    // The host reaches the plug-in through this one numbered call; the opcode decides which of
    // index, value, ptr and opt carry anything, and what ptr points to.
    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;

    virtual int32_t processEvents(VstEvents* /*events*/) { return 0; }
    // The caller supplies the buffer; false means nothing was written to text.
    virtual bool getProgramNameIndexed(int32_t /*category*/, int32_t /*index*/, char* /*text*/) { return false; }
    virtual bool getInputProperties(int32_t /*index*/, VstPinProperties* /*properties*/) { return false; }
    virtual bool getOutputProperties(int32_t /*index*/, VstPinProperties* /*properties*/) { return false; }
    virtual VstPlugCategory getPlugCategory();
    virtual bool getEffectName(char* /*name*/) { return false; }
    virtual bool getVendorString(char* /*text*/) { return false; }
    virtual bool getProductString(char* /*text*/) { return false; }
    virtual int32_t getVendorVersion() { return 0; }
    virtual intptr_t vendorSpecific(int32_t /*lArg*/, intptr_t /*lArg2*/, void* /*ptrArg*/, float /*floatArg*/) {
        return 0;
    }
    // By VST 2.4 convention 1 means yes, -1 no and 0 no answer, so this default leaves each
    // question open.
    virtual int32_t canDo(char* /*text*/) { return 0; }
    // In VST 2.4, 0 leaves the tail length unspecified, while 1 means no tail.
    virtual int32_t getGetTailSize() { return 0; }
    virtual int32_t getVstVersion() { return kVstVersion; }
    virtual int32_t startProcess() { return 0; }
    virtual int32_t stopProcess() { return 0; }

    // Host queries.
    virtual VstTimeInfo* getTimeInfo(int32_t filter);
    virtual bool sendVstEventsToHost(VstEvents* events);
    virtual bool ioChanged();
    virtual bool sizeWindow(int32_t width, int32_t height);
    virtual int32_t getCurrentProcessLevel();
    virtual bool getHostVendorString(char* text);
    virtual bool getHostProductString(char* text);
    virtual bool beginEdit(int32_t index);
    virtual bool endEdit(int32_t index);
    virtual void wantEvents(int32_t filter = 1);

    virtual void isSynth(bool state = true);
    virtual void noTail(bool state = true);
};
