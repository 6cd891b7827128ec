/*
 * Drives a MainComponent through what it stores between runs: the chosen audio device, a
 * per-input-channel noise reduction profile, and bank edits when preset storage is refused. It
 * also covers port selection on the board and the device summary under JACK. The helpers build
 * stored device XML and noise JSON in the shapes the workspace reads back. They also feed the
 * engine's audio callback by hand, so work done on the device side lands between the window's
 * timer ticks in a fixed order. Settings are checked both through the workspace's own settings
 * object and by reading the file back from disk.
 */
#include <gtest/gtest.h>

#include "TestDevices.h"
#include "WorkspaceTestSupport.h"
#include "board/SignalBoard.h"
#include "engine/NoiseReduction.h"
#include "support/JackServer.h"
#include "support/TempHome.h"

#include <cmath>

namespace workspacePersistenceTest
{
using ombrel::MainComponent;
using namespace korvane::test;

namespace
{
// Compared word for word with the status label in the refused-storage test, so it must match the
// text the workspace shows.
const juce::String refusal { "Preset storage is unavailable. Keep this window open and export your edits before signing out." };


/** A stored set-up with the interface input on both of its channels. */
juce::String interfaceSetup()
{
    // The element name and attributes follow the shape juce::AudioDeviceManager uses for a stored
    // set-up. The input channel mask "11" is binary, so channels 0 and 1 are both on.
    juce::XmlElement xml ("DEVICESETUP");
    xml.setAttribute ("deviceType", testType);
    xml.setAttribute ("audioOutputDeviceName", testOutput);
    xml.setAttribute ("audioInputDeviceName", interfaceInput);
    xml.setAttribute ("audioDeviceInChans", "11");
    xml.setAttribute ("audioDeviceRate", 48000.0);
    xml.setAttribute ("audioDeviceBufSize", 128);
    return xml.toString();
}

/** A noise profile document of white noise at -60 dBFS at 48 kHz. */
juce::var flatProfile()
{
    // One power value per bin of the engine's noise reduction, so the profile has exactly as many
    // bins as the engine expects.
    juce::Array<juce::var> power;
    for (int k = 0; k < ombrel::NoiseReduction::binCount; ++k)
        power.add (128.0 * std::pow (10.0, -6.0));
    // The var returned below holds the object by reference count, so nothing here deletes it.
    auto* object = new juce::DynamicObject();
    object->setProperty ("schema", 1);
    object->setProperty ("sampleRate", 48000.0);
    object->setProperty ("fftSize", 256);
    object->setProperty ("hopSize", 64);
    object->setProperty ("noiseRmsDb", -60.0);
    object->setProperty ("power", power);
    return juce::var (object);
}

// Builds the value stored under "inputNoiseReduction". The context string ties the profile to one
// input channel, and tests write it straight into the settings to stand in for an earlier run.
// Because the output is not on one line, the schema appears as the exact text "\"schema\": 1,",
// which the strict-JSON test replaces.
juce::String storedNoise (const juce::String& context, bool enabled, double reductionDb)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("schema", 1);
    object->setProperty ("context", context);
    object->setProperty ("enabled", enabled);
    object->setProperty ("reductionDb", reductionDb);
    object->setProperty ("profile", flatProfile());
    return juce::JSON::toString (juce::var (object), false, 15);
}

/** Plays quiet input blocks through the engine, as the device would, until `done` or 2000 blocks. */
bool playUntil (MainComponent& w, const std::function<bool()>& done)
{
    // Two channels of 128 samples, the buffer size of the stored set-up.
    std::array<std::array<float, 128>, 2> in {}, out {};
    // A fixed seed makes the quiet input the same on every run.
    juce::Random random (7);
    for (int block = 0; block < 2000; ++block)
    {
        // The condition is checked before each block, so a condition already true plays no block
        // at all.
        if (done())
            return true;
        for (auto& channel : in)
            for (auto& sample : channel)
                sample = 0.001f * (random.nextFloat() * 2.0f - 1.0f);
        const float* inputs[] = { in[0].data(), in[1].data() };
        float* outputs[] = { out[0].data(), out[1].data() };
        // Calls the engine's device callback directly on the test thread, with an empty context,
        // just as the device would for one block.
        w.getEngine().audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, 128, {});
    }
    // A condition met by the very last block still counts as success.
    return done();
}

