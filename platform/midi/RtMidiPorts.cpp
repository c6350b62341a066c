// The MIDI ports on RtMidi. RtMidi calls a registered error callback on the
// failing thread, inside the failing call, and throws nothing then; its
// constructors throw when the MIDI system is missing. The callback here only
// records; each call hands the record to the owner's handler after RtMidi
// has returned.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <rtmidi/RtMidi.h>

#include "platform/midi/MidiPort.h"

namespace sorvane::midi {

namespace {

// The JACK library that RtMidi brings in allocates in its static constructors
// and frees nothing when it is unloaded: once the host unloads this module,
// that memory would be lost. Keep it loaded for the life of the process.
[[maybe_unused]] const bool jackKeptLoaded =
    dlopen("libjack.so.0", RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;

RtMidi::Api chosenApi() {
    const char* wanted = std::getenv("SORVANE_MIDI_API");
    const RtMidi::Api api = wanted && std::strcmp(wanted, "jack") == 0 ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
    std::vector<RtMidi::Api> built;
    RtMidi::getCompiledApi(built);
    for (RtMidi::Api a : built)
        if (a == api) return api;
    throw MidiPortError(std::string("RtMidi has no ") + (api == RtMidi::UNIX_JACK ? "JACK" : "ALSA") + " support.");
}

// What RtMidi's error callback recorded during one call.
struct ErrorRecord {
    bool met = false;
    bool fatal = false;
    std::string text;

    static void onError(RtMidiError::Type type, const std::string& text, void* self) {
        auto* r = static_cast<ErrorRecord*>(self);
        if (r->met) return; // the first error of a call is the one to show
        r->met = true;
        r->fatal = type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING;
        r->text = text;
    }
};

// One RtMidi object with the record and the owner's handler.
template <class Base, class Rt>
class RtMidiPort : public Base {
public:
    template <class... A>
    explicit RtMidiPort(A&&... args) : rt(std::forward<A>(args)...) {
        rt.setErrorCallback(&ErrorRecord::onError, &record);
    }
    ~RtMidiPort() override {
        try {
            if (rt.isPortOpen()) rt.closePort();
        } catch (...) {
        }
    }

    void setErrorHandler(MidiPort::ErrorHandler h) override { handler = std::move(h); }
    unsigned portCount() override {
        return guarded([&] { return rt.getPortCount(); }, 0u);
    }
    std::string portName(unsigned index) override {
        std::string name = guarded([&] { return rt.getPortName(index); }, std::string());
        return name;
    }
    void openPort(unsigned index, const std::string& ourName) override {
        guarded([&] {
            rt.openPort(index, ourName);
            return 0;
        }, 0);
    }
    void closePort() override {
        guarded([&] {
            rt.closePort();
            return 0;
        }, 0);
    }
    bool isPortOpen() override { return rt.isPortOpen(); }

protected:
    // Runs one RtMidi call; an error it recorded (or, against the rules, threw)
    // reaches the handler once the call is over.
    template <typename F, typename R>
    R guarded(F f, R fallback) {
        record = ErrorRecord{};
        R result = fallback;
        try {
            result = f();
        } catch (const RtMidiError& e) {
            ErrorRecord::onError(e.getType(), e.getMessage(), &record);
        } catch (const std::exception& e) {
            ErrorRecord::onError(RtMidiError::UNSPECIFIED, e.what(), &record);
        }
        if (!record.met) return result;
        if (handler) handler(record.text, record.fatal);
        return record.fatal ? fallback : result;
    }

    Rt rt;
    ErrorRecord record;
    MidiPort::ErrorHandler handler;
};

class RtMidiOutPort : public RtMidiPort<MidiOutPort, RtMidiOut> {
public:
    explicit RtMidiOutPort(RtMidi::Api api) : RtMidiPort(api, "RtMidi Output Client") {}
    void sendMessage(const uint8_t* bytes, size_t size) override {
        guarded([&] {
            rt.sendMessage(bytes, size);
            return 0;
        }, 0);
    }
};

class RtMidiInPort : public RtMidiPort<MidiInPort, RtMidiIn> {
public:
    explicit RtMidiInPort(RtMidi::Api api) : RtMidiPort(api, "RtMidi Input Client") {
        rt.ignoreTypes(false, true, true);
        rt.setCallback(&RtMidiInPort::onInput, this);
    }
    ~RtMidiInPort() override { cancelCallback(); }

    void setCallback(InputCallback c) override {
        std::lock_guard<std::mutex> lock(callbackMutex);
        callback = std::move(c);
    }
    void cancelCallback() override {
        std::lock_guard<std::mutex> lock(callbackMutex);
        callback = nullptr;
    }

private:
    // RtMidi's input thread; the mutex lets cancelCallback wait out a running call.
    static void onInput(double stamp, std::vector<unsigned char>* message, void* self) {
        auto* port = static_cast<RtMidiInPort*>(self);
        if (!message || message->empty()) return;
        std::lock_guard<std::mutex> lock(port->callbackMutex);
        if (port->callback) port->callback(stamp, message->data(), message->size());
    }

    std::mutex callbackMutex;
    InputCallback callback;
};

template <class Port>
std::unique_ptr<Port> make() {
    const RtMidi::Api api = chosenApi();
    try {
        return std::make_unique<Port>(api);
    } catch (const RtMidiError& e) {
        throw MidiPortError(e.getMessage());
    }
}

} // namespace

std::unique_ptr<MidiOutPort> makeRtMidiOutPort() { return make<RtMidiOutPort>(); }
std::unique_ptr<MidiInPort> makeRtMidiInPort() { return make<RtMidiInPort>(); }

} // namespace sorvane::midi
