// The client's road for tuning messages: a hardware port when one is open,
// else the host. Keeps the chosen port, follows it as ports come and go, and
// sends and stores dumps.
// Threads: followMidiOutPort, the dumps and the stored dump run on the audio
// thread; idle and scanPorts on the idle timer, which alone opens and closes
// ports; requestPort and chosenPortName on any thread. outputMutex
// (recursive) guards the port, the scan and the stored dump; the audio thread
// only tries it, never waits for it. A port error met on the audio thread only
// stores its text and stops the port's use: idle shows the alert and closes
// the port.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Libraries/Plugin/VstEventList.h"
#include "midi-client/engine/AtomicPortName.h"
#include "midi-client/engine/DumpMessages.h"
#include "midi-client/engine/MidiOutputOwner.h"
#include "platform/midi/MidiPort.h"

namespace midiclient {

using sorvane::midi::makeRtMidiOutPort;
using sorvane::midi::MidiOutPort;
using sorvane::midi::MidiPortError;

class MidiOutput {
public:
    static constexpr const char* kAlertCaption = "Sorvane MIDI Client";
    using PortFactory = std::function<std::unique_ptr<MidiOutPort>()>;

    // Makes the port object; when the MIDI system is missing there is none
    // (no alert: hasPortObject() tells it) and every dump goes to the host.
    explicit MidiOutput(MidiOutputOwner& owner, const PortFactory& factory = makeRtMidiOutPort);
    ~MidiOutput();
    MidiOutput(const MidiOutput&) = delete;
    MidiOutput& operator=(const MidiOutput&) = delete;

    bool hasPortObject() const { return midiOut != nullptr; }

    // Any thread (state load, editor): the port to use by name, taken by the
    // next idle round that can select it; empty selects none. A newer request
    // replaces an older one.
    void requestPort(const std::string& name);
    // True from the request until its port is chosen, the round that tries it
    // included: whoever sees false finds the chosen name stored.
    bool hasPendingPort() const { return pendingPortName.load() != nullptr || requestInHand.load(); }
    // The chosen port as the editor would show it, and the index of the open
    // port (-1 none); both readable from any thread without the lock.
    std::string chosenPortName() const { return chosenName.load(); }
    // Changes whenever the chosen name is stored again.
    uint32_t chosenPortStamp() const { return chosenName.stamp(); }
    int openPortIndex() const { return openIndex.load(std::memory_order_acquire); }
    // Whether idle rounds have something to follow or hand on: a chosen or
    // requested port, a failed port to close, an alert to show. Any thread.
    bool followsPort() const {
        return portChosen.load(std::memory_order_acquire) || hasPendingPort() ||
               closeWanted.load(std::memory_order_acquire) || portFailed.load(std::memory_order_acquire) ||
               alertState.load(std::memory_order_acquire) != 0;
    }

    // Idle timer: hands a port error's alert to the owner, closes a port that
    // failed, enumerates the ports, opens a requested port and follows the
    // open one when it moved or went away.
    void idle();
    void scanPorts();

    // Audio thread, block step 1: a port that failed outside a send is
    // marked for idle to close. No I/O.
    void followMidiOutPort();
    void setMidiOutPort(int index, const std::string& name);
    void closeMidiOut();

    // Dumps of the current sysex mode / the Waldorf dump. tet12 is for panic and
    // bypass: sent even while bypassed, and the stored dump is kept. The output
    // mutex is only tried: false when it was busy and nothing happened (the
    // caller asks again next block).
    bool sendMtsDump(bool tet12);
    bool sendWaldorfDump(bool tet12);
    // Sends the stored dump again (bypass switched off); false when the mutex
    // was busy or the port failed.
    bool sendStoredDump();
    std::vector<SysexMessage> storedDumpCopy();
    // Stores these messages as the dump and sends them unless bypassed (the
    // mutex only tried, as above). The vector form allocates (tests, editor).
    bool sendDumpMessages(const DumpBuffer& messages) { return sendDump(messages, false); }
    bool sendDumpMessages(const std::vector<SysexMessage>& messages);
    // One message to the open port; false when no port is open, the mutex was
    // busy or the port failed (the caller then hands it to the host).
    bool sendToOpenPort(const uint8_t* bytes, size_t size);
    // The output mutex, only tried: the automatic dump holds it while it reads the tuning.
    std::unique_lock<std::recursive_mutex> tryLockOutput() { return std::unique_lock(outputMutex, std::try_to_lock); }

    // Error report of the port object, on whatever thread met it: stores the
    // text (cut to 255 bytes; a newer error while one waits is dropped) and,
    // when fatal, stops sending to the port. No allocation, no lock.
    void onMidiOutError(const std::string& text, bool fatal);

private:
    bool sendDump(const DumpBuffer& messages, bool tet12);
    void portFailedHere();
    // Port when open, else the host; a failing port is closed and the rest goes to the host.
    bool deliver(const DumpBuffer& messages);
    bool portIsOpen();
    void applyPort(int index, const std::string& name);
    // Idle, under outputMutex.
    void takeRequestedPort();
    void followScannedPorts();
    int findScanned(const std::string& name) const;
    bool selectPortByName(const std::string& name);

    MidiOutputOwner& owner;
    std::recursive_mutex outputMutex;
    std::unique_ptr<MidiOutPort> midiOut;
    int midiOutPort = -1;
    int lastPortCount = -1;
    std::vector<std::string> scannedPorts;
    bool scanned = false;
    // Fixed storage: the stored dump (under outputMutex) and the one being
    // built (audio thread).
    std::unique_ptr<DumpBuffer> storedDump = std::make_unique<DumpBuffer>();
    std::unique_ptr<DumpBuffer> building = std::make_unique<DumpBuffer>();
    std::atomic<std::string*> pendingPortName{nullptr};
    std::atomic<bool> requestInHand{false}; // an idle round holds the request taken out
    AtomicPortName chosenName;
    std::atomic<int> openIndex{-1};
    std::atomic<bool> portChosen{false}; // midiOutPort >= 0 as idle last left it
    std::atomic<bool> portFailed{false};
    // A failed port waits for idle to close it; meanwhile it counts as closed.
    std::atomic<bool> closeWanted{false};
    // The waiting alert's text: 0 none, 1 being written, 2 ready for idle.
    std::atomic<int> alertState{0};
    char alertText[256] = {};
    VstEventList hostList;
};

} // namespace midiclient