/** Chooses the instrument channel as the channel box does; the running device drops the old channel's profile
    at its next block, before the window's next tick. */
void chooseChannel (MainComponent& w, int channel)
{
    w.getEngine().inputChannel = channel;
    int blocks = 0;
    // The counter rises on each check and passes on the third, so exactly two blocks play. The
    // first block drops the old channel's profile; the second runs with the new channel.
    playUntil (w, [&] { return ++blocks > 2; });
}

/** One tick, then device blocks until the noise reduction has taken up what the tick asked for. */
void tickAndSettle (MainComponent& w)
{
    // The first tick asks the engine for the restore. The loop then plays blocks until the request
    // is no longer pending or the profile generation has moved. The second tick picks up what the
    // engine took.
    w.timerCallback();
    const auto before = w.getEngine().noiseReductionStatus().profileGeneration;
    playUntil (w, [&] { return ! ombrel::WorkspaceTestAccess::noiseRestorePending (w) || w.getEngine().noiseReductionStatus().profileGeneration != before; });
    w.timerCallback();
}

// Opens the settings file afresh from disk as XML, apart from the workspace's own object, so
// checks see only what was actually written.
juce::PropertiesFile readSettings()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return juce::PropertiesFile (MainComponent::settingsFileFor (0), options);
}
} // namespace

TEST (WorkspacePersistence, AnIsolatedWorkspaceWritesNothing)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    // The device plays, so the isolated workspace's start preset lands before the constructor returns.
    TestDevices devices (juce::Array<int> { 128 }, DevicePlay::withSilence);
    {
        // The first argument true makes the workspace isolated; that is the case this test covers.
        MainComponent w (true, false);
        // An unsaved bank edit, and an instrument input whose noise settings would be stored.
        w.renameSlot (1, "Renamed");
        // Confirms there is a real unsaved edit, so writing nothing below cannot be put down to
        // having nothing to write.
        ASSERT_TRUE (ombrel::SelfCheckAccess::bankDirty (w));
        w.selectAudioDevice (true, interfaceInput);
        w.updateNoiseReductionContext();
        ASSERT_TRUE (ombrel::WorkspaceTestAccess::noiseContext (w).isNotEmpty());
        // Every persist path is called directly and a tick runs. Any of them could write, yet none
        // may.
        EXPECT_TRUE (w.persistBank().wasOk());
        w.persistDevices();
        w.persistNoiseReduction();
        w.timerCallback();
    }
    EXPECT_FALSE (editionFolder (0).getChildFile ("preset-session.json").exists());
    auto stored = readSettings();
    EXPECT_FALSE (stored.containsKey ("audioDevice"));
    EXPECT_FALSE (stored.containsKey ("inputNoiseReduction"));
}

TEST (WorkspacePersistence, TheSameDeviceStateIsWrittenOnce)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    TestDevices devices (juce::Array<int> { 128 });
    // Seeds the stored set-up so that start-up opens the interface input.
    writeSettings (0, { { "audioDevice", interfaceSetup() } });
    MainComponent w (false, false);
    ASSERT_NE (ombrel::SelfCheckAccess::deviceManager (w).getCurrentAudioDevice(), nullptr) << ombrel::WorkspaceTestAccess::deviceError (w);

    w.selectAudioDevice (false, testOutput);
    ASSERT_TRUE (ombrel::SelfCheckAccess::settings (w).getValue ("audioDevice").contains ("DEVICESETUP"));
    // Overwrites the stored value with a marker. If the same device state is selected again and
    // the marker survives, the write was skipped without comparing against the stored value, since
    // that value is now the marker.
    ombrel::SelfCheckAccess::settings (w).setValue ("audioDevice", "written before");
    w.persistDevices();
    w.selectAudioDevice (false, testOutput);
    EXPECT_EQ (ombrel::SelfCheckAccess::settings (w).getValue ("audioDevice"), "written before") << "the same XML is not written again";
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Audio device selected.");

    // A different input changes the XML, so it is written, and the file on disk holds it at once.
    w.selectAudioDevice (true, testInput);
    EXPECT_TRUE (ombrel::SelfCheckAccess::settings (w).getValue ("audioDevice").contains (testInput));
    EXPECT_EQ (ombrel::SelfCheckAccess::deviceManager (w).getAudioDeviceSetup().inputDeviceName, testInput);
    EXPECT_TRUE (readSettings().getValue ("audioDevice").contains (testInput)) << "saved at once";
}

