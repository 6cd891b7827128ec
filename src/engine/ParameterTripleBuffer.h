#pragma once

#include <atomic>

#include "model/Parameters.h"

namespace ombrel
{

/** A three-slot latest-value buffer that carries parameter blocks from the message thread to the
    audio thread. The writer never waits and a newer block replaces one the reader has not taken.

    The middle word names the slot between writer and reader in its bits 0-1 and carries the fresh
    flag 4 while that slot holds a block the reader has not taken yet. The three indices always name
    three different slots. */
class ParameterTripleBuffer
{
public:
    static constexpr int freshFlag = 4;

    ParameterTripleBuffer() noexcept = default;

    /** Fills all three slots with `block` and restarts the indices (middle 2, writer 1, reader 0).
        Only while nobody reads or writes the buffer. */
    void reset (const Parameters& block) noexcept
    {
        for (auto& slot : slots)
            slot = block;
        middle.store (2, std::memory_order_release);
        writerIndex = 1;
        readerIndex = 0;
    }

    /** Writer side: publishes a copy of `block`. */
    void write (const Parameters& block) noexcept
    {
        slots[writerIndex] = block;
        const auto old = middle.exchange (writerIndex | freshFlag, std::memory_order_acq_rel);
        writerIndex = old & 3;
    }

    /** Reader side: takes the newest block when one arrived since the last call. Returns whether
        it did; latest() is the newest block either way. */
    bool read() noexcept
    {
        if ((middle.load (std::memory_order_acquire) & freshFlag) == 0)
            return false;
        const auto old = middle.exchange (readerIndex, std::memory_order_acq_rel);
        readerIndex = old & 3;
        return true;
    }

    /** The block the reader took last. Reader side only. */
    const Parameters& latest() const noexcept { return slots[readerIndex]; }

private:
    Parameters slots[3] {};
    std::atomic<int> middle { 2 };
    int writerIndex = 1;
    int readerIndex = 0;
};

} // namespace ombrel
