/*
 * Tests for the MIDI router: how it checks and applies its settings, and how its realtime `accept`
 * routes each message. Program changes with bank select, the drive switch (CC 64), the expression
 * pedal (CC 11), controller bindings, learn modes and foot-switch events are each traced through
 * the router's atomics. `accept` is checked to run without allocating or locking. The switch queue
 * is loaded by four concurrent producers while a poll loop drains it. The engine's MIDI callback
 * is shown to match direct calls to `accept`, and input identity hashes are checked for stability.
 */
#include "midi/MidiRouter.h"
#include "engine/Engine.h"
#include "midi/MidiInputIdentity.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <thread>

namespace midiRouterTest
{
using ombrel::FootController;
using ombrel::MidiRouter;

namespace
{
juce::MidiMessage cc (int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

juce::MidiMessage pc (int channel, int program)
{
    return juce::MidiMessage::programChange (channel, program);
}

// Drains the foot-switch queue and counts its events, so each call also leaves the queue empty for
// the next check.
int queuedSwitchEvents (MidiRouter& router)
{
    int n = 0;
    FootController::Event e;
    while (router.footSwitches.dequeue (e))
        ++n;
    return n;
}
} // namespace

// `validate` reports only the first fault it finds, so each case changes one thing from a default
// Config. An empty message means the config is valid.
TEST (MidiRouter, ValidateReportsTheFirstFault)
{
    using Config = MidiRouter::Config;
    struct Case
    {
        void (*change) (Config&);
        const char* message;
    };
    // With the default of four active switches, switch 5 is outside the active set, so its CC 0
    // passes. CC 32 as the pedal passes once bank select is off, and CC 64 passes once the pedal
    // is disabled.
    const Case cases[] = {
        { [] (Config&) {}, "" },
        { [] (Config& c) { c.foot.activeSwitches = 9; }, "Invalid foot-switch mapping." },
        { [] (Config& c) { c.programChannel = 17; }, "Program channel must be Any or 1-16." },
        { [] (Config& c) { c.expression.curve = 4.5f; }, "Check expression channel, CC, range and curve (0.1-4)." },
        { [] (Config& c) { c.expression.minimum = 0.8f, c.expression.maximum = 0.2f; },
          "Check expression channel, CC, range and curve (0.1-4)." },
        { [] (Config& c) { c.expression.maximum = std::numeric_limits<float>::quiet_NaN(); },
          "Check expression channel, CC, range and curve (0.1-4)." },
        { [] (Config& c) { c.expression.target = "nothing"; }, "Choose an available expression parameter." },
        { [] (Config& c) { c.expression.maximum = 1.5f; }, "Expression range exceeds the selected parameter limits." },
        { [] (Config& c) { c.expression.target = "eq100", c.expression.minimum = -12.0f, c.expression.maximum = 12.0f; }, "" },
        { [] (Config& c) { c.expression.target = "eq100", c.expression.maximum = 13.0f; },
          "Expression range exceeds the selected parameter limits." },
        { [] (Config& c) { c.expression.cc = 64; }, "Expression CC conflicts with overdrive or MIDI bank select." },
        { [] (Config& c) { c.expression.cc = 32; }, "Expression CC conflicts with overdrive or MIDI bank select." },
        { [] (Config& c) { c.expression.cc = 32, c.bankSelect = false; }, "" },
        { [] (Config& c) { c.expression.cc = 64, c.expression.enabled = false; }, "" },
        { [] (Config& c) { c.foot.switches[1].cc = 0; },
          "CC 0/32 are used for bank select. Disable bank select or choose another switch CC." },
        { [] (Config& c) { c.foot.switches[1].cc = 0, c.expression.enabled = false; },
          "CC 0/32 are used for bank select. Disable bank select or choose another switch CC." },
        { [] (Config& c) { c.foot.switches[5].cc = 0; }, "" },  // inactive
        { [] (Config& c) { c.foot.switches[2].cc = 20, c.expression.cc = 20; },
          "Expression and switches must use different CC numbers." },
        { [] (Config& c) { c.feedback.channel = 0; }, "Check MIDI feedback channel and on/off values." },
        { [] (Config& c) { c.feedback.onValue = 128; }, "Check MIDI feedback channel and on/off values." },
        { [] (Config& c) { c.feedback.cc[3] = 32; }, "Feedback needs four distinct CCs excluding bank select CC 0/32." },
        { [] (Config& c) { c.feedback.cc[2] = 80; }, "Feedback needs four distinct CCs excluding bank select CC 0/32." },
        { [] (Config& c) { c.feedback.cc[0] = 0; }, "Feedback needs four distinct CCs excluding bank select CC 0/32." },
        { [] (Config& c) { c.feedback.enabled = true; }, "Choose a MIDI output before enabling feedback." },
    };
    for (const auto& k : cases)
    {
        Config c;
        k.change (c);
        const auto result = MidiRouter::validate (c);
        // The expected message is streamed, so a failure names its case.
        EXPECT_EQ (result.getErrorMessage(), juce::String (k.message)) << k.message;
    }
}

// A rejected configure must leave the stored config, the ingress word and the feedback status
// exactly as they were.
TEST (MidiRouter, FailedConfigureChangesNothing)
{
    MidiRouter router;
    const auto before = router.config();
    const auto word = router.ingress.load();
    MidiRouter::Config c;
    c.programChannel = 20;
    EXPECT_TRUE (router.configure (c).failed());
    EXPECT_EQ (router.config(), before);
    EXPECT_EQ (router.ingress.load(), word);
    EXPECT_EQ (router.feedbackStatus, juce::String());
}

TEST (MidiRouter, ProgramChangeWithBankSelect)
{
    struct Case
    {
        int bankController, bankValue, expected;
    };
    // Bank 1 on CC 32 followed by program 5 yields 1 * 128 + 5 = 133. CC 0 with value 1 leaves no
    // program pending (-1). Bank 0 yields plain 5. `exchange (-1)` reads and clears the slot, as a
    // consumer would.
    for (const auto k : { Case { 32, 1, 133 }, Case { 0, 1, -1 }, Case { 32, 0, 5 } })
    {
        MidiRouter router;
        router.accept (cc (3, k.bankController, k.bankValue), 0);
        router.accept (pc (3, 5), 0);
        EXPECT_EQ (router.pendingProgram.exchange (-1), k.expected) << k.bankController;
        // Bank select is per channel.
        router.accept (pc (4, 5), 0);
        // Channel 4 has no bank state of its own, so its program stays unshifted.
        EXPECT_EQ (router.pendingProgram.load(), 5);
    }

    // With bank select off, CC 0/32 are ordinary controllers and programs stay 0-127.
    MidiRouter router;
    MidiRouter::Config c;
    c.bankSelect = false;
    // A switch may take CC 32 only because bank select is off.
    c.foot.switches[0].cc = 32;
    ASSERT_TRUE (router.configure (c).wasOk());
    router.accept (cc (3, 32, 1), 0);
    EXPECT_EQ (queuedSwitchEvents (router), 1);
    router.accept (pc (3, 127), 0);
    EXPECT_EQ (router.pendingProgram.load(), 127);

    // A foreign program channel is ignored.
    c.programChannel = 5;
    ASSERT_TRUE (router.configure (c).wasOk());
    // Cleared first, so the ignored message would show as a change.
    router.pendingProgram.store (-1);
    router.accept (pc (2, 9), 0);
    EXPECT_EQ (router.pendingProgram.load(), -1);
    router.accept (pc (5, 9), 0);
    EXPECT_EQ (router.pendingProgram.load(), 9);
}

TEST (MidiRouter, DriveSwitchAndPedal)
{
    MidiRouter router;
    // Values 64 and up turn drive on (pending 1), and 63 turns it off, so the threshold lies
    // between 63 and 64.
    router.accept (cc (1, 64, 64), 0);
    EXPECT_EQ (router.pendingDrive.exchange (-1), 1);
    router.accept (cc (1, 64, 63), 0);
    EXPECT_EQ (router.driveSwitch.load(), 0);

    // Default pedal: CC 11 drives the Volume block position; no master gain.
    router.accept (cc (7, 11, 100), 0);
    // The low byte holds position + 1 (100 gives 101), so 0 can mean "nothing pending". The high
    // 32 bits equal the high half of the router's ingress word.
    EXPECT_EQ (router.pendingExpression.load() & 0xff, 101u);
    EXPECT_EQ (router.pendingExpression.load() >> 32, router.ingress.load() >> 32);
    EXPECT_EQ (router.expressionGain(), 1.0f);

    MidiRouter::Config c;
    c.expression.target = "volume";
    c.expression.channel = 2;
    c.expression.minimum = 0.2f;
    c.expression.curve = 2.0f;
    c.expression.inverted = true;
    ASSERT_TRUE (router.configure (c).wasOk());
    // A successful configure clears any pending expression value.
    EXPECT_EQ (router.pendingExpression.load(), 0u);
    router.accept (cc (3, 11, 0), 0);  // another channel
    EXPECT_EQ (router.expressionGain(), 1.0f);
    // When inverted, position 0 maps to the maximum (1.0) and 127 maps to the minimum (0.2).
    router.accept (cc (2, 11, 0), 0);
    EXPECT_FLOAT_EQ (router.expressionGain(), 1.0f);
    router.accept (cc (2, 11, 127), 0);
    EXPECT_FLOAT_EQ (router.expressionGain(), 0.2f);
    EXPECT_FLOAT_EQ (router.expressionGain(), MidiRouter::mapExpression (127, c.expression));
    // Positions outside 0-127 are clamped: 200 acts as 127 and -5 acts as 0.
    EXPECT_FLOAT_EQ (MidiRouter::mapExpression (200, c.expression), 0.2f);
    EXPECT_FLOAT_EQ (MidiRouter::mapExpression (-5, c.expression), 1.0f);

    c.expression.inverted = false;
    // Not inverted, the gain is min + (max - min) * (pos / 127)^curve. For 64 that is 0.2 + 0.8 *
    // 0.254, about 0.403.
    EXPECT_NEAR (MidiRouter::mapExpression (64, c.expression), 0.2f + 0.8f * std::pow (64.0f / 127.0f, 2.0f), 1e-6f);

    // Leaving "volume" restores unity gain.
    c.expression.target = "volumePosition";
    ASSERT_TRUE (router.configure (c).wasOk());
    // Moving the target off "volume" resets the master gain to unity.
    EXPECT_EQ (router.volumeGain.load(), 1.0f);
}

TEST (MidiRouter, BoundControllerReachesNothingElse)
{
    MidiRouter router;
    // Key layout: CC number in bits 0-6, channel from bit 7, mode from bit 12, the tag 3 at bit 16
    // and the input identity from bit 32.
    const auto bind = [&router] (size_t slot, int number, int channel, int mode, std::uint32_t device)
    {
        router.bindingSlots[slot].key.store (static_cast<std::uint64_t> (number) | (static_cast<std::uint64_t> (channel) << 7)
                                             | (static_cast<std::uint64_t> (mode) << 12) | (3ull << 16)
                                             | (static_cast<std::uint64_t> (device) << 32));
    };
    // Slot 0 has input 0, yet it catches a message from input 0x99, so input 0 matches any input.
    // Slots 5 and 6 share one key, so both must update.
    bind (0, 11, 1, 0, 0);
    bind (5, 80, 1, 1, 0);
    bind (6, 80, 1, 1, 0);
    bind (7, 80, 2, 2, 0x55);

    router.accept (cc (1, 11, 9), 0x99);
    // Mode 0 stores the value + 1 (9 gives 10) under the tag bits. The pedal on CC 11 never sees
    // the message.
    EXPECT_EQ (router.bindingSlots[0].value.load(), (3ull << 16) | 10u);
    EXPECT_EQ (router.pendingExpression.load(), 0u);

    router.accept (cc (1, 80, 127), 0);  // two's complement -1, twice on both slots
    router.accept (cc (1, 80, 127), 0);
    // Each 127 adds -1, so two messages give -2, which is 0xfffe in 16 bits, on both slots. The
    // switch on CC 80 queues nothing.
    EXPECT_EQ (router.bindingSlots[5].value.load(), (3ull << 16) | 0xfffeu);
    EXPECT_EQ (router.bindingSlots[6].value.load(), (3ull << 16) | 0xfffeu);
    EXPECT_EQ (queuedSwitchEvents (router), 0);

    // A binding of another input does not catch the message; the switch does.
    router.accept (cc (2, 80, 70), 0x66);
    EXPECT_EQ (router.bindingSlots[7].value.load(), 0u);
    EXPECT_EQ (queuedSwitchEvents (router), 1);
    router.accept (cc (2, 80, 70), 0x55);
    // In mode 2, value 70 is stored as 6 once the input identity matches.
    EXPECT_EQ (router.bindingSlots[7].value.load(), (3ull << 16) | 6u);
}

TEST (MidiRouter, AssignmentListenerStopsEveryControlChange)
{
    MidiRouter router;
    // Both flags must be set for the capture to take place.
    router.parameterLearnArmed.store (true);
    router.parameterLearnRequested.store (true);
    router.accept (cc (4, 64, 127), 0x10);
    // Capture packing: value + 1 (128) in the low byte, CC from bit 8, channel from bit 16, input
    // identity from bit 24.
    EXPECT_EQ (router.parameterLearnCapture.load(), 128u | (64u << 8) | (4u << 16) | (0x10ull << 24));
    // While armed, later control changes also reach neither the drive switch nor the foot
    // switches. Program changes still go through.
    router.accept (cc (4, 80, 127), 0);
    EXPECT_EQ (router.driveSwitch.load(), -1);
    EXPECT_EQ (queuedSwitchEvents (router), 0);
    router.accept (pc (1, 3), 0);
    EXPECT_EQ (router.pendingProgram.load(), 3);
}

TEST (MidiRouter, SwitchAndPedalLearn)
{
    MidiRouter router;
    // A press queued before the learn begins, checked for staleness at the end.
    ASSERT_TRUE (router.footSwitches.press (0, 1.0));
    router.beginLearn (2);
    router.accept (cc (6, 30, 0), 0);  // value 0 never completes a learn
    EXPECT_EQ (router.consumeLearnedCC().index, -1);
    router.accept (cc (6, 64, 1), 0);
    EXPECT_EQ (router.driveSwitch.load(), -1);  // the learned CC has no other effect

    router.beginLearn (8);
    router.accept (cc (6, 30, 5), 0);
    // A completed learn reports the switch index, CC and channel, and can be consumed only once.
    const auto learned = router.consumeLearnedCC();
    EXPECT_EQ (learned.index, 8);
    EXPECT_EQ (learned.cc, 30);
    EXPECT_EQ (learned.channel, 6);
    EXPECT_EQ (router.consumeLearnedCC().index, -1);

    // A result made before a cancel or configure is ignored.
    router.beginLearn (1);
    router.accept (cc (6, 31, 5), 0);
    // Cancelling discards a result that was already captured.
    router.cancelLearn();
    EXPECT_EQ (router.consumeLearnedCC().index, -1);
    router.beginLearn (1);
    // A successful configure also ends the learn, so the later CC completes nothing.
    ASSERT_TRUE (router.configure ({}).wasOk());
    router.accept (cc (6, 31, 5), 0);
    EXPECT_EQ (router.consumeLearnedCC().index, -1);
    // The press queued before the learn is stale.
    FootController::Event e;
    ASSERT_TRUE (router.footSwitches.dequeue (e));
    // Starting a learn advanced the generation past that of the earlier press.
    EXPECT_LT (e.generation, router.footSwitches.generation.load());
}

TEST (MidiRouter, ConfigureKeepsTheHeldPedalPositionUnlessThePedalChanged)
{
    MidiRouter router;
    // The pedal is left at position 90 before any configure.
    router.accept (cc (1, 11, 90), 0);
    MidiRouter::Config c;
    c.feedback.onValue = 100;
    // Only feedback changes here, so the pedal position is kept.
    ASSERT_TRUE (router.configure (c).wasOk());
    EXPECT_EQ (router.heldVolumePosition, 90);
    ASSERT_TRUE (router.configure (c).wasOk());  // nothing pending now: it stays
    EXPECT_EQ (router.heldVolumePosition, 90);

    router.accept (cc (1, 11, 40), 0);
    c.expression.curve = 2.0f;
    // A new position (40) plus a changed curve clears the held position to -1.
    ASSERT_TRUE (router.configure (c).wasOk());
    EXPECT_EQ (router.heldVolumePosition, -1);
}

TEST (MidiRouter, ConfigureDropsQueuedSwitchEventsAndReportsFeedback)
{
    MidiRouter router;
    // A switch press on CC 80 queues one event before the configure.
    router.accept (cc (1, 80, 127), 0);
    MidiRouter::Config c;
    c.foot.holdMs = 610;
    ASSERT_TRUE (router.configure (c).wasOk());
    // A hold time of 610 ms is stored as 620.
    EXPECT_EQ (router.config().foot.holdMs, 620);
    // After syncing, the queued event carries an older generation, so a poll would skip it rather
    // than apply it.
    router.footSwitches.synchroniseGeneration();
    FootController::Event e;
    ASSERT_TRUE (router.footSwitches.dequeue (e));
    EXPECT_NE (e.generation, router.footSwitches.syncedGeneration);
    EXPECT_EQ (router.feedbackStatus, "Feedback off");

    c.feedback.enabled = true;
    c.feedback.deviceId = "no such output";
    ASSERT_TRUE (router.configure (c).wasOk());
    // An unknown output does not fail configure. The status text reports it instead.
    EXPECT_EQ (router.feedbackStatus, "MIDI output unavailable; reconnect and apply again");
}

TEST (MidiRouter, AcceptNeitherAllocatesNorLocks)
{
    MidiRouter router;
    const juce::MidiMessage messages[] = { cc (1, 32, 1), pc (1, 4),    cc (1, 64, 100), cc (1, 11, 50),
                                           cc (1, 80, 127), cc (1, 80, 0), cc (2, 20, 3) };
    // Every message kind passes through `accept` while the guard is alive. The test passes only if
    // the guard reports no violations.
    korvane::test::RealtimeGuard guard;
    for (const auto& m : messages)
        router.accept (m, 7);
    EXPECT_TRUE (guard.violations().clean());
}

TEST (MidiRouter, FourInputsAndThePollUnderContention)
{
    MidiRouter router;
    // Each producer uses its own input identity and channel. Every fifth message toggles a switch
    // CC (80 + p), and the others send bank, pedal, drive and program messages.
    constexpr int perProducer = 10000;
    std::atomic<bool> done { false };
    std::atomic<int> started { 0 };
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p)
        producers.emplace_back ([&, p]
        {
            started.fetch_add (1);
            for (int i = 0; i < perProducer; ++i)
            {
                const int channel = p + 1;
                const int kind = i % 5;
                if (kind == 0)
                    router.accept (cc (channel, 80 + p, (i / 5) % 2 == 0 ? 127 : 0), static_cast<std::uint32_t> (p));
                else if (kind == 1)
                    router.accept (cc (channel, 32, i & 1), static_cast<std::uint32_t> (p));
                else if (kind == 2)
                    router.accept (cc (channel, 11, i & 127), static_cast<std::uint32_t> (p));
                else if (kind == 3)
                    router.accept (cc (channel, 64, i & 127), static_cast<std::uint32_t> (p));
                else
                    router.accept (pc (channel, i & 15), static_cast<std::uint32_t> (p));
            }
        });

