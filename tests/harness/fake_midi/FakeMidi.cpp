/*
 * Replaces RtMidi's port objects with an in-memory State that the system and its ports hold
 * together by shared_ptr. A port object stores a device number, not an index or name, so an open
 * port stays bound when the list is reordered or renamed. Output runs from sendMessage to
 * State::observe, which logs the bytes and then calls the observer; input runs from inject through
 * InPort::deliver to the callback. A port's own mutex may be held while State::mutex is taken,
 * never the other way round.
 */
#include "tests/harness/fake_midi/FakeMidi.h"

#include <algorithm>
#include <chrono>

namespace sorvane::test {

using sorvane::midi::MidiPort;

namespace {

// A port object's open state, shared by both directions.
struct PortState {
    std::mutex mutex;
    MidiPort::ErrorHandler handler;
    int device = -1;   // bound at open; -1 closed
    bool open = false;
};

} // namespace

// Runs one call; an error it met reaches the handler after the call, as RtMidi's adapter does.
template <class F>
static void withError(PortState& s, F f) {
    std::string text;
    bool fatal = false;
    const bool met = f(text, fatal);
    // The handler is copied under the lock and called without it, so it may itself close the port
    // or set another handler; std::mutex is not recursive. For the same reason f must have
    // released the port's lock when it returns.
    MidiPort::ErrorHandler h;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        h = s.handler;
    }
    if (met && h) h(text, fatal);
}

// Everything a port object reaches: shared by the system and its ports.
struct FakeMidiSystem::State {
    // One armed error, used up by the first call that takes it. Inputs and outputs share the
    // slots, and arming a slot again replaces what it held, so warnNextOpen after failNextOpen
    // leaves just the warning.
    struct Failure {
        bool armed = false;
        bool fatal = true;
        std::string text;
    };
    void addViolation(const std::string& text);
    bool takeFailure(Failure& f, std::string& text, bool& fatal);
    std::string nameOf(int device) const;
    void observe(int device, const Bytes& bytes);

    // Guards the port lists, the log, nextDevice, the armed failures and violationTexts; the two
    // counters are atomic instead.
    mutable std::mutex mutex;
    std::vector<Port> ports[2];   // [0] outputs, [1] inputs
    std::vector<Port> unplugged[2];
    std::vector<std::pair<int, Bytes>> log;
    // Separate from mutex because inject holds it while input callbacks run, and a callback may
    // then still ask for port names or received bytes.
    std::mutex inPortsMutex;
    std::vector<InPort*> inPorts;
    // Held while the observer runs: the system's end waits out a call and
    // drops the observer, whose captures may end with it.
    std::mutex observerMutex;
    SendObserver observer;
    Failure open, name, ctor;
    std::vector<std::string> violationTexts;
    std::atomic<int> violations{0};
    std::atomic<int> countQueries{0};
    int nextDevice = 1;
};