TEST (WorkspacePersistence, ABuiltInMicrophoneIsRefusedAsInputAndAllowedAsOutput)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    TestDevices devices (juce::Array<int> { 128 });
    // With this fixture in place, testInput is refused as an instrument input but accepted as an
    // output.
    BuiltInMicrophone microphone;
    writeSettings (0, { { "audioDevice", interfaceSetup() } });
    MainComponent w (false, false);
    ASSERT_EQ (ombrel::SelfCheckAccess::deviceManager (w).getAudioDeviceSetup().inputDeviceName, interfaceInput) << ombrel::WorkspaceTestAccess::deviceError (w);

    w.selectAudioDevice (true, testInput);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Select an external instrument interface.");
    EXPECT_EQ (ombrel::SelfCheckAccess::deviceManager (w).getAudioDeviceSetup().inputDeviceName, interfaceInput);

    w.selectAudioDevice (false, testInput);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Audio device selected.");
    EXPECT_EQ (ombrel::SelfCheckAccess::deviceManager (w).getAudioDeviceSetup().outputDeviceName, testInput);
}

TEST (WorkspacePersistence, NoiseProfileFollowsItsInputChannel)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    TestDevices devices (juce::Array<int> { 128 });
    SteppedClock clock;
    writeSettings (0, { { "audioDevice", interfaceSetup() } });
    MainComponent w (false, false);
    landPending (w);

    tickAndSettle (w);
    const auto channel1 = ombrel::WorkspaceTestAccess::noiseContext (w);
    // The context is compared as a whole string later; here it only has to name channel index 0 as
    // selected.
    ASSERT_TRUE (channel1.contains ("\"selected\": 0")) << channel1;
    EXPECT_FALSE (ombrel::WorkspaceTestAccess::noiseRestorePending (w));

    // A profile is learned (here: brought in) on channel 1 with the reduction on at 15 dB; the tick stores it.
    ASSERT_TRUE (w.getEngine().restoreNoiseProfile (flatProfile()));
    w.getEngine().setNoiseReductionSettings ({ true, 15.0f });
    // The profile is taken up on the device side, so blocks must play before the tick can store
    // it.
    ASSERT_TRUE (playUntil (w, [&] { return w.getEngine().noiseReductionStatus().profileReady; }));
    w.timerCallback();
    auto stored = juce::JSON::parse (ombrel::SelfCheckAccess::settings (w).getValue ("inputNoiseReduction"));
    EXPECT_EQ (stored["context"].toString(), channel1);
    EXPECT_TRUE ((bool) stored["enabled"]);
    EXPECT_EQ ((double) stored["reductionDb"], 15.0);
    EXPECT_TRUE (stored["profile"].isObject());

    // Channel 2: the profile is dropped and the reduction starts off at 12 dB; the stored value stays.
    chooseChannel (w, 1);
    tickAndSettle (w);
    EXPECT_NE (ombrel::WorkspaceTestAccess::noiseContext (w), channel1);
    EXPECT_FALSE (w.getEngine().noiseReductionStatus().profileReady);
    EXPECT_FALSE (w.getEngine().noiseReductionSettings().enabled);
    EXPECT_EQ (w.getEngine().noiseReductionSettings().reductionDb, 12.0f);
    EXPECT_EQ (juce::JSON::parse (ombrel::SelfCheckAccess::settings (w).getValue ("inputNoiseReduction"))["context"].toString(), channel1);

    // Back on channel 1: restored with its stored switch and amount.
    chooseChannel (w, 0);
    tickAndSettle (w);
    EXPECT_EQ (ombrel::WorkspaceTestAccess::noiseContext (w), channel1);
    EXPECT_TRUE (playUntil (w, [&] { return w.getEngine().noiseReductionStatus().profileReady; }));
    EXPECT_TRUE (w.getEngine().noiseReductionSettings().enabled);
    EXPECT_EQ (w.getEngine().noiseReductionSettings().reductionDb, 15.0f);

    // A stored amount outside 6..18 dB is brought into range when it is restored.
    struct Row
    {
        double stored;
        float applied;
    };
    // Out-of-range amounts are clamped to the nearest bound: 30 dB becomes 18 and 2 dB becomes 6.
    // An amount inside the range, 10 dB, stays as it is.
    for (const auto row : { Row { 30.0, 18.0f }, Row { 2.0, 6.0f }, Row { 10.0, 10.0f } })
    {
        chooseChannel (w, 1);
        tickAndSettle (w);
        // Written while channel 2 is chosen, so going back to channel 1 reads this value rather
        // than one the workspace wrote itself.
        ombrel::SelfCheckAccess::settings (w).setValue ("inputNoiseReduction", storedNoise (channel1, true, row.stored));
        chooseChannel (w, 0);
        // A single tick already applies the stored amount; it is checked before any settling.
        w.timerCallback();
        EXPECT_EQ (w.getEngine().noiseReductionSettings().reductionDb, row.applied) << row.stored;
        // Settles each row, so the next one starts with no restore pending.
        tickAndSettle (w);
    }
}

