#include <gtest/gtest.h>

#include "app/InstrumentPicker.h"
#include "app/MainComponent.h"
#include "app/OmbrelApplication.h"
#include "model/EditionWindow.h"
#include "model/ProductBranding.h"
#include "model/ThemeColour.h"
#include "panels/PanelTestSupport.h"
#include "platform/WebViewData.h"
#include "services/KeyringNotice.h"
#include "services/SoundLibraryPanel.h"
#include "services/UsageAnalytics.h"
#include "TestDevices.h"
#include "WindowTestSupport.h"
#include "tone3000/Tone3000PanelAccess.h"
#include "WorkspaceTestSupport.h"

namespace windowGateTest
{
using namespace korvane::test;
using namespace korvane::test::window;

juce::Button& buttonReading (juce::Component& parent, const juce::String& text)
{
    auto* button = findButton (parent, text);
    if (button == nullptr)
        throw std::runtime_error (("no button " + text).toStdString());
    return *button;
}

/** Clicks a button once it is showing: the library panel shows its buttons as the service answers. */
void clickWhenShown (juce::Component& parent, const juce::String& text)
{
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        auto* b = findButton (parent, text);
        return b != nullptr && b->isShowing() && b->isEnabled();
    }, 60000)) << text;
    OnScreen::click (buttonReading (parent, text));
}

/** Every event the window's analytics uploaded so far, as "name:value of the first property". */
juce::StringArray uploadedEvents (const Service& service)
{
    juce::StringArray names;
    for (const auto& request : service.stub.requests())
    {
        if (request["path"].toString() != eventsPath)
            continue;
        const auto body = juce::JSON::parse (ServiceStub::bodyOf (request).toString());
        for (const auto& event : *body["events"].getArray())
        {
            auto* props = event["props"].getDynamicObject();
            const auto first = props != nullptr && ! props->getProperties().isEmpty() ? props->getProperties().getValueAt (0).toString() : juce::String();
            names.add (event["name"].toString() + ":" + first);
        }
    }
    return names;
}

/** Uploads what the analytics queued and waits until the peer has it. */
juce::StringArray flushEvents (const Service& service)
{
    auto* analytics = ombrel::UsageAnalytics::active;
    if (analytics == nullptr)
        return {};
    // The window also uploads on its own timer; a flush while that upload is out does nothing, so the queue is
    // sent once nothing is out, and read once it is empty and its upload answered.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! analytics->snapshot().uploading; }, 10000));
    analytics->flush();
    EXPECT_TRUE (pumpMessagesUntil ([&] {
        const auto state = analytics->snapshot();
        return ! state.uploading && state.queued == 0;
    }, 10000)) << analytics->snapshot().failures << " failed uploads, " << analytics->snapshot().queued << " queued";
    return uploadedEvents (service);
}

//==============================================================================
TEST (WindowGate, TheSignInPageSetsTheWindowTo1120x800AndItCannotShrink)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    Service service;
    Gate gate (service);
    auto& window = gate.window;

    EXPECT_EQ (window.getName(), "quillbeck korvane");
    ASSERT_NE (contentOf<ombrel::AccountLoginPanel> (window), nullptr);
    EXPECT_EQ (window.getContentComponent()->getBounds().getWidth(), 1120);
    EXPECT_EQ (window.getContentComponent()->getBounds().getHeight(), 800);
    EXPECT_EQ (window.getWidth(), 1120);
    EXPECT_EQ (window.getHeight(), 800);

    // Dragging the window's edge goes through its constrainer.
    window.setBoundsConstrained ({ 10, 10, 700, 500 });
    EXPECT_EQ (window.getWidth(), 1120);
    EXPECT_EQ (window.getHeight(), 800);
    EXPECT_TRUE (ombrel::nativeWindowHasProductTheme (window));

    // With no saved session the page settles on signed out and waits for the player.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.getAccount()->getState().status == acc::Status::signedOut
                                                && service.requestsTo (mePath) == 0; }, 5000));
    snapshotToPng (window, snapshotFolder().getChildFile ("window-sign-in.png"));
    EXPECT_FALSE (window.isSignedIn());
}

