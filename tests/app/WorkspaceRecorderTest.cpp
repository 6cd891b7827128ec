/*
 * Exercises the workspace's record button end to end, then the recorder on its own. In the first
 * part, Rig builds a workspace on a test device and a press arms the engine's DiagnosticCapture.
 * feed then drives the engine's audio callback block by block, and a manual timerCallback saves
 * the finished take into a timestamped folder under Documents as input.wav, output.wav and start
 * and end presets. A failed save keeps the take in memory until another press retries it, and a
 * quit or the workspace's destruction finishes and saves a running take. PartRig then drives a
 * WorkspaceRecorder directly: it answers the recorder's workspace callbacks from fields the test
 * sets, and ends takes by writing the capture's position and state itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestDevices.h"
#include "WorkspaceTestSupport.h"
#include "board/IOEditor.h"
#include "model/ThemeColour.h"
#include "services/UsageAnalytics.h"
#include "support/AllocationGuard.h"
#include "support/JackServer.h"
#include "support/TempHome.h"
#include "support/WavFile.h"

namespace workspaceRecorderTest
{
using ombrel::DiagnosticCapture;
using ombrel::MainComponent;
using namespace korvane::test;

namespace
{
// Shared by the device settings, the test device and feed's buffers, so every take the Rig plays
// lasts a whole number of these blocks, and recordAndStop needs sample counts that divide by it.
constexpr int blockSize = 128;
// Index of the second device input, the one feed fills with instrument(). It is written to the
// settings as the input channel, so the dry file must match instrument() and not the constant on
// index 0.
constexpr int instrumentChannel = 1;
const juce::String idleText ("Record input + output");
const juce::String recordingText ("Recording...");
const juce::String retryText ("Retry saving recording");
// Ends in a space because the save error's reason is appended after it; the tests check this
// prefix and that the label is longer.
const juce::String heldText ("Recording is still held in memory. Keep the app open and retry saving. ");

/** The instrument's samples; the other input channel carries something else. */
float instrument (int i) { return 0.6f * std::sin (0.0021f * (float) i) * std::cos (0.00007f * (float) i); }

// Builds the device setup in the XML form stored under the "audioDevice" setting: the test type,
// output and interface input at 48 kHz and blockSize. This is why capture capacities come out as
// seconds times 48000.
juce::String deviceWithInputs()
{
    juce::XmlElement xml ("DEVICESETUP");
    xml.setAttribute ("deviceType", testType);
    xml.setAttribute ("audioOutputDeviceName", testOutput);
    xml.setAttribute ("audioInputDeviceName", interfaceInput);
    xml.setAttribute ("audioDeviceInChans", "11");
    xml.setAttribute ("audioDeviceRate", 48000.0);
    xml.setAttribute ("audioDeviceBufSize", blockSize);
    return xml.toString();
}

// Takes are saved under this folder's "Ombrel Recordings" child, which the tests check is absent
// until a save.
juce::File documents() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }

/** A workspace on a test device that never calls back: the test plays the device, block by block, with known
    input samples. Its timers are stopped so that the test decides when the window ticks. */
struct Rig
{
    // Declared first, so JUCE is initialised before the other members are built and shut down only
    // after the workspace is gone.
    juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
    EditionScope edition { 0 };
    TestDevices devices { juce::Array<int> { blockSize } };
    // Held by pointer so a test can destroy the workspace in the middle of a take and check what
    // its destruction saved.
    std::unique_ptr<MainComponent> workspace;
    // Running sample index across all feed calls, so instrument() continues without a jump between
    // blocks. It is zero when the first take starts, which lets the test compare input.wav sample
    // i with instrument(i).
    int fed = 0;
    // Incremented by the wrapped onRecord handler; click waits for it to rise.
    int presses = 0;

    Rig()
    {
        // Written before the workspace is constructed, so it opens the test device with both
        // inputs and takes the instrument from channel 1.
        writeSettings (0, { { "audioDevice", deviceWithInputs() }, { "inputChannel", juce::String (instrumentChannel) } });
        workspace = std::make_unique<MainComponent> (false, false);
        // With timers stopped, a take is saved only when a test calls timerCallback, so each test
        // can inspect the finished, unsaved state first.
        ombrel::WorkspaceTestAccess::stopTimers (*workspace);
        // Lands the pending first preset, since a press while a preset change is pending is
        // refused.
        landPending (*workspace);
        workspace->selectPort (0);
        // Counts the presses that reach the workspace, so a test knows when a queued click has been handled.
        ombrel::SelfCheckAccess::ioEditor (*workspace)->onRecord = [this, record = ombrel::SelfCheckAccess::ioEditor (*workspace)->onRecord] {
            ++presses;
            record();
        };
    }

