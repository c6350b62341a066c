/*
 * Drives the MIDI client's editor from a script, against a real processing object with a recording
 * host and fake MIDI ports, and compares the result with an expected transcript.
 * clientDriverMain() turns the arguments into Options; run() builds one Run, opens the editor and
 * feeds it the script line by line. words() splits a line, step() carries it out, and mouse, key
 * and menu lines go on to inputStep(). Answers gather in the transcript of Run, while failed
 * checks are counted and decide the exit status. Without a window the frame lives on a manual
 * clock; with one, input goes through XTest in real time.
 */
#include "tools/editor-snapshot/ClientDriver.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Libraries/Editor/OGLFrame.h"
#include "Libraries/Editor/OpenGL/CGLContext.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/TrueType/GuiText.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "Libraries/Widgets/CTagUpdate.h"
#include "Libraries/Widgets/iControl.h"
#include "Libraries/Widgets/nToolTips.h"
#include "Libraries/Editor/FileDialogs.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "midi-client/editor/PlugEd.h"
#include "midi-client/editor/PresetMenuExtras.h"
#include "midi-client/engine/ClientParameters.h"
#include "platform/vst2/AEffect.h"
#include "platform/vst2/VstEvents.h"
#include "midi-client/plug/Plug.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/Clock.h"
#include "platform/gui/PngImage.h"
#include "platform/gui/x11/ModalSession.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/vst3/EmbeddedResources.h"
#include "tests/harness/fake_midi/FakeMidi.h"
#include "tools/editor-snapshot/DriverPoints.h"
#include "tools/editor-snapshot/DriverSession.h"
#include "tools/editor-snapshot/DriverWindow.h"
#include "tools/editor-snapshot/Usage.h"
#include "tools/editor-snapshot/WindowMode.h"
#include "tools/script-input/InputLines.h"
#include "tools/script-input/ScriptWords.h"
#include "tools/script-input/WindowInput.h"

using namespace VSTGUI;

