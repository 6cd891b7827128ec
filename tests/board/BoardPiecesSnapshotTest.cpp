/*
 * Renders the board's small pieces outside a real SignalBoard into PNG snapshots, one per edition.
 * ControlSheet lays out three port nodes, the instrument node, four inline controls and three
 * category buttons, giving the ports fixed meter and spectrum readings. NodeSheet sets six
 * SignalNodes in different states and three more as library cards. In each pass of a test the
 * BoardEdition scope is created first, then the GUI initialiser and the sheet. The sheet is
 * rendered with snapshotToPng into snapshotFolder, and the image is checked to be valid.
 */
#include "BoardTestSupport.h"

#include <gtest/gtest.h>

namespace board_pieces_snapshot
{
/** A sheet of the board's small controls on the board's background, as the board shows them. */
struct ControlSheet : juce::Component
{
    ControlSheet()
    {
        for (auto* port : { &input, &out1, &out2 })
            addAndMakeVisible (*port);
        // The casts give the braced list one element type; the five controls are of different
        // classes.
        for (auto* control : { (juce::Component*) &instrument, (juce::Component*) &gap, (juce::Component*) &focusedGap,
                               (juce::Component*) &end, (juce::Component*) &split })
            addAndMakeVisible (*control);
        for (auto* button : { &selected, &plain, &older })
            addAndMakeVisible (*button);

        split.showDots();
        selected.setToggleState (true, juce::dontSendNotification);
        // Turns the amps button on and gives it an item count of 9 to draw.
        selected.setItemCount (9);

        // Input: global settings, loud enough for the HIGH chip.
        input.highlight = true;
        // A level this close to 0 is meant to show the HIGH chip on the input.
        input.meter.level = -2.4f;
        input.meter.peak = -1.0f;
        // Out 1: this preset's settings, its limiter hold running at a modest level.
        out1.globalScope = false;
        out1.meter.level = -18.0f;
        out1.meter.peak = -9.0f;
        out1.meter.clipHold = 1.2;
        // Out 2: idle.

        for (int band = 0; band < 20; ++band)
        {
            // The spectrum peaks at band 6 with -14 dB and falls 2.5 dB for each band away. Band 0
            // gets -29 dB and band 19 gets -46.5 dB.
            const float level = -14.0f - (float) std::abs (band - 6) * 2.5f;
            for (auto* port : { &input, &out1 })
            {
                port->spectrum.rmsDb[(size_t) band] = level;
                // Peak sits 5 dB and held peak 7 dB above the level, so the held marker is drawn
                // above the live peak. Out 2 receives no bands and stays idle.
                port->spectrum.bands[(size_t) band].peakDb = level + 5.0f;
                port->spectrum.bands[(size_t) band].heldPeakDb = level + 7.0f;
            }
        }
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff0b111b)); }

    void resized() override
    {
        // Fixed positions on the 380 by 250 sheet the test sets; the rightmost port ends at x =
        // 360.
        input.setBounds (10, 10, 110, 80);
        out1.setBounds (130, 10, 110, 80);
        out2.setBounds (250, 10, 110, 80);
        instrument.setBounds (10, 100, 110, 42);
        gap.setBounds (140, 110, 24, 24);
        focusedGap.setBounds (180, 110, 24, 24);
        end.setBounds (220, 106, 32, 32);
        split.setBounds (270, 108, 28, 28);
        selected.setBounds (10, 150, 176, 30);
        plain.setBounds (10, 180, 176, 30);
        older.setBounds (10, 210, 176, 30);
    }

    // The ports are numbered 0, 1 and 2, the same indices the board uses for input, Out 1 and Out
    // 2.
    ombrel::PortNode input { 0 }, out1 { 1 }, out2 { 2 };
    ombrel::GuitarNode instrument;
    ombrel::InlineControl gap { false }, focusedGap { false }, end { true }, split { false };
    ombrel::LibraryCategoryButton selected { ombrel::EffectCategory::amps }, plain { ombrel::EffectCategory::cabinets },
        older { ombrel::EffectCategory::olderPresetCompatibility };
};
} // namespace board_pieces_snapshot

