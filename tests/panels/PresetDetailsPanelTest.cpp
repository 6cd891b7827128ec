/*
 * Checks that the preset details dialog trims, deduplicates and clips the name, genre and labels
 * it hands to onSave, that it refuses a blank name by moving focus back to the name field, and
 * that it renders at a fixed size. Each test builds a DetailsRig, which shows the panel over a
 * "Sunday Set" preset, records every onSave call and counts onCancel calls. The fields are filled
 * and the buttons clicked through the OnScreen helpers, and the recorded calls are then compared
 * with what is expected.
 */
#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "panels/PresetDetailsPanel.h"

namespace presetDetailsPanelTest
{
using korvane::test::OnScreen;
using korvane::test::pumpMessagesUntil;
using ombrel::PresetDetailsPanel;

namespace
{
// One recorded onSave call, holding the name, genre and labels exactly as the panel passed them.
struct Details
{
    juce::String name, genre;
    juce::StringArray labels;
};

/** A details dialog on screen, in front with the focus, for a preset named "Sunday Set". */
struct DetailsRig
{
    // Declared first so the JUCE GUI runtime exists before the panel is built, and is torn down
    // only after the destructor has released the screen and the panel.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<PresetDetailsPanel> panel;
    std::unique_ptr<OnScreen> screen;
    // Every onSave call, in order; the tests clear it before each click so that index 0 is that
    // click's call.
    std::vector<Details> saves;
    int cancels = 0;

    DetailsRig()
    {
        ombrel::State preset;
        preset.name = "Sunday Set";
        preset.genre = "Worship";
        preset.tags = { "clean", "stereo" };
        panel = std::make_unique<PresetDetailsPanel> (preset);
        // The callbacks capture this, so the rig must outlive the panel, which the destructor
        // guarantees.
        panel->onSave = [this] (const juce::String& n, const juce::String& g, const juce::StringArray& l) {
            saves.push_back ({ n, g, l });
        };
        panel->onCancel = [this] { ++cancels; };
        screen = std::make_unique<OnScreen> (*panel);
        panel->toFront (true);
    }

    ~DetailsRig()
    {
        // The screen wrapper was built over *panel, so it is released before the panel.
        screen.reset();
        panel.reset();
    }
};
} // namespace

TEST (PresetDetailsPanel, CleansAndClipsWhatItHandsOver)
{
    juce::StringArray eighteen;
    for (int i = 1; i <= 18; ++i)
        eighteen.add ("label" + juce::String (i));
    // The first sixteen of the eighteen labels, which is what the panel is expected to pass on;
    // for example, label17 and label18 are dropped.
    const auto sixteen = [&] {
        auto first = eighteen;
        first.removeRange (16, 2);
        return first;
    }();
    // "abcde" nine times gives 45 characters, which is expected back clipped to 40; "Post Rock "
    // six times gives 60, which is expected clipped to 48.
    const auto long45 = juce::String::repeatedString ("abcde", 9);
    const auto genre60 = juce::String::repeatedString ("Post Rock ", 6);

    struct Case
    {
        const char* what;
        juce::String name, genre, labels;
        Details expected;
    };
    // The last case expects "lead" to be dropped as a case-insensitive duplicate of "Lead",
    // keeping the first spelling, and the blank entry to be removed.
    const Case cases[] {
        { "eighteen labels", "Sunday Set", "Worship", eighteen.joinIntoString (", "), { "Sunday Set", "Worship", sixteen } },
        { "a 45-character label", "Sunday Set", "Worship", "lead, " + long45,
          { "Sunday Set", "Worship", { "lead", long45.substring (0, 40) } } },
        { "a 60-character genre", "Sunday Set", genre60, "lead",
          { "Sunday Set", genre60.substring (0, 48), { "lead" } } },
        { "duplicates and blanks", "  Evening  ", "  Rock & Roll ", "Lead, lead, ,Clean",
          { "Evening", "Rock & Roll", { "Lead", "Clean" } } },
    };

    DetailsRig rig;
    auto& panel = *rig.panel;
    EXPECT_EQ (panel.nameField.getText(), "Sunday Set");
    EXPECT_EQ (panel.genreBox.getText(), "Worship");
    EXPECT_EQ (panel.labelsField.getText(), "clean, stereo");

    for (const auto& c : cases)
    {
        OnScreen::typeInto (panel.nameField, c.name);
        OnScreen::typeIntoCombo (panel.genreBox, c.genre);
        OnScreen::typeInto (panel.labelsField, c.labels);
        rig.saves.clear();
        OnScreen::click (panel.save);
        ASSERT_EQ (rig.saves.size(), 1u) << c.what;
        EXPECT_EQ (rig.saves[0].name, c.expected.name) << c.what;
        EXPECT_EQ (rig.saves[0].genre, c.expected.genre) << c.what;
        EXPECT_EQ (rig.saves[0].labels, c.expected.labels) << c.what;
    }
}

TEST (PresetDetailsPanel, ABlankNameCallsNothingAndFocusesTheNameField)
{
    DetailsRig rig;
    auto& panel = *rig.panel;
    OnScreen::typeInto (panel.nameField, "    ");
    OnScreen::click (panel.labelsField);
    // Waiting until focus has reached the labels field means the later focus check on the name
    // field can only pass if the save click moved it there.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return panel.labelsField.hasKeyboardFocus (true); }, 10000));

    OnScreen::click (panel.save);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return panel.nameField.hasKeyboardFocus (true); }, 10000));
    // A blank name must not reach the owner at all.
    EXPECT_TRUE (rig.saves.empty());

    OnScreen::click (panel.cancel);
    EXPECT_EQ (rig.cancels, 1);
}

TEST (PresetDetailsPanel, Snapshot)
{
    DetailsRig rig;
    const auto image = korvane::test::snapshot (*rig.panel, "preset-details");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 580);
    EXPECT_EQ (image.getHeight(), 360);
}

} // namespace presetDetailsPanelTest