TEST (WindowGate, FirstRunSignsInInstallsTheLibraryChoosesBassAndTheNextStartOpensBass)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    Service service;
    ombrel::selectedRigInstrument.store (ombrel::guitar);
    writeAppSettings ({ { "usageAnalyticsConsentV1", "1" } });

    {
        Gate gate (service);
        auto& window = gate.window;
        signInOnThePage (window);

        // Signed in with nothing installed: the library panel, which finds, downloads and opens the sounds.
        ASSERT_TRUE (waitForContent<ombrel::SoundLibraryPanel> (window));
        EXPECT_TRUE (window.isSignedIn());
        auto* library = contentOf<ombrel::SoundLibraryPanel> (window);
        EXPECT_EQ (library->getBounds(), window.getContentComponent()->getParentComponent()->getLocalBounds()
                                             .withTrimmedTop (library->getY()))
            << "the panel takes the window's size";
        clickWhenShown (*library, "Download sounds");
        clickWhenShown (*library, "Open Korvane");
        snapshotToPng (window, snapshotFolder().getChildFile ("window-library.png"));

        // The first run asks for the edition, with no way back.
        ASSERT_TRUE (waitForContent<ombrel::InstrumentPicker> (window, 10000));
        auto* picker = contentOf<ombrel::InstrumentPicker> (window);
        EXPECT_FALSE (buttonReading (*picker, "Cancel").isVisible());
        snapshotToPng (window, snapshotFolder().getChildFile ("window-picker.png"));
        OnScreen::click (buttonReading (*picker, "Bass"));

        ASSERT_TRUE (waitForContent<ombrel::MainComponent> (window, 10000));
        EXPECT_EQ (ombrel::selectedRigInstrument.load(), ombrel::bass);
        EXPECT_EQ (window.getBackgroundColour(), juce::Colour (ombrel::productBranding (ombrel::bass).colours[1]));
        EXPECT_EQ (storedSetting ("instrumentChosen"), "1");
        EXPECT_EQ (storedSetting ("instrument"), "bass");
        EXPECT_EQ (window.getContentComponent()->getWidth(), window.getWidth()) << "the workspace takes the window's size";
        EXPECT_TRUE (ombrel::nativeWindowHasProductTheme (window));
        snapshotToPng (window, snapshotFolder().getChildFile ("window-workspace-bass.png"));

        const auto events = flushEvents (service);
        EXPECT_TRUE (events.contains ("workspace_open:bass")) << events.joinIntoString (", ");
        EXPECT_TRUE (events.contains ("content_action:install_start")) << events.joinIntoString (", ");
        EXPECT_TRUE (events.contains ("content_action:install_complete")) << events.joinIntoString (", ");
        EXPECT_TRUE (events.contains ("feature_open:library")) << events.joinIntoString (", ");
    }

    // The next start restores the session and opens the stored edition without asking. Meanwhile the service
    // lists a newer version of the installed pack: the workspace marks new sounds, and that is reported once.
    service.version = "1.1.0";
    service.serve();
    ombrel::selectedRigInstrument.store (ombrel::guitar);
    {
        Gate gate (service);
        ASSERT_TRUE (waitForContent<ombrel::MainComponent> (gate.window));
        EXPECT_EQ (ombrel::selectedRigInstrument.load(), ombrel::bass);
        auto* workspace = contentOf<ombrel::MainComponent> (gate.window);
        const auto& account = ombrel::SelfCheckAccess::account (*workspace);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return account.newSoundsAvailable(); }, 20000));
        const auto events = flushEvents (service);
        int reported = 0;
        for (const auto& e : events)
            reported += e == "content_action:update_available" ? 1 : 0;
        EXPECT_EQ (reported, 1) << events.joinIntoString (", ");
    }
    service.version = "1.0.0";
    service.serve();

    // A stored edition that is not one of ours leaves the running edition (guitar in a fresh process).
    writeAppSettings ({ { "instrument", "banjo" } });
    ombrel::selectedRigInstrument.store (ombrel::guitar);
    {
        Gate gate (service);
        ASSERT_TRUE (waitForContent<ombrel::MainComponent> (gate.window));
        EXPECT_EQ (ombrel::selectedRigInstrument.load(), ombrel::guitar);
        EXPECT_EQ (storedSetting ("instrument"), "guitar");
    }
}
} // namespace windowGateTest

namespace windowGateTest
{
TEST (WindowGate, ADamagedSettingsFileIsSetAsideAndTheDefaultsUsed)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    Service service;
    const auto settings = settingsFile();
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    OmbrelApplication::takeStartupNotice();

