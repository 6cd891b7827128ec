/*
 * Tests the catalogue panel's tone detail and creator views against a stubbed service. Each test
 * drives the fixture's panel through clicks, key presses and direct calls. It then pumps the
 * message loop until the panel is idle before it reads the requests the peer recorded or the
 * panel's state through the test-access class. Reading request counts before the panel is idle
 * would see a request that is still in flight as missing. The cases cover row hit areas, format
 * checks, the detail card, the two-architecture model listing, the saved diagnostic, and Back with
 * its snapshot.
 */
#include "Tone3000CatalogSupport.h"

namespace tone3000DetailTest
{
using ombrel::Tone3000Panel;
using Access = ombrel::Tone3000PanelTestAccess;
using korvane::test::catalogPage;
using korvane::test::pumpMessagesUntil;
using korvane::test::queryOf;
using korvane::test::ServiceStub;
using korvane::test::Tone3000Peer;
using korvane::test::tone3000Json;
using korvane::test::toneRow;
using korvane::test::json;
using korvane::test::model;
using korvane::test::models;
using korvane::test::plexi;
using korvane::test::pngOf;
using Route = ServiceStub::Route;

namespace
{
// Adds no members, so every test below runs on the shared fixture under this name.
struct DetailTest : korvane::test::ToneDetailPanel
{
};
} // namespace

TEST_F (DetailTest, ClicksOnARowOpenItsToneOrItsCreator)
{
    ASSERT_EQ (Access::numRows (*panel), 12);
    // Counting searches first lets the creator click be seen as exactly one more search, not any
    // search at all.
    const auto searchesBefore = searches();

    // The creator line: the lower 27 px of the 78 px row, left of its rightmost 74 px.
    clickRow (0, { rowWidth() - 75, 51 });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return searches() == searchesBefore + 1 && idle(); }, 5000));
    EXPECT_TRUE (Access::creatorMode (*panel));
    EXPECT_EQ (Access::creator (*panel)["username"].toString(), "maker40");
    // The row's creator has no profile: the exact username's entry of "Find creators" supplies it.
    ASSERT_EQ (requests ("/api/v1/users"), 1u);
    // The lookup asks the first page of ten users matching the exact name, sorted by tones, and
    // takes the bio from that entry.
    EXPECT_EQ (queryOf (peer.requestsFor ("/api/v1/users")[0]), "page=1&page_size=10&query=maker40&sort=tones");
    EXPECT_EQ (Access::creator (*panel)["bio"].toString(), "Captures amps.");
    // The creator view's search ends with the creator filter, so the catalogue query is reused
    // with that filter added.
    EXPECT_TRUE (queryOf (peer.requestsFor ("/api/v1/tones/search").back()).endsWith ("&creators=maker40"));
    // Row 0 is tone 40, and no request for it means the creator click did not also open the tone.
    EXPECT_EQ (requests ("/api/v1/tones/40"), 0u);

    panel->goBack();
    ASSERT_FALSE (Access::creatorMode (*panel));
    ASSERT_EQ (Access::numRows (*panel), 12);

    // Inside the rightmost 74 px, or above the creator line, the row opens its tone.
    struct Case
    {
        int row;
        juce::Point<int> at;
    };
    // The boundaries of the hit area are traced here. x = rowWidth() - 75 was the creator area,
    // and x = rowWidth() - 74 is the first pixel of the rightmost 74 px. In a 78 px row the
    // creator line starts at 78 - 27 = 51, so y = 50 on row 1 is just above it.
    const Case tones[] = { { 0, { rowWidth() - 74, 70 } }, { 1, { 10, 50 } } };
    for (const auto& c : tones)
    {
        clickRow (c.row, c.at);
        // Row n of this catalogue page is tone 40 + n.
        const auto path = "/api/v1/tones/" + juce::String (40 + c.row);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return requests (path) == 1 && idle(); }, 5000)) << c.row;
        // Opening a tone asks only for architecture 2.
        EXPECT_EQ (queryOf (peer.requestsFor (path)[0]), "architecture=2");
        EXPECT_FALSE (Access::creatorMode (*panel));
    }

    // Return on a row of "Find creators" opens that creator.
    peer.stub.setRoutes ({ { "/api/v1/tones/search", catalogPage (2) } });
    // List 1 is "Find creators"; emptying the results gives Return no row to act on.
    Access::setDiscoveryList (*panel, 1);
    Access::setResults (*panel, 0);
    Access::catalogList (*panel).updateContent();
    Access::returnKeyPressed (*panel, 0); // nothing there yet
    EXPECT_FALSE (Access::creatorMode (*panel));
    auto creators = tone3000Json (R"([{"username": "zed", "display_name": "Zed", "tones_count": 3, "bio": "Hi"}])");
    // The creator row is pushed straight into the results, with no search, so the Return path can
    // be tested on a known entry.
    const_cast<juce::Array<juce::var>&> (Access::results (*panel)).addArray (*creators.getArray());
    Access::catalogList (*panel).updateContent();
    Access::catalogList (*panel).selectRow (0);
    Access::catalogList (*panel).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (Access::creatorMode (*panel));
    EXPECT_EQ (Access::creator (*panel)["username"].toString(), "zed");
    // Opening the creator starts a search; waiting lets the test end with the panel idle.
    ASSERT_TRUE (waitUntilIdle());
}

