/*
 * Checks the metronome panel against a real engine. The first test requires the panel to open
 * showing the engine's current on/off, beats, routing and level without writing any of them back,
 * and then expects only the controls the player moves to change the engine's atomics. The player's
 * key presses, clicks and typed values go to a real window. The second test destroys one panel,
 * writes the atomics directly and expects a new panel to read them back.
 */
#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "engine/Engine.h"
#include "panels/MetronomePanel.h"

namespace metronomePanelTest
{
using korvane::test::OnScreen;

namespace
{
// Returns the index-th direct child of parent that is a Type, counting only children of that type
// in child order. For example, index 1 with ComboBox gives the second combo box whatever other
// components sit between. Returns null when there are fewer matches.
template <typename Type>
Type* child (juce::Component& parent, int index)
{
    int seen = 0;
    for (auto* c : parent.getChildren())
        if (auto* typed = dynamic_cast<Type*> (c))
            if (seen++ == index)
                return typed;
    return nullptr;
}
} // namespace

TEST (MetronomePanel, OpensOnTheEngineSettingAndWritesOnlyWhatThePlayerChanges)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ombrel::Engine engine;
    engine.metronomeEnabled = true;
    engine.metronomeBeatsPerBar = 7;
    engine.metronomeRouting = 2;
    engine.metronomeLevelDb = -30.0f;

    ombrel::MetronomePanel panel (engine);
    EXPECT_EQ (panel.getWidth(), 560);
    EXPECT_EQ (panel.getHeight(), 340);
    auto* toggle = child<juce::ToggleButton> (panel, 0);
    auto* beats = child<juce::ComboBox> (panel, 0);
    auto* destination = child<juce::ComboBox> (panel, 1);
    auto* level = child<juce::Slider> (panel, 0);
    ASSERT_TRUE (toggle && beats && destination && level);

    EXPECT_TRUE (toggle->getToggleState());
    EXPECT_EQ (beats->getText(), "7");
    EXPECT_EQ (destination->getText(), "Out 2 only");
    EXPECT_EQ (level->getValue(), -30.0);
    EXPECT_EQ (level->getTextFromValue (level->getValue()), "-30 dB");
    // The engine's values still match what was set before the panel was built, so filling the
    // controls from the engine did not rewrite the atomics.
    EXPECT_EQ (engine.metronomeBeatsPerBar.load(), 7);
    EXPECT_EQ (engine.metronomeRouting.load(), 2);
    EXPECT_EQ (engine.metronomeLevelDb.load(), -30.0f);
    EXPECT_TRUE (engine.metronomeEnabled.load());

    // The window gives the panel a peer, which the key and click helpers need in order to deliver
    // events.
    OnScreen screen (panel);
    korvane::test::snapshot (panel, "metronome");

    // "Out 1 only" is one step up from "Out 2 only".
    destination->grabKeyboardFocus();
    OnScreen::key (panel, juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (destination->getText(), "Out 1 only");
    // The change is waited for by pumping the message loop for up to 2000 ms rather than read
    // once, so a routing write that arrives through the message loop still counts.
    EXPECT_TRUE (korvane::test::pumpMessagesUntil ([&] { return engine.metronomeRouting.load() == 1; }, 2000));

    beats->grabKeyboardFocus();
    // Down from "7" lands on 8 beats, so the beat list runs upward in count.
    OnScreen::key (panel, juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_TRUE (korvane::test::pumpMessagesUntil ([&] { return engine.metronomeBeatsPerBar.load() == 8; }, 2000));

    OnScreen::click (*toggle);
    // The toggle is read straight after the click with no pumping, so its write to the engine is
    // immediate.
    EXPECT_FALSE (engine.metronomeEnabled.load());

    // Typed levels stop at the slider's ends.
    struct Case
    {
        const char* typed;
        float level;
    };
    // The typed -60 ends at -48 and -3 ends at -6, so the slider's range is -48 to -6 dB. An
    // in-range -17 passes through unchanged.
    for (const auto& c : { Case { "-60", -48.0f }, Case { "-3", -6.0f }, Case { "-17", -17.0f } })
    {
        OnScreen::typeIntoSlider (*level, c.typed);
        EXPECT_EQ (engine.metronomeLevelDb.load(), c.level) << c.typed;
    }
}

// The practice dialog writes the same atomics: a new metronome panel shows its setting.
TEST (MetronomePanel, ShowsASettingMadeElsewhereWhenOpenedAgain)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ombrel::Engine engine;
    {
        ombrel::MetronomePanel first (engine);
    }
    // Written only after the first panel is gone, so the second panel must read them when built.
    // Routing 0 reads "Both outputs", beside 1 for "Out 1 only" and 2 for "Out 2 only".
    engine.metronomeBeatsPerBar = 3;
    engine.metronomeRouting = 0;
    ombrel::MetronomePanel second (engine);
    EXPECT_EQ (child<juce::ComboBox> (second, 0)->getText(), "3");
    EXPECT_EQ (child<juce::ComboBox> (second, 1)->getText(), "Both outputs");
}

} // namespace metronomePanelTest
