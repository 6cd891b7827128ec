#include <gtest/gtest.h>

#include "InspectorTestSupport.h"
#include "app/EffectInspectorLayout.h"
#include "board/SignalBoard.h"
#include "model/ThemeColour.h"
#include "ui/GearPortrait.h"
#include "support/TempHome.h"

namespace workspaceInspectorActionsTest
{
using ombrel::MainComponent;
using ombrel::State;
using namespace korvane::test;

namespace
{
/** An isolated workspace, its preset live and booked, with a rig of its edition showing `type` in the inspector. */
struct Editing
{
    explicit Editing (int type, const std::function<void (State&)>& tweak = {}, int editionNumber = 0)
        : edition (editionNumber)
    {
        auto rig = namedRig ("Editing", editionNumber);
        if (type >= 0 && type < ombrel::effectTypeCount)
            rig.present[(size_t) type] = true;
        if (tweak)
            tweak (rig);
        workspace = std::make_unique<MainComponent> (true, true);
        workspace->applyPreset (rig, -1, -1);
        EXPECT_EQ (workspace->engine.state().name, "Editing") << workspace->statusLabel.getText();
        select (type);
    }

    void select (int type)
    {
        workspace->selectedType = type;
        workspace->selectedPort = -1;
        workspace->detailOpen = true;
        workspace->refresh (true);
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition;
    std::unique_ptr<MainComponent> workspace;
};

juce::String capture (const char* name)
{
    return sharedFixtures().getChildFile ("nam").getChildFile (name).getFullPathName();
}
} // namespace

TEST (WorkspaceInspectorActions, AKnobDragIsOneUndoStepAndATypedValueAnother)
{
    Editing editing (1);
    auto& w = *editing.workspace;
    WorkspaceWindow window (w);
    auto& ratio = w.parameters[1].slider;
    ASSERT_EQ (w.parameters[1].label.getText(), "RATIO");
    ASSERT_TRUE (ratio.isShowing());
    const auto start = w.engine.state().compRatio;
    const auto steps = presetRoad (w).history().getIndex();

    // A press and release without movement leaves no step and closes the drag.
    const auto centre = ratio.getLocalBounds().getCentre();
    window.click (ratio, centre);
    EXPECT_EQ (presetRoad (w).history().getIndex(), steps);
    EXPECT_FALSE (w.dragActive);
    EXPECT_FALSE (w.dragStepOpen);

    window.press (ratio, centre);
    EXPECT_TRUE (w.dragActive);
    juce::Array<float> seen;
    for (int i = 1; i <= 20; ++i)
    {
        window.drag (ratio, centre.translated (0, -6 * i));
        seen.addIfNotAlreadyThere (w.engine.state().compRatio);
    }
    window.release (ratio, centre.translated (0, -120));
    EXPECT_GE (seen.size(), 20) << "the drag went through twenty values";
    const auto dragged = w.engine.state().compRatio;
    EXPECT_NE (dragged, start);
    EXPECT_EQ (presetRoad (w).history().getIndex(), steps + 1);
    EXPECT_FALSE (w.dragActive);

    window.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z'));
    EXPECT_FLOAT_EQ (w.engine.state().compRatio, start) << w.statusLabel.getText();
    window.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 'Z'));
    EXPECT_FLOAT_EQ (w.engine.state().compRatio, dragged) << w.statusLabel.getText();