TEST_F (DetailTest, AToneOfTheOtherFormatFailsAtOnceAndOneWithoutFormatIsAsked)
{
    const auto rows = tone3000Json ("[" + toneRow (50, R"("format": "ir")") + ", " + toneRow (51, R"("gear": "amp")") + "]");
    auto& results = const_cast<juce::Array<juce::var>&> (Access::results (*panel));
    results = *rows.getArray();
    Access::catalogList (*panel).updateContent();

    // Row 0 says its format is IR, so the click is refused on the spot: an error status, no
    // selection, not busy, and no request.
    clickRow (0, rowCentre (0));
    EXPECT_EQ (Access::statusText (*panel), "This capture uses IR. Choose a NAM capture for this category.");
    EXPECT_TRUE (Access::statusIsError (*panel));
    EXPECT_TRUE (Access::selectedToneId (*panel).isEmpty());
    EXPECT_FALSE (Access::busy (*panel));

    // The tone request decides for a row without a format: here the service answers a cabinet IR.
    peer.stub.setRoutes ({ { "/api/v1/tones/51", json (R"({"id": 51, "format": "ir"})") } });
    clickRow (1, rowCentre (1));
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_EQ (requests ("/api/v1/tones/51"), 1u);
    EXPECT_EQ (Access::statusText (*panel), "The selected tone has an unsupported format.");
    EXPECT_EQ (requests ("/api/v1/tones/50"), 0u);
    // The format check stops the flow before any model listing is asked for.
    EXPECT_EQ (requests ("/api/v1/models"), 0u);
}

TEST_F (DetailTest, AToneShowsItsRecordAndItsModelsFromBothCollections)
{
    openPlexi();
    const auto listing = peer.requestsFor ("/api/v1/models");
    // Two listings for the same tone: architecture 2 first, then architecture 1, each with a page
    // size of 300.
    ASSERT_EQ (listing.size(), 2u);
    EXPECT_EQ (queryOf (peer.requestsFor ("/api/v1/tones/42")[0]), "architecture=2");
    EXPECT_EQ (queryOf (listing[0]), "tone_id=42&page_size=300&architecture=2");
    EXPECT_EQ (queryOf (listing[1]), "tone_id=42&page_size=300&architecture=1");
    for (const auto& r : listing)
        EXPECT_EQ (Tone3000Peer::authorization (r), "Bearer access-1");

    // Every model once, first occurrence first; a model without a name is "Model " + its id.
    auto& box = Access::modelBox (*panel);
    // Models from both listings are merged with duplicates dropped, which leaves three entries.
    ASSERT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getItemText (0), "Model 7");
    EXPECT_EQ (box.getItemText (1), "Crunch");
    EXPECT_EQ (box.getItemText (2), "Clean");
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (Access::label (*panel, "title").getText(), "Plexi Lead");
    EXPECT_EQ (Access::label (*panel, "creator").getText(), "Maker One / @maker1");
    EXPECT_EQ (Access::label (*panel, "format").getText(), "amp / NAM / License: CC-BY");
    EXPECT_EQ (Access::notes (*panel).getText(), "Bright and loud.");
    EXPECT_TRUE (Access::button (*panel, "web").isEnabled());
    // The artwork holds the fetched photo, 320 px wide.
    EXPECT_EQ (Access::artwork (*panel).getImage().getWidth(), 320);
    EXPECT_EQ (Access::artwork (*panel).getDescription(), "Capture photo: Plexi Lead");
