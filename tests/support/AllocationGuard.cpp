/*
 * Counts heap allocations, frees and mutex locks made on threads that have armed the check, by
 * replacing the global operator new and delete and, without sanitizers, malloc, calloc, realloc,
 * free, pthread_mutex_lock and pthread_mutex_trylock. Arming is per thread, but the tallies are
 * process-wide atomics, so RealtimeGuard snapshots them at construction and reports differences.
 * LargestAllocationWatch tracks the largest request from any thread while it lives, and a
 * per-thread observer sees each block just before free releases it. Under a sanitizer the C
 * replacements are compiled out and the availability queries return false.
 */
#include "AllocationGuard.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
 // Set when the compiler defines either sanitizer macro, so the C and pthread replacements are
 // left out.
 #define KORVANE_GUARD_SANITIZED 1
#else
 #define KORVANE_GUARD_SANITIZED 0
#endif

namespace
{
// Per thread, so arming one thread never counts another thread's calls.
thread_local bool armed = false;
thread_local korvane::test::FreeObserver freeObserver = nullptr;
// Relaxed counters: only the totals are read, with no ordering against other memory.
std::atomic<std::int64_t> allocationCount { 0 };
std::atomic<std::int64_t> freeCount { 0 };
std::atomic<std::int64_t> lockCount { 0 };
std::atomic<bool> watchingLargest { false };
std::atomic<std::size_t> largestSeen { 0 };

// Only armed threads are counted, but the largest request is tracked on every thread while a watch
// exists.
inline void noteAllocation (std::size_t size) noexcept
{
    if (armed)
        allocationCount.fetch_add (1, std::memory_order_relaxed);

    if (watchingLargest.load (std::memory_order_relaxed))
    {
        auto seen = largestSeen.load (std::memory_order_relaxed);
        // On failure compare_exchange_weak reloads seen, so the loop ends once size is no larger
        // or the store succeeds. For example, with 64 seen and a request of 128 it stores 128; if
        // another thread stores 256 first, seen becomes 256 and the loop exits.
        while (size > seen && ! largestSeen.compare_exchange_weak (seen, size, std::memory_order_relaxed))
        {
        }
    }
}

inline void noteFree (void* p) noexcept
{
    // Freeing null is not counted, because it releases nothing.
    if (armed && p != nullptr)
        freeCount.fetch_add (1, std::memory_order_relaxed);
}

void* allocateOrThrow (std::size_t size)
{
    noteAllocation (size);
    // The requested size is counted first; zero is then raised to 1 so malloc has a real block to
    // return.
    if (size == 0)
        size = 1;
    if (auto* p = std::malloc (size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation (size);
    const auto a = static_cast<std::size_t> (alignment);
    // aligned_alloc requires a size that is a multiple of the alignment: 10 bytes at 16 becomes
    // 16, and 0 becomes 16 in the next step.
    size = (size + a - 1) / a * a;
    if (size == 0)
        size = a;
    if (auto* p = std::aligned_alloc (a, size))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace korvane::test
{
void armRealtimeCheckOnThisThread (bool shouldBeArmed) noexcept { armed = shouldBeArmed; }
bool realtimeCheckArmedOnThisThread() noexcept { return armed; }

RealtimeViolations realtimeViolations() noexcept
{
    // The three counters are loaded one after another, not at a single instant.
    return { allocationCount.load(), freeCount.load(), lockCount.load() };
}

void resetRealtimeViolations() noexcept
{
    allocationCount = 0;
    freeCount = 0;
    lockCount = 0;
}

// False under sanitizers, because the pthread and C allocation replacements are compiled out.
bool realtimeLockCheckAvailable() noexcept { return ! KORVANE_GUARD_SANITIZED; }

void observeFreesOnThisThread (FreeObserver observer) noexcept { freeObserver = observer; }
bool freeObservationAvailable() noexcept { return ! KORVANE_GUARD_SANITIZED; }

bool largestAllocationWatchSeesMalloc() noexcept { return ! KORVANE_GUARD_SANITIZED; }

LargestAllocationWatch::LargestAllocationWatch() noexcept
{
    largestSeen.store (0, std::memory_order_relaxed);
    // The maximum is cleared before watching starts, so an old value never shows up.
    watchingLargest.store (true, std::memory_order_release);
}

LargestAllocationWatch::~LargestAllocationWatch() { watchingLargest.store (false, std::memory_order_release); }

std::size_t LargestAllocationWatch::largest() const noexcept { return largestSeen.load (std::memory_order_relaxed); }

RealtimeGuard::RealtimeGuard() noexcept
{
    // The previous armed state is saved, so a nested guard restores it instead of disarming the
    // thread.
    wasArmed = armed;
    start = realtimeViolations();
    armed = true;
}

RealtimeGuard::~RealtimeGuard() { release(); }

void RealtimeGuard::release() noexcept
{
    // Calling release again keeps the first end snapshot.
    if (released)
        return;
    armed = wasArmed;
    end = realtimeViolations();
    released = true;
}

RealtimeViolations RealtimeGuard::violations() const noexcept
{
    // Until release, live totals are used, so counts from other armed threads during the span are
    // included.
    const auto now = released ? end : realtimeViolations();
    return { now.allocations - start.allocations, now.frees - start.frees, now.locks - start.locks };
}
} // namespace korvane::test

// Replacements of the global allocation functions: they count while the thread is armed.
void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // A failed allocation throws bad_alloc, which is turned into the nullptr this form must
    // return.
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Both allocation paths use malloc or aligned_alloc, so every delete form releases with free.
void operator delete (void* p) noexcept { noteFree (p); std::free (p); }
void operator delete[] (void* p) noexcept { noteFree (p); std::free (p); }
void operator delete (void* p, std::size_t) noexcept { noteFree (p); std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { noteFree (p); std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { noteFree (p); std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { noteFree (p); std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { noteFree (p); std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { noteFree (p); std::free (p); }

#if ! KORVANE_GUARD_SANITIZED
// C allocations (JUCE and C libraries call malloc directly) and mutex locks are counted as well.
extern "C"
{
// glibc's internal entry points; forwarding to them keeps the replacements from calling
// themselves.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    noteAllocation (size);
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    // A product that would overflow is recorded as SIZE_MAX, for example 2 times SIZE_MAX.
    noteAllocation (n != 0 && size > SIZE_MAX / n ? SIZE_MAX : n * size);
    return __libc_calloc (n, size);
}

void* realloc (void* p, std::size_t size)
{
    noteAllocation (size);
    return __libc_realloc (p, size);
}

void free (void* p)
{
    noteFree (p);
    if (auto* observer = freeObserver; observer != nullptr && p != nullptr)
    {
        // The observer is restored after the call, even though it was cleared for its duration.
        freeObserver = nullptr; // an observer that frees must not recurse
        // Called before the block is released, so the observer can still read its contents.
        observer (p, malloc_usable_size (p));
        freeObserver = observer;
    }
    __libc_free (p);
}

using MutexFn = int (*) (pthread_mutex_t*);

// Resolved on first use without a guarded static (whose guard would itself take a mutex).
static std::atomic<MutexFn> nextLock { nullptr };
// Filled in by resolve on first use; a race only stores the same pointer twice.
static std::atomic<MutexFn> nextTryLock { nullptr };

static MutexFn resolve (std::atomic<MutexFn>& slot, const char* name)
{
    auto fn = slot.load (std::memory_order_acquire);
    if (fn == nullptr)
    {
        // RTLD_NEXT finds the next definition after this one, the real library lock function.
        fn = reinterpret_cast<MutexFn> (dlsym (RTLD_NEXT, name));
        slot.store (fn, std::memory_order_release);
    }
    return fn;
}

int pthread_mutex_lock (pthread_mutex_t* m)
{
    // Counted before locking, so a lock that blocks is still recorded.
    if (armed)
        lockCount.fetch_add (1, std::memory_order_relaxed);
    return resolve (nextLock, "pthread_mutex_lock") (m);
}

int pthread_mutex_trylock (pthread_mutex_t* m)
{
    // A trylock counts even when it fails to take the mutex.
    if (armed)
        lockCount.fetch_add (1, std::memory_order_relaxed);
    return resolve (nextTryLock, "pthread_mutex_trylock") (m);
}
}
#endif
