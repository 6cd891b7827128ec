/*
 * Startup tests that write documents into an edition's folder, build a MainComponent there, and
 * check what it read, wrote or refused to touch. The first test is a table of cases, each with a
 * write step run before construction and a check run on the live workspace. The second feeds each
 * settings key a sound text and several malformed texts, and expects only the sound one to be
 * read. The last two cover a broken My Effects library and damaged settings files that are set
 * aside. Every iteration gets its own TempHome and EditionScope, so files and the selected edition
 * never carry over from one case to the next.
 */
#include <gtest/gtest.h>

#include "WorkspaceTestSupport.h"
#include "app/OmbrelApplication.h"
#include "midi/FootController.h"
#include "model/Json.h"
#include "model/ThemeColour.h"
#include "support/TempHome.h"

namespace workspaceStartupTest
{
using ombrel::MainComponent;
using ombrel::OmbrelApplication;
using ombrel::PresetBank;
using ombrel::State;
using namespace korvane::test;

namespace
{
// Status text expected when the stored banks cannot be parsed; the unreadable-banks case compares
// the label to it exactly.
const juce::String bankMessage { "Could not open preset banks. Original file preserved; automatic saving is disabled." };

// Stored bank document of the edition, the file each bank case writes, damages or checks for
// conversion.
juce::File bankFile (int edition) { return editionFolder (edition).getChildFile ("preset-banks.json"); }
// Folder where conversion backups are expected; one case puts a plain file at this path so the
// folder cannot be created.
juce::File backups (int edition) { return editionFolder (edition).getChildFile ("Storage Backups"); }

/** Banks of the edition whose slot (bank, slot) holds a rig named `name`. */
PresetBank banksWith (int edition, int bank, int slot, const juce::String& name)
{
    // The edition number doubles as the ProductFlavor, and namedRig is given the same edition so
    // the rig matches its bank.
    PresetBank banks (static_cast<ombrel::ProductFlavor> (edition));
    // EXPECT rather than ASSERT because gtest's fatal assertions can only be used in functions
    // returning void.
    EXPECT_TRUE (banks.set (bank, slot, namedRig (name, edition)).wasOk());
    return banks;
}

// Writes the bank as plain JSON text instead of through PresetBank::save, giving the form the
// first case expects to be backed up and converted to the container.
void writePlainJson (const PresetBank& banks, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // A failing ASSERT here returns from this helper only, so the calling case goes on and fails
    // at its own checks.
    ASSERT_TRUE (file.replaceWithText (juce::JSON::toString (banks.encode())));
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    // The result is ignored: a missing file leaves the block empty, which then fails the byte
    // comparisons that use it.
    file.loadFileAsData (block);
    return block;
}

// A bank file counts as converted when its bytes begin with the container's leading marker text.
bool isContainer (const juce::File& file) { return bytesOf (file).toString().startsWith ("OMBRELB1"); }

// One startup case: `isolated` is passed as the first MainComponent constructor argument, `write`
// runs before construction and `check` after.
struct Case
{
    const char* name;
    int edition;
    bool isolated;
    std::function<void()> write;
    std::function<void (MainComponent&)> check;
};
} // namespace

TEST (WorkspaceStartup, ReadsTheStartupDocumentsInOrder)
{
    // Each MainComponent needs the GUI runtime and its message manager for its labels and
    // components.
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    const Case cases[] = {
        { "plain JSON banks are backed up and converted once", 0, false,
          [] { writePlainJson (banksWith (0, 2, 1, "Plain Bank"), bankFile (0)); },
          [] (MainComponent& w) {
              // The plain text must survive byte for byte under this backup name, matching the
              // JSON that writePlainJson produced.
              const auto backup = backups (0).getChildFile ("preset-banks-before-binary.json");
              ASSERT_TRUE (backup.existsAsFile());
              EXPECT_EQ (backup.loadFileAsString(), juce::JSON::toString (banksWith (0, 2, 1, "Plain Bank").encode()));
              EXPECT_TRUE (isContainer (bankFile (0)));
              EXPECT_EQ (presetRoad (w).bank().get (2, 1).name, "Plain Bank");
              EXPECT_TRUE (ombrel::SelfCheckAccess::statusLabel (w).getText().isEmpty());

              // Captures the converted bytes so that a second start can be shown to leave the file
              // exactly as it is.
              const auto converted = bytesOf (bankFile (0));
              { MainComponent again (false, true); }
              // The extra workspace is built and destroyed in its own block; the backup folder
              // still holds one file and the bank is unchanged, so conversion happens once.
              EXPECT_EQ (backups (0).getNumberOfChildFiles (juce::File::findFiles), 1) << "a second start adds nothing";
              EXPECT_EQ (bytesOf (bankFile (0)), converted);
          } },
        { "a taken backup name gets the number 2", 0, false,
          [] {
              writePlainJson (banksWith (0, 0, 0, "Second"), bankFile (0));
              backups (0).createDirectory();
              // Occupies the first backup name, so the new backup has to go to
              // "preset-banks-before-binary2.json" while "older" keeps its content.
              backups (0).getChildFile ("preset-banks-before-binary.json").replaceWithText ("older");
          },
          [] (MainComponent&) {
              EXPECT_EQ (backups (0).getChildFile ("preset-banks-before-binary.json").loadFileAsString(), "older");
              EXPECT_TRUE (backups (0).getChildFile ("preset-banks-before-binary2.json").existsAsFile());
          } },
        { "a conversion that cannot finish keeps the file and says so", 0, false,
          [] {
              writePlainJson (banksWith (0, 0, 0, "Kept"), bankFile (0));
              // With a file where the backup folder belongs, the backup cannot be written; the
              // bank must stay plain JSON and still load its rig.
              backups (0).replaceWithText ("a file where the folder belongs");
          },
          [] (MainComponent& w) {
              EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(),
                         "Preset format conversion could not finish. Your original presets remain available.");
              EXPECT_FALSE (isContainer (bankFile (0)));
              EXPECT_EQ (presetRoad (w).bank().get (0, 0).name, "Kept");
          } },
        { "unreadable banks: message, file untouched, no session, saves refused", 0, false,
          [] {
              bankFile (0).getParentDirectory().createDirectory();
              bankFile (0).replaceWithText ("{ not a bank");
              auto session = banksWith (0, 7, 2, "Session Rig");
              session.select (7, 2);
              // A valid session on bank 7 slot 2 is written so the check can show it is ignored
              // while the banks are unreadable: selectedBank stays 0.
              ASSERT_TRUE (session.save (editionFolder (0).getChildFile ("preset-session.json")).wasOk());
          },
          [] (MainComponent& w) {
              EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), bankMessage);
              // The status is also checked for the warning colour that productColour yields for
              // this value.
              EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).findColour (juce::Label::textColourId), ombrel::productColour (0xfff4a2aa));
              EXPECT_EQ (bankFile (0).loadFileAsString(), "{ not a bank");
              EXPECT_TRUE (ombrel::WorkspaceTestAccess::storageUnavailable (w));
              EXPECT_EQ (presetRoad (w).bank().selectedBank, 0) << "the session is not read";
              const auto session = bytesOf (editionFolder (0).getChildFile ("preset-session.json"));
              // Renaming a slot makes the bank dirty, so the persistBank call below really
              // attempts a save that must be refused.
              w.renameSlot (1, "Renamed");
              ASSERT_TRUE (ombrel::SelfCheckAccess::bankDirty (w));
              EXPECT_TRUE (w.persistBank().failed());
              // Neither the session file nor the damaged bank file may change after the refused
              // save.
              EXPECT_EQ (bytesOf (editionFolder (0).getChildFile ("preset-session.json")), session);
              EXPECT_EQ (bankFile (0).loadFileAsString(), "{ not a bank");
          } },
        { "a session on bank 7 slot C starts there with its rig there only", 0, false,
          [] {
              // Stored and session banks differ in slots 7/1 and 7/2, so the check can tell which
              // source each slot came from.
              auto stored = banksWith (0, 7, 2, "Stored C");
              ASSERT_TRUE (stored.set (7, 1, namedRig ("Stored B")).wasOk());
              ASSERT_TRUE (stored.save (bankFile (0)).wasOk());
              auto session = banksWith (0, 7, 2, "Session C");
              ASSERT_TRUE (session.set (7, 1, namedRig ("Session B")).wasOk());
              session.select (7, 2);
              ASSERT_TRUE (session.save (editionFolder (0).getChildFile ("preset-session.json")).wasOk());
          },
          [] (MainComponent& w) {
              EXPECT_EQ (presetRoad (w).bank().selectedBank, 7);
              EXPECT_EQ (presetRoad (w).bank().selectedSlot, 2);
              EXPECT_EQ (presetRoad (w).bank().get (7, 2).name, "Session C");
              // Only the selected slot takes the session's rig: 7/1 keeps the stored "Stored B",
              // not "Session B".
              EXPECT_EQ (presetRoad (w).bank().get (7, 1).name, "Stored B");
              // The stored copy of the bank is left as it was on disk, still "Stored C" in the
              // session's slot.
              EXPECT_EQ (ombrel::SelfCheckAccess::storedBank (w)->get (7, 2).name, "Stored C");
              // Bank 7 slot 2 shows as "08C": the bank is shown one-based (7 + 1 = 8) and slot 2
              // is the third letter.
              EXPECT_TRUE (ombrel::SelfCheckAccess::presetTitleLabel (w).getText().startsWith ("08C  /  "));
              EXPECT_EQ (w.getEngine().state().name, "Session C");
          } },
        { "the foot-switch settings configure the router when midiRouter is absent", 0, false,
          [] {
              // Only the foot part is written, under "footController"; with no "midiRouter" key
              // its channel 7 must still reach the engine's router.
              ombrel::MidiRouter::Config config;
              config.foot.channel = 7;
              writeSettings (0, { { "footController",
                                    juce::JSON::toString (ombrel::MidiRouter::encodeConfig (config)) } });
          },
          [] (MainComponent& w) { EXPECT_EQ (w.getEngine().midiRouter.config().foot.channel, 7); } },
        { "the acoustic keys reach the engine in the acoustic edition", 2, false,
          [] {
              // PropertiesFile stores text, so numbers and flags are written as strings that the
              // workspace parses.
              writeSettings (2, { { "acousticDualInput", "1" }, { "acousticMicChannel", "3" },
                                  { "acousticMicInvert", "1" }, { "acousticPickupDb", "-4.5" },
                                  { "acousticMicDb", "-20" }, { "acousticPickupDelayMs", "2.5" } });
          },
          [] (MainComponent& w) {
              EXPECT_TRUE (w.getEngine().micEnabled.load());
              EXPECT_EQ (w.getEngine().micChannel.load(), 3);
              EXPECT_TRUE (w.getEngine().micPolarityInverted.load());
              EXPECT_FLOAT_EQ (w.getEngine().pickupLevelDb.load(), -4.5f);
              EXPECT_FLOAT_EQ (w.getEngine().micLevelDb.load(), -20.0f);
              EXPECT_FLOAT_EQ (w.getEngine().pickupDelayMs.load(), 2.5f);
          } },
        { "the guitar edition ignores the acoustic keys", 0, false,
          [] { writeSettings (0, { { "acousticDualInput", "1" }, { "acousticMicChannel", "3" } }); },
          [] (MainComponent& w) {
              EXPECT_FALSE (w.getEngine().micEnabled.load());
              // In edition 0 the mic channel keeps its default of 1 even though key
              // "acousticMicChannel" says 3.
              EXPECT_EQ (w.getEngine().micChannel.load(), 1);
          } },
        { "an isolated workspace reads only looperFootMode", 0, true,
          [] {
              // The malformed "{" under midiRouter would have to be parsed by a workspace that
              // reads it; the isolated one must not.
              writeSettings (0, { { "looperFootMode", "1" }, { "midiRouter", "{" } });
              auto stored = banksWith (0, 4, 0, "Not Read");
              stored.select (4, 0);
              ASSERT_TRUE (stored.save (bankFile (0)).wasOk());
              auto global = namedRig ("Global");
              global.inputDb = 7.0f;
              // A second writeSettings call adds to the file, because juce::PropertiesFile loads
              // the existing file when it is constructed.
              writeSettings (0, { { "globalInputCalibration", juce::JSON::toString (ombrel::Preset::encode (global)) } });
          },
          [] (MainComponent& w) {
              EXPECT_TRUE (ombrel::WorkspaceTestAccess::looperFootMode (w));
              EXPECT_EQ (presetRoad (w).bank().selectedBank, 0);
              EXPECT_NE (presetRoad (w).bank().get (4, 0).name, "Not Read");
              EXPECT_NE (ombrel::WorkspaceTestAccess::globalInput (w).inputDb, 7.0f);
              EXPECT_TRUE (ombrel::SelfCheckAccess::detailOpen (w));
              // Unlike the device-free case below, the isolated workspace starts with audio
              // disabled and the detail area open.
              EXPECT_FALSE (w.getEngine().audioEnabled.load());
          } },
        { "a device-free workspace opens no device", 0, false, [] {},
          [] (MainComponent& w) {
              EXPECT_EQ (ombrel::SelfCheckAccess::deviceManager (w).getCurrentAudioDevice(), nullptr);
              // No device type object means the device layer was never queried at startup.
              EXPECT_EQ (ombrel::SelfCheckAccess::deviceManager (w).getCurrentDeviceTypeObject(), nullptr) << "the device layer was never asked";
              EXPECT_TRUE (w.getEngine().audioEnabled.load());
              EXPECT_FALSE (ombrel::SelfCheckAccess::detailOpen (w));
              EXPECT_EQ (ombrel::WorkspaceTestAccess::deviceSummaryLabel (w).getText(), "No audio device selected");
          } },
        { "a link cycle under ImportedPresets ends", 0, false,
          [] {
              const auto imported = editionFolder (0).getChildFile ("ImportedPresets");
              ASSERT_TRUE (imported.getChildFile ("inner").createDirectory());
              ASSERT_TRUE (ombrel::Preset::save (imported.getChildFile ("inner/Imported.ombrel"), namedRig ("Imported")).wasOk());
              ASSERT_TRUE (ombrel::Preset::save (imported.getChildFile ("Bass.ombrel"), namedRig ("Bass", 1)).wasOk());
              // A directory link from inner/loop back to ImportedPresets forms a cycle that the
              // preset scan must not follow forever; the Bass preset belongs to edition 1 and is
              // skipped in edition 0.
              ASSERT_TRUE (imported.createSymbolicLink (imported.getChildFile ("inner/loop"), true));
          },
          [] (MainComponent& w) {
              ASSERT_EQ (ombrel::WorkspaceTestAccess::importedPresets (w).size(), 1u) << "the bass preset is skipped, the loop is not entered";
              EXPECT_EQ (ombrel::WorkspaceTestAccess::importedPresets (w).front().name, "Imported");
          } },
    };

    // Locals are destroyed in reverse order, so the workspace goes before the edition is restored
    // and the temporary home is removed.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempHome home;
        EditionScope edition (c.edition);
        c.write();
        MainComponent workspace (c.isolated, true);
        c.check (workspace);
    }
}

