// sorvane-gui-host: shows a bundle's editor as a Linux VST3 host does, in a
// top-level X window of its own, attached by the window's id and driven by the
// test host's run loop. Logs every component-handler call and resize request
// with the thread it came on ("ui" is this, the host's UI thread).
//   sorvane-gui-host BUNDLE [--log FILE] [--screenshot FILE.png] [--hold S]
//                    [--scale F] [--cycles N] [--print-window]
//                    [--events FILE [--events-when FILE]] [--save-state FILE] [--state FILE]
// --cycles opens and closes the editor N times (a fresh view and window each
// time); the screenshot and the hold belong to the last opening. A hold ends
// early, logging "closed", when someone else destroys the window.
// --events feeds the MIDI event text of tests/hosts (OFFSET HEX ..., offsets
// in samples at 48 kHz or with "s"/"ms") to the module's MIDI input, one
// 512-sample block per run-loop turn while the last opening is up: notes as
// events, controllers and pitch bend through the controller's MIDI mapping.
// With --events-when the first block waits until that file exists (a test
// acting on the window creates it), so offsets count from then. The log gets
// "events played" after the block of the last message, and "sound on" and
// "sound off" when the outputs start and stop carrying anything.
// --state loads a saved state (what --save-state writes, or the plain JSON
// text) into the component before the editor opens.
// --save-state writes the component's state after the editor closed.
// Exit 0 shown (and written), 1 load or window errors, 2 usage or a bad event file.
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <functional>
#include <sstream>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <unistd.h>

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "tests/host/lib/HostObjects.h"
#include "tests/host/lib/PluginModule.h"
#include "tests/platform/gui/WindowGrab.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

std::FILE* logFile = nullptr;
std::thread::id uiThread;

void logLine(const std::string& line) {
    if (!logFile) return;
    std::fprintf(logFile, "%s thread=%s\n", line.c_str(), std::this_thread::get_id() == uiThread ? "ui" : "other");
    std::fflush(logFile);
}

class LoggingHandler : public testhost::RecordingComponentHandler {
public:
    tresult PLUGIN_API beginEdit(ParamID id) override {
        logLine("beginEdit " + std::to_string(id));
        return RecordingComponentHandler::beginEdit(id);
    }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue v) override {
        char value[32];
        std::snprintf(value, sizeof value, "%.6g", v);
        logLine("performEdit " + std::to_string(id) + " " + value);
        return RecordingComponentHandler::performEdit(id, v);
    }
    tresult PLUGIN_API endEdit(ParamID id) override {
        logLine("endEdit " + std::to_string(id));
        return RecordingComponentHandler::endEdit(id);
    }
    tresult PLUGIN_API restartComponent(int32 flags) override {
        logLine("restartComponent " + std::to_string(flags));
        return RecordingComponentHandler::restartComponent(flags);
    }
};

// The host's side of a resize: the top-level window takes the new size, then
// the view hears of it.
class WindowPlugFrame : public testhost::TestPlugFrame {
public:
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* r) override {
        if (!r) return kInvalidArgument;
        logLine("resizeView " + std::to_string(r->getWidth()) + " " + std::to_string(r->getHeight()));
        if (display && window && r->getWidth() > 0 && r->getHeight() > 0) {
            XResizeWindow(display, window, unsigned(r->getWidth()), unsigned(r->getHeight()));
            XSync(display, False);
        }
        const tresult result = TestPlugFrame::resizeView(view, r);
        if (view) view->onSize(r);
        return result;
    }
    Display* display = nullptr;
    Window window = 0;
};

void printUsage(std::FILE* out) {
    std::fprintf(out, "usage: sorvane-gui-host BUNDLE [--log FILE] [--screenshot FILE.png] [--hold S] [--scale F] "
                      "[--cycles N] [--print-window] [--events FILE [--events-when FILE]] [--save-state FILE] "
                      "[--state FILE]\n");
}

constexpr double kSampleRate = 48000.0;
constexpr int32 kBlock = 512;

struct MidiMessage {
    int64_t offset; // samples from the start
    std::vector<uint8_t> bytes;
};

// The event text: one message per line, "OFFSET HEX HEX ..." ('#' comments).
bool readEventText(const std::string& path, std::vector<MidiMessage>& out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string offset, word;
        if (!(words >> offset)) continue;
        char* end = nullptr;
        double at = std::strtod(offset.c_str(), &end);
        if (end == offset.c_str() || at < 0) return false;
        if (std::string(end) == "s") at *= kSampleRate;
        else if (std::string(end) == "ms") at *= kSampleRate / 1000.0;
        else if (*end) return false;
        MidiMessage m{int64_t(std::llround(at)), {}};
        while (words >> word) {
            if (word.size() % 2) return false;
            for (std::size_t i = 0; i < word.size(); i += 2) {
                const std::string pair = word.substr(i, 2);
                const long b = std::strtol(pair.c_str(), &end, 16);
                if (*end) return false;
                m.bytes.push_back(uint8_t(b));
            }
        }
        if (m.bytes.empty()) return false;
        out.push_back(std::move(m));
    }
    return true;
}

