#include "BoardTestSupport.h"
#include "board/IOEditor.h"
#include "board/PresetBar.h"

#include <gtest/gtest.h>

namespace boardControlsTest
{
using korvane::test::pumpMessagesUntil;

namespace
{
/** A component shown alone in a window, clicked through the window's peer. */
template <typename Content>
struct Shown
{
    template <typename... Args>
    explicit Shown (int width, int height, Args&&... args) : content (std::forward<Args> (args)...)
    {
        content.setSize (width, height);
        window.setContentNonOwned (&content, true);
        window.setVisible (true);
        pumpMessagesUntil ([this] { return window.isShowing(); }, 2000);
    }

    ~Shown() { window.clearContentComponent(); }

    /** Press at `from`, optionally move to `to`, release there; all in the coordinates of `target`. */
    void gesture (juce::Component& target, juce::Point<int> from, juce::Point<int> to,
                  juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, juce::int64 gap = 1000)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto toPeer = [&] (juce::Point<int> p) { return peer->globalToLocal (target.localPointToGlobal (p).toFloat()); };
        const auto time = korvane::test::nextEventTime (gap);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, toPeer (from), mods, 0.0f, 0.0f, time);

        if (to != from)
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, toPeer (to), mods, 0.0f, 0.0f, time + 5);

        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, toPeer (to), juce::ModifierKeys(), 0.0f,
                                0.0f, time + 10);
    }

    void click (juce::Component& target) { gesture (target, target.getLocalBounds().getCentre(), target.getLocalBounds().getCentre()); }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::DocumentWindow window { "controls", juce::Colours::black, 0 };
    Content content;
};

/** Counts each callback of a node. */
struct NodeCalls
{
    explicit NodeCalls (ombrel::SignalNode& node)
    {
        node.onSelect = [this] { log += "select "; };
        node.onToggleBypass = [this] { log += "bypass "; };
        node.onRemove = [this] { log += "remove "; };
        node.onInfo = [this] { log += "info "; };
        node.onMenu = [this] { log += "menu "; };
    }

    juce::String log;
};
} // namespace

TEST (SignalNodeInput, ClicksActOnTheZoneTheyStartAndEndIn)
{
    using P = juce::Point<int>;
    const struct { bool card; P from, to; const char* expected; } cases[] {
        { false, { 50, 60 }, { 50, 60 }, "select " },
        { false, { 10, 10 }, { 12, 12 }, "bypass " },
        { false, { 90, 10 }, { 90, 10 }, "remove " },
        { false, { 90, 10 }, { 50, 60 }, "" },           // close corner to body
        { false, { 50, 60 }, { 10, 10 }, "" },           // body to power corner
        { false, { 50, 60 }, { 56, 60 }, "select " },    // 6 px is still a click
        { false, { 50, 60 }, { 57, 60 }, "" },           // 7 px is a drag
        { false, { 50, 60 }, { 150, 60 }, "" },          // released outside
        { true, { 90, 10 }, { 90, 10 }, "info " },
        { true, { 10, 10 }, { 10, 10 }, "select " },     // a card has no power corner
        { true, { 50, 60 }, { 50, 60 }, "select " },
    };

    for (const auto& c : cases)
    {
        Shown<ombrel::SignalNode> shown (100, 84);
        shown.content.isCard = c.card;
        NodeCalls calls (shown.content);
        shown.gesture (shown.content, c.from, c.to);
        EXPECT_EQ (calls.log, c.expected) << (c.card ? "card " : "node ") << c.from.toString() << " -> " << c.to.toString();
    }
}

