// The MIDI client's processing object: the 38 parameters and their
// constraints, texts, JSON state with its version, and the host's calls
// handed to the client engine.
// Threads: built and destroyed on the host's GUI thread. processEvents and
// the block run on the audio thread and go straight to the engine, which
// neither locks nor allocates there; parameter changes may come from any
// thread and only publish a settings record (requestReset).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Libraries/Plugin/PlugBaseJSON.h"
#include "midi-client/engine/ClientEngine.h"
#include "midi-client/engine/ClientEngineOwner.h"
#include "midi-client/engine/LibraryBinding.h"
#include "midi-client/engine/LibraryClient.h"
#include "midi-client/plug/ClientEditor.h"
#include "midi-client/plug/PlugParameters.h"

namespace midiclient {

class Plug : public PlugBaseJSON, public ClientEngineOwner {
public:
    static constexpr int32_t kStateVersion = 110;

    // binding: the tuning library to follow (the process-wide one by default);
    // portFactory: the hardware MIDI output (RtMidi by default).
    explicit Plug(audioMasterCallback audioMaster, const LibraryBinding* binding = nullptr,
                  const MidiOutput::PortFactory& portFactory = makeRtMidiOutPort);
    ~Plug() override;

    // Every later Plug makes its editor with this (null: none); the bundle installs it.
    static void setEditorFactory(ClientEditorFactory factory);
    ClientEditor* clientEditor() const { return editor_.get(); }

    // ---- VST 2.4 operations ----
    void resume() override;
    virtual bool setBypass(bool bypass);
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32_t getVendorVersion() override { return 110; }
    intptr_t vendorSpecific(int32_t lArg, intptr_t lArg2, void* ptrArg, float floatArg) override;
    int32_t canDo(char* text) override;
    void setParameter(int32_t index, float value) override;
    int32_t processEvents(VstEvents* events) override;
    void* getPlugData() override { return defaultBankPath; }
    void idle() override;
    int idlePeriodMs() const override;

    // ---- texts ----
    // compactText asks for the alternative form (device ids in hexadecimal).
    void getParameterDisplayText(int32_t tag, char* text, bool compactText, int32_t precision) override;
    void getParameterText(int32_t index, float normalised, char* text, bool compactText, int32_t precision) override;
    void getParameterTextForm(int32_t index, float normalised, char* text, bool alternative) {
        getParameterText(index, normalised, text, alternative, -1);
    }

    // ---- framework hooks ----
    void offlineChanged(bool offline) override;
    void requestReset(bool first) override;
    void processBlock(float** inputs, float** outputs, int32_t frames, double mix) override;
    void processBlockDouble(double** inputs, double** outputs, int32_t frames, double mix) override;

    // ---- state ----
    JsonNode* getStateJson(bool isPreset) override;
    void setStateJson(JsonNode* tree, bool isPreset) override;
    void readExtraJson(JsonNode* tree) override;
    float convertLegacyParameterValue(int32_t index, float value) override;

    // ---- for the editor and tests ----
    LibraryClient* getLibraryClient() { return libraryClient; }
    ClientEngine& engine() { return *clientEngine; }
    // Any thread: 0 reset pitch bend, 1 all notes off, 2 12-TET dump; taken by the next block.
    void requestPanic(int kind) { clientEngine->requestPanic(kind); }
    int32_t stateVersionRead() const { return stateVersion.load(); }
    // The host's name for the client's track (host thread writes, any thread reads).
    void setTrackName(const char* name) override;
    std::string trackName() const;

    // ClientEngineOwner. The framework's own plain setter (with an edit
    // gesture) stays visible beside the engine's.
    using PlugBase::setParameterPlain;
    float parameterPlain(int index) override { return getParameterPlain(index); }
    void setParameterPlain(int index, float plain) override;
    const VstTimeInfo* hostTimeInfo() override;
    void addAlert(const std::string& caption, const std::string& text) override;
    void sendEventsToHost(VstEvents* events) override { sendVstEventsToHost(events); }
    int bypassController() override;
    bool midiLearnPending() override;
    void handToMidiMap(const VstEvents* events) override;

    // Sets dependent parameters; answers the plain value to store.
    float applyConstraints(int32_t index, float plain);
    void setDependent(int32_t index, float plain);
    void loadDefaultBankFile();

    LibraryClient* libraryClient = nullptr;
    std::unique_ptr<ClientEngine> clientEngine;
    std::atomic<int32_t> stateVersion{kStateVersion};
    char defaultBankPath[2048] = {};

private:
    mutable std::mutex trackNameMutex_;
    std::string trackName_;
    std::unique_ptr<ClientEditor> editor_; // made last, destroyed first: it reaches into all above
};

} // namespace midiclient
