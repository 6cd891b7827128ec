/*
 * Tests SavedTonePreparation, which copies a NAM model or WAV cabinet IR into its own folder under
 * "Models", writes a provenance sidecar beside the copy, and returns a SavedTone entry together
 * with a Result. Each test builds a Workspace in a temporary folder and writes a fixture model
 * there, sometimes with a sidecar beside it. It then calls the static prepare with a request and a
 * cancel check, and inspects both the outcome and what was left on disk. The thread tests run the
 * same job through a SavedTonePreparation object and pump the message loop to see whether the
 * outcome callback arrives, and on which thread.
 */
#include "model/Json.h"
#include "model/SavedTonePreparation.h"
#include "platform/Sha256.h"

#include "support/Snapshot.h"
#include "support/TempHome.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace ombrel
{
namespace
{
using Request = SavedTonePreparation::Request;
using Outcome = SavedTonePreparation::Outcome;

// Tests compare error messages to these texts exactly, so any change to the wording in prepare
// must be mirrored here.
const juce::String unreadableSidecar ("The model's source information could not be read. Nothing was saved.");
const juce::String incompleteSidecar ("The model's TONE3000 source information is incomplete.");
const juce::String cancelled ("Saving was cancelled.");

/** A model in a folder of its own (so a sidecar can sit beside it) and the "Models" folder to save into. */
struct Workspace
{
    korvane::test::TempFolder root;
    // The folder is not created here, so a check of models.exists() shows whether prepare created
    // it.
    juce::File models = root / "My Effects/Models";

    // Copies the named fixture from the test data "nam" folder to root/in/name; two calls with the
    // same name write the same path.
    juce::File addCapture (const juce::String& fixture, const juce::String& name = "Clean.nam")
    {
        auto file = root / ("in/" + name);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        juce::MemoryBlock bytes;
        EXPECT_TRUE (korvane::test::testFixture ("nam/" + fixture).loadFileAsData (bytes));
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    /** A short stereo WAV impulse response written here. */
    juce::File addImpulseResponse()
    {
        auto file = root / "in/Cab.wav";
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        // Two channels of 480 samples, each holding a single impulse at a different offset, so the
        // channels differ.
        juce::AudioBuffer<float> ir (2, 480);
        ir.clear();
        ir.setSample (0, 0, 1.0f);
        ir.setSample (1, 3, 0.5f);
        juce::WavAudioFormat wav;
        // The writer is destroyed when this function returns, which finishes the WAV file before
        // any test reads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 24, {}, 0));
        EXPECT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
        return file;
    }

    Request request (const juce::File& model, int type = 4) const
    {
        // Fields in Request order: source file, destination folder, effect type, name and original
        // file name. The padded name checks trimming, since tests expect "My tone". Tests pass
        // type 5 for a cabinet and 33 for a pedal.
        return { model, models, type, "  My tone  ", model.getFileName() };
    }

    juce::Array<juce::File> savedFolders() const
    {
        // Lists only the direct subfolders of Models that are not hidden.
        return models.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false, "*");
    }

    /** Every child of "Models", the temporary folders included. */
    int entriesInModels() const { return models.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"); }
};

juce::String sha256Of (const juce::File& file) { return platform::Sha256::ofFile (file); }

/** A TONE3000 sidecar for `model`, with `changes` applied to its object. */
void writeToneSidecar (const juce::File& model, const juce::String& format,
                       const std::function<void (juce::DynamicObject&)>& changes = {})
{
    juce::var parsed;
    // Builds the sidecar from text containing the model's real hash, so it passes the hash match
    // unless `changes` overrides it. A failed ASSERT here returns only from this helper.
    ASSERT_TRUE (Json::parse (R"({"provider": "TONE3000", "sha256": ")" + sha256Of (model) + R"(", "format": ")" + format
                                  + R"(", "tone": {"id": 4211, "user": {"username": "amp_maker"}, "license": "CC-BY-4.0",
                                     "url": "https://tone3000.invalid/tones/4211", "gear": "amp-cab"}, "downloaded_at": "2026-01-02"})",
                              parsed).wasOk());
    // Edits the parsed object before it is written, so a case can remove or replace any key.
    if (changes)
        changes (*parsed.getDynamicObject());
    // The sidecar sits beside the model with its extension replaced, e.g. "Clean.nam" gives
    // "Clean.source.json".
    ASSERT_TRUE (model.withFileExtension ("source.json").replaceWithText (Json::toText (parsed)));
}

