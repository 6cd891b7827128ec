/*
 * Tests the MIDI router's expression pedal, CC 11 on channel 1: how accept queues a pedal value
 * and applyPendingExpression maps it into the target's range and writes it into a State, and when
 * the state is left alone because a preset binding or the "volume" target takes precedence. Also
 * covers which voice of a graph is driven, and how the last Volume position carries into the next
 * preset through applyHeldVolumePosition. pendingExpression keeps a generation in its upper 32
 * bits beside the value, and a value of an earlier generation is ignored.
 */
#include "midi/MidiRouter.h"
#include "model/Preset.h"

#include "RigGraphs.h"

#include <gtest/gtest.h>

namespace expressionPedalTest
{
using ombrel::MidiBinding;
using ombrel::MidiRouter;
using ombrel::State;
using korvane::test::graphOf;

namespace
{
// The pedal as the router sees it: CC 11 on channel 1, value 0 to 127.
juce::MidiMessage pedal (int value) { return juce::MidiMessage::controllerEvent (1, 11, value); }

// The pedal on `target`, mapping 0 to 127 linearly onto minimum..maximum, as the expected values
// below show.
MidiRouter::Config pedalOn (const char* target, float minimum = 0.0f, float maximum = 1.0f)
{
    MidiRouter::Config c;
    c.expression.target = target;
    c.expression.minimum = minimum;
    c.expression.maximum = maximum;
    return c;
}

// A preset binding of `target` on CC 40 for instance `instanceId`, used to show that a binding of
// the pedal's own parameter takes precedence.
MidiBinding bindingOn (const char* target, int instanceId = 0)
{
    MidiBinding b;
    b.target = target;
    b.cc = 40;
    b.instanceId = instanceId;
    return b;
}

// Values passed to graphOf for its voices; the tests rely on amplifier voices holding ampGain and
// volumeBlock voices holding volumePosition.
constexpr int amplifier = 4, volumeBlock = 15, reverb = 7;
} // namespace

TEST (ExpressionPedal, DrivesItsParameter)
{
    // Pedal value 100 of 127 through each target's range.
    struct Case
    {
        const char* target;
        float minimum, maximum;
        // The State field the target writes, read back through state.*member.
        float State::* member;
        float expected;
    };
    // ampGain: 0.2 + 0.4 · 100/127 ≈ 0.515; bpm expects a whole 154 where the other targets keep
    // the fraction.
    const Case cases[] = {
        { "volumePosition", 0.0f, 1.0f, &State::volumePosition, 100.0f / 127.0f },
        { "ampGain", 0.2f, 0.6f, &State::ampGain, 0.2f + 0.4f * 100.0f / 127.0f },
        { "bpm", 60.0f, 180.0f, &State::bpm, 154.0f },  // 60 + 120 · 100/127 = 154.49
    };
    for (const auto& k : cases)
    {
        MidiRouter router;
        ASSERT_TRUE (router.configure (pedalOn (k.target, k.minimum, k.maximum)).wasOk()) << k.target;
        State state;
        router.accept (pedal (100), 0);
        // accept only queues; the value reaches the state when applyPendingExpression runs, which
        // returns true when it changed something.
        EXPECT_TRUE (router.applyPendingExpression (state)) << k.target;
        EXPECT_FLOAT_EQ (state.*k.member, k.expected) << k.target;
        // The mapped value stays within what a preset allows.
        EXPECT_TRUE (ombrel::Preset::valid (state));
        // Taken once; the same value again changes nothing.
        EXPECT_FALSE (router.applyPendingExpression (state));
        router.accept (pedal (100), 0);
        EXPECT_FALSE (router.applyPendingExpression (state));
    }

    // The Volume position is remembered for the next preset.
    MidiRouter router;
    State state;
    // An unconfigured router: its default target is volumePosition, which is why a held position
    // is recorded.
    router.accept (pedal (30), 0);
    router.applyPendingExpression (state);
    // The held position is the raw pedal value 30, not the mapped 30/127 ≈ 0.236.
    EXPECT_EQ (router.heldVolumePosition, 30);

    // A value of an earlier configuration is ignored.
    router.pendingExpression.store ((static_cast<std::uint64_t> (router.ingressGeneration - 1) << 32) | 91u);
    EXPECT_FALSE (router.applyPendingExpression (state));
    // The stale value neither applies nor replaces the held position, which stays 30.
    EXPECT_EQ (router.heldVolumePosition, 30);
}

TEST (ExpressionPedal, APresetBindingOfTheSameParameterWins)
{
    for (const int instance : { 0, 1 })
    {
        MidiRouter router;
        // Instance 0 on a plain rig, instance 1 on a one-voice graph with a Volume block, so the
        // binding wins on both.
        auto state = instance == 0 ? State() : graphOf ({ volumeBlock });
        state.midiBindings = { bindingOn ("volumePosition", instance) };
        const auto before = state;
        router.accept (pedal (10), 0);
        EXPECT_FALSE (router.applyPendingExpression (state));
        EXPECT_EQ (state, before);
        // The queued value is consumed as well, leaving pendingExpression at 0.
        EXPECT_EQ (router.pendingExpression.load(), 0u);
    }
}

TEST (ExpressionPedal, MasterVolumeTargetLeavesTheStateAlone)
{
    MidiRouter router;
    // The "volume" target drives expressionGain instead of a state field: pedal 127 gives the
    // maximum 0.8, pedal 0 the minimum 0.0.
    ASSERT_TRUE (router.configure (pedalOn ("volume", 0.0f, 0.8f)).wasOk());
    State state;
    const auto before = state;
    router.accept (pedal (127), 0);
    EXPECT_FALSE (router.applyPendingExpression (state));
    EXPECT_EQ (state, before);
    EXPECT_FLOAT_EQ (router.expressionGain(), 0.8f);
    router.accept (pedal (0), 0);
    EXPECT_FLOAT_EQ (router.expressionGain(), 0.0f);

    // Another target or a disabled pedal: unity gain.
    auto off = pedalOn ("volume", 0.0f, 0.8f);
    off.expression.enabled = false;
    ASSERT_TRUE (router.configure (off).wasOk());
    router.accept (pedal (64), 0);
    // A disabled pedal and a non-volume target both give a gain of exactly 1.0, leaving the engine
    // output unscaled.
    EXPECT_EQ (router.expressionGain(), 1.0f);
    EXPECT_FALSE (router.applyPendingExpression (state));
    ASSERT_TRUE (router.configure (pedalOn ("ampGain")).wasOk());
    router.accept (pedal (64), 0);
    EXPECT_EQ (router.expressionGain(), 1.0f);
}

TEST (ExpressionPedal, UnderInstanceRoutingTheFirstOwningVoiceIsDriven)
{
    MidiRouter router;
    ASSERT_TRUE (router.configure (pedalOn ("ampGain")).wasOk());
    // Voices 1 and 2 are amplifiers; only voice 1, the first, takes the pedal's 1.0, and the rig's
    // own ampGain keeps its default.
    auto state = graphOf ({ reverb, amplifier, amplifier });
    router.accept (pedal (127), 0);
    ASSERT_TRUE (router.applyPendingExpression (state));
    EXPECT_EQ (state.voices[1].ampGain, 1.0f);
    EXPECT_EQ (state.voices[2].ampGain, State().ampGain);
    EXPECT_EQ (state.ampGain, State().ampGain);

    // No voice owns the key: the rig itself.
    auto noAmp = graphOf ({ reverb });
    router.accept (pedal (0), 0);
    ASSERT_TRUE (router.applyPendingExpression (noAmp));
    // With no amplifier voice, pedal 0 mapped onto 0..1 gives 0.0 to the rig's ampGain.
    EXPECT_EQ (noAmp.ampGain, 0.0f);
    EXPECT_EQ (noAmp.voices[0].ampGain, State().ampGain);
}

TEST (ExpressionPedal, HeldPositionCarriesIntoTheNextPreset)
{
    MidiRouter router;
    State incoming;
    EXPECT_FALSE (router.applyHeldVolumePosition (incoming));  // the pedal never moved

    // A value not yet taken by the poll counts.
    router.accept (pedal (40), 0);
    EXPECT_TRUE (router.applyHeldVolumePosition (incoming));
    EXPECT_FLOAT_EQ (incoming.volumePosition, 40.0f / 127.0f);
    EXPECT_FALSE (router.applyHeldVolumePosition (incoming));  // already there
    EXPECT_NE (router.pendingExpression.load(), 0u);            // read, not taken

    // After the poll took it, the held position does.
    State playing;
    // Applying consumes the pending value and stores 40 as the held position, from which the next
    // preset then takes it.
    router.applyPendingExpression (playing);
    State next;
    EXPECT_TRUE (router.applyHeldVolumePosition (next));
    EXPECT_FLOAT_EQ (next.volumePosition, 40.0f / 127.0f);

    // Under instance routing the first Volume voice takes it; without one, the rig itself.
    auto graph = graphOf ({ amplifier, volumeBlock, volumeBlock });
    EXPECT_TRUE (router.applyHeldVolumePosition (graph));
    EXPECT_FLOAT_EQ (graph.voices[1].volumePosition, 40.0f / 127.0f);
    EXPECT_EQ (graph.voices[2].volumePosition, State().volumePosition);
    EXPECT_EQ (graph.volumePosition, State().volumePosition);
    auto noVolume = graphOf ({ amplifier });
    EXPECT_TRUE (router.applyHeldVolumePosition (noVolume));
    EXPECT_FLOAT_EQ (noVolume.volumePosition, 40.0f / 127.0f);

    // Changing the pedal forgets the position; another target never carries one.
    auto curved = pedalOn ("volumePosition");
    // Same target, only the curve differs; the change still forgets the held position.
    curved.expression.curve = 2.0f;
    ASSERT_TRUE (router.configure (curved).wasOk());
    State afterChange;
    EXPECT_FALSE (router.applyHeldVolumePosition (afterChange));
    ASSERT_TRUE (router.configure (pedalOn ("ampGain")).wasOk());
    router.accept (pedal (90), 0);
    // With ampGain as the target a new pedal value gives no volume position to carry.
    EXPECT_FALSE (router.applyHeldVolumePosition (afterChange));
}

} // namespace expressionPedalTest