    std::uint64_t consumed = 0;
    // Acts like the consumer. It syncs the generation, drains the queue, applies only events of
    // the synced generation, runs hold timers and takes the pending program and drive values.
    auto poll = [&]
    {
        router.footSwitches.synchroniseGeneration();
        FootController::Event e;
        while (router.footSwitches.dequeue (e))
        {
            ++consumed;
            if (e.generation == router.footSwitches.syncedGeneration)
                router.footSwitches.apply (e);
        }
        auto ignore = [] (FootController::Action) {};
        router.footSwitches.drainHolds (juce::Time::getMillisecondCounterHiRes(), ignore);
        router.pendingProgram.exchange (-1);
        router.pendingDrive.exchange (-1);
    };
    // Polling waits until all producers are running, so the contention overlaps.
    while (started.load() < 4)
        std::this_thread::yield();
    // A separate thread joins the producers and then raises `done`, so the main thread keeps
    // polling throughout.
    std::thread stopper ([&]
    {
        for (auto& t : producers)
            t.join();
        done.store (true);
    });
    while (! done.load())
        poll();
    stopper.join();
    // One last poll drains whatever the producers left behind.
    poll();

    // Events lost to a full ring are counted; those made under a generation that an overflow ended
    // are dropped by their producer.
    EXPECT_GT (consumed, 0u);
    // Each producer sends 10000 / 5 = 2000 switch messages, so 4 * 2000 = 8000 bounds consumed
    // plus dropped events.
    EXPECT_LE (consumed + router.footSwitches.droppedEvents.load(), 4u * (perProducer / 5));
    EXPECT_EQ (router.footSwitches.enqueuePosition.load(), router.footSwitches.dequeuePosition);
    const int program = router.pendingProgram.load();
    // Bank values are 0 or 1 and programs are 0-15, so a pending program is at most 1 * 128 + 15 =
    // 143.
    EXPECT_TRUE (program == -1 || (program >= 0 && program <= 143));
    for (const auto& entry : router.bankSelectState)
        EXPECT_LE (entry.load(), 1);
}

TEST (MidiRouter, EngineBoundaryGivesTheSameValuesAsDirectCalls)
{
    // The engine receives messages through its MIDI callback with a null source. They are compared
    // with `accept` using input 0, the identity of a null input.
    ombrel::Engine engine;
    MidiRouter direct;
    MidiRouter::Config c;
    c.expression.target = "volume";
    ASSERT_TRUE (engine.midiRouter.configure (c).wasOk());
    ASSERT_TRUE (direct.configure (c).wasOk());

    const juce::MidiMessage messages[] = { cc (3, 32, 1), pc (3, 5), cc (2, 64, 90), cc (5, 11, 33), cc (1, 81, 127),
                                           cc (9, 20, 4) };
    for (const auto& m : messages)
    {
        engine.handleIncomingMidiMessage (nullptr, m);
        direct.accept (m, 0);
    }
    // CC 32 = 1 and then program 5 on channel 3 give 133.
    EXPECT_EQ (engine.midiRouter.pendingProgram.load(), 133);
    EXPECT_EQ (engine.midiRouter.pendingProgram.load(), direct.pendingProgram.load());
    EXPECT_EQ (engine.midiRouter.driveSwitch.load(), direct.driveSwitch.load());
    EXPECT_EQ (engine.midiRouter.volumeGain.load(), direct.volumeGain.load());
    EXPECT_EQ (engine.midiRouter.lastControl.load(), direct.lastControl.load());
    // Only the position byte is compared, because the high half follows each router's own ingress
    // word.
    EXPECT_EQ (engine.midiRouter.pendingExpression.load() & 0xff, direct.pendingExpression.load() & 0xff);
    EXPECT_EQ (engine.midiRouter.bankSelectState[2].load(), direct.bankSelectState[2].load());
    EXPECT_EQ (queuedSwitchEvents (engine.midiRouter), queuedSwitchEvents (direct));
}

TEST (MidiInputIdentity, StableKeyOfClientAndPortName)
{
    using namespace ombrel::MidiInputIdentity;
    EXPECT_EQ (hashOf ("Pedalboard", "Port 1"), hashOf ("Pedalboard", "Port 1"));
    EXPECT_NE (hashOf ("Pedalboard", "Port 1"), hashOf ("Pedalboard", "Port 2"));
    // Client and port are not simply joined: moving letters between the two fields gives a
    // different hash.
    EXPECT_NE (hashOf ("Pedal", "boardPort"), hashOf ("Pedalboard", "Port"));
    // Empty names still hash to a non-zero value, which leaves 0 for a null input.
    EXPECT_NE (hashOf ({}, {}), 0u);
    EXPECT_EQ (ofInput (nullptr), 0u);

    // The same device under a new ALSA number keeps its identity.
    const auto first = of (juce::MidiDeviceInfo ("Port 1", "not-a-port"));
    const auto again = of (juce::MidiDeviceInfo ("Port 1", "also-not-a-port"));
    EXPECT_EQ (first, again);
    // A device info hashes as an empty client with its name as the port, and its identifier plays
    // no part.
    EXPECT_EQ (first, hashOf ({}, "Port 1"));
}

} // namespace midiRouterTest