TEST (SavedTonePreparation, LocalModelIsCopiedWithANewProvenanceRecord)
{
    Workspace w;
    const auto model = w.addCapture ("wavenet.nam");

    // An empty function is passed as the cancel check; the save still succeeds with it.
    const auto outcome = SavedTonePreparation::prepare (w.request (model), {});
    ASSERT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();

    const auto hash = sha256Of (model);
    // With no sidecar, prepare writes exactly this text, with the keys in this order, so the
    // comparison is byte for byte.
    const auto expectedSidecar = R"({"provider": "Local model", "sha256": ")" + hash + R"(", "original_file_name": "Clean.nam"})";
    // The folder name is the model hash, a dash, and the hash of the sidecar text. The same model
    // with different provenance therefore gets a different folder name.
    const auto folder = w.models.getChildFile (hash + "-" + platform::Sha256::ofText (expectedSidecar));

    EXPECT_EQ (folder.getChildFile ("model.source.json").loadFileAsString(), expectedSidecar);
    EXPECT_EQ (sha256Of (folder.getChildFile ("model.nam")), hash);
    // Hidden entries are counted too, so a leftover temporary folder would make this 2.
    EXPECT_EQ (w.entriesInModels(), 1); // no temporary folder left behind

    const auto& tone = outcome.tone;
    EXPECT_EQ (tone.filePath, folder.getChildFile ("model.nam").getFullPathName());
    EXPECT_EQ (tone.name, "My tone");
    EXPECT_EQ (tone.source, "Local model");
    EXPECT_EQ (tone.originalFileName, "Clean.nam");
    EXPECT_EQ (tone.effectId, 4);
    EXPECT_FALSE (tone.includesCabinet);
    // The entry id is 32 lower-case hex characters, separate from the 64-character folder hashes.
    EXPECT_EQ (tone.id.length(), 32);
    EXPECT_TRUE (tone.id.containsOnly ("0123456789abcdef"));
    // The prepared entry must also pass library validation before it can be stored.
    EXPECT_TRUE (SavedToneLibrary::validate (tone).wasOk());
}

TEST (SavedTonePreparation, CabinetImpulseResponseIsSavedAsWav)
{
    Workspace w;
    const auto ir = w.addImpulseResponse();

    const auto outcome = SavedTonePreparation::prepare (w.request (ir, 5), {});
    ASSERT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
    // The copy keeps the input's kind, so a WAV input becomes model.wav, and the equal hashes show
    // the bytes are unchanged.
    EXPECT_TRUE (outcome.tone.filePath.endsWith ("/model.wav"));
    EXPECT_EQ (sha256Of (juce::File (outcome.tone.filePath)), sha256Of (ir));

    // A capture cannot be saved as a cabinet.
    EXPECT_EQ (SavedTonePreparation::prepare (w.request (w.addCapture ("lstm.nam"), 5), {}).result.getErrorMessage(),
               "Choose a WAV cabinet IR.");
}

TEST (SavedTonePreparation, ModelsOutsideTheSizeLimitsCreateNothing)
{
    Workspace w;
    // A zero-byte file, which is under the lower size limit.
    const auto empty = w.root / "in/Empty.nam";
    ASSERT_TRUE (empty.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (empty.create().wasOk());

    const auto huge = w.root / "in/Huge.nam";
    ASSERT_TRUE (huge.create().wasOk());
    // Sets the file one byte past the limit without writing the bytes here.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(),
                                  static_cast<std::uintmax_t> (SavedTonePreparation::maximumModelSize + 1));

    // The three inputs are zero bytes, maximumModelSize + 1 bytes, and a path that was never
    // created; all three must produce the same message.
    for (const auto& model : { empty, huge, w.root / "in/Missing.nam" })
    {
        const auto outcome = SavedTonePreparation::prepare (w.request (model), {});
        EXPECT_EQ (outcome.result.getErrorMessage(), "The model file is missing, empty or larger than 64 MB.") << model.getFileName();
        // Not even the "Models" folder appears, so these checks run before anything is created.
        EXPECT_FALSE (w.models.exists());
    }
}

