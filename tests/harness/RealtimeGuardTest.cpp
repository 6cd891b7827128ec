/*
 * Checks the realtime guard. While a guard is held on a thread, that thread's allocations, frees
 * and, where supported, mutex locks are counted; release ends the counting and violations reports
 * the totals. The last test arms the check by hand to show that only the armed thread counts.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "support/AllocationGuard.h"

namespace realtimeGuardTest
{
using korvane::test::RealtimeGuard;

TEST (RealtimeGuard, CatchesAGrowingVector)
{
    // Empty with no capacity, so the push_back under the guard has to allocate.
    std::vector<float> v;
    RealtimeGuard guard;
    v.push_back (1.0f);
    guard.release();
    EXPECT_GE (guard.violations().allocations, 1);
    EXPECT_FALSE (guard.violations().clean());
}

TEST (RealtimeGuard, PassesAPresizedLoop)
{
    // Sized before the guard, so the loop only writes and never allocates; the last element is 511
    // × 0.5 = 255.5.
    std::vector<float> v (512, 0.0f);
    RealtimeGuard guard;
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float> (i) * 0.5f;
    guard.release();
    EXPECT_TRUE (guard.violations().clean());
    EXPECT_FLOAT_EQ (v[511], 255.5f);
}

namespace
{
// Kept out of line so the compiler cannot pair the allocation with its release and drop both.
[[gnu::noinline]] void release (std::vector<int>& v) { std::vector<int>().swap (v); }
} // namespace

TEST (RealtimeGuard, CatchesAFreeAndALock)
{
    std::vector<int> v (64, 1);
    std::mutex m;
    RealtimeGuard guard;
    release (v);
    {
        std::lock_guard<std::mutex> lock (m);
    }
    guard.release();
    EXPECT_GE (guard.violations().frees, 1);
    // Locks are checked only where that check exists; frees are always checked.
    if (korvane::test::realtimeLockCheckAvailable())
    {
        EXPECT_GE (guard.violations().locks, 1);
    }
}

TEST (RealtimeGuard, CountsOnlyTheArmedThread)
{
    // Clears the counts so the clean check below reflects only this test's threads.
    korvane::test::resetRealtimeViolations();
    std::thread other ([] {
        std::vector<int> v (100); // another thread's allocations are not counted
        (void) v;
    });
    other.join();
    EXPECT_TRUE (korvane::test::realtimeViolations().clean());

    std::thread audio ([] {
        korvane::test::armRealtimeCheckOnThisThread (true);
        std::vector<int> v (100);
        (void) v;
        korvane::test::armRealtimeCheckOnThisThread (false);
    });
    audio.join();
    EXPECT_GE (korvane::test::realtimeViolations().allocations, 1);
}

} // namespace realtimeGuardTest
