/*
 * Tests the workspace's use of the gear artwork cache and the portrait it shows. The first test
 * checks that the workspace registers once for repaints, that a refresh after new pictures arrive
 * shows the selected effect in the portrait and asks for previews of the rig's effects and the
 * full picture of the selected one. The second checks that the portrait shows only with an open
 * inspector and where it sits in the inspector's side column. Each test builds its own GUI
 * runtime, temporary home, edition and workspace.
 */
#include <gtest/gtest.h>

#include "WorkspaceTestSupport.h"
#include "support/TempHome.h"
#include "ui/artwork/ArtworkTestSupport.h"
#include "ui/GearArtwork.h"
#include "ui/GearArtworkCache.h"
#include "ui/GearPortrait.h"

namespace workspaceArtworkTest
{
using ombrel::GearArtworkCache;
using ombrel::GearPortrait;
using ombrel::MainComponent;
using ombrel::State;
using namespace korvane::test;

TEST (WorkspaceArtwork, RefreshShowsTheSelectedEffectAndAsksForTheRigsPictures)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    MainComponent w (true, true);

    auto& cache = *GearArtworkCache::getInstance();
    // Exactly one repaint target has to point at this workspace.
    const auto registered = std::count_if (cache.repaintTargets.begin(), cache.repaintTargets.end(),
                                           [&] (const auto& target) { return target.getComponent() == &w; });
    EXPECT_EQ (registered, 1) << "the workspace is repainted when a picture arrives";

    // A delay (tape model, synced) and a reverb in the rig; the delay is selected.
    State rig;
    rig.present.fill (false);
    rig.present[6] = rig.present[7] = true;
    // The delay is switched off yet still present, so it is still shown and its picture still
    // asked for.
    rig.enabled[6] = false;
    rig.delayMode = 1;
    rig.reverbMode = 3;
    rig.delaySync = true;
    rig.bpm = 120.0f;
    // With sync on at 120 bpm, where one beat is 500 ms, division 2 is expected to give the 375 ms
    // checked below.
    rig.delayDivision = 2;
    ASSERT_TRUE (ombrel::Preset::valid (rig));

    w.getEngine().setState (rig);
    selectOnBoard (w, 6);

    // The pictures arrive after the selection (the cache counts from here), and the next refresh asks for them.
    std::map<juce::String, juce::MemoryBlock> artwork;
    // Three named pictures are installed; the later counts expect two previews and one full image
    // from them.
    for (const char* name : { "echo_tape_png", "bloom_shimmer_png", "bloom_png" })
        artwork[name] = pngPicture (600, 400, juce::Colours::teal);
    cache.installContentArtwork (std::move (artwork));
    w.refresh (false);

    ASSERT_NE (ombrel::SelfCheckAccess::portrait (w), nullptr);
    EXPECT_EQ (ombrel::SelfCheckAccess::portrait (w)->kind, 6);
    EXPECT_EQ (ombrel::SelfCheckAccess::portrait (w)->state.delayMode, 1);
    EXPECT_DOUBLE_EQ (GearPortrait::delayTimeOf (ombrel::SelfCheckAccess::portrait (w)->state), 375.0);

    // Waits for the cache's loading to finish before reading its counts.
    ASSERT_TRUE (waitUntilSettled());
    const auto stats = cache.stats();
    EXPECT_EQ (stats.previewImages, 2) << "the tape delay's and the shimmer reverb's previews";
    EXPECT_EQ (stats.fullImages, 1) << "the selected delay in full";
    EXPECT_EQ (stats.failed, 0);
    // The full image keeps its 600 px width, which tells it apart from the 384 px preview.
    EXPECT_EQ (cache.request (6, 1, true).getWidth(), 600) << "the full image (never enlarged), not the 384 px preview";
    EXPECT_TRUE (cache.request (7, 3, false).isValid());
}

TEST (WorkspaceArtwork, ThePortraitSitsAtTheTopOfTheOpenInspectorsSideColumn)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    MainComponent w (true, true);

    // Closes the inspector as its close button would.
    ombrel::SelfCheckAccess::closeButton (w).onClick();
    EXPECT_FALSE (ombrel::SelfCheckAccess::portrait (w)->isVisible()) << "no inspector, no portrait";

    // Selecting the already selected node opens the inspector again.
    selectOnBoard (w, w.selectedNodeSlot());
    ASSERT_TRUE (ombrel::SelfCheckAccess::portrait (w)->isVisible());

    // Inspector panel P: the side column starts 20 px in and 20 + 34 + 12 px down; 80 + 8 + 30 + 8 px stay below.
    const auto panel = ombrel::SelfCheckAccess::headerLayout (w).inspectorBounds;
    // Below 863 px the column is 250 px; otherwise it is 29% of the panel width, at most 340, e.g.
    // 1000 gives 290 and 1200 gives 348, capped to 340.
    const int sideWidth = panel.getWidth() < 863 ? 250 : std::min (panel.getWidth() * 29 / 100, 340);
    const auto bounds = ombrel::SelfCheckAccess::portrait (w)->getBounds();
    EXPECT_EQ (bounds.getX(), panel.getX() + 20);
    EXPECT_EQ (bounds.getY(), panel.getY() + 66);
    EXPECT_EQ (bounds.getWidth(), sideWidth - 20);
    EXPECT_EQ (bounds.getBottom(), panel.getBottom() - 20 - 126);
    // A lower child index is painted first, so the brand label is drawn over the portrait.
    EXPECT_EQ (w.getIndexOfChildComponent (ombrel::SelfCheckAccess::portrait (w)) < w.getIndexOfChildComponent (&ombrel::SelfCheckAccess::brandLabel (w)), true)
        << "the labels stack above the portrait";

    snapshotToPng (w, snapshotFolder().getChildFile ("workspace-portrait.png"));
}

} // namespace workspaceArtworkTest