TEST (SavedTonePreparation, ToneSidecarProvenanceIsCarriedIntoTheEntry)
{
    Workspace w;
    const auto model = w.addCapture ("lstm.nam");
    writeToneSidecar (model, "nam");

    // Type 4 is an amplifier; with this record the entry includes its cabinet, while the pedal
    // case below, given the same record, does not.
    const auto amp = SavedTonePreparation::prepare (w.request (model, 4), {});
    ASSERT_TRUE (amp.result.wasOk()) << amp.result.getErrorMessage();
    EXPECT_EQ (amp.tone.source, "TONE3000");
    // The numeric tone id 4211 in the record becomes the string "4211" in the entry.
    EXPECT_EQ (amp.tone.toneId, "4211");
    EXPECT_EQ (amp.tone.creator, "amp_maker");
    EXPECT_EQ (amp.tone.license, "CC-BY-4.0");
    EXPECT_EQ (amp.tone.sourceUrl, "https://tone3000.invalid/tones/4211");
    EXPECT_TRUE (amp.tone.includesCabinet);

    // Every key of the incoming record stays; the original name is added after them.
    juce::var stored;
    const auto saved = juce::File (amp.tone.filePath).getSiblingFile ("model.source.json").loadFileAsString();
    ASSERT_TRUE (Json::parse (saved, stored).wasOk());
    EXPECT_EQ (stored["downloaded_at"].toString(), "2026-01-02");
    // The stored record keeps the id as a number; only the entry field is a string.
    EXPECT_EQ (stored["tone"]["id"], juce::var (4211));
    const auto& props = stored.getDynamicObject()->getProperties();
    // Relies on the parsed object keeping its keys in file order, so the last name shows where
    // original_file_name was added.
    EXPECT_EQ (props.getName (props.size() - 1).toString(), "original_file_name");

    // The same record on a pedal does not include a cabinet.
    const auto pedal = SavedTonePreparation::prepare (w.request (model, 33), {});
    ASSERT_TRUE (pedal.result.wasOk()) << pedal.result.getErrorMessage();
    EXPECT_FALSE (pedal.tone.includesCabinet);
}

// The tone cache wrote its sidecars with the framework's writer before, which gives U+0007 as "\a": a tone whose
// title holds it is saved all the same, and the saved record is written in standard form.
TEST (SavedTonePreparation, AToneSidecarWrittenByTheFrameworkWithABellIsSaved)
{
    Workspace w;
    const auto model = w.addCapture ("lstm.nam");
    writeToneSidecar (model, "nam", [] (juce::DynamicObject& o) {
        o.getProperty ("tone").getDynamicObject()->setProperty ("title", "Bell\atone");
    });
    const auto sidecar = model.withFileExtension ("source.json");
    juce::var value;
    ASSERT_TRUE (Json::parse (sidecar.loadFileAsString(), value).wasOk());
    // Rewrites the sidecar with the framework writer on one line; the next assert proves the
    // nonstandard escape really is in the file, so the test cannot pass on a standard sidecar.
    ASSERT_TRUE (sidecar.replaceWithText (juce::JSON::toString (value, true, 15)));
    ASSERT_TRUE (sidecar.loadFileAsString().contains ("Bell\\atone"));

    const auto outcome = SavedTonePreparation::prepare (w.request (model), {});
    ASSERT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
    EXPECT_EQ (outcome.tone.toneId, "4211");

    const auto saved = juce::File (outcome.tone.filePath).getSiblingFile ("model.source.json").loadFileAsString();
    EXPECT_TRUE (saved.contains ("Bell\\u0007tone")) << saved;
    juce::var stored;
    ASSERT_TRUE (Json::parse (saved, stored).wasOk());
    EXPECT_EQ (stored["tone"]["title"].toString(), "Bell\atone");
}