// The sending flag marks a send in progress. A deletion, a close or a second send that finds it
// set is recorded as a violation but still goes ahead.
class FakeMidiSystem::OutPort : public sorvane::midi::MidiOutPort {
public:
    explicit OutPort(std::shared_ptr<State> s) : sys(std::move(s)) {}
    ~OutPort() override {
        if (sending.load()) sys->addViolation("port object deleted during a send");
    }
    void setErrorHandler(ErrorHandler h) override {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.handler = std::move(h);
    }
    unsigned portCount() override {
        sys->countQueries.fetch_add(1);
        std::lock_guard<std::mutex> lock(sys->mutex);
        return static_cast<unsigned>(sys->ports[0].size());
    }
    std::string portName(unsigned index) override {
        std::string name;
        withError(state, [&](std::string& text, bool& fatal) {
            // An armed failure comes before the index check and leaves the name empty. An index
            // past the end also gives an empty name, but no error.
            if (sys->takeFailure(sys->name, text, fatal)) return true;
            std::lock_guard<std::mutex> lock(sys->mutex);
            if (index < sys->ports[0].size()) name = sys->ports[0][index].name;
            return false;
        });
        return name;
    }
    void openPort(unsigned index, const std::string&) override {
        withError(state, [&](std::string& text, bool& fatal) {
            // The index becomes a device number once, here; later changes to the list do not alter
            // which device the port reaches. The system's lock is dropped before the port's is
            // taken, because takeFailure locks it again.
            int device = -1;
            {
                std::lock_guard<std::mutex> lock(sys->mutex);
                if (index < sys->ports[0].size()) device = sys->ports[0][index].device;
            }
            std::lock_guard<std::mutex> lock(state.mutex);
            if (sys->takeFailure(sys->open, text, fatal)) {
                // As RtMidi: the port may report open although the open failed.
                state.open = true;
                // After a warning the port works normally. After a fatal failure the device stays
                // as it was, -1 on a fresh port, so sends pass the open check yet reach no device.
                if (!fatal) state.device = device;
                return true;
            }
            if (device < 0) {
                text = "MidiOutAlsa::openPort: the 'portNumber' argument (" + std::to_string(index) + ") is invalid.";
                fatal = true;
                return true;
            }
            state.open = true;
            state.device = device;
            return false;
        });
        sys->observe(state.device, {});
    }
    void closePort() override {
        // sendMessage does not keep the port's lock for the whole send, so a close on another
        // thread gets in here and finds the flag set instead of waiting.
        if (sending.load()) sys->addViolation("close during a send");
        std::lock_guard<std::mutex> lock(state.mutex);
        state.open = false;
        state.device = -1;
    }
    bool isPortOpen() override {
        std::lock_guard<std::mutex> lock(state.mutex);
        return state.open;
    }
    void sendMessage(const uint8_t* bytes, size_t size) override {
        if (sending.exchange(true)) sys->addViolation("two sends at once on one port");
        int device;
        bool open;
        {
            // The send works on a copy of the state: a close after this point does not stop the
            // bytes from reaching the device bound here.
            std::lock_guard<std::mutex> lock(state.mutex);
            device = state.device;
            open = state.open;
        }
        if (!open) sys->addViolation("send to a closed port");
        // A little time in the send, so that a close racing it is seen.
        std::this_thread::yield();
        if (open && device >= 0) sys->observe(device, Bytes(bytes, bytes + size));
        sending.store(false);
    }

private:
    std::shared_ptr<State> sys;
    PortState state;
    std::atomic<bool> sending{false};
};

// inject finds these objects through State::inPorts. callbackMutex is held during the callback, so
// cancelCallback returns only once a running callback has ended, and a callback that calls it on
// its own port deadlocks.
class FakeMidiSystem::InPort : public sorvane::midi::MidiInPort {
public:
    explicit InPort(std::shared_ptr<State> s) : sys(std::move(s)) {
        std::lock_guard<std::mutex> lock(sys->inPortsMutex);
        sys->inPorts.push_back(this);
    }
    ~InPort() override {
        // Waits for an inject in progress, so deliver never runs on a deleted object. It also
        // means that an input callback must not create or delete input ports, as its thread
        // already holds this lock.
        std::lock_guard<std::mutex> lock(sys->inPortsMutex);
        std::erase(sys->inPorts, this);
    }
    void setErrorHandler(ErrorHandler h) override {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.handler = std::move(h);
    }
    unsigned portCount() override {
        sys->countQueries.fetch_add(1);
        std::lock_guard<std::mutex> lock(sys->mutex);
        return static_cast<unsigned>(sys->ports[1].size());
    }
    std::string portName(unsigned index) override {
        std::string name;
        withError(state, [&](std::string& text, bool& fatal) {
            if (sys->takeFailure(sys->name, text, fatal)) return true;
            std::lock_guard<std::mutex> lock(sys->mutex);
            if (index < sys->ports[1].size()) name = sys->ports[1][index].name;
            return false;
        });
        return name;
    }
    void openPort(unsigned index, const std::string&) override {
        withError(state, [&](std::string& text, bool& fatal) {
            int device = -1;
            {
                std::lock_guard<std::mutex> lock(sys->mutex);
                if (index < sys->ports[1].size()) device = sys->ports[1][index].device;
            }
            std::lock_guard<std::mutex> lock(state.mutex);
            if (sys->takeFailure(sys->open, text, fatal)) {
                state.open = true;
                if (!fatal) state.device = device;
                return true;
            }
            if (device < 0) {
                text = "MidiInAlsa::openPort: the 'portNumber' argument (" + std::to_string(index) + ") is invalid.";
                fatal = true;
                return true;
            }
            state.open = true;
            state.device = device;
            return false;
        });
    }
    void closePort() override {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.open = false;
        state.device = -1;
    }
    bool isPortOpen() override {
        std::lock_guard<std::mutex> lock(state.mutex);
        return state.open;
    }
    void setCallback(InputCallback c) override {
        std::lock_guard<std::mutex> lock(callbackMutex);
        callback = std::move(c);
    }
    void cancelCallback() override {
        std::lock_guard<std::mutex> lock(callbackMutex);
        callback = nullptr;
    }
    // True means the port is open on this device, even if no callback is set and the bytes go
    // nowhere. The state lock is dropped first, so the callback may close the port.
    bool deliver(int device, const Bytes& bytes) {
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            if (!state.open || state.device != device) return false;
        }
        std::lock_guard<std::mutex> lock(callbackMutex);
        if (callback) callback(0.0, bytes.data(), bytes.size());
        return true;
    }

