/*
 * Validates an eight-switch mapping, packs it into two atomic words and turns MIDI controller
 * messages and test presses into tap or hold actions. configure checks a Config, stores both words
 * and raises generation. Producers unpack the words, bake the switch's gestureBits into an Event
 * and push it into a 64-cell ring, where per-cell sequence numbers let several producers write
 * without locks. The single consumer pops events, resets switch states when generation has moved,
 * and apply or elapsedHold pick the action. A full ring raises generation instead of losing one
 * transition.
 */
#include "midi/FootController.h"

namespace ombrel
{
namespace
{
// Each switch takes 13 bits: 7 for cc, 3 for tap and 3 for hold. Four switches therefore fill bits
// 0 to 51 of a word.
constexpr std::uint64_t switchBits = 13;
constexpr std::uint64_t switchMask = (1ull << switchBits) - 1;
// These CC numbers belong to the pedal and the drive switch; validConfig refuses them for any
// switch.
constexpr int pedalController = 11;
constexpr int driveController = 64;

std::uint64_t packSwitch (const FootController::Mapping& m) noexcept
{
    // Example: cc 80, tap PresetA (1) and hold BankDown (5) pack as 80 + 128 + 5120 = 5328.
    return (static_cast<std::uint64_t> (m.cc) & 0x7f) | ((static_cast<std::uint64_t> (m.tap) & 7) << 7)
           | ((static_cast<std::uint64_t> (m.hold) & 7) << 10);
}

FootController::Mapping unpackSwitch (std::uint64_t bits) noexcept
{
    return { static_cast<int> (bits & 0x7f), static_cast<FootController::Action> ((bits >> 7) & 7),
             static_cast<FootController::Action> ((bits >> 10) & 7) };
}

bool usableTime (double timeMs) noexcept { return std::isfinite (timeMs) && timeMs >= 0.0; }

const juce::Identifier schemaKey { "controllerSchemaVersion" };

bool readInt (const juce::var& object, const char* key, int& out)
{
    const auto& v = object[juce::Identifier (key)];
    // Only an int var passes. A double such as 600.0, or a string, fails the whole decode.
    if (! v.isInt())
        return false;
    out = static_cast<int> (v);
    return true;
}
} // namespace

FootController::FootController() noexcept
{
    const auto defaults = defaultConfig();
    packed.store (pack (defaults));
    packedExtra.store (packExtra (defaults));
    // Cell i starts with sequence i, which marks it free for the producer at position i.
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i].sequence.store (i, std::memory_order_relaxed);
}

FootController::Config FootController::defaultConfig() noexcept
{
    Config c;
    const Action taps[] = { PresetA, PresetB, PresetC, TapTempo };
    const Action holds[] = { BankDown, None, Tuner, BankUp };
    for (int i = 0; i < maxSwitches; ++i)
        c.switches[(size_t) i] = { 80 + i, i < 4 ? taps[i] : None, i < 4 ? holds[i] : None };
    c.activeSwitches = 4;
    c.channel = 0;
    c.holdMs = 600;
    return c;
}

bool FootController::validConfig (const Config& c) noexcept
{
    if (static_cast<unsigned> (c.channel) > 16u || c.holdMs < 200 || c.holdMs > 2000 || c.activeSwitches < 1
        || c.activeSwitches > maxSwitches)
        return false;

    // Each of the eight switches needs a legal cc and legal actions, active or not. CCs need only
    // differ among the active switches.
    for (const auto& m : c.switches)
        if (m.cc < 0 || m.cc > 127 || m.cc == pedalController || m.cc == driveController
            || static_cast<unsigned> (m.tap) > 7u || static_cast<unsigned> (m.hold) > 7u)
            return false;

    for (int i = 0; i < c.activeSwitches; ++i)
        for (int j = i + 1; j < c.activeSwitches; ++j)
            if (c.switches[(size_t) i].cc == c.switches[(size_t) j].cc)
                return false;
    return true;
}

