#include "Tone3000CatalogSupport.h"

#include "platform/MotionPreference.h"
#include "support/Snapshot.h"
#include "tone3000/Tone3000Http.h"

#include <gtest/gtest.h>

namespace tone3000PaintingTest
{
using ombrel::Tone3000Panel;
using Access = ombrel::Tone3000PanelTestAccess;
using korvane::test::pumpMessagesUntil;
using korvane::test::tone3000Json;

namespace
{
constexpr juce::uint32 background = 0xff141c2b;
constexpr juce::uint32 pageColour = 0xff192638;
constexpr juce::uint32 avatarColour = 0xff30425c;
constexpr juce::uint32 placeholderFill = 0xff202f43;
constexpr juce::uint32 placeholderOutline = 0xff344b65;
constexpr juce::uint32 rowColour = 0xff182337;
constexpr juce::uint32 selectedRowColour = 0xff263e5d;
constexpr juce::uint32 openBlue = 0xff65a9ff;
constexpr juce::uint32 infoGrey = 0xff91a4be;

juce::Image render (int w, int h, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

juce::uint32 at (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB(); }
juce::uint32 at (const juce::Image& image, juce::Point<int> p) { return at (image, p.x, p.y); }

/** Whether two images hold the same pixels inside an area. */
bool sameIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** Each channel within `tolerance` of the colour's. */
bool near (juce::Colour c, juce::uint32 expected, int tolerance = 2)
{
    const juce::Colour e (expected);
    return std::abs (c.getRed() - e.getRed()) <= tolerance && std::abs (c.getGreen() - e.getGreen()) <= tolerance
        && std::abs (c.getBlue() - e.getBlue()) <= tolerance;
}

/** A pixel where a placeholder icon's stroke (0xffa8c2e2) covers at least about half of the fill. */
bool stroked (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getRed() > 0x60; }

/** A colour over another at an alpha, as the renderer blends it. */
juce::uint32 blend (juce::uint32 under, juce::uint32 over) { return juce::Colour (under).overlaidWith (juce::Colour (over)).getARGB(); }

struct PaintingTest : korvane::test::Tone3000PanelFixture
{
    const int previousMotion = std::exchange (ombrel::reducedMotionTestOverride(), 1);
    ~PaintingTest() override { ombrel::reducedMotionTestOverride() = previousMotion; }

    juce::Image paintPanel()
    {
        return render (panel->getWidth(), panel->getHeight(), [this] (juce::Graphics& g) { panel->paint (g); });
    }

    /** Signed in on the catalogue with a tone on the detail card. */
    void showTone (const juce::String& json, bool ir = false)
    {
        Access::setIrMode (*panel, ir);
        Access::signIn (*panel, {}, "token");
        Access::setPendingAction (*panel, 0);
        Access::setResults (*panel, 1);
        panel->setTonePresentation (tone3000Json (json), {}, {});
    }

    juce::Rectangle<int> artworkBox() { return Access::widget (*panel, "artworkView").getBounds(); }
};
} // namespace

TEST (ArtworkKind, ToneGearElseTheTabFormat)
{
    struct Case
    {
        const char* gear;
        bool ir, pedal;
        const char* kind;
    };
    const Case cases[] = {
        { "space", false, false, "space" },   { "outboard", true, false, "outboard" }, { "amp-cab", false, true, "amp-cab" },
        { "experimental", false, false, "experimental" },
        // The test is case-sensitive: anything else is the kind of the tab's format.
        { "Space", true, false, "cab" },      { "Space", false, true, "zodod" },       { "Space", false, false, "amp" },
        { "", false, false, "amp" },          { "pedal", true, true, "cab" },
    };
    for (const auto& c : cases)
    {
        auto* tone = new juce::DynamicObject();
        tone->setProperty ("gear", c.gear);
        EXPECT_EQ (ombrel::tone3000_detail::artworkKind (juce::var (tone), c.ir, c.pedal), c.kind) << c.gear << c.ir << c.pedal;
    }
}

TEST_F (PaintingTest, ThePlaceholderDrawsTheKindOfTheTabForAnUnknownGear)
{
    // On a 64 px box the grid's scale is 44 / 48: the left walls of the amplifier (grid x 4), the
    // cabinet (x 8) and the pedal (x 13) cross the row at grid y 24 at box x 13, 17 and 21. The
    // experimental trace runs along that row from grid x 8 to 15, inside its own wall at x 4.
    struct Case
    {
        const char* gear;
        bool ir, pedal;
        bool x13, x17, x21;
    };
    const Case cases[] = {
        { "Space", true, false, false, true, false },
        { "Space", false, true, false, false, true },
        { "Space", false, false, true, false, false },
        { "experimental", true, false, true, true, true },
    };
    for (const auto& c : cases)
    {
        showTone (R"({"title": "Room", "format": "nam", "gear": ")" + juce::String (c.gear) + "\"}", c.ir);
        Access::setTabMode (*panel, c.ir ? 2 : c.pedal ? 1 : 0);
        panel->resized();
        const auto image = paintPanel();
        const auto box = artworkBox();
        ASSERT_EQ (box.getWidth(), 64);
        const int y = box.getY() + 32;
        EXPECT_EQ (stroked (image, box.getX() + 13, y), c.x13) << c.gear << c.ir << c.pedal;
        EXPECT_EQ (stroked (image, box.getX() + 17, y), c.x17) << c.gear << c.ir << c.pedal;
        EXPECT_EQ (stroked (image, box.getX() + 21, y), c.x21) << c.gear << c.ir << c.pedal;
    }

