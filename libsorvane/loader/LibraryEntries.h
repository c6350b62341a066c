// The half both plug-ins' bindings share: the tuning library opened along the
// search folders and a table of its entry points bound by name. Loaded once
// when the module loads, before any audio thread runs; afterwards only read.
#pragma once

#include "libsorvane/loader/SorvaneLoader.h"

template <int N>
class LibraryEntries {
public:
    explicit LibraryEntries(const char* const (&names)[N]) : names_(names) {}
    ~LibraryEntries() { unload(); }
    LibraryEntries(const LibraryEntries&) = delete;
    LibraryEntries& operator=(const LibraryEntries&) = delete;

    // Each opens and binds once; false when a library is open already.
    bool load() {
        if (handle_) return false;
        bind(SorvaneLoader::openFirst());
        return true;
    }
    bool loadFile(const char* path) {
        if (handle_) return false;
        bind(SorvaneLoader::openFile(path));
        return true;
    }
    // The entries stay callable: the library is opened so that it is never unmapped.
    void unload() {
        SorvaneLoader::close(handle_);
        handle_ = nullptr;
    }

    bool isLoaded() const { return handle_ != nullptr; }
    bool isBound(int e) const { return entries_[e] != nullptr; }
    template <typename F>
    F fn(int e) const {
        return reinterpret_cast<F>(entries_[e]);
    }

private:
    void bind(void* handle) {
        handle_ = handle;
        for (int i = 0; i < N; ++i) entries_[i] = SorvaneLoader::symbol(handle_, names_[i]);
    }

    const char* const (&names_)[N];
    void* handle_ = nullptr;
    void* entries_[N] = {};
};

// The process-wide binding of type B, loaded the first time it is asked for.
template <class B>
B& processBinding() {
    static B binding;
    static const bool loaded = (binding.load(), true);
    (void)loaded;
    return binding;
}
