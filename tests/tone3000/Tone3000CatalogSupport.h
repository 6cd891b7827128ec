#pragma once

#include "Tone3000Peer.h"

#include "platform/MotionPreference.h"

namespace korvane::test
{
/** The workspace's side of the audition, recording every call; onAudition answers as the test says. */
struct AuditionHooks
{
    struct Call
    {
        juce::File model;
        bool isIR = false;
        bool ampWithCabinet = false;
        juce::String title;
        juce::String modelName;
    };

    std::vector<Call> auditions, saves;
    int keeps = 0;
    int restores = 0;
    juce::Result auditionAnswer = juce::Result::ok();

    void attach (ombrel::Tone3000Panel& panel, bool withRestore = true)
    {
        panel.onAudition = [this] (const juce::File& f, bool ir, bool ampCab, const juce::String& title)
        {
            auditions.push_back ({ f, ir, ampCab, title, {} });
            return auditionAnswer;
        };
        panel.onKeep = [this] { ++keeps; };
        if (withRestore)
            panel.onRestore = [this] { ++restores; };
        panel.onSaveToLibrary = [this] (const juce::File& f, bool ir, juce::String title, juce::String name)
        { saves.push_back ({ f, ir, false, title, name }); };
    }
};

/** A tone row of the catalogue. */
inline juce::String toneRow (int id, const juce::String& extra = R"("format": "nam", "gear": "amp")")
{
    return R"({"id": )" + juce::String (id) + R"(, "title": "Tone )" + juce::String (id) + R"(", )" + extra
         + R"(, "user": {"username": "maker)" + juce::String (id) + R"(", "display_name": "Maker )" + juce::String (id) + R"("}})";
}

/** A catalogue page of `count` tone rows with the given "total_pages" text (empty: none). */
inline ServiceStub::Route catalogPage (int count, const juce::String& totalPages = "3", int firstId = 1)
{
    juce::StringArray rows;
    for (int i = 0; i < count; ++i)
        rows.add (toneRow (firstId + i));
    const auto total = totalPages.isEmpty() ? juce::String() : ", \"total_pages\": " + totalPages;
    return ServiceStub::Route::json (200, "{\"data\": [" + rows.joinIntoString (", ") + "]" + total + "}");
}

/** The query of a logged request, decoded. */
inline juce::String queryOf (const juce::var& request)
{
    return juce::URL::removeEscapeChars (request["target"].toString().fromFirstOccurrenceOf ("?", false, false));
}

/** A URL as its path and decoded parameters, the form the expectations are written in. */
inline juce::String describe (const juce::URL& url)
{
    juce::StringArray pairs;
    for (int i = 0; i < url.getParameterNames().size(); ++i)
        pairs.add (url.getParameterNames()[i] + "=" + url.getParameterValues()[i]);
    return url.toString (false).fromFirstOccurrenceOf (ombrel::tone3000Origin(), false, false) + "?" + pairs.joinIntoString ("&");
}

/** A press and release at a point of a component on screen, through its window's peer. */
inline void clickOn (juce::Component& component, juce::Point<int> at)
{
    static juce::int64 clock = juce::Time::currentTimeMillis();
    clock += 1000;
    auto* peer = component.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto local = peer->globalToLocal (component.localPointToGlobal (at).toFloat());
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local, juce::ModifierKeys::leftButtonModifier, 0.0f,
                            0.0f, clock);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local, juce::ModifierKeys(), 0.0f, 0.0f, clock + 10);
    pumpMessagesUntil ([] { return false; }, 20);
}

/** A panel signed in from the remembered account, in a window on the display, against the loopback
    peer. Its first timer tick lists page 1 of the catalogue, which the fixture waits for. */
