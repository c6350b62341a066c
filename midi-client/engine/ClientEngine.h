// The MIDI client's engine: retunes each incoming event by one of five methods,
// keeps the instrument's tuning in step at the start of every block (dumps,
// bend refresh, glides), and answers panic requests.
// Threads: processEvents, processBlock and setOfflineProcessing run on the
// audio thread, which alone touches voices, channels and the output list.
// parametersChanged and requestPanic may run on any thread: a parameter change
// only publishes a settings record, which the audio thread takes at its next
// event or block.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Libraries/Plugin/VstEventList.h"
#include "midi-client/engine/ClientEngineOwner.h"
#include "midi-client/engine/ClientParameters.h"
#include "midi-client/engine/EngineClock.h"
#include "midi-client/engine/HeldVoice.h"
#include "midi-client/engine/LibraryClient.h"
#include "midi-client/engine/MidiOutput.h"
#include "midi-client/engine/SettingsExchange.h"
#include "midi-client/engine/Tuning.h"
#include "midi-client/engine/VoiceManager.h"

namespace midiclient {

class ClientEngine : private MidiOutputOwner {
public:
    ClientEngine(ClientEngineOwner& owner, LibraryClient* client, EngineClock clock = systemEngineClock(),
                 const MidiOutput::PortFactory& portFactory = makeRtMidiOutPort);
    ~ClientEngine() override;
    ClientEngine(const ClientEngine&) = delete;
    ClientEngine& operator=(const ClientEngine&) = delete;

    // Any thread, after every parameter, program, chunk, resume or rate change.
    void parametersChanged();
    // Any thread: 0 reset pitch bend, 1 all notes off, 2 12-TET dump.
    // A request not yet taken is replaced: choosing it twice sends it once.
    void requestPanic(int kind) { panicRequest.exchange(kind, std::memory_order_acq_rel); }

    // Audio thread: one host event block; always answers 1.
    int32_t processEvents(VstEvents* events);
    // Audio thread: the work at the start of a block of sampleCount samples.
    void processBlock(int32_t sampleCount);
    // Audio thread (process-level hook): answers whether the value changed.
    bool setOfflineProcessing(bool offline);

    MidiOutput& midiOutput() { return output; }
    // Inspection for tests and the probe (audio thread).
    const Tuning& tuning() const { return tuningRecord; }
    const VoiceManager& voiceManager() const { return voices; }
    const ClientSettings& settings() const { return current; }
    uint16_t heldNoteBits(int key) const { return heldNotes[key & 127]; }
    bool isConnected() const { return connected; }

private:
    // MidiOutputOwner
    TuningMessageInput tuningMessageInput() override;
    bool isBypassed() override { return current.on(kBypass); }
    void recordSentTuning() override;
    void addAlert(const std::string& caption, const std::string& text) override { owner.addAlert(caption, text); }
    void sendEventsToHost(VstEvents* events) override { owner.sendEventsToHost(events); }

    void takeSettings();
    void setOwnParameter(int index, float plain);
    bool pitchBendInUse() const { return cMethod == kMethodMidiPB || (cMethod == kMethodMts && cUsePitchBend && !cAutoSendOn); }
    void refillTargets();
    void passOn(const VstEvent* e) { outputList.add(e); }
    void handOut();

    void applySettingsPass(bool resetWanted, int32_t offset);
    void mpeConfigure(uint8_t status, uint8_t cc, uint8_t value);
    bool isBypassMessage(const VstMidiEvent& e);
    void retuneEvent(const VstMidiEvent& e, double t);
    void retunePitchBend(const VstMidiEvent& e, double t);
    void sendBend(int channel, int32_t value, int32_t delta);
    void sendNote(uint8_t status, int key, int velocity, const VstMidiEvent& e, float cents);
    void sendWaldorfKey(int key, int32_t delta, int32_t flags);
    void pollNotifyKeys();
    bool runAutomaticDump(bool dumpWanted);
    void pitchBendClock(bool handled);
    void takePanicRequest(int32_t offset);
    double eventTime(int32_t deltaFrames);
    int32_t lastSample() const { return blockSize > 0 ? blockSize - 1 : 0; }

    ClientEngineOwner& owner;
    LibraryClient* client;
    EngineClock clock;
    SettingsExchange<ClientSettings> exchange;
    ClientSettings current;
    Tuning tuningRecord;
    VoiceContext context;
    VoiceManager voices;
    MidiOutput output;
    VstEventList outputList;
    // The automatic dump is built here (audio thread).
    std::unique_ptr<DumpBuffer> autoDump = std::make_unique<DumpBuffer>();
    HeldVoiceList held;
    double lastSentHz[128];
    uint16_t heldNotes[128] = {};
    VstMidiEvent pendingBends[16];
    char lastScaleName[256] = {};

    bool connected = false;
    bool offline = false;
    bool processLevelChanged = false;
    int32_t blockSize = 0;
    // Cache of the settings pass.
    bool cBypassed = false;
    bool cConnected = false;
    int32_t cMethod = 0;
    int32_t cSysexMode = 0;
    int32_t cVoiceMode = 0;
    int32_t cRetuneType = 0;
    bool cUsePitchBend = false;
    bool cAutoSendOn = false;
    bool cForceMono = true;
    bool cMpeReceive = false;
    bool passRunning = false;
    bool replayPending = false;
    bool storedDumpIsDelta = false;

    std::atomic<int> retuneRequest{0};
    std::atomic<int> dumpRequest{0};
    std::atomic<int32_t> panicRequest{-1};
    std::atomic<float> lastSendDumpValue{0.f};
    int32_t notifyRetune = 0;
    int32_t notifyDump = 0;
    int64_t autoSendTick = -1;
    int64_t bendTick = -1;
    bool bendPending = false;

    // MPE configuration parser.
    int mpeState = 0;
    int mpeChannel = 0;
    int mpeParameter = 0;
    int mpeWhole = 0;
};

} // namespace midiclient