// The module's audio processing with the MIDI messages fed block by block.
class EventFeeder {
public:
    EventFeeder(IComponent* component, IEditController* controller, std::vector<MidiMessage> messages)
        : component_(component), processor_(component), mapping_(controller), messages_(std::move(messages)) {}

    bool start() {
        if (!processor_) return false;
        std::vector<int32> ins;
        std::vector<int32>& outs = outs_;
        BusInfo bus{};
        for (int32 i = 0; i < component_->getBusCount(kAudio, kInput); ++i)
            ins.push_back(component_->getBusInfo(kAudio, kInput, i, bus) == kResultOk ? bus.channelCount : 0);
        for (int32 i = 0; i < component_->getBusCount(kAudio, kOutput); ++i)
            outs.push_back(component_->getBusInfo(kAudio, kOutput, i, bus) == kResultOk ? bus.channelCount : 0);
        buffers_ = std::make_unique<testhost::ProcessDataBuilder>(ins, outs, kBlock, kSampleRate);
        ProcessSetup setup{kRealtime, kSample32, kBlock, kSampleRate};
        if (processor_->setupProcessing(setup) != kResultOk) return false;
        component_->setActive(true);
        processor_->setProcessing(true);
        running_ = true;
        return true;
    }
    void stop() {
        if (!running_) return;
        processor_->setProcessing(false);
        component_->setActive(false);
        running_ = false;
    }
    // One block with the messages that fall in it.
    void block() {
        if (!running_) return;
        const bool pending = next_ < messages_.size();
        const int64_t end = position_ + kBlock;
        for (; next_ < messages_.size() && messages_[next_].offset < end; ++next_)
            add(messages_[next_], int32(std::max<int64_t>(0, messages_[next_].offset - position_)));
        processor_->process(buffers_->data(kBlock));
        buffers_->clearEventsAndChanges();
        position_ = end;
        if (pending && next_ == messages_.size()) logLine("events played");
        float peak = 0;
        for (std::size_t b = 0; b < outs_.size(); ++b)
            for (int32 c = 0; c < outs_[b]; ++c)
                for (int32 i = 0; i < kBlock; ++i) peak = std::max(peak, std::fabs(buffers_->output(int32(b), c)[i]));
        if ((peak > 0) != sounding_) {
            sounding_ = peak > 0;
            logLine(sounding_ ? "sound on" : "sound off");
        }
    }

private:
    void add(const MidiMessage& m, int32 offset) {
        const uint8_t status = m.bytes[0] & 0xF0;
        const int16 channel = m.bytes[0] & 0x0F;
        auto data = [&](std::size_t i) { return i < m.bytes.size() ? m.bytes[i] & 0x7F : 0; };
        ParamID id = 0;
        if (status == 0x90 && data(2) > 0) {
            buffers_->inputEvents().addNoteOn(offset, channel, int16(data(1)), float(data(2)) / 127.0f);
        } else if (status == 0x80 || status == 0x90) {
            buffers_->inputEvents().addNoteOff(offset, channel, int16(data(1)));
        } else if (status == 0xB0 && mapping_ &&
                   mapping_->getMidiControllerAssignment(0, channel, CtrlNumber(data(1)), id) == kResultOk) {
            buffers_->inputChanges().add(id, offset, double(data(2)) / 127.0);
        } else if (status == 0xE0 && mapping_ &&
                   mapping_->getMidiControllerAssignment(0, channel, kPitchBend, id) == kResultOk) {
            buffers_->inputChanges().add(id, offset, double(data(1) | data(2) << 7) / 16383.0);
        }
    }

    IComponent* component_;
    FUnknownPtr<IAudioProcessor> processor_;
    FUnknownPtr<IMidiMapping> mapping_;
    std::vector<MidiMessage> messages_;
    std::unique_ptr<testhost::ProcessDataBuilder> buffers_;
    std::vector<int32> outs_; // channels of each output bus
    std::size_t next_ = 0;
    int64_t position_ = 0;
    bool running_ = false;
    bool sounding_ = false;
};

bool saveState(IComponent* component, const std::string& path) {
    auto stream = owned(new testhost::MemoryStream);
    if (component->getState(stream) != kResultOk) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(stream->getData(), std::streamsize(stream->getSize()));
    return bool(out);
}