    for (const auto& fixture : damagedSettingsFixtures())
    {
        SCOPED_TRACE (fixture.getFileName());
        ASSERT_TRUE (fixture.copyFileTo (settings));

        {
            Window window (false, true, false, service.services());
            EXPECT_FALSE (settings.exists());
            const auto aside = settings.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.damaged*");
            ASSERT_EQ (aside.size(), 1);
            EXPECT_TRUE (aside[0].hasIdenticalContentTo (fixture));
            EXPECT_TRUE (aside[0].deleteFile());
            ASSERT_NE (window.getSettings(), nullptr);
            EXPECT_FALSE (window.getSettings()->getBoolValue ("instrumentChosen", false)) << "the defaults";
        }

        EXPECT_EQ (OmbrelApplication::takeStartupNotice(), OmbrelApplication::damagedSettingsNotice);
        EXPECT_EQ (OmbrelApplication::takeStartupNotice(), "") << "said once";
        settings.deleteFile();
    }
}
} // namespace windowGateTest

namespace windowGateTest
{

TEST (WindowGate, SignOutClearsConsentAndTONE3000DataAndASignInDuringTheClearingWaitsForIt)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    Service service;
    Returning returning (service, "bass");
    Gate gate (service);
    auto& window = gate.window;
    ASSERT_TRUE (waitForContent<ombrel::MainComponent> (window));
    EXPECT_EQ (storedSetting ("usageAnalyticsConsentV1"), "1");

    // The TONE3000 account the browser would open with, and what its sign-in page left on this machine.
    using Tone3000 = ombrel::Tone3000PanelTestAccess;
    auto tone3000Remembered = [] {
        ombrel::Tone3000Panel probe (false, "app_pub_client", false, ombrel::guitar);
        return Tone3000::signedIn (probe);
    };
    ombrel::Tone3000Viewer viewer;
    viewer.id = "42";
    viewer.username = viewer.displayName = "alice";
    viewer.profileURL = ombrel::tone3000Origin() + "/alice";
    ombrel::Tone3000Client::storeRememberedAccount ({ "access-1", "refresh-1", 1.0e9 }, viewer, {});
    ASSERT_TRUE (tone3000Remembered());
    ASSERT_TRUE (ombrel::platform::prepareWebViewDataFolder().wasOk());
    const auto pageData = ombrel::platform::webViewDataFolder().getChildFile ("cookies.sqlite");
    ASSERT_TRUE (pageData.replaceWithText ("session"));

    // The account's sign-out waits in the keyring, so its final state cannot overtake what is checked here.
    service.store->blockClear = true;
    const auto signedInState = window.getAccount()->getState();
    window.signOut();
    EXPECT_TRUE (window.isSigningOut());
    EXPECT_FALSE (window.isSignedIn());
    ASSERT_NE (contentOf<ombrel::AccountLoginPanel> (window), nullptr);
    EXPECT_EQ (storedSetting ("usageAnalyticsConsentV1"), "0") << "signing out withdraws consent";

    // A signed-in state while the TONE3000 data is still being cleared is held back.
    window.accountStateChanged (signedInState);
    EXPECT_FALSE (window.isSignedIn());
    EXPECT_TRUE (showsText (*window.getContentComponent(), Window::preparingMessage));
    snapshotToPng (window, snapshotFolder().getChildFile ("window-preparing.png"));

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! window.isSigningOut(); }, 5000));
    EXPECT_TRUE (window.isSignedIn()) << "applied once the clearing finished";
    EXPECT_FALSE (pageData.exists()) << "the TONE3000 page's data is gone";
    EXPECT_FALSE (tone3000Remembered()) << "and the TONE3000 account forgotten";

    service.store->open();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! window.isSignedIn(); }, 10000));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return showsText (*window.getContentComponent(), "You have signed out."); }, 5000));
    EXPECT_EQ (window.getWidth(), 1120);
    EXPECT_EQ (window.getHeight(), 800);
}