    // The seven kinds side by side, for people to look at.
    const char* const kinds[] = { "amp", "amp-cab", "cab", "zodod", "outboard", "space", "experimental" };
    juce::Image strip (juce::Image::ARGB, 7 * 72, 72, true);
    {
        juce::Graphics g (strip);
        for (int i = 0; i < 7; ++i)
        {
            showTone (R"({"title": "Kind", "format": "nam", "gear": ")" + juce::String (kinds[i]) + "\"}");
            g.drawImageAt (paintPanel().getClippedImage (artworkBox().expanded (4)), i * 72, 0);
        }
    }
    juce::FileOutputStream out (korvane::test::snapshotFolder().getChildFile ("tone3000-placeholders.png"));
    out.setPosition (0);
    out.truncate();
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (strip, out));
}

TEST_F (PaintingTest, ANarrowArtworkBoxKeepsItsFrameAndShrinksTheIconToNothing)
{
    showTone (R"({"title": "Plexi", "gear": "amp", "format": "nam"})");
    panel->resized();
    auto box = artworkBox();
    auto image = paintPanel();
    EXPECT_EQ (at (image, box.getX(), box.getCentreY()), placeholderOutline);
    EXPECT_EQ (at (image, box.getX() + 5, box.getY() + 5), placeholderFill);
    EXPECT_TRUE (stroked (image, box.getX() + 13, box.getY() + 32));

    // The layout never makes the box this small; the painter is asked to draw into it all the same.
    auto& view = Access::widget (*panel, "artworkView");
    view.setBounds (box.getX(), box.getY(), 20, 20);
    image = paintPanel();
    box = view.getBounds();
    // A radius of 10 makes the 20 px frame a circle: its edge pixels are nearly, not wholly, covered.
    EXPECT_TRUE (near (image.getPixelAt (box.getX(), box.getCentreY()), placeholderOutline, 4));
    EXPECT_TRUE (near (image.getPixelAt (box.getRight() - 1, box.getCentreY()), placeholderOutline, 4));
    EXPECT_EQ (at (image, box.getCentre()), placeholderFill);
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            ASSERT_FALSE (stroked (image, x, y)) << x << "," << y;
}

