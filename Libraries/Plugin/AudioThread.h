// Marks the thread that runs the host's process call, so code shared with
// other threads can take its real-time path there. Set by the adapter around
// each process call; read on the same thread.
#pragma once

namespace sorvane {

inline thread_local bool tOnAudioThread = false;

inline bool onAudioThread() { return tOnAudioThread; }

// Marks the current thread as the audio thread for its lifetime (nests).
class AudioThreadScope {
public:
    AudioThreadScope() : previous_(tOnAudioThread) { tOnAudioThread = true; }
    ~AudioThreadScope() { tOnAudioThread = previous_; }
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;

private:
    bool previous_;
};

} // namespace sorvane
