// The client's hardware port on RtMidi.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <rtmidi/RtMidi.h>

#include "midi-client/engine/MidiOutPort.h"

namespace midiclient {

namespace {

// The JACK library that RtMidi brings in allocates in its static constructors
// and frees nothing when it is unloaded: once the host unloads this module,
// that memory would be lost. Keep it loaded for the life of the process.
[[maybe_unused]] const bool jackKeptLoaded =
    dlopen("libjack.so.0", RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;

class RtMidiOutPort : public MidiOutPort {
public:
    explicit RtMidiOutPort(RtMidi::Api api) : out(api, "RtMidi Output Client") {
        out.setErrorCallback(&RtMidiOutPort::onError, this);
    }
    ~RtMidiOutPort() override {
        try {
            if (out.isPortOpen()) out.closePort();
        } catch (...) {
        }
    }

    void setErrorHandler(ErrorHandler h) override { handler = std::move(h); }
    unsigned portCount() override {
        return guarded([&] { return out.getPortCount(); }, 0u);
    }
    std::string portName(unsigned index) override {
        return guarded([&] { return out.getPortName(index); }, std::string());
    }
    void openPort(unsigned index, const std::string& ourName) override {
        guarded([&] {
            out.openPort(index, ourName);
            return 0;
        }, 0);
    }
    void closePort() override {
        guarded([&] {
            out.closePort();
            return 0;
        }, 0);
    }
    bool isPortOpen() override { return out.isPortOpen(); }
    void sendMessage(const uint8_t* bytes, size_t size) override {
        guarded([&] {
            out.sendMessage(bytes, size);
            return 0;
        }, 0);
    }

private:
    static void onError(RtMidiError::Type type, const std::string& text, void* self) {
        const bool fatal = type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING;
        static_cast<RtMidiOutPort*>(self)->report(text, fatal);
    }
    void report(const std::string& text, bool fatal) {
        if (handler) handler(text, fatal);
    }
    // RtMidi reports through the callback; anything it still throws becomes a report too.
    template <typename F, typename R>
    R guarded(F f, R fallback) {
        try {
            return f();
        } catch (const RtMidiError& e) {
            report(e.getMessage(), true);
        } catch (const std::exception& e) {
            report(e.what(), true);
        }
        return fallback;
    }

    RtMidiOut out;
    ErrorHandler handler;
};

} // namespace

std::unique_ptr<MidiOutPort> makeRtMidiOutPort() {
    const char* wanted = std::getenv("SORVANE_MIDI_API");
    const RtMidi::Api api = wanted && std::strcmp(wanted, "jack") == 0 ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
    std::vector<RtMidi::Api> built;
    RtMidi::getCompiledApi(built);
    bool present = false;
    for (RtMidi::Api a : built) present |= a == api;
    if (!present) throw MidiPortError(std::string("RtMidi has no ") + (api == RtMidi::UNIX_JACK ? "JACK" : "ALSA") + " support.");
    try {
        return std::make_unique<RtMidiOutPort>(api);
    } catch (const RtMidiError& e) {
        throw MidiPortError(e.getMessage());
    }
}

} // namespace midiclient
