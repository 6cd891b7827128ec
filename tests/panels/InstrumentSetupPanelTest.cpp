/*
 * Tests the instrument setup panel and the scope header that wraps it, driving each through real
 * clicks, typed values, drags and key presses in an on-screen window. A shared fixture builds a
 * valid rig for one edition, loads it into a real engine and hands the panel to a
 * SettingsScopeView that owns it. Commits from the panel are recorded and, by default, fed back
 * into the engine, so that later edits start from the committed state. The tests cover layout per
 * edition, how each commit is built from the engine's state, polarity rounding, which EQ fields
 * the editor writes, scope reporting, ownership and reference snapshots.
 */
#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "engine/Engine.h"
#include "model/Preset.h"
#include "panels/InstrumentSetupPanel.h"
#include "panels/SettingsScopeView.h"

using korvane::test::OnScreen;
using ombrel::Engine;
using ombrel::InstrumentSetupPanel;
using ombrel::SettingsScopeView;
using ombrel::State;

namespace instrument_setup_panel_test
{
/** An instrument setup panel on a real engine playing a rig of `flavor`, wrapped in its scope header
    and shown in a window; every commit is recorded and, unless `pushBack` is cleared, handed to the
    engine as the workspace would. */
struct SetupOnScreen
{
    // Declared first so JUCE stays initialised while every component below is built and torn down.
    juce::ScopedJuceInitialiser_GUI gui;
    korvane::test::ScopedEdition edition;
    Engine engine;
    // Raw pointer only; once handed to the view, the view owns and deletes the panel, as the
    // header-destruction test checks.
    InstrumentSetupPanel* panel = nullptr;
    std::unique_ptr<SettingsScopeView> view;
    std::unique_ptr<OnScreen> screen;
    // Every State the panel committed, in order, whether or not it reached the engine.
    std::vector<State> commits;
    // Each scope report as (which choice, global), appended by the header's callback.
    std::vector<std::pair<int, bool>> scopeChanges;
    int liveToolsRequests = 0;
    // When cleared, commits are only recorded and the engine keeps whatever state it had, as with
    // an owner that has not applied the edit yet.
    bool pushBack = true;

    explicit SetupOnScreen (int flavor, std::function<void (State&)> prepare = {}) : edition (flavor)
    {
        State rig;
        rig.product = (ombrel::ProductFlavor) flavor;
        if (prepare)
            prepare (rig);
        // A prepare step that leaves the rig invalid fails the test here, before the panel ever
        // sees it.
        EXPECT_TRUE (ombrel::Preset::valid (rig));
        engine.setState (rig);

        panel = new InstrumentSetupPanel (engine);
        panel->onCommit = [this] (const State& s) {
            commits.push_back (s);
            if (pushBack)
                engine.setState (s);
        };
        panel->onOpenLiveTools = [this] { ++liveToolsRequests; };
        // The header reads the scope choices from the engine's state as it stands at this point.
        view = std::make_unique<SettingsScopeView> (panel, engine.state());
        view->onScopeChange = [this] (int which, bool global) { scopeChanges.emplace_back (which, global); };
        screen = std::make_unique<OnScreen> (*view);
    }

    ~SetupOnScreen()
    {
        // The window shows the view by reference, so it has to go before the view it displays.
        screen.reset();
        view.reset();
    }

    // Indexes the panel's fixed array of controls; past controlCount the slider exists but is
    // hidden.
    juce::Slider& slider (int index) { return panel->controls[(size_t) index].slider; }
};
} // namespace instrument_setup_panel_test

using namespace instrument_setup_panel_test;

