/*
 * Keeps one module-wide registry of joiners and short-lived threads, guarded by one mutex. Owners
 * add and remove joiners by token; spawn starts a thread, records it and reaps those already
 * finished. joinAll and the registry's destructor both empty the two lists. No join runs under the
 * mutex, because the thread being waited for may itself need the registry.
 */
#include "platform/vst3/ModuleThreads.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace sorvane {

namespace {

// Held through a unique_ptr so that its address, which the running thread uses to set done, stays
// the same while the pointer moves between lists.
struct Spawned {
    std::thread thread;
    std::atomic<bool> done{false};
};

struct Registry {
    std::mutex mutex;
    ModuleThreads::Token next = 1;
    std::vector<std::pair<ModuleThreads::Token, std::function<void()>>> joiners;
    std::list<std::unique_ptr<Spawned>> spawned;

    // Runs joiners newest first, then joins spawned threads, until none is left.
    void drain() {
        for (;;) {
            std::function<void()> join;
            std::unique_ptr<Spawned> thread;
            {
                std::lock_guard lock(mutex);
                if (!joiners.empty()) {
                    // Taken off the list before it runs, so a second drain cannot run it again and
                    // removeJoiner already returns false for it. The loop then looks again, which
                    // picks up whatever was added meanwhile.
                    join = std::move(joiners.back().second);
                    joiners.pop_back();
                } else if (!spawned.empty()) {
                    thread = std::move(spawned.front());
                    spawned.pop_front();
                } else {
                    return;
                }
            }
            if (join) {
                try {
                    join();
                } catch (...) {
                }
            }
            if (thread && thread->thread.joinable()) thread->thread.join();
        }
    }

    // A module unloaded without ModuleExit still ends its threads before its
    // code goes away (a joinable std::thread would end the process).
    ~Registry() { drain(); }
};

// Built on first use, so static initialisers elsewhere in the module can already register.
Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

ModuleThreads::Token ModuleThreads::addJoiner(std::function<void()> join) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    const Token token = r.next++;
    r.joiners.emplace_back(token, std::move(join));
    return token;
}

bool ModuleThreads::removeJoiner(Token token) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = std::find_if(r.joiners.begin(), r.joiners.end(), [&](const auto& j) { return j.first == token; });
    if (it == r.joiners.end()) return false;
    r.joiners.erase(it);
    return true;
}

void ModuleThreads::spawn(std::function<void()> body) {
    auto& r = registry();
    std::list<std::unique_ptr<Spawned>> finished;
    {
        std::lock_guard lock(r.mutex);
        for (auto it = r.spawned.begin(); it != r.spawned.end();) {
            if ((*it)->done.load()) {
                // it++ steps on before the node moves; afterwards the old iterator would walk
                // finished instead.
                finished.splice(finished.end(), r.spawned, it++);
            } else {
                ++it;
            }
        }
        auto s = std::make_unique<Spawned>();
        Spawned* raw = s.get();
        raw->thread = std::thread([raw, body = std::move(body)] {
            try {
                body();
            } catch (...) {
                // A thread of the module never takes the host down.
            }
            raw->done.store(true);
        });
        r.spawned.push_back(std::move(s));
    }
    // These threads have set done as their last step, so the joins are short, and the mutex is
    // free by now.
    for (auto& s : finished) s->thread.join();
}

void ModuleThreads::joinAll() { registry().drain(); }

size_t ModuleThreads::joinerCount() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.joiners.size();
}

size_t ModuleThreads::runningCount() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Finished threads awaiting the next spawn are still in the list, but are not counted.
    return size_t(std::count_if(r.spawned.begin(), r.spawned.end(), [](const auto& s) { return !s->done.load(); }));
}

} // namespace sorvane
