#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "app/WindowTestSupport.h"

using namespace korvane::test;
using namespace korvane::test::window;

namespace
{
/** Only the private session bus that keyring-session.sh started, never the keyring of whoever runs the tests. */
bool onThePrivateBus()
{
    const auto home = juce::SystemStats::getEnvironmentVariable ("KORVANE_KEYRING_HOME", {});
    const auto bus = juce::SystemStats::getEnvironmentVariable ("DBUS_SESSION_BUS_ADDRESS", {});
    return home.isNotEmpty() && bus.contains (juce::File (home).getParentDirectory().getFullPathName());
}
} // namespace

// The window as a launch builds it, with the session kept by the desktop's Secret Service: a sign-in survives
// the window, the next start opens the workspace from the keyring alone, and signing out removes it there.
TEST (WindowKeyringTest, TheSessionLivesInTheSystemKeyringAcrossStartsAndSignOutRemovesIt)
{
    ASSERT_TRUE (onThePrivateBus()) << "run through tests/keyring/keyring-session.sh (see tests/keyring/CMakeLists.txt)";
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    Service service;
    service.installLibrary();
    writeAppSettings ({ { "instrumentChosen", "1" }, { "instrument", "acoustic" } });
    const auto keyring = ombrel::AccountCredentialStore::createDefault();
    ASSERT_TRUE (keyring->clear().wasOk());

    {
        Window window (false, true, false, service.services (keyring));
        window.setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return window.getAccount()->getState().status == acc::Status::signedOut; }, 20000));
        signInOnThePage (window);
        ASSERT_TRUE (waitForContent<ombrel::MainComponent> (window));
    }

    juce::String saved;
    ASSERT_TRUE (keyring->load (saved).wasOk());
    EXPECT_TRUE (saved.contains (korvane::test::service_values::userId)) << "the session is in the keyring";

    Window window (false, true, false, service.services (keyring));
    ASSERT_TRUE (waitForContent<ombrel::MainComponent> (window));
    EXPECT_EQ (ombrel::selectedRigInstrument.load(), ombrel::acoustic);

    window.signOut();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.getAccount()->getState().status == acc::Status::signedOut; }, 20000));
    ASSERT_TRUE (keyring->load (saved).wasOk());
    EXPECT_TRUE (saved.isEmpty()) << "signing out removes the saved session";
}