TEST (WindowGate, TheTourIsOfferedOnce600MsAfterTheWorkspaceOpensUnlessCompletedOrSkipped)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    // "tutorialV1_" + SHA-256 of the user id's UTF-8 bytes in lower-case hex.
    const auto utf8 = korvane::test::service_values::userId.toStdString();
    const auto key = "tutorialV1_" + ombrel::content_crypto::sha256 (juce::MemoryBlock (utf8.data(), utf8.size()));
    ASSERT_EQ (key.length(), 11 + 64);

    for (const char* stored : { "complete", "skip", "" })
    {
        SCOPED_TRACE (stored);
        TempHome home;
        Service service;
        Returning returning (service);
        writeAppSettings ({ { key.toRawUTF8(), stored } });

        // The window's delayed work is held here and run when the test says: "before the offer's moment" is
        // then a fact of the test, not a race with a clock on a busy machine.
        struct Delayed
        {
            int ms;
            std::function<void()> callback;
        };
        std::vector<Delayed> delayed;
        auto services = service.services();
        services.callAfterDelay = [&delayed] (int ms, std::function<void()> f) { delayed.push_back ({ ms, std::move (f) }); };
        auto runDelayed = [&delayed] {
            auto due = std::exchange (delayed, {});
            for (auto& d : due)
            {
                EXPECT_EQ (d.ms, 600);
                d.callback();
            }
        };

        Window window (false, true, false, services);
        window.setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return window.isShowing(); }, 5000));
        ASSERT_TRUE (waitForContent<ombrel::MainComponent> (window));
        EXPECT_EQ (window.tutorialKey(), key);

        // The tour opens in the offer's own callback, so whether it showed is known as soon as the offer ran.
        auto tourShows = [&window] {
            auto* workspace = contentOf<ombrel::MainComponent> (window);
            return workspace != nullptr && toolWindow<ombrel::WelcomeTourDialog> (*workspace, Tool::tour) != nullptr;
        };

        if (juce::String (stored).isNotEmpty())
        {
            EXPECT_TRUE (delayed.empty()) << "no offer for a completed or skipped tour";
            runDelayed();
            EXPECT_FALSE (tourShows());
            EXPECT_EQ (service.requestsTo (onboardingPath), 0);
            continue;
        }

        ASSERT_FALSE (delayed.empty()) << "the opened workspace gets an offer";
        EXPECT_EQ (service.requestsTo (onboardingPath), 0) << "not at once";

        // Switching edition before the offer's moment makes that offer stale; the new workspace gets its own.
        const auto offeredBefore = delayed.size();
        window.loadInstrument (ombrel::acoustic);
        ASSERT_GT (delayed.size(), offeredBefore);
        for (size_t i = 0; i < offeredBefore; ++i)
            delayed[i].callback();
        delayed.erase (delayed.begin(), delayed.begin() + (std::ptrdiff_t) offeredBefore);
        EXPECT_FALSE (tourShows()) << "the stale offer shows nothing";
        runDelayed();
        EXPECT_TRUE (tourShows());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return service.requestsTo (onboardingPath) > 0; }, 10000));
        EXPECT_EQ (service.requestsTo (onboardingPath), 1) << "offered once";
        const auto report = juce::JSON::parse (ServiceStub::bodyOf (acc::lastRequestTo (service.stub, onboardingPath)).toString());
        EXPECT_EQ (report["action"].toString(), "start");

        // Another workspace in the same run does not offer it again.
        window.loadInstrument (ombrel::guitar);
        EXPECT_TRUE (delayed.empty()) << "no second offer";
        EXPECT_FALSE (tourShows());
        EXPECT_EQ (service.requestsTo (onboardingPath), 1);
    }
}

TEST (WindowGate, AnExpiredSessionSignsOutWithItsOwnMessage)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    Service service;
    Returning returning (service);
    Gate gate (service);
    auto& window = gate.window;
    ASSERT_TRUE (waitForContent<ombrel::MainComponent> (window));
    ASSERT_TRUE (window.isSignedIn());

    // The session outlives the opening however long that takes; then the account's clock passes its expiry,
    // and the window's next check signs out.
    const auto expiresAtMs = window.getAccount()->getState().expiresAtMs;
    ASSERT_GT (expiresAtMs, 0);
    acc::AccountClock clock;
    clock.moveTo (expiresAtMs);
    ASSERT_TRUE (waitForContent<ombrel::AccountLoginPanel> (window));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return showsText (*window.getContentComponent(), Window::sessionExpiredMessage); }, 60000));
    EXPECT_FALSE (window.isSignedIn());
    snapshotToPng (window, snapshotFolder().getChildFile ("window-session-expired.png"));
}

/** A desktop without a system keyring: nothing was saved, and a session cannot be kept. */
struct NoKeyring final : ombrel::AccountCredentialStore
{
    juce::Result load (juce::String& text) override
    {
        text = {};
        return juce::Result::ok();
    }
    juce::Result save (const juce::String&) override { return juce::Result::fail (ombrel::sessionNotKeptText); }
    juce::Result clear() override { return juce::Result::ok(); }
};