TEST (InstrumentSetupPanel, EachEditionShowsItsControlsAtItsSize)
{
    {
        SetupOnScreen bass (ombrel::bass);
        auto& p = *bass.panel;
        EXPECT_FALSE (p.acoustic);
        EXPECT_EQ (p.controlCount, 1);
        EXPECT_EQ (p.getWidth(), 940);
        EXPECT_EQ (p.getHeight(), 640);
        // The scope header adds 98 pixels above the panel, the same offset at which the header
        // places its content.
        EXPECT_EQ (bass.view->getHeight(), 640 + 98);
        EXPECT_EQ (p.title.getText(), "Bass input / EQ");
        EXPECT_EQ (p.controls[0].label.getText(), "Input trim");
        EXPECT_FALSE (p.polarityToggle.isVisible());
        EXPECT_FALSE (p.liveToolsButton.isVisible());
        // The bass edition uses only the first control; every slot after it stays hidden.
        for (size_t i = 1; i < p.controls.size(); ++i)
            EXPECT_FALSE (p.controls[i].slider.isVisible()) << i;
        EXPECT_TRUE (p.editor.isVisible());
        EXPECT_EQ (p.editor.settings.bandCount, 6);
    }
    {
        SetupOnScreen acoustic (ombrel::acoustic);
        auto& p = *acoustic.panel;
        EXPECT_TRUE (p.acoustic);
        EXPECT_EQ (p.controlCount, 8);
        EXPECT_EQ (p.getHeight(), 780);
        EXPECT_TRUE (p.polarityToggle.isShowing());
        const char* labels[] { "Input trim", "Low cut", "Frequency", "Width (Q)", "Cut", "Frequency", "Width (Q)", "Cut" };
        const char* names[] { "Input trim", "Low cut", "Notch 1 frequency", "Notch 1 width (Q)", "Notch 1 cut",
                              "Notch 2 frequency", "Notch 2 width (Q)", "Notch 2 cut" };
        for (size_t i = 0; i < 8; ++i)
        {
            EXPECT_EQ (p.controls[i].label.getText(), labels[i]);
            EXPECT_EQ (p.controls[i].slider.getName(), names[i]);
            EXPECT_TRUE (p.controls[i].slider.isShowing()) << i;
        }
        OnScreen::click (p.liveToolsButton);
        EXPECT_EQ (acoustic.liveToolsRequests, 1);
    }
}

TEST (InstrumentSetupPanel, EverySliderMoveWritesFromTheEnginesCurrentState)
{
    SetupOnScreen t (ombrel::acoustic);
    // The first commit therefore never reaches the engine, so its 3 dB trim must not show up in
    // the second commit.
    t.pushBack = false;   // an owner that has not committed yet: the next write must not build on the last

    OnScreen::typeIntoSlider (t.slider (0), "3");
    ASSERT_EQ (t.commits.size(), 1u);
    EXPECT_EQ (t.commits[0].inputDb, 3.0f);

    // A change made outside the panel, straight to the engine, between two slider moves.
    auto elsewhere = t.engine.state();
    elsewhere.delayMix = 0.5f;
    t.engine.setState (elsewhere);
    OnScreen::typeIntoSlider (t.slider (1), "120");

    ASSERT_EQ (t.commits.size(), 2u);
    EXPECT_EQ (t.commits[1].acousticHpf, 120.0f);
    EXPECT_EQ (t.commits[1].delayMix, 0.5f) << "the change made elsewhere is kept";
    // The engine still holds the original trim, so equality shows the commit was built from the
    // engine rather than from the first commit.
    EXPECT_EQ (t.commits[1].inputDb, t.engine.state().inputDb) << "the write starts from the engine, not the last write";
}

TEST (InstrumentSetupPanel, PolarityShowsOnFromOneHalfAndWritesExactlyZeroOrOne)
{
    struct Case
    {
        float stored;
        bool shownOn;
        float written;
    };
    // Stored values of 0.5 and above show as on; a click flips the shown state and writes exactly
    // 0 or 1, for example 0.49 shows off and a click writes 1.
    for (const auto c : { Case { 0.0f, false, 1.0f }, Case { 0.49f, false, 1.0f }, Case { 0.5f, true, 0.0f },
                          Case { 0.8f, true, 0.0f } })
    {
        SetupOnScreen t (ombrel::acoustic, [&] (State& s) { s.acousticPolarity = c.stored; });
        EXPECT_EQ (t.panel->polarityToggle.getToggleState(), c.shownOn) << c.stored;
        OnScreen::click (t.panel->polarityToggle);
        ASSERT_EQ (t.commits.size(), 1u);
        EXPECT_EQ (t.commits[0].acousticPolarity, c.written) << c.stored;
    }
}

