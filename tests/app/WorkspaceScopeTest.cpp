/*
 * Tests how a workspace splits a preset's settings between values the preset keeps and the global
 * input and output copy. Each test builds a workspace under a temporary home in edition 0. It
 * seeds the global copy through setGlobalInput, applies a preset with applyPreset, and reads the
 * engine state back. The tests check which groups a preset keeps, that switching the trim to
 * global is undone in one history step, and that only edits made while outputs are global rewrite
 * the stored "globalInputCalibration" setting.
 */
#include <gtest/gtest.h>

#include <optional>

#include "WorkspaceTestSupport.h"
#include "support/TempHome.h"

namespace workspaceScopeTest
{
using ombrel::MainComponent;
using ombrel::State;
using namespace korvane::test;

namespace
{
/** Edits the global input settings as a rig whose instrument EQ (when `eq100` is given) and input trim follow
    them does: the values flow into the global copy. */
void setGlobalInput (MainComponent& w, std::optional<float> eq100, float inputDb)
{
    // Works on a copy of the global input settings and writes the whole copy back through
    // updateGlobalSettings. The two asserts confirm that the values came through.
    auto globals = ombrel::WorkspaceTestAccess::globalInput (w);
    // The EQ group is marked global only when a value is passed, so std::nullopt leaves the
    // instrument EQ owned by the preset.
    globals.guitarGlobal = eq100.has_value();
    globals.inputGlobal = true;
    // When no EQ is passed, value_or keeps the current global EQ, so the assert below compares
    // against the unchanged value.
    globals.inputEq100 = eq100.value_or (globals.inputEq100);
    globals.inputDb = inputDb;
    w.updateGlobalSettings (globals);
    ASSERT_EQ (ombrel::WorkspaceTestAccess::globalInput (w).inputEq100, globals.inputEq100);
    ASSERT_EQ (ombrel::WorkspaceTestAccess::globalInput (w).inputDb, inputDb);
}
} // namespace

TEST (WorkspaceScope, APresetKeepsTheGroupsItDoesNotShare)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    MainComponent w (true, true);
    setGlobalInput (w, 5.0f, -6.0f);

    struct Case
    {
        bool guitarGlobal;
        float expectedEq;
    };

    // The global EQ is 5 and the preset's EQ is -3. With guitarGlobal false the engine shows -3;
    // with guitarGlobal true it shows the global 5. The trim is 2 in both cases because the preset
    // sets inputGlobal false.
    for (const auto& c : { Case { false, -3.0f }, Case { true, 5.0f } })
    {
        SCOPED_TRACE (c.guitarGlobal ? "instrument EQ global" : "instrument EQ of the preset");
        auto preset = namedRig ("Own EQ");
        preset.guitarGlobal = c.guitarGlobal;
        preset.inputEq100 = -3.0f;
        preset.inputGlobal = false;
        preset.inputDb = 2.0f;
        w.applyPreset (preset, -1, -1);
        EXPECT_EQ (w.getEngine().state().inputEq100, c.expectedEq);
        EXPECT_EQ (w.getEngine().state().inputDb, 2.0f) << "the trim stays the preset's";
    }
}

TEST (WorkspaceScope, SwitchingTheTrimToGlobalIsOneUndoStep)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    MainComponent w (true, true);
    setGlobalInput (w, std::nullopt, -6.0f);

    auto preset = namedRig ("Own Trim");
    preset.inputGlobal = false;
    preset.inputDb = 4.0f;
    w.applyPreset (preset, -1, -1);
    ASSERT_EQ (w.getEngine().state().inputDb, 4.0f);

    // In this test the call sets inputGlobal and pulls in the global -6 dB trim in place of the
    // preset's 4 dB.
    w.setSettingsScope (1, true);
    EXPECT_TRUE (w.getEngine().state().inputGlobal);
    EXPECT_EQ (w.getEngine().state().inputDb, -6.0f);

    // A single step back restores both the flag and the 4 dB trim, which proves the switch was
    // recorded as one history entry.
    w.navigateHistory (false);
    EXPECT_FALSE (w.getEngine().state().inputGlobal);
    EXPECT_EQ (w.getEngine().state().inputDb, 4.0f);
}

TEST (WorkspaceScope, OnlyAGlobalOutputEditRewritesTheStoredGlobalSettings)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    for (bool outputGlobal : { false, true })
    {
        SCOPED_TRACE (outputGlobal ? "outputs global" : "outputs of the preset");
        TempHome home;
        EditionScope edition (0);
        MainComponent w (false, true);

        auto preset = namedRig ("Outputs");
        preset.outputGlobal = outputGlobal;
        preset.outputsLinked = false;
        w.applyPreset (preset, -1, -1);
        landPending (w);
        ASSERT_NE (presetRoad (w).booked(), 0u);

        // The stored JSON is captured before the edit so it can be compared after commitEdit.
        const auto before = ombrel::SelfCheckAccess::settings (w).getValue ("globalInputCalibration");
        auto edited = w.getEngine().state();
        edited.output1Db = -7.5f;
        edited.output2Db = -7.5f;
        w.commitEdit (edited, false);
        ASSERT_EQ (w.getEngine().state().output1Db, -7.5f);

        const auto after = ombrel::SelfCheckAccess::settings (w).getValue ("globalInputCalibration");
        if (outputGlobal)
        {
            ASSERT_NE (after, before);
            State stored;
            // Parses the stored JSON back into a State to confirm the new output level was
            // written.
            ASSERT_TRUE (ombrel::Preset::decode (juce::JSON::parse (after), stored).wasOk());
            EXPECT_EQ (stored.output1Db, -7.5f);
            EXPECT_TRUE (ombrel::MainComponent::settingsFileFor (0).loadFileAsString().contains ("globalInputCalibration"))
                << "written at once";
        }
        else
        {
            EXPECT_EQ (after, before);
        }
    }
}

} // namespace workspaceScopeTest