TEST (BoardPiecesSnapshot, PortsInstrumentAndControls)
{
    const char* names[] { "guitar", "bass", "acoustic" };

    for (int edition = 0; edition < 3; ++edition)
    {
        korvane::test::BoardEdition scope (edition);
        juce::ScopedJuceInitialiser_GUI gui;
        juce::DocumentWindow window ("controls", juce::Colours::black, 0);
        board_pieces_snapshot::ControlSheet sheet;
        sheet.setSize (380, 250);
        // Non-owned, because the sheet is a local of the loop body and must not be deleted by the
        // window.
        window.setContentNonOwned (&sheet, true);
        window.setVisible (true);
        // Focus can only be taken once the window is on screen with a peer, hence the wait before
        // grabKeyboardFocus.
        korvane::test::pumpMessagesUntil ([&] { return window.isShowing(); }, 2000);
        sheet.focusedGap.grabKeyboardFocus();
        // Waits until the focused gap really holds focus, so its focused look is in the snapshot.
        korvane::test::pumpMessagesUntil ([&] { return sheet.focusedGap.hasKeyboardFocus (true); }, 10000);

        EXPECT_TRUE (sheet.instrument.artwork.isValid()) << names[edition] << ": the edition's picture decodes";
        EXPECT_EQ (sheet.instrument.getName(), juce::String (sheet.instrument.instrumentWord()) + " instrument selector");

        const auto image = korvane::test::snapshotToPng (
            sheet, korvane::test::snapshotFolder().getChildFile (juce::String ("board-controls-") + names[edition] + ".png"));
        ASSERT_TRUE (image.isValid());
        // Detaches the sheet before it is destroyed at the end of the pass. The sheet is declared
        // after the window, so it goes first.
        window.clearContentComponent();
    }
}

namespace board_pieces_snapshot
{
/** Board nodes in each look, and library cards available, in the rig and unavailable. */
struct NodeSheet : juce::Component
{
    NodeSheet()
    {
        for (auto& node : nodes)
            addAndMakeVisible (node);
        for (auto& card : cards)
            addAndMakeVisible (card);

        // One type per node, with slot set equal to type; every node gets the same meter levels.
        const int types[] { 2, 6, 7, 9, 4, 1 };
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            nodes[i].type = types[i];
            nodes[i].slot = types[i];
            nodes[i].meter.input.level = -18.0f;
            nodes[i].meter.output.level = -24.0f;
        }

        nodes[1].isSelected = true;                       // selected
        nodes[2].isEditing = true;                        // open in the editor
        nodes[2].isSelected = true;
        nodes[3].isEnabled = false;                       // bypassed
        // Node 4 is drawn as a model-file amplifier with a title and a file name line.
        nodes[4].model = 3;                               // a NAM amplifier with its file line
        nodes[4].external = true;
        nodes[4].title = "Clean Plexi";
        nodes[4].modelFileName = "clean-plexi.nam";
        nodes[5].meter.faultHold = 1.5;                   // a fault reading a moment ago

        cards[0].type = 6;
        // Card 0 is absent from the rig, card 1 is a model-file card already in the rig, and card
        // 2 is unavailable.
        cards[0].libraryKey = { 6, 1, {} };
        cards[0].model = 1;
        cards[0].inRig = false;
        cards[0].actionText = "+ ADD TO RIG";
        cards[1].type = 4;
        cards[1].libraryKey = { 4, 3, {} };
        cards[1].model = 3;
        cards[1].external = true;
        cards[1].actionText = "+ ADD TO RIG";
        cards[1].inRig = true;
        cards[2].type = 7;
        cards[2].libraryKey = { 7, 0, {} };
        cards[2].isUnavailable = true;
        cards[2].actionText = "ALREADY IN THIS RIG";

        for (auto& card : cards)
            card.isCard = true;
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff0b111b)); }

    void resized() override
    {
        for (size_t i = 0; i < nodes.size(); ++i)
            nodes[i].setBounds (10 + (int) i * 112, 10, 100, i == 4 ? 120 : 84);
        for (size_t i = 0; i < cards.size(); ++i)
            cards[i].setBounds (10 + (int) i * 240, 140, 230, 128);
    }

    std::array<ombrel::SignalNode, 6> nodes;
    std::array<ombrel::SignalNode, 3> cards;
};
} // namespace board_pieces_snapshot

TEST (BoardPiecesSnapshot, NodesAndCardsInEachLook)
{
    // This test covers only the first two editions.
    const char* names[] { "guitar", "bass" };

    for (int edition = 0; edition < 2; ++edition)
    {
        korvane::test::BoardEdition scope (edition);
        juce::ScopedJuceInitialiser_GUI gui;
        board_pieces_snapshot::NodeSheet sheet;
        sheet.setSize (740, 280);
        const auto image = korvane::test::snapshotToPng (
            sheet, korvane::test::snapshotFolder().getChildFile (juce::String ("board-nodes-") + names[edition] + ".png"));
        ASSERT_TRUE (image.isValid());
        // The bypassed node, index 3, must have produced its faded picture while painting.
        EXPECT_TRUE (sheet.nodes[3].bypassArtwork.isValid()) << "the bypassed node drew its faded picture";
    }
}