TEST (InstrumentSetupPanel, TheEqEditorWritesOnlyTheSixInputBandsAndCuts)
{
    SetupOnScreen t (ombrel::bass, [] (State& s) {
        s.assistBand7 = 2.0f;
        s.assistLevel = -1.0f;
    });
    const auto before = t.engine.state();
    auto& editor = t.panel->editor;
    // The screen position of the handle for band index 1, which the commit stores as inputEq250
    // and inputEqFreq2.
    const auto point = juce::Point<float> (editor.xForFrequency (editor.settings.frequencies[1]),
                                           editor.yForLevel (editor.settings.gains[1]));
    OnScreen::press (editor, point);
    // Moving right and upward raises both the band's frequency and its gain, which is why the gain
    // is expected to end above zero.
    OnScreen::dragTo (editor, point.translated (40.0f, -30.0f));
    OnScreen::release (editor, point.translated (40.0f, -30.0f));
    OnScreen::click (editor.highCutToggle);

    // At least one commit from the drag and one from the high-cut toggle.
    ASSERT_GE (t.commits.size(), 2u);
    const auto& last = t.commits.back();
    EXPECT_GT (last.inputEq250, 0.0f);
    EXPECT_NE (last.inputEqFreq2, before.inputEqFreq2);
    EXPECT_TRUE (last.inputEqHighCutEnabled);
    EXPECT_EQ (last.outputDb, before.outputDb);
    // The prepare step set assist fields, so an equal read before and after shows that the editor
    // left them alone.
    EXPECT_EQ (ombrel::ParametricEq::read (last, false), ombrel::ParametricEq::read (before, false))
        << "the Tone Assist EQ, its bands 7 to 10 and its level stay";
}

TEST (SettingsScopeView, TheHeaderShowsBothScopesAndReportsOnlyAChange)
{
    SetupOnScreen t (ombrel::bass, [] (State& s) {
        s.guitarGlobal = true;
        s.inputGlobal = false;
    });
    auto& view = *t.view;
    // guitarGlobal set shows the EQ choice as Global; inputGlobal cleared shows the trim choice as
    // This preset, so id 1 is Global and id 2 is This preset.
    EXPECT_EQ (view.eqScope.getText(), "Global");
    EXPECT_EQ (view.trimScope.getText(), "This preset");
    EXPECT_EQ (view.eqScope.getTitle(), "Instrument EQ scope");
    EXPECT_EQ (view.content->getY(), 98);

    // The shown value chosen again (as a menu answer would) reports nothing.
    view.trimScope.setSelectedId (2, juce::sendNotificationSync);
    view.eqScope.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (t.scopeChanges.empty());

    // Down on the focused EQ choice moves it to This preset.
    view.eqScope.grabKeyboardFocus();
    // From Global, Down selects This preset, which is reported as choice 0 with global false.
    OnScreen::key (view.eqScope, juce::KeyPress (juce::KeyPress::downKey));
    // Waits up to two seconds for the report to arrive through the message loop.
    korvane::test::pumpMessagesUntil ([&] { return ! t.scopeChanges.empty(); }, 2000);
    ASSERT_EQ (t.scopeChanges.size(), 1u);
    EXPECT_EQ (t.scopeChanges[0], std::make_pair (0, false));
}

TEST (SettingsScopeView, DestroyingTheHeaderDestroysThePanel)
{
    SetupOnScreen t (ombrel::bass);
    // A SafePointer goes null when its component is deleted, so it can detect the panel's
    // destruction without owning it.
    juce::Component::SafePointer<InstrumentSetupPanel> panel (t.panel);
    t.screen.reset();
    t.view.reset();
    EXPECT_EQ (panel.getComponent(), nullptr);
}

TEST (InstrumentSetupPanel, Snapshots)
{
    {
        SetupOnScreen t (ombrel::bass, [] (State& s) {
            s.inputEq100 = 3.0f;
            s.inputEq1600 = -2.5f;
            s.guitarGlobal = true;
        });
        // The snapshot is taken of the whole view, so its size includes the 98-pixel header.
        const auto image = korvane::test::snapshot (*t.view, "instrument-setup-bass");
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 940);
        EXPECT_EQ (image.getHeight(), 640 + 98);
    }
    {
        SetupOnScreen t (ombrel::acoustic, [] (State& s) {
            s.acousticPolarity = 1.0f;
            s.acousticNotch1Gain = -6.0f;
            s.inputEq250 = -3.0f;
            s.inputEqLowCutEnabled = true;
            s.inputEqLowCut = 80.0f;
        });
        const auto image = korvane::test::snapshot (*t.view, "instrument-setup-acoustic");
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getHeight(), 780 + 98);
    }
}
