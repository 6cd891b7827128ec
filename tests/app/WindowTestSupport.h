#pragma once

#include <gtest/gtest.h>

#include "app/OmbrelApplication.h"
#include "panels/PanelTestSupport.h"
#include "services/AccountLoginPanel.h"
#include "services/ContentCrypto.h"
#include "services/SoundContentTestSupport.h"

/** The main window on the loopback service: the peer's routes, the window's service seam, the app-wide settings
    and finding the pages the window shows. */
namespace korvane::test::window
{
using ombrel::OmbrelApplication;
using Window = ombrel::OmbrelApplication::Window;
namespace acc = korvane::test::account;
namespace snd = korvane::test::sound_service;

inline const juce::String loginPath ("/api/v1/native/auth/login");
inline const juce::String mePath ("/api/v1/native/auth/me");
inline const juce::String eventsPath ("/api/v1/native/analytics/events");
inline const juce::String onboardingPath ("/api/v1/native/onboarding");

/** The maker's service on the loopback peer: sign-in, the session check and a listing of one pack signed with
    a key made for this run, plus the library folder and the saved session of one machine. */
struct Service
{
    ServiceStub stub;
    sound_fixtures::TestSigner signer;
    TempFolder folder;
    std::shared_ptr<acc::LatchStore> store = std::make_shared<acc::LatchStore>();
    juce::MemoryBlock pack = snd::goodPack();
    juce::String version = "1.0.0"; ///< the listed pack's version
    juce::int64 expiresAtMs = juce::Time::currentTimeMillis() + 7 * acc::dayMs;

    Service() { serve(); }

    juce::String userAnswer() const { return R"("user":)" + acc::userJson() + R"(,"expiresAt":")" + acc::isoDate (expiresAtMs) + "\""; }

    juce::var listing() const
    {
        return sound_fixtures::envelopeFor (sound_fixtures::payloadObject (juce::Time::currentTimeMillis(),
                                                                           { snd::listedPack ("core", version, pack) }),
                                            signer, snd::testKeyId);
    }

    void serve()
    {
        stub.setRoutes ({
            { loginPath, ServiceStub::Route::json (200, R"({"token":")" + korvane::test::service_values::token43 + "\"," + userAnswer() + "}") },
            { mePath, ServiceStub::Route::json (200, "{" + userAnswer() + "}") },
            { "/api/v1/native/auth/logout", ServiceStub::Route::json (200, "{}") },
            { eventsPath, ServiceStub::Route::eventsAccepted() },
            { snd::manifestPath, ServiceStub::Route::json (200, ombrel::Json::toText (listing())) },
            { snd::downloadPath ("core", version), ServiceStub::Route::bytes (200, "application/octet-stream", pack) },
        });
    }

    ombrel::SoundContent::Options options() const
    {
        return { folder.path().getChildFile ("Sound Library"), signer.publicKeyHex(), snd::testKeyId, {} };
    }

    /** The real account and sound library on the peer; the account keeps its session in `keyring` when given,
        else in the store in memory. */
    Window::Services services (std::shared_ptr<ombrel::AccountCredentialStore> keyring = {})
    {
        std::shared_ptr<ombrel::AccountCredentialStore> kept = keyring;
        if (kept == nullptr)
            kept = store;
        Window::Services services;
        services.account = [this, kept] { return std::make_unique<ombrel::QuillbeckAccount> (kept, acc::peerRequests (stub)); };
        services.soundContent = [this] (ombrel::QuillbeckAccount& account) {
            return std::make_unique<ombrel::SoundContent> (account, options());
        };
        return services;
    }

    /** Leaves a session that the next start restores, as a sign-in on this machine would have. */
    void rememberSession()
    {
        auto session = acc::savedSession (0);
        session.expiresAtMs = expiresAtMs;
        store->save (session.toStoredJSON());
    }

    /** Leaves the pack installed, as a download on this machine would have. */
    void installLibrary() const
    {
        const auto folderPath = options().cacheDirectory;
        folderPath.createDirectory();
        const auto sha = ombrel::content_crypto::sha256 (pack);
        folderPath.getChildFile (sha + ".qbpack").replaceWithData (pack.getData(), pack.getSize());
        folderPath.getChildFile ("current.json")
            .replaceWithText (ombrel::Json::toText (sound_fixtures::object ({ { "packId", "core" }, { "sha256", sha }, { "envelope", listing() } })));
    }

    int requestsTo (const juce::String& path) const { return acc::requestsTo (stub, path); }
};

inline juce::File settingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("OmbrelDeru/OmbrelDeru.settings");
}

/** Writes the app-wide settings before the window reads them. */
inline void writeAppSettings (std::initializer_list<std::pair<const char*, juce::String>> values)
{
    auto settings = OmbrelApplication::openAppSettings();
    for (const auto& [key, value] : values)
        settings->setValue (key, value);
    ASSERT_TRUE (settings->saveIfNeeded());
}

inline juce::String storedSetting (const char* key)
{
    return OmbrelApplication::openAppSettings()->getValue (key);
}

template <typename T>
T* contentOf (Window& window)
{
    return dynamic_cast<T*> (window.getContentComponent());
}

template <typename T>
bool waitForContent (Window& window, int ms = 60000)
{
    return pumpMessagesUntil ([&] { return contentOf<T> (window) != nullptr; }, ms);
}

/** The window of a test: built through the service seam, shown on the test's own display. */
struct Gate
{
    explicit Gate (Service& service) : window (false, true, false, service.services())
    {
        window.setVisible (true);
        EXPECT_TRUE (pumpMessagesUntil ([this] { return window.isShowing(); }, 5000));
    }

    Window window;
};

template <typename T>
std::vector<T*> allOf (juce::Component& parent)
{
    std::vector<T*> found;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (auto* typed = dynamic_cast<T*> (child))
                found.push_back (typed);
            walk (*child);
        }
    };
    walk (parent);
    return found;
}

inline juce::TextEditor& editorTitled (juce::Component& parent, const juce::String& title)
{
    for (auto* e : allOf<juce::TextEditor> (parent))
        if (e->getTitle() == title)
            return *e;
    throw std::runtime_error (("no field " + title).toStdString());
}

inline bool showsText (juce::Component& parent, const juce::String& text)
{
    for (auto* label : allOf<juce::Label> (parent))
        if (label->getText() == text && label->isVisible())
            return true;
    return false;
}

/** Signs in through the sign-in page's own fields: Return in the password field signs in. */
inline void signInOnThePage (Window& window)
{
    auto* page = contentOf<ombrel::AccountLoginPanel> (window);
    ASSERT_NE (page, nullptr);
    OnScreen::typeInto (editorTitled (*page, "Email or username"), "riffs");
    OnScreen::typeInto (editorTitled (*page, "Password"), "correct horse");
}

/** A returning player: a saved session, the library installed and the edition chosen, so the window opens the
    workspace by itself. */
struct Returning
{
    explicit Returning (Service& service, const char* edition = "guitar")
    {
        service.rememberSession();
        service.installLibrary();
        writeAppSettings ({ { "instrumentChosen", "1" }, { "instrument", edition }, { "usageAnalyticsConsentV1", "1" } });
    }
};

} // namespace korvane::test::window