TEST_F (PaintingTest, CatalogueRowsShowTitleCreatorLineAndMark)
{
    struct Case
    {
        const char* record;
        bool ir;
        int list;
        const char* title;
        const char* line;
        const char* mark;
        juce::uint32 markColour;
    };
    const Case cases[] = {
        { R"({"title": "Plexi", "format": "nam", "gear": "amp", "user": {"username": "maker"}})", false, 0, "Plexi", "@maker  /  amp / NAM", "OPEN", openBlue },
        // The same row on a cabinet tab can still be opened; its card explains why it cannot be tried.
        { R"({"title": "Plexi", "format": "nam", "gear": "amp", "user": {"username": "maker"}})", true, 0, "Plexi", "@maker  /  amp / NAM", "INFO", infoGrey },
        { R"({"title": "4x12", "format": "ir", "gear": "cab", "user": {"username": "maker"}})", true, 0, "4x12", "@maker  /  cab / IR", "OPEN", openBlue },
        { R"({"name": "Untitled", "gear": "amp", "user": {"username": "maker"}})", false, 0, "Untitled", "@maker  /  amp", "OPEN", openBlue },
        { R"({"username": "name", "tones_count": 0})", false, 1, "name", "@name  /  0 tones", "VIEW", openBlue },
        { R"({"display_name": "Some One", "tones_count": 5})", false, 1, "Some One", "5 tones", "VIEW", openBlue },
    };
    const int w = 366, h = 78;
    for (const auto& c : cases)
    {
        Access::setIrMode (*panel, c.ir);
        Access::setDiscoveryList (*panel, c.list);
        Access::setResultRecords (*panel, { tone3000Json (c.record) });
        const auto row = render (w, h, [this] (juce::Graphics& g) { Access::paintRow (*panel, 0, g, w, h, false); });

        // The same texts drawn by the test in the fonts and places the rows use.
        const auto expected = render (w, h, [&] (juce::Graphics& g)
        {
            g.fillAll (juce::Colour (rowColour));
            g.setColour (juce::Colour (0xffedf3ff));
            g.setFont (juce::Font (14.0f, juce::Font::bold));
            g.drawFittedText (c.title, 14, 8, w - 28, 35, juce::Justification::centredLeft, 2);
            g.setFont (juce::Font (11.0f));
            g.setColour (juce::Colour (0xff98abc5));
            g.drawText (c.line, 14, h - 25, w - 86, 18, juce::Justification::centredLeft, true);
            g.setColour (juce::Colour (c.markColour));
            g.drawText (c.mark, w - 55, h - 25, 40, 18, juce::Justification::centredRight, true);
        });
        EXPECT_TRUE (sameIn (row, expected, { 14, 8, w - 28, 35 })) << c.record;
        EXPECT_TRUE (sameIn (row, expected, { 14, h - 25, w - 86, 18 })) << c.record << " wants " << c.line;
        EXPECT_TRUE (sameIn (row, expected, { w - 55, h - 25, 40, 18 })) << c.record << " wants " << c.mark;
        EXPECT_EQ (at (row, w / 2, 48), rowColour);
        EXPECT_EQ (at (row, 0, 0), 0u) << "the row card is inset";
    }

    const auto selected = render (w, h, [this] (juce::Graphics& g) { Access::paintRow (*panel, 0, g, w, h, true); });
    EXPECT_EQ (at (selected, w / 2, 48), selectedRowColour);
    const auto outside = render (w, h, [this] (juce::Graphics& g) { Access::paintRow (*panel, 1, g, w, h, true); });
    EXPECT_EQ (at (outside, w / 2, 48), 0u);
}

