// What the editor's tests share: the stand-in tuning library, a processing
// object with its editor on a headless frame, and process counts.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "Libraries/Editor/FirstStartUpdate.h"
#include "platform/gui/CFrame.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/engine/LibraryBinding.h"
#include "tuning-source/engine/Plug.h"

namespace plugedtest {

// Keeps a stand-in library loaded for the test and sets its answers.
class StubLibrary {
public:
    explicit StubLibrary(const char* path) : handle_(dlopen(path, RTLD_NOW)) {
        if (handle_) set_ = reinterpret_cast<Setter>(dlsym(handle_, "StubLibrary_Set"));
    }
    ~StubLibrary() {
        if (handle_) dlclose(handle_);
    }
    bool ok() const { return set_ != nullptr; }
    void set(bool hasMaster, bool claimGranted, bool ipc, int svxClients = 0, int midiClients = 0) const {
        set_(hasMaster, claimGranted, ipc, svxClients, midiClients);
    }

private:
    using Setter = void (*)(bool, bool, bool, int, int);
    void* handle_;
    Setter set_ = nullptr;
};

// A processing object P bound to a library file (none: no library), with an
// editor E of its own.
template <class E = zirade::PlugEd, class P = zirade::Plug>
struct EditedPlug {
    explicit EditedPlug(const char* libraryFile = "/nonexistent/libsorvane.so", audioMasterCallback host = nullptr) {
        binding.loadFile(libraryFile);
        plug = std::make_unique<P>(host, &binding);
        auto owned = std::make_unique<E>(*plug, *plug, &binding);
        editor = owned.get();
        plug->attachEditor(std::move(owned));
    }
    ~EditedPlug() { plug.reset(); }
    // Opens on a frame without a window, on the test's clock; without
    // withUpdate the first-start update is not due.
    void openHeadless(bool withUpdate = false) {
        if (!withUpdate) presetUpdateState().store(0);
        editor->open(nullptr);
        // An OpenGL frame's render thread already reads the clock, under the view lock.
        if (VSTGUI::CFrame* frame = editor->getFrame()) {
            std::lock_guard<VSTGUI::ViewLock> views(frame->viewLock());
            frame->setClock(&clock);
        }
    }

    zirade::LibraryBinding binding;
    std::unique_ptr<P> plug;
    E* editor = nullptr;
    VSTGUI::ManualClock clock{0};
};

inline int countEntries(const char* folder) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

inline int openDescriptors() { return countEntries("/proc/self/fd"); }
inline int threads() { return countEntries("/proc/self/task"); }

} // namespace plugedtest