private:
    std::shared_ptr<State> sys;
    PortState state;
    std::mutex callbackMutex;
    InputCallback callback;
};

FakeMidiSystem::FakeMidiSystem() : state_(std::make_shared<State>()) {}

FakeMidiSystem::~FakeMidiSystem() {
    // The device thread calls inject through this object, so it must end before anything else is
    // torn down.
    stopDevice();
    std::lock_guard<std::mutex> lock(state_->observerMutex);
    state_->observer = nullptr;
}

int FakeMidiSystem::violations() const { return state_->violations.load(); }

int FakeMidiSystem::portCountQueries() const { return state_->countQueries.load(); }

// Both directions are searched before the list is replaced, so a kept name keeps its number. On a
// new system outputs {A, B} get 1 and 2, and inputs {B, C} then get 2 and 3. The unplugged lists
// are not searched, so a name found only there gets a new number.
void FakeMidiSystem::setPorts(bool input, const std::vector<std::string>& names) {
    State& s = *state_;
    std::lock_guard<std::mutex> lock(s.mutex);
    auto& list = s.ports[input ? 1 : 0];
    // A name already known (in either direction) is the same device.
    std::vector<Port> next;
    for (const std::string& n : names) {
        int device = -1;
        for (const auto& known : {std::cref(s.ports[0]), std::cref(s.ports[1])})
            for (const Port& p : known.get())
                if (p.name == n) device = p.device;
        next.push_back(Port{device >= 0 ? device : s.nextDevice++, n});
    }
    list = std::move(next);
}

std::vector<std::string> FakeMidiSystem::portNames(bool input) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<std::string> names;
    for (const Port& p : state_->ports[input ? 1 : 0]) names.push_back(p.name);
    return names;
}

// The entries keep their device numbers, so open port objects stay bound; observe drops what they
// send until plug brings the device back.
void FakeMidiSystem::unplug() {
    State& s = *state_;
    std::lock_guard<std::mutex> lock(s.mutex);
    for (int d = 0; d < 2; ++d) {
        s.unplugged[d].insert(s.unplugged[d].end(), s.ports[d].begin(), s.ports[d].end());
        s.ports[d].clear();
    }
}

void FakeMidiSystem::plug() {
    State& s = *state_;
    std::lock_guard<std::mutex> lock(s.mutex);
    for (int d = 0; d < 2; ++d) {
        s.ports[d].insert(s.ports[d].end(), s.unplugged[d].begin(), s.unplugged[d].end());
        s.unplugged[d].clear();
    }
}

// {A, B, C} becomes {C, A, B}. An index read earlier may now mean another port, while open ports
// keep their device. The size check also keeps end() - 1 off an empty list.
void FakeMidiSystem::renumber() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (auto& list : state_->ports)
        if (list.size() > 1) std::rotate(list.begin(), list.end() - 1, list.end());
}

void FakeMidiSystem::rename(const std::string& from, const std::string& to) {
    State& s = *state_;
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto& list : s.ports)
        for (Port& p : list)
            if (p.name == from) p.name = to;
    for (auto& list : s.unplugged)
        for (Port& p : list)
            if (p.name == from) p.name = to;
}

// The log is keyed by device, so the current name also finds bytes sent before a rename. If a
// plugged and an unplugged port share the name, the unplugged one wins, being searched last. An
// unknown name leaves -1, which matches no entry.
std::vector<FakeMidiSystem::Bytes> FakeMidiSystem::received(const std::string& outPort) const {
    const State& s = *state_;
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<Bytes> out;
    int device = -1;
    for (const auto& list : {s.ports[0], s.unplugged[0]})
        for (const Port& p : list)
            if (p.name == outPort) device = p.device;
    for (const auto& [d, b] : s.log)
        if (d == device && !b.empty()) out.push_back(b);
    return out;
}

