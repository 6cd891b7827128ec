/*
 * Checks how MidiRouter publishes a preset's MIDI bindings and applies incoming CC values to a
 * State. setPresetBindings, or an applyPresetBindings that finds a changed list, packs each
 * binding into a numbered slot key stamped with a generation that wraps after 65535. accept stores
 * matching CC values into those slots, and applyPresetBindings takes each pending value once,
 * scales it into the binding's range, writes it into the State and returns whether anything
 * changed. The cases cover absolute and pickup moves, three relative encoder modes, clamping,
 * tempo rounding, linked outputs, per-voice targets, stale generations, reserved CCs and a
 * concurrent MIDI thread.
 */
#include "midi/MidiRouter.h"
#include "model/Preset.h"

#include "RigGraphs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace presetBindingsTest
{
using ombrel::MidiBinding;
using ombrel::MidiRouter;
using ombrel::State;

namespace
{
// Builds a controller-change message; the tests feed these to the router as a MIDI input would.
juce::MidiMessage cc (int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

// Makes a binding on channel 1 from the named State field to a CC number; minimum and maximum are
// the values CC 0 and CC 127 reach, 0..1 by default, and every other field keeps its default.
MidiBinding binding (const char* target, int number, float minimum = 0.0f, float maximum = 1.0f)
{
    MidiBinding b;
    b.target = target;
    b.cc = number;
    b.channel = 1;
    b.minimum = minimum;
    b.maximum = maximum;
    return b;
}

// Returns a default State whose only change is the binding list, so every other parameter starts
// at its default.
State withBindings (std::vector<MidiBinding> list)
{
    State s;
    s.midiBindings = std::move (list);
    return s;
}
} // namespace

TEST (PresetBindings, PublicationTakesAGenerationOnlyForARealChangeOrWhenForced)
{
    MidiRouter router;
    auto list = std::vector<MidiBinding> { binding ("ampGain", 20), binding ("ampBass", 21) };
    // The second binding sets every field the slot key packs, so the expected key below checks
    // each field's position.
    list[1].device = 0xabcd1234u;
    list[1].channel = 3;
    list[1].encoderMode = 2;
    list[1].pickup = true;

    // The first unforced publication differs from what the router holds, so it takes generation 1.
    router.setPresetBindings (list, false);
    EXPECT_EQ (router.bindingGeneration, 1);
    // Device id in the top 32 bits, a 1 at bit 16 where values also carry their generation (see
    // the stale value below), encoder mode 2 at bit 12, channel 3 at bit 7 and CC 21 in the low
    // bits; pickup is not part of the key.
    EXPECT_EQ (router.bindingSlots[1].key.load(), (0xabcd1234ull << 32) | (1ull << 16) | (2u << 12) | (3u << 7) | 21u);
    // With only two bindings, slot 2 stays empty with key 0.
    EXPECT_EQ (router.bindingSlots[2].key.load(), 0u);
    // A binding without pickup is engaged at once, the pickup one waits for the control to reach
    // the parameter, and a lastPosition of -1 means no CC has been seen yet.
    EXPECT_TRUE (router.pickupEngaged[0]);
    EXPECT_FALSE (router.pickupEngaged[1]);
    EXPECT_EQ (router.lastPosition[1], -1.0f);

    // Leaves a pending value in slot 0; lastPosition is then set by hand so that the forced reset
    // below has something to clear.
    router.accept (cc (1, 20, 100), 0);
    router.lastPosition[0] = 0.3f;
    router.setPresetBindings (list, false);  // the same list: nothing happens
    EXPECT_EQ (router.bindingGeneration, 1);
    // The unchanged list also keeps slot 0's pending value.
    EXPECT_NE (router.bindingSlots[0].value.load(), 0u);

    // Forced, the same list starts over: the pending value is dropped and pickup restarts.
    router.setPresetBindings (list, true);
    EXPECT_EQ (router.bindingGeneration, 2);
    EXPECT_EQ (router.bindingSlots[0].value.load(), 0u);
    EXPECT_EQ (router.lastPosition[0], -1.0f);

    // A change to any single field, here only the maximum, makes an unforced publication a real
    // one.
    list[0].maximum = 0.9f;
    router.setPresetBindings (list, false);
    EXPECT_EQ (router.bindingGeneration, 3);

    // After 65535 comes 1.
    router.bindingGeneration = 65535;
    router.setPresetBindings ({}, false);
    EXPECT_EQ (router.bindingGeneration, 1);
    // The empty list clears slot 0's key.
    EXPECT_EQ (router.bindingSlots[0].key.load(), 0u);

    // Bindings beyond the 64th get no slot.
    std::vector<MidiBinding> many (70, binding ("ampGain", 5));
    // Seventy identical bindings are not merged, so every slot receives a key.
    router.setPresetBindings (many, false);
    for (const auto& slot : router.bindingSlots)
        EXPECT_NE (slot.key.load(), 0u);
}

TEST (PresetBindings, AbsoluteValuesAndPickup)
{
    // The parameter stands at 0.5 of the binding's range. CC 25 ≈ 0.197, 76 ≈ 0.598, 63 ≈ 0.496
    // (inside the 1.5/127 window), 62 exactly 1.5/127 away, 61 just outside.
    struct Case
    {
        bool pickup;
        std::vector<int> values;  // one poll after each
        std::vector<float> after;
    };
    // One poll follows each message. 25 then 76: 0.197 stays below 0.5 and is refused, then 0.598
    // crosses it and applies. 61, 58, 70: 0.480 and 0.457 stay below, 70 ≈ 0.551 crosses. 90, 100,
    // 0: both above, then 0 crosses downward. Without pickup, 25 applies at once.
    const Case cases[] = {
        { true, { 25, 76 }, { 0.5f, 76.0f / 127.0f } },
        { true, { 63 }, { 63.0f / 127.0f } },
        { true, { 62 }, { 62.0f / 127.0f } },
        { true, { 61, 58, 70 }, { 0.5f, 0.5f, 70.0f / 127.0f } },
        { true, { 90, 100, 0 }, { 0.5f, 0.5f, 0.0f } },
        { false, { 25 }, { 25.0f / 127.0f } },
    };
    for (const auto& k : cases)
    {
        MidiRouter router;
        auto state = withBindings ({ binding ("ampGain", 20) });
        state.midiBindings[0].pickup = k.pickup;
        state.ampGain = 0.5f;
        // A forced publication per case resets the pickup state, so each case starts unengaged.
        router.setPresetBindings (state.midiBindings, true);
        for (size_t i = 0; i < k.values.size(); ++i)
        {
            router.accept (cc (1, 20, k.values[i]), 0);
            const bool changed = router.applyPresetBindings (state);
            EXPECT_FLOAT_EQ (state.ampGain, k.after[i]) << k.pickup << " message " << i;
            // The return value must be true exactly when the poll moved the parameter, so a
            // refused pickup value reports no change.
            EXPECT_EQ (changed, state.ampGain != (i == 0 ? 0.5f : k.after[i - 1]));
        }
    }

    // Inverted: CC 127 is the bottom of the range.
    MidiRouter router;
    // With the range 0.2..0.6 inverted, CC 127 reaches the minimum.
    auto state = withBindings ({ binding ("ampGain", 20, 0.2f, 0.6f) });
    state.midiBindings[0].inverted = true;
    router.setPresetBindings (state.midiBindings, true);
    router.accept (cc (1, 20, 127), 0);
    ASSERT_TRUE (router.applyPresetBindings (state));
    EXPECT_FLOAT_EQ (state.ampGain, 0.2f);
}

TEST (PresetBindings, RelativeStepsAccumulateUntilThePoll)
{
    // Range 0.2..0.8 from 0.5: one step is 0.6/127.
    struct Case
    {
        int mode;
        std::vector<int> values;
        bool inverted;
        int steps;
    };
    // Mode 1 reads two's complement (127 is -1, 120 is -8, so 120 then 1 sums to -7); mode 2
    // centres on 64 (66 is +2, 63 is -1); mode 3 uses 64 as a sign bit (65 is -1, 3 is +3, each 66
    // is -2, which inversion turns into +4 over two). Steps from several messages add up before
    // one poll.
    const Case cases[] = {
        { 1, { 1, 1, 1 }, false, 3 }, { 1, { 1, 1, 1 }, true, -3 }, { 1, { 127 }, false, -1 },
        { 1, { 120, 1 }, false, -7 },  { 2, { 64 }, false, 0 },      { 2, { 66, 63 }, false, 1 },
        { 3, { 65 }, false, -1 },      { 3, { 3 }, false, 3 },       { 3, { 66, 66 }, true, 4 },
    };
    for (const auto& k : cases)
    {
        MidiRouter router;
        auto state = withBindings ({ binding ("ampGain", 30, 0.2f, 0.8f) });
        state.midiBindings[0].encoderMode = k.mode;
        state.midiBindings[0].inverted = k.inverted;
        state.ampGain = 0.5f;
        // The first poll publishes the bindings, so no setPresetBindings call is needed.
        router.applyPresetBindings (state);  // publishes
        for (const auto v : k.values)
            router.accept (cc (1, 30, v), 0);
        // A poll reports a change only when the summed steps are nonzero; mode 2 with 64 alone
        // leaves the parameter untouched.
        EXPECT_EQ (router.applyPresetBindings (state), k.steps != 0) << k.mode << " " << k.steps;
        // Each step is (0.8 − 0.2)/127; for -7 steps the result is 0.5 − 7 · 0.6/127 ≈ 0.4669.
        EXPECT_NEAR (state.ampGain, 0.5f + static_cast<float> (k.steps) * 0.6f / 127.0f, 1e-6f) << k.mode;
    }
}

TEST (PresetBindings, RelativeWritesStayInsideTheRangeAndTheLimits)
{
    struct Case
    {
        float minimum, maximum;
        int value;  // two's complement, sent 40 times
        float expected;
    };
    // Forty steps of +10 (value 10) or -10 (value 118) overshoot every range here, so each case
    // lands on an end: the binding's own end, or ampGain's 0..1 limits when the range reaches past
    // them. A relative result is clamped, whereas an absolute one past the limits is refused, as
    // the dropped-values test shows.
    const Case cases[] = {
        { 0.2f, 0.8f, 10, 0.8f },
        { 0.2f, 0.8f, 118, 0.2f },
        { 0.8f, 0.2f, 10, 0.2f },   // a reversed range: up moves down
        { 0.8f, 0.2f, 118, 0.8f },
        { -1.0f, 3.0f, 10, 1.0f },  // a range past the parameter's limits
        { -1.0f, 3.0f, 118, 0.0f },
    };
    for (const auto& k : cases)
    {
        MidiRouter router;
        auto state = withBindings ({ binding ("ampGain", 30, k.minimum, k.maximum) });
        state.midiBindings[0].encoderMode = 1;
        state.ampGain = 0.5f;
        router.applyPresetBindings (state);
        // 40 · 10 · 0.6/127 ≈ 18.9, far beyond any of the ranges.
        for (int i = 0; i < 40; ++i)
            router.accept (cc (1, 30, k.value), 0);
        EXPECT_TRUE (router.applyPresetBindings (state));
        EXPECT_FLOAT_EQ (state.ampGain, k.expected) << k.minimum << ".." << k.maximum << " by " << k.value;
    }
}

TEST (PresetBindings, TempoLinkedOutputsAndSynthCharacter)
{
    // Tempo: a relative step over 30..240 is 210/127 ≈ 1.65 BPM, rounded to 2; over 100..140 it is
    // 0.31 BPM and leaves the tempo; an absolute move lands on a whole BPM.
    {
        MidiRouter router;
        auto state = withBindings ({ binding ("bpm", 40, 30.0f, 240.0f), binding ("bpm", 41, 100.0f, 140.0f) });
        state.midiBindings[0].encoderMode = 1;
        state.midiBindings[1].encoderMode = 1;
        state.bpm = 120.0f;
        router.applyPresetBindings (state);
        // One step over 100..140 is 0.31 BPM, which rounds to no change, so the poll returns
        // false.
        router.accept (cc (1, 41, 1), 0);
        EXPECT_FALSE (router.applyPresetBindings (state));
        EXPECT_EQ (state.bpm, 120.0f);
        // One step over 30..240 is 1.65 BPM, rounded to 2: 120 becomes 122.
        router.accept (cc (1, 40, 1), 0);
        EXPECT_TRUE (router.applyPresetBindings (state));
        EXPECT_EQ (state.bpm, 122.0f);

        // A second State with its own list; its first poll publishes that list on the same router
        // before the CC arrives.
        auto absolute = withBindings ({ binding ("bpm", 42, 30.0f, 240.0f) });
        router.applyPresetBindings (absolute);
        router.accept (cc (1, 42, 50), 0);  // 30 + 50/127 · 210 = 112.68
        EXPECT_TRUE (router.applyPresetBindings (absolute));
        EXPECT_EQ (absolute.bpm, 113.0f);
    }

    struct Case
    {
        const char* target;
        int mode;
        float minimum, maximum;
        int value;
    };
    // Absolute and relative writes to both output levels and to synthCharacter; each must respect
    // the linked-outputs and harmonics rules and leave a State that Preset::valid accepts.
    for (const auto& k : { Case { "output1Db", 0, -60.0f, 6.0f, 127 }, Case { "output2Db", 1, -60.0f, 6.0f, 5 },
                           Case { "synthCharacter", 0, 0.0f, 1.0f, 127 }, Case { "synthCharacter", 2, 0.0f, 1.0f, 70 } })
    {
        MidiRouter router;
        auto state = withBindings ({ binding (k.target, 50, k.minimum, k.maximum) });
        state.midiBindings[0].encoderMode = k.mode;
        // Both outputs start equal at -10 dB, so a linked write shows as equal values that have
        // moved.
        state.output1Db = state.output2Db = -10.0f;
        ASSERT_TRUE (state.outputsLinked);
        ASSERT_FALSE (state.synthHarmonicsActive);
        router.applyPresetBindings (state);
        router.accept (cc (1, 50, k.value), 0);
        ASSERT_TRUE (router.applyPresetBindings (state)) << k.target << " " << k.mode;
        if (juce::String (k.target).startsWith ("output"))
        {
            EXPECT_NE (state.output1Db, -10.0f);
            EXPECT_EQ (state.output1Db, state.output2Db) << k.mode;
        }
        else
        {
            // A synthCharacter write also switches synthHarmonicsActive on, which was asserted
            // false before the write.
            EXPECT_TRUE (state.synthHarmonicsActive) << k.mode;
        }
        EXPECT_TRUE (ombrel::Preset::valid (state));
    }

    // Unlinked outputs move alone.
    MidiRouter router;
    auto state = withBindings ({ binding ("output1Db", 50, -60.0f, 6.0f) });
    state.outputsLinked = false;
    router.applyPresetBindings (state);
    router.accept (cc (1, 50, 0), 0);
    EXPECT_TRUE (router.applyPresetBindings (state));
    // CC 0 reaches the range minimum, -60 dB.
    EXPECT_EQ (state.output1Db, -60.0f);
    // With outputsLinked false, output 2 stays at its default.
    EXPECT_EQ (state.output2Db, State().output2Db);
}

TEST (PresetBindings, InstanceBindingsMoveTheirVoice)
{
    MidiRouter router;
    auto state = korvane::test::graphOf ({ 4, 15 });  // an amplifier on step 1, a Volume block on step 2
    state.midiBindings = { binding ("ampGain", 60), binding ("ampGain", 61) };
    // instanceId names a route step's id, which graphOf numbers from 1, so step 1 drives
    // voices[0].
    state.midiBindings[0].instanceId = 1;
    state.midiBindings[1].instanceId = 9;  // no such step
    router.applyPresetBindings (state);

    router.accept (cc (1, 60, 127), 0);
    router.accept (cc (1, 61, 0), 0);
    const auto rootGain = state.ampGain;
    ASSERT_TRUE (router.applyPresetBindings (state));
    EXPECT_EQ (state.voices[0].ampGain, 1.0f);
    EXPECT_EQ (state.ampGain, rootGain);
    EXPECT_EQ (router.bindingSlots[1].value.load(), 0u);  // taken and dropped

    // A later message for the missing step is again taken and dropped, so the poll reports no
    // change.
    router.accept (cc (1, 61, 0), 0);
    EXPECT_FALSE (router.applyPresetBindings (state));
}

TEST (PresetBindings, ValuesOfAnotherGenerationOrAnInvalidResultAreDropped)
{
    MidiRouter router;
    auto state = withBindings ({ binding ("ampGain", 20) });
    state.ampGain = 0.5f;
    router.setPresetBindings (state.midiBindings, true);
    // After the second forced publication, bindingGeneration - 1 is the generation of the first
    // one.
    router.setPresetBindings (state.midiBindings, true);

    // A value the MIDI thread stored under the key of the previous publication.
    const std::uint64_t stale = static_cast<std::uint64_t> (router.bindingGeneration - 1) << 16;
    // The old generation sits from bit 16 up and the raw CC value 101 below it; a value stamped
    // with another generation is not applied.
    router.bindingSlots[0].value.store (stale | 101u);
    EXPECT_FALSE (router.applyPresetBindings (state));
    EXPECT_EQ (state.ampGain, 0.5f);

    // Each value is taken once; one that arrives after the take waits for the next poll.
    router.accept (cc (1, 20, 0), 0);
    EXPECT_TRUE (router.applyPresetBindings (state));
    // Nothing new arrived since the previous take, so this poll changes nothing.
    EXPECT_FALSE (router.applyPresetBindings (state));
    router.accept (cc (1, 20, 127), 0);
    EXPECT_TRUE (router.applyPresetBindings (state));
    EXPECT_EQ (state.ampGain, 1.0f);

    // A binding whose range passes the parameter's limits makes an absolute result the rig refuses:
    // the State keeps its value.
    auto wide = withBindings ({ binding ("ampGain", 20, 0.0f, 2.0f) });
    wide.ampGain = 0.5f;
    router.applyPresetBindings (wide);
    router.accept (cc (1, 20, 127), 0);
    // CC 127 reaches 2.0, past ampGain's limit of 1, so the write is refused and the poll reports
    // no change.
    EXPECT_FALSE (router.applyPresetBindings (wide));
    EXPECT_EQ (wide.ampGain, 0.5f);
}

TEST (PresetBindings, CheckBindingRefusesReservedAndSwitchControllers)
{
    const char* const reserved = "This CC is reserved for bank select or the drive switch. Choose another CC.";
    const char* const footSwitch = "This CC is assigned to a global foot switch. Change the switch mapping first.";
    struct Case
    {
        bool bankSelect;
        int switchChannel;
        int number, channel;
        const char* message;
    };
    // CC 64 is refused even with bank select off, CC 0 and 32 only while it is on. With the switch
    // channel at 0 (any), the CCs of the four active default switches, 80 to 83, are refused on
    // every channel; with the switch channel at 4, CC 81 is refused only on channel 4. An empty
    // message means the binding is accepted.
    const Case cases[] = {
        { false, 0, 64, 1, reserved },     { true, 0, 0, 1, reserved },      { true, 0, 32, 1, reserved },
        { false, 0, 0, 1, "" },            { false, 0, 32, 1, "" },          { true, 0, 80, 5, footSwitch },
        { true, 0, 83, 16, footSwitch },   { true, 4, 81, 4, footSwitch },   { true, 4, 81, 5, "" },
        { true, 0, 84, 1, "" },  // switch 5 is not active
        { true, 0, 11, 1, "" },  // the pedal's CC is not checked
    };
    for (const auto& k : cases)
    {
        MidiRouter router;
        MidiRouter::Config c;
        c.bankSelect = k.bankSelect;
        c.foot.channel = k.switchChannel;
        // configure must succeed so that the case tests checkBinding rather than a refused
        // configuration.
        ASSERT_TRUE (router.configure (c).wasOk());
        auto b = binding ("ampGain", k.number);
        b.channel = k.channel;
        EXPECT_EQ (router.checkBinding (b).getErrorMessage(), juce::String (k.message)) << k.number << "/" << k.channel;
    }
}

TEST (PresetBindings, StepsArrivingDuringPollsAreAppliedExactlyOnce)
{
    // A MIDI input thread turns an encoder 120 steps up while the message thread keeps polling:
    // every step lands in one poll or a later one, none twice, none lost. Range 0..1 from 0, so the
    // end is 120/127 whichever way the steps were split between polls.
    MidiRouter router;
    auto state = withBindings ({ binding ("ampGain", 30) });
    state.midiBindings[0].encoderMode = 1;
    state.ampGain = 0.0f;
    // This first poll publishes the binding before the thread starts, so every message finds its
    // slot.
    router.applyPresetBindings (state);

    std::atomic<bool> done { false };
    std::thread midiInput ([&router, &done] {
        for (int i = 0; i < 120; ++i)
            router.accept (cc (1, 30, 1), 0);
        done.store (true);
    });
    int polls = 0;
    // Polls race the thread's accept calls until it has sent its last message.
    while (! done.load())
    {
        router.applyPresetBindings (state);
        ++polls;
    }
    midiInput.join();
    // A final poll after join collects whatever the last polls in the loop missed.
    router.applyPresetBindings (state);
    // 120/127 ≈ 0.945 lies below the range end, so no clamp could hide a lost or doubled step.
    EXPECT_NEAR (state.ampGain, 120.0f / 127.0f, 1e-4f) << "after " << polls << " polls";
}

} // namespace presetBindingsTest
