#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The values the TONE3000 browser accepts from the community service and the few it sends back,
    with the pure checks that judge them. Nothing here touches a window or the network, and every
    function may run on any thread. */
namespace ombrel
{
/** "https://" + the service's web host, without port, path or trailing "/". Every TONE3000 URL is
    this origin followed by a path. A build setting (KORVANE_TONE3000_ORIGIN). */
const juce::String& tone3000Origin();

/** The web host of the origin (the service's domain under its "www" label). */
const juce::String& tone3000WebHost();

/** The web host without its first label. */
const juce::String& tone3000BareDomain();

/** The first characters of every client secret the service issues. A text starting with them is
    never taken as a public client ID. A build setting (KORVANE_TONE3000_SECRET_PREFIX). */
const juce::String& tone3000ClientSecretPrefix();

/** The application's own public client ID: a public identifier, not a secret. The workspace falls
    back to it when the settings hold none. A build setting (KORVANE_TONE3000_CLIENT_ID). */
const juce::String& tone3000BuiltInClientID();

/** The signed-in TONE3000 user. */
struct Tone3000Viewer
{
    juce::String id;           // lower case: a positive decimal number or a UUID
    juce::String username;
    juce::String displayName;
    juce::String profileURL;   // exactly the origin + "/" + username
    juce::String avatarURL;    // empty unless safeAvatarURL accepted it
    juce::String bio;
    bool verified = false;

    /** Reads the answer of the user endpoint. On rejection returns nothing and, when `reason` is
        not null, writes the reason code into it (it is emptied first). Never throws. */
    static std::optional<Tone3000Viewer> parse (const juce::var& reply, juce::String* reason);

    /** A one-line summary of the reply's field types, for error messages. */
    static juce::String responseShape (const juce::var& reply);

    /** Whether an avatar URL may be fetched: https on an ordinary public host name, port 443 only,
        no user information, no fragment. */
    static bool safeAvatarURL (const juce::URL& url);

    /** The viewer in the shape of a creator record of the catalogue. */
    juce::var publicProfile() const;
};

/** The bearer session. The expiry is on the process's millisecond counter
    (juce::Time::getMillisecondCounterHiRes), so a session means nothing after a restart and is never
    written to disk. */
struct Tone3000Session
{
    juce::String accessToken;
    juce::String refreshToken;
    double expiry = 0.0;

    /** Reads a token reply. Returns false, leaving the session unchanged, when the reply is refused. */
    bool accept (const juce::var& reply, double nowMs);

    /** Whether the access token must be refreshed before use: in its last 30 seconds, when it is
        empty, or when the clock reading is not finite. */
    bool needsRefresh (double nowMs) const;
};
} // namespace ombrel