struct SignedInPanel : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    const int previousMotion = std::exchange (ombrel::reducedMotionTestOverride(), 1); ///< still frames only
    TempHome home;
    Tone3000Peer peer;
    juce::DocumentWindow window { "TONE3000", juce::Colours::black, 0 };
    std::unique_ptr<ombrel::Tone3000Panel> panel;
    AuditionHooks hooks;

    using Access = ombrel::Tone3000PanelTestAccess;

    void SetUp() override
    {
        ASSERT_TRUE (peer.stub.running());
        peer.stub.setRoutes (routes());
        open (false);
    }

    void TearDown() override
    {
        close();
        ombrel::reducedMotionTestOverride() = previousMotion;
    }

    /** The peer's answers; the catalogue by default. */
    virtual std::map<juce::String, ServiceStub::Route> routes() { return { { "/api/v1/tones/search", catalogPage (5) } }; }

    void open (bool ir, bool waitForCatalogue = true)
    {
        close();
        ombrel::Tone3000Viewer viewer;
        viewer.id = "42";
        viewer.username = "alice";
        viewer.displayName = "Alice";
        ombrel::Tone3000Client::storeRememberedAccount ({ "access-1", "refresh-1", juce::Time::getMillisecondCounterHiRes() + 3600000.0 }, viewer, {});
        const auto before = searches();
        panel = std::make_unique<ombrel::Tone3000Panel> (ir, "app_pub_client", false, ombrel::guitar, peer.options());
        // A panel signed in at construction asks for page 1 twice: once from the collection selector's
        // first notification and again, spaced, from its first timer tick. The fixture keeps the first
        // and stops the timer before it ticks, so only the test starts operations after that.
        Access::stopTimer (*panel);
        Access::setPendingAction (*panel, 0);
        hooks.attach (*panel);
        window.setContentNonOwned (panel.get(), true);
        korvane::test::showAndAwaitFocusIn (window);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return window.isShowing(); }, 3000));
        if (waitForCatalogue)
        {
            ASSERT_TRUE (pumpMessagesUntil ([this, before] { return searches() >= before + 1 && idle(); }, 10000));
        }
    }

    void close()
    {
        window.clearContentComponent();
        window.setVisible (false);
        panel.reset();
        ombrel::Tone3000Client::forgetRememberedAccount();
    }

    bool idle() const { return ! Access::busy (*panel) && ! Access::client (*panel).isWorking(); }
    bool waitUntilIdle (int ms = 10000) { return pumpMessagesUntil ([this] { return idle(); }, ms); }
    size_t searches() const { return peer.requestsFor ("/api/v1/tones/search").size(); }

    /** Searches a page at once (the spacing cleared) and waits for its answer. */
    void searchNow (int page = 1)
    {
        Access::clearSearchSpacing (*panel);
        panel->startSearch (page);
        ASSERT_TRUE (waitUntilIdle());
    }

    /** A click on a catalogue row at a point relative to the row. */
    void clickRow (int row, juce::Point<int> inRow)
    {
        auto& list = Access::catalogList (*panel);
        const auto rowArea = list.getRowPosition (row, true);
        clickOn (list, rowArea.getPosition() + inRow);
    }

    juce::Point<int> rowCentre (int row)
    {
        auto& list = Access::catalogList (*panel);
        return list.getRowPosition (row, true).withZeroOrigin().getCentre();
    }

    void snapshot (const juce::String& name)
    {
        snapshotToPng (*panel, snapshotFolder().getChildFile ("tone3000-" + name + ".png"));
    }
};

/** A small PNG of one colour, served as tone artwork or an avatar. */
inline ServiceStub::Route pngOf (juce::Colour colour, int w, int h)
{
    juce::Image image (juce::Image::RGB, w, h, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return ServiceStub::Route::bytes (200, "image/png", out.getMemoryBlock());
}

inline ServiceStub::Route json (const juce::String& text) { return ServiceStub::Route::json (200, withTone3000Hosts (text)); }

inline ServiceStub::Route models (const juce::String& entries, int totalPages = 1)
{
    return json (R"({"data": [)" + entries + R"(], "total_pages": )" + juce::String (totalPages) + "}");
}

inline juce::String model (int id, int tone, const juce::String& architecture, const juce::String& name)
{
    return R"({"id": )" + juce::String (id) + R"(, "tone_id": )" + juce::String (tone) + R"(, "architecture_version": ")" + architecture
         + R"(", )" + (name.isEmpty() ? juce::String() : R"("name": ")" + name + R"(", )")
         + R"("updated_at": "2026-01-02T03:04:05Z", "model_url": "ORIGIN/api/v1/models/)" + juce::String (id) + R"(/download"})";
}

