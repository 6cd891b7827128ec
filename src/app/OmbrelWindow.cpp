#include "app/OmbrelApplication.h"

#include "app/InstrumentPicker.h"
#include "app/MainComponent.h"
#include "model/EditionWindow.h"
#include "model/Product.h"
#include "model/ProductBranding.h"
#include "services/AccountLoginPanel.h"
#include "services/AppGuidance.h"
#include "services/UsageAnalytics.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
namespace
{
constexpr int smallestWidth = 1120;
constexpr int smallestHeight = 800;
constexpr int largestWidth = 8192;
constexpr int largestHeight = 4320;
// Room left around the window on the display for the desktop's panels and the title bar.
constexpr int displayMarginX = 40;
constexpr int displayMarginY = 55;

const juce::String consentKey ("usageAnalyticsConsentV1");

int clampedEdition (int edition)
{
    return edition >= guitar && edition <= acoustic ? edition : guitar;
}

juce::Colour windowColourOf (int edition)
{
    return juce::Colour (productBranding (clampedEdition (edition)).colours[1]);
}

juce::String editionId (int edition)
{
    return juce::String (std::string (productIdentity (clampedEdition (edition)).id));
}
} // namespace

OmbrelApplication::Window::Window (bool automatedRun, bool deviceFreeRun, bool accountCheck, Services services)
    : juce::DocumentWindow (windowTitle(), windowColourOf (selectedRigInstrument.load (std::memory_order_relaxed)),
                            juce::DocumentWindow::allButtons, false),
      automated (automatedRun),
      deviceFree (deviceFreeRun),
      callAfterDelay (services.callAfterDelay ? std::move (services.callAfterDelay)
                                              : [] (int ms, std::function<void()> f) { juce::Timer::callAfterDelay (ms, std::move (f)); })
{
    useEditionLookByDefault();
    setUsingNativeTitleBar (true);
    juce::Component::SafePointer<Window> self (this);

    if (automated)
    {
        // Self-check runs: no settings, no services, just the one page they look at.
        if (accountCheck)
            setContentOwned (new AccountLoginPanel(), true);
        else
            setContentOwned (new MainComponent (true, deviceFree), true);
    }
    else
    {
        settings = openAppSettings();

        account = services.account ? services.account() : std::make_unique<QuillbeckAccount>();

        analytics = std::make_unique<UsageAnalytics> (account->analyticsRequester());
        analytics->onConsentChanged = [self] (bool consent) {
            if (self != nullptr)
                self->storeSetting (consentKey, consent);
        };
        analytics->setConsent (settings->getBoolValue (consentKey, false));

        guidance = std::make_unique<AppGuidance> (account->guidanceRequester(), juce::String (std::string (appVersion)));
        guidance->setStateCallback ([self] (const AppUpdateState& state) {
            if (self != nullptr)
                if (auto* ws = self->workspace())
                    ws->setAppUpdateState (state);
        });
        guidance->checkForUpdates();

        soundContent = services.soundContent ? services.soundContent (*account) : std::make_unique<SoundContent> (*account);
        soundContent->setStateCallback ([self] (const SoundContent::State& state) {
            if (self != nullptr)
                self->soundStateChanged (state);
        });

        showLogin();

        account->setStateCallback ([self] (const QuillbeckAccount::State& state) {
            if (self != nullptr)
                self->accountStateChanged (state);
        });
        account->beginRestore();
        startTimer (tickMs);
    }

    setResizable (true, false);
    setResizeLimits (smallestWidth, smallestHeight, largestWidth, largestHeight);

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        const auto area = display->userArea;
        const int width = std::max (smallestWidth, std::min (area.getWidth() - displayMarginX, getWidth()));
        const int height = std::max (smallestHeight, std::min (area.getHeight() - displayMarginY, getHeight()));
        centreWithSize (width, height);
    }

    // The window joins the desktop only now, built and sized: on this framework's X11 side, changing the title
    // bar or the resizing of a window already on the desktop brings it to the front, which maps it, so an
    // empty window would show at the screen's corner before the settings were even read.
    addToDesktop();
    applyNativeWindowTheme (*this);

    if (! deviceFree)
        setVisible (true);

    if (auto* login = dynamic_cast<AccountLoginPanel*> (getContentComponent()))
        login->focusUsername();
}

