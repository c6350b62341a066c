// The editor's hold on the edit-log worker for one dispatch or gesture call:
// taken when nobody further out holds it (waiting for a running batch to
// end), released at the end of the call or earlier, before a popup or a long
// job. UI thread (the end of a wheel gesture may run on another thread).
#pragma once

#include <mutex>

namespace zirade {

class EditPort;

class WorkerHold {
public:
    WorkerHold(EditPort& port, std::mutex& conversion);
    // Takes the hold only if that waits for nothing; busy() then says it could not.
    struct IfFree {};
    WorkerHold(EditPort& port, std::mutex& conversion, IfFree);
    ~WorkerHold() { release(); }
    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;

    // Whether this call took the hold (false: a caller further out has it).
    bool held() const { return held_; }
    bool busy() const { return busy_; }
    void release();

private:
    EditPort& port_;
    bool held_ = false;
    bool busy_ = false;
};

} // namespace zirade
