#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "app/WindowTestSupport.h"
#include "model/ThemeColour.h"
#include "selfcheck/SelfCheckAccess.h"
#include "services/KeyringNotice.h"

#include <libsecret/secret.h>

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

/** The system keyring, whose first read waits until the test lets it go: the test sees the restore begin
    before it can end, and so knows when the window's answer to the keyring is in. */
struct HeldKeyring final : ombrel::AccountCredentialStore
{
    juce::Result load (juce::String& text) override
    {
        if (! released.wait (30000))
            return juce::Result::fail ("the test never let the keyring answer");
        return keyring->load (text);
    }
    juce::Result save (const juce::String& text) override { return keyring->save (text); }
    juce::Result clear() override { return keyring->clear(); }

    std::shared_ptr<ombrel::AccountCredentialStore> keyring = ombrel::AccountCredentialStore::createDefault();
    juce::WaitableEvent released { true };
};

/** A window that shows the sign-in page once the restore from the keyring has answered. */
struct Restored
{
    explicit Restored (Service& service) : window (false, true, false, service.services (held))
    {
        window.setVisible (true);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return status() == acc::Status::busy; }, 20000)) << "the restore began";
        held->released.signal();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return status() != acc::Status::busy; }, 20000)) << "the restore ended";
        page = contentOf<ombrel::AccountLoginPanel> (window);
    }

    int status() const { return window.getAccount()->getState().status; }

    std::shared_ptr<HeldKeyring> held = std::make_shared<HeldKeyring>();
    Window window;
    ombrel::AccountLoginPanel* page = nullptr;
};

const juce::String unlockText ("The system keyring could not unlock your saved sign-in. Sign in again to continue. "
                               "Your saved account is unchanged.");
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

// A desktop without any Secret Service has no saved sign-in to fail on: a first start shows the plain sign-in
// page, and a sign-in then says once, as information, that it ends with the program.
TEST (WindowNoSecretServiceTest, AFirstStartShowsThePlainSignInPageAndSaysOnceTheSessionIsNotKept)
{
    ASSERT_TRUE (onThePrivateBus()) << "run through tests/keyring/keyring-session.sh (see tests/keyring/CMakeLists.txt)";
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    Service service;
    service.installLibrary();
    writeAppSettings ({ { "instrumentChosen", "1" }, { "instrument", "guitar" } });

    Restored start (service);
    const auto state = start.window.getAccount()->getState();
    EXPECT_EQ (state.status, acc::Status::signedOut);
    EXPECT_EQ (state.message, "") << "no error for a session that was never saved";
    ASSERT_NE (start.page, nullptr);
    EXPECT_FALSE (showsText (*start.page, unlockText));

    signInOnThePage (start.window);
    ASSERT_TRUE (waitForContent<ombrel::MainComponent> (start.window));
    auto* workspace = contentOf<ombrel::MainComponent> (start.window);
    const juce::String notice (ombrel::sessionNotKeptText);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ombrel::SelfCheckAccess::statusLabel (*workspace).getText() == notice; }, 20000))
        << ombrel::SelfCheckAccess::statusLabel (*workspace).getText();
    EXPECT_NE (ombrel::SelfCheckAccess::statusLabel (*workspace).findColour (juce::Label::textColourId),
               ombrel::productColour (ombrel::MainComponent::errorColour))
        << "a notice, not an error";
}

// A Secret Service that is there but refuses (here: its keyring is locked) keeps the saved sign-in and says so.
TEST (WindowLockedKeyringTest, ALockedKeyringStillSaysItCouldNotUnlockTheSavedSignIn)
{
    ASSERT_TRUE (onThePrivateBus()) << "run through tests/keyring/keyring-session.sh (see tests/keyring/CMakeLists.txt)";
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    Service service;
    service.installLibrary();
    writeAppSettings ({ { "instrumentChosen", "1" }, { "instrument", "guitar" } });

    const auto keyring = ombrel::AccountCredentialStore::createDefault();
    auto saved = acc::savedSession (0);
    saved.expiresAtMs = service.expiresAtMs;
    ASSERT_TRUE (keyring->save (saved.toStoredJSON()).wasOk());

    GError* error = nullptr;
    auto* secrets = secret_service_get_sync (SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_EQ (error, nullptr);
    auto* collection = secret_collection_for_alias_sync (secrets, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_EQ (error, nullptr);
    GList* toLock = g_list_append (nullptr, collection);
    ASSERT_EQ (secret_service_lock_sync (secrets, toLock, nullptr, nullptr, &error), 1);
    ASSERT_EQ (error, nullptr);
    g_list_free (toLock);

    Restored start (service);
    const auto state = start.window.getAccount()->getState();
    EXPECT_EQ (state.status, acc::Status::failed);
    EXPECT_EQ (state.message, unlockText);
    ASSERT_NE (start.page, nullptr);
    EXPECT_TRUE (showsText (*start.page, unlockText));
    EXPECT_TRUE (secret_collection_get_locked (collection)) << "nothing unlocked the keyring";
    g_object_unref (collection);
    g_object_unref (secrets);
}
