#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::test
{

/** What the guarded code did that a real-time thread must never do. */
struct RealtimeViolations
{
    std::int64_t allocations = 0;
    std::int64_t frees = 0;
    std::int64_t locks = 0;

    bool clean() const noexcept { return allocations == 0 && frees == 0 && locks == 0; }
};

/** Arms or disarms the check for the calling thread only. While armed, every heap allocation, free
    and mutex lock on this thread is counted in the process-wide tally. Use it inside an audio
    callback that a test installs; read the tally with realtimeViolations(). */
void armRealtimeCheckOnThisThread (bool armed) noexcept;
bool realtimeCheckArmedOnThisThread() noexcept;
RealtimeViolations realtimeViolations() noexcept;
void resetRealtimeViolations() noexcept;

/** True when mutex locks are counted too (not under ThreadSanitizer, which owns those functions). */
bool realtimeLockCheckAvailable() noexcept;

/** Called with each block that free() is about to release on the observing thread, and the block's
    usable size, so a test can see whether a buffer was wiped before it was let go. It must neither
    allocate nor free. */
using FreeObserver = void (*) (const void* block, std::size_t usableSize) noexcept;

/** Installs (or with nullptr removes) the calling thread's observer of free(). Only available when
    no sanitizer owns the allocation functions: see freeObservationAvailable(). */
void observeFreesOnThisThread (FreeObserver observer) noexcept;
bool freeObservationAvailable() noexcept;

/** While alive, records the size of the largest single heap request made on any thread, so a test can show that
    work on another thread never asked for a huge block. Only one may be alive at a time. Requests through the C
    allocation functions are seen only when largestAllocationWatchSeesMalloc() (no sanitizer owns them); operator
    new always is. */
class LargestAllocationWatch
{
public:
    LargestAllocationWatch() noexcept;
    ~LargestAllocationWatch();
    LargestAllocationWatch (const LargestAllocationWatch&) = delete;
    LargestAllocationWatch& operator= (const LargestAllocationWatch&) = delete;

    std::size_t largest() const noexcept;
};
bool largestAllocationWatchSeesMalloc() noexcept;

/** Arms the check on the calling thread for its lifetime and reports what happened meanwhile:

        korvane::test::RealtimeGuard guard;
        processBlock();
        EXPECT_TRUE (guard.violations().clean());
*/
class RealtimeGuard
{
public:
    RealtimeGuard() noexcept;
    ~RealtimeGuard();
    RealtimeGuard (const RealtimeGuard&) = delete;
    RealtimeGuard& operator= (const RealtimeGuard&) = delete;

    /** Violations since construction (stops counting at the first call of release()). */
    RealtimeViolations violations() const noexcept;
    void release() noexcept;

private:
    RealtimeViolations start;
    RealtimeViolations end;
    bool released = false;
    bool wasArmed = false;
};

} // namespace korvane::test