TEST (SavedTonePreparation, BadSidecarsAreRefusedAndLeaveNoFolder)
{
    // Each case writes one kind of sidecar beside a fresh model, saves with the given effect type
    // and expects the given message.
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& model)> writeSidecar;
        int type;
        juce::String message;
    };

    // Writes the text exactly as given, bypassing the JSON building, so that malformed input can
    // be tested.
    const auto rawSidecar = [] (const juce::String& text) {
        return [text] (const juce::File& model) { ASSERT_TRUE (model.withFileExtension ("source.json").replaceWithText (text)); };
    };

    const std::vector<Case> cases = {
        { "empty", rawSidecar (""), 4, unreadableSidecar },
        { "unparsable", rawSidecar ("{\"provider\": "), 4, unreadableSidecar },
        { "not an object", rawSidecar ("[1, 2]"), 4, unreadableSidecar },
        { "nested 100000 deep", rawSidecar (juce::String::repeatedString ("[", 100000)), 4, unreadableSidecar },
        { "an integer beyond 64 bits", rawSidecar ("[99999999999999999999]"), 4, unreadableSidecar },
        { "too large", [] (const juce::File& model) {
              // The text is maximumSidecarSize x's plus 11 wrapping characters, so the file is 11
              // bytes over the limit.
              auto text = "{\"pad\": \"" + juce::String::repeatedString ("x", (int) SavedTonePreparation::maximumSidecarSize) + "\"}";
              ASSERT_TRUE (model.withFileExtension ("source.json").replaceWithText (text)); },
          4, unreadableSidecar },
        { "ir for an amplifier", [] (const juce::File& m) { writeToneSidecar (m, "ir"); }, 4, incompleteSidecar },
        { "ir for a pedal", [] (const juce::File& m) { writeToneSidecar (m, "ir"); }, 33, incompleteSidecar },
        { "tone missing", [] (const juce::File& m) { writeToneSidecar (m, "nam", [] (auto& o) { o.removeProperty ("tone"); }); },
          4, incompleteSidecar },
        { "short sha256", [] (const juce::File& m) { writeToneSidecar (m, "nam", [] (auto& o) { o.setProperty ("sha256", "abc"); }); },
          4, incompleteSidecar },
        { "sha256 of another file", [] (const juce::File& m) {
              // Sixty-four zeros are well formed but belong to no file here. This gives the
              // mismatch message, unlike the "short sha256" case, which is reported as incomplete.
              writeToneSidecar (m, "nam", [] (auto& o) { o.setProperty ("sha256", juce::String::repeatedString ("0", 64)); }); },
          4, "The model no longer matches its source information. Try the original model again." },
        { "local sidecar with upper-case sha256", [] (const juce::File& m) {
              // The hash is correct apart from being upper case, and it is refused as a mismatch,
              // so the hash comparison is case-sensitive.
              ASSERT_TRUE (m.withFileExtension ("source.json").replaceWithText (
                  "{\"provider\": \"mine\", \"sha256\": \"" + sha256Of (m).toUpperCase() + "\"}")); },
          4, "The model no longer matches its source information. Try the original model again." },
    };

    for (const auto& c : cases)
    {
        // A fresh workspace for each case, so leftovers from one case cannot affect the next
        // case's count.
        Workspace w;
        const auto model = w.addCapture ("wavenet.nam");
        c.writeSidecar (model);

        const auto outcome = SavedTonePreparation::prepare (w.request (model, c.type), {});
        EXPECT_EQ (outcome.result.getErrorMessage(), c.message) << c.what;
        // Zero entries means no temporary folder remains and no saved folder was made.
        EXPECT_EQ (w.entriesInModels(), 0) << c.what;
    }
}

TEST (SavedTonePreparation, SavingTwiceReusesTheFolderAndADamagedOneIsLeftAlone)
{
    Workspace w;
    const auto model = w.addCapture ("wavenet_a2_max.nam");
    writeToneSidecar (model, "nam");

    const auto first = SavedTonePreparation::prepare (w.request (model), {});
    ASSERT_TRUE (first.result.wasOk()) << first.result.getErrorMessage();
    // Saving the same model with the same sidecar again reuses the first folder but creates a new
    // entry id.
    const auto second = SavedTonePreparation::prepare (w.request (model), {});
    ASSERT_TRUE (second.result.wasOk()) << second.result.getErrorMessage();

    EXPECT_EQ (second.tone.filePath, first.tone.filePath);
    EXPECT_NE (second.tone.id, first.tone.id);
    EXPECT_EQ (w.entriesInModels(), 1);

    // Damage the saved copy: the next save refuses to touch it.
    const juce::File saved (first.tone.filePath);
    // Changes the saved copy's bytes in place; the folder name is unchanged.
    ASSERT_TRUE (saved.replaceWithText ("damaged"));
    const auto third = SavedTonePreparation::prepare (w.request (model), {});
    // The damaged copy is neither repaired nor replaced, and no second folder is created.
    EXPECT_EQ (third.result.getErrorMessage(), "An existing saved model is damaged. It has been left untouched.");
    EXPECT_EQ (saved.loadFileAsString(), "damaged");
    EXPECT_EQ (w.entriesInModels(), 1);
}

TEST (SavedTonePreparation, CancelAtEachCheckStopsAndLeavesNoFolder)
{
    // A2.nam takes eleven 64 KiB chunks; the checks come before the copy, before each chunk,
    // after the copy, after hashing and before finishing.
    int totalChecks = 0;
    {
        Workspace w;
        // This cancel check never cancels and only counts how often it is called.
        const auto outcome = SavedTonePreparation::prepare (w.request (w.addCapture ("A2.nam")), [&] { ++totalChecks; return false; });
        ASSERT_TRUE (outcome.result.wasOk());
    }
    // The middle term counts twelve checks during the chunk loop; pinning the total at sixteen
    // makes the loop below reach every check point.
    ASSERT_EQ (totalChecks, 1 + 12 + 3);

    // Cancels at each check in turn: stopAt 1 stops before the copy, and stopAt 16 stops at the
    // final check.
    for (int stopAt = 1; stopAt <= totalChecks; ++stopAt)
    {
        Workspace w;
        const auto model = w.addCapture ("A2.nam");
        int calls = 0;
        // Starts returning true once call number stopAt is reached and keeps returning true after
        // that.
        const auto outcome = SavedTonePreparation::prepare (w.request (model), [&] { return ++calls >= stopAt; });
        EXPECT_EQ (outcome.result.getErrorMessage(), cancelled) << "check " << stopAt;
        EXPECT_EQ (w.entriesInModels(), 0) << "check " << stopAt;
    }
}