    // A value typed into the knob's box is a step of its own.
    ratio.setValue (6.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (w.engine.state().compRatio, 6.5f);
    EXPECT_EQ (presetRoad (w).history().getIndex(), steps + 2);
    window.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z'));
    EXPECT_FLOAT_EQ (w.engine.state().compRatio, dragged);
}

TEST (WorkspaceInspectorActions, CalibrationModeNeedsItsMetadata)
{
    Editing editing (4, [] (State& s) {
        s.ampMode = 3;
        s.namPath = capture ("A2.nam");
    });
    auto& w = *editing.workspace;
    ASSERT_EQ (w.modeCaptionLabel.getText(), "LEVELS");

    w.modeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (w.engine.state().namCalibrated, 1);
    EXPECT_EQ (w.statusLabel.getText(), "Input calibrated selected.");
    EXPECT_TRUE (w.parameters[7].slider.isEnabled()) << "the reference counts once calibrated";

    const auto steps = presetRoad (w).history().getIndex();
    w.modeBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (w.engine.state().namCalibrated, 1);
    EXPECT_EQ (w.modeBox.getSelectedId(), 2) << "the selector returns to the mode in force";
    EXPECT_EQ (w.statusLabel.getText(), "This capture lacks the metadata for that calibration mode. Use Raw.");
    EXPECT_EQ (w.statusLabel.findColour (juce::Label::textColourId), ombrel::productColour (MainComponent::errorColour));
    EXPECT_EQ (presetRoad (w).history().getIndex(), steps);
}

TEST (WorkspaceInspectorActions, BodyDefaultsOnlyWhenTheBodyChanges)
{
    Editing editing (35, {}, 2);
    auto& w = *editing.workspace;
    ASSERT_EQ (w.modeCaptionLabel.getText(), "BODY");

    w.modeBox.setSelectedId (3, juce::sendNotificationSync);
    auto rig = w.engine.state();
    EXPECT_EQ (rig.acousticSimMode, 2);
    EXPECT_FLOAT_EQ (rig.acousticSimBody, 0.40f);
    EXPECT_FLOAT_EQ (rig.acousticSimTop, 0.60f);
    EXPECT_FLOAT_EQ (rig.acousticSimAir, 0.35f);
    EXPECT_FLOAT_EQ (rig.acousticSimAttack, 0.60f);
    EXPECT_FLOAT_EQ (rig.acousticSimMix, 1.0f);
    EXPECT_FLOAT_EQ (rig.acousticSimLevel, -3.0f);
    EXPECT_EQ (w.statusLabel.getText(), "Parlor selected.");

    w.parameters[0].slider.setValue (0.9, juce::sendNotificationSync);
    w.modeBox.setSelectedId (1, juce::dontSendNotification);
    w.modeBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (w.engine.state().acousticSimBody, 0.9f) << "choosing Parlor again keeps the player's Body";

    w.divisionBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (w.engine.state().acousticSimPickup, 1.0f);
}

TEST (WorkspaceInspectorActions, MovesInsideTheLaneAndAlongTheChain)
{
    Editing editing (7);
    auto& w = *editing.workspace;
    const auto chain = [&w] {
        juce::StringArray present;
        const auto rig = w.engine.state();
        for (auto type : rig.order)
            if (rig.present[(size_t) type])
                present.add (juce::String (type));
        return present.joinIntoString (",");
    };
    const auto before = chain();
    ASSERT_TRUE (before.endsWith (",7")) << before;

    w.nextEffectButton.triggerClick();
    settle();
    EXPECT_EQ (chain(), before) << "the last node has nowhere to go";

    w.previousEffectButton.triggerClick();
    settle();
    EXPECT_TRUE (chain().endsWith (",7,6")) << chain();

    const auto first = w.engine.state().order[0];
    w.moveEffect (0, 35);
    EXPECT_EQ (w.engine.state().order[35], first);
    EXPECT_EQ (w.selectedType, first);
    EXPECT_EQ (w.statusLabel.getText(),
               MainComponent::effectTypeTitle (first) + " moved to position 36.");

    const auto order = w.engine.state().order;
    w.moveEffect (3, 3);
    w.moveEffect (-1, 2);
    EXPECT_EQ (w.engine.state().order, order);
}

TEST (WorkspaceInspectorActions, PowerSwitchBypassesOrAddsTheEffect)
{
    Editing editing (9);
    auto& w = *editing.workspace;
    w.engine.midiRouter.driveSwitch.store (1);

    w.powerSwitch.triggerClick();
    settle();
    EXPECT_FALSE (w.engine.state().enabled[9]);
    EXPECT_EQ (w.powerSwitch.getButtonText(), "BYPASSED");
    EXPECT_EQ (w.engine.midiRouter.driveSwitch.load(), -1);

    // An absent type is added at the end of the first lane, through the board.
    editing.select (12);
    ASSERT_EQ (w.powerSwitch.getButtonText(), "ADD TO RIG");
    w.powerSwitch.triggerClick();
    settle();
    EXPECT_TRUE (w.engine.state().present[12]) << w.statusLabel.getText();
}

TEST (WorkspaceInspectorActions, InspectorLayoutNumbers)
{
    // The rectangles of one panel, by hand: inner 1188 x 320 from (46, 356); side 310 wide.
    const ombrel::EffectInspectorLayout layout ({ 26, 336, 1228, 360 }, 330, false, false, false);
    EXPECT_EQ (layout.side, juce::Rectangle<int> (46, 402, 310, 274));
    EXPECT_EQ (layout.title, juce::Rectangle<int> (381, 356, 809, 34));
    EXPECT_EQ (layout.close, juce::Rectangle<int> (1202, 357, 32, 32));
    EXPECT_EQ (layout.controls, juce::Rectangle<int> (381, 402, 853, 230));
    EXPECT_EQ (layout.help, juce::Rectangle<int> (381, 644, 32, 32));
    EXPECT_TRUE (layout.modeRow.isEmpty());
    const ombrel::EffectInspectorLayout tiny ({ 0, 0, 10, 10 }, 250, true, true, true);
    EXPECT_GE (tiny.controls.getHeight(), 0);
    EXPECT_GE (tiny.controls.getWidth(), 0);

    Editing editing (1);
    auto& w = *editing.workspace;
    ASSERT_EQ (w.getBounds(), juce::Rectangle<int> (0, 0, 1280, 850));
    EXPECT_EQ (w.boardViewport.getHeight(), 184);
    EXPECT_EQ (w.headerLayout.inspectorBounds, juce::Rectangle<int> (26, 336, 1228, 360));

    // Eight knobs in an area at least 240 high sit in two rows of four columns.
    auto rig = w.engine.state();
    rig.present[4] = true;
    rig.ampMode = 3;
    rig.namPath = capture ("lstm.nam");
    w.engine.setState (rig);
    w.setSize (1280, 1100);
    editing.select (4);
    ASSERT_EQ (w.parameterCount, 8);
    ASSERT_GE (w.headerLayout.controlArea.getHeight(), 240);
    const auto& knobs = w.parameters;
    EXPECT_EQ (knobs[0].slider.getY(), knobs[3].slider.getY());
    EXPECT_EQ (knobs[4].slider.getY(), knobs[7].slider.getY());
    EXPECT_GT (knobs[4].slider.getY(), knobs[3].slider.getY());
    EXPECT_EQ (knobs[4].slider.getX(), knobs[0].slider.getX());
    EXPECT_EQ (knobs[1].slider.getX() - knobs[0].slider.getX(), w.headerLayout.controlArea.getWidth() / 4);

    // Six faders in a 600 x 260 area (the panel 908 x 390 of a 960 x 880 window): 100 x 210 each, one row.
    rig = w.engine.state();
    rig.eqMode = 0;
    w.engine.setState (rig);
    w.setSize (960, 880);
    editing.select (8);
    ASSERT_EQ (w.headerLayout.inspectorBounds, juce::Rectangle<int> (26, 336, 908, 390));
    ASSERT_EQ (w.headerLayout.controlArea.getWidth(), 600);
    ASSERT_EQ (w.headerLayout.controlArea.getHeight(), 260);
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ (knobs[(size_t) k].slider.getWidth(), 100);
        EXPECT_EQ (knobs[(size_t) k].slider.getHeight(), 210);
        EXPECT_EQ (knobs[(size_t) k].slider.getX(), w.headerLayout.controlArea.getX() + 100 * k);
        EXPECT_EQ (knobs[(size_t) k].slider.getSliderStyle(), juce::Slider::LinearVertical);
    }
}