void FakeMidiSystem::setSendObserver(SendObserver observer) {
    std::lock_guard<std::mutex> lock(state_->observerMutex);
    state_->observer = std::move(observer);
}

std::vector<std::string> FakeMidiSystem::violationTexts() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->violationTexts;
}

// Takes no lock itself: the caller must hold mutex, as observe does.
std::string FakeMidiSystem::State::nameOf(int device) const {
    for (const auto& list : {std::cref(ports[0]), std::cref(unplugged[0])})
        for (const Port& p : list.get())
            if (p.device == device) return p.name;
    return {};
}

void FakeMidiSystem::State::observe(int device, const Bytes& bytes) {
    if (bytes.empty()) return;
    std::string portName;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // An unplugged device hears nothing.
        bool present = false;
        for (const Port& p : ports[0]) present |= p.device == device;
        if (!present) return;
        log.emplace_back(device, bytes);
        portName = nameOf(device);
    }
    // The message is already logged and mutex released, so an observer can call received and find
    // it there. It must not call setSendObserver, which needs this same lock.
    std::lock_guard<std::mutex> calling(observerMutex);
    if (observer) observer(portName, bytes);
}

bool FakeMidiSystem::inject(const std::string& inPort, const Bytes& bytes) {
    State& s = *state_;
    int device = -1;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (const Port& p : s.ports[1])
            if (p.name == inPort) device = p.device;
    }
    if (device < 0) return false;
    // Delivered under the list's lock so that no input port object is deleted meanwhile.
    std::lock_guard<std::mutex> lock(s.inPortsMutex);
    bool any = false;
    // The |= does not short-circuit, so each port open on the device gets the bytes even after
    // another has taken them.
    for (InPort* p : s.inPorts) any |= p->deliver(device, bytes);
    return any;
}

void FakeMidiSystem::startDevice(const std::string& inPort, std::vector<Bytes> messages) {
    // Assigning to a std::thread that is still joinable terminates the program, so an earlier
    // device thread is joined first.
    stopDevice();
    deviceRunning_.store(true);
    device_ = std::thread([this, inPort, messages = std::move(messages)] {
        size_t i = 0;
        // The empty check also protects the modulo below. Three messages go out as 0, 1, 2, 0, 1
        // and so on.
        while (deviceRunning_.load() && !messages.empty()) {
            inject(inPort, messages[i++ % messages.size()]);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
}

void FakeMidiSystem::stopDevice() {
    deviceRunning_.store(false);
    // After the join no callback from this thread is still running. A callback on the device
    // thread must not call this, since a thread cannot join itself.
    if (device_.joinable()) device_.join();
}

void FakeMidiSystem::failNextOpen(const std::string& text) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->open = State::Failure{true, true, text};
}

void FakeMidiSystem::warnNextOpen(const std::string& text) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->open = State::Failure{true, false, text};
}

void FakeMidiSystem::failNextName(const std::string& text) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->name = State::Failure{true, true, text};
}

void FakeMidiSystem::failNextConstructor(const std::string& text) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->ctor = State::Failure{true, true, text};
}

// Testing and disarming under one lock hands the failure to a single caller. text and fatal are
// written only when the result is true, and the caller must not hold mutex.
bool FakeMidiSystem::State::takeFailure(Failure& f, std::string& text, bool& fatal) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!f.armed) return false;
    f.armed = false;
    text = f.text;
    fatal = f.fatal;
    return true;
}

void FakeMidiSystem::State::addViolation(const std::string& text) {
    violations.fetch_add(1);
    std::lock_guard<std::mutex> lock(mutex);
    violationTexts.push_back(text);
}

std::unique_ptr<sorvane::midi::MidiOutPort> FakeMidiSystem::makeOutPort() {
    std::string text;
    bool fatal;
    // Thrown rather than reported, since no port object exists yet on which a handler could be
    // set.
    if (state_->takeFailure(state_->ctor, text, fatal)) throw sorvane::midi::MidiPortError(text);
    return std::make_unique<OutPort>(state_);
}

std::unique_ptr<sorvane::midi::MidiInPort> FakeMidiSystem::makeInPort() {
    std::string text;
    bool fatal;
    if (state_->takeFailure(state_->ctor, text, fatal)) throw sorvane::midi::MidiPortError(text);
    return std::make_unique<InPort>(state_);
}

} // namespace sorvane::test
