/*
 * Checks which usage events the workspace queues for analytics. The Workspace fixture writes a
 * stored test audio device into the settings of one edition and builds a MainComponent with its
 * timers stopped. It then lets tests fill a bank and land presets, while playBlock stands in for
 * the device's own callback. Each test builds SentEvents with its own choice of consent and
 * sign-in, and take() yields the queued events as lines to compare with each case. The cases cover
 * opening features and practice recording, route changes with and without consent or an account,
 * board edits against undo, and the minute-long audio summary driven by a stepped clock.
 */
#include <gtest/gtest.h>

#include "SentEvents.h"
#include "TestDevices.h"
#include "WorkspaceTestSupport.h"
#include "app/WorkspaceSupport.h"
#include "board/IOEditor.h"
#include "board/PresetBar.h"
#include "board/SignalBoard.h"
#include "panels/PracticePanel.h"
#include "services/QuillbeckAccount.h"
#include "services/UsageAnalytics.h"
#include "support/TempHome.h"

namespace workspaceUsageTest
{
using ombrel::MainComponent;
using ombrel::State;
using ombrel::UsageAnalytics;
using namespace korvane::test;

namespace
{
// Shared by the stored device setup, the test devices and the blocks playBlock feeds, which is why
// the audio summary reports buffer=256.
constexpr int bufferSize = 256;

// The rate and buffer size written here are the ones the audio summary later reports as
// sample_rate=48000 and buffer=256.
juce::String storedDevice()
{
    juce::XmlElement xml ("DEVICESETUP");
    xml.setAttribute ("deviceType", testType);
    xml.setAttribute ("audioOutputDeviceName", testOutput);
    xml.setAttribute ("audioInputDeviceName", interfaceInput);
    xml.setAttribute ("audioDeviceInChans", "11");
    xml.setAttribute ("audioDeviceRate", 48000.0);
    xml.setAttribute ("audioDeviceBufSize", bufferSize);
    return xml.toString();
}

/** A workspace of one edition on a test device that never calls back; its timers are stopped, so the test decides
    when it ticks, and it drives the device itself when a preset must land. */
struct Workspace
{
    explicit Workspace (int edition) : edition (edition)
    {
        // The settings are written before the workspace exists, so they are in place when it is
        // built.
        writeSettings (edition, { { "audioDevice", storedDevice() } });
        w = std::make_unique<MainComponent> (false, false);
        // Timers stop straight after construction, so a tick happens only when a test calls
        // timerCallback; pending presets are then landed by hand.
        ombrel::WorkspaceTestAccess::stopTimers (*w);
        landPending (*w);
    }

    /** Puts these rigs into bank 2 (the first of the user's), slots 0.., stored and working, and lands slot 0. */
    void fillBank (const std::vector<State>& rigs)
    {
        // The stored bank and the preset road's working bank both get the same rigs, so either
        // source gives the same slot. A failed set stops fillBank through the ASSERT.
        for (auto* bank : { ombrel::SelfCheckAccess::storedBank (*w), &presetRoad (*w).bank() })
            for (size_t slot = 0; slot < rigs.size(); ++slot)
                ASSERT_TRUE (bank->set (2, (int) slot, rigs[slot]).wasOk());
        w->selectBankSlot (2, 0);
        landPending (*w);
        ASSERT_EQ (w->getEngine().state().name, rigs.front().name) << ombrel::SelfCheckAccess::statusLabel (*w).getText();
    }

    // Declared first so that scope, which is built after it in member order, sees the edition
    // given to the constructor.
    int edition;
    TempHome home;
    EditionScope scope { edition };
    TestDevices devices { juce::Array<int> { bufferSize } };
    std::unique_ptr<MainComponent> w;
};

/** One block of the device, silent, so that the engine takes up what the window asked of it. */
void playBlock (MainComponent& w)
{
    // Two zeroed channels in and out, bufferSize samples each; the output is thrown away.
    std::array<std::array<float, bufferSize>, 2> in {}, out {};
    const float* inputs[] = { in[0].data(), in[1].data() };
    float* outputs[] = { out[0].data(), out[1].data() };
    w.getEngine().audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, bufferSize, {});
}

State split (State rig)
{
    rig.parallel = true;
    return rig;
}
} // namespace

