#pragma once

#include "Tone3000PanelAccess.h"
#include "Tone3000TestSupport.h"

#include "support/ServiceStub.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace korvane::test
{
/** The loopback TONE3000 peer: one HTTPS server whose certificate names the web host, the bare domain
    and a second host that model downloads are redirected to. */
struct Tone3000Peer
{
    static juce::String downloadHost() { return "download." + ombrel::tone3000BareDomain(); }

    ServiceStub stub { { ombrel::tone3000WebHost(), ombrel::tone3000BareDomain(), downloadHost() } };

    ombrel::platform::HttpsClient::Options options() const
    {
        return { stub.caFile().getFullPathName().toStdString(), stub.connectTo() };
    }

    /** The logged requests for a path (without query). */
    std::vector<juce::var> requestsFor (const juce::String& path) const
    {
        std::vector<juce::var> found;
        for (const auto& r : stub.requests())
            if (r["path"].toString() == path)
                found.push_back (r);
        return found;
    }

    static juce::String authorization (const juce::var& request)
    {
        bool present = false;
        const auto value = ServiceStub::headerOf (request, "Authorization", &present);
        return present ? value : juce::String ("<none>");
    }

    /** The form fields of a logged request body, in order. */
    static juce::StringPairArray formOf (const juce::var& request)
    {
        const auto body = ServiceStub::bodyOf (request).toString();
        const juce::URL parsed ("https://x.example/?" + body);
        juce::StringPairArray fields;
        for (int i = 0; i < parsed.getParameterNames().size(); ++i)
            fields.set (parsed.getParameterNames()[i], parsed.getParameterValues()[i]);
        return fields;
    }
};

/** What a client delivers to its listener, in order of arrival on the message thread, one short line
    each: "callback", "signed in <username>", "sign-in done", "page <rows>/<pages>", "creator <username>",
    "tone <id> <compatible models>", "model <file name>", "failed <status>: <message>". */
struct ClientResults : ombrel::Tone3000Client::Listener
{
    juce::StringArray events;
    ombrel::Tone3000Client::ToneDetail tone;
    juce::File model;

    void signInCallbackArrived() override { events.add ("callback"); }
    void accountSignedIn (const ombrel::Tone3000Viewer& viewer, const juce::Image&) override { events.add ("signed in " + viewer.username); }
    void signInCompleted() override { events.add ("sign-in done"); }
    void catalogPageArrived (const juce::Array<juce::var>& rows, int pages) override
    {
        events.add ("page " + juce::String (rows.size()) + "/" + juce::String (pages));
    }
    void creatorProfileArrived (const juce::var& creator, const juce::Image&) override { events.add ("creator " + creator["username"].toString()); }
    void toneArrived (const ombrel::Tone3000Client::ToneDetail& detail, bool) override
    {
        tone = detail;
        events.add ("tone " + detail.record["id"].toString() + " " + juce::String (detail.compatible.size()));
    }
    void modelReady (const juce::File& file, const juce::String&) override
    {
        model = file;
        events.add ("model " + file.getFileName());
    }
    void operationFailed (const juce::String& message, int status) override { events.add ("failed " + juce::String (status) + ": " + message); }
};

/** A panel talking to its own loopback peer, in a home of its own, with no remembered account before
    or after. Its timer is stopped so only the test starts operations. */
struct Tone3000PanelFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
    Tone3000Peer peer;
    std::unique_ptr<ombrel::Tone3000Panel> panel;

    void SetUp() override
    {
        ombrel::Tone3000Client::forgetRememberedAccount();
        ASSERT_TRUE (peer.stub.running());
        makePanel (false);
    }
    void TearDown() override
    {
        panel.reset();
        ombrel::Tone3000Client::forgetRememberedAccount();
    }

    virtual void makePanel (bool ir)
    {
        panel = std::make_unique<ombrel::Tone3000Panel> (ir, "app_pub_client", false, ombrel::guitar, peer.options());
        ombrel::Tone3000PanelTestAccess::stopTimer (*panel);
        // These tests follow the sign-in through the default browser; the web view has a test of its own.
        panel->embeddedBrowserFactory = [] (ombrel::Tone3000Panel&, uint64_t, const juce::WebBrowserComponent::Options&)
        { return std::unique_ptr<ombrel::Tone3000Panel::EmbeddedBrowser>(); };
    }

    /** Pumps the message thread until the operation has ended and its thread is gone. */
    bool waitUntilIdle (int ms = 15000)
    {
        return pumpMessagesUntil ([this]
        { return ! ombrel::Tone3000PanelTestAccess::busy (*panel) && ! ombrel::Tone3000PanelTestAccess::client (*panel).isWorking(); }, ms);
    }
};

/** The token endpoint's answer: a bearer session with this access token. */
inline ServiceStub::Route tokenReply (const juce::String& access, const juce::String& expiresIn = "3600")
{
    return ServiceStub::Route::json (200, R"({"access_token":")" + access + R"(","refresh_token":"refresh-)" + access
                                              + R"(","token_type":"Bearer","expires_in":)" + expiresIn + "}");
}

/** The user endpoint's answer for the verified user "alice", with an avatar address when given. */
inline ServiceStub::Route userReply (const juce::String& avatar = {})
{
    return ServiceStub::Route::json (200, withTone3000Hosts (R"({"id":42,"username":"alice","is_verified":true,"url":"ORIGIN/alice")"
                                                             + (avatar.isEmpty() ? juce::String() : R"(,"avatar_url":")" + avatar + "\"")
                                                             + "}"));
}

inline ServiceStub::Route redirectTo (const juce::String& location)
{
    return ServiceStub::Route::json (302, "{}").header ("Location", location);
}

inline ServiceStub::Route text (int status, const juce::String& body)
{
    return ServiceStub::Route::bytes (status, "application/octet-stream", juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()));
}
} // namespace korvane::test