    MainComponent& w() { return *workspace; }
    const ombrel::WorkspaceRecorder& recorder() { return ombrel::SelfCheckAccess::recorder (*workspace); }
    // The capture the audio callback writes into. Its state goes from idle to recording to
    // finished, and back to idle only once a save succeeds.
    DiagnosticCapture& capture() { return workspace->getEngine().capture; }
    juce::TextButton& button() { return ombrel::SelfCheckAccess::ioEditor (*workspace)->recordButton; }

    /** One device block: the instrument on input 2, a constant on input 1. */
    void feed (int blocks)
    {
        // Zero-initialised on each call; the output arrays only give the engine somewhere to write
        // and are never read.
        std::array<std::array<float, blockSize>, 2> in {}, out {};
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                // A constant on the other input, so a take that recorded the wrong channel fails
                // the sample comparison.
                in[0][(size_t) i] = 0.125f;
                in[1][(size_t) i] = instrument (fed + i);
            }
            fed += blockSize;
            const float* inputs[] = { in[0].data(), in[1].data() };
            float* outputs[] = { out[0].data(), out[1].data() };
            // Calls the engine's device callback directly on the test thread, which is what lets
            // RealtimeGuard see any allocation or lock it makes.
            workspace->getEngine().audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, blockSize, {});
        }
    }

    /** Feeds exactly `samples` (a multiple of the block) and ends the take with that block, as the practice
        dialog's stop control does. */
    void recordAndStop (int samples)
    {
        // All blocks but the last run normally, then the stop request ends the take with the final
        // block. For 3 * 48000 samples that is 1124 blocks, the stop, then block 1125, giving
        // exactly 144000 frames. samples must be at least one block.
        feed (samples / blockSize - 1);
        capture().stopRequested.store (true);
        feed (1);
    }

    /** Presses the record button (a queued click, as the mouse makes) and waits until the press is handled. */
    void click()
    {
        const auto before = presses;
        // triggerClick posts the click to the message queue rather than handling it here, so the
        // press is only seen once messages are pumped. A two-second wait that never sees it fails
        // the test.
        button().triggerClick();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return presses > before; }, 2000)) << "the button took the click";
    }

    void snapshot (const char* name)
    {
        // Renders the record button alone to a PNG in the snapshot folder, to show its idle,
        // recording and retry looks.
        snapshotToPng (button(), snapshotFolder().getChildFile (name));
    }
};

/** The four files of a complete take, each present. */
void expectCompleteTake (const juce::File& folder)
{
    // Checks existence only; callers check lengths and contents.
    for (const auto* name : { "input.wav", "output.wav", "preset-start.ombrel", "preset-end.ombrel" })
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name << " in " << folder.getFullPathName();
}

ombrel::State loaded (const juce::File& file)
{
    ombrel::State state;
    // Loaded as the guitar product. On failure the expectation reports the file and the reason,
    // and a default State is still returned.
    const auto result = ombrel::Preset::loadForProduct (file, state, ombrel::ProductFlavor::guitar);
    EXPECT_TRUE (result.wasOk()) << file.getFileName() << ": " << result.getErrorMessage();
    return state;
}

/** A take saved by a retry: complete, `frames` long, with the preset of its start ("Take start") and that of its
    first save attempt ("First save"). */
void expectRetriedTake (const juce::File& folder, int frames)
{
    expectCompleteTake (folder);
    EXPECT_EQ (loaded (folder.getChildFile ("preset-start.ombrel")).name, "Take start");
    EXPECT_EQ (loaded (folder.getChildFile ("preset-end.ombrel")).name, "First save");
    EXPECT_EQ (readWav (folder.getChildFile ("input.wav")).frames, frames);
}

/** Runs `action` with file access checked as an unprivileged user, so that a read-only folder stops it even when
    the tests run as root. The file-system identity belongs to the calling thread alone. */
/** A workspace behind the quit guard, which counts the quits it asks for instead of quitting. */
struct QuitRig : Rig
{
    int quits = 0;
    // The host getter returns null once the workspace has been reset, so the guard never reaches a
    // destroyed workspace. The quit callback only counts, and the third callable gives no
    // component.
    ombrel::RecordingQuitGuard guard { [this] () -> ombrel::RecordingCloseHost* {
                                          return workspace != nullptr ? &workspace->recordingCloseHost() : nullptr;
                                      },
                                       [this] { ++quits; }, [] () -> juce::Component* { return nullptr; } };
};

