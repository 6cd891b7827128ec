#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>

namespace ombrel
{

/** Up to eight MIDI foot switches, each with a tap and a hold action.

    MIDI input threads (`accept`) and the controller panel's test buttons (`press`, `release`) queue
    switch transitions into a bounded lock-free ring; the message thread takes them (`dequeue`),
    decides tap or hold (`apply`) and fires holds as soon as they are due (`drainHolds`). The mapping
    lives in two atomic words, so producers read a consistent mapping without a lock; every change of
    the mapping raises `generation`, which makes queued events and half-done gestures stale. */
class FootController
{
public:
    enum Action : int
    {
        None = 0,
        PresetA = 1,
        PresetB = 2,
        PresetC = 3,
        BankUp = 4,
        BankDown = 5,
        TapTempo = 6,
        Tuner = 7
    };

    struct Mapping
    {
        int cc = 0;  // 0-127, never 11 (the pedal) or 64 (the drive switch)
        Action tap = None;
        Action hold = None;

        bool operator== (const Mapping&) const = default;
    };

    struct Config
    {
        std::array<Mapping, 8> switches {};
        int activeSwitches = 4;  // switches 1..n are in use
        int channel = 0;         // 0 = any channel
        int holdMs = 600;        // 200-2000, in force in 20 ms steps

        bool operator== (const Config&) const = default;
    };

    /** One queued switch transition. */
    struct Event
    {
        double timeMs = 0.0;
        std::uint64_t gesture = 0;  // the switch's gestureBits when the event was made
        std::uint64_t generation = 0;
        int switchIndex = 0;
        bool pressed = false;
    };

    static constexpr int maxSwitches = 8;
    static constexpr int queueSize = 64;

    FootController() noexcept;

    static Config defaultConfig() noexcept;
    static bool validConfig (const Config&) noexcept;
    static std::uint64_t pack (const Config&) noexcept;
    static std::uint64_t packExtra (const Config&) noexcept;
    static Config unpack (std::uint64_t packedWord, std::uint64_t extraWord) noexcept;
    static std::uint64_t gestureBits (const Config&, int switchIndex) noexcept;
    static const char* actionName (Action) noexcept;

    /** The settings document of the mapping; the decoder is all-or-nothing. */
    static juce::var encodeConfig (const Config&);
    static juce::Result decodeConfig (const juce::var& value, Config& out);

    Config config() const noexcept;

    // Message thread.
    bool configure (const Config&) noexcept;
    void reset() noexcept;

    // Producers: MIDI input threads and the test buttons.
    void accept (const juce::MidiMessage&) noexcept;
    bool press (int switchIndex, double timeMs) noexcept;
    bool release (int switchIndex, double timeMs) noexcept;
    bool queueSwitch (int switchIndex, bool pressed, double timeMs, std::uint64_t gesture,
                      std::uint64_t eventGeneration) noexcept;
    bool enqueue (const Event&) noexcept;
    bool overflow() noexcept;

    // Consumer: the message thread only.
    bool dequeue (Event&) noexcept;
    void synchroniseGeneration() noexcept;
    Action apply (const Event&) noexcept;
    Action elapsedHold (int switchIndex, double nowMs) noexcept;

    /** Fires every hold that is due at nowMs, earliest first (lower switch first on a tie), handing
        each action to callback (Action). Returns how many actions were handed over. */
    template <typename Callback>
    int drainHolds (double nowMs, Callback& callback)
    {
        int handed = 0;
        for (int round = 0; round < maxSwitches; ++round)
        {
            synchroniseGeneration();
            int chosen = -1;
            double chosenDue = 0.0;
            for (int i = 0; i < maxSwitches; ++i)
            {
                const auto& s = switchStates[(size_t) i];
                if (! s.pressed || s.holdFired)
                    continue;
                const double due = s.startMs + s.holdMs;
                if (due <= nowMs && (chosen < 0 || due < chosenDue))
                {
                    chosen = i;
                    chosenDue = due;
                }
            }
            if (chosen < 0)
                break;

            const auto action = elapsedHold (chosen, nowMs);
            if (action != None && syncedGeneration == generation.load (std::memory_order_acquire))
            {
                actionMs = lastGestureMs;
                callback (action);
                ++handed;
            }
        }
        return handed;
    }

    std::atomic<std::uint64_t> packed;
    std::atomic<std::uint64_t> packedExtra;
    std::atomic<std::uint64_t> generation { 1 };
    std::atomic<std::uint64_t> droppedEvents { 0 };
    std::atomic<std::uint64_t> enqueuePosition { 0 };

    struct Cell
    {
        std::atomic<std::uint64_t> sequence { 0 };
        Event event;
    };
    std::array<Cell, queueSize> cells;

    struct SwitchState
    {
        double startMs = 0.0;
        int holdMs = 600;
        Action tap = None;
        Action hold = None;
        bool pressed = false;
        bool holdFired = false;
    };
    std::array<SwitchState, maxSwitches> switchStates {};

    std::uint64_t dequeuePosition = 0;
    std::uint64_t syncedGeneration = 1;
    double lastGestureMs = 0.0;
    double actionMs = 0.0;  // gesture time of the action being handled (tap tempo reads it)

private:
    void resetSwitchStates() noexcept;
    bool queueFromWords (int switchIndex, bool pressed, double timeMs) noexcept;
};

} // namespace ombrel
