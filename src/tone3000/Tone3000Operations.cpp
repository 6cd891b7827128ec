/*
 * Tracks one request operation at a time, identified by a kind number. statusOf maps kinds 2, 3
 * and 4 to the audition, catalogue and detail slots, and every other kind to the sign-in slot.
 * beginOperation sets busy and loading for that kind. finish or failOperation clears both, using
 * the operationKind stored at the start. A 429 reply opens a 30-second window; during it,
 * requestRateLimited reports the block instead of letting a request start.
 */
#include "Tone3000Http.h"
#include "Tone3000Panel.h"

#include <cmath>

namespace ombrel
{
namespace
{
constexpr double rateLimitBlockMs = 30000.0;
} // namespace

//==============================================================================
Tone3000Panel::OperationStatus& Tone3000Panel::statusOf (int kind)
{
    // Kind 1 and any unknown kind fall through to signInStatus.
    switch (kind)
    {
        case 2:  return auditionStatus;
        case 3:  return catalogStatus;
        case 4:  return detailStatus;
        default: return signInStatus;
    }
}

void Tone3000Panel::beginOperation (int kind)
{
    // Cancels any queued timer action, so it cannot start a second operation alongside this one.
    stopTimer();
    pendingAction = 0;
    operationKind = kind;
    busy = true;
    client.beginOperation();

    auto& status = statusOf (kind);
    status.loading = true;
    status.message.clear();

    // A catalogue request also clears the sign-in message while signed in, so a stale sign-in note
    // does not stay on screen.
    if (kind == 3)
    {
        catalogMessage.clear();
        if (signedIn)
            signInStatus.message.clear();
    }
    else if (kind == 1)
    {
        openedInSystemBrowser = false;
    }
    else if (kind == 4)
    {
        detailStatus.message.clear();
    }
    updateControls();
}

void Tone3000Panel::finish (bool keepTryEnabled)
{
    busy = false;
    // Uses the kind stored by beginOperation, so finish must follow a beginOperation.
    statusOf (operationKind).loading = false;
    browserShown = false;
    resized();
    repaint();
    updateControls();
    if (! keepTryEnabled)
        previewButton.setEnabled (false);
}

void Tone3000Panel::signOutInPanel()
{
    signedIn = false;
    viewer.reset();
    viewerAvatar = {};
    connectButton.setButtonText ("Connect account");
    Tone3000Client::forgetRememberedAccount();

    // A refused session is not kept in memory either.
    client.forgetSession();
}

void Tone3000Panel::failOperation (const juce::String& message, int status)
{
    auto& slot = statusOf (operationKind);
    slot.loading = false;
    slot.message = message;
    if (operationKind == 3)
        catalogMessage = message;

    // 401 always signs out; 403 does so only for sign-in (1) and catalogue (3); so do the three
    // session and profile message prefixes.
    if (status == 401 || (status == 403 && (operationKind == 1 || operationKind == 3))
        || message.startsWith ("Session expired.") || message.startsWith ("TONE3000 returned an invalid session.")
        || message.startsWith ("TONE3000 returned an invalid account profile."))
        signOutInPanel();

    // Both the next search and every request are held back 30000 ms from now.
    if (status == 429)
        nextSearchAt = requestBlockedUntil = requestClock() + rateLimitBlockMs;

    busy = false;
    slot.loading = false;
    browserShown = false;
    resized();
    repaint();
    updateControls();
    if (modelBox.getNumItems() == 0)
        previewButton.setEnabled (false);

    // Sign-in and catalogue show their message in their own slot; other kinds pass it to
    // showStatus with the flag set.
    const bool ownScreen = operationKind == 1 || operationKind == 3;
    showStatus (ownScreen ? juce::String() : message, ! ownScreen);
    updateControls();
}

bool Tone3000Panel::requestRateLimited (int kind)
{
    // Returns false when no block is active; true means the caller must not start the request.
    const auto current = requestClock();
    if (current >= requestBlockedUntil)
        return false;

    stopTimer();
    pendingAction = 0;
    operationKind = kind;

    // Rounded up to whole seconds. Example: 12300 ms remaining gives ceil(12.3), which is 13
    // seconds.
    const auto seconds = std::max (1, static_cast<int> (std::ceil ((requestBlockedUntil - current) / 1000.0)));
    const auto text = "Request limit reached. Wait " + juce::String (seconds) + " seconds, then retry.";
    auto& slot = statusOf (kind);
    slot.loading = false;
    slot.message = text;
    if (kind == 3)
        catalogMessage = text;

    const bool ownScreen = kind == 1 || kind == 3;
    showStatus (ownScreen ? juce::String() : text, ! ownScreen);
    updateControls();
    return true;
}

//==============================================================================
void Tone3000Panel::operationFailed (const juce::String& message, int status) { failOperation (message, status); }

// Hides the browser area, then asks the host to raise the window if onBringToFront is set.
void Tone3000Panel::signInCallbackArrived()
{
    browserShown = false;
    resized();
    repaint();
    if (onBringToFront)
        onBringToFront();
}

void Tone3000Panel::accountSignedIn (const Tone3000Viewer& who, const juce::Image& avatar)
{
    viewer = who;
    viewerAvatar = avatar;
    signedIn = true;
    tone3000_detail::recordToneAction ("connected");
    connectButton.setButtonText ("Connect account");
    updateControls();
}

// finish disables the preview button, then queues pendingAction 1 for the timer, which starts 50
// ms later.
void Tone3000Panel::signInCompleted()
{
    finish (false);
    pendingAction = 1;
    startTimer (50);
}
} // namespace ombrel