namespace {

// The paths are empty when not asked for. A window excludes both gl and any scale but 1, which
// clientDriverMain() checks before run() sees them.
struct Options {
    std::string drive, expect, out;
    bool gl = false, window = false;
    float scale = 1; // the host's content scale
};

// The tuning library of this process, driven as a tuning source would.
class Master {
public:
    // RTLD_NOW resolves the library's symbols at load, so a broken library shows at once in ok()
    // and not at some later call. There is no dlclose: the library stays loaded after this object
    // is gone.
    Master() : lib_(dlopen(SORVANE_DRIVER_LIBRARY_FILE, RTLD_NOW)) {}
    bool ok() const { return lib_; }
    template <class F>
    F fn(const char* name) const {
        // Looked up by name at each call. The cast checks nothing, so the type F given by the
        // caller must match the exported function exactly.
        return reinterpret_cast<F>(dlsym(lib_, name));
    }
    // A Scala scale from key 60 (middle C); false when the file does not read.
    bool publish(const std::string& path, std::string& why) {
        // The file is read in full before the library is touched, so a scale that does not read
        // leaves the earlier tuning in force.
        std::vector<double> steps; // ratios of steps 1..n, the last the period
        if (!readScl(path, steps, why)) return false;
        fn<void (*)()>("Sorvane_DeregisterMaster")();
        fn<bool (*)(void*)>("Sorvane_RegisterMaster")(nullptr);
        const int n = int(steps.size());
        double table[128];
        for (int k = 0; k < 128; ++k) {
            // Division in C++ rounds toward zero, so keys below 60 are shifted by n - 1 first to
            // round down, which keeps step within 0..n-1. With 12 steps, key 59 has d = -1: octave
            // is (-1 - 11) / 12 = -1 and step is -1 + 12 = 11.
            const int d = k - 60, octave = (d >= 0 ? d : d - n + 1) / n, step = d - octave * n;
            // Step 0 is the octave's own start and is not in the file, hence the 1.0; step s is at
            // index s - 1. With twelve equal steps, key 69 gives octave 0 and step 9, so
            // 261.6255653 times 2^(9/12), about 440 Hz.
            table[k] = 261.6255653 * std::pow(steps.back(), octave) * (step == 0 ? 1.0 : steps[size_t(step - 1)]);
        }
        fn<void (*)(const double*)>("Sorvane_SetNoteTunings")(table);
        // Kept for save(), which writes this copy and does not ask the library.
        std::copy(table, table + 128, published);
        fn<void (*)(uint8_t)>("Sorvane_SetMapSize")(uint8_t(n));
        fn<void (*)(uint8_t)>("Sorvane_SetMapStartKey")(60);
        fn<void (*)(double)>("Sorvane_SetPeriodRatio")(steps.back());
        // Publishing also ends a bypass left on by an earlier script line.
        fn<void (*)(bool)>("Sorvane_SetMasterBypassed")(false);
        return true;
    }
    void bypass(bool on) { fn<void (*)(bool)>("Sorvane_SetMasterBypassed")(on); }
    void name(const std::string& text) { fn<void (*)(const char*)>("Sorvane_SetScaleName")(text.c_str()); }
    // The last published table, one frequency a line.
    bool save(const std::string& path) const {
        std::ofstream out(path);
        char line[40];
        for (double hz : published) {
            // 17 significant digits are enough to read back exactly the same double, so a saved
            // table can be compared without rounding error.
            std::snprintf(line, sizeof line, "%.17g\n", hz);
            out << line;
        }
        // The flush comes before the test so that a write failing late, as on a full disk, still
        // counts as a failure.
        return bool(out.flush());
    }
    // All zero until the first publish; save() before that writes 128 lines of 0. A later none()
    // does not clear it.
    double published[128] = {};
    void none() { fn<void (*)()>("Sorvane_DeregisterMaster")(); }

private:
    // Fills steps with the ratios in file order. On failure why holds the reason, and steps may
    // already hold the values read before the bad one, so the caller must not use it.
    static bool readScl(const std::string& path, std::vector<double>& steps, std::string& why) {
        std::ifstream in(path);
        if (!in) {
            why = "cannot read " + path;
            return false;
        }
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            if (!l.empty() && l[0] != '!') lines.push_back(l);
        if (lines.size() < 2) {
            why = path + ": not a scale";
            return false;
        }
        const int count = std::atoi(lines[1].c_str());
        for (int i = 0; i < count && size_t(i + 2) < lines.size(); ++i) {
            const std::string& v = lines[size_t(i + 2)];
            const size_t start = v.find_first_not_of(" \t");
            const std::string t = start == std::string::npos ? "" : v.substr(start);
            double r = 0;
            // A point means cents, a slash a ratio, and a bare number is a ratio over 1. So
            // "701.955" gives 2^(701.955/1200), about 1.5, "3/2" gives 3 / 2 = 1.5, since atof
            // stops at the slash, and "2" gives 2.
            if (t.find('.') != std::string::npos && t.find('/') == std::string::npos)
                r = std::pow(2.0, std::atof(t.c_str()) / 1200.0);
            else if (const size_t slash = t.find('/'); slash != std::string::npos)
                r = std::atof(t.c_str()) / std::atof(t.c_str() + slash + 1);
            else r = std::atof(t.c_str());
            // Written as a negation so that NaN, as from "0/0", is refused together with zero and
            // negative ratios.
            if (!(r > 0)) {
                why = path + ": bad step " + t;
                return false;
            }
            steps.push_back(r);
        }
        // The loop above ends early when the file runs out of lines, so a short file is caught
        // here. The check for count < 1 also guarantees publish() a last step to use as the period
        // and a nonzero divisor.
        if (int(steps.size()) != count || count < 1) {
            why = path + ": " + std::to_string(steps.size()) + " of " + std::to_string(count) + " steps";
            return false;
        }
        return true;
    }
    void* lib_;
};

// Answers the editor's questions about ports from the fake MIDI system, through one output port
// that it makes and keeps just for asking. Port changes made by the script's "ports" line go to
// that same system.
class FakePorts : public MidiPortSource {
public:
    explicit FakePorts(sorvane::test::FakeMidiSystem& midi) : port_(midi.makeOutPort()) {}
    unsigned int getPortCount() override { return port_->portCount(); }
    std::string getPortName(unsigned int i) override { return port_->portName(i); }

private:
    std::unique_ptr<sorvane::midi::MidiOutPort> port_;
};

// The portsMaker lambda in run() captures nothing and reaches the fake system through this
// pointer. It must be set before the editor asks for ports, and is cleared once the Plug is gone.
sorvane::test::FakeMidiSystem* gMidi = nullptr;

// The MIDI events the processing object hands to the host, "B0 7B 00".
std::vector<std::string> gHostMidi;

// Stands in for the host's callback: it gives its version, records MIDI events as text in
// gHostMidi and answers 0 to all other requests.
intptr_t recordingHost(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    if (opcode == audioMasterVersion) return 2400;
    if (opcode != audioMasterProcessEvents || !ptr) return 0;
    const auto* events = static_cast<const VstEvents*>(ptr);
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const VstEvent* e = eventArray(events)[i]; // the list runs past its two declared slots
        if (!e || e->type != kVstMidiType) continue;
        const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
        // Masking with 0xFF matters where char is signed: the byte B0 would otherwise widen to a
        // negative int and print as FFFFFFB0. Three masked bytes take 8 characters, well within
        // the buffer.
        char text[16];
        std::snprintf(text, sizeof text, "%02X %02X %02X", m->midiData[0] & 0xFF, m->midiData[1] & 0xFF,
                      m->midiData[2] & 0xFF);
        gHostMidi.emplace_back(text);
    }
    return 1;
}

// The client's layout, preference definitions and settings, registered ahead
// of the resources this tool carries for the other editors.
std::string gTexts[3];
// The order must match that of the files in registerResources(), which fills entry i from file i.
// The data pointers lead into gTexts, so those strings must not change once registered.
sorvane::EmbeddedResource gResources[3] = {{"ui", "xml", nullptr, 0},
                                           {"defaults", "json", nullptr, 0},
                                           {"uisettings", "json", nullptr, 0}};

