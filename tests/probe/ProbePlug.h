// Test-only processing object: a few parameters over several laws, groups,
// programs, MIDI in and out, its state in the framework's JSON chunk. Logs what it receives to the file named by
// SORVANE_PROBE_LOG and echoes every note an octave up.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "Libraries/Plugin/PlugBaseJSON.h"
#include "Libraries/Plugin/VstEventList.h"

class ProbePlug : public PlugBaseJSON {
public:
    enum Param { kGain, kCutoff, kSteps, kCurve, kMix, kBypass, kParamCount };
    static constexpr int32_t kProgramCount = 3;

    explicit ProbePlug(audioMasterCallback audioMaster);
    ~ProbePlug() override;

    int32_t canDo(char* text) override;
    intptr_t vendorSpecific(int32_t selector, intptr_t value, void* ptr, float opt) override;
    int32_t processEvents(VstEvents* events) override;
    void processBlock(float** inputs, float** outputs, int32_t frames, double mix) override;
    void processBlockDouble(double** inputs, double** outputs, int32_t frames, double mix) override;
    bool getProductString(char* text) override;
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override;
    void setTrackName(const char* name) override;

    // Set where an editor is linked in (the bundle); makes one per object.
    static void (*editorFactory)(ProbePlug*);

private:
    void log(const std::string& line);
    void sendEcho();

    VstEventList echo;
    std::mutex logMutex;
    FILE* logFile = nullptr;
};