// False with the reason in error when the file does not read or the
// component refuses it.
bool loadState(IComponent* component, const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes = in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
    if (bytes.empty()) {
        error = "cannot read the state " + path + " (missing or empty)";
        return false;
    }
    auto stream = owned(new testhost::MemoryStream);
    int32 written = 0;
    stream->write(const_cast<char*>(bytes.data()), int32(bytes.size()), &written);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    if (written != int32(bytes.size()) || component->setState(stream) != kResultOk) {
        error = "the plug-in refused the state in " + path;
        return false;
    }
    return true;
}

int usage() {
    printUsage(stderr);
    return 2;
}

bool writeScreenshot(Display* d, Window w, const std::string& path) {
    XWindowAttributes wa{};
    if (!XGetWindowAttributes(d, w, &wa)) return false;
    // The server only gives the pixels of a window wholly on the screen.
    if (wa.x < 0 || wa.y < 0 || wa.x + wa.width > WidthOfScreen(wa.screen) ||
        wa.y + wa.height > HeightOfScreen(wa.screen)) {
        std::fprintf(stderr, "sorvane-gui-host: the window (%dx%d) is not wholly on the screen\n", wa.width,
                     wa.height);
        return false;
    }
    std::string err;
    if (!sorvane::testing::grabWindowPng(d, w, wa.width, wa.height, path, &err)) {
        std::fprintf(stderr, "sorvane-gui-host: %s\n", err.c_str());
        return false;
    }
    return true;
}

// The window was destroyed by someone else (a host closing it, a window
// manager): drains this connection's queue for its DestroyNotify.
bool windowGone(Display* d, Window w) {
    XEvent ev;
    while (XCheckTypedWindowEvent(d, w, DestroyNotify, &ev))
        if (ev.xdestroywindow.window == w) return true;
    return false;
}