#if ! defined(__SANITIZE_THREAD__)
    // The text shows for the 50 ms before a catalogue tone's audition starts. Under ThreadSanitizer the
    // detail's own handling can outlast that window, so only the other builds read it.
    EXPECT_EQ (detailStatus, "Choose a model and try it in your rig.");
#endif
    // Saves an image of the filled detail card under this name for comparison.
    snapshot ("tone-detail");
}

TEST_F (DetailTest, WithoutACompatibleModelTheDiagnosticIsSaved)
{
    // 25 reported pages: ten are read per listing and the diagnostic keeps the 25.
    peer.stub.setRoutes ({
        { "/api/v1/tones/search", catalogPage (12, "4", 40) },
        { "/api/v1/tones/42", json (plexi) },
        { "/api/v1/models?tone_id=42&page_size=300&architecture=2", models (model (60, 99, "2", "Other tone"), 25) },
        { "/api/v1/models?tone_id=42&page_size=300&architecture=1", models ({}, 1) },
        { "/api/v1/models", models ({}, 25) },
    });
    const auto diagnostic = Tone3000Panel::cacheDirectory (ombrel::guitar).getChildFile ("last-selection-diagnostic.json");
    openPlexi();
    const auto listing = peer.requestsFor ("/api/v1/models");
    // Ten pages of architecture 2 (page 1, then page=2 to page=10) plus one of architecture 1 make
    // 11 requests. listing[9] is therefore page 10.
    ASSERT_EQ (listing.size(), 11u);
    EXPECT_EQ (queryOf (listing[9]), "tone_id=42&page_size=300&architecture=2&page=10");
    // No model belongs to tone 42, so the box stays empty and preview cannot start.
    EXPECT_EQ (Access::modelBox (*panel).getNumItems(), 0);
    EXPECT_FALSE (Access::button (*panel, "preview").isEnabled());
    EXPECT_EQ (Access::statusText (*panel), "This capture could not be loaded. A support diagnostic was saved; try another capture.");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (diagnostic.loadFileAsData (bytes));
    const auto text = bytes.toString();
    // The file starts without a UTF-8 byte order mark.
    EXPECT_NE (static_cast<unsigned char> (text[0]), 0xef);
    EXPECT_TRUE (text.contains ("\r\n"));
    // Every line break is CRLF; no bare LF is left once the CRLF pairs are removed.
    EXPECT_FALSE (text.replace ("\r\n", "").contains ("\n"));
    const auto parsed = juce::JSON::parse (text);
    const auto* records = parsed["requests"].getArray();
    ASSERT_NE (records, nullptr);
    // One record per architecture, in request order.
    ASSERT_EQ (records->size(), 2);
    EXPECT_EQ ((*records)[0]["architecture"].toString(), "2");
    // reported_pages keeps the 25 the service reported, although only ten pages were read.
    EXPECT_EQ (static_cast<int> ((*records)[0]["reported_pages"]), 25);
    EXPECT_EQ (static_cast<int> ((*records)[0]["returned_count"]), 1);
    EXPECT_EQ ((*records)[1]["architecture"].toString(), "1");
    EXPECT_EQ (static_cast<int> (parsed["a1_models_count"]), 3);
    EXPECT_FALSE (parsed.hasProperty ("custom_models_count"));

    // A folder that cannot be made: the other text, and nothing written.
    diagnostic.getParentDirectory().deleteRecursively();
    // A plain file now sits where the cache folder should be, so the folder cannot be created and
    // no diagnostic is written.
    ASSERT_TRUE (diagnostic.getParentDirectory().replaceWithText ("not a folder"));
    openPlexi();
    EXPECT_EQ (Access::statusText (*panel), "This capture could not be loaded. Try another capture from either collection.");
}