template <typename Action>
void withoutFilePrivilege (Action action)
{
    // Only root switches identity; for any other user the permission bits already apply, and
    // action runs as it is.
    const bool root = ::geteuid() == 0;
    if (root)
    {
        ::setfsgid (65534);
        ::setfsuid (65534);
    }
    // Runs between the two identity changes, so every file operation it makes on this thread is
    // checked against the unprivileged identity; root's identity is restored after it returns.
    action();
    if (root)
    {
        ::setfsuid (0);
        ::setfsgid (0);
    }
}
} // namespace

TEST (WorkspaceRecorder, AThreeSecondTakeHoldsTheInstrumentInputAndBothPresets)
{
    Rig rig;
    auto& w = rig.w();
    EXPECT_EQ (rig.button().getButtonText(), idleText);
    EXPECT_TRUE (rig.button().isEnabled());
    rig.snapshot ("record-button-idle.png");

    rig.click();
    ASSERT_EQ (rig.capture().state.load(), DiagnosticCapture::recording) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    // 20 seconds at the device's 48 kHz: 960000 frames of room.
    EXPECT_EQ (rig.capture().capacity, 20 * 48000) << "the button starts a 20-second take";
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Recording clean DI + rig output. Backing and click are excluded.");
    EXPECT_EQ (rig.button().getButtonText(), recordingText);
    EXPECT_FALSE (rig.button().isEnabled());
    rig.snapshot ("record-button-recording.png");
    // The start preset is taken at the press; the end preset waits for the save.
    ASSERT_TRUE (rig.recorder().startPreset().has_value());

    // Day, time, then eight hex digits; nothing on disk before the take is saved.
    const auto folder = rig.recorder().takeFolder();
    EXPECT_EQ (folder.getParentDirectory(), documents().getChildFile ("Ombrel Recordings"));
    const auto name = folder.getFileName();
    // Checks a slice of the name for both its length and its allowed characters. The whole name
    // must be 24 characters: 8 digits, a dash, 6 digits, a dash and 8 hex digits.
    const auto part = [&] (int start, int length, const char* allowed) {
        return name.substring (start, start + length).containsOnly (allowed) && name.substring (start, start + length).length() == length;
    };
    // GCC 12 under the sanitizers warns inside std::regex, so the pattern [0-9]{8}-[0-9]{6}-[0-9a-f]{8} is spelled out.
    EXPECT_TRUE (name.length() == 24 && part (0, 8, "0123456789") && name[8] == '-' && part (9, 6, "0123456789")
                 && name[15] == '-' && part (16, 8, "0123456789abcdef"))
        << name;
    // The name is chosen, but nothing, not even the recordings folder, is created while recording.
    EXPECT_FALSE (folder.getParentDirectory().exists());

    // Three seconds at 48 kHz, then the stop control. The device side allocates and locks nothing.
    resetRealtimeViolations();
    {
        // Scoped to the device-side feeding only, so allocations made by the later save do not
        // count.
        RealtimeGuard guard;
        rig.recordAndStop (3 * 48000);
        const auto violations = guard.violations();
        EXPECT_TRUE (violations.clean()) << violations.allocations << " allocations, " << violations.locks << " locks";
    }
    // The block carrying the stop request has moved the capture to finished, but nothing is
    // written until the tick.
    ASSERT_EQ (rig.capture().state.load(), DiagnosticCapture::finished);

    // The tick the stopped timers would otherwise make: it sees a finished take, writes the four
    // files and returns the capture to idle.
    w.timerCallback();
    EXPECT_EQ (rig.capture().state.load(), DiagnosticCapture::idle);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Recording saved: " + folder.getFullPathName());
    EXPECT_EQ (rig.button().getButtonText(), idleText);
    EXPECT_TRUE (rig.button().isEnabled());
    // After a successful save the recorder forgets the take's folder and both presets, ready for
    // the next press.
    EXPECT_EQ (rig.recorder().takeFolder(), juce::File());
    EXPECT_FALSE (rig.recorder().startPreset().has_value());
    EXPECT_FALSE (rig.recorder().endPreset().has_value());
    expectCompleteTake (folder);

    const auto input = readWav (folder.getChildFile ("input.wav"));
    const auto output = readWav (folder.getChildFile ("output.wav"));
    EXPECT_EQ (input.channels, 1);
    EXPECT_EQ (output.channels, 2);
    EXPECT_EQ (input.bits, 24);
    EXPECT_EQ (output.bits, 24);
    // 3 seconds at 48 kHz: the 1125 blocks fed, stop block included.
    EXPECT_EQ (input.frames, 144000);
    EXPECT_EQ (output.frames, 144000);
    // The dry file holds the instrument channel's samples, to within one 24-bit step (2^-23): the writer keeps the
    // upper 24 bits of each sample.
    for (int i = 0; i < 144000; ++i)
        ASSERT_NEAR (input.samples.getSample (0, i), instrument (i), 1.0f / 8388608.0f) << i;

    const auto start = loaded (folder.getChildFile ("preset-start.ombrel"));
    const auto end = loaded (folder.getChildFile ("preset-end.ombrel"));
    // Nothing changed the rig during the take, so the start and end presets carry the same name.
    EXPECT_EQ (start.name, end.name);

    // A second take right away gets a folder of its own, even within the same second.
    rig.click();
    ASSERT_EQ (rig.capture().state.load(), DiagnosticCapture::recording);
    // Two folders made in the same second differ by their eight hex digits.
    EXPECT_NE (rig.recorder().takeFolder().getFileName(), folder.getFileName());
    EXPECT_EQ (rig.recorder().takeFolder().getParentDirectory(), folder.getParentDirectory());
}

