// The calls the editor made on a view, in order, as "name(arg,arg)" texts,
// kept so tests and the editor driver can show what the editor asked of the
// skeleton views. Nothing is kept unless a test or the driver turned recording
// on, and then only the newest kMaxEntries. Any thread: a mutex guards the list.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace zirade {

class ViewCallLog {
public:
    // Past this many calls a log drops its oldest.
    static constexpr size_t kMaxEntries = 4096;

    // Process-wide, off by default: the shipped editor formats and keeps nothing.
    static void setRecording(bool on) { recordingOn.store(on, std::memory_order_relaxed); }
    static bool recording() { return recordingOn.load(std::memory_order_relaxed); }

    void add(std::string call);
    // "name(a,b)": numbers in %g form, texts quoted, bools true/false.
    template <class... Args>
    void record(const char* name, const Args&... args) {
        if (!recording()) return;
        std::string call = name;
        call += '(';
        [[maybe_unused]] bool first = true;
        (append(call, first, args), ...);
        call += ')';
        add(std::move(call));
    }
    std::vector<std::string> calls() const;
    // The calls joined by single spaces.
    std::string joined() const;
    // The calls so far, emptying the log.
    std::vector<std::string> take();
    bool contains(const std::string& call) const;
    void clear();

private:
    static std::string format(double v);
    template <class T>
    static void append(std::string& out, bool& first, const T& v) {
        if (!first) out += ',';
        first = false;
        if constexpr (std::is_same_v<T, bool>)
            out += v ? "true" : "false";
        else if constexpr (std::is_arithmetic_v<T>)
            out += format(double(v));
        else
            out += '"' + std::string(v) + '"';
    }

    static inline std::atomic<bool> recordingOn{false};

    mutable std::mutex mutex;
    std::deque<std::string> entries;
};

// The face every skeleton view shows to tests and the driver.
class LoggedView {
public:
    virtual ~LoggedView() = default;
    virtual const char* viewClassName() const = 0;
    ViewCallLog& callLog() const { return log; }

protected:
    mutable ViewCallLog log;
};

} // namespace zirade