bool registerResources() {
    const char* files[3] = {SORVANE_CLIENT_UI_FILE, SORVANE_CLIENT_DEFAULTS_FILE, SORVANE_CLIENT_UISETTINGS_FILE};
    for (int i = 0; i < 3; ++i) {
        std::ifstream in(files[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "editor_snapshot: cannot read %s\n", files[i]);
            return false;
        }
        gTexts[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        gResources[i].data = reinterpret_cast<const unsigned char*>(gTexts[i].c_str());
        gResources[i].size = gTexts[i].size();
    }
    // Static, so the registration happens once and lasts beyond this call. It is reached only when
    // all three files have been read.
    static sorvane::EmbeddedResources::Registrar registrar(gResources, 3);
    return true;
}

CFrame* glFrameFactory(VGEditor* editor, const CRect& r, void* parent, int flag) {
    return createGLFrame(static_cast<VSTGUIEditorInterface*>(editor), editor, r, parent, flag);
}

// Everything one script run shares. Members are destroyed in reverse order, so the Plug goes
// before the fake MIDI system its ports come from, and the menus before the transcript they refer
// to.
struct Run {
    sorvane::test::FakeMidiSystem midi;
    Master master;
    std::unique_ptr<midiclient::Plug> plug;
    midiclient::PlugEd* editor = nullptr;
    CFrame* frame = nullptr;
    ManualClock clock{1000};
    zdriver::Transcript transcript;
    zdriver::DriverMenus menus{transcript};
    std::string folder; // of the script, with its slash
    // Counts checks and file operations that failed without stopping the script; run() turns a
    // nonzero count into exit status 1.
    int failures = 0;
    bool resumed = false;
    // --window: the stand-in host window, XTest's connection and the input
    // target; headless the input goes straight to the frame's handlers.
    SnapshotWindow* window = nullptr;
    Display* input = nullptr;
    scriptinput::WindowTarget* windowInput = nullptr;
    // Used when windowInput is null; inputStep() picks between the two by that pointer.
    scriptinput::InputTarget headless;

    // One block of the processing object; the host's events as one line.
    std::string block() {
        // The processing object is started by the first "block" line and not at opening, so a
        // script that runs no block leaves it unstarted.
        if (!resumed) {
            plug->setSampleRate(48000.f);
            plug->resume();
            resumed = true;
        }
        // Cleared here, so events the object sent between blocks are dropped and the line shows
        // just what this block produced. The input is 64 samples of silence, one buffer serving
        // both channels.
        gHostMidi.clear();
        std::vector<float> in(64, 0.f), l(64), r(64);
        float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {l.data(), r.data()};
        plug->processReplacing(ins, outs, 64);
        std::string out = "block";
        if (gHostMidi.empty()) out += " none";
        for (const std::string& m : gHostMidi) out += " | " + m;
        return out;
    }
    std::string presetMenuTail() {
        CPresetSubMenu* menu = editor->getPresetMenu();
        if (!menu) return "presetmenu none";
        const int trailing = editor->getFixedPresetEntries();
        std::string out = "presetmenu " + std::to_string(trailing);
        // Takes the last entries of the menu by counting back from its end; the max keeps the
        // index from going negative when the menu holds fewer entries than the editor claims.
        for (long i = std::max(0L, menu->getNbEntries() - trailing); i < menu->getNbEntries(); ++i)
            out += std::string(" | ") + menu->getEntry(i);
        return out;
    }

    // In a window: what the X server sent, dispatched (XTest's requests first).
    void pump(bool draw) {
        // The order inside a round matters: the sync on the input connection makes the server
        // handle the faked input first, then the sync on the editor's connection collects the
        // events that came of it, and only then are they dispatched. Several rounds let an event
        // that causes further events play out.
        for (int i = 0; i < 5; ++i) {
            if (input) XSync(input, False);
            if (Display* ui = x11::X11Display::get()) XSync(ui, False);
            x11::X11Display::dispatchPending();
            if (draw) editor->idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // One step of the host's loop. Nearly every script line that changes something ends with it,
    // so that the next line sees the editor after its idle work.
    void tick() {
        clock.advance(40);
        plug->idle();
        if (window) {
            // As a host's loop runs it: window events, then the editor's idle
            // with its drawing, late enough on the real clock that the idle
            // work (30 runs a second) runs each tick, as it does headless.
            pump(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(34));
            editor->idle();
            return;
        }
        editor->doIdleStuff();
        // OpenGL is stepped by hand in this tool, so without this call an OpenGL frame would not
        // draw on a tick.
        if (auto* gl = dynamic_cast<OGLFrame*>(frame); gl && gl->render) gl->render->stepFrame();
    }
    int tagOf(const std::string& name) const {
        // A name from the dictionary wins; otherwise text starting with a digit is read as the tag
        // number itself, and anything else gives -1. Callers treat a negative tag as an unreadable
        // line.
        const int32_t t = TagDictionary::instance().indexOf(name.c_str());
        return t >= 0 ? t : (std::isdigit(static_cast<unsigned char>(name[0])) ? std::atoi(name.c_str()) : -1);
    }
    // The way back from tagOf(). A tag without a name prints as its number, so the transcript
    // still shows it in a form a script can use.
    std::string nameOf(int tag) const {
        const int at = TagDictionary::instance().positionOfValue(tag);
        const char* n = at >= 0 ? TagDictionary::instance().nameAt(at) : nullptr;
        return n ? n : std::to_string(tag);
    }
    bool writePng(const std::string& path) {
        if (window) {
            tick();
            return window->writePng(frame, path);
        }
        const CRect& size = frame->getViewSize();
        std::unique_ptr<CBitmap> target;
        if (auto* f = dynamic_cast<OGLFrame*>(frame); f && f->render) {
            // Drawn just before it is read back, so the picture holds the present state and not
            // that of the last tick.
            f->render->stepFrame();
            const CRect r = f->render->getViewSize();
            target = std::make_unique<CBitmap>(int(r.getWidth()), int(r.getHeight()));
            if (!f->render->readBack(*target)) return false;
        } else {
            // At the frame's pixel scale, as its window would show it.
            const float scale = frame->getPixelScale();
            // Adding 0.5 rounds to the nearest pixel: a width of 301 at scale 1.5 is 451.5 and
            // gives 452.
            target = std::make_unique<CBitmap>(int(size.getWidth() * scale + 0.5f),
                                               int(size.getHeight() * scale + 0.5f));
            std::lock_guard<ViewLock> lock(frame->viewLock());
            frame->renderToDIB(*target, scale);
        }
        const PngImage img = PngImage::fromPremultipliedBGRA(target->getPixels(), target->getWidth(),
                                                             target->getHeight(), target->getStride());
        std::string err;
        if (!writePngFile(path, img, &err)) {
            std::fprintf(stderr, "editor_snapshot: %s\n", err.c_str());
            return false;
        }
        return true;
    }
    // The tags of the controls no hidden page hides, in order, by name.
    std::string visible() {
        std::lock_guard<ViewLock> lock(frame->viewLock());
        // A set gives tag order whatever the order of the controls, and names a tag once even when
        // several controls share it.
        std::set<int> tags;
        for (int i = 0; i < editor->numControls(); ++i) {
            const CView* v = editor->getControl(i);
            // A wrapper stands for another control, so the search for hidden pages must start from
            // the control inside it. When that is not a view, v becomes null and the control
            // counts as not shown.
            if (auto* w = dynamic_cast<const iControlWrapper*>(v)) v = dynamic_cast<const CView*>(w->getControl());
            bool shown = v != nullptr;
            // One hidden container anywhere above the control is enough to hide it, so the walk
            // goes up through all parents and stops at the first.
            for (const CView* p = v; p && shown; p = p->getParentView())
                if (auto* c = dynamic_cast<const CGViewContainer*>(p); c && c->isHidden()) shown = false;
            if (shown && editor->getTag(i) >= 0) tags.insert(editor->getTag(i));
        }
        std::string out = "visible";
        for (int t : tags) out += " " + nameOf(t);
        return out;
    }
    std::string status() {
        std::lock_guard<ViewLock> lock(frame->viewLock());
        const midiclient::StatusLine* line = editor->status().line();
        if (!line) return "status none";
        char colour[16];
        // The mask drops the top byte, leaving six hex digits for the colour.
        std::snprintf(colour, sizeof colour, "%06X", unsigned(line->getColour() & 0xFFFFFF));
        return std::string(line->getTipText()) + " " + colour;
    }
};

// Splits at white space, with double quotes holding a word together: master name "My scale" gives
// three words. The parts of a quoted word are joined by single spaces, so a longer run of blanks
// inside it shrinks to one.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) {
        if (w[0] == '"') {
            std::string rest = w;
            // The size test keeps a lone opening quote from counting as its own closing quote, as
            // in a word that starts with a blank.
            while (rest.size() < 2 || rest.back() != '"') {
                std::string more;
                if (!(in >> more)) break;
                rest += " " + more;
            }
            w = rest.size() >= 2 ? rest.substr(1, rest.size() - 2) : rest;
        }
        out.push_back(w);
    }
    return out;
}

// The shared input lines (press, move, release, dblclick, wheel, key, type,
// wait, menu) and click T: straight to the frame's handlers, or through XTest
// in a window. False with the reason on stderr.
bool inputStep(Run& r, const std::vector<std::string>& w) {
    std::string error;
    const std::string& op = w[0];
    if (op == "click") {
        long tag = -1;
        if (w.size() < 2 || !zdriver::tagOf(w[1], tag)) {
            std::fprintf(stderr, "editor_snapshot: click T [right] [mods]\n");
            return false;
        }
        bool ok = true;
        // The words after the tag add the button and modifier keys to the left button that is the
        // default; an unknown one clears ok.
        const long buttons = scriptinput::modifiers(w, 2, kLButton, ok);
        CControl* c = nullptr;
        {
            // The lock covers just the search for the control. It is released before the mouse
            // handlers run.
            std::lock_guard<ViewLock> lock(r.frame->viewLock());
            c = zdriver::controlWithTag(r.frame, tag);
        }
        if (!ok || !c) {
            std::fprintf(stderr, "editor_snapshot: %s\n", ok ? ("no control of tag " + w[1]).c_str() : "unknown modifier");
            return false;
        }
        const CRect rect = zdriver::frameRect(c);
        // The click lands in the middle of the control's rectangle, taken in the frame's
        // coordinates.
        const CPoint mid((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        if (r.windowInput) {
            // Through XTest; the release's answer is the click's.
            char x[32], y[32];
            std::snprintf(x, sizeof x, "%g", double(mid.h));
            std::snprintf(y, sizeof y, "%g", double(mid.v));
            std::vector<std::string> press = {"press", x, y}, release = {"release", x, y};
            for (size_t i = 2; i < w.size(); ++i) press.push_back(w[i]);
            // A click is a press and a release, each of which would add its own answer. The press
            // is run with a silent add, which is put back before the release even if the press
            // failed, so the transcript gets one answer per click.
            auto add = r.windowInput->add;
            r.windowInput->add = [](const std::string&) {};
            const bool pressed = scriptinput::runWindowLine(*r.windowInput, press, error) == scriptinput::WindowResult::Done;
            r.windowInput->add = add;
            if (pressed && scriptinput::runWindowLine(*r.windowInput, release, error) == scriptinput::WindowResult::Done)
                return true;
            std::fprintf(stderr, "editor_snapshot: %s\n", error.c_str());
            return false;
        }
        const CPoint p = zdriver::toEvent(r.frame, mid);
        CPoint q = p;
        r.frame->onMouseDown(q, buttons);
        // Set again from p, so the release happens at the place of the press even if the press
        // handler changed its argument.
        q = p;
        const CMouseEventResult result = r.frame->onMouseUp(q, buttons);
        r.transcript.add("= " + std::to_string(int(result)));
        r.tick();
        return true;
    }
    bool done = false;
    if (r.windowInput) {
        const scriptinput::WindowResult res = scriptinput::runWindowLine(*r.windowInput, w, error);
        done = res == scriptinput::WindowResult::Done;
        if (res == scriptinput::WindowResult::Refused) error = "not in a window: " + error;
    } else {
        r.headless.frame = r.frame;
        done = scriptinput::runInputLine(r.headless, w, error) == scriptinput::InputResult::Done;
    }
    if (!done) std::fprintf(stderr, "editor_snapshot: %s\n", error.c_str());
    return done;
}

bool isInputLine(const std::string& op) {
    for (const char* name : {"press", "move", "release", "dblclick", "wheel", "key", "type", "wait", "menu", "click"})
        if (op == name) return true;
    return false;
}

// One script line; false for a line that does not parse.
bool step(Run& r, const std::vector<std::string>& w) {
    // Two kinds of failure: returning false ends the script with exit status 2, while adding to
    // r.failures lets the remaining lines run and gives status 1 at the end.
    const std::string& op = w[0];
    // Reads "name=value", with the value in the parameter's plain units and not normalized. Tags
    // outside 0..kNumParams-1 are refused, since the dictionary also names controls that are not
    // parameters of the Plug.
    auto param = [&](const std::string& assignment, int& tag, float& value) {
        const size_t eq = assignment.find('=');
        if (eq == std::string::npos) return false;
        tag = r.tagOf(assignment.substr(0, eq));
        value = float(std::atof(assignment.c_str() + eq + 1));
        return tag >= 0 && tag < midiclient::kNumParams;
    };
    if (op == "master" && w.size() >= 2) {
        if (w[1] == "publish" && w.size() == 3) {
            std::string why;
            // A path starting with a slash is used as it is; others count from the script's folder
            // and not from the working directory.
            const std::string path = w[2][0] == '/' ? w[2] : r.folder + w[2];
            if (!r.master.publish(path, why)) {
                std::fprintf(stderr, "editor_snapshot: %s\n", why.c_str());
                ++r.failures;
            }
        } else if (w[1] == "name" && w.size() == 3) {
            r.master.name(w[2]);
        } else if (w[1] == "save" && w.size() == 3) {
            if (!r.master.save(w[2][0] == '/' ? w[2] : r.folder + w[2])) ++r.failures;
        } else if (w[1] == "bypass" && w.size() == 3 && (w[2] == "on" || w[2] == "off")) {
            r.master.bypass(w[2] == "on");
        } else if (w[1] == "none" && w.size() == 2) {
            r.master.none();
        } else return false;
        r.tick();
        return true;
    }
    if (op == "ports" && w.size() == 3 && w[1] == "out") {
        std::vector<std::string> names;
        std::istringstream in(w[2]);
        // The names are separated by "|", so a list whose names hold spaces needs quotes around
        // the whole. Empty names are dropped, which makes a list of just "|" mean no ports.
        for (std::string n; std::getline(in, n, '|');)
            if (!n.empty()) names.push_back(n);
        r.midi.setPorts(false, names);
        r.tick();
        return true;
    }
    if (op == "print" && w.size() == 2 && w[1] == "status") {
        r.transcript.add(r.status());
        return true;
    }
    if (op == "print" && w.size() == 2 && w[1] == "visible") {
        r.transcript.add(r.visible());
        return true;
    }
    if (op == "param" && w.size() == 2) {
        int tag = 0;
        float v = 0;
        if (!param(w[1], tag, v)) return false;
        // Takes the route of an automated change, which wants the normalized value, hence the
        // conversion from the plain one.
        r.plug->setParameterAutomated(tag, r.plug->valueToNormalized(tag, v));
        r.tick();
        return true;
    }
    if (op == "expect" && w.size() == 3 && w[1] == "param") {
        int tag = 0;
        float v = 0;
        if (!param(w[2], tag, v)) return false;
        const float got = r.plug->getParameterPlain(tag);
        // Parameters are floats that pass through a normalized form, so a difference of up to
        // 0.001 counts as equal. A mismatch is reported with both values and the script goes on.
        if (std::fabs(got - v) > 1e-3f) {
            std::fprintf(stderr, "editor_snapshot: %s is %g, expected %g\n", r.nameOf(tag).c_str(), got, v);
            ++r.failures;
        }
        return true;
    }
    if (op == "tag" && w.size() == 3) {
        const int tag = r.tagOf(w[1]);
        if (tag < 0) return false;
        // A short-lived control that carries just a tag and a value, so a script can report a
        // change to the editor as a widget would, without going through the mouse.
        CTagUpdate control(tag, float(std::atof(w[2].c_str())));
        {
            std::lock_guard<ViewLock> lock(r.frame->viewLock());
            r.editor->valueChanged(&control);
        }
        r.tick();
        return true;
    }
    if (op == "enter" && w.size() == 3) {
        const int tag = r.tagOf(w[1]);
        if (tag < 0) return false;
        // Hands over the text as typed into a value field; the editor does the parsing, unlike
        // "tag", which passes a number.
        r.editor->setParameterText(tag, w[2].c_str());
        r.tick();
        return true;
    }
    if (op == "tick" && w.size() <= 2) {
        const int n = w.size() == 2 ? std::atoi(w[1].c_str()) : 1;
        for (int i = 0; i < n; ++i) r.tick();
        return true;
    }
    if (op == "panic" && w.size() == 2) {
        VSTGUI::COptionMenu* menu = r.editor->panic().menu();
        if (!menu) return false;
        std::lock_guard<ViewLock> lock(r.frame->viewLock());
        // No tick follows here, so a "block" line straight after shows what the processing object
        // sends before any further idle work.
        menu->setValue(float(std::atoi(w[1].c_str())));
        r.editor->valueChanged(menu);
        return true;
    }
    if (op == "block" && w.size() == 1) {
        r.transcript.add(r.block());
        return true;
    }
    if (op == "preset" && w.size() == 2) {
        CPresetSubMenu* menu = r.editor->getPresetMenu();
        if (!menu) return false;
        {
            std::lock_guard<ViewLock> lock(r.frame->viewLock());
            // The fixed entries at the menu's end depend on the retuning method, so their number
            // is worked out from the parameter's present value. The script counts from the first
            // of them: with 20 menu entries of which 4 are fixed, "preset 1" chooses 20 - 4 + 1 =
            // 17.
            const int trailing = midiclient::trailingPresetEntries(int(std::lround(
                r.plug->getParameterPlain(midiclient::kRetuningMethod))));
            menu->setValue(float(menu->getNbEntries() - trailing + std::atoi(w[1].c_str())));
            r.editor->valueChanged(menu);
        }
        r.tick();
        return true;
    }
    if (op == "dialog" && (w.size() == 2 || w.size() == 3)) {
        // The next save dialogs answer the path (relative to the script), or cancel.
        const bool cancel = w[1] == "cancel";
        const std::string path = cancel ? "" : (w[1][0] == '/' ? w[1] : r.folder + w[1]);
        const bool keepName = w.size() == 3 && w[2] == "default";
        Run* run = &r;
        // The hook outlives this call, so it holds copies of the path and flags and a pointer to
        // the Run. It answers each dialog until another "dialog" line replaces it or run() clears
        // it.
        setDialogAnswerHook([run, cancel, path, keepName](const DialogAsk& ask, std::vector<std::string>& paths) {
            const size_t slash = ask.initialPath.rfind('/');
            const std::string name = slash == std::string::npos ? ask.initialPath : ask.initialPath.substr(slash + 1);
            std::string types;
            for (const VstFileType& t : ask.types) types += std::string(" ") + t.name + " " + t.dosType;
            run->transcript.add("dialog " + ask.title + " | " + name + " |" + types);
            if (cancel) return 0;
            // With "default" the dialog's own suggested file name is added to the path, which must
            // then end with a slash: "out/" and a suggested "A.scl" give "out/A.scl" in the
            // script's folder.
            paths = {keepName ? path + name : path};
            return 1;
        });
        return true;
    }
    if (op == "manual" && w.size() == 3 && w[2] == "system") {
        // From this resources folder, opened by the frame's own help opener.
        midiclient::setManualResources(w[1][0] == '/' ? w[1] : r.folder + w[1]);
        midiclient::setManualOpener(nullptr);
        return true;
    }
    if (op == "manual" && w.size() == 2) {
        // The manual comes from this resources folder and opens through the transcript.
        midiclient::setManualResources(w[1][0] == '/' ? w[1] : r.folder + w[1]);
        Run* run = &r;
        midiclient::setManualOpener([run](const std::string& path) {
            const size_t slash = path.rfind('/');
            // Only the file name goes to the transcript, so the expected text does not depend on
            // where the resources folder lies.
            run->transcript.add("open " + (slash == std::string::npos ? path : path.substr(slash + 1)));
            return true;
        });
        return true;
    }
    if (op == "print" && w.size() == 2 && w[1] == "presetmenu") {
        r.transcript.add(r.presetMenuTail());
        return true;
    }
    if (op == "print" && w.size() == 2 && w[1] == "alerts") {
        std::string out = "alerts";
        // Copied into the text first; then they are shown to a presenter that ignores them, so
        // nothing appears on the screen.
        const auto alerts = Alerts::instance().pending();
        if (alerts.empty()) out += " none";
        for (const auto& a : alerts) out += " | " + a.first + ": " + a.second;
        r.transcript.add(out);
        Alerts::instance().setPresenter([](const std::string&, const std::string&) {});
        Alerts::instance().showPending();
        return true;
    }
    if (op == "print" && w.size() == 3 && w[1] == "tooltip") {
        const int tag = r.tagOf(w[2]);
        if (tag < 0) return false;
        const char* tip = r.editor->tooltipFor(tag);
        r.transcript.add("tooltip " + r.nameOf(tag) + (*tip ? " \"" + std::string(tip) + "\"" : std::string(" none")));
        return true;
    }
    if (op == "print" && w.size() == 2 && w[1] == "strip") {
        // What the help strip shows now.
        nToolTips* strip = r.editor->getToolTipsBar();
        r.transcript.add(!strip ? std::string("strip none") : "strip \"" + std::string(strip->getTipText()) + "\"");
        return true;
    }
    if (op == "print" && w.size() == 2 && w[1] == "window") {
        int width = 0, height = 0;
        if (r.window) {
            r.window->size(width, height);
        } else {
            const CRect& size = r.frame->getViewSize();
            // The frame's size is in its own units; toDevice turns it into pixels, to be
            // comparable with the size of a real window.
            width = r.frame->toDevice(size.getWidth());
            height = r.frame->toDevice(size.getHeight());
        }
        r.transcript.add("window " + std::to_string(width) + "x" + std::to_string(height));
        return true;
    }
    if (isInputLine(op)) return inputStep(r, w);
    if (op == "png" && w.size() == 2) {
        if (!r.writePng(w[1][0] == '/' ? w[1] : r.folder + w[1])) ++r.failures;
        return true;
    }
    return false;
}

// Returns 0 when all went well, 1 for a failed setup, check, picture or comparison, and 2 for a
// script line that could not be read.
int run(const Options& o) {
    if (!registerResources()) return 1;
    installGuiTextRenderer();
    Run r;
    if (!r.master.ok()) {
        std::fprintf(stderr, "editor_snapshot: the tuning library does not load: %s\n", dlerror());
        return 1;
    }
    r.master.fn<void (*)()>("Sorvane_Reinitialize")();
    SnapshotWindow window;
    scriptinput::WindowTarget target;
    std::unique_ptr<scriptinput::WindowMenus> windowMenus;
    // Closes the input connection on every way out, early returns included. It refers to r.input
    // and so sees the value set later; while that is null there is nothing to close.
    struct Closer {
        Display*& d;
        ~Closer() {
            if (d) XCloseDisplay(d);
        }
    } closer{r.input};
    if (o.window) {
        r.input = XOpenDisplay(nullptr);
        if (!r.input) {
            std::fprintf(stderr, "editor_snapshot: --window needs a display (run it under xvfb-run)\n");
            return 1;
        }
        r.window = &window;
        windowMenus = std::make_unique<scriptinput::WindowMenus>([&r](const std::string& l) { r.transcript.add(l); },
                                                                 std::string(), target.pixelScale);
        // Installed before the frame opens, which otherwise brings its own.
        setMenuDriver(windowMenus.get());
        // A popup nobody answers ends as a cancel instead of hanging the run.
        x11::ModalSession::setDeadlineForTests(std::chrono::milliseconds(4000));
        // The window's idle shows alerts: into the transcript, not onto the screen.
        Alerts::instance().setPresenter([&r](const std::string& caption, const std::string& text) {
            r.transcript.add("alert \"" + caption + "\" \"" + text + "\"");
        });
    }
    gMidi = &r.midi;
    midiclient::PlugEd::install();
    midiclient::PlugEd::portsMaker = [] { return std::unique_ptr<MidiPortSource>(std::make_unique<FakePorts>(*gMidi)); };
    // The Plug gets its output ports from the same fake system that the editor lists, so a "ports"
    // line changes both sides together.
    r.plug = std::make_unique<midiclient::Plug>(&recordingHost, nullptr, [&r] { return r.midi.makeOutPort(); });
    r.editor = dynamic_cast<midiclient::PlugEd*>(r.plug->clientEditor());
    if (!r.editor) {
        std::fprintf(stderr, "editor_snapshot: the Plug made no editor\n");
        return 1;
    }
    if (o.gl) {
        // These hooks must be in place before open(), because that is where the editor makes its
        // frame.
        OpenGLView::setManualStepping(true);
        VGEditor::frameFactoryHook = glFrameFactory;
        drawBitmapHook = glDrawBitmapHook;
        openGLEnabled = true;
    }
    if (o.window) {
        ERect* rect = nullptr;
        r.editor->getRect(&rect);
        std::string why;
        // The window is made first, at the size the editor asks for, because open() needs it as
        // the parent.
        if (!window.open(rect ? rect->right - rect->left : 1, rect ? rect->bottom - rect->top : 1, why)) {
            std::fprintf(stderr, "editor_snapshot: %s\n", why.c_str());
            return 1;
        }
        VGEditor::frameFactoryHook = zdriver::windowFrameFactory;
    }
    r.editor->open(o.window ? window.parent() : nullptr);
    r.frame = r.editor->getFrame();
    if (!r.frame) {
        std::fprintf(stderr, "editor_snapshot: the editor did not open\n");
        return 1;
    }
    // As a host that sets its content scale before it attaches the view.
    if (o.scale != 1) r.editor->setZoom(o.scale);
    if (o.window) {
        // The window runs on the real clock, as a host's does.
        window.fitTo(r.frame);
        window.run(r.frame, [&r] { r.editor->idle(); });
        int x = 0, y = 0;
        // Asked for only after the window has been fitted and set running. XTest works in screen
        // positions, so target needs the frame's origin to place the script's points.
        zdriver::frameOrigin(r.input, r.frame, x, y);
        target.input = r.input;
        target.left = x;
        target.top = y;
        target.answers = zdriver::windowAnswers();
        target.menus = windowMenus.get();
        // Script points may name a control, so they are read against the live frame under its
        // lock; next tells the caller at which word to go on.
        target.point = [&r](const std::vector<std::string>& w, size_t at, double& px, double& py, size_t& next,
                            std::string& e) {
            CPoint p;
            std::lock_guard<ViewLock> lock(r.frame->viewLock());
            if (!zdriver::readPoint(r.frame, w, at, p, next, e)) return false;
            px = p.h;
            py = p.v;
            return true;
        };
        target.pump = [&r](bool draw) { r.pump(draw); };
        target.observe = [] {};
        target.add = [&r](const std::string& l) { r.transcript.add(l); };
        r.windowInput = &target;
    } else {
        // The frame and the input lines share one clock that moves only when told to, so the
        // result of a headless run does not depend on the machine's speed.
        r.frame->setClock(&r.clock);
        r.headless.clock = &r.clock;
        r.headless.point = [&r](const std::vector<std::string>& w, size_t at, CPoint& p, size_t& next, std::string& e) {
            std::lock_guard<ViewLock> lock(r.frame->viewLock());
            return zdriver::readPoint(r.frame, w, at, p, next, e);
        };
        r.headless.pass = [&r] { r.tick(); };
        r.headless.observe = [] {};
        r.headless.add = [&r](const std::string& l) { r.transcript.add(l); };
        // Queued ahead of time: a "menu" line stores the answer, and the menu that opens later
        // takes it from r.menus.
        r.headless.menuAnswer = [&r](const std::vector<long>& p, long) { r.menus.answers.push_back(p); };
        setMenuDriver(&r.menus);
    }
    if (o.gl && !dynamic_cast<OGLFrame*>(r.frame)) std::fprintf(stderr, "editor_snapshot: OpenGL unavailable, drawn in software\n");
    // Two rounds of idle work before the first line, so a script, or a plain --out picture, starts
    // from an editor that has already run.
    r.tick();
    r.tick();
    int status = 0;
    if (!o.drive.empty()) {
        std::ifstream in(o.drive);
        if (!in) {
            std::fprintf(stderr, "editor_snapshot: cannot read %s\n", o.drive.c_str());
            status = 1;
        }
        const size_t slash = o.drive.rfind('/');
        r.folder = slash == std::string::npos ? "" : o.drive.substr(0, slash + 1);
        int number = 0;
        for (std::string line; status == 0 && std::getline(in, line);) {
            ++number;
            // The comment is cut off before the quotes are looked at, so a "#" ends the line even
            // inside a quoted word.
            const size_t hash = line.find('#');
            const std::vector<std::string> w = words(hash == std::string::npos ? line : line.substr(0, hash));
            if (w.empty()) continue;
            if (!step(r, w)) {
                std::fprintf(stderr, "editor_snapshot: %s:%d: cannot read \"%s\"\n", o.drive.c_str(), number,
                             line.c_str());
                status = 2;
            }
        }
    }
    if (r.windowInput) scriptinput::releaseWindowInput(target);
    // The later steps run only while the status is 0, so the first failure is the one reported.
    // The picture comes before the comparison, and anything its tick adds to the transcript is
    // compared too.
    if (status == 0 && r.failures) status = 1;
    if (status == 0 && !o.out.empty() && !r.writePng(o.out)) status = 1;
    if (status == 0 && !o.expect.empty()) {
        std::ifstream in(o.expect);
        std::vector<std::string> want;
        for (std::string l; std::getline(in, l);) want.push_back(l);
        // A file read to its end has eof set; one that could not be opened does not, so a missing
        // file counts as a difference even when the transcript is empty.
        if (!in.eof() || want != r.transcript.lines) {
            std::fprintf(stderr, "editor_snapshot: transcript differs from %s\n", o.expect.c_str());
            status = 1;
        }
    }
    // The hooks hold pointers into r and must be gone before it is. The editor is closed while its
    // Plug still exists, and the Plug is destroyed before gMidi is cleared.
    setDialogAnswerHook(nullptr);
    midiclient::setManualOpener(nullptr);
    r.editor->close();
    r.windowInput = nullptr;
    setMenuDriver(nullptr);
    x11::ModalSession::setDeadlineForTests(std::chrono::milliseconds(0));
    if (o.window) Alerts::instance().setPresenter(nullptr);
    VGEditor::frameFactoryHook = nullptr;
    r.plug.reset();
    gMidi = nullptr;
    return status;
}

} // namespace

bool wantsClientDriver(int argc, char** argv) {
    // Stops one short of the end because the option needs a value after it; a final "--editor" is
    // not a match.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--editor") == 0 && std::strcmp(argv[i + 1], "client") == 0) return true;
    return false;
}

int clientDriverMain(int argc, char** argv, const WindowOptions& window) {
    // The window runs the script; it is not held or announced.
    if (window.printWindow || window.holdMs) return usageError();
    Options o;
    // The window options arrive already parsed, and argv must come without them, since the loop
    // below takes an option it does not know as a usage error.
    o.window = window.window;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Null for the last argument, so an option that lacks its value falls through to the usage
        // error.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--editor" && v && std::strcmp(v, "client") == 0) ++i;
        else if (a == "--drive" && v) o.drive = argv[++i];
        else if (a == "--expect" && v) o.expect = argv[++i];
        else if (a == "--out" && v) o.out = argv[++i];
        else if (a == "--backend" && v && (std::strcmp(v, "sw") == 0 || std::strcmp(v, "gl") == 0)) {
            o.gl = std::strcmp(v, "gl") == 0;
            ++i;
        } else if (a == "--scale" && v && std::atof(v) >= 0.5 && std::atof(v) <= 4.0) {
            o.scale = float(std::atof(v));
            ++i;
        } else return usageError();
    }
    // An expected transcript makes sense only with a script to produce one.
    if (!o.expect.empty() && o.drive.empty()) return usageError();
    if (o.window && (o.gl || o.scale != 1)) {
        std::fprintf(stderr, "editor_snapshot: --editor client --window draws in software at scale 1\n");
        return 2;
    }
    return run(o);
}