TEST_F (PaintingTest, CardsPageAndAvatarCircles)
{
    // The tab page has square top corners where it joins the tabs, and rounded bottom ones.
    showTone (R"({"title": "Plexi", "gear": "amp", "format": "nam", "user": {"username": "maker"}})");
    auto image = paintPanel();
    const auto page = Access::tabPageBounds (*panel);
    EXPECT_EQ (at (image, page.getX(), page.getY()), pageColour);
    EXPECT_EQ (at (image, page.getX(), page.getBottom() - 1), background);

    // The detail card: its outline, and a gradient from its top-left to its bottom-right colour.
    const auto card = Access::detailCardBounds (*panel);
    EXPECT_EQ (at (image, card.getX(), card.getCentreY()), avatarColour);
    EXPECT_TRUE (near (image.getPixelAt (card.getX() + 14, card.getY() + 14), 0xff1b293d, 1));
    EXPECT_TRUE (near (image.getPixelAt (card.getRight() - 15, card.getBottom() - 15), 0xff172234, 1));

    // The card's avatar circle: its colour above the creator's initial, or the picture filling it.
    const auto avatar = Access::detailAvatarBounds (*panel);
    EXPECT_EQ (at (image, avatar.getCentreX(), avatar.getY() + 3), avatarColour);
    juce::Image picture (juce::Image::RGB, 10, 30, true);
    picture.clear (picture.getBounds(), juce::Colours::orange);
    panel->setTonePresentation (Access::tone (*panel), {}, picture);
    image = paintPanel();
    EXPECT_EQ (at (image, avatar.getCentre()), juce::Colours::orange.getARGB());
    EXPECT_EQ (at (image, avatar.getX() + 4, avatar.getCentreY()), juce::Colours::orange.getARGB()) << "the picture covers the circle";
    EXPECT_NE (at (image, avatar.getPosition()), juce::Colours::orange.getARGB()) << "and is clipped to it";
}

TEST_F (PaintingTest, TheCreatorCardOnlyWhereTheLayoutGivesItRoom)
{
    Access::signIn (*panel, {}, "token");
    Access::setPendingAction (*panel, 0);
    Access::setCreator (*panel, tone3000Json (R"({"username": "bob", "url": "ORIGIN/bob"})"), true, true);
    panel->resized();
    auto image = paintPanel();
    auto cardArea = Access::creatorCardBounds (*panel);
    auto avatar = Access::creatorAvatarBounds (*panel);
    ASSERT_FALSE (cardArea.isEmpty());
    EXPECT_EQ (at (image, cardArea.getX() + 5, cardArea.getCentreY()), pageColour);
    EXPECT_EQ (at (image, avatar.getCentreX(), avatar.getY() + 6), avatarColour);
    EXPECT_TRUE (Access::detailCardBounds (*panel).isEmpty());

    // 108 px high leaves the body no height: the card's rectangle is empty, though its avatar's is not.
    panel->setSize (600, 108);
    image = paintPanel();
    cardArea = Access::creatorCardBounds (*panel);
    avatar = Access::creatorAvatarBounds (*panel);
    ASSERT_TRUE (cardArea.isEmpty());
    ASSERT_FALSE (avatar.isEmpty());
    EXPECT_EQ (at (image, avatar.getCentreX(), 70), background);
}

TEST_F (PaintingTest, ACreatorWithoutPictureFillsTheArtworkBoxWithTheInitial)
{
    Access::signIn (*panel, {}, "token");
    Access::setPendingAction (*panel, 0);
    Access::setResults (*panel, 1);
    Access::setCreator (*panel, tone3000Json (R"({"username": "bob"})"), true, false);
    panel->resized();
    const auto box = artworkBox();
    auto image = paintPanel();
    EXPECT_EQ (at (image, box.getCentreX(), box.getY() + 10), avatarColour);
    EXPECT_NE (at (image, box.getCentreX(), box.getY() + 6), avatarColour) << "inset by 8";

    Access::setCreatorAvatar (*panel, juce::Image (juce::Image::RGB, 4, 4, true));
    image = paintPanel();
    EXPECT_NE (at (image, box.getCentreX(), box.getY() + 10), avatarColour);
}

//==============================================================================
TEST_F (PaintingTest, FolderTabsShowTheirStateAndAStillShimmerUnderReducedMotion)
{
    auto& tab = dynamic_cast<Tone3000Panel::FolderTab&> (Access::widget (*panel, "tab0"));
    tab.setSize (141, 38);
    const auto paintTab = [&] (bool highlighted) { return render (141, 38, [&] (juce::Graphics& g) { tab.paintButton (g, highlighted, false); }); };

    struct Case
    {
        bool toggled, highlighted;
        juce::uint32 fill;
    };
    for (const auto& c : { Case { true, true, pageColour }, Case { false, true, 0xff223149 }, Case { false, false, background } })
    {
        tab.setToggleState (c.toggled, juce::dontSendNotification);
        const auto image = paintTab (c.highlighted);
        EXPECT_EQ (at (image, 0, 37), c.fill) << "square bottom corners";
        EXPECT_EQ (at (image, 0, 0), 0u) << "rounded top corners";
    }

    // The loading bar (84.6 x 10, centred) with the highlight still in its middle.
    tab.loading = true;
    const auto image = paintTab (false);
    EXPECT_EQ (at (image, 34, 19), 0xff30445eu);
    EXPECT_TRUE (near (image.getPixelAt (70, 19), blend (0xff30445e, 0x665a7fa8))) << image.getPixelAt (70, 19).toDisplayString (true);
    EXPECT_EQ (at (image, 70, 12), background);
}

