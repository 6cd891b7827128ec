#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace ombrel
{

/** Keeps the device callback away from the rig while another thread rebuilds it.

    The device callback takes no lock and never waits. It marks itself in flight for its whole run
    and, while a suspension is requested, writes silence and touches no rig. A thread that wants to
    prepare, load into or destroy rigs raises the request, waits until no callback is in flight,
    does its work and lets go. Both sides use sequentially consistent order, so either the callback
    sees the request or the suspending thread sees the callback in flight; never neither.

    Without a running device nothing is in flight and a suspension costs two atomic operations.
    Suspensions nest. A suspension must never be taken inside the callback itself.

    A thread that swaps an object the callback reads through one atomic pointer needs no suspension:
    the callback plays on, and the swapping thread calls awaitPassesInFlight() before it frees what
    it replaced. */
class RenderGate
{
public:
    /** Held by the device callback for its whole run. */
    class Pass
    {
    public:
        explicit Pass (RenderGate& g) noexcept : gate (g)
        {
            gate.callbacksInFlight.fetch_add (1);
            gate.passesStarted.fetch_add (1);
            open = gate.suspensions.load() == 0;
        }

        ~Pass()
        {
            gate.passesFinished.fetch_add (1);
            gate.callbacksInFlight.fetch_sub (1);
        }

        /** False while a suspension is requested: the callback must write silence and leave. */
        bool isOpen() const noexcept { return open; }

        Pass (const Pass&) = delete;
        Pass& operator= (const Pass&) = delete;

    private:
        RenderGate& gate;
        bool open = false;
    };

    /** Held by a thread that works on rigs the callback renders. Returns from its constructor only
        when no callback is in flight; later callbacks stay silent until it is destroyed. */
    class Suspension
    {
    public:
        explicit Suspension (RenderGate& g) noexcept : gate (g) { gate.suspend(); }
        ~Suspension() { gate.suspensions.fetch_sub (1); }

        Suspension (const Suspension&) = delete;
        Suspension& operator= (const Suspension&) = delete;

    private:
        RenderGate& gate;
    };

    bool isSuspended() const noexcept { return suspensions.load() != 0; }

    /** Returns once every callback that was in flight when it was called has ended; callbacks
        that start meanwhile are neither held off nor waited for. After a sequentially consistent
        store of a new pointer, no callback can still hold the old one when this returns. Passes
        come from one device thread at a time. Never inside the callback itself. */
    void awaitPassesInFlight() const noexcept
    {
        const auto started = passesStarted.load();
        waitUntil ([&] { return callbacksInFlight.load() == 0 || passesFinished.load() >= started; });
    }

private:
    void suspend() noexcept
    {
        suspensions.fetch_add (1);
        waitUntil ([this] { return callbacksInFlight.load() == 0; });
    }

    /** A callback runs for at most a few milliseconds; spin briefly, then sleep in short steps. */
    template <typename Condition>
    static void waitUntil (Condition done) noexcept
    {
        for (int spins = 0; ! done(); ++spins)
        {
            if (spins < 64)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    }

    std::atomic<int> callbacksInFlight { 0 };
    std::atomic<std::uint64_t> passesStarted { 0 }, passesFinished { 0 };
    std::atomic<int> suspensions { 0 };
};

} // namespace ombrel