TEST (WorkspaceUsage, EachControlRecordsItsEvent)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SentEvents sent (true, true);
    Workspace workspace (0);
    auto& w = *workspace.w;
    w.selectPort (0);
    // The windows that go online open in an isolated workspace, which keeps them offline.
    MainComponent offline (true, true);
    // Events queued while the two workspaces start up are dropped, so each case compares only what
    // its own action queued.
    sent.take();

    struct Case
    {
        const char* what;
        std::function<void()> act;
        juce::StringArray expected;
    };

    // Pressing the TONE3000 button or the tuner again while its window is open still queues the
    // same open events. The record button starts a take, which the practice window's button or a
    // close then stops. A close after the take has stopped queues nothing.
    const Case cases[] {
        { "the Presets button", [&] { ombrel::WorkspaceTestAccess::presetsButton (offline).triggerClick(); }, { "feature_open feature=library" } },
        { "My Effects", [&] { offline.showLocalLibrary(); }, { "feature_open feature=library" } },
        { "the header's TONE3000 button", [&] { ombrel::SelfCheckAccess::headerToneButton (offline).triggerClick(); },
          { "feature_open feature=tone3000", "tone_action action=open" } },
        { "the TONE3000 button again, its browser open", [&] { ombrel::SelfCheckAccess::headerToneButton (offline).triggerClick(); },
          { "feature_open feature=tone3000", "tone_action action=open" } },
        { "the preset bar's tuner button", [&] { ombrel::SelfCheckAccess::presetBar (offline)->onTuner(); }, { "feature_open feature=tuner" } },
        { "the tuner again, while open", [&] { ombrel::SelfCheckAccess::presetBar (offline)->onTuner(); }, { "feature_open feature=tuner" } },
        { "the Practice button", [&] { ombrel::SelfCheckAccess::practiceButton (w).triggerClick(); }, { "feature_open feature=practice" } },
        { "the record button", [&] { ombrel::SelfCheckAccess::ioEditor (w)->recordButton.triggerClick(); },
          { "practice_action action=recording_start" } },
        { "the practice window's record button during the take", [&] {
             // These ASSERTs return from the lambda only, so the case then fails on its expected
             // stop event.
             ASSERT_NE (toolWindow (w, Tool::practice), nullptr);
             auto* practice = dynamic_cast<ombrel::PracticePanel*> (toolWindow (w, Tool::practice)->getContentComponent());
             ASSERT_NE (practice, nullptr);
             practice->recorder.record.triggerClick();
         },
          { "practice_action action=recording_stop" } },
        { "closing during the take", [&] { w.recordingCloseHost().stopRecordingForClose(); }, { "practice_action action=recording_stop" } },
        { "closing once the take has stopped", [&] {
             // One device block lets the engine take up the earlier stop before closing is tried
             // again.
             playBlock (w);
             w.recordingCloseHost().stopRecordingForClose();
         },
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.act();
        // A button's click arrives as a message; nothing else is queued meanwhile.
        pumpMessagesUntil ([&] { return sent.analytics.snapshot().queued >= c.expected.size(); }, 2000);
        EXPECT_EQ (sent.take().joinIntoString ("\n"), c.expected.joinIntoString ("\n")) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    }
}

TEST (WorkspaceUsage, ARouteChangeIsRecordedWithItsBucketsOnlyWithConsentAndAnAccount)
{
    juce::ScopedJuceInitialiser_GUI gui;

    // The default rig plays eight effects, Gate to Reverb, in series.
    auto plain = namedRig ("Plain", 1);
    // Louder keeps Plain's route and changes only its level, so switching to it must queue
    // nothing.
    auto louder = plain;
    louder.name = "Louder";
    louder.outputDb += 6.0f;
    auto wide = split (namedRig ("Wide", 1));
    wide.present[8] = true; // and an equalizer: nine effects

    // Wide has nine effects, which fall in the 9_16 bucket, and it is split, hence
    // parallel_bucket=1.
    const juce::String changed ("routing_changed instrument=bass node_bucket=9_16 parallel_bucket=1");

    struct Case
    {
        bool consent, signedIn;
        juce::StringArray expected;
    };

    // Only the first case, with both consent and an account, expects the event; losing either one
    // leaves the list empty.
    for (const auto& c : { Case { true, true, { changed } }, Case { false, true, {} }, Case { true, false, {} } })
    {
        SCOPED_TRACE (juce::String ("consent ") + (c.consent ? "on" : "off") + ", " + (c.signedIn ? "signed in" : "signed out"));
        SentEvents sent (c.consent, c.signedIn);
        Workspace workspace (1);
        auto& w = *workspace.w;
        workspace.fillBank ({ plain, louder, wide });
        sent.take();

        ombrel::SelfCheckAccess::presetBar (w)->selectSlot (1);
        landPending (w);
        ASSERT_EQ (w.getEngine().state().name, "Louder");
        EXPECT_TRUE (sent.take().isEmpty()) << "a louder rig has the same route";

        ombrel::SelfCheckAccess::presetBar (w)->selectSlot (2);
        landPending (w);
        ASSERT_EQ (w.getEngine().state().name, "Wide");
        EXPECT_EQ (sent.take().joinIntoString ("\n"), c.expected.joinIntoString ("\n"));
    }
}