TEST_F (DetailTest, TheDetailCardFollowsTheToneRecord)
{
    struct Case
    {
        const char* tone;
        const char* creator;
        const char* format;
        const char* notes;
        bool web;
    };
    const Case cases[] = {
        { R"({"title": "A", "user": {"username": "bob", "display_name": "Bob"}})", "Bob / @bob", "Amplifier / NAM / License not provided",
          "No capture notes provided by the creator.", false },
        { R"({"name": "B", "gear": "amp-cab", "format": "nam", "user": {"username": "bob", "display_name": "bob"}, "url": "ORIGIN/t/1"})",
          "@bob", "Amp + cab / NAM / License not provided", "No capture notes provided by the creator.", true },
        { R"({"title": "C", "user": {"display_name": "Nobody"}, "url": "ORIGIN.evil.example/t/1", "description": " x "})",
          "Creator not provided", "Amplifier / NAM / License not provided", "x", false },
        { R"({"title": "D", "user": {"username": "  bob  "}, "license": "MIT", "url": "https://elsewhere.example/t"})", "@bob",
          "Amplifier / NAM / License: MIT", "No capture notes provided by the creator.", false },
        { "{}", "Creator not provided", "Amplifier / NAM / License not provided", "No capture notes provided by the creator.", false },
    };
    for (const auto& c : cases)
    {
        // Only the tone record is given; the other two arguments are left empty.
        panel->setTonePresentation (tone3000Json (c.tone), {}, {});
        EXPECT_EQ (Access::label (*panel, "creator").getText(), c.creator) << c.tone;
        EXPECT_EQ (Access::label (*panel, "format").getText(), c.format) << c.tone;
        EXPECT_EQ (Access::notes (*panel).getText(), c.notes) << c.tone;
        EXPECT_EQ (Access::button (*panel, "web").isEnabled(), c.web) << c.tone;
    }

    // The empty tone clears the card; the artwork says what stands in for a missing photo.
    panel->setTonePresentation ({}, {}, {});
    EXPECT_TRUE (Access::label (*panel, "title").getText().isEmpty());
    EXPECT_EQ (Access::label (*panel, "creator").getText(), "Creator not provided");
    EXPECT_EQ (Access::artwork (*panel).getDescription(), "Generic amplifier icon. No capture photo provided.");
    // Outboard gear gets the rack icon. An image URL that is listed but not loaded reads
    // "unavailable", not "not provided".
    panel->setTonePresentation (tone3000Json (R"({"gear": "outboard", "images": ["ORIGIN/x.png"]})"), {}, {});
    EXPECT_EQ (Access::artwork (*panel).getDescription(), "Generic rack effect icon. Capture photo unavailable.");
}

