// The editor's hold on the edit-log worker for one dispatch or gesture call:
// taken when nobody further out holds it (waiting at most 10 ms for a running
// batch), released at the end of the call or earlier, before a popup or a
// long job. UI thread (the end of a wheel gesture may run on another thread).
#pragma once

#include <condition_variable>
#include <mutex>

class EditLogEngine;

namespace zirade {

class WorkerHold {
public:
    WorkerHold(EditLogEngine& log, std::mutex& conversion);
    ~WorkerHold() { release(); }
    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;

    // Whether this call took the hold (false: a caller further out has it).
    bool held() const { return held_; }
    void release();

private:
    EditLogEngine& log_;
    std::condition_variable waiter_;
    bool held_ = false;
};

} // namespace zirade