std::uint64_t FootController::pack (const Config& c) noexcept
{
    std::uint64_t word = 0;
    for (int i = 0; i < 4; ++i)
        word |= packSwitch (c.switches[(size_t) i]) << (switchBits * (std::uint64_t) i);
    word |= (static_cast<std::uint64_t> (c.channel) & 0x1f) << 52;
    // Channel takes bits 52 to 56. holdMs is stored as 20 ms steps, rounded half up: 609 gives 30
    // steps (600 ms) and 610 gives 31 (620 ms). 2000 ms is 100 steps, inside bits 57 to 63.
    word |= (static_cast<std::uint64_t> ((c.holdMs + 10) / 20) & 0x7f) << 57;
    return word;
}

std::uint64_t FootController::packExtra (const Config& c) noexcept
{
    std::uint64_t word = 0;
    for (int i = 0; i < 4; ++i)
        word |= packSwitch (c.switches[(size_t) i + 4]) << (switchBits * (std::uint64_t) i);
    word |= (static_cast<std::uint64_t> (c.activeSwitches) & 0xf) << 52;
    return word;
}

FootController::Config FootController::unpack (std::uint64_t packedWord, std::uint64_t extraWord) noexcept
{
    Config c;
    for (int i = 0; i < 4; ++i)
    {
        c.switches[(size_t) i] = unpackSwitch ((packedWord >> (switchBits * (std::uint64_t) i)) & switchMask);
        c.switches[(size_t) i + 4] = unpackSwitch ((extraWord >> (switchBits * (std::uint64_t) i)) & switchMask);
    }
    c.channel = static_cast<int> ((packedWord >> 52) & 0x1f);
    c.holdMs = static_cast<int> ((packedWord >> 57) & 0x7f) * 20;
    c.activeSwitches = static_cast<int> ((extraWord >> 52) & 0xf);
    return c;
}

std::uint64_t FootController::gestureBits (const Config& c, int switchIndex) noexcept
{
    const auto& m = c.switches[(size_t) switchIndex];
    // Tap goes in bits 0 to 2, hold in bits 3 to 5 and holdMs from bit 6. Tap 6, hold 4 and 600 ms
    // give 6 + 32 + 38400 = 38438.
    return (static_cast<std::uint64_t> (m.tap) & 7) | ((static_cast<std::uint64_t> (m.hold) & 7) << 3)
           | (static_cast<std::uint64_t> (c.holdMs) << 6);
}

const char* FootController::actionName (Action action) noexcept
{
    switch (action)
    {
        case None: return "None";
        case PresetA: return "Preset A";
        case PresetB: return "Preset B";
        case PresetC: return "Preset C";
        case BankUp: return "Bank up";
        case BankDown: return "Bank down";
        case TapTempo: return "Tap tempo";
        case Tuner: return "Tuner";
    }
    return "Unknown";
}

FootController::Config FootController::config() const noexcept
{
    return unpack (packed.load (std::memory_order_acquire), packedExtra.load (std::memory_order_acquire));
}

bool FootController::configure (const Config& c) noexcept
{
    if (! validConfig (c))
        return false;
    // syncedGeneration advances together with the direct reset, so synchroniseGeneration does not
    // reset the switch states a second time.
    packed.store (pack (c));
    packedExtra.store (packExtra (c));
    syncedGeneration = generation.fetch_add (1) + 1;
    resetSwitchStates();
    return true;
}

void FootController::reset() noexcept
{
    syncedGeneration = generation.fetch_add (1) + 1;
    resetSwitchStates();
}

void FootController::resetSwitchStates() noexcept
{
    for (auto& s : switchStates)
        s = SwitchState {};
}

void FootController::accept (const juce::MidiMessage& message) noexcept
{
    if (! message.isController())
        return;

    // Generation is read before the mapping, so a mapping change during this call shows as a
    // mismatch below.
    const auto eventGeneration = generation.load (std::memory_order_acquire);
    const auto c = unpack (packed.load (std::memory_order_acquire), packedExtra.load (std::memory_order_acquire));
    if (c.channel != 0 && message.getChannel() != c.channel)
        return;

    // Message timestamps are seconds on the high-resolution millisecond counter; a message without
    // one is timed now.
    const double stamp = message.getTimeStamp() * 1000.0;
    // A stamp of 12.5 s becomes 12500 ms. A zero stamp uses the current counter.
    const double timeMs = (std::isfinite (stamp) && stamp > 0.0) ? stamp : juce::Time::getMillisecondCounterHiRes();

    const int number = message.getControllerNumber();
    for (int i = 0; i < c.activeSwitches; ++i)
    {
        if (c.switches[(size_t) i].cc != number)
            continue;
        if (generation.load (std::memory_order_acquire) != eventGeneration)
            return;
        // Values 64 to 127 are presses and 0 to 63 are releases. Only the first active switch with
        // this CC is queued.
        enqueue ({ timeMs, gestureBits (c, i), eventGeneration, i, message.getControllerValue() > 63 });
        return;
    }
}

