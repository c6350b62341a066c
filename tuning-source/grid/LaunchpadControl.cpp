/*
 * Creates, opens, watches and closes the three MIDI ports of a grid controller, addressed by role.
 * Selections and the recovery in rescanPort lead to openPort, unless the host's editor takes the
 * change over. Port errors take a detour: the port's handler calls onMidiError, which records them
 * per role, and the call that met them or the next recheckPorts fetches them through takeError.
 * Listing, opening and sending happen under the role's mutex; alerts, editor calls and reopening
 * wait until it is released. The grid output belongs to GridSender, whose thread sends and, after
 * destruction, closes the ports.
 */
#include "tuning-source/grid/LaunchpadControl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/midi/PortNameMatch.h"

namespace zirade {

using sorvane::midi::MidiPort;
using sorvane::midi::MidiPortError;

std::unique_ptr<sorvane::midi::MidiInPort> LaunchpadHost::makeGridInPort() { return sorvane::midi::makeRtMidiInPort(); }

std::unique_ptr<sorvane::midi::MidiOutPort> LaunchpadHost::makeGridOutPort() { return sorvane::midi::makeRtMidiOutPort(); }

uint32_t LaunchpadHost::gridTickCount() {
    using namespace std::chrono;
    // Cut to 32 bits, so the value wraps to 0 after about 49.7 days; compare two ticks by their
    // unsigned difference, not by size.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

LaunchpadControl::LaunchpadControl(LaunchpadHost* host) : host_(host) {
    for (auto& i : openIndex_) i.store(-1);
    padNote_.fill(-1);
    padKind_.fill(-1);
}

LaunchpadControl::~LaunchpadControl() {
    stopInput();
    if (!gridOut_) return;
    // The leave sequence is queued; the sender closes and deletes the ports after it.
    // The ports outlive this object: their errors no longer reach it.
    std::vector<std::unique_ptr<MidiPort>> ports;
    {
        std::lock_guard<std::mutex> lock(gridInMutex_);
        if (gridIn_) gridIn_->setErrorHandler(nullptr);
        ports.push_back(std::move(gridIn_));
    }
    {
        std::lock_guard<std::mutex> lock(midiOutMutex_);
        openIndex_[kMidiOut].store(-1);
        if (midiOut_) midiOut_->setErrorHandler(nullptr);
        ports.push_back(std::move(midiOut_));
    }
    {
        std::lock_guard<std::mutex> lock(gridOut_->portMutex());
        // Not handed over like the other two, since the sender already owns it; only its handler
        // is cut.
        if (gridOut_->port()) gridOut_->port()->setErrorHandler(nullptr);
    }
    gridOut_->finish(std::move(ports));
}

void LaunchpadControl::createPorts() {
    bool failed = false;
    auto make = [&](auto factory) -> decltype(factory()) {
        try {
            return factory();
        } catch (const std::exception& e) {
            // Without a MIDI system every constructor fails: told once, never
            // as an alert (the idle would show it modally over the host).
            if (!failed && host_) host_->gridMidiSystemMissing(e.what());
            failed = true;
        }
        return nullptr;
    };
    if (host_) {
        gridIn_ = make([&] { return host_->makeGridInPort(); });
        std::unique_ptr<sorvane::midi::MidiOutPort> out;
        if (!failed) out = make([&] { return host_->makeGridOutPort(); });
        if (!failed) midiOut_ = make([&] { return host_->makeGridOutPort(); });
        // All or nothing: a failure at the third port also discards the two made before it.
        if (failed) {
            gridIn_.reset();
            out.reset();
            midiOut_.reset();
        }
        gridOut_ = GridSender::start(std::move(out), host_->gridWaitHook());
    } else {
        // A sender runs even without a port, so gridOut_ is set after createPorts either way;
        // items posted to it are taken off the queue unsent.
        gridOut_ = GridSender::start(nullptr);
    }
    if (gridIn_) {
        gridIn_->setErrorHandler([this](const std::string& t, bool f) { onMidiError(kGridIn, t, f); });
        gridIn_->setCallback([this](double, const uint8_t* b, size_t n) { onGridInput(b, n); });
    }
    if (gridOut_->port())
        gridOut_->port()->setErrorHandler([this](const std::string& t, bool f) { onMidiError(kGridOut, t, f); });
    if (midiOut_) midiOut_->setErrorHandler([this](const std::string& t, bool f) { onMidiError(kMidiOut, t, f); });
}

void LaunchpadControl::stopInput() {
    std::lock_guard<std::mutex> lock(gridInMutex_);
    if (gridIn_) gridIn_->cancelCallback();
}

// ---------------------------------------------------------------- state

void LaunchpadControl::setPadState(int pad, int note, int kind) {
    if (pad < 0 || pad >= 64) return;
    padNote_[static_cast<size_t>(pad)] = note;
    padKind_[static_cast<size_t>(pad)] = kind;
}

// ---------------------------------------------------------------- sending

void LaunchpadControl::sendLedMessage(std::vector<uint8_t> bytes, int waitAfterMs) {
    // Nothing, not even the wait, for a closed port.
    if (gridOut_ && gridOut_->isOpen()) gridOut_->post(std::move(bytes), waitAfterMs);
}

void LaunchpadControl::sendMidiOut(const std::vector<uint8_t>& message) {
    std::lock_guard<std::mutex> lock(midiOutMutex_);
    if (midiOut_ && openIndex_[kMidiOut].load() >= 0 && midiOut_->isPortOpen())
        midiOut_->sendMessage(message.data(), message.size());
}

// ---------------------------------------------------------------- ports

MidiPort* LaunchpadControl::portOf(int role) {
    switch (role) {
    case kGridIn: return gridIn_.get();
    case kGridOut: return gridOut_ ? gridOut_->port() : nullptr;
    case kMidiOut: return midiOut_.get();
    default: return nullptr;
    }
}

std::mutex* LaunchpadControl::mutexOf(int role) {
    switch (role) {
    case kGridIn: return &gridInMutex_;
    case kGridOut: return gridOut_ ? &gridOut_->portMutex() : nullptr;
    case kMidiOut: return &midiOutMutex_;
    default: return nullptr;
    }
}

void LaunchpadControl::onMidiError(int role, const std::string& text, bool fatal) {
    // Only recorded: the call that met it reads the record, and the next
    // controller entry looks the ports up again.
    ErrorRecord& r = errors_[static_cast<size_t>(role)];
    // A lock of its own, since takeError is also called with the port's mutex held, and a
    // std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(r.mutex);
    // Keeps the first error, except that a fatal one replaces a warning: warning A, then fatal B,
    // then fatal C leaves B.
    if (!r.met) {
        r.met = true;
        r.fatal = fatal;
        r.text = text;
    } else if (fatal && !r.fatal) {
        r.fatal = true;
        r.text = text;
    }
    errorPending_.store(true, std::memory_order_release);
}

// Hands an error out once. Without one it returns false and leaves text and fatal as they were, so
// callers can test for an empty text afterwards. errorPending_ stays set, and recheckPorts may
// then find no record left.
bool LaunchpadControl::takeError(int role, std::string& text, bool& fatal) {
    ErrorRecord& r = errors_[static_cast<size_t>(role)];
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.met) return false;
    r.met = false;
    text = std::move(r.text);
    fatal = r.fatal;
    return true;
}

void LaunchpadControl::alertError(const char* caption, const std::string& text, bool fatal) {
    if (!fatal) {
        std::fprintf(stderr, "Sorvane Zirade: MIDI warning: %s\n", text.c_str());
        return;
    }
    if (host_) host_->addGridAlert(caption, text);
}

// Returns true for a close and for a port already open under that index and name, too, so true is
// no proof of a fresh open.
bool LaunchpadControl::openPort(int role, int index, const std::string& name, bool nested) {
    MidiPort* port = portOf(role);
    std::mutex* mutex = mutexOf(role);
    if (!port || !mutex) return false;
    // The exchange claims the flag in one step; a call made while another open is under way gives
    // up instead of waiting. A nested call neither claims nor releases it.
    if (!nested && opening_.exchange(1) == 1) return false;
    bool ok = true;
    std::string text;
    bool fatal = false;
    {
        std::lock_guard<std::mutex> lock(*mutex);
        takeError(role, text, fatal);  // a stale record is not this open's
        const int open = openIndex_[static_cast<size_t>(role)].load();
        if (index < 0) {
            if (port->isPortOpen()) port->closePort();
            openIndex_[static_cast<size_t>(role)].store(-1);
            openName_[static_cast<size_t>(role)].clear();
        } else {
            bool same = false;
            if (port->isPortOpen() && open >= 0 && index == open) {
                const unsigned count = port->portCount();
                // The same index is not enough: after a device was unplugged, index 2 can belong
                // to another one, so the name now listed there has to match too.
                if (open < static_cast<int>(count))
                    same = sorvane::midi::matchPortName({port->portName(static_cast<unsigned>(open))}, name) == 0;
            }
            if (!same) {
                if (port->isPortOpen()) port->closePort();
                openIndex_[static_cast<size_t>(role)].store(-1);
                // The sender compares generations under this same mutex, so no item of the old
                // generation can slip in between the close and the open.
                if (role == kGridOut) gridOut_->portReopened();
                port->openPort(static_cast<unsigned>(index), name);
                // met tells whether this open recorded an error; testing fatal alone could react
                // to a value left over from the stale record.
                const bool met = takeError(role, text, fatal);
                if ((met && fatal) || !port->isPortOpen()) {
                    if (port->isPortOpen()) port->closePort();
                    openName_[static_cast<size_t>(role)].clear();
                    ok = false;
                } else {
                    openIndex_[static_cast<size_t>(role)].store(index);
                    openName_[static_cast<size_t>(role)] = name;
                }
            }
        }
        if (role == kGridOut) gridOut_->setOpen(openIndex_[kGridOut].load() >= 0);
    }
    if (!text.empty()) alertError(kAlertCaption, text, fatal);
    if (!nested) opening_.store(0);
    return ok;
}

void LaunchpadControl::fallBackPort(int role) {
    // The port is closed directly only when no editor takes the change. HOST is the fallback of
    // the MIDI output, NONE that of the two grid roles.
    if (host_ && host_->selectGridPortInEditor(role, role == kMidiOut ? "HOST" : "NONE")) return;
    openPort(role, -1, "", false);
}

std::string LaunchpadControl::storedName(int role) {
    std::string shown = host_ ? host_->gridPortNameShown(role) : std::string();
    // Without an editor the name the role was opened with.
    return shown.empty() ? openName_[static_cast<size_t>(role)] : shown;
}

void LaunchpadControl::rescanPort(int role, unsigned count, bool nameCheck) {
    MidiPort* port = portOf(role);
    std::mutex* mutex = mutexOf(role);
    const int open = openIndex_[static_cast<size_t>(role)].load();
    if (!port || !mutex || open < 0) return;
    const int c = static_cast<int>(count);
    int& last = lastPortCount_[static_cast<size_t>(role)];
    bool isOpen;
    std::vector<std::string> names;
    std::string text;
    bool fatal = false;
    bool failed = false;
    {
        // Names and errors are gathered here and acted on after unlocking: fallBackPort and reopen
        // can lead to openPort, which locks the same mutex and would deadlock.
        std::lock_guard<std::mutex> lock(*mutex);
        isOpen = port->isPortOpen();
        if (isOpen && ((last >= 0 && last != c) || nameCheck)) {
            for (int i = 0; i < c; ++i) names.push_back(port->portName(static_cast<unsigned>(i)));
            failed = takeError(role, text, fatal) && fatal;
        }
    }
    // Updated before the returns below, so a count change is acted on once. The initial -1 makes
    // the first scan record the count without a search.
    const int previous = last;
    last = c;
    if (failed) {
        alertError(kRecheckCaption, text, true);
        fallBackPort(role);
        return;
    }
    if (!text.empty()) alertError(kRecheckCaption, text, false);
    if (!isOpen) {
        fallBackPort(role);
        return;
    }
    const std::string expected = storedName(role);
    if (previous >= 0 && previous != c) {
        // Devices came or went: find the stored name again.
        const int i = sorvane::midi::matchPortName(names, expected);
        // With 3 ports, open index 2 and the device at index 0 gone, the count becomes 2 and the
        // name turns up at 1: the role moves there. If the name is still at the open index,
        // nothing is done.
        if (i < 0)
            fallBackPort(role);
        else if (i != open && !(host_ && host_->selectGridPortInEditor(role, expected)))
            reopen(role, i, expected);
    } else if (nameCheck && open < c) {
        // The count is the same, so only the open index is looked at. If its name no longer
        // matches, the role stays on the index and takes the new name. names is filled, because
        // nameCheck is set and the port was open.
        const std::string& now = names[static_cast<size_t>(open)];
        if (sorvane::midi::matchPortName({now}, expected) != 0 && !(host_ && host_->selectGridPortInEditor(role, now)))
            reopen(role, open, now);
    } else if (nameCheck) {
        fallBackPort(role);
    }
}

void LaunchpadControl::reopen(int role, int index, const std::string& name) {
    // A device plugged in again is back in its own mode: take it over again.
    if (openPort(role, index, name, false) && role == kGridOut) takeOverDevice();
}

void LaunchpadControl::recheckPorts() {
    if (!host_) return;
    // Cleared before the records are read: an error recorded during the loop sets it again for the
    // next call.
    const bool error = errorPending_.exchange(false, std::memory_order_acq_rel);
    if (error) {
        // Errors no call has read (a failed send): shown once, here.
        for (int role = 0; role < 3; ++role) {
            std::string text;
            bool fatal = false;
            if (takeError(role, text, fatal)) alertError(kAlertCaption, text, fatal);
        }
    }
    const uint32_t now = host_->gridTickCount();
    // Unsigned subtraction survives the wrap: now 5 minus last 4294967290 gives 11. A pending
    // error skips the 250 ms limit, and counted_ lets the first call through whatever the clock
    // shows.
    if (!error && counted_ && now - lastCountTick_ < 250) return;
    counted_ = true;
    lastCountTick_ = now;
    unsigned counts[2] = {0, 0};
    if (gridIn_ && openIndex_[kGridIn].load() >= 0) {
        std::lock_guard<std::mutex> lock(gridInMutex_);
        counts[0] = gridIn_->portCount();
    }
    if ((openIndex_[kGridOut].load() >= 0 && gridOut_ && gridOut_->port()) || (midiOut_ && openIndex_[kMidiOut].load() >= 0)) {
        // One listing of the outputs serves both output roles.
        if (gridOut_ && gridOut_->port()) {
            std::lock_guard<std::mutex> lock(gridOut_->portMutex());
            counts[1] = gridOut_->port()->portCount();
        } else {
            std::lock_guard<std::mutex> lock(midiOutMutex_);
            counts[1] = midiOut_->portCount();
        }
    }
    for (int role = 0; role < 3; ++role) {
        const uint32_t second = now / 1000;
        // Once per role in each second of the clock, not every 1000 ms: calls at 1900 and 2150
        // both check names, one at 2400 does not.
        const bool nameCheck = second != lastCheckSecond_[static_cast<size_t>(role)];
        if (nameCheck) lastCheckSecond_[static_cast<size_t>(role)] = second;
        rescanPort(role, counts[role == kGridIn ? 0 : 1], nameCheck);
    }
}

void LaunchpadControl::portNames(std::vector<std::string>& list, bool inputs) {
    list.clear();
    MidiPort* port = inputs ? static_cast<MidiPort*>(gridIn_.get()) : portOf(kGridOut);
    std::mutex* mutex = inputs ? &gridInMutex_ : mutexOf(kGridOut);
    if (!port) return;
    std::string text;
    bool fatal = false;
    {
        std::lock_guard<std::mutex> lock(*mutex);
        const unsigned count = port->portCount();
        for (unsigned i = 0; i < count; ++i) list.push_back(port->portName(i));
        takeError(inputs ? kGridIn : kGridOut, text, fatal);
    }
    if (!text.empty()) alertError(kAlertCaption, text, fatal);
}

void LaunchpadControl::selectPort(int type, int index, const std::string& name) {
    switch (type) {
    case 0: selectGridInPort(index, name); break;
    case 1: selectGridOutPort(index, name); break;
    case 2: selectMidiOutPort(index, name); break;
    default: break;
    }
}

void LaunchpadControl::selectGridInPort(int index, const std::string& name) { openPort(kGridIn, index, name); }

void LaunchpadControl::selectMidiOutPort(int index, const std::string& name) { openPort(kMidiOut, index, name); }

void LaunchpadControl::selectGridOutPort(int index, const std::string& name) {
    // Closing with a negative index also counts as success, so the takeover then runs while
    // sendLedMessage drops what it is given.
    if (openPort(kGridOut, index, name)) takeOverDevice();
}

void LaunchpadControl::takeOverDevice() {
    enterControlMode();
    // The limit moves with the page: by default a lowest note of -50 is drawn on the ordinary page
    // (limit -63) but skipped on the chord page outside thru mode (limit -39).
    if (lowest_ >= lowestAllowedScroll() && lowest_ <= 127) {
        updateArrowButtons();
        remapPads();
    }
    updateToggleButton();
    updateBankButtons();
    updateSideColumn(-1);
    updateOffsetsButton();
}

} // namespace zirade