inline const juce::String plexi (R"({"id": 42, "title": "Plexi Lead", "format": "nam", "gear": "amp", "license": "CC-BY",
    "description": "  Bright and loud.  ", "url": "ORIGIN/tones/plexi-42", "images": ["ORIGIN/images/42.png"],
    "user": {"username": "maker1", "display_name": "Maker One", "avatar_url": "ORIGIN/avatars/maker1.png"},
    "a1_models_count": 3, "a2_models_count": 0, "custom_models_count": "x"})");

/** The signed-in panel whose catalogue holds tone 42 ("Plexi Lead") with three models. */
struct ToneDetailPanel : SignedInPanel
{
    std::map<juce::String, ServiceStub::Route> routes() override
    {
        auto page = catalogPage (12, "4", 40);
        return {
            { "/api/v1/tones/search", page },
            { "/api/v1/tones/42", json (plexi) },
            { "/api/v1/models?tone_id=42&page_size=300&architecture=2", models (model (7, 42, "2", "") + ", " + model (8, 42, "1", "Crunch")) },
            { "/api/v1/models?tone_id=42&page_size=300&architecture=1", models (model (8, 42, "1", "Crunch") + ", " + model (9, 42, "1", "Clean")) },
            { "/api/v1/users", json (R"({"data": [{"username": "Maker40"}, {"username": "maker40", "display_name": "Maker Forty",
                "bio": "Captures amps.", "avatar_url": "ORIGIN/avatars/maker1.png"}]})") },
            { "/images/42.png", pngOf (juce::Colours::orange, 320, 200) },
            { "/avatars/maker1.png", pngOf (juce::Colours::teal, 64, 64) },
        };
    }

    size_t requests (const juce::String& path) const { return peer.requestsFor (path).size(); }
    int rowOfTone (int id) const
    {
        for (int i = 0; i < Access::results (*panel).size(); ++i)
            if (static_cast<int> (Access::results (*panel)[i]["id"]) == id)
                return i;
        return -1;
    }
    int rowWidth() { return Access::catalogList (*panel).getVisibleRowWidth(); }

    juce::String detailStatus; ///< the status line when the detail arrived

    /** Reads the panel's status line at the model selector's first change that lists models. */
    struct ListingReader : juce::ComboBox::Listener
    {
        explicit ListingReader (ombrel::Tone3000Panel& p) : panel (p) { Access::modelBox (panel).addListener (this); }
        ~ListingReader() override { Access::modelBox (panel).removeListener (this); }
        void comboBoxChanged (juce::ComboBox* box) override
        {
            if (status.isEmpty() && box->getNumItems() > 0)
                status = Access::statusText (panel);
        }

        ombrel::Tone3000Panel& panel;
        juce::String status;
    };

    /** Opens tone 42 of the catalogue with a click on its row and waits for its detail. The audition
        that follows fails here (the peer has no model file), so the panel ends idle. */
    void openPlexi()
    {
        const int row = rowOfTone (42);
        ASSERT_GE (row, 0);
        Access::catalogList (*panel).scrollToEnsureRowIsOnscreen (row);
        const auto asked = requests ("/api/v1/tones/42");
        // The status is read when the models are first listed: 50 ms later a catalogue tone starts its
        // audition. The model selector's change is queued while the detail is shown, before that timer
        // starts, so a reader on it sees the detail's own status however long one pass of the message
        // loop takes on a busy machine.
        ListingReader listing (*panel);
        clickRow (row, { 20, 20 });
        ASSERT_TRUE (pumpMessagesUntil ([&] { return requests ("/api/v1/tones/42") > asked && idle(); }, 10000));
        detailStatus = listing.status.isNotEmpty() ? listing.status : Access::statusText (*panel);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return idle() && ! Access::timerRunning (*panel); }, 10000));
    }
};

/** The first alert window on the desktop, waiting for it a while; null when none came. */
inline juce::AlertWindow* waitForAlert (int ms = 3000)
{
    juce::AlertWindow* found = nullptr;
    pumpMessagesUntil ([&]
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if ((found = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i))) != nullptr)
                return true;
        return false;
    }, ms);
    return found;
}

inline juce::TextButton* alertButton (juce::AlertWindow& alert, const juce::String& text)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}
} // namespace korvane::test