bool FootController::queueFromWords (int switchIndex, bool pressed, double timeMs) noexcept
{
    const auto eventGeneration = generation.load (std::memory_order_acquire);
    const auto c = unpack (packed.load (std::memory_order_acquire), packedExtra.load (std::memory_order_acquire));
    // Unlike queueSwitch, this checks the switch against the applied activeSwitches.
    if (switchIndex < 0 || switchIndex >= c.activeSwitches || switchIndex > 7 || ! usableTime (timeMs))
        return false;
    const auto gesture = gestureBits (c, switchIndex);
    if (generation.load (std::memory_order_acquire) != eventGeneration)
        return false;
    return enqueue ({ timeMs, gesture, eventGeneration, switchIndex, pressed });
}

bool FootController::press (int switchIndex, double timeMs) noexcept
{
    return queueFromWords (switchIndex, true, timeMs);
}

bool FootController::release (int switchIndex, double timeMs) noexcept
{
    return queueFromWords (switchIndex, false, timeMs);
}

bool FootController::queueSwitch (int switchIndex, bool pressed, double timeMs, std::uint64_t gesture,
                                  std::uint64_t eventGeneration) noexcept
{
    // The caller supplies both the gesture and the generation; a generation that has moved on
    // since is refused.
    if (switchIndex < 0 || switchIndex > 7 || ! usableTime (timeMs)
        || eventGeneration != generation.load (std::memory_order_acquire))
        return false;
    return enqueue ({ timeMs, gesture, eventGeneration, switchIndex, pressed });
}

bool FootController::enqueue (const Event& event) noexcept
{
    // Positions only grow. A cell is free for position pos when its sequence equals pos. A lower
    // sequence means it still holds an unread event from the previous lap. A higher one means
    // another producer claimed it.
    auto pos = enqueuePosition.load (std::memory_order_relaxed);
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        auto& cell = cells[pos % queueSize];
        const auto seq = cell.sequence.load (std::memory_order_acquire);
        if (seq == pos)
        {
            // When the exchange fails, compare_exchange_strong loads the current position into
            // pos, and the next attempt uses it.
            if (enqueuePosition.compare_exchange_strong (pos, pos + 1, std::memory_order_relaxed))
            {
                cell.event = event;
                // Publishing pos + 1 after the event is written tells dequeue that the cell is
                // ready.
                cell.sequence.store (pos + 1, std::memory_order_release);
                return true;
            }
        }
        else if (seq < pos)
        {
            return overflow();  // the cell still holds an unread event: the ring is full
        }
        else
        {
            pos = enqueuePosition.load (std::memory_order_relaxed);
        }
    }
    // After eight contended attempts, the event is dropped as an overflow.
    return overflow();
}

bool FootController::overflow() noexcept
{
    // A lost transition would leave a gesture half done; a new generation drops every queued event
    // and releases all switches at the consumer's next synchronisation.
    droppedEvents.fetch_add (1);
    generation.fetch_add (1);
    return false;
}

bool FootController::dequeue (Event& event) noexcept
{
    // dequeuePosition is a plain counter because there is one consumer. After reading, the
    // sequence becomes position + 64, which frees cell 0 read at position 0 for position 64.
    auto& cell = cells[dequeuePosition % queueSize];
    if (cell.sequence.load (std::memory_order_acquire) != dequeuePosition + 1)
        return false;
    event = cell.event;
    cell.sequence.store (dequeuePosition + queueSize, std::memory_order_release);
    ++dequeuePosition;
    return true;
}

void FootController::synchroniseGeneration() noexcept
{
    const auto current = generation.load (std::memory_order_acquire);
    // Any generation change found here drops every half-done gesture.
    if (current != syncedGeneration)
    {
        resetSwitchStates();
        syncedGeneration = current;
    }
}

