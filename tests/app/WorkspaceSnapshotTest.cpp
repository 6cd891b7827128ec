#include <gtest/gtest.h>

#include "WorkspaceTestSupport.h"
#include "board/SignalBoard.h"
#include "model/InstanceGraph.h"
#include "services/ContentArtwork.h"
#include "support/TempHome.h"
#include "ui/artwork/ArtworkTestSupport.h"

namespace workspaceSnapshotTest
{
namespace
{
using ombrel::MainComponent;
using ombrel::State;
using namespace korvane::test;

const juce::String timeoutText ("Timed out preparing artwork for the UI snapshot");

/** Every picture a workspace may ask for, each as `bytes`. */
void installPictures (const juce::MemoryBlock& bytes)
{
    std::map<juce::String, juce::MemoryBlock> artwork;
    for (const auto& name : ombrel::contentPictureNames())
        artwork.emplace (name, bytes);
    freshCache (std::move (artwork));
}

/** An isolated, device-free workspace of the guitar edition at the self-check size, with every picture loadable. */
struct SnapshotScope
{
    SnapshotScope() { installPictures (pngPicture (120, 160, juce::Colours::orange)); }
    ~SnapshotScope() { freshCache(); }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition { ombrel::guitar };
    TempFolder folder;
};

std::unique_ptr<MainComponent> workspace (bool isolated)
{
    auto made = std::make_unique<MainComponent> (isolated, true);
    made->setSize (1280, 850);
    return made;
}

juce::Image decoded (const juce::File& png)
{
    return juce::ImageFileFormat::loadFrom (png);
}
} // namespace

// A snapshot is the whole workspace at scale 1.5; an older, larger file at the same path is replaced.
TEST (WorkspaceSnapshot, WritesTheWorkspaceAtOneAndAHalfReplacingAnOlderFile)
{
    SnapshotScope scope;
    auto w = workspace (true);
    const auto png = (scope.folder / "shots").getChildFile ("plain.png");
    ASSERT_TRUE (png.getParentDirectory().createDirectory().wasOk());
    juce::MemoryBlock old (4 * 1024 * 1024);
    old.fillWith (0x5a);
    ASSERT_TRUE (png.replaceWithData (old.getData(), old.getSize()));

    const auto result = w->saveSnapshot (png, {}, false);

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_LT (png.getSize(), (juce::int64) old.getSize()) << "the old file's tail is gone";
    const auto image = decoded (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1920);
    EXPECT_EQ (image.getHeight(), 1275);
    EXPECT_EQ (ombrel::GearArtworkCache::getInstance()->stats().pending, 0) << "it waited for the pictures";
}

// Each failure has its own text, found by the real condition; none writes a picture.
TEST (WorkspaceSnapshot, FailuresSayWhatStoppedThem)
{
    SnapshotScope scope;
    auto isolated = workspace (true);

    // A fixture of another edition: the loader's own text.
    State bassRig;
    bassRig.product = ombrel::bass;
    bassRig.name = "Deep Current";
    const auto bassFixture = scope.folder / "bass.ombrel";
    ASSERT_TRUE (ombrel::Preset::save (bassFixture, bassRig).wasOk());
    State ignored;
    const auto loaderText = ombrel::Preset::loadForProduct (bassFixture, ignored, ombrel::guitar).getErrorMessage();
    ASSERT_TRUE (loaderText.isNotEmpty());
    const auto png = scope.folder / "x.png";
    EXPECT_EQ (isolated->saveSnapshot (png, bassFixture, false).getErrorMessage(), loaderText);
    EXPECT_FALSE (png.exists());

    // A workspace that is not isolated takes no fixture.
    State guitarRig;
    guitarRig.name = "Harbour Lights";
    const auto guitarFixture = scope.folder / "guitar.ombrel";
    ASSERT_TRUE (ombrel::Preset::save (guitarFixture, guitarRig).wasOk());
    EXPECT_EQ (workspace (false)->saveSnapshot (png, guitarFixture, false).getErrorMessage(),
               "Preset fixtures require an automated run");
    EXPECT_FALSE (png.exists());

    // A file stands where the folder would be made (write permissions do not stop root, who runs CI).
    const auto blocker = scope.folder / "blocker";
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    EXPECT_EQ (isolated->saveSnapshot (blocker.getChildFile ("shots/x.png"), {}, false).getErrorMessage(),
               "Cannot create snapshot directory");

    // Pictures that do not decode fail as soon as nothing is left to load, not at the 15 s deadline.
    installPictures (juce::MemoryBlock ("not a picture", 13));
    auto broken = workspace (true);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (broken->saveSnapshot (png, {}, false).getErrorMessage(), timeoutText);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, (double) MainComponent::isolatedWaitMs);
    EXPECT_FALSE (png.exists());

    // A workspace that is not isolated does not wait for pictures, broken or not.
    EXPECT_TRUE (workspace (false)->saveSnapshot (png, {}, false).wasOk());
}

// With a fixture, the inspector opens on the fixture's first Delay voice, which the fixture keeps playing.
TEST (WorkspaceSnapshot, OpenInspectorSelectsTheFirstDelayVoice)
{
    SnapshotScope scope;
    auto w = workspace (true);

    // Gate, Delay, Reverb as a routed rig: the Delay is voice 1 (type 6).
    State rig;
    rig.name = "Night Ferry";
    rig.present.fill (false);
    rig.present[0] = rig.present[6] = rig.present[7] = true;
    rig.lane.fill (0);
    const auto graph = ombrel::InstanceGraph::migrate (rig);
    ASSERT_EQ (graph.voices.size(), 3u);
    ASSERT_EQ (graph.voices[1].instanceEffect, 6);
    const auto fixture = scope.folder / "graph.ombrel";
    ASSERT_TRUE (ombrel::Preset::save (fixture, graph).wasOk());

    const auto result = w->saveSnapshot (scope.folder / "inspector.png", fixture, true);

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE (ombrel::SelfCheckAccess::detailOpen (*w));
    EXPECT_EQ (w->selectedNodeSlot(), 1);
    EXPECT_EQ (ombrel::SelfCheckAccess::board (*w)->selectedNode, 1);
    EXPECT_EQ (w->audibleState().voices.size(), 3u) << "the fixture plays";
    EXPECT_EQ (presetRoad (*w).bank().get (presetRoad (*w).bank().selectedBank, presetRoad (*w).bank().selectedSlot).name, "Night Ferry");
}
} // namespace workspaceSnapshotTest
