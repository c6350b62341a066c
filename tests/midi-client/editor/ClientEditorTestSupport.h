// What the client editor's tests share: the built tuning library with a
// master published in this process, a processing object with its editor on
// a headless frame and the in-memory MIDI system, a recording host, and the
// view-tree queries (visible tags, the method menu).
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Libraries/Widgets/CGViewContainer.h"
#include "Libraries/Widgets/MidiPortSource.h"
#include "Libraries/Widgets/iControl.h"
#include "tests/harness/fake_midi/FakeMidi.h"
#include "midi-client/editor/PlugEd.h"
#include "midi-client/engine/LibraryBinding.h"
#include "midi-client/plug/Plug.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/Clock.h"
#include "platform/gui/COptionMenu.h"
#include "platform/vst2/AEffect.h"
#include "platform/vst2/VstEvents.h"

namespace clienteditortest {

using midiclient::Plug;
using midiclient::PlugEd;

// The built library, opened once per process; its master side is driven
// through the raw entry points, as a tuning source in this process would.
class Master {
public:
    static Master& instance() {
        static Master m;
        return m;
    }
    bool ok() const { return lib_ != nullptr; }
    template <class F>
    F fn(const char* name) const {
        return reinterpret_cast<F>(dlsym(lib_, name));
    }
    void reset() { fn<void (*)()>("Sorvane_Reinitialize")(); }
    // An equal division of the octave from key 60 over size keys.
    void publishEdo(int steps, int start = 60, int size = -1) {
        fn<void (*)()>("Sorvane_DeregisterMaster")();
        fn<bool (*)(void*)>("Sorvane_RegisterMaster")(nullptr);
        double table[128];
        for (int k = 0; k < 128; ++k) table[k] = 261.6255653 * std::pow(2.0, (k - 60) / double(steps));
        fn<void (*)(const double*)>("Sorvane_SetNoteTunings")(table);
        fn<void (*)(uint8_t)>("Sorvane_SetMapSize")(uint8_t(size < 0 ? steps : size));
        fn<void (*)(uint8_t)>("Sorvane_SetMapStartKey")(uint8_t(start));
        fn<void (*)(double)>("Sorvane_SetPeriodRatio")(2.0);
        bypass(false);
    }
    void bypass(bool on) { fn<void (*)(bool)>("Sorvane_SetMasterBypassed")(on); }
    void none() { fn<void (*)()>("Sorvane_DeregisterMaster")(); }

private:
    Master() : lib_(dlopen(SORVANE_LIBRARY_FILE, RTLD_NOW)) {}
    void* lib_;
};

// Host calls of one processing object: edit gestures by parameter.
struct HostRecord {
    std::vector<std::pair<int32_t, int>> gestures; // (opcode, index)
    std::vector<std::string> midi;                  // events handed to the host, "B0 7B 00"
};
inline HostRecord* gHost = nullptr;

inline intptr_t recordingHost(AEffect*, int32_t opcode, int32_t index, intptr_t, void* ptr, float) {
    if (opcode == audioMasterVersion) return 2400;
    if (gHost && (opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit))
        gHost->gestures.emplace_back(opcode, index);
    if (gHost && opcode == audioMasterProcessEvents && ptr) {
        const auto* events = static_cast<const VstEvents*>(ptr);
        for (int32_t i = 0; i < events->numEvents; ++i) {
            const VstEvent* e = eventArray(events)[i]; // the list runs past its two declared slots
            if (!e || e->type != kVstMidiType) continue;
            const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
            char text[16];
            std::snprintf(text, sizeof text, "%02X %02X %02X", m->midiData[0] & 0xFF, m->midiData[1] & 0xFF,
                          m->midiData[2] & 0xFF);
            gHost->midi.emplace_back(text);
        }
        return 1;
    }
    return 0;
}

// The in-memory MIDI system's output ports as the port menu lists them.
class FakePorts : public MidiPortSource {
public:
    explicit FakePorts(sorvane::test::FakeMidiSystem& midi) : port_(midi.makeOutPort()) {}
    unsigned int getPortCount() override { return port_->portCount(); }
    std::string getPortName(unsigned int i) override { return port_->portName(i); }

private:
    std::unique_ptr<sorvane::midi::MidiOutPort> port_;
};

inline sorvane::test::FakeMidiSystem* gMidi = nullptr;

// A processing object bound to a library file (none: no library), whose
// editor and output use the in-memory MIDI system.
struct EditedClient {
    // midiMissing: the MIDI system cannot start, for the output and the menu alike.
    explicit EditedClient(const char* libraryFile = "/nonexistent/libsorvane.so", bool midiMissing = false) {
        gMidi = &midi;
        if (midiMissing) midi.failNextConstructor();
        PlugEd::install();
        PlugEd::portsMaker = [] { return std::unique_ptr<MidiPortSource>(std::make_unique<FakePorts>(*gMidi)); };
        if (midiMissing)
            PlugEd::portsMaker = []() -> std::unique_ptr<MidiPortSource> {
                throw sorvane::midi::MidiPortError("MidiOutAlsa::initialize: error creating ALSA sequencer client object.");
            };
        binding.loadFile(libraryFile);
        plug = std::make_unique<Plug>(&recordingHost, &binding, [this] { return midi.makeOutPort(); });
        editor = dynamic_cast<PlugEd*>(plug->clientEditor());
    }
    ~EditedClient() {
        plug.reset();
        gMidi = nullptr;
    }
    void openHeadless() {
        editor->open(nullptr);
        if (VSTGUI::CFrame* f = editor->getFrame()) f->setClock(&clock);
        idle();
    }
    // One idle tick of the editor (and the processing object's idle round).
    void idle() {
        clock.advance(40);
        plug->idle();
        editor->doIdleStuff();
    }
    void setPlain(int32_t tag, float plain) { plug->setParameterAutomated(tag, plug->valueToNormalized(tag, plain)); }
    float plain(int32_t tag) { return plug->getParameterPlain(tag); }

    sorvane::test::FakeMidiSystem midi;
    midiclient::LibraryBinding binding;
    std::unique_ptr<Plug> plug;
    PlugEd* editor = nullptr;
    VSTGUI::ManualClock clock{0};
};

// Whether no container above the view is hidden.
inline bool shown(const VSTGUI::CView* v) {
    for (; v; v = v->getParentView())
        if (auto* c = dynamic_cast<const CGViewContainer*>(v); c && c->isHidden()) return false;
    return true;
}

// The tags of the visible controls of the editor, below kGUIFrame's parameters and GUI tags.
inline std::set<int> visibleTags(PlugEd& ed) {
    std::set<int> out;
    for (int i = 0; i < ed.numControls(); ++i) {
        const VSTGUI::CView* v = ed.getControl(i);
        // Pages and slots stand in the list through a wrapper outside the tree.
        if (auto* w = dynamic_cast<const iControlWrapper*>(v)) v = dynamic_cast<const VSTGUI::CView*>(w->getControl());
        if (v && shown(v) && ed.getTag(i) >= 0) out.insert(ed.getTag(i));
    }
    return out;
}

// The first option menu of a tag (null when none).
inline VSTGUI::COptionMenu* menuOf(PlugEd& ed, int tag) {
    for (int i = ed.findTag(tag, -1); i >= 0; i = ed.findTag(tag, i))
        if (auto* m = dynamic_cast<VSTGUI::COptionMenu*>(ed.getControl(i))) return m;
    return nullptr;
}

} // namespace clienteditortest