TEST (WindowGate, TheSessionNotKeptNoticeReachesAWorkspaceThatOpensAfterANewerStateOfTheSession)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    Service service;
    writeAppSettings ({ { "instrumentChosen", "1" }, { "instrument", "guitar" } });
    Window window (false, true, false, service.services (std::make_shared<NoKeyring>()));
    window.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.getAccount()->getState().status == acc::Status::signedOut; }, 20000));

    // Nothing installed: the sign-in leads to the library panel, and the workspace opens only after the download.
    signInOnThePage (window);
    ASSERT_TRUE (waitForContent<ombrel::SoundLibraryPanel> (window));
    const juce::String notice (ombrel::sessionNotKeptText);
    // The sign-in's state carries the notice; a refresh the window starts when it comes to the front may already
    // have replaced it in the account, so the window having taken a signed-in state is what the test waits for.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.isSignedIn(); }, 20000));

    // Meanwhile a profile refresh confirms the session: the account's newest state carries no notice.
    const auto checks = service.requestsTo (mePath);
    window.refreshAccountProfile ({});
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        return service.requestsTo (mePath) > checks && window.getAccount()->getState().message.isEmpty();
    }, 20000));

    auto* library = contentOf<ombrel::SoundLibraryPanel> (window);
    ASSERT_NE (library, nullptr);
    clickWhenShown (*library, "Download sounds");
    clickWhenShown (*library, "Open Korvane");
    ASSERT_TRUE (waitForContent<ombrel::MainComponent> (window));
    auto* workspace = contentOf<ombrel::MainComponent> (window);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (*workspace).getText(), notice);
    EXPECT_NE (ombrel::SelfCheckAccess::statusLabel (*workspace).findColour (juce::Label::textColourId),
               ombrel::productColour (ombrel::MainComponent::errorColour))
        << "a notice, not an error";
}
} // namespace windowGateTest

namespace windowGateTest
{
/** The workspace's device: a test device with two inputs that only plays when the test feeds it. */
juce::String testDeviceSetup()
{
    juce::XmlElement xml ("DEVICESETUP");
    xml.setAttribute ("deviceType", testType);
    xml.setAttribute ("audioOutputDeviceName", testOutput);
    xml.setAttribute ("audioInputDeviceName", interfaceInput);
    xml.setAttribute ("audioDeviceInChans", "11");
    xml.setAttribute ("audioDeviceRate", 48000.0);
    xml.setAttribute ("audioDeviceBufSize", 128);
    return xml.toString();
}

void feed (ombrel::MainComponent& workspace, int blocks)
{
    std::array<std::array<float, 128>, 2> in {}, out {};
    for (int b = 0; b < blocks; ++b)
    {
        const float* inputs[] = { in[0].data(), in[1].data() };
        float* outputs[] = { out[0].data(), out[1].data() };
        workspace.getEngine().audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, 128, {});
    }
}

TEST (WindowGate, ASignedOutStateDuringATakePausesAudioAndWaitsForTheWorkspace)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    TestDevices devices { juce::Array<int> { 128 } };
    Service service;
    Returning returning (service);
    writeSettings (ombrel::guitar, { { "audioDevice", testDeviceSetup() }, { "inputChannel", "1" } });

    // On a device, as a launch would be.
    Window window (false, false, false, service.services());
    ASSERT_TRUE (waitForContent<ombrel::MainComponent> (window));
    juce::Component::SafePointer<ombrel::MainComponent> workspace (contentOf<ombrel::MainComponent> (window));
    landPending (*workspace);
    workspace->startRecording (5);
    feed (*workspace, 20);
    ASSERT_EQ (workspace->recordingCloseHost().recordingCaptureState(), ombrel::DiagnosticCapture::recording);

    // Asked from the menu, the sign-out is refused and the workspace stays as it was.
    window.signOut();
    EXPECT_EQ (window.getContentComponent(), workspace.getComponent());
    EXPECT_TRUE (window.isSignedIn());
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (*workspace).getText(), "Finish recording or loading before signing out.");

    // The service refuses the session at the next check: audio pauses at once and the signed-out state is held.
    service.stub.setRoutes ({ { mePath, ServiceStub::Route::json (401, acc::errorAnswer ("unauthorized")) } });
    window.refreshAccountProfile ({});
    ASSERT_TRUE (pumpMessagesUntil ([&] { feed (*workspace, 1); return window.holdsSignedOutState(); }, 10000));
    EXPECT_FALSE (window.isSignedIn());
    EXPECT_TRUE (ombrel::SelfCheckAccess::account (*workspace).signOutPending());
    EXPECT_FALSE (workspace->getEngine().audioEnabled.load());
    EXPECT_EQ (window.getContentComponent(), workspace.getComponent());

    // Once the take is finished and saved the workspace agrees, and the next tick lets the state through.
    workspace->getEngine().capture.stopRequested.store (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        if (workspace != nullptr)
            feed (*workspace, 1);
        return contentOf<ombrel::AccountLoginPanel> (window) != nullptr;
    }, 10000));
    EXPECT_FALSE (window.holdsSignedOutState());
    EXPECT_EQ (window.getAccount()->getState().status, acc::Status::signedOut);
}
} // namespace windowGateTest