TEST (SignalNodeInput, DoubleClickOnABoardNodeSelectsThenBypasses)
{
    Shown<ombrel::SignalNode> shown (100, 84);
    NodeCalls calls (shown.content);
    shown.gesture (shown.content, { 50, 60 }, { 50, 60 });
    shown.gesture (shown.content, { 50, 60 }, { 50, 60 }, juce::ModifierKeys::leftButtonModifier, 100);
    EXPECT_EQ (calls.log, "select bypass ");

    Shown<ombrel::SignalNode> card (100, 84);
    card.content.isCard = true;
    NodeCalls cardCalls (card.content);
    card.gesture (card.content, { 50, 60 }, { 50, 60 });
    card.gesture (card.content, { 50, 60 }, { 50, 60 }, juce::ModifierKeys::leftButtonModifier, 100);
    EXPECT_EQ (cardCalls.log, "select ") << "cards ignore double-clicks";
}

TEST (SignalNodeInput, PopupPressOpensTheMenuAndNothingElse)
{
    Shown<ombrel::SignalNode> shown (100, 84);
    NodeCalls calls (shown.content);
    shown.gesture (shown.content, { 50, 60 }, { 50, 60 }, juce::ModifierKeys::rightButtonModifier);

    // The keyboard's modifiers reach mouse events through the framework's record of the keys held.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    shown.gesture (shown.content, { 50, 60 }, { 50, 60 },
                   juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    EXPECT_EQ (calls.log, "menu menu ");
}

TEST (SignalNodeInput, KeysReachTheirCallbacks)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const struct { bool card; juce::KeyPress key; bool consumed; const char* expected; } cases[] {
        { false, juce::KeyPress (juce::KeyPress::returnKey), true, "select " },
        { false, juce::KeyPress (juce::KeyPress::spaceKey), true, "bypass " },
        { false, juce::KeyPress (juce::KeyPress::deleteKey), true, "remove " },
        { false, juce::KeyPress (juce::KeyPress::backspaceKey), true, "remove " },
        { false, juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0), true, "menu " },
        { false, juce::KeyPress (juce::KeyPress::F1Key), false, "" },
        { true, juce::KeyPress (juce::KeyPress::F1Key), true, "info " },
        { true, juce::KeyPress ('?', juce::ModifierKeys::shiftModifier, '?'), true, "info " },
        { true, juce::KeyPress (juce::KeyPress::spaceKey), true, "" },
        { true, juce::KeyPress (juce::KeyPress::deleteKey), true, "" },
        { true, juce::KeyPress ('a', {}, 'a'), false, "" },
    };

    for (const auto& c : cases)
    {
        ombrel::SignalNode node;
        node.isCard = c.card;
        NodeCalls calls (node);
        EXPECT_EQ (node.keyPressed (c.key), c.consumed) << c.key.getTextDescription();
        EXPECT_EQ (calls.log, c.expected) << c.key.getTextDescription();
    }
}

TEST (BoardControls, NamesAndTooltips)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ombrel::PortNode input (0), out2 (2);
    EXPECT_EQ (input.getName(), "Input controls");
    EXPECT_EQ (out2.getName(), "Output 2 controls");

    ombrel::InlineControl laneEnd (true), gap (false);
    EXPECT_EQ (laneEnd.getName(), "Add pedal");
    EXPECT_EQ (laneEnd.getTooltip(), "Add a pedal here");
    EXPECT_EQ (gap.getName(), "Insert at this gap");
    EXPECT_EQ (gap.getTooltip(), "Add a pedal or create a parallel path here");

    ombrel::LibraryCategoryButton amps (ombrel::EffectCategory::amps);
    amps.setItemCount (7);
    EXPECT_EQ (amps.itemCount, 7);
    EXPECT_EQ (amps.getDescription(), "7 effects. Use Up and Down to browse categories.");

    std::vector<int> deltas;
    amps.onBrowse = [&] (int delta) { deltas.push_back (delta); };
    EXPECT_TRUE (amps.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (amps.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (deltas, (std::vector<int> { -1, 1 }));
}

TEST (BoardControls, DismissAreaLetsRetargetClicksThrough)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component parent;
    parent.setSize (400, 300);
    ombrel::LibraryDismissArea area;
    parent.addAndMakeVisible (area);
    area.setBounds (20, 10, 300, 200);
    std::vector<juce::Point<int>> asked;
    area.isRetargetPoint = [&] (juce::Point<int> p) { asked.push_back (p); return p.x < 100; };

    EXPECT_FALSE (area.hitTest (50, 5)) << "(70, 15) of the board may retarget the library";
    EXPECT_TRUE (area.hitTest (150, 5));
    EXPECT_EQ (asked.front(), juce::Point<int> (70, 15));
}

