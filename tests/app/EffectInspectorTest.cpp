#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/EffectInspector.h"
#include "app/EffectKnobTable.h"
#include "model/EffectNames.h"

namespace effectInspectorTest
{
using ombrel::EffectInspector;
using ombrel::EffectType;
using ombrel::State;

namespace
{
constexpr int typeOf (EffectType type)
{
    return static_cast<int> (type);
}

/** The parameter table's row of a State member, or null. */
const ombrel::FloatParameter* rowOf (float State::* member)
{
    for (const auto& row : ombrel::Preset::floatParameters())
        if (row.member == member)
            return &row;
    return nullptr;
}

/** An inspector on its own, shown at a size that fits every control, reading its edits from `rig`. */
struct Inspector
{
    Inspector()
    {
        inspector.setSize (1228, 380);
        inspector.currentState = [this] { return rig; };
        inspector.onEdit = [this] (const EffectInspector::Edit& edit) { edits.push_back (edit); };
        inspector.onMessage = [this] (const juce::String& text, bool isError) { messages.add ((isError ? "! " : "") + text); };
    }

    void show (int type)
    {
        inspector.show (rig, type, false);
        inspector.layOut (true);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    State rig;
    EffectInspector inspector;
    std::vector<EffectInspector::Edit> edits;
    juce::StringArray messages;
};
} // namespace

// Every knob of every effect type, in each mode that changes the knobs, takes its range from the parameter
// table: the knob of a member without a row would have no range to show.
TEST (EffectInspector, EveryKnobsRangeIsTheParameterTables)
{
    Inspector f;
    struct Variant
    {
        const char* name;
        void (*apply) (State&);
    };
    const std::vector<Variant> variants {
        { "defaults", [] (State&) {} },
        { "parametric EQ, NAM amplifier", [] (State& s) { s.eqMode = 1; s.ampMode = 3; } },
        { "tilt EQ, bass Drive voice", [] (State& s) { s.eqMode = 2; s.ampMode = 2; s.product = ombrel::ProductFlavor::bass; } },
        { "synth organ", [] (State& s) { s.synthWave = 5.0f; } },
    };

    for (const auto& variant : variants)
    {
        for (int type = 0; type < ombrel::effectTypeCount; ++type)
        {
            SCOPED_TRACE (juce::String (variant.name) + " / " + ombrel::effectTypeName (type));
            f.rig = State();
            variant.apply (f.rig);
            f.show (type);

            const auto expected = ombrel::inspectorKnobs (f.rig, type);
            ASSERT_EQ (f.inspector.knobCount(), (int) expected.size());
            EXPECT_GE (f.inspector.knobCount(), 1);
            for (int k = 0; k < EffectInspector::maximumKnobs; ++k)
            {
                auto& knob = f.inspector.knob (k);
                EXPECT_EQ (knob.isVisible(), k < f.inspector.knobCount()) << k;
                if (k >= f.inspector.knobCount())
                {
                    EXPECT_EQ (f.inspector.knobMember (k), nullptr);
                    continue;
                }
                ASSERT_EQ (f.inspector.knobMember (k), expected[(size_t) k].member);
                const auto* row = rowOf (f.inspector.knobMember (k));
                ASSERT_NE (row, nullptr) << k;
                EXPECT_EQ (knob.getMinimum(), (double) row->minimum) << row->key;
                EXPECT_EQ (knob.getMaximum(), (double) row->maximum) << row->key;
                EXPECT_EQ (knob.getInterval(), expected[(size_t) k].step) << row->key;
            }
        }
    }
}

// The compressor's knobs in order, with the ratio the rig accepts (up to 12:1) and the gate's threshold window.
TEST (EffectInspector, ShowsATypesKnobsWithTheirCaptionsAndUnits)
{
    Inspector f;
    f.rig.compRatio = 4.0f;
    f.show (typeOf (EffectType::compressor));

    juce::StringArray labels;
    for (int k = 0; k < f.inspector.knobCount(); ++k)
        labels.add (f.inspector.knobLabel (k).getText());
    EXPECT_EQ (labels.joinIntoString (","), "THRESHOLD,RATIO,ATTACK,RELEASE,MAKEUP,BLEND");

    auto& ratio = f.inspector.knob (1);
    EXPECT_EQ (ratio.getMaximum(), 12.0);
    EXPECT_EQ (ratio.getValue(), 4.0);
    EXPECT_EQ (ratio.getTextFromValue (4.0), "4.0:1");
    EXPECT_EQ (f.inspector.knob (5).getTextFromValue (0.5), "50%") << "a blend reads as a percentage";
    EXPECT_FALSE (f.inspector.modeSelector().isVisible()) << "the compressor has no character selector";

    f.show (typeOf (EffectType::gate));
    EXPECT_EQ (f.inspector.knobCount(), 2);
    EXPECT_EQ (f.inspector.knob (0).getMinimum(), -90.0);
    EXPECT_EQ (f.inspector.knob (0).getMaximum(), -10.0);
}

// A turn of a knob, a new mode and the power switch all leave as edits of the state the owner holds now.
TEST (EffectInspector, EditsReachOnEditFromTheCurrentState)
{
    Inspector f;
    f.rig.present[(size_t) typeOf (EffectType::equalizer)] = true;
    f.rig.enabled[(size_t) typeOf (EffectType::equalizer)] = true;
    f.rig.eqMode = 0;
    f.show (typeOf (EffectType::equalizer));

    // A change the owner made after the inspector was shown travels with the edit.
    f.rig.inputDb = -7.0f;
    f.inspector.knob (2).setValue (3.5, juce::sendNotificationSync);
    ASSERT_EQ (f.edits.size(), 1u);
    EXPECT_FLOAT_EQ (f.edits[0].edited.eq630, 3.5f);
    EXPECT_FLOAT_EQ (f.edits[0].edited.inputDb, -7.0f);
    EXPECT_FALSE (f.edits[0].mergeable);
    EXPECT_FALSE (f.edits[0].rebuild);

    // A new equalizer model rebuilds the knobs and says so on the status line.
    f.inspector.modeSelector().setSelectedId (2, juce::sendNotificationSync);
    ASSERT_EQ (f.edits.size(), 2u);
    EXPECT_EQ (f.edits[1].edited.eqMode, 1);
    EXPECT_TRUE (f.edits[1].rebuild);
    EXPECT_EQ (f.messages.joinIntoString ("|"), "Studio Parametric selected.");

    // Showing values writes them without an edit.
    f.rig.eq630 = -2.0f;
    f.inspector.showValues (f.rig);
    EXPECT_EQ (f.inspector.knob (2).getValue(), -2.0);
    EXPECT_EQ (f.edits.size(), 2u);

    // The power switch: bypasses an effect in the rig, and asks the owner to place one that is not.
    bool switched = false;
    std::optional<int> placed;
    f.inspector.onSwitched = [&switched] { switched = true; };
    f.inspector.onAddToRig = [&placed] (int type) { placed = type; };
    f.inspector.power().onClick();
    ASSERT_EQ (f.edits.size(), 3u);
    EXPECT_TRUE (switched);
    EXPECT_FALSE (f.edits[2].edited.enabled[(size_t) typeOf (EffectType::equalizer)]);

    f.rig.present[(size_t) typeOf (EffectType::equalizer)] = false;
    f.inspector.power().onClick();
    EXPECT_EQ (placed, typeOf (EffectType::equalizer));
    EXPECT_EQ (f.edits.size(), 3u);
}

} // namespace effectInspectorTest
