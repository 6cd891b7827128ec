/*
 * Tests for preset pack imports and exports, run directly through runPresetPackJob and on a worker
 * through PresetPackJob. Each test builds a Workspace: a temporary folder with a pack of two
 * presets, the second of which uses a copied NAM model, and an empty data folder that imports
 * write into. The direct tests check what lands on disk and what a failed job leaves behind. The
 * job tests need a GUI runtime because the outcome is posted to the message thread, and a second
 * start is refused while a job runs.
 */
#include "app/PresetPackJob.h"
#include "model/PresetCodec.h"
#include "model/PresetPack.h"

#include "support/Snapshot.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace ombrel
{
namespace
{
// Builds a default State with only its name set, so the two presets of the pack can be told apart
// after a round trip.
State preset (const juce::String& name)
{
    State s;
    s.name = name;
    return s;
}

/** A data folder and a pack of two presets that use one capture. */
struct Workspace
{
    // Members are initialised in declaration order, so data and pack can be built from root.
    korvane::test::TempFolder root;
    juce::File data = root / "data";
    juce::File pack = root / "Two.ombrelpack";
    std::vector<State> presets;

    // Copies the wavenet fixture to models/Amp.nam under root and points only the second preset,
    // "One", at it. Both presets are then written into the pack, so the pack carries one capture
    // that an import has to extract.
    Workspace()
    {
        const auto model = root / "models/Amp.nam";
        EXPECT_TRUE (model.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (korvane::test::testFixture ("nam/wavenet.nam").copyFileTo (model));
        presets = { preset ("Zero"), preset ("One") };
        presets[1].namPath = model.getFullPathName();
        EXPECT_TRUE (PresetPack::write (pack, presets, true).wasOk());
    }

    // Returns a fresh guitar import request on each call, so a test can change its copy, as the
    // wrong-edition case does, without touching the Workspace.
    PresetPackRequest import() const
    {
        PresetPackRequest r;
        r.packFile = pack;
        r.dataFolder = data;
        r.edition = ProductFlavor::guitar;
        return r;
    }

    // Counts the files and folders directly inside the named folder under data.
    int childrenOf (const juce::String& folder) const
    {
        return data.getChildFile (folder).getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");
    }
};

// The import makes one folder under ImportedPresets with a 32-character name and saves preset i
// there as "i.ombrel". Each file must load back equal to the outcome's preset at that index, and
// the second preset's model path must now point to an existing file under ImportedPacks.
TEST (PresetPackJob, ImportSavesEachPresetUnderItsIndex)
{
    Workspace w;
    const auto outcome = runPresetPackJob (w.import());
    ASSERT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
    EXPECT_FALSE (outcome.exportPack);
    ASSERT_EQ (outcome.presets.size(), 2u);

    const auto folders = w.data.getChildFile ("ImportedPresets").findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (folders.size(), 1);
    EXPECT_EQ (folders[0].getFileName().length(), 32);

    for (int i = 0; i < 2; ++i)
    {
        State saved;
        ASSERT_TRUE (Preset::load (folders[0].getChildFile (juce::String (i) + ".ombrel"), saved).wasOk());
        EXPECT_TRUE (saved == outcome.presets[(size_t) i]) << i;
    }

    EXPECT_TRUE (juce::File (outcome.presets[1].namPath).isAChildOf (w.data.getChildFile ("ImportedPacks")));
    EXPECT_TRUE (juce::File (outcome.presets[1].namPath).existsAsFile());
}

TEST (PresetPackJob, FailedImportLeavesNoPresetFolderAndNoExtractedModels)
{
    Workspace w;

    // A refused pack creates nothing.
    auto wrongEdition = w.import();
    // Guitar is the pack's edition, so asking for bass is refused with the instrument-mode message
    // before ImportedPresets is created.
    wrongEdition.edition = ProductFlavor::bass;
    EXPECT_EQ (runPresetPackJob (wrongEdition).result.getErrorMessage(),
               "This preset belongs to a different Quillbeck instrument mode.");
    EXPECT_FALSE (w.data.getChildFile ("ImportedPresets").exists());

    // When the presets cannot be saved, the models extracted for them go too.
    ASSERT_TRUE (w.data.createDirectory().wasOk());
    // A plain file named ImportedPresets blocks the preset folder. The job must fail with no
    // presets, remove the models it extracted under ImportedPacks and leave the blocking file's
    // text unchanged.
    ASSERT_TRUE (w.data.getChildFile ("ImportedPresets").replaceWithText ("in the way"));
    const auto outcome = runPresetPackJob (w.import());
    EXPECT_TRUE (outcome.result.failed());
    EXPECT_TRUE (outcome.presets.empty());
    EXPECT_EQ (w.childrenOf ("ImportedPacks"), 0);
    EXPECT_EQ (w.data.getChildFile ("ImportedPresets").loadFileAsString(), "in the way");
}

TEST (PresetPackJob, ExportWritesThePack)
{
    Workspace w;
    PresetPackRequest request;
    request.exportPack = true;
    request.packFile = w.root / "Out.ombrelpack";
    request.presets = w.presets;

    // One of the Workspace presets refers to a NAM model, so without includeAssets the export is
    // refused and no pack file is written.
    EXPECT_EQ (runPresetPackJob (request).result.getErrorMessage(), "Confirm redistribution rights before including NAM/IR assets.");
    EXPECT_FALSE (request.packFile.exists());

    request.includeAssets = true;
    const auto outcome = runPresetPackJob (request);
    EXPECT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
    EXPECT_TRUE (outcome.exportPack);
    EXPECT_TRUE (request.packFile.existsAsFile());
}

TEST (PresetPackJob, OneJobAtATimeWithTheOutcomeOnTheMessageThread)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Workspace w;
    PresetPackJob job;
    std::optional<PresetPackOutcome> received;
    bool onMessageThread = false;

    // The callback records whether it ran on the message thread. Since the outcome is posted
    // there, the test has to pump messages before received can be filled.
    ASSERT_TRUE (job.start (w.import(), [&] (PresetPackOutcome o) {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        received = std::move (o);
    }).wasOk());
    EXPECT_TRUE (job.isRunning());
    // A second start while the first job runs is refused with an error and leaves no second import
    // behind, as the final folder count confirms.
    EXPECT_EQ (job.start (w.import(), {}).getErrorMessage(), "A preset pack is already being processed.");

    ASSERT_TRUE (korvane::test::pumpMessagesUntil ([&] { return received.has_value(); }, 10000));
    EXPECT_TRUE (onMessageThread);
    EXPECT_TRUE (received->result.wasOk()) << received->result.getErrorMessage();
    EXPECT_EQ (received->presets.size(), 2u);
    EXPECT_FALSE (job.isRunning());
    EXPECT_EQ (w.childrenOf ("ImportedPresets"), 1); // the refused second request did nothing
}

TEST (PresetPackJob, OutcomeOfAJobWhoseOwnerIsGoneIsDropped)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Workspace w;
    bool called = false;

    // The callback's captures live as long as the worker and its posted outcome: once this watch
    // expires, the outcome has been handled one way or the other.
    auto sentinel = std::make_shared<int>();
    // The sentinel is captured by value, so the weak watch expires only when every copy of the
    // callback is gone. That is after the worker and any posted outcome have been dealt with.
    std::weak_ptr<int> watch = sentinel;

    {
        PresetPackJob job;
        ASSERT_TRUE (job.start (w.import(), [&called, sentinel] (PresetPackOutcome) { called = true; }).wasOk());
    }
    // Dropping the test's own reference leaves the callback's copies as the sentinel's only
    // owners.
    sentinel.reset();

    ASSERT_TRUE (korvane::test::pumpMessagesUntil ([&] { return watch.expired(); }, 10000));
    // The job was destroyed before its outcome arrived, so the callback is never called, even
    // though the import itself finished.
    EXPECT_FALSE (called);
    EXPECT_EQ (w.childrenOf ("ImportedPresets"), 1); // the worker still finished its work
}
} // namespace
} // namespace ombrel