// A stored noise value that the strict reader refuses is no stored profile: the reduction starts off at 12 dB, and
// nothing crashes. A schema beyond 64 bits is refused, not wrapped into schema 1. The same value with its schema
// written plainly is restored, so only the literal makes the difference.
TEST (WorkspacePersistence, AStoredNoiseValueThatIsNotStrictJsonRestoresNothing)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    TestDevices devices (juce::Array<int> { 128 });
    SteppedClock clock;
    writeSettings (0, { { "audioDevice", interfaceSetup() } });
    MainComponent w (false, false);
    landPending (w);
    tickAndSettle (w);
    const auto channel1 = ombrel::WorkspaceTestAccess::noiseContext (w);
    ASSERT_TRUE (channel1.isNotEmpty());

    const auto sound = storedNoise (channel1, true, 15.0);
    // 18446744073709551617 is 2^64 + 1, which becomes 1 if cut down to 64 bits. ASSERT_NE proves
    // the replacement actually happened.
    const auto wrapped = sound.replace ("\"schema\": 1,", "\"schema\": 18446744073709551617,");
    ASSERT_NE (wrapped, sound);

    struct Row
    {
        const char* what;
        juce::String stored;
        float reductionDb;
    };
    // Only the first row is restored, at its stored 15 dB. Each refused row leaves the default 12
    // dB, and the deeply nested row must not crash the reader.
    const Row rows[] = {
        { "sound", sound, 15.0f },
        { "schema beyond 64 bits", wrapped, 12.0f },
        { "nested 100000 deep", juce::String::repeatedString ("[", 100000), 12.0f },
        { "an integer beyond 64 bits", "[99999999999999999999]", 12.0f },
    };
    for (const auto& row : rows)
    {
        chooseChannel (w, 1);
        tickAndSettle (w);
        ombrel::SelfCheckAccess::settings (w).setValue ("inputNoiseReduction", row.stored);
        chooseChannel (w, 0);
        w.timerCallback();
        EXPECT_EQ (w.getEngine().noiseReductionSettings().reductionDb, row.reductionDb) << row.what;
        tickAndSettle (w);
    }
}

