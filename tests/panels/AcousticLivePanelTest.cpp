/*
 * Drives an AcousticLivePanel built on a real Engine inside an on-screen window, clicking buttons
 * and typing into sliders, then checks what reaches the engine's atomics and the panel's three
 * callbacks. Each test builds an AcousticRig, which records every State passed to onStateEdited
 * and counts onSettingsChanged and onImportBodyIR calls. Tests set engine fields such as
 * feedbackFrequency or the looper's state, then call timerCallback by hand so the panel reads them
 * before its buttons and status text are checked. The cases keep three kinds of change apart: rig
 * edits (notches, dynamic EQ), blend settings (levels, delay, toggles, mic channel), and the
 * looper, which reports through neither callback.
 */
#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "engine/Engine.h"
#include "model/Preset.h"
#include "panels/AcousticLivePanel.h"

namespace acousticLivePanelTest
{
using korvane::test::OnScreen;
using ombrel::AcousticLivePanel;
using ombrel::State;

namespace
{
// Member order matters: the GUI initialiser and the edition are built first and destroyed last,
// and the engine is built before the panel made from it and destroyed after it.
struct AcousticRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    korvane::test::ScopedEdition edition { ombrel::acoustic };
    ombrel::Engine engine;
    std::unique_ptr<AcousticLivePanel> panel;
    std::unique_ptr<OnScreen> screen;
    // Each State handed to onStateEdited, in order; nothing here commits it to the engine, so the
    // engine's own state stays as it was unless a test calls setState.
    std::vector<State> edits;
    int settingsChanges = 0;
    int imports = 0;

    // Three named inputs by default; an empty list gives a channel box with no items.
    explicit AcousticRig (juce::StringArray inputs = { "Input 1", "Input 2", "Input 3" })
    {
        panel = std::make_unique<AcousticLivePanel> (engine, inputs);
        // The callbacks are assigned after construction, so anything the panel reports while it is
        // being built is not recorded.
        panel->onStateEdited = [this] (const State& s) { edits.push_back (s); };
        panel->onSettingsChanged = [this] { ++settingsChanges; };
        panel->onImportBodyIR = [this] { ++imports; };
        screen = std::make_unique<OnScreen> (*panel);
    }

    ~AcousticRig()
    {
        // The window goes before the panel it shows, so the panel is never destroyed while still
        // on screen.
        screen.reset();
        panel.reset();
    }

    // Indexes the panel's controls with its own constants such as AcousticLivePanel::loopLevel.
    juce::Slider& slider (int index) { return panel->controls[(size_t) index].slider; }
};
} // namespace

TEST (AcousticLivePanel, ApplyingTheSuggestionEditsOnlyNotchTwo)
{
    AcousticRig rig;
    auto& p = *rig.panel;
    EXPECT_FALSE (p.applyButton.isEnabled()) << "no suggestion yet";
    EXPECT_TRUE (p.status.getText().endsWith ("No ringing suggestion. Detection never changes your EQ automatically."));

    rig.engine.feedbackFrequency = 113.137f;
    p.timerCallback();
    ASSERT_TRUE (p.applyButton.isEnabled());
    EXPECT_TRUE (p.status.getText().endsWith (
        "Suggested notch: 113.137 Hz. Apply only after listening; a musical note can resemble feedback."));

    // Taken before the click so notch 1 can be compared with what the engine held.
    const auto before = rig.engine.state();
    OnScreen::click (p.applyButton);
    ASSERT_EQ (rig.edits.size(), 1u);
    const auto& edited = rig.edits.back();
    EXPECT_FLOAT_EQ (edited.acousticNotch2Freq, 113.137f);
    EXPECT_EQ (edited.acousticNotch2Q, 12.0f);
    EXPECT_EQ (edited.acousticNotch2Gain, -3.0f);
    EXPECT_EQ (edited.acousticNotch1Freq, before.acousticNotch1Freq);
    EXPECT_EQ (edited.acousticNotch1Q, before.acousticNotch1Q);
    EXPECT_EQ (edited.acousticNotch1Gain, before.acousticNotch1Gain);
    // Applying a suggestion is a rig edit, so it counts as no blend setting change.
    EXPECT_EQ (rig.settingsChanges, 0);
}

