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
    ~WorkerHold() { release(); }
    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;

    // Whether this call took the hold (false: a caller further out has it).
    bool held() const { return held_; }
    void release();

private:
    EditPort& port_;
    bool held_ = false;
};

} // namespace zirade
