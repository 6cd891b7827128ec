#include "Tone3000Panel.h"

#include "platform/WebViewChild.h"
#include "platform/WebViewData.h"

namespace juce
{
// The framework's entry point of its web view process, in its web view module.
int juce_gtkWebkitMain (int argc, const char* argv[]);
} // namespace juce

namespace ombrel
{
namespace
{
/** Whether the system's web engine can be loaded. The engine starts threads of its own as it loads
    and the framework unloads it again at shutdown, pulling the code from under those threads: the
    handles opened here are never closed, which keeps it loaded for the life of the process. */
bool webEngineLoaded()
{
    static const bool loaded = []
    {
        auto* gtk = new juce::DynamicLibrary();
        auto* webkit = new juce::DynamicLibrary();
        return gtk->open ("libgtk-3.so") && webkit->open ("libwebkit2gtk-4.0.so");
    }();
    return loaded;
}
} // namespace

Tone3000Panel::Navigation Tone3000Panel::navigationDecision (const juce::String& url, bool newWindow, bool liveSignIn,
                                                             bool currentOperation, const juce::String& redirectUri)
{
    // A stale page, or one outside a running sign-in, cannot continue anywhere.
    if (! liveSignIn || ! currentOperation)
        return Navigation::refuse;

    // The loopback callback is the sign-in's answer: whether its state is valid or not, it never loads,
    // so nothing in the page ever connects to the listener.
    if (redirectUri.isNotEmpty() && url.startsWith (redirectUri + "?"))
        return Navigation::handToSignIn;

    if (url == "about:blank")
        return newWindow ? Navigation::refuse : Navigation::load;

    const bool secure = url.startsWithIgnoreCase ("https://") && url.length() > 8;
    return secure ? Navigation::load : Navigation::refuse;
}

//==============================================================================
Tone3000Panel::EmbeddedBrowser::EmbeddedBrowser (Tone3000Panel& ownerToUse, uint64_t id,
                                                 const juce::WebBrowserComponent::Options& options)
    : juce::WebBrowserComponent (options), owner (ownerToUse), operationId (id)
{
    webEngineLoaded();
}

Tone3000Panel::EmbeddedBrowser::~EmbeddedBrowser() = default;

int Tone3000Panel::EmbeddedBrowser::runChildProcess (int argc, const char* argv[])
{
    // Its data and cache folders point into the page's own folder before the web engine starts, so
    // the engine writes nothing into the folders the user's other programs share. The engine runs under
    // a supervisor, so that a slow or dead engine never blocks the application's message thread.
    if (! platform::confineWebViewChild())
        return 1;
    return platform::runSupervisedWebViewChild (argc, argv, juce::juce_gtkWebkitMain);
}

bool Tone3000Panel::EmbeddedBrowser::current() const
{
    return operationId == owner.client.currentGeneration();
}

bool Tone3000Panel::EmbeddedBrowser::pageAboutToLoad (const juce::String& url)
{
    const bool live = owner.browserShown && owner.busy && owner.operationKind == 1;
    switch (navigationDecision (url, false, live, current(), owner.client.redirectUri()))
    {
        case Navigation::load: loads.started(); return true;
        case Navigation::handToSignIn: owner.receiveBrowserCallback (url); return false;
        case Navigation::refuse: return false;
    }
    return false;
}

void Tone3000Panel::EmbeddedBrowser::pageFinishedLoading (const juce::String& url)
{
    // The blank page a web view starts on is not the sign-in page, nor is the end of a load that failed.
    if (loads.finishedShowsPage (url))
        owner.browserFinished (operationId);
}

bool Tone3000Panel::EmbeddedBrowser::pageLoadHadNetworkError (const juce::String&)
{
    loads.failed();
    owner.browserFailed (operationId);
    return false; // the panel shows its own message instead of the web view's error page
}

void Tone3000Panel::EmbeddedBrowser::newWindowAttemptingToLoad (const juce::String& url)
{
    const bool live = owner.browserShown && owner.busy && owner.operationKind == 1;
    switch (navigationDecision (url, true, live, current(), owner.client.redirectUri()))
    {
        case Navigation::load: goToURL (url); break; // never a second window
        case Navigation::handToSignIn: owner.receiveBrowserCallback (url); break;
        case Navigation::refuse: break;
    }
}

//==============================================================================
std::unique_ptr<Tone3000Panel::EmbeddedBrowser> Tone3000Panel::createEmbeddedBrowser (Tone3000Panel& owner, uint64_t id,
                                                                                      const juce::WebBrowserComponent::Options& options)
{
    // The framework loads the web engine by these names when the view is made and, without them, makes
    // a view that never shows anything: the page would then wait for ever instead of opening elsewhere.
    const bool engineInstalled = webEngineLoaded();
    // The page's website data stays in a folder of its own (the web view's process points its data
    // folders there); when that folder is refused, the page's data must not land elsewhere.
    if (! engineInstalled || platform::prepareWebViewDataFolder().failed())
        return {};
    return std::make_unique<EmbeddedBrowser> (owner, id, options);
}

void Tone3000Panel::openCatalog (const juce::URL& page)
{
    authorizationURL = page.toString (true);

    // JUCE 7 has no native-integration switch on Linux: it is simply never enabled.
    const auto options = juce::WebBrowserComponent::Options().withKeepPageLoadedWhenBrowserIsHidden();
    std::unique_ptr<EmbeddedBrowser> created;
    if (juce::WebBrowserComponent::areOptionsSupported (options) && embeddedBrowserFactory)
        created = embeddedBrowserFactory (*this, client.currentGeneration(), options);
    if (created == nullptr)
    {
        openAuthorizationInBrowser ({});
        return;
    }

    browser = std::move (created);
    addChildComponent (*browser);
    browserShown = true;
    browserPageLoaded = false;
    signInStatus.message.clear();
    resized();
    repaint();
    browser->goToURL (authorizationURL);
}

void Tone3000Panel::showEmbeddedBrowser (bool shown)
{
    browserShown = shown;
    if (shown)
    {
        browserPageLoaded = false;
        signInStatus.message.clear();
    }
    resized();
    repaint();
}

bool Tone3000Panel::acceptsBrowserEvent (uint64_t id) const
{
    return browserShown && busy && operationKind == 1 && id == client.currentGeneration();
}

void Tone3000Panel::browserFinished (uint64_t id)
{
    if (! acceptsBrowserEvent (id))
        return;
    browserPageLoaded = true;
    signInStatus.message.clear();
    resized();
    repaint();
}

void Tone3000Panel::browserFailed (uint64_t id)
{
    if (! acceptsBrowserEvent (id))
        return;
    browserPageLoaded = false;
    signInStatus.loading = false;
    signInStatus.message = "The sign-in page could not load. Open in browser to continue, or cancel and reconnect.";
    showStatus ({}, false);
    updateControls();
}
} // namespace ombrel