// The finder's top bin, 80 · 2^(56/12) ≈ 2032 Hz, lies above the notch's range: applied unchanged the
// edit would be refused as a whole while the button seemed to work.
TEST (AcousticLivePanel, ASuggestionAboveTheNotchRangeIsBroughtIntoIt)
{
    AcousticRig rig;
    const auto top = (float) (80.0 * std::pow (2.0, 56.0 / 12.0));
    ASSERT_GT (top, 2000.0f);
    rig.engine.feedbackFrequency = top;
    rig.panel->timerCallback();
    OnScreen::click (rig.panel->applyButton);
    ASSERT_EQ (rig.edits.size(), 1u);
    // The suggestion of about 2032 Hz is held to 2000 Hz, the top of the notch range, which
    // Preset::valid then accepts.
    EXPECT_EQ (rig.edits.back().acousticNotch2Freq, 2000.0f);
    EXPECT_TRUE (ombrel::Preset::valid (rig.edits.back()));

    // The owner's commit now takes.
    rig.engine.setState (rig.edits.back());
    // The engine takes the whole edited State, including Q 12 for notch 2.
    EXPECT_EQ (rig.engine.state().acousticNotch2Freq, 2000.0f);
    EXPECT_EQ (rig.engine.state().acousticNotch2Q, 12.0f);
}

TEST (AcousticLivePanel, ListeningClearsTheSuggestionAndClosingCancelsTheSearch)
{
    AcousticRig rig;
    auto& p = *rig.panel;
    rig.engine.feedbackFrequency = 250.0f;
    p.timerCallback();
    ASSERT_TRUE (p.applyButton.isEnabled());

    // Listening sets feedbackSearchRequested and zeroes feedbackFrequency, so the next tick finds
    // no suggestion and disables Apply; a click on the disabled button records nothing.
    OnScreen::click (p.listenButton);
    EXPECT_TRUE (rig.engine.feedbackSearchRequested.load());
    EXPECT_EQ (rig.engine.feedbackFrequency.load(), 0.0f);
    p.timerCallback();
    EXPECT_FALSE (p.applyButton.isEnabled());
    EXPECT_TRUE (p.status.getText().endsWith ("Listening for growing ringing (8 seconds)..."));
    OnScreen::click (p.applyButton);
    EXPECT_TRUE (rig.edits.empty());

    // Destroying the window and then the panel withdraws the search request.
    rig.screen.reset();
    rig.panel.reset();
    EXPECT_FALSE (rig.engine.feedbackSearchRequested.load());
}

TEST (AcousticLivePanel, LooperButtonsAndStatus)
{
    AcousticRig rig;
    auto& p = *rig.panel;
    auto& looper = rig.engine.looper;
    EXPECT_FALSE (p.playButton.isEnabled());
    EXPECT_FALSE (p.overdubButton.isEnabled());

    // 12.43 s is shown with one decimal, as 12.4 s of 60 s.
    looper.state = ombrel::SessionLooper::play;
    looper.lengthSeconds = 12.43f;
    p.timerCallback();
    EXPECT_TRUE (p.status.getText().startsWith ("LOOPER / Playing / 12.4 s of 60 s\n"));
    EXPECT_TRUE (p.playButton.isEnabled());

    // "Record new" replaces a loop without asking.
    struct Case
    {
        juce::Button* button;
        int command;
    };
    for (const auto& c : { Case { &p.recordButton, 1 }, Case { &p.playButton, 2 }, Case { &p.overdubButton, 3 },
                           Case { &p.stopButton, 4 }, Case { &p.clearButton, 5 } })
    {
        OnScreen::click (*c.button);
        // exchange(0) reads the command and clears it, so each check sees only the click just
        // made; findAlert returning null shows no confirmation was asked.
        EXPECT_EQ (looper.command.exchange (0), c.command) << c.button->getButtonText();
        EXPECT_EQ (korvane::test::findAlert(), nullptr);
    }

    // The loop level goes straight to looper.levelDb and counts neither as a setting nor as an
    // edit.
    OnScreen::typeIntoSlider (rig.slider (AcousticLivePanel::loopLevel), "-20");
    EXPECT_EQ (looper.levelDb.load(), -20.0f);
    EXPECT_EQ (rig.settingsChanges, 0) << "the looper is no blend setting";
    EXPECT_TRUE (rig.edits.empty());

    OnScreen::click (p.importButton);
    EXPECT_EQ (rig.imports, 1);
}