TEST_F (DetailTest, BackReturnsToTheCreatorAndThenToTheCatalogueAsItWas)
{
    // Page 3 of the catalogue, scrolled down.
    searchNow (3);
    ASSERT_EQ (Access::page (*panel), 3);
    auto& list = Access::catalogList (*panel);
    // The 50 ms pump lets the list apply the scroll before its position is read back.
    list.setVerticalPosition (0.8);
    pumpMessagesUntil ([] { return false; }, 50);
    const auto scrolled = list.getVerticalPosition();
    ASSERT_GT (scrolled, 0.1);
    // The trailing space must come back verbatim after Back.
    Access::searchField (*panel).setText ("plexi ", false);

    // Creator A, one of A's tones, Back: creator A again with the snapshot kept.
    panel->openCreator (tone3000Json (R"({"username": "maker1", "display_name": "Maker One"})"));
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_TRUE (Access::hasSnapshot (*panel));
    EXPECT_TRUE (Access::creatorCardShown (*panel));
    snapshot ("creator");
    openPlexi();
    EXPECT_FALSE (Access::creatorCardShown (*panel));
    // Back from a tone of creator A returns to A and keeps the snapshot for the next Back.
    panel->goBack();
    EXPECT_TRUE (Access::creatorMode (*panel));
    EXPECT_TRUE (Access::creatorCardShown (*panel));
    EXPECT_TRUE (Access::hasSnapshot (*panel));

    // Creator B from a tone of A, then Back: the catalogue from before A.
    openPlexi();
    Access::clearSearchSpacing (*panel);
    // Creator B is opened from inside A's view, and the snapshot taken before A is still the one
    // that is held.
    panel->openCreator (tone3000Json (R"({"username": "maker2"})"));
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_EQ (Access::filters (*panel).creator, "maker2");
    // One Back returns to the catalogue and consumes the snapshot, restoring page, search text,
    // filter, rows and scroll within 0.01. It also clears the model box.
    panel->goBack();
    EXPECT_FALSE (Access::creatorMode (*panel));
    EXPECT_FALSE (Access::hasSnapshot (*panel));
    EXPECT_EQ (Access::page (*panel), 3);
    EXPECT_EQ (Access::searchField (*panel).getText(), "plexi ");
    EXPECT_TRUE (Access::filters (*panel).creator.isEmpty());
    EXPECT_EQ (Access::numRows (*panel), 12);
    EXPECT_NEAR (list.getVerticalPosition(), scrolled, 0.01);
    EXPECT_EQ (Access::modelBox (*panel).getNumItems(), 0);

    // Without a snapshot Back does nothing.
    const auto searchesNow = searches();
    panel->goBack();
    EXPECT_EQ (searches(), searchesNow);
}

TEST_F (DetailTest, UnsafeCreatorNamesAreRefused)
{
    // Each of these is refused: empty, blank, slash, comma, CR, LF, and 81 characters. None of
    // them enters creator mode or starts a search.
    const juce::String names[] = { "", "   ", "a/b", "a,b", "a\rb", "a\nb", juce::String::repeatedString ("x", 81) };
    const auto before = searches();
    for (const auto& name : names)
    {
        auto user = juce::var (new juce::DynamicObject());
        user.getDynamicObject()->setProperty ("username", name);
        panel->openCreator (user);
        EXPECT_FALSE (Access::creatorMode (*panel)) << name;
    }
    EXPECT_EQ (searches(), before);
    auto user = juce::var (new juce::DynamicObject());
    // 80 characters is the longest name accepted.
    user.getDynamicObject()->setProperty ("username", juce::String::repeatedString ("x", 80));
    panel->openCreator (user);
    EXPECT_TRUE (Access::creatorMode (*panel));
    ASSERT_TRUE (waitUntilIdle());
}

TEST_F (DetailTest, BackToAnotherTabDuringAnAuditionRestoresFirst)
{
    panel->openCreator (tone3000Json (R"({"username": "maker1", "bio": "Hi"})"));
    ASSERT_TRUE (waitUntilIdle());
    Access::clearSearchSpacing (*panel);
    panel->chooseCategory (6);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return Access::category (*panel) == 6 && idle(); }, 5000));
    // An audition started in another category makes Back restore the rig first.
    Access::startAudition (*panel);

    panel->goBack();
    // Back asks the hook for one restore and holds the snapshot until the restore completes.
    EXPECT_EQ (hooks.restores, 1);
    EXPECT_TRUE (Access::restoring (*panel));
    EXPECT_TRUE (Access::hasSnapshot (*panel));
    // Only a successful restore lets Back finish: category 0 and the catalogue heading return.
    panel->completeRestore (juce::Result::ok());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! Access::hasSnapshot (*panel); }, 3000));
    EXPECT_EQ (Access::category (*panel), 0);
    EXPECT_FALSE (Access::creatorMode (*panel));
    EXPECT_EQ (Access::label (*panel, "heading").getText(), "AMP HEADS");
}

TEST_F (DetailTest, CatalogueSnapshot)
{
    // Saves an image of the catalogue rows at the panel's 1040 by 720 size.
    snapshot ("catalogue-rows");
    EXPECT_EQ (panel->getWidth(), 1040);
    EXPECT_EQ (panel->getHeight(), 720);
}
} // namespace tone3000DetailTest