TEST (WorkspaceUsage, BoardEditsRecordRouteChangesAndUndoDoesNot)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SentEvents sent (true, true);
    Workspace workspace (0);
    auto& w = *workspace.w;
    workspace.fillBank ({ namedRig ("Plain") });
    sent.take();

    struct Case
    {
        const char* what;
        std::function<void()> act;
        juce::StringArray expected;
    };

    // Plain has the default eight effects, hence node_bucket=5_8. Removing the gate leaves seven,
    // still in that bucket, and the rig is already split, so the route event repeats unchanged.
    const Case cases[] {
        { "splitting the rig", [&] { ombrel::SelfCheckAccess::board (w)->setParallel (true); },
          { "routing_changed instrument=guitar node_bucket=5_8 parallel_bucket=1" } },
        { "a level edit", [&] {
             auto edited = w.getEngine().state();
             edited.outputDb += 3.0f;
             ombrel::SelfCheckAccess::board (w)->onStateEdited (edited);
         },
          {} },
        { "removing the gate", [&] { ombrel::SelfCheckAccess::board (w)->removeEffect (0); },
          { "routing_changed instrument=guitar node_bucket=5_8 parallel_bucket=1" } },
        { "undo of the removal", [&] {
             // Command-Z, which JUCE maps to Ctrl-Z on platforms without a Command key, undoes the
             // removal; landPending lets the undone state reach the engine.
             w.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
             landPending (w);
         },
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = w.getEngine().state();
        c.act();
        EXPECT_EQ (sent.take().joinIntoString ("\n"), c.expected.joinIntoString ("\n")) << ombrel::SelfCheckAccess::statusLabel (w).getText();
        // Every case, including those that queue nothing, must change the engine's state, compared
        // as JSON text.
        EXPECT_NE (ombrel::workspace::multiLineJson (w.getEngine().state()), ombrel::workspace::multiLineJson (before))
            << "the edit reached the engine";
    }
    EXPECT_TRUE (w.getEngine().state().present[0]) << "the undo brought the gate back";
}

TEST (WorkspaceUsage, TheTickSummarisesAMinuteOfAudioOnlyWhileUsageIsShared)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The tick takes its time from this clock, so the test moves it by hand in steps where 60000
    // makes the minute.
    SteppedClock clock;
    SentEvents sent (false, true);
    Workspace workspace (0);
    auto& w = *workspace.w;
    sent.take();

    // Without consent the window does not run, so the minute counts from the consent on.
    for (int i = 0; i < 3; ++i)
    {
        w.timerCallback (MainComponent::tickTimer);
        clock.now += 30000.0;
    }
    EXPECT_EQ (ombrel::WorkspaceTestAccess::summaryWindow (w).start, 0.0);

    sent.analytics.setConsent (true);
    const auto consentAt = clock.now;
    // The first tick after consent starts the window at the current clock time.
    w.timerCallback (MainComponent::tickTimer);
    EXPECT_EQ (ombrel::WorkspaceTestAccess::summaryWindow (w).start, consentAt);

    // 59999 is one short of the minute, so no summary is sent yet; at exactly 60000 the summary
    // goes out and the next window starts from then.
    clock.now = consentAt + 59999.0;
    w.timerCallback (MainComponent::tickTimer);
    EXPECT_TRUE (sent.take().isEmpty());

    // The device never plays, so its load stays at zero and nothing clips.
    clock.now = consentAt + 60000.0;
    w.timerCallback (MainComponent::tickTimer);
    EXPECT_EQ (sent.take().joinIntoString ("\n"), "audio_runtime_summary buffer=256 sample_rate=48000 dsp_bucket=0_24 overload_bucket=0");
    EXPECT_EQ (ombrel::WorkspaceTestAccess::summaryWindow (w).start, consentAt + 60000.0) << "the next window starts";

    // Once consent is withdrawn, the next tick resets the window start to 0.
    sent.analytics.setConsent (false);
    w.timerCallback (MainComponent::tickTimer);
    EXPECT_EQ (ombrel::WorkspaceTestAccess::summaryWindow (w).start, 0.0);
}

} // namespace workspaceUsageTest