TEST (AcousticLivePanel, EachBlendChangeIsReportedOnce)
{
    AcousticRig rig;
    auto& p = *rig.panel;
    auto& engine = rig.engine;
    // The box lists channels from one, so the stored channel 1 shows as the second entry.
    EXPECT_EQ (p.channelBox.getText(), "2 / Input 2") << "the engine's default microphone channel is 1";

    OnScreen::typeIntoSlider (rig.slider (AcousticLivePanel::pickupLevel), "3.5");
    EXPECT_EQ (engine.pickupLevelDb.load(), 3.5f);
    EXPECT_EQ (rig.settingsChanges, 1);
    OnScreen::typeIntoSlider (rig.slider (AcousticLivePanel::micLevel), "-80");
    // -80 typed lands at -60 dB, the bottom of the mic level range.
    EXPECT_EQ (engine.micLevelDb.load(), -60.0f);
    EXPECT_EQ (rig.settingsChanges, 2);
    OnScreen::typeIntoSlider (rig.slider (AcousticLivePanel::pickupDelay), "1.25");
    EXPECT_FLOAT_EQ (engine.pickupDelayMs.load(), 1.25f);
    EXPECT_EQ (rig.settingsChanges, 3);
    OnScreen::click (p.blendToggle);
    EXPECT_TRUE (engine.micEnabled.load());
    EXPECT_EQ (rig.settingsChanges, 4);
    OnScreen::click (p.invertToggle);
    EXPECT_TRUE (engine.micPolarityInverted.load());
    EXPECT_EQ (rig.settingsChanges, 5);
    p.channelBox.grabKeyboardFocus();
    // The down key moves the box to the next input; the change arrives through the message loop,
    // so the test pumps messages for up to 2000 ms until micChannel reads 2.
    OnScreen::key (p, juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_TRUE (korvane::test::pumpMessagesUntil ([&] { return engine.micChannel.load() == 2; }, 2000));
    EXPECT_EQ (rig.settingsChanges, 6);
    EXPECT_TRUE (rig.edits.empty()) << "the blend is no rig edit";
}

TEST (AcousticLivePanel, DynamicEqEditsAFreshCopyOfTheRig)
{
    AcousticRig rig;
    auto& p = *rig.panel;

    // An edit made elsewhere after the panel opened survives the panel's own edits.
    auto elsewhere = rig.engine.state();
    // A high-pass value set on the engine after the panel opened must appear in every later edit.
    elsewhere.acousticHpf = 95.0f;
    rig.engine.setState (elsewhere);

    OnScreen::click (p.dynamicToggle);
    OnScreen::typeIntoSlider (rig.slider (AcousticLivePanel::dynamicFrequency), "2500");
    OnScreen::typeIntoSlider (rig.slider (AcousticLivePanel::dynamicThreshold), "-30");
    ASSERT_EQ (rig.edits.size(), 3u);
    EXPECT_EQ (rig.edits[0].acousticDynamicOn, 1.0f);
    EXPECT_EQ (rig.edits[1].acousticDynamicFreq, 2500.0f);
    // The engine still holds its earlier acousticDynamicOn because edits are only recorded, so a
    // match shows edit 1 was built from the engine's State rather than from edit 0.
    EXPECT_EQ (rig.edits[1].acousticDynamicOn, rig.engine.state().acousticDynamicOn)
        << "each edit starts from the engine's State, not from the panel's earlier edit";
    EXPECT_EQ (rig.edits[2].acousticDynamicThreshold, -30.0f);
    for (const auto& edit : rig.edits)
        EXPECT_EQ (edit.acousticHpf, 95.0f);
    EXPECT_EQ (rig.settingsChanges, 0);
}

TEST (AcousticLivePanel, WithoutADeviceTheChannelBoxIsEmpty)
{
    AcousticRig rig (juce::StringArray {});
    EXPECT_EQ (rig.panel->channelBox.getNumItems(), 0);
    EXPECT_EQ (rig.panel->channelBox.getSelectedId(), 0);
    // With no inputs the selected id is 0 and the engine keeps channel 1.
    EXPECT_EQ (rig.engine.micChannel.load(), 1) << "the stored channel stays until the player picks one";
}

TEST (AcousticLivePanel, Snapshot)
{
    AcousticRig rig;
    rig.engine.feedbackFrequency = 113.137f;
    rig.engine.looper.state = ombrel::SessionLooper::play;
    rig.engine.looper.lengthSeconds = 12.43f;
    rig.panel->timerCallback();
    // A suggestion and a playing loop are set first so the snapshot shows both status texts at the
    // panel's 860 x 720 size.
    const auto image = korvane::test::snapshot (*rig.panel, "acoustic-live-suggestion");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 860);
    EXPECT_EQ (image.getHeight(), 720);
}

} // namespace acousticLivePanelTest
