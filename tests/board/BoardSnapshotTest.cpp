/*
 * Snapshots a whole SignalBoard for each edition and checks that its nodes, ports and instrument
 * node put visible ink on the image. A second test snapshots the focus layout and a PresetBar.
 * Each board is rendered with snapshotToPng into snapshotFolder, under a MotionOverride of 1.
 */
#include "BoardTestSupport.h"
#include "board/PresetBar.h"

#include <gtest/gtest.h>

namespace boardSnapshotTest
{
using korvane::test::BoardEdition;
using korvane::test::parallelRig;
using korvane::test::rigOf;
using korvane::test::snapshotFolder;
using korvane::test::snapshotToPng;

namespace
{
/** Whether any pixel of the area differs from the background by more than a little. */
bool hasInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    // Compares each pixel by the sum of its red, green and blue differences, ignoring alpha. A
    // pixel at 40, 40, 40 on a 10, 10, 10 background differs by 90, which is over 60, so it counts
    // as ink.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - background.getRed()) + std::abs (p.getGreen() - background.getGreen())
                    + std::abs (p.getBlue() - background.getBlue()) > 60)
                return true;
        }

    return false;
}
} // namespace

TEST (BoardSnapshot, EachEditionDrawsItsRig)
{
    const char* names[] { "guitar", "bass", "acoustic" };

    for (int edition = 0; edition < 3; ++edition)
    {
        BoardEdition scope (edition);
        juce::ScopedJuceInitialiser_GUI gui;
        korvane::test::MotionOverride motion (1);
        ombrel::SignalBoard board;
        auto rig = parallelRig ({ 0, 1, 4 }, { 6, 9 }, { 7 }, { 5, 8 }, false);
        // The rig is built for this pass's edition; node 9 is disabled and the amp loads a model
        // file.
        rig.product = (ombrel::ProductFlavor) edition;
        rig.enabled[9] = false;
        rig.ampMode = 3;
        rig.namPath = "/tmp/captures/Clean Plexi.nam";
        board.setState (rig, 4);
        board.setEditingEffect (4);
        board.setSize (1280, 400);

        const auto image = snapshotToPng (board, snapshotFolder().getChildFile (juce::String ("board-") + names[edition] + ".png"));
        ASSERT_TRUE (image.isValid());
        // Takes the pixel at (2, 2) as the board's background colour.
        const auto background = image.getPixelAt (2, 2);

        // Only these five nodes are checked for ink.
        for (int t : { 0, 4, 6, 7, 5 })
            EXPECT_TRUE (hasInk (image, board.nodeBounds (t), background)) << names[edition] << " node " << t;

        for (int port = 0; port < 3; ++port)
            EXPECT_TRUE (hasInk (image, board.portBounds (port), background)) << names[edition] << " port " << port;

        EXPECT_TRUE (hasInk (image, board.guitarNodeBounds(), background));
    }
}

TEST (BoardSnapshot, FocusLayoutAndPresetBar)
{
    juce::ScopedJuceInitialiser_GUI gui;
    korvane::test::MotionOverride motion (1);
    ombrel::SignalBoard board;
    board.setState (parallelRig ({ 0 }, { 1, 2, 3, 8, 9 }, { 7 }, {}, true), 2);
    board.focusMode = true;
    // The height comes from the board itself, so the whole focus layout fits at width 900.
    board.setSize (900, board.focusContentHeight (900));
    ASSERT_TRUE (snapshotToPng (board, snapshotFolder().getChildFile ("board-focus.png")).isValid());

    ombrel::PresetBar bar;
    bar.setSize (1228, 104);
    bar.setState (7, 1, { "Glass", "First Light", "Drift" });
    ASSERT_TRUE (snapshotToPng (bar, snapshotFolder().getChildFile ("preset-bar.png")).isValid());
}

} // namespace boardSnapshotTest