// One opening of the editor: a top-level window of the view's size, attach,
// settle, optional screenshot and hold, remove. The hold ends early when the
// window is destroyed from outside; the view is then removed all the same.
int showEditor(Display* display, IEditController* controller, WindowPlugFrame* frame, double scale,
               bool printWindow, const std::string& screenshot, double holdS, bool brief,
               const std::function<void()>& eachTurn = {}) {
    int rc = 0;
    IPtr<IPlugView> view = owned(controller->createView(ViewType::kEditor));
    if (!view || view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) {
        std::fprintf(stderr, "sorvane-gui-host: the plug-in has no X11 editor\n");
        return 1;
    }
    ViewRect size;
    view->getSize(&size);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(std::max(1, size.getWidth())),
                            unsigned(std::max(1, size.getHeight())), 0, 0, 0);
    XSelectInput(display, window, StructureNotifyMask);
    XStoreName(display, window, "sorvane-gui-host");
    XMapWindow(display, window);
    XSync(display, False);
    frame->display = display;
    frame->window = window;
    if (printWindow) {
        std::printf("window 0x%lx\n", window);
        std::fflush(stdout);
    }
    bool gone = false;
    view->setFrame(frame);
    if (scale > 0) {
        FUnknownPtr<IPlugViewContentScaleSupport> scaling(view);
        if (scaling) scaling->setContentScaleFactor(IPlugViewContentScaleSupport::ScaleFactor(scale));
    }
    if (view->attached(reinterpret_cast<void*>(uintptr_t(window)), kPlatformTypeX11EmbedWindowID) != kResultOk) {
        std::fprintf(stderr, "sorvane-gui-host: the view did not attach\n");
        rc = 1;
    } else if (brief) {
        frame->pumpFor(std::chrono::milliseconds(20));
        view->removed();
    } else {
        // Settles (first drawing), then stays up for the hold.
        XSync(display, False);
        frame->pumpFor(std::chrono::milliseconds(300));
        XSync(display, False);
        frame->pumpFor(std::chrono::milliseconds(30));
        if (!screenshot.empty() && !writeScreenshot(display, window, screenshot)) rc = 1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(holdS * 1000));
        while (!(gone = windowGone(display, window)) && std::chrono::steady_clock::now() < end) {
            if (eachTurn) eachTurn();
            frame->pumpFor(std::chrono::milliseconds(10));
        }
        if (gone) logLine("closed");
        view->removed();
    }
    view->setFrame(nullptr);
    view = nullptr;
    frame->display = nullptr;
    frame->window = 0;
    if (!gone) XDestroyWindow(display, window);
    XSync(display, False);
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    std::string bundle, logPath, screenshot, eventsPath, statePath, loadPath, eventsWhen;
    double holdS = 0, scale = 0;
    long cycles = 1;
    bool printWindow = false;
    if (argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        printUsage(stdout);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        char* end = nullptr;
        if (a == "--log" && v) {
            logPath = v;
            ++i;
        } else if (a == "--screenshot" && v) {
            screenshot = v;
            ++i;
        } else if (a == "--hold" && v && (holdS = std::strtod(v, &end), !*end) && holdS >= 0 && holdS <= 3600) {
            ++i;
        } else if (a == "--scale" && v && (scale = std::strtod(v, &end), !*end) && scale >= 0.5 && scale <= 4) {
            ++i;
        } else if (a == "--cycles" && v && (cycles = std::strtol(v, &end, 10), !*end) && cycles >= 1 &&
                   cycles <= 1000) {
            ++i;
        } else if (a == "--events" && v) {
            eventsPath = v;
            ++i;
        } else if (a == "--save-state" && v) {
            statePath = v;
            ++i;
        } else if (a == "--events-when" && v) {
            eventsWhen = v;
            ++i;
        } else if (a == "--state" && v) {
            loadPath = v;
            ++i;
        } else if (a == "--print-window") {
            printWindow = true;
        } else if (a.rfind("--", 0) != 0 && bundle.empty()) {
            bundle = a;
        } else {
            return usage();
        }
    }
    if (bundle.empty() || (!eventsWhen.empty() && eventsPath.empty())) return usage();
    std::vector<MidiMessage> messages;
    if (!eventsPath.empty() && !readEventText(eventsPath, messages)) {
        std::fprintf(stderr, "sorvane-gui-host: cannot read the events of %s\n", eventsPath.c_str());
        return 2;
    }
    uiThread = std::this_thread::get_id();
    if (!logPath.empty() && !(logFile = std::fopen(logPath.c_str(), "w"))) {
        std::fprintf(stderr, "sorvane-gui-host: cannot write %s\n", logPath.c_str());
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "sorvane-gui-host: no X server answers\n");
        return 1;
    }
    testhost::PluginModule module;
    if (!module.load(bundle)) {
        std::fprintf(stderr, "sorvane-gui-host: %s\n", module.error().c_str());
        return 1;
    }
    int rc = 0;
    {
        // The first audio module class, as a single component with its controller.
        IPtr<IComponent> component;
        IPtr<IEditController> controller;
        for (const testhost::ClassInfo& c : module.classes()) {
            if (std::strcmp(c.info.category, kVstAudioEffectClass) != 0) continue;
            TUID cid;
            std::memcpy(cid, c.info.cid, sizeof cid);
            component = module.create<IComponent>(cid);
            break;
        }
        if (component) {
            void* ec = nullptr;
            if (component->queryInterface(IEditController::iid, &ec) == kResultOk && ec)
                controller = owned(static_cast<IEditController*>(ec));
        }
        auto app = owned(new testhost::TestHostApplication("Sorvane GUI Host"));
        if (!component || !controller || component->initialize(app) != kResultOk) {
            std::fprintf(stderr, "sorvane-gui-host: no single-component audio module in %s\n", bundle.c_str());
            module.unload();
            return 1;
        }
        if (std::string error; !loadPath.empty() && !loadState(component, loadPath, error)) {
            std::fprintf(stderr, "sorvane-gui-host: %s\n", error.c_str());
            component->terminate();
            module.unload();
            return 1;
        }
        auto handler = owned(new LoggingHandler);
        controller->setComponentHandler(handler);
        auto frame = owned(new WindowPlugFrame);
        EventFeeder feeder(component, controller, std::move(messages));
        if (!eventsPath.empty() && !feeder.start()) {
            std::fprintf(stderr, "sorvane-gui-host: the module does not process audio\n");
            rc = 1;
        }
        std::function<void()> eachTurn;
        bool started = eventsWhen.empty();
        if (!eventsPath.empty())
            eachTurn = [&feeder, &started, &eventsWhen] {
                if (!started) started = access(eventsWhen.c_str(), F_OK) == 0;
                if (started) feeder.block();
            };
        for (long cycle = 0; cycle < cycles && rc == 0; ++cycle)
            rc = showEditor(display, controller, frame, scale, printWindow && cycle == 0,
                            cycle + 1 == cycles ? screenshot : std::string(), cycle + 1 == cycles ? holdS : 0,
                            cycle + 1 < cycles, cycle + 1 == cycles ? eachTurn : std::function<void()>());
        feeder.stop();
        if (rc == 0 && !statePath.empty() && !saveState(component, statePath)) {
            std::fprintf(stderr, "sorvane-gui-host: cannot write the state to %s\n", statePath.c_str());
            rc = 1;
        }
        controller->setComponentHandler(nullptr);
        component->terminate();
    }
    module.unload();
    XCloseDisplay(display);
    if (logFile) std::fclose(logFile);
    return rc;
}