FootController::Action FootController::apply (const Event& event) noexcept
{
    if (event.switchIndex < 0 || event.switchIndex >= maxSwitches)
        return None;
    auto& s = switchStates[(size_t) event.switchIndex];

    if (event.pressed)
    {
        if (s.pressed)
            return None;  // the first press keeps its start
        s.startMs = event.timeMs;
        // The switch keeps the tap, hold and hold time carried by the press event, so a gesture
        // ends under the mapping it began with.
        s.holdMs = static_cast<int> (event.gesture >> 6);
        s.tap = static_cast<Action> (event.gesture & 7);
        s.hold = static_cast<Action> ((event.gesture >> 3) & 7);
        s.pressed = true;
        s.holdFired = false;
        return None;
    }

    if (! s.pressed)
        return None;

    const double d = event.timeMs - s.startMs;
    Action action = None;
    if (! s.holdFired && d >= 0.0)
        action = d >= s.holdMs ? s.hold : s.tap;
    // In that example, this is 1000 for the tap and 1600, when the hold became due, for the hold.
    lastGestureMs = d >= s.holdMs ? s.startMs + s.holdMs : s.startMs;
    s = SwitchState {};
    return action;
}

FootController::Action FootController::elapsedHold (int switchIndex, double nowMs) noexcept
{
    if (switchIndex < 0 || switchIndex >= maxSwitches)
        return None;
    auto& s = switchStates[(size_t) switchIndex];
    // A hold fires at most once per press. holdFired then makes the release return None.
    if (! s.pressed || ! std::isfinite (nowMs) || s.holdFired || nowMs - s.startMs < s.holdMs)
        return None;
    s.holdFired = true;
    lastGestureMs = s.startMs + s.holdMs;
    return s.hold;
}

juce::var FootController::encodeConfig (const Config& c)
{
    auto* object = new juce::DynamicObject();
    object->setProperty (schemaKey, 2);
    object->setProperty ("channel", c.channel);
    object->setProperty ("holdMs", c.holdMs);
    object->setProperty ("activeSwitches", c.activeSwitches);
    juce::Array<juce::var> switches;
    for (const auto& m : c.switches)
    {
        auto* s = new juce::DynamicObject();
        s->setProperty ("cc", m.cc);
        s->setProperty ("tap", static_cast<int> (m.tap));
        s->setProperty ("hold", static_cast<int> (m.hold));
        switches.add (juce::var (s));
    }
    object->setProperty ("switches", switches);
    return juce::var (object);
}

juce::Result FootController::decodeConfig (const juce::var& value, Config& out)
{
    const auto fail = juce::Result::fail ("Invalid foot-switch controller configuration.");
    if (! value.isObject())
        return fail;

    int version = 0, channel = 0, holdMs = 0;
    if (! readInt (value, "controllerSchemaVersion", version) || (version != 1 && version != 2)
        || ! readInt (value, "channel", channel) || ! readInt (value, "holdMs", holdMs))
        return fail;

    const auto* switches = value["switches"].getArray();
    // Version 1 holds four switches and no activeSwitches, so the other four keep their defaults
    // (CCs 84 to 87, no actions).
    const int count = version == 1 ? 4 : 8;
    if (switches == nullptr || switches->size() != count)
        return fail;

    auto c = defaultConfig();
    c.channel = channel;
    c.holdMs = holdMs;
    c.activeSwitches = 4;
    if (version == 2 && ! readInt (value, "activeSwitches", c.activeSwitches))
        return fail;

    for (int i = 0; i < count; ++i)
    {
        const auto& element = switches->getReference (i);
        int cc = 0, tap = 0, hold = 0;
        if (! element.isObject() || ! readInt (element, "cc", cc) || ! readInt (element, "tap", tap)
            || ! readInt (element, "hold", hold))
            return fail;
        c.switches[(size_t) i] = { cc, static_cast<Action> (tap), static_cast<Action> (hold) };
    }

    if (! validConfig (c))
        return fail;

    // Passing through the packed words gives the values actually in force; holdMs 610 becomes 620.
    out = unpack (pack (c), packExtra (c));
    return juce::Result::ok();
}

} // namespace ombrel
