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
    MidiPort::ErrorHandler h;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        h = s.handler;
    }
    if (met && h) h(text, fatal);
}

class FakeMidiSystem::OutPort : public sorvane::midi::MidiOutPort {
public:
    explicit OutPort(FakeMidiSystem& sys) : sys(sys) {}
    ~OutPort() override {
        if (sending.load()) sys.addViolation("port object deleted during a send");
    }
    void setErrorHandler(ErrorHandler h) override {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.handler = std::move(h);
    }
    unsigned portCount() override {
        sys.countQueries_.fetch_add(1);
        std::lock_guard<std::mutex> lock(sys.mutex_);
        return static_cast<unsigned>(sys.ports_[0].size());
    }
    std::string portName(unsigned index) override {
        std::string name;
        withError(state, [&](std::string& text, bool& fatal) {
            if (sys.takeFailure(sys.name_, text, fatal)) return true;
            std::lock_guard<std::mutex> lock(sys.mutex_);
            if (index < sys.ports_[0].size()) name = sys.ports_[0][index].name;
            return false;
        });
        return name;
    }
    void openPort(unsigned index, const std::string&) override {
        withError(state, [&](std::string& text, bool& fatal) {
            int device = -1;
            {
                std::lock_guard<std::mutex> lock(sys.mutex_);
                if (index < sys.ports_[0].size()) device = sys.ports_[0][index].device;
            }
            std::lock_guard<std::mutex> lock(state.mutex);
            if (sys.takeFailure(sys.open_, text, fatal)) {
                // As RtMidi: the port may report open although the open failed.
                state.open = true;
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
        sys.observe(state.device, {});
    }
    void closePort() override {
        if (sending.load()) sys.addViolation("close during a send");
        std::lock_guard<std::mutex> lock(state.mutex);
        state.open = false;
        state.device = -1;
    }
    bool isPortOpen() override {
        std::lock_guard<std::mutex> lock(state.mutex);
        return state.open;
    }
    void sendMessage(const uint8_t* bytes, size_t size) override {
        if (sending.exchange(true)) sys.addViolation("two sends at once on one port");
        int device;
        bool open;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            device = state.device;
            open = state.open;
        }
        if (!open) sys.addViolation("send to a closed port");
        // A little time in the send, so that a close racing it is seen.
        std::this_thread::yield();
        if (open && device >= 0) sys.observe(device, Bytes(bytes, bytes + size));
        sending.store(false);
    }

private:
    FakeMidiSystem& sys;
    PortState state;
    std::atomic<bool> sending{false};
};

class FakeMidiSystem::InPort : public sorvane::midi::MidiInPort {
public:
    explicit InPort(FakeMidiSystem& sys) : sys(sys) {
        std::lock_guard<std::mutex> lock(sys.inPortsMutex_);
        sys.inPorts_.push_back(this);
    }
    ~InPort() override {
        std::lock_guard<std::mutex> lock(sys.inPortsMutex_);
        std::erase(sys.inPorts_, this);
    }
    void setErrorHandler(ErrorHandler h) override {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.handler = std::move(h);
    }
    unsigned portCount() override {
        sys.countQueries_.fetch_add(1);
        std::lock_guard<std::mutex> lock(sys.mutex_);
        return static_cast<unsigned>(sys.ports_[1].size());
    }
    std::string portName(unsigned index) override {
        std::string name;
        withError(state, [&](std::string& text, bool& fatal) {
            if (sys.takeFailure(sys.name_, text, fatal)) return true;
            std::lock_guard<std::mutex> lock(sys.mutex_);
            if (index < sys.ports_[1].size()) name = sys.ports_[1][index].name;
            return false;
        });
        return name;
    }
    void openPort(unsigned index, const std::string&) override {
        withError(state, [&](std::string& text, bool& fatal) {
            int device = -1;
            {
                std::lock_guard<std::mutex> lock(sys.mutex_);
                if (index < sys.ports_[1].size()) device = sys.ports_[1][index].device;
            }
            std::lock_guard<std::mutex> lock(state.mutex);
            if (sys.takeFailure(sys.open_, text, fatal)) {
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
    FakeMidiSystem& sys;
    PortState state;
    std::mutex callbackMutex;
    InputCallback callback;
};

FakeMidiSystem::FakeMidiSystem() = default;

FakeMidiSystem::~FakeMidiSystem() { stopDevice(); }

void FakeMidiSystem::setPorts(bool input, const std::vector<std::string>& names) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& list = ports_[input ? 1 : 0];
    // A name already known (in either direction) is the same device.
    std::vector<Port> next;
    for (const std::string& n : names) {
        int device = -1;
        for (const auto& known : {std::cref(ports_[0]), std::cref(ports_[1])})
            for (const Port& p : known.get())
                if (p.name == n) device = p.device;
        next.push_back(Port{device >= 0 ? device : nextDevice_++, n});
    }
    list = std::move(next);
}

std::vector<std::string> FakeMidiSystem::portNames(bool input) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names;
    for (const Port& p : ports_[input ? 1 : 0]) names.push_back(p.name);
    return names;
}

void FakeMidiSystem::unplug() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int d = 0; d < 2; ++d) {
        unplugged_[d].insert(unplugged_[d].end(), ports_[d].begin(), ports_[d].end());
        ports_[d].clear();
    }
}

void FakeMidiSystem::plug() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int d = 0; d < 2; ++d) {
        ports_[d].insert(ports_[d].end(), unplugged_[d].begin(), unplugged_[d].end());
        unplugged_[d].clear();
    }
}