OmbrelApplication::Window::~Window()
{
    stopTimer();
    analytics.reset();
    guidance.reset();

    if (soundContent != nullptr)
        soundContent->cancel();
    if (account != nullptr)
        account->cancel();

    // The workspace saves its banks and closes the audio device while the account and the library still exist.
    clearContentComponent();

    soundContent.reset();
    account.reset();
    settings.reset(); // writes what is not saved yet

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == editionLook.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void OmbrelApplication::Window::useEditionLookByDefault()
{
    auto look = std::make_unique<OmbrelLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (look.get());
    // Fonts find their typeface through the default look and feel, and the typeface cache keeps what it found.
    juce::Typeface::clearTypefaceCache();
    editionLook = std::move (look);
}

void OmbrelApplication::Window::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

//==============================================================================
MainComponent* OmbrelApplication::Window::workspace() const
{
    return dynamic_cast<MainComponent*> (getContentComponent());
}

bool OmbrelApplication::Window::showsLogin() const
{
    return dynamic_cast<AccountLoginPanel*> (getContentComponent()) != nullptr;
}

void OmbrelApplication::Window::setContent (juce::Component* content, bool fitWindow)
{
    // The previous content (a workspace saves its work here) goes before the new one is shown.
    clearContentComponent();
    setContentOwned (content, fitWindow);
}

void OmbrelApplication::Window::storeSetting (const juce::String& key, const juce::var& value)
{
    if (settings == nullptr)
        return;
    settings->setValue (key, value);
    settings->saveIfNeeded();
}

void OmbrelApplication::Window::showLogin()
{
    auto* panel = new AccountLoginPanel();
    juce::Component::SafePointer<Window> self (this);
    panel->onSignIn = [self] (juce::String user, juce::String password) {
        if (self != nullptr && self->account != nullptr)
            self->account->login (std::move (user), std::move (password));
    };
    // The sign-in page has one size; the window takes it.
    setContent (panel, true);
    panel->focusUsername();
}

//==============================================================================
void OmbrelApplication::Window::continueWorkspace()
{
    if (! signedIn)
        return;

    if (settings == nullptr || ! settings->getBoolValue ("instrumentChosen", false))
    {
        chooseInstrument (false);
        return;
    }

    const auto stored = settings->getValue ("instrument");
    for (const auto& identity : productIdentities)
        if (stored == juce::String (std::string (identity.id)))
            selectedRigInstrument.store (clampedEdition (identity.flavor), std::memory_order_relaxed);

    loadInstrument (selectedRigInstrument.load (std::memory_order_relaxed));
}

void OmbrelApplication::Window::chooseInstrument (bool cancellable)
{
    if (! accountReady())
        return;

    const int running = selectedRigInstrument.load (std::memory_order_relaxed);
    auto* picker = new InstrumentPicker (cancellable);
    juce::Component::SafePointer<Window> self (this);
    // The picker is the content: it must not be replaced from inside its own click.
    picker->onPicked = [self] (ProductFlavor edition) {
        juce::MessageManager::callAsync ([self, edition] {
            if (self != nullptr)
                self->loadInstrument (edition);
        });
    };
    picker->onCancelled = [self, running] {
        juce::MessageManager::callAsync ([self, running] {
            if (self != nullptr)
                self->loadInstrument (running);
        });
    };
    setContent (picker, false);
    applyNativeWindowTheme (*this);
}

void OmbrelApplication::Window::loadInstrument (int edition)
{
    if (! accountReady())
        return;

    // Only one workspace exists at a time; the edition changes while there is none.
    clearContentComponent();
    const int chosen = clampedEdition (edition);
    selectedRigInstrument.store (chosen, std::memory_order_relaxed);
    setBackgroundColour (windowColourOf (chosen));

    if (settings != nullptr)
    {
        settings->setValue ("instrumentChosen", true);
        settings->setValue ("instrument", editionId (chosen));
        settings->saveIfNeeded();
    }

    useEditionLookByDefault();
    auto* ws = new MainComponent (automated, deviceFree);
    juce::Component::SafePointer<Window> self (this);
    auto post = [self] (void (Window::*step)()) {
        juce::MessageManager::callAsync ([self, step] {
            if (self != nullptr)
                (self.getComponent()->*step)();
        });
    };

    MainComponent::WindowCallbacks callbacks;
    callbacks.onChooseInstrument = [self] {
        juce::MessageManager::callAsync ([self] {
            if (self != nullptr)
                self->chooseInstrument (true);
        });
    };
    callbacks.onShowSoundLibrary = [post] { post (&Window::showSoundLibrary); };
    callbacks.onSignOut = [post] { post (&Window::signOut); };
    callbacks.onRefreshAccountProfile = [self] (const juce::String& cursor) {
        if (self != nullptr)
            self->refreshAccountProfile (cursor);
    };
    callbacks.onTutorialStep = [self] (const juce::String& step) {
        if (self == nullptr || ! self->signedIn || self->account == nullptr || self->settings == nullptr)
            return;
        const auto key = self->tutorialKey();
        if (key.isNotEmpty() && (step == "complete" || step == "skip"))
            self->storeSetting (key, step);
        if (self->guidance != nullptr)
            self->guidance->tutorialAction (step);
    };
    callbacks.onCheckForUpdates = [self] {
        if (self != nullptr && self->guidance != nullptr)
            self->guidance->checkForUpdates();
    };
    ws->setWindowCallbacks (std::move (callbacks));
    ws->setSoundLibraryUpdateAvailable (soundContent != nullptr && soundContent->getState().hasUpdate());

    if (guidance != nullptr)
        ws->setAppUpdateState (guidance->state());
    if (account != nullptr)
        passAccountUser (*ws, account->getState());

    // The workspace takes the window's size, whatever the sign-in page left.
    setContentOwned (ws, false);
    UsageAnalytics::record ("workspace_open", UsageAnalytics::properties ({ { "instrument", editionId (chosen) } }));
    refreshAccountProfile ({});
    maybeShowTutorial();
    applyNativeWindowTheme (*this);
}

//==============================================================================
void OmbrelApplication::Window::timerCallback()
{
    const bool foreground = juce::Process::isForegroundProcess();
    const bool cameForward = foreground && ! wasForeground;
    wasForeground = foreground;

    if (heldSignedOutState.has_value())
    {
        if (workspace() != nullptr && ! workspaceLetsGo())
            return;

        auto state = std::move (*heldSignedOutState);
        heldSignedOutState.reset();
        accountStateChanged (state);
        return;
    }

    if (! signedIn || account == nullptr)
        return;

    if (cameForward && juce::Time::getMillisecondCounterHiRes() - lastProfileRefreshMs > profileRefreshSpacingMs)
        refreshAccountProfile ({});

    const auto expiresAtMs = account->getState().expiresAtMs;
    if (expiresAtMs > 0 && QuillbeckAccount::nowMs() >= expiresAtMs)
    {
        sessionExpired = true;
        signOut();
    }
}

void OmbrelApplication::Window::focusGained (FocusChangeType)
{
    // The display's focus-in for a newly shown window arrives after the sign-in page asked for its first field,
    // and the framework then gives the focus to the window itself: hand it on, so a player can type at once.
    if (auto* login = dynamic_cast<AccountLoginPanel*> (getContentComponent()))
        login->focusUsername();
}

void OmbrelApplication::Window::activeWindowStatusChanged()
{
    if (isActiveWindow() && signedIn
        && juce::Time::getMillisecondCounterHiRes() - lastProfileRefreshMs > profileRefreshSpacingMs)
        refreshAccountProfile ({});
}
} // namespace ombrel