TEST (WorkspaceRecorder, AStartIsRefusedWithoutAudioOrWhileAPresetLoadsOrAtAnUnrecordableRate)
{
    const juce::String notReady ("Enable audio and finish loading the preset before recording.");
    struct Case
    {
        const char* what;
        // Changes the workspace just before the press, so the recorder's readiness or rate check
        // refuses it.
        std::function<void (MainComponent&)> prepare;
        juce::String message;
    };
    const Case cases[] {
        { "muted", [] (MainComponent& w) { w.getEngine().audioEnabled = false; }, notReady },
        { "a preset change pending", [] (MainComponent& w) { w.applyPreset (namedRig ("Next"), -1, -1); }, notReady },
        { "no device", [] (MainComponent& w) { ombrel::SelfCheckAccess::deviceManager (w).closeAudioDevice(); }, notReady },
        { "a device at 200 kHz", [] (MainComponent& w) { w.getEngine().prepare (200000.0, blockSize); },
          "Recording needs a device sample rate between 8 and 192 kHz." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh Rig per case, so no case sees another's state or files.
        Rig rig;
        c.prepare (rig.w());
        rig.click();
        EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (rig.w()).getText(), c.message);
        EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (rig.w()).findColour (juce::Label::textColourId),
                   ombrel::productColour (MainComponent::errorColour));
        EXPECT_EQ (rig.capture().state.load(), DiagnosticCapture::idle);
        EXPECT_EQ (rig.recorder().takeFolder(), juce::File());
        EXPECT_FALSE (rig.recorder().startPreset().has_value());
        EXPECT_EQ (rig.button().getButtonText(), idleText);
        EXPECT_TRUE (rig.button().isEnabled());
        // A refused start leaves no folder on disk.
        EXPECT_FALSE (documents().getChildFile ("Ombrel Recordings").exists());
    }
}

TEST (WorkspaceRecorder, AFailedSaveHoldsTheTakeUntilTheUserRetriesWithTheFirstEndPreset)
{
    Rig rig;
    auto& w = rig.w();
    const auto docs = documents();
    ASSERT_TRUE (docs.createDirectory().wasOk());
    // Opens every folder from Documents up to the temporary home's parent for traversal, so the
    // unprivileged identity can reach Documents at all. Documents alone is then made read-only, so
    // only creating the take's folder fails.
    for (auto folder = docs; folder != rig.home.root().getParentDirectory(); folder = folder.getParentDirectory())
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    ::chmod (docs.getFullPathName().toRawUTF8(), 0555);

    // Set before the press, so the take's start preset is named "Take start".
    rig.w().getEngine().setState (namedRig ("Take start"));
    rig.click();
    ASSERT_EQ (rig.capture().state.load(), DiagnosticCapture::recording);
    // 48000 samples: 375 blocks, one second.
    rig.recordAndStop (48000);
    const auto folder = rig.recorder().takeFolder();

    // Set after the take but before its first save, so the end preset of that attempt is named
    // "First save".
    w.getEngine().setState (namedRig ("First save"));
    // Only the take's save meets the read-only folder: the bank has nothing waiting to be written.
    ASSERT_TRUE (w.persistBank().wasOk());
    // The first save attempt meets the read-only Documents under an identity that cannot bypass
    // it.
    withoutFilePrivilege ([&] { w.timerCallback(); });
    EXPECT_TRUE (ombrel::SelfCheckAccess::statusLabel (w).getText().startsWith (heldText)) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    EXPECT_GT (ombrel::SelfCheckAccess::statusLabel (w).getText().length(), heldText.length()) << "the file layer's reason follows";
    // The capture stays finished, which is what holds the samples in memory for a retry.
    EXPECT_EQ (rig.capture().state.load(), DiagnosticCapture::finished);
    EXPECT_TRUE (rig.recorder().saveFailed());
    EXPECT_EQ (rig.button().getButtonText(), retryText);
    EXPECT_TRUE (rig.button().isEnabled());
    rig.snapshot ("record-button-retry.png");

    // Writable again: the tick still waits for the user.
    ::chmod (docs.getFullPathName().toRawUTF8(), 0755);
    const auto held = ombrel::SelfCheckAccess::statusLabel (w).getText();
    // The tick does not save a failed take again, so the folder is still absent and the held
    // message unchanged.
    w.timerCallback();
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (rig.capture().state.load(), DiagnosticCapture::finished);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), held);

    // The rig changes again before the retry, yet the retried take must still carry "First save",
    // the end preset taken at the first attempt.
    w.getEngine().setState (namedRig ("Later"));
    // A press on the retry button asks for the held take to be saved at the next tick, rather than
    // starting a take.
    rig.click();
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Retrying the previous recording save.");
    EXPECT_EQ (rig.button().getButtonText(), recordingText);
    EXPECT_FALSE (rig.button().isEnabled());
    EXPECT_EQ (rig.capture().state.load(), DiagnosticCapture::finished) << "no new take";

    // The tick now saves into the folder chosen when the take started.
    w.timerCallback();
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Recording saved: " + folder.getFullPathName());
    expectRetriedTake (folder, 48000);
}

