/*
 * Checks UsagePrivacyPanel against a live UsageAnalytics whose send function returns an empty
 * Response and is never called, since automatic flushing is off. Each test sets up consent and
 * sign-in first and then builds the panel with open(), because the panel reads consent only when
 * built. Consent reports go into stored, standing for what the main window would keep, so each
 * test can check what the switch reported. Layout and colours are checked for all three editions,
 * and further tests cover switching off, switching on while signed out, and switching with no
 * analytics instance at all.
 */
#include "panels/PanelTestSupport.h"
#include "services/UsagePrivacyPanel.h"
#include "services/UsageAnalytics.h"
#include "PanelLookup.h"
#include "PixelChecks.h"
#include "model/ProductBranding.h"
#include "model/ThemeColour.h"

#include <gtest/gtest.h>

namespace usage_privacy_panel_test
{
using korvane::test::OnScreen;
using korvane::test::ScopedEdition;
using korvane::test::pumpMessagesUntil;
using korvane::test::pixels::near;
using korvane::test::pixels::shows;
using ombrel::UsageAnalytics;
using ombrel::UsagePrivacyPanel;
using ombrel::account_detail::RequestControl;
using ombrel::account_detail::Response;

/** Live analytics with a clock of the test's and an endpoint that is never reached (no automatic upload),
    and the panel built on demand, since it reads the consent when it is built. */
class UsagePrivacyPanelTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    // Built as the fixture is constructed, so it is the active instance before any panel exists.
    std::unique_ptr<UsageAnalytics> analytics = make();
    std::vector<bool> stored; // what the main window would store under the consent key
    std::unique_ptr<UsagePrivacyPanel> panel;
    std::unique_ptr<OnScreen> screen;
    int closes = 0;

    static std::unique_ptr<UsageAnalytics> make()
    {
        UsageAnalytics::Options options;
        // A fixed time, so no session or event ever expires during a test.
        options.clock = [] { return juce::int64 { 1700000000000 }; };
        options.automaticFlush = false;
        return std::make_unique<UsageAnalytics> (
            [] (const juce::String&, const std::shared_ptr<RequestControl>&) { return Response {}; }, options);
    }

    void SetUp() override
    {
        analytics->onConsentChanged = [this] (bool consent) { stored.push_back (consent); };
    }

    void open()
    {
        // The OnScreen wraps the old panel, so it must go before that panel is replaced.
        screen.reset();
        panel = std::make_unique<UsagePrivacyPanel>();
        panel->onClose = [this] { ++closes; };
        screen = std::make_unique<OnScreen> (*panel);
    }

    void TearDown() override
    {
        // Same order as in open(): the screen goes before the panel it shows.
        screen.reset();
        panel.reset();
    }

    juce::ToggleButton& toggle() { return korvane::test::lookup::child<juce::ToggleButton> (*panel); }

    void click (juce::Component& target)
    {
        OnScreen::click (target);
        // The predicate never holds, so this pumps messages for the full 30 ms and lets the
        // click's posted work run.
        pumpMessagesUntil ([] { return false; }, 30);
    }

    void snapshot (const juce::String& name) { EXPECT_TRUE (korvane::test::snapshot (*panel, "usage-privacy-" + name).isValid()); }
};