TEST (WorkspacePersistence, RefusedStorageWarnsWithoutWipingOtherMessages)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    SteppedClock clock;
    // Makes preset storage unavailable from the start.
    damageStoredBanks (0);
    MainComponent w (false, true);
    ASSERT_TRUE (ombrel::WorkspaceTestAccess::storageUnavailable (w));
    w.setMessage ({}, false); // the start reported the unreadable banks; the tick's warning needs an empty line
    w.renameSlot (1, "Renamed");

    // With the bank dirty and storage refused, the tick shows the refusal.
    w.timerCallback();
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), refusal);
    EXPECT_EQ (ombrel::WorkspaceTestAccess::messageExpiry (w), 0.0) << "the warning is an error that does not expire";

    // Forty ticks of 41 ms each, 1640 ms in all, must never replace another error that is already
    // on the line.
    clock.now += 41.0;
    w.setMessage ("Model file could not be read.", true);
    for (int i = 0; i < 40; ++i)
    {
        clock.now += 41.0;
        w.timerCallback();
        ASSERT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Model file could not be read.") << "after " << (i + 1) * 41 << " ms";
    }

    w.setMessage ({}, false);
    // Once the line is empty again, the next tick brings the refusal back. The bank stays dirty,
    // and no session file is written.
    clock.now += 1501.0;
    w.timerCallback();
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), refusal);
    EXPECT_TRUE (ombrel::SelfCheckAccess::bankDirty (w));
    EXPECT_FALSE (editionFolder (0).getChildFile ("preset-session.json").exists());
}

TEST (WorkspacePersistence, ClickingAPortOpensItsEditor)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    MainComponent w (false, true);
    ASSERT_FALSE (ombrel::SelfCheckAccess::detailOpen (w)) << "a workspace that is not isolated starts with its detail area closed";

    // Goes through the port button's click, so the selection arrives by the message loop and must
    // be pumped for.
    ombrel::SelfCheckAccess::board (w)->ports[2]->triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ombrel::SelfCheckAccess::selectedPort (w) == 2; }, 2000));
    EXPECT_TRUE (ombrel::SelfCheckAccess::detailOpen (w));

    // Port indexes are clamped to 0..2: 7 gives 2 and -3 gives 0.
    w.selectPort (7);
    EXPECT_EQ (ombrel::SelfCheckAccess::selectedPort (w), 2);
    w.selectPort (-3);
    EXPECT_EQ (ombrel::SelfCheckAccess::selectedPort (w), 0);
}

TEST (WorkspacePersistence, JackDeviceSummaryAndDeviceChoice)
{
    JackWorkspaceHome jackHome;
    // The test is skipped, not failed, on machines without a JACK server.
    if (! jackHome.jack.available())
        GTEST_SKIP() << jackHome.jack.whyUnavailable();
    ASSERT_TRUE (jackHome.start());

    MainComponent w (false, false);
    ASSERT_NE (ombrel::SelfCheckAccess::deviceManager (w).getCurrentAudioDevice(), nullptr) << ombrel::WorkspaceTestAccess::deviceError (w);
    ASSERT_EQ (ombrel::SelfCheckAccess::deviceManager (w).getCurrentAudioDeviceType(), "JACK");
    auto* type = ombrel::SelfCheckAccess::deviceManager (w).getCurrentDeviceTypeObject();
    const auto inputs = type->getDeviceNames (true);
    ASSERT_FALSE (inputs.isEmpty());

    w.selectAudioDevice (true, inputs[0]);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Audio device selected.");
    const auto setup = ombrel::SelfCheckAccess::deviceManager (w).getAudioDeviceSetup();
    EXPECT_EQ (setup.inputDeviceName, inputs[0]);

    // With audio off, the summary starts with the muted marker, then shows the input and output
    // names, the sample rate and the buffer size.
    w.getEngine().audioEnabled = false;
    w.updateDeviceInfo();
    EXPECT_EQ (ombrel::WorkspaceTestAccess::deviceSummaryLabel (w).getText(),
               "MUTED / " + setup.inputDeviceName + juce::String::fromUTF8 ("  \xe2\x86\x92  ") + setup.outputDeviceName
                   + juce::String::fromUTF8 ("     \xc2\xb7     48.0 kHz  /  128 samples"));
}

} // namespace workspacePersistenceTest