TEST (WorkspaceRecorder, AQuitDuringATakeStopsSavesAndQuitsWithoutAnAlert)
{
    QuitRig rig;
    auto& w = rig.w();
    auto& guard = rig.guard;
    auto& quits = rig.quits;

    rig.click();
    // 100 blocks, 12800 samples, of recording before the quit arrives.
    rig.feed (100);
    const auto folder = rig.recorder().takeFolder();
    // The guard asks the workspace to stop the take and waits, rather than quitting at once.
    guard.systemRequestedQuit();
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Finishing the recording before closing.");
    EXPECT_TRUE (rig.capture().stopRequested.load());

    // The device plays on while the guard retries every 50 ms.
    ASSERT_TRUE (pumpMessagesUntil ([&] { rig.feed (1); return quits > 0; }, 5000));
    EXPECT_EQ (quits, 1);
    EXPECT_EQ (guard.getCloseAlert(), nullptr);
    expectCompleteTake (folder);
    EXPECT_EQ (readWav (folder.getChildFile ("input.wav")).frames, 101 * blockSize);
    EXPECT_EQ (rig.capture().state.load(), DiagnosticCapture::idle);
}

TEST (WorkspaceRecorder, AQuitWhoseSaveFailsShowsTheSaveErrorWithTheRetryHint)
{
    QuitRig rig;
    auto& w = rig.w();
    auto& guard = rig.guard;
    auto& quits = rig.quits;

    rig.click();
    // Four blocks, 512 frames, ending on the stop block.
    rig.recordAndStop (4 * blockSize);
    // The take's parent folder cannot be made: a file holds its name.
    const auto folder = rig.recorder().takeFolder();
    ASSERT_TRUE (folder.getParentDirectory().getParentDirectory().createDirectory().wasOk());
    // A plain file takes the recordings folder's name, so creating the take's folder inside it
    // fails.
    ASSERT_TRUE (folder.getParentDirectory().replaceWithText ("not a folder"));

    guard.systemRequestedQuit();
    // A failed save makes the guard show an alert instead of quitting; the poll gives it up to
    // five seconds.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return guard.getCloseAlert() != nullptr; }, 5000));
    EXPECT_EQ (quits, 0);
    const auto text = guard.getCloseAlertText();
    // The alert text is the save error's first line, a newline, then the retry hint; the status
    // label carries that same error after heldText.
    EXPECT_TRUE (text.endsWith ("\nThe recording is still in memory. Use Retry saving recording to keep it.")) << text;
    EXPECT_GT (text.indexOf ("\n"), 0) << "the save error comes first";
    EXPECT_TRUE (ombrel::SelfCheckAccess::statusLabel (w).getText().startsWith (heldText));
    EXPECT_TRUE (ombrel::SelfCheckAccess::statusLabel (w).getText().endsWith (text.upToFirstOccurrenceOf ("\n", false, false)));
    EXPECT_EQ (rig.button().getButtonText(), retryText);
    EXPECT_EQ (rig.capture().state.load(), DiagnosticCapture::finished);

    // Keeping the app open dismisses the alert and leaves the take held for a retry; no quit is
    // made.
    guard.getCloseAlert()->triggerButtonClick ("Keep open");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return guard.getCloseAlert() == nullptr; }, 5000));
    EXPECT_EQ (quits, 0);
}

