#include "Tone3000BrowserSession.h"
#include "Tone3000Client.h"

#include "platform/WebViewData.h"

namespace ombrel
{
void clearTone3000Account (std::function<void (bool)> completion)
{
    Tone3000Client::forgetRememberedAccount();
    clearTone3000WebsiteData ([completion = std::move (completion)] (bool removed)
    {
        if (completion)
            completion (removed);
    });
}

void clearTone3000WebsiteData (std::function<void (bool)> completion)
{
    // The site's cookies live in the web view's own process, which ends with the embedded browser;
    // what that process wrote to disk lives in the sign-in page's data folder. The answer comes later,
    // as the clearer's callers expect of every clearer.
    const bool removed = platform::clearWebViewDataFolder().wasOk();
    juce::MessageManager::callAsync ([completion = std::move (completion), removed]
    {
        if (completion)
            completion (removed);
    });
}
} // namespace ombrel
