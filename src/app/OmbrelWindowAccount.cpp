#include "app/OmbrelApplication.h"

#include "app/MainComponent.h"
#include "services/AccountLoginPanel.h"
#include "services/AppGuidance.h"
#include "services/ContentCrypto.h"
#include "services/KeyringNotice.h"
#include "services/UsageAnalytics.h"
#include "tone3000/Tone3000BrowserSession.h"

namespace ombrel
{
bool OmbrelApplication::Window::countsAsSignedIn (const QuillbeckAccount::State& state)
{
    return (state.status == QuillbeckAccountStatus::signedIn || state.status == QuillbeckAccountStatus::offline)
        && state.user.emailVerified && state.user.id.isNotEmpty() && QuillbeckAccount::nowMs() < state.expiresAtMs;
}

bool OmbrelApplication::Window::accountReady() const
{
    return automated || (account != nullptr && countsAsSignedIn (account->getState()));
}

void OmbrelApplication::Window::passAccountUser (MainComponent& ws, const QuillbeckAccount::State& state)
{
    const bool offline = state.status == QuillbeckAccountStatus::offline;
    const auto expiresIso = juce::Time (state.expiresAtMs).toISO8601 (true);
    const auto message = state.status == QuillbeckAccountStatus::signedIn ? state.message : juce::String();
    // A sign-in that the desktop cannot keep is information, not an error. A newer state of the session (a profile
    // refresh) may have replaced it before the workspace opened: it is still said, once.
    const bool notice = message == sessionNotKeptText;
    if (std::exchange (sessionNoticePending, false) && ! notice)
        ws.setMessage (sessionNotKeptText, false);
    ws.setAccountUser (state.user, offline, expiresIso, notice ? juce::String() : message);
    if (notice)
        ws.setMessage (message, false);
}

bool OmbrelApplication::Window::workspaceLetsGo()
{
    auto* ws = workspace();
    if (ws == nullptr)
        return true;

    // Held from here on: the workspace keeps audio paused until it has let go.
    ws->setSignOutPending (true);
    ws->getEngine().audioEnabled.store (false, std::memory_order_release);
    return ws->prepareForAccountSignOut();
}

void OmbrelApplication::Window::accountStateChanged (const QuillbeckAccount::State& state)
{
    if (countsAsSignedIn (state))
    {
        heldSignedOutState.reset();
        acceptedExpiryMs = state.expiresAtMs;

        if (signingOut)
        {
            // The TONE3000 data of the previous user is still being cleared: this state waits for that.
            stateHeldDuringSignOut = state;
            if (auto* login = dynamic_cast<AccountLoginPanel*> (getContentComponent()))
            {
                QuillbeckAccount::State preparing;
                preparing.status = QuillbeckAccountStatus::busy;
                preparing.message = preparingMessage;
                login->setAccountState (preparing);
            }
            return;
        }

        if (! signedIn)
        {
            signedIn = true;
            if (analytics != nullptr)
                analytics->setAuthenticated (true);
            if (guidance != nullptr)
                guidance->setAuthenticated (true);
            sessionExpired = false;
            // The workspace opens once the library says whether it is installed.
            if (soundContent != nullptr)
                soundContent->restoreInstalled();
        }

        if (auto* ws = workspace())
            passAccountUser (*ws, state);
        else if (state.message == sessionNotKeptText)
            sessionNoticePending = true;
        return;
    }

    sessionNoticePending = false;

    // The account may notice the expiry before the window's own check does (a profile refresh that
    // ends the session): a sign-out after the accepted session's expiry is still the expiry's.
    if (state.status == QuillbeckAccountStatus::signedOut && acceptedExpiryMs > 0
        && QuillbeckAccount::nowMs() >= acceptedExpiryMs)
        sessionExpired = true;

    if (signedIn && analytics != nullptr)
        analytics->logout(); // withdraws consent too, which the consent callback stores
    if (guidance != nullptr)
        guidance->setAuthenticated (false);
    signedIn = false;

    if (workspace() != nullptr && ! workspaceLetsGo())
    {
        heldSignedOutState = state;
        return;
    }

    if (! showsLogin())
        showLogin();

    if (auto* login = dynamic_cast<AccountLoginPanel*> (getContentComponent()))
    {
        auto shown = state;
        if (sessionExpired && state.status == QuillbeckAccountStatus::signedOut)
            shown.message = sessionExpiredMessage;
        login->setAccountState (shown);
    }
}

void OmbrelApplication::Window::signOut()
{
    if (account == nullptr)
        return;

    // The workspace shows its own refusal (a take running, a preset loading, a bank that would not save).
    if (auto* ws = workspace(); ws != nullptr && ! ws->prepareForAccountSignOut())
        return;

    if (analytics != nullptr)
        analytics->logout();
    if (guidance != nullptr)
        guidance->setAuthenticated (false);

    contentInstallStarted = false;
    contentUpdateReported = false;
    clearContentComponent();

    signingOut = true;
    stateHeldDuringSignOut.reset();
    signedIn = false;
    sessionNoticePending = false;
    acceptedExpiryMs = 0;

    if (soundContent != nullptr)
        soundContent->cancel();
    showLogin();
    account->logout();

    juce::Component::SafePointer<Window> self (this);
    clearTone3000Account ([self] (bool) {
        if (self != nullptr)
            self->finishSignOut();
    });
}

void OmbrelApplication::Window::finishSignOut()
{
    signingOut = false;

    if (stateHeldDuringSignOut.has_value())
    {
        auto state = std::move (*stateHeldDuringSignOut);
        stateHeldDuringSignOut.reset();
        accountStateChanged (state);
    }
}

void OmbrelApplication::Window::refreshAccountProfile (const juce::String& cursor)
{
    if (account == nullptr || ! signedIn)
        return;

    lastProfileRefreshMs = juce::Time::getMillisecondCounterHiRes();

    if (auto* ws = workspace())
        ws->beginAccountProfileRefresh();

    juce::Component::SafePointer<Window> self (this);
    const bool append = cursor.isNotEmpty();
    account->refreshProfile (
        [self, append] (const QuillbeckAccountProfile& profile) {
            if (self != nullptr)
                if (auto* ws = self->workspace())
                    ws->setAccountProfile (profile, append);
        },
        cursor);
}

//==============================================================================
juce::String OmbrelApplication::Window::tutorialKey() const
{
    if (account == nullptr)
        return {};

    const auto id = account->getState().user.id;
    if (id.isEmpty())
        return {};

    const auto utf8 = id.toUTF8();
    return "tutorialV1_" + content_crypto::sha256 (juce::MemoryBlock (utf8.getAddress(), utf8.sizeInBytes() - 1));
}

void OmbrelApplication::Window::maybeShowTutorial()
{
    const auto key = tutorialKey();
    auto offerable = [this, key] {
        return ! automated && signedIn && soundContent != nullptr && soundContent->getState().installed
            && settings != nullptr && key.isNotEmpty() && tutorialKey() == key
            && settings->getValue (key).isEmpty() && key != tourOfferedKey;
    };

    if (! offerable() || workspace() == nullptr)
        return;

    const int generation = ++tourOfferGeneration;
    juce::Component::SafePointer<Window> self (this);
    juce::Component::SafePointer<MainComponent> offeredTo (workspace());

    // A moment after the workspace appears, so the tour opens over a settled window; an edition switch or a
    // sign-out in between makes this offer stale.
    callAfterDelay (tourOfferDelayMs, [self, offeredTo, generation, offerable] {
        if (self == nullptr || offeredTo == nullptr || self->workspace() != offeredTo.getComponent()
            || self->tourOfferGeneration != generation || ! offerable())
            return;

        self->tourOfferedKey = self->tutorialKey();
        offeredTo->showWelcomeTour();
    });
}
} // namespace ombrel