namespace
{
/** `text` with the integer literal `plain` written as `wrapped`, which the framework's reader wrapped modulo 2^64
    back into `plain`. */
juce::String withWrappedLiteral (const juce::String& text, const juce::String& plain, const juce::String& wrapped)
{
    // Used to build integers that wrap to the sound value: 18446744073709551637 is 2^64 + 21, and
    // 18446744073709551629 is 2^64 + 13.
    const auto changed = text.replace (plain, wrapped);
    // Fails if `plain` is absent, so a row can never quietly test the unchanged sound text.
    EXPECT_NE (changed, text) << "no " << plain << " in " << text;
    return changed;
}
} // namespace

// A settings value that the strict reader refuses reads as an absent one: the defaults stay, nothing crashes. An
// integer beyond 64 bits is refused, not wrapped into a schema version or a channel that would pass. Each key
// is first shown to be read when its text is sound.
TEST (WorkspaceStartup, SettingsValuesThatAreNotStrictJsonLeaveTheDefaults)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    auto global = namedRig ("Global");
    global.inputDb = 7.0f;
    const auto globalText = ombrel::Json::toMultiLineText (ombrel::Preset::encode (global));
    ombrel::MidiRouter::Config router;
    router.foot.channel = 13;
    const auto routerText = ombrel::Json::toMultiLineText (ombrel::MidiRouter::encodeConfig (router));
    const auto footText = ombrel::Json::toMultiLineText (ombrel::FootController::encodeConfig (router.foot));

    // 100000 nested brackets test that a deep document is refused instead of overflowing the
    // reader.
    const auto deep = juce::String::repeatedString ("[", 100000);
    const juce::String beyond64Bits ("[99999999999999999999]");
    // The global calibration counts as read only when its distinctive inputDb of 7 arrives.
    const auto globalRead = [] (MainComponent& w) { return ombrel::WorkspaceTestAccess::globalInput (w).inputDb == 7.0f; };
    const auto routerRead = [] (MainComponent& w) {
        const auto config = w.getEngine().midiRouter.config();
        // A refused config must leave the whole default, not some mixture; either the full read or
        // Config{} passes.
        EXPECT_TRUE (config.foot.channel == 13 || config == ombrel::MidiRouter::Config {});
        return config.foot.channel == 13;
    };

    struct Row
    {
        const char* key;
        const char* what;
        juce::String text;
        std::function<bool (MainComponent&)> read;
        bool expected;
    };
    // Each key has a "sound" row expecting true, which shows the key is read at all, so the false
    // rows show refusal and not a key that is never read.
    const Row rows[] = {
        { "globalInputCalibration", "sound", globalText, globalRead, true },
        { "globalInputCalibration", "schema beyond 64 bits",
          withWrappedLiteral (globalText, "\"schemaVersion\": 21", "\"schemaVersion\": 18446744073709551637"), globalRead, false },
        { "globalInputCalibration", "nested 100000 deep", deep, globalRead, false },
        { "globalInputCalibration", "an integer beyond 64 bits", beyond64Bits, globalRead, false },
        { "midiRouter", "sound", routerText, routerRead, true },
        { "midiRouter", "channel beyond 64 bits",
          withWrappedLiteral (routerText, "\"channel\": 13", "\"channel\": 18446744073709551629"), routerRead, false },
        { "midiRouter", "nested 100000 deep", deep, routerRead, false },
        { "midiRouter", "an integer beyond 64 bits", beyond64Bits, routerRead, false },
        { "footController", "sound", footText, routerRead, true },
        { "footController", "channel beyond 64 bits",
          withWrappedLiteral (footText, "\"channel\": 13", "\"channel\": 18446744073709551629"), routerRead, false },
        { "footController", "nested 100000 deep", deep, routerRead, false },
        { "footController", "an integer beyond 64 bits", beyond64Bits, routerRead, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.key) + ", " + row.what);
        TempHome home;
        EditionScope edition (0);
        writeSettings (0, { { row.key, row.text } });
        MainComponent workspace (false, true);
        // Every row gets a fresh home and settings file with only its own key, so rows cannot
        // affect one another.
        EXPECT_EQ (row.read (workspace), row.expected);
    }
}