TEST (WorkspaceInspectorActions, ClearingTheCaptureReturnsTheAmplifierToItsFirstModel)
{
    Editing editing (4, [] (State& s) {
        s.ampMode = 3;
        s.namPath = capture ("lstm.nam");
    });
    auto& w = *editing.workspace;
    const auto before = w.engine.presetTransitionStatus().liveGeneration;

    w.clearModelButton.triggerClick();
    settle();
    const auto rig = w.engine.state();
    EXPECT_TRUE (rig.namPath.isEmpty()) << w.statusLabel.getText();
    EXPECT_EQ (rig.ampMode, 0);
    EXPECT_NE (w.engine.presetTransitionStatus().liveGeneration, before) << "a model change takes the preset road";
}

TEST (WorkspaceInspectorActions, WahModeDecidesWhichKnobCounts)
{
    for (int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode);
        Editing editing (14, [mode] (State& s) { s.wahMode = mode; });
        auto& w = *editing.workspace;
        auto& position = w.parameters[0];
        auto& sensitivity = w.parameters[1];
        EXPECT_EQ (position.slider.isEnabled(), mode == 0);
        EXPECT_EQ (sensitivity.slider.isEnabled(), mode == 1);
        // A component keeps its alpha in eight bits.
        EXPECT_NEAR (position.label.getAlpha(), mode == 0 ? 1.0f : 0.45f, 1.0f / 255.0f);
        EXPECT_NEAR (sensitivity.label.getAlpha(), mode == 1 ? 1.0f : 0.45f, 1.0f / 255.0f);
        EXPECT_EQ (sensitivity.slider.getTooltip(), mode == 1 ? "Sensitivity of the picking envelope."
                                                              : "Sensitivity applies only to Auto Wah.");
    }
}

TEST (WorkspaceInspectorActions, TheFrequencyViewFollowsTheSelectedNode)
{
    Editing editing (1);
    auto& w = *editing.workspace;
    w.frequencyView = std::make_unique<ombrel::EffectFrequencyView> ("", true);
    w.resized();
    EXPECT_EQ (w.spectrumNode, 1);
    EXPECT_NE (w.spectrumRequest, 0u);
    EXPECT_EQ (w.frequencyView->title, "Compressor");
    EXPECT_EQ (w.frequencyView->getBounds(), w.portrait->getBounds());
    const auto first = w.spectrumRequest;

    editing.select (7);
    EXPECT_EQ (w.spectrumNode, 7);
    EXPECT_NE (w.spectrumRequest, first);
    EXPECT_EQ (w.frequencyView->title, "Reverb");

    w.closeButton.onClick();
    EXPECT_EQ (w.spectrumRequest, 0u);
    EXPECT_EQ (w.spectrumNode, -1);
    w.frequencyView.reset();
}

} // namespace workspaceInspectorActionsTest
