// Interposes the allocation functions and the pthread mutex, rwlock and
// condition calls, and counts those made on a thread while it sets
// rthook::tCounting. Include in exactly one source file of a test binary
// (plain builds only: sanitizers interpose the same functions).
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <malloc.h>
#include <new>
#include <pthread.h>
#include <string>

extern "C" {
// glibc's own allocator entry points. The replacements below call them directly instead of through
// dlsym, which may itself allocate and would then re-enter malloc.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace rthook {

// The order must match the names in Counts::text(); kCounters stays last because it serves as the
// array size.
enum Counter { kAlloc, kFree, kMutex, kTryLock, kRwLock, kCond, kCounters };
// The totals are shared by all threads, while the flag below is per thread, so a thread adds to
// them only while its own flag is set.
inline std::atomic<long> gCounts[kCounters];
inline thread_local bool tCounting = false;

inline void count(Counter c) {
    // Relaxed order is enough for plain sums, but it publishes no other data between threads.
    if (tCounting) gCounts[c].fetch_add(1, std::memory_order_relaxed);
}

template <class F>
F real(const char* name) {
    // RTLD_NEXT searches the objects after this one, so a wrapper gets the next definition of its
    // name and not itself, which would recurse without end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

struct Counts {
    long values[kCounters];
    // Values 2, 1, 0, 0, 0, 0 give "alloc=2 free=1 mutex=0 trylock=0 rwlock=0 cond=0 " with a
    // trailing space. Building the string can allocate; if the thread is still counting, that goes
    // to gCounts and not to this copy.
    std::string text() const {
        static const char* names[kCounters] = {"alloc", "free", "mutex", "trylock", "rwlock", "cond"};
        std::string s;
        for (int i = 0; i < kCounters; ++i) s += std::string(names[i]) + "=" + std::to_string(values[i]) + " ";
        return s;
    }
    // Stricter than clean(): three try-locks and nothing else make zero() false but clean() true.
    bool zero() const {
        for (long v : values)
            if (v) return false;
        return true;
    }
    // Try-locks are allowed: they never wait.
    bool clean() const {
        for (int i = 0; i < kCounters; ++i)
            if (i != kTryLock && values[i]) return false;
        return true;
    }
};

inline Counts takeCounts() {
    Counts c{};
    // exchange() reads and resets in one step, so a concurrent increment lands in this result or
    // the next and is not lost. The counters are taken one after another, so together they are no
    // single instant's snapshot.
    for (int i = 0; i < kCounters; ++i) c.values[i] = gCounts[i].exchange(0);
    return c;
}

} // namespace rthook

using rthook::count;
using rthook::real;
using rthook::kAlloc;
using rthook::kFree;
using rthook::kMutex;
using rthook::kTryLock;
using rthook::kRwLock;
using rthook::kCond;

// ---- allocation ----
extern "C" void* malloc(size_t n) {
    count(kAlloc);
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t s) {
    count(kAlloc);
    return __libc_calloc(n, s);
}
extern "C" void* realloc(void* p, size_t n) {
    // Counts as one allocation whatever the outcome, also when the block is moved or released;
    // kFree is not touched.
    count(kAlloc);
    return __libc_realloc(p, n);
}
extern "C" void free(void* p) {
    // Freeing null releases nothing, so it is not counted.
    if (p) count(kFree);
    __libc_free(p);
}
extern "C" void* memalign(size_t a, size_t n) {
    count(kAlloc);
    return __libc_memalign(a, n);
}
extern "C" void* aligned_alloc(size_t a, size_t n) {
    count(kAlloc);
    return __libc_memalign(a, n);
}
extern "C" int posix_memalign(void** out, size_t a, size_t n) {
    count(kAlloc);
    *out = __libc_memalign(a, n);
    // The outcome is the return value: a null block is reported as ENOMEM.
    return *out ? 0 : ENOMEM;
}

void* operator new(size_t n) {
    count(kAlloc);
    // Goes straight to __libc_malloc, since passing through malloc above would count the same
    // request twice. A size of 0 becomes 1 so that a successful call yields a non-null pointer of
    // its own.
    if (void* p = __libc_malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The array forms only forward, so the count is made once, in the single-object form.
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    count(kAlloc);
    return __libc_malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return operator new(n, std::nothrow); }
void* operator new(size_t n, std::align_val_t a) {
    count(kAlloc);
    if (void* p = __libc_memalign(static_cast<size_t>(a), n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept {
    if (p) count(kFree);
    __libc_free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
// The alignment can be dropped: blocks from __libc_memalign are released by __libc_free like any
// others.
void operator delete(void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { operator delete(p); }

// ---- locks ----
#define SORVANE_FORWARD(ret, name, counter, params, args)              \
    extern "C" ret name params {                                       \
        count(counter);                                                \
        static auto next = real<ret(*) params>(#name);                 \
        return next args;                                              \
    }
// Each wrapper counts before it forwards, so calls that block or fail are included. The next
// definition is looked up on the wrapper's first call and kept in a static. The try variants go
// under kTryLock, whichever lock they concern, so that clean() lets them pass.
SORVANE_FORWARD(int, pthread_mutex_lock, kMutex, (pthread_mutex_t * m), (m))
SORVANE_FORWARD(int, pthread_mutex_trylock, kTryLock, (pthread_mutex_t * m), (m))
SORVANE_FORWARD(int, pthread_rwlock_rdlock, kRwLock, (pthread_rwlock_t * l), (l))
SORVANE_FORWARD(int, pthread_rwlock_wrlock, kRwLock, (pthread_rwlock_t * l), (l))
SORVANE_FORWARD(int, pthread_rwlock_tryrdlock, kTryLock, (pthread_rwlock_t * l), (l))
SORVANE_FORWARD(int, pthread_rwlock_trywrlock, kTryLock, (pthread_rwlock_t * l), (l))
SORVANE_FORWARD(int, pthread_cond_wait, kCond, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
SORVANE_FORWARD(int, pthread_cond_timedwait, kCond, (pthread_cond_t * c, pthread_mutex_t* m, const timespec* t),
                (c, m, t))
SORVANE_FORWARD(int, pthread_cond_clockwait, kCond,
                (pthread_cond_t * c, pthread_mutex_t* m, clockid_t k, const timespec* t), (c, m, k, t))
SORVANE_FORWARD(int, pthread_cond_signal, kCond, (pthread_cond_t * c), (c))
SORVANE_FORWARD(int, pthread_cond_broadcast, kCond, (pthread_cond_t * c), (c))
#undef SORVANE_FORWARD