TEST_F (PaintingTest, AHundredPixelSurfaceDrawsTwoSkeletonRows)
{
    Tone3000Panel::LoadingSurface surface;
    surface.setSize (300, 100);
    const auto image = render (300, 100, [&] (juce::Graphics& g) { surface.paint (g); });
    EXPECT_EQ (at (image, 150, 1), pageColour);
    EXPECT_EQ (at (image, 150, 27), rowColour);  // first row, between its title lines
    EXPECT_EQ (at (image, 150, 78), pageColour); // between the rows
    EXPECT_EQ (at (image, 150, 85), rowColour);  // second row, cut by the bottom edge

    // Blocks: plain far from the sweep, highlighted in the middle where the still frame holds it.
    EXPECT_EQ (at (image, 20, 18), 0xff2b3e57u);
    EXPECT_TRUE (near (image.getPixelAt (150, 18), blend (0xff2b3e57, 0x445a7fa8))) << image.getPixelAt (150, 18).toDisplayString (true);
    EXPECT_EQ (at (image, 20, 96), 0xff2b3e57u); // the second row's first title line

    // Given blocks replace the rows, on a darker surface.
    surface.blocks = { { { 10.0f, 10.0f, 50.0f, 20.0f }, 4.0f } };
    const auto withBlocks = render (300, 100, [&] (juce::Graphics& g) { surface.paint (g); });
    EXPECT_EQ (at (withBlocks, 150, 50), 0xff172234u);
    EXPECT_EQ (at (withBlocks, 30, 20), 0xff2b3e57u);
}

TEST_F (PaintingTest, AnimationsStopAtTheirNextTickOnceMotionIsReduced)
{
    // A sign-in about to start pulses the tabs and fills the catalogue with its skeleton.
    ombrel::reducedMotionTestOverride() = 0;
    Access::setPendingAction (*panel, 3);
    Access::setResults (*panel, 1);
    panel->resized();
    auto& tab = dynamic_cast<Tone3000Panel::FolderTab&> (Access::widget (*panel, "tab0"));
    auto& skeleton = dynamic_cast<Tone3000Panel::LoadingSurface&> (Access::widget (*panel, "listLoading"));
    ASSERT_TRUE (tab.loading);
    ASSERT_TRUE (tab.isTimerRunning());
    ASSERT_TRUE (skeleton.isVisible());
    ASSERT_TRUE (skeleton.isTimerRunning());

    ombrel::reducedMotionTestOverride() = 1;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! tab.isTimerRunning() && ! skeleton.isTimerRunning(); }, 2000));

    const int w = tab.getWidth();
    const auto tabImage = render (w, tab.getHeight(), [&] (juce::Graphics& g) { tab.paintButton (g, false, false); });
    EXPECT_TRUE (near (tabImage.getPixelAt (w / 2, tab.getHeight() / 2), blend (0xff30445e, 0x665a7fa8)));
    const auto surfaceImage = render (skeleton.getWidth(), skeleton.getHeight(), [&] (juce::Graphics& g) { skeleton.paint (g); });
    EXPECT_TRUE (near (surfaceImage.getPixelAt (skeleton.getWidth() / 2, 18), blend (0xff2b3e57, 0x445a7fa8)));
}

