#include "midi-client/engine/MidiOutput.h"

#include <algorithm>
#include <cstring>

#include "Libraries/Plugin/IdleTimer.h"
#include "Libraries/Utils/DebugLog.h"
#include "midi-client/engine/OutputEvents.h"
#include "platform/midi/PortNameMatch.h"

namespace midiclient {

MidiOutput::MidiOutput(MidiOutputOwner& o, const PortFactory& factory) : owner(o) {
    hostList.reserveSysex(kMaxDumpMessages, kMaxDumpMessageBytes);
    // A MIDI system that cannot start is no error to alert about: the output
    // goes to the host, and the editor says so in its strip.
    try {
        midiOut = factory ? factory() : nullptr;
    } catch (const std::exception& e) {
        midiOut.reset();
        debugLog("MIDI output ports unavailable: %s", e.what());
    }
    if (midiOut) midiOut->setErrorHandler([this](const std::string& text, bool fatal) { onMidiOutError(text, fatal); });
}

MidiOutput::~MidiOutput() {
    std::lock_guard lock(outputMutex);
    if (midiOut && midiOut->isPortOpen()) midiOut->closePort();
    midiOut.reset();
    delete pendingPortName.exchange(nullptr);
}

void MidiOutput::onMidiOutError(const std::string& text, bool fatal) {
    int expected = 0;
    if (alertState.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
        const size_t n = std::min(text.size(), sizeof alertText - 1);
        std::memcpy(alertText, text.data(), n);
        alertText[n] = 0;
        alertState.store(2, std::memory_order_release);
    }
    // The operation that met the error stops using the port; idle closes it.
    if (fatal) portFailed.store(true, std::memory_order_release);
}

void MidiOutput::idle() {
    {
        std::lock_guard lock(outputMutex);
        if (midiOutPort >= 0 && portFailed.exchange(false, std::memory_order_acq_rel)) portFailedHere();
        if (closeWanted.load(std::memory_order_acquire)) closeMidiOut();
        scanPorts();
        takeRequestedPort();
        followScannedPorts();
    }
    // Last, so an error met while opening a port above is shown in this round.
    if (alertState.load(std::memory_order_acquire) == 2) {
        const std::string text(alertText);
        alertState.store(0, std::memory_order_release);
        owner.addAlert(kAlertCaption, text);
    }
}

void MidiOutput::takeRequestedPort() {
    // Marked in hand before it leaves the slot, so that the request never
    // looks gone while this round tries it (sequentially consistent, as the
    // reads in hasPendingPort).
    requestInHand.store(true);
    std::string* name = pendingPortName.exchange(nullptr);
    if (name && !((name->empty() || scanned) && selectPortByName(*name))) {
        // Kept for the next round, unless a newer request arrived meanwhile.
        std::string* expected = nullptr;
        if (pendingPortName.compare_exchange_strong(expected, name)) name = nullptr;
    }
    delete name;
    requestInHand.store(false);
}

void MidiOutput::followScannedPorts() {
    if (!midiOut || midiOutPort < 0 || !scanned) return;
    const int c = static_cast<int>(scannedPorts.size());
    if (midiOut->isPortOpen()) {
        // A changed port count, or another name at the open index: find the
        // chosen port by name again. A port that moved is reopened where it
        // is now; one that is gone is closed.
        const std::string chosen = chosenName.load();
        if (c != lastPortCount || midiOutPort >= c || scannedPorts[static_cast<size_t>(midiOutPort)] != chosen) {
            const int found = findScanned(chosen);
            if (found < 0)
                closeMidiOut();
            else if (found != midiOutPort)
                selectPortByName(chosen);
        }
    } else {
        closeMidiOut();
    }
    lastPortCount = c;
}

// Under outputMutex, on the thread that met the failure.
void MidiOutput::portFailedHere() {
    closeWanted.store(true, std::memory_order_release);
}

void MidiOutput::requestPort(const std::string& name) {
    delete pendingPortName.exchange(new std::string(name), std::memory_order_acq_rel);
    IdleTimer::wake();
}

bool MidiOutput::portIsOpen() {
    return midiOut && midiOutPort >= 0 && !closeWanted.load(std::memory_order_acquire) && midiOut->isPortOpen();
}

void MidiOutput::scanPorts() {
    std::lock_guard lock(outputMutex);
    if (!midiOut) return;
    const unsigned count = midiOut->portCount();
    std::vector<std::string> names;
    names.reserve(count);
    for (unsigned i = 0; i < count; ++i) names.push_back(midiOut->portName(i));
    scannedPorts.swap(names);
    scanned = true;
}

// Stored names may carry ALSA client numbers of an earlier session.
int MidiOutput::findScanned(const std::string& name) const {
    return sorvane::midi::matchPortName(scannedPorts, name);
}

void MidiOutput::setMidiOutPort(int n, const std::string& name) {
    std::lock_guard lock(outputMutex);
    applyPort(n, name);
    openIndex.store(portIsOpen() ? midiOutPort : -1, std::memory_order_release);
    portChosen.store(midiOutPort >= 0, std::memory_order_release);
}

void MidiOutput::applyPort(int n, const std::string& name) {
    if (!midiOut) {
        midiOutPort = -1;
        return;
    }
    if (n < 0) {
        if (midiOut->isPortOpen()) midiOut->closePort();
        midiOutPort = -1;
        portFailed.store(false, std::memory_order_release);
        closeWanted.store(false, std::memory_order_release);
        return;
    }
    const int count = static_cast<int>(scannedPorts.size());
    if (!closeWanted.load(std::memory_order_acquire) && midiOut->isPortOpen() && midiOutPort >= 0 &&
        midiOutPort < count && midiOutPort == n && scannedPorts[static_cast<size_t>(n)] == name)
        return;
    midiOut->closePort();
    portFailed.store(false, std::memory_order_release);
    closeWanted.store(false, std::memory_order_release);
    // Guarded open: only a port the last scan saw.
    if (n < count) midiOut->openPort(static_cast<unsigned>(n), name);
    midiOutPort = n;
    if (n >= count || portFailed.exchange(false, std::memory_order_acq_rel) || !midiOut->isPortOpen()) {
        if (midiOut->isPortOpen()) midiOut->closePort();
        midiOutPort = -1;
    }
}

bool MidiOutput::selectPortByName(const std::string& name) {
    std::lock_guard lock(outputMutex);
    if (name.empty()) {
        chosenName.store("");
        setMidiOutPort(-1, "");
        return true;
    }
    const int index = findScanned(name);
    if (index < 0) return false;
    setMidiOutPort(index, name);
    if (!portIsOpen()) return false;
    chosenName.store(name);
    return true;
}

void MidiOutput::closeMidiOut() {
    std::lock_guard lock(outputMutex);
    chosenName.store("");
    setMidiOutPort(-1, "");
}

void MidiOutput::followMidiOutPort() {
    // Opening, closing and finding ports by name are the idle timer's: the
    // block only marks a port that failed outside a send for closing.
    std::unique_lock lock(outputMutex, std::try_to_lock);
    if (!lock.owns_lock() || midiOutPort < 0) return;
    if (portFailed.exchange(false, std::memory_order_acq_rel)) portFailedHere();
}

bool MidiOutput::deliver(const DumpBuffer& messages) {
    size_t i = 0;
    bool portOk = true;
    if (portIsOpen()) {
        for (; i < messages.size(); ++i) {
            midiOut->sendMessage(messages.data(i), messages.length(i));
            if (portFailed.exchange(false, std::memory_order_acq_rel)) {
                portFailedHere();
                portOk = false;
                break; // this message and the rest go to the host
            }
        }
    }
    if (i < messages.size()) {
        hostList.clear();
        for (; i < messages.size(); ++i)
            addSysexEvent(hostList, messages.data(i), messages.length(i), 0, kVstMidiEventIsRealtime);
        handToHost(hostList, owner);
    }
    return portOk;
}

bool MidiOutput::sendDumpMessages(const std::vector<SysexMessage>& messages) {
    building->assign(messages);
    return sendDump(*building, false);
}

bool MidiOutput::sendDump(const DumpBuffer& messages, bool tet12) {
    std::unique_lock lock(outputMutex, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    if (!tet12 && &messages != storedDump.get()) *storedDump = messages;
    if (tet12 || !owner.isBypassed()) deliver(messages);
    owner.recordSentTuning();
    return true;
}

bool MidiOutput::sendMtsDump(bool tet12) {
    buildMtsDump(owner.tuningMessageInput(), tet12, *building);
    return sendDump(*building, tet12);
}

bool MidiOutput::sendWaldorfDump(bool tet12) {
    buildWaldorfDump(owner.tuningMessageInput(), tet12, *building);
    return sendDump(*building, tet12);
}

bool MidiOutput::sendStoredDump() {
    std::unique_lock lock(outputMutex, std::try_to_lock);
    return lock.owns_lock() && deliver(*storedDump);
}

bool MidiOutput::sendToOpenPort(const uint8_t* bytes, size_t size) {
    std::unique_lock lock(outputMutex, std::try_to_lock);
    if (!lock.owns_lock() || !portIsOpen()) return false;
    midiOut->sendMessage(bytes, size);
    if (portFailed.exchange(false, std::memory_order_acq_rel)) {
        portFailedHere();
        return false;
    }
    return true;
}

std::vector<SysexMessage> MidiOutput::storedDumpCopy() {
    std::lock_guard lock(outputMutex);
    return storedDump->toVector();
}

} // namespace midiclient