TEST (WorkspaceStartup, MyEffectsThatDoNotLoadAreReportedAndKept)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    // The library file inside the edition's My Effects folder, given text that cannot be parsed.
    const auto registry = editionFolder (0).getChildFile ("My Effects").getChildFile (ombrel::SavedToneLibrary::fileName);
    ASSERT_TRUE (registry.getParentDirectory().createDirectory());
    ASSERT_TRUE (registry.replaceWithText ("[broken"));

    MainComponent workspace (false, true);
    EXPECT_TRUE (ombrel::WorkspaceTestAccess::savedTonesUnavailable (workspace));
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (workspace).getText(), "My Effects could not be opened. The original library has been preserved.");
    // The broken library must be kept byte for byte, not replaced by an empty one.
    EXPECT_EQ (registry.loadFileAsString(), "[broken");
}

TEST (WorkspaceStartup, ADamagedSettingsFileIsSetAsideAndTheDefaultsUsed)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    // Drains any notice left from earlier, so the first iteration's notice check cannot be passed
    // by a stale value.
    OmbrelApplication::takeStartupNotice();

    for (const auto& fixture : damagedSettingsFixtures())
    {
        SCOPED_TRACE (fixture.getFileName());
        TempHome home;
        EditionScope edition (0);
        const auto file = MainComponent::settingsFileFor (0);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (fixture.copyFileTo (file));

        {
            MainComponent workspace (false, true);
            // The damaged file must be gone from its place, moved to a ".damaged" sibling with
            // identical content.
            EXPECT_FALSE (file.exists());
            const auto aside = editionFolder (0).findChildFiles (juce::File::findFiles, false, "*.damaged*");
            ASSERT_EQ (aside.size(), 1);
            EXPECT_EQ (aside[0], file.getSiblingFile (file.getFileName() + ".damaged"));
            EXPECT_TRUE (aside[0].hasIdenticalContentTo (fixture));
            EXPECT_EQ (ombrel::SelfCheckAccess::settings (workspace).getFile(), file);
            // An empty property set is how the workspace shows it fell back to the defaults.
            EXPECT_EQ (ombrel::SelfCheckAccess::settings (workspace).getAllProperties().size(), 0) << "the defaults";
            EXPECT_EQ (OmbrelApplication::takeStartupNotice(), OmbrelApplication::damagedSettingsNotice);

            // The start completes and the settings are saved in place again.
            ombrel::SelfCheckAccess::settings (workspace).setValue ("looperFootMode", true);
            // Saving must work on the original path, proving the start finished and the file is
            // usable again.
            EXPECT_TRUE (ombrel::SelfCheckAccess::settings (workspace).saveIfNeeded());
        }

        // A second start reads the value just saved, and no second ".damaged" file appears.
        MainComponent again (false, true);
        EXPECT_TRUE (ombrel::WorkspaceTestAccess::looperFootMode (again));
        EXPECT_EQ (editionFolder (0).findChildFiles (juce::File::findFiles, false, "*.damaged*").size(), 1);
    }
}

} // namespace workspaceStartupTest