TEST (WorkspaceRecorder, ClosingTheWorkspaceDuringATakeSavesIt)
{
    Rig rig;
    rig.click();
    rig.feed (10);
    const auto folder = rig.recorder().takeFolder();
    ASSERT_EQ (rig.capture().state.load(), DiagnosticCapture::recording);

    // Destroying the workspace mid-take finishes and saves the take; the ten blocks fed give 1280
    // frames.
    rig.workspace.reset();
    expectCompleteTake (folder);
    EXPECT_EQ (readWav (folder.getChildFile ("output.wav")).frames, 10 * blockSize);
}

TEST (WorkspaceRecorder, StartAndStopAreReportedAsPracticeActions)
{
    Rig rig;
    ombrel::UsageAnalytics::Options options;
    // With automatic flushing off the queue only grows, so the change in queued events measures
    // what was reported.
    options.automaticFlush = false;
    // The request callback returns an empty response without sending anything.
    ombrel::UsageAnalytics analytics ([] (const juce::String&, const auto&) { return ombrel::account_detail::Response {}; },
                                      options);
    analytics.setConsent (true);
    analytics.setAuthenticated (true);
    // Consent, sign-in and the ready notice come before the baseline count, so events from here on
    // can queue.
    analytics.readyChanged();
    const auto queued = analytics.snapshot().queued;

    rig.click();
    EXPECT_EQ (analytics.snapshot().queued, queued + 1);
    // Stopping for close counts as the take's stop action.
    rig.w().recordingCloseHost().stopRecordingForClose();
    EXPECT_EQ (analytics.snapshot().queued, queued + 2);
    // This block ends the take, so the capture is no longer recording when close is asked again.
    rig.feed (1);
    rig.w().recordingCloseHost().stopRecordingForClose(); // the take has finished: nothing more to report
    EXPECT_EQ (analytics.snapshot().queued, queued + 2);
}

TEST (WorkspaceRecorder, ClosingTheWorkspaceDuringATakeOnJackLeavesACompleteTake)
{
    JackWorkspaceHome jackHome;
    if (! jackHome.jack.available())
        GTEST_SKIP() << jackHome.jack.whyUnavailable();
    ASSERT_TRUE (jackHome.start());

    /** Counts the device's samples beside the engine, so the test knows how far the take has come. */
    struct DeviceClock final : juce::AudioIODeviceCallback
    {
        // Atomic because the device thread adds to it while the test thread reads it.
        std::atomic<juce::int64> samples { 0 };
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int n,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            samples.fetch_add (n);
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}
    } clock;

    auto workspace = std::make_unique<MainComponent> (false, false);
    ASSERT_EQ (ombrel::SelfCheckAccess::deviceManager (*workspace).getCurrentAudioDeviceType(), "JACK") << ombrel::WorkspaceTestAccess::deviceError (*workspace);
    // A start is refused while a preset is pending, so the test first waits until no request is
    // left.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return presetRoad (*workspace).requested() == 0; }, 5000))
        << "the first preset lands";

    // Clicked directly, without the Rig's press counter; the poll below waits for the capture to
    // reach recording instead.
    ombrel::SelfCheckAccess::ioEditor (*workspace)->recordButton.triggerClick();
    auto& capture = workspace->getEngine().capture;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return capture.state.load() == DiagnosticCapture::recording; }, 2000))
        << ombrel::SelfCheckAccess::statusLabel (*workspace).getText();
    const auto folder = ombrel::SelfCheckAccess::recorder (*workspace).takeFolder();
    // Half a second of device time into the take: every block the clock counts was recorded, since the clock
    // joins the device after the take was armed.
    ombrel::SelfCheckAccess::deviceManager (*workspace).addAudioCallback (&clock);
    // 24000 device samples: half a second at 48 kHz.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return clock.samples.load() >= 24000; }, 10000));
    ASSERT_EQ (capture.state.load(), DiagnosticCapture::recording);

    // Destroying the workspace while JACK is still running must finish the take and write all four
    // files.
    workspace.reset();
    expectCompleteTake (folder);
    const auto input = readWav (folder.getChildFile ("input.wav"));
    const auto output = readWav (folder.getChildFile ("output.wav"));
    EXPECT_EQ (input.channels, 1);
    EXPECT_EQ (output.channels, 2);
    // At least what the clock counted, and under the 20-second capacity, so the take ended when
    // the workspace closed, not when it filled.
    EXPECT_GE (input.frames, 24000);
    EXPECT_LT (input.frames, 20 * 48000);
    EXPECT_EQ (output.frames, input.frames);
    // The ".*" pattern matches names that begin with a dot, so any hidden folder or file left
    // beside the take fails the test.
    EXPECT_TRUE (folder.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, ".*").isEmpty())
        << "no transaction folder is left behind";
}