TEST (PresetBar, SlotsAndBankStepsReportClicks)
{
    Shown<ombrel::PresetBar> shown (1228, 104);
    auto& bar = shown.content;
    std::vector<int> slots, steps;
    bar.onSlotSelected = [&] (int slot) { slots.push_back (slot); };
    bar.onBankStep = [&] (int delta) { steps.push_back (delta); };

    shown.click (*bar.slotButtons[2]);
    shown.click (*bar.slotButtons[0]);
    shown.click (*bar.nextBankButton);
    shown.click (*bar.previousBankButton);
    pumpMessagesUntil ([] { return false; }, 30);

    EXPECT_EQ (slots, (std::vector<int> { 2, 0 }));
    EXPECT_EQ (steps, (std::vector<int> { 1, -1 }));
    EXPECT_EQ (bar.bank, 0) << "the bar waits for the workspace to push the new bank";
}

TEST (PresetBar, ShowsWhatTheWorkspacePushes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ombrel::PresetBar bar;
    EXPECT_EQ (bar.slotButtons[1]->name, "Praise");
    EXPECT_EQ (bar.tempo, 72);
    EXPECT_FALSE (bar.canPaste);

    const struct { int bank, slot, expectedBank, expectedSlot; } cases[] {
        { 60, 5, 49, 2 },
        { -3, -1, 0, 0 },
        { 7, 1, 7, 1 },
    };

    for (const auto& c : cases)
    {
        bar.setState (c.bank, c.slot, { "One", "Two", "Three" });
        EXPECT_EQ (bar.bank, c.expectedBank);
        EXPECT_EQ (bar.slot, c.expectedSlot);

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (bar.slotButtons[(size_t) i]->getToggleState(), i == c.expectedSlot);
    }

    EXPECT_EQ (bar.slotButtons[2]->name, "Three");
    bar.setTempo (400, true);
    EXPECT_EQ (bar.tempo, 240);
    EXPECT_TRUE (bar.beatLit);
    bar.setTempo (5, false);
    EXPECT_EQ (bar.tempo, 30);
}

TEST (IOEditor, RecordButtonAndStoredValues)
{
    Shown<ombrel::IOEditor> shown (1228, 720);
    auto& editor = shown.content;
    EXPECT_EQ (editor.recordButton.getButtonText(), "Record input + output");

    int records = 0;
    editor.onRecord = [&] { ++records; };
    shown.click (editor.recordButton);
    pumpMessagesUntil ([] { return false; }, 30);
    EXPECT_EQ (records, 1);

    ombrel::State rig;
    rig.output1Db = -4.0f;
    editor.setState (5, rig);
    EXPECT_EQ (editor.port, 2);
    EXPECT_EQ (editor.editedState.output1Db, -4.0f);

    editor.setDevices ({ "In A", "In B" }, { "Out A" }, "In B", "Out A", { "1", "2" }, 1, { "L", "R" });
    EXPECT_EQ (editor.currentInputDevice, "In B");
    EXPECT_EQ (editor.selectedChannel, 1);
    EXPECT_EQ (editor.activeOutputChannels.size(), 2);
    EXPECT_EQ (editor.port, 2);

    ombrel::NoiseReductionSettings settings;
    settings.enabled = true;
    settings.reductionDb = 6.0f;
    editor.setNoiseReduction (settings, {});
    EXPECT_TRUE (editor.noiseSettings.enabled);
    EXPECT_EQ (editor.noiseSettings.reductionDb, 6.0f);
}

} // namespace boardControlsTest