TEST (SavedTonePreparation, AModelThatGrowsWhileCopiedIsRefused)
{
    Workspace w;
    const auto model = w.addCapture ("A2.nam");
    int calls = 0;

    // The cancel check runs between chunks: grow the file there, as another program might.
    const auto outcome = SavedTonePreparation::prepare (w.request (model), [&] {
        // Call 1 comes before the copy and call 2 before the first chunk, so call 3 grows the file
        // after one chunk has been read.
        if (++calls == 3)
            model.appendText ("more");
        return false;
    });

    // The copy does not match the grown file, and nothing is kept.
    EXPECT_EQ (outcome.result.getErrorMessage(), "The model changed or could not be completely copied. Try saving it again.");
    EXPECT_EQ (w.entriesInModels(), 0);
}

bool dispatchUntil (const std::function<bool()>& done) { return korvane::test::pumpMessagesUntil (done, 10000); }

class SavedTonePreparationThread : public ::testing::Test
{
protected:
    // Makes the test thread the message thread, so the asynchronous messages posted by the worker
    // run when this thread pumps messages.
    void SetUp() override { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }
};

TEST_F (SavedTonePreparationThread, OutcomeArrivesOnTheMessageThread)
{
    Workspace w;
    std::optional<Outcome> received;
    bool onMessageThread = false;

    // Nothing runs until startThread; the callback receives the Outcome by value.
    SavedTonePreparation preparation (w.request (w.addCapture ("wavenet.nam")), [&] (Outcome o) {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        received = std::move (o);
    });
    EXPECT_EQ (preparation.getThreadName(), "Prepare saved tone");
    ASSERT_TRUE (preparation.startThread());

    // ASSERT, so that received is never dereferenced when no outcome arrived.
    ASSERT_TRUE (dispatchUntil ([&] { return received.has_value(); }));
    EXPECT_TRUE (onMessageThread);
    EXPECT_TRUE (received->result.wasOk()) << received->result.getErrorMessage();
    EXPECT_TRUE (juce::File (received->tone.filePath).existsAsFile());
}

TEST_F (SavedTonePreparationThread, OutcomePostedBeforeDestructionIsDropped)
{
    Workspace w;
    bool called = false;

    {
        SavedTonePreparation preparation (w.request (w.addCapture ("wavenet.nam")), [&] (Outcome) { called = true; });
        ASSERT_TRUE (preparation.startThread());
        // The wait is limited to 10000 ms; leaving the scope then destroys the object while its
        // outcome message is still pending.
        ASSERT_TRUE (preparation.waitForThreadToExit (10000)); // the outcome is now queued
    }

    // Messages run in order: once this marker has run, so has the queued outcome.
    bool marker = false;
    // This marker is posted after the outcome, so once it has run the outcome message has also
    // been processed.
    juce::MessageManager::callAsync ([&] { marker = true; });
    ASSERT_TRUE (dispatchUntil ([&] { return marker; }));
    // The pending outcome was dropped because its object had been destroyed.
    EXPECT_FALSE (called);
}

TEST_F (SavedTonePreparationThread, DestroyingARunningPreparationDeliversNothing)
{
    Workspace w;
    bool called = false;

    {
        SavedTonePreparation preparation (w.request (w.addCapture ("A2.nam")), [&] (Outcome) { called = true; });
        // A2.nam needs eleven chunks, which gives the thread time to be mid-copy when the scope
        // ends.
        ASSERT_TRUE (preparation.startThread());
    } // waits for the job, which stops at its next check

    bool marker = false;
    juce::MessageManager::callAsync ([&] { marker = true; });
    ASSERT_TRUE (dispatchUntil ([&] { return marker; }));
    EXPECT_FALSE (called);
    // The pattern also matches hidden dot-named folders, because ignoreHiddenFiles is not passed,
    // so no temporary folder may survive the cancellation.
    EXPECT_EQ (w.models.findChildFiles (juce::File::findDirectories, false, ".pending-*").size(), 0);
}
} // namespace
} // namespace ombrel