//==================================================================================================
// The recorder on its own: a tap the test plays itself and a workspace of recorded answers.

/** A recorder around a tap of its own, with the workspace's answers kept for the test to read and change. */
struct PartRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
    // The tap the recorder reads; tests end takes by writing its position and state themselves.
    DiagnosticCapture capture;
    // Answers readyToRecord; rate below answers sampleRate.
    bool ready = true;
    double rate = 48000.0;
    // Name of the rig livePreset returns, read when the take starts and again at its first save
    // attempt.
    juce::String live { "Take start" };
    // Last values the recorder showed; an empty buttonText means showButton was never called.
    juce::String buttonText;
    bool buttonEnabled = true;
    juce::String message;
    bool messageIsError = false;
    // Declared after every field its callbacks read, so those fields are initialised before the
    // recorder is built and can call back.
    ombrel::WorkspaceRecorder recorder { capture, workspace() };

    ombrel::WorkspaceRecorder::Workspace workspace()
    {
        // Each callback captures this and reads the current field, so a change a test makes after
        // construction is seen on the next call.
        ombrel::WorkspaceRecorder::Workspace around;
        around.readyToRecord = [this] { return ready; };
        around.sampleRate = [this] { return rate; };
        around.livePreset = [this] { return namedRig (live); };
        around.showButton = [this] (bool enabled, const juce::String& text) {
            buttonEnabled = enabled;
            buttonText = text;
        };
        around.showMessage = [this] (const juce::String& text, bool isError) {
            message = text;
            messageIsError = isError;
        };
        return around;
    }

    /** What the device does until the take ends: `frames` samples, then the take finished. */
    void playAndFinish (int frames)
    {
        ASSERT_EQ (capture.state.load(), DiagnosticCapture::recording);
        // Clamped to the capacity the start set. start(1) at 48 kHz gives 48000 frames, so 4800
        // fits whole.
        capture.position = std::min (frames, capture.capacity);
        capture.state.store (DiagnosticCapture::finished);
    }
};