//==============================================================================
struct WidgetWindow : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component content;
    juce::DocumentWindow window { "widgets", juce::Colours::black, 0 };

    void show (std::initializer_list<juce::Component*> children)
    {
        for (auto* child : children)
            content.addAndMakeVisible (child);
        content.setSize (400, 120);
        // The X server's focus-in for the window can be handled late on a busy machine; a window that
        // wanted the keyboard focus itself would then take it from the widget a test has focused.
        window.setWantsKeyboardFocus (false);
        window.setContentNonOwned (&content, true);
        window.setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return window.isShowing(); }, 3000));
    }
    ~WidgetWindow() override { window.clearContentComponent(); }
};

TEST_F (WidgetWindow, TypingShowsTheClearButtonWhichEmptiesTheFieldAndKeepsTheFocus)
{
    ombrel::SearchField field;
    juce::TextButton elsewhere ("elsewhere");
    field.setBounds (10, 10, 300, 40);
    elsewhere.setBounds (10, 60, 100, 30);
    // When the window's focus-in comes before the test focuses the field, the window hands the focus
    // to its first child in focus order; that must not be the field, whose unfocused look comes first.
    elsewhere.setExplicitFocusOrder (1);
    show ({ &field, &elsewhere });
    EXPECT_EQ (field.clearButton.getBounds(), juce::Rectangle<int> (269, 7, 26, 26));
    EXPECT_EQ (field.clearButton.getTitle(), "Clear search");
    EXPECT_FALSE (field.clearButton.isVisible());

    // Unfocused, the frame's left edge is the quiet 1 px grey (partly over the edge pixel); focused,
    // the 1.5 px blue covers it whole.
    auto image = field.createComponentSnapshot (field.getLocalBounds());
    EXPECT_TRUE (near (image.getPixelAt (0, 20), 0xff42516a, 6)) << image.getPixelAt (0, 20).toDisplayString (true);
    EXPECT_EQ (at (image, 5, 20), 0xff101a2au);

    field.grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return field.hasKeyboardFocus (false); }, 10000));
    field.keyPressed (juce::KeyPress ('m', 0, 'm'));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return field.clearButton.isVisible(); }, 2000));
    EXPECT_EQ (field.getText(), "m");
    image = field.createComponentSnapshot (field.getLocalBounds());
    EXPECT_TRUE (near (image.getPixelAt (0, 20), openBlue, 3)) << image.getPixelAt (0, 20).toDisplayString (true);
    EXPECT_GT (image.getPixelAt (0, 20).getAlpha(), 0xf0);
    korvane::test::snapshotToPng (field, korvane::test::snapshotFolder().getChildFile ("tone3000-search-field.png"));

    korvane::test::clickOn (field.clearButton, field.clearButton.getLocalBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! field.clearButton.isVisible(); }, 2000));
    EXPECT_TRUE (field.isEmpty());
    EXPECT_TRUE (field.hasKeyboardFocus (false));
}

TEST_F (WidgetWindow, BackAndCreatorLinkDrawTheirFocusRings)
{
    Tone3000Panel::BackButton back;
    Tone3000Panel::CreatorNameLink link;
    back.setBounds (10, 10, 88, 44);
    link.setBounds (120, 10, 200, 36);
    show ({ &back, &link });
    EXPECT_EQ (back.getButtonText(), "Back");
    EXPECT_EQ (back.getTitle(), "Back");

    const auto paintLink = [&] { return render (200, 36, [&] (juce::Graphics& g) { link.paintButton (g, true, true); }); };
    auto image = paintLink();
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ (at (image, x, y), 0u) << "nothing but a focus ring";
    link.grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return link.hasKeyboardFocus (false); }, 10000));
    image = paintLink();
    EXPECT_TRUE (near (image.getPixelAt (100, 1), 0xff91baff, 3)) << image.getPixelAt (100, 1).toDisplayString (true);

    const auto paintBack = [&] { return render (88, 44, [&] (juce::Graphics& g) { back.paintButton (g, false, false); }); };
    const auto unfocused = paintBack();
    back.grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return back.hasKeyboardFocus (false); }, 10000));
    const auto focused = paintBack();
    EXPECT_GT (focused.getPixelAt (44, 2).getBlue(), unfocused.getPixelAt (44, 2).getBlue() + 40);
}
} // namespace tone3000PaintingTest
