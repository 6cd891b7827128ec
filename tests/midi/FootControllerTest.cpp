/*
 * Tests the foot controller that turns footswitch Control Change messages into actions. accept
 * filters MIDI by channel and CC and queues press and release events in a ring of 64, and the poll
 * dequeues them, skips those whose generation differs from syncedGeneration, and lets apply pair
 * each release with its press to choose the switch's tap or hold action. Holds that come due while
 * a switch is still down are fired by drainHolds instead. A ring overflow moves the generation on,
 * which makes the events already queued stale.
 */
#include "midi/FootController.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace footControllerTest
{
using ombrel::FootController;

namespace
{
using Action = FootController::Action;

// Timestamps are in seconds and the controller measures holds from them, so 10.0 and 10.6 make a
// 600 ms hold.
juce::MidiMessage cc (int channel, int number, int value, double seconds = 1.0)
{
    auto m = juce::MidiMessage::controllerEvent (channel, number, value);
    m.setTimeStamp (seconds);
    return m;
}

// Empties the queue without the generation filter, to see exactly what was queued.
std::vector<FootController::Event> drain (FootController& foot)
{
    std::vector<FootController::Event> events;
    FootController::Event e;
    while (foot.dequeue (e))
        events.push_back (e);
    return events;
}

/** What the workspace poll does: drop stale events, apply the rest. */
std::vector<Action> poll (FootController& foot)
{
    std::vector<Action> actions;
    // The check below compares against syncedGeneration as this call leaves it, so it must come
    // before the drain.
    foot.synchroniseGeneration();
    for (const auto& e : drain (foot))
    {
        if (e.generation != foot.syncedGeneration)
            continue;
        // apply returns None for an event that completes no gesture, such as a bare press; those
        // are not collected.
        if (const auto a = foot.apply (e); a != FootController::None)
            actions.push_back (a);
    }
    return actions;
}
} // namespace

TEST (FootController, DefaultWordsAndHoldSteps)
{
    const auto defaults = FootController::defaultConfig();
    // Fixed words, so that any change to the default mapping or its packing shows here.
    EXPECT_EQ (FootController::pack (defaults), 0x3c09a9f7482a34d0ull);
    EXPECT_EQ (FootController::packExtra (defaults), 0x402b81580aa054ull);

    FootController foot;
    EXPECT_EQ (foot.config(), defaults);

    // The hold time is kept on a coarser grid: 610 rounds up to 620 and 609 down to 600, while the
    // range ends 200 and 2000 stay as given.
    for (const auto& [given, back] : { std::pair { 610, 620 }, { 609, 600 }, { 200, 200 }, { 2000, 2000 } })
    {
        auto c = defaults;
        c.holdMs = given;
        ASSERT_TRUE (foot.configure (c));
        EXPECT_EQ (foot.config().holdMs, back) << given;
    }
}

TEST (FootController, RefusesInvalidMappings)
{
    FootController foot;
    const auto before = foot.config();
    // Taken before the refusals: a refused configure must leave both the mapping and the
    // generation as they were.
    const auto generation = foot.generation.load();

    struct Case
    {
        const char* what;
        void (*change) (FootController::Config&);
        bool valid;
    };
    // The default switches sit on CC 80 upward (switch i on 80 + i) with four active, so CC 80 on
    // switch 3 clashes, while switches 6 and 7 are inactive and may share CC 100.
    const Case cases[] = {
        { "hold 199", [] (FootController::Config& c) { c.holdMs = 199; }, false },
        { "hold 2001", [] (FootController::Config& c) { c.holdMs = 2001; }, false },
        { "switch on CC 11", [] (FootController::Config& c) { c.switches[0].cc = 11; }, false },
        { "switch on CC 64", [] (FootController::Config& c) { c.switches[6].cc = 64; }, false },
        { "active duplicate", [] (FootController::Config& c) { c.switches[3].cc = 80; }, false },
        { "9 switches", [] (FootController::Config& c) { c.activeSwitches = 9; }, false },
        { "0 switches", [] (FootController::Config& c) { c.activeSwitches = 0; }, false },
        { "channel 17", [] (FootController::Config& c) { c.channel = 17; }, false },
        { "action 8", [] (FootController::Config& c) { c.switches[1].hold = static_cast<Action> (8); }, false },
        { "inactive duplicate", [] (FootController::Config& c) { c.switches[6].cc = c.switches[7].cc = 100; }, true },
        { "channel 16", [] (FootController::Config& c) { c.channel = 16; }, true },
    };
    for (const auto& k : cases)
    {
        auto c = FootController::defaultConfig();
        k.change (c);
        EXPECT_EQ (FootController::validConfig (c), k.valid) << k.what;
        if (! k.valid)
        {
            EXPECT_FALSE (foot.configure (c)) << k.what;
            EXPECT_EQ (foot.config(), before) << k.what;
            EXPECT_EQ (foot.generation.load(), generation) << k.what;
        }
    }
    // A value outside the actions is named "Unknown" rather than refused.
    EXPECT_STREQ (FootController::actionName (FootController::TapTempo), "Tap tempo");
    EXPECT_STREQ (FootController::actionName (static_cast<Action> (9)), "Unknown");
}

TEST (FootController, TapAndHoldFromMidi)
{
    struct Case
    {
        int switchIndex;
        double heldMs;
        Action expected;
    };
    // With the default 600 ms hold, switch 0 released after 599 ms gives its tap action and after
    // 600 ms its hold action; switch 1 held 1000 ms gives nothing, as its hold action is None.
    for (const auto k : { Case { 0, 599, FootController::PresetA }, Case { 0, 600, FootController::BankDown },
                          Case { 3, 100, FootController::TapTempo }, Case { 1, 1000, FootController::None } })
    {
        FootController foot;
        const int number = 80 + k.switchIndex;
        // Value 64 counts as pressed and 63 as released, the boundary between the two.
        foot.accept (cc (1, number, 64, 10.0));
        foot.accept (cc (1, number, 63, 10.0 + k.heldMs / 1000.0));
        const auto actions = poll (foot);
        if (k.expected == FootController::None)
            EXPECT_TRUE (actions.empty());
        else
            EXPECT_EQ (actions, std::vector<Action> { k.expected }) << k.switchIndex << " " << k.heldMs;
    }
}

TEST (FootController, SecondPressIsIgnoredAndTheHoldCountsFromTheFirst)
{
    FootController foot;
    // The release at 1.6 is 600 ms after the first press, exactly the hold; counted from the
    // second press it would have been a 100 ms tap.
    foot.accept (cc (1, 80, 127, 1.0));
    foot.accept (cc (1, 80, 127, 1.5));
    foot.accept (cc (1, 80, 0, 1.6));
    EXPECT_EQ (poll (foot), std::vector<Action> { FootController::BankDown });
}

TEST (FootController, ChannelAndTimestamp)
{
    FootController foot;
    auto c = FootController::defaultConfig();
    c.channel = 5;
    ASSERT_TRUE (foot.configure (c));
    // A CC on channel 4 and a note on channel 5 are both ignored when listening on channel 5.
    foot.accept (cc (4, 80, 127));
    foot.accept (juce::MidiMessage::noteOn (5, 80, 1.0f));
    EXPECT_TRUE (drain (foot).empty());

    const double before = juce::Time::getMillisecondCounterHiRes();
    // With timestamp 0 the event's timeMs is at least the counter read just before, so it is
    // stamped with the time of arrival.
    foot.accept (cc (5, 80, 127, 0.0));
    const auto events = drain (foot);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_GE (events[0].timeMs, before);
    EXPECT_TRUE (events[0].pressed);
    EXPECT_EQ (events[0].gesture, FootController::gestureBits (c, 0));

    // Channel 0 accepts CC 81 from each of the 16 channels.
    c.channel = 0;
    ASSERT_TRUE (foot.configure (c));
    for (int channel = 1; channel <= 16; ++channel)
        foot.accept (cc (channel, 81, 0));
    EXPECT_EQ (drain (foot).size(), 16u);
}

TEST (FootController, The65thEventIsLostAndTheQueueGoesStale)
{
    FootController foot;
    // 64 presses of the same switch fill the ring; repeats are queued like any other event.
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE (foot.press (0, 100.0 + i));
    const auto generation = foot.generation.load();
    // The 65th is refused and counted, and the generation moves on so the 64 already queued are
    // stale.
    EXPECT_FALSE (foot.press (0, 200.0));
    EXPECT_EQ (foot.droppedEvents.load(), 1u);
    EXPECT_EQ (foot.generation.load(), generation + 1);
    // The poll skips all 64 stale events yet still moves dequeuePosition to 64, emptying the ring.
    EXPECT_TRUE (poll (foot).empty());
    EXPECT_EQ (foot.dequeuePosition, 64u);

    // The ring works again after the drain.
    ASSERT_TRUE (foot.press (1, 300.0));
    ASSERT_TRUE (foot.release (1, 310.0));
    // Press at 300 ms and release at 310 ms: a 10 ms tap on switch 1.
    EXPECT_EQ (poll (foot), std::vector<Action> { FootController::PresetB });
}

TEST (FootController, ConfigureOrResetBetweenPressAndReleaseGivesNothing)
{
    for (const bool useReset : { false, true })
    {
        FootController foot;
        ASSERT_TRUE (foot.press (0, 0.0));
        // A press alone gives no action; it waits for its release.
        EXPECT_TRUE (poll (foot).empty());
        if (useReset)
            foot.reset();
        else
            ASSERT_TRUE (foot.configure (FootController::defaultConfig()));
        // 100 ms after the press this would be a tap on switch 0, but the configure or reset in
        // between leaves it unpaired.
        ASSERT_TRUE (foot.release (0, 100.0));
        EXPECT_TRUE (poll (foot).empty()) << useReset;
    }
}

TEST (FootController, PressAndReleaseRefusals)
{
    FootController foot;
    // press refuses an index beyond the four active switches or below 0, and a time that is
    // negative, infinite or NaN.
    EXPECT_FALSE (foot.press (4, 1.0));  // only four switches are active
    EXPECT_FALSE (foot.press (-1, 1.0));
    EXPECT_FALSE (foot.press (0, -1.0));
    EXPECT_FALSE (foot.release (0, std::numeric_limits<double>::infinity()));
    EXPECT_FALSE (foot.press (0, std::numeric_limits<double>::quiet_NaN()));
    // queueSwitch takes an index up to 7 even with four switches active, and only under the
    // current generation; none of these refusals counts as a dropped event.
    EXPECT_FALSE (foot.queueSwitch (8, true, 1.0, 0, foot.generation.load()));
    EXPECT_FALSE (foot.queueSwitch (0, true, 1.0, 0, foot.generation.load() + 1));
    EXPECT_TRUE (foot.queueSwitch (7, true, 1.0, 0, foot.generation.load()));
    EXPECT_EQ (foot.droppedEvents.load(), 0u);
}

TEST (FootController, HoldsFireWhenDueInSwitchOrder)
{
    FootController foot;
    // Switch 3 and switch 0 pressed together, switch 2 100 ms later; each hold is due 600 ms after
    // its press.
    ASSERT_TRUE (foot.press (3, 1000.0));
    ASSERT_TRUE (foot.press (0, 1000.0));
    ASSERT_TRUE (foot.press (2, 1100.0));
    EXPECT_TRUE (poll (foot).empty());

    std::vector<std::pair<Action, double>> fired;
    // actionMs, read inside the callback, gives the time each action is stamped with.
    auto callback = [&] (Action a) { fired.emplace_back (a, foot.actionMs); };
    // 1599 is 1 ms before the first due time, so nothing fires; at 1600 switch 0 fires before
    // switch 3 although it was pressed second.
    EXPECT_EQ (foot.drainHolds (1599.0, callback), 0);
    EXPECT_EQ (foot.drainHolds (1600.0, callback), 2);
    EXPECT_EQ (fired, (std::vector<std::pair<Action, double>> { { FootController::BankDown, 1600.0 },
                                                                { FootController::BankUp, 1600.0 } }));
    EXPECT_EQ (foot.drainHolds (5000.0, callback), 1);
    // Drained late at 5000, switch 2's hold is still stamped 1700, its due time 1100 + 600.
    EXPECT_EQ (fired.back(), std::make_pair (FootController::Tuner, 1700.0));

    // Releasing after the hold fired gives nothing.
    ASSERT_TRUE (foot.release (0, 6000.0));
    EXPECT_TRUE (poll (foot).empty());
}

TEST (FootController, ReleaseBeforeThePressGivesNothing)
{
    FootController foot;
    ASSERT_TRUE (foot.press (0, 1000.0));
    // A release stamped before its press gives neither a tap nor a hold.
    ASSERT_TRUE (foot.release (0, 900.0));
    EXPECT_TRUE (poll (foot).empty());
}

} // namespace footControllerTest