TEST (WorkspaceRecorder, OnItsOwnTapAStartIsRefusedUnlessReadyAtARecordableRate)
{
    const juce::String notReady ("Enable audio and finish loading the preset before recording.");
    struct Case
    {
        const char* what;
        bool ready;
        double rate;
        bool running;
        juce::String message;
        bool started;
    };
    const Case cases[] {
        { "ready at 48 kHz", true, 48000.0, false, "Recording clean DI + rig output. Backing and click are excluded.", true },
        { "not ready", false, 48000.0, false, notReady, false },
        { "at 200 kHz", true, 200000.0, false, "Recording needs a device sample rate between 8 and 192 kHz.", false },
        { "below 8 kHz", true, 4000.0, false, "Recording needs a device sample rate between 8 and 192 kHz.", false },
        { "a take already running", true, 48000.0, true, {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PartRig rig;
        if (c.running)
        {
            // A take started on the tap directly, 5 seconds at 48 kHz, so the recorder finds one
            // already running.
            ASSERT_TRUE (rig.capture.start (48000.0, 5));
        }
        rig.ready = c.ready;
        rig.rate = c.rate;
        // Ten seconds: a started take gets 10 * 48000 = 480000 frames.
        rig.recorder.start (10);

        EXPECT_EQ (rig.message, c.message);
        // An error is expected only for a refusal with a message; the running-take case refuses
        // silently.
        EXPECT_EQ (rig.messageIsError, ! c.started && c.message.isNotEmpty());
        EXPECT_EQ (rig.recorder.takeFolder() != juce::File(), c.started);
        EXPECT_EQ (rig.recorder.startPreset().has_value(), c.started);
        // A refused start never calls showButton, so the text stays empty.
        EXPECT_EQ (rig.buttonText, c.started ? recordingText : juce::String());
        if (c.started)
        {
            EXPECT_EQ (rig.recorder.startPreset()->name, "Take start");
            EXPECT_EQ (rig.capture.capacity, 10 * 48000);
            EXPECT_EQ (rig.recorder.takeFolder().getParentDirectory(), ombrel::WorkspaceRecorder::recordingsFolder());
        }
        EXPECT_FALSE (ombrel::WorkspaceRecorder::recordingsFolder().exists()) << "nothing on disk before a save";
    }
}

TEST (WorkspaceRecorder, OnItsOwnTapASaveFailureIsKeptUntilASaveSucceedsWithTheFirstEndPreset)
{
    PartRig rig;
    rig.recorder.start (1);
    // 4800 frames: a tenth of a second at 48 kHz.
    rig.playAndFinish (4800);
    const auto folder = rig.recorder.takeFolder();

    // A plain file where the recordings folder would go: the take's folder cannot be made.
    const auto blocker = ombrel::WorkspaceRecorder::recordingsFolder();
    ASSERT_TRUE (blocker.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    rig.live = "First save";
    // The first save attempt fixes the end preset as "First save" and fails on the blocker.
    rig.recorder.saveFinishedTake();
    EXPECT_TRUE (rig.recorder.saveFailed());
    EXPECT_TRUE (rig.message.startsWith (heldText)) << rig.message;
    EXPECT_TRUE (rig.messageIsError);
    EXPECT_EQ (rig.buttonText, retryText);
    EXPECT_TRUE (rig.buttonEnabled);
    EXPECT_EQ (rig.capture.state.load(), DiagnosticCapture::finished) << "the take stays held";
    // The failed take keeps its folder for the retry.
    EXPECT_EQ (rig.recorder.takeFolder(), folder);
    ASSERT_TRUE (rig.recorder.endPreset().has_value());
    EXPECT_EQ (rig.recorder.endPreset()->name, "First save");

    // The tick leaves a failed take to the user, even once the disk would take it.
    ASSERT_TRUE (blocker.deleteFile());
    rig.live = "Later";
    rig.message.clear();
    // With the failure recorded, saveFinishedTake writes nothing and shows nothing, though the
    // disk would now accept the take.
    rig.recorder.saveFinishedTake();
    EXPECT_TRUE (rig.recorder.saveFailed());
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (rig.message.isEmpty());

    // Asking to record again asks the tick to save the held take; no new take starts.
    rig.recorder.start (1);
    EXPECT_FALSE (rig.recorder.saveFailed());
    EXPECT_EQ (rig.message, "Retrying the previous recording save.");
    EXPECT_EQ (rig.buttonText, recordingText);
    EXPECT_FALSE (rig.buttonEnabled);
    EXPECT_EQ (rig.recorder.takeFolder(), folder);

    // The retry saves into the original folder with the first attempt's end preset, not "Later".
    rig.recorder.saveFinishedTake();
    EXPECT_FALSE (rig.recorder.saveFailed());
    EXPECT_EQ (rig.message, "Recording saved: " + folder.getFullPathName());
    EXPECT_EQ (rig.buttonText, idleText);
    EXPECT_EQ (rig.capture.state.load(), DiagnosticCapture::idle);
    EXPECT_EQ (rig.recorder.takeFolder(), juce::File());
    EXPECT_FALSE (rig.recorder.startPreset().has_value());
    EXPECT_FALSE (rig.recorder.endPreset().has_value());
    expectRetriedTake (folder, 4800);
}

TEST (WorkspaceRecorder, OnItsOwnTapTheCloseHostStopsATakeAndSavesAHeldOneEvenAfterAFailure)
{
    PartRig rig;
    // With no take there is nothing to save, and closing succeeds.
    EXPECT_TRUE (rig.recorder.saveRecordingBeforeClose().wasOk()) << "nothing to save";
    EXPECT_EQ (rig.capture.state.load(), DiagnosticCapture::idle);

    rig.recorder.start (1);
    EXPECT_EQ (rig.recorder.recordingCaptureState(), DiagnosticCapture::recording);
    // Requests the stop; the take is still recording until the tap finishes it.
    rig.recorder.stopRecordingForClose();
    EXPECT_TRUE (rig.capture.stopRequested.load());
    EXPECT_EQ (rig.message, "Finishing the recording before closing.");

    rig.playAndFinish (960);
    EXPECT_EQ (rig.recorder.recordingCaptureState(), DiagnosticCapture::finished);
    const auto folder = rig.recorder.takeFolder();
    const auto blocker = ombrel::WorkspaceRecorder::recordingsFolder();
    ASSERT_TRUE (blocker.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    // The close save reports the failure and leaves the take held.
    EXPECT_TRUE (rig.recorder.saveRecordingBeforeClose().failed());
    EXPECT_TRUE (rig.recorder.saveFailed());

    ASSERT_TRUE (blocker.deleteFile());
    // Unlike saveFinishedTake, the close save tries again after a failure, and this time writes
    // the take.
    EXPECT_TRUE (rig.recorder.saveRecordingBeforeClose().wasOk()) << "closing is the last chance to keep the take";
    EXPECT_EQ (rig.recorder.recordingCaptureState(), DiagnosticCapture::idle);
    expectCompleteTake (folder);
}

} // namespace workspaceRecorderTest