void FakeMidiSystem::renumber() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& list : ports_)
        if (list.size() > 1) std::rotate(list.begin(), list.end() - 1, list.end());
}

void FakeMidiSystem::rename(const std::string& from, const std::string& to) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& list : ports_)
        for (Port& p : list)
            if (p.name == from) p.name = to;
    for (auto& list : unplugged_)
        for (Port& p : list)
            if (p.name == from) p.name = to;
}

std::vector<FakeMidiSystem::Bytes> FakeMidiSystem::received(const std::string& outPort) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Bytes> out;
    int device = -1;
    for (const auto& list : {ports_[0], unplugged_[0]})
        for (const Port& p : list)
            if (p.name == outPort) device = p.device;
    for (const auto& [d, b] : log_)
        if (d == device && !b.empty()) out.push_back(b);
    return out;
}

void FakeMidiSystem::setSendObserver(SendObserver observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
}

std::vector<std::string> FakeMidiSystem::violationTexts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return violationTexts_;
}

std::string FakeMidiSystem::nameOf(int device) const {
    for (const auto& list : {std::cref(ports_[0]), std::cref(unplugged_[0])})
        for (const Port& p : list.get())
            if (p.device == device) return p.name;
    return {};
}

void FakeMidiSystem::observe(int device, const Bytes& bytes) {
    if (bytes.empty()) return;
    SendObserver observer;
    std::string name;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An unplugged device hears nothing.
        bool present = false;
        for (const Port& p : ports_[0]) present |= p.device == device;
        if (!present) return;
        log_.emplace_back(device, bytes);
        observer = observer_;
        name = nameOf(device);
    }
    if (observer) observer(name, bytes);
}

bool FakeMidiSystem::inject(const std::string& inPort, const Bytes& bytes) {
    int device = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Port& p : ports_[1])
            if (p.name == inPort) device = p.device;
    }
    if (device < 0) return false;
    // Delivered under the list's lock so that no input port object is deleted meanwhile.
    std::lock_guard<std::mutex> lock(inPortsMutex_);
    bool any = false;
    for (InPort* p : inPorts_) any |= p->deliver(device, bytes);
    return any;
}

void FakeMidiSystem::startDevice(const std::string& inPort, std::vector<Bytes> messages) {
    stopDevice();
    deviceRunning_.store(true);
    device_ = std::thread([this, inPort, messages = std::move(messages)] {
        size_t i = 0;
        while (deviceRunning_.load() && !messages.empty()) {
            inject(inPort, messages[i++ % messages.size()]);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
}

void FakeMidiSystem::stopDevice() {
    deviceRunning_.store(false);
    if (device_.joinable()) device_.join();
}

void FakeMidiSystem::failNextOpen(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = Failure{true, true, text};
}

void FakeMidiSystem::warnNextOpen(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = Failure{true, false, text};
}

void FakeMidiSystem::failNextName(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = Failure{true, true, text};
}

void FakeMidiSystem::failNextConstructor(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    ctor_ = Failure{true, true, text};
}

bool FakeMidiSystem::takeFailure(Failure& f, std::string& text, bool& fatal) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!f.armed) return false;
    f.armed = false;
    text = f.text;
    fatal = f.fatal;
    return true;
}

void FakeMidiSystem::addViolation(const std::string& text) {
    violations_.fetch_add(1);
    std::lock_guard<std::mutex> lock(mutex_);
    violationTexts_.push_back(text);
}

std::unique_ptr<sorvane::midi::MidiOutPort> FakeMidiSystem::makeOutPort() {
    std::string text;
    bool fatal;
    if (takeFailure(ctor_, text, fatal)) throw sorvane::midi::MidiPortError(text);
    return std::make_unique<OutPort>(*this);
}

std::unique_ptr<sorvane::midi::MidiInPort> FakeMidiSystem::makeInPort() {
    std::string text;
    bool fatal;
    if (takeFailure(ctor_, text, fatal)) throw sorvane::midi::MidiPortError(text);
    return std::make_unique<InPort>(*this);
}

} // namespace sorvane::test