TEST_F (UsagePrivacyPanelTest, BuildsItsSwitchAndButton)
{
    for (const auto flavor : { ombrel::guitar, ombrel::bass, ombrel::acoustic })
    {
        const ScopedEdition edition (flavor);
        SCOPED_TRACE (flavor);
        open();
        EXPECT_EQ (panel->getWidth(), 560);
        EXPECT_EQ (panel->getHeight(), 352);
        EXPECT_EQ (toggle().getBounds(), juce::Rectangle<int> (28, 180, 504, 28));
        EXPECT_EQ (toggle().getButtonText(), "Share optional usage analytics");
        EXPECT_EQ (toggle().getTitle(), "Optional usage analytics");
        EXPECT_EQ (toggle().getTooltip(), "Off by default. Turn off to erase this app's queued events and anonymous identifiers.");
        EXPECT_FALSE (toggle().getToggleState());
        auto& done = korvane::test::lookup::button (*panel, "Done");
        EXPECT_EQ (done.getBounds(), juce::Rectangle<int> (428, 294, 104, 34));

        const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);
        const auto& brand = ombrel::productBranding (flavor);
        // The title area must show the edition's brand colour at index 5.
        EXPECT_TRUE (shows (image, { 28, 24, 504, 34 }, brand.colours[5])) << "the title";
        EXPECT_TRUE (near (image.getPixelAt (300, 166), ombrel::productColour (0xff26364a).getARGB())) << "the rule";
        EXPECT_TRUE (near (image.getPixelAt (540, 10), ombrel::productColour (0xff131c2b).getARGB()));
        snapshot (juce::String ("off-") + juce::String (brand.slug.data(), brand.slug.size()));

        click (done);
        EXPECT_EQ (closes, 1);
        // Reset so each edition's Done click is counted alone.
        closes = 0;
    }
}

TEST_F (UsagePrivacyPanelTest, SwitchingOffErasesTheQueueAndIds)
{
    analytics->setConsent (true);
    analytics->setAuthenticated (true);
    ASSERT_TRUE (UsageAnalytics::record ("feature_open", UsageAnalytics::properties ({ { "feature", "tuner" } })));
    ASSERT_EQ (analytics->snapshot().queued, 2); // the session start and the event
    // Cleared so only the reports caused by the panel are checked.
    stored.clear();

    open();
    EXPECT_TRUE (toggle().getToggleState()) << "the stored consent";
    snapshot ("on");

    click (toggle());
    EXPECT_FALSE (toggle().getToggleState());
    const auto off = analytics->snapshot();
    EXPECT_FALSE (off.consent);
    EXPECT_EQ (off.queued, 0);
    EXPECT_TRUE (off.clientId.isEmpty());
    EXPECT_TRUE (off.sessionId.isEmpty());
    EXPECT_EQ (stored, std::vector<bool> { false });

    // Switching on again while signed in starts a new session at once.
    click (toggle());
    EXPECT_TRUE (analytics->snapshot().consent);
    EXPECT_FALSE (analytics->snapshot().sessionId.isEmpty());
    EXPECT_EQ (stored, (std::vector<bool> { false, true }));

    // A sign-out elsewhere withdraws consent; the open panel keeps showing what it was built with.
    analytics->logout();
    // Consent is now off in the instance, but the toggle still shows on.
    EXPECT_TRUE (toggle().getToggleState());
}

TEST_F (UsagePrivacyPanelTest, SwitchingOnWhileSignedOutStartsNoSession)
{
    open();
    click (toggle());
    EXPECT_TRUE (toggle().getToggleState());
    const auto on = analytics->snapshot();
    EXPECT_TRUE (on.consent);
    EXPECT_FALSE (on.authenticated);
    EXPECT_EQ (on.queued, 0);
    EXPECT_TRUE (on.sessionId.isEmpty());
    EXPECT_EQ (stored, std::vector<bool> { true });

    // The session waits for the sign-in.
    analytics->setAuthenticated (true);
    // The sign-in with consent already on is what starts the session.
    EXPECT_FALSE (analytics->snapshot().sessionId.isEmpty());
}

TEST_F (UsagePrivacyPanelTest, WithoutAnalyticsOnlyTheToggleChanges)
{
    analytics.reset();
    ASSERT_EQ (UsageAnalytics::active, nullptr);
    open();
    EXPECT_FALSE (toggle().getToggleState());
    click (toggle());
    EXPECT_TRUE (toggle().getToggleState());
    EXPECT_EQ (UsageAnalytics::active, nullptr);
    EXPECT_FALSE (UsageAnalytics::isEnabled());
    // With no active instance the switch reaches no analytics, so nothing is reported.
    EXPECT_TRUE (stored.empty());

    // A later instance starts from its own default, untouched by the switch.
    analytics = make();
    EXPECT_FALSE (analytics->consent());
}
} // namespace usage_privacy_panel_test
