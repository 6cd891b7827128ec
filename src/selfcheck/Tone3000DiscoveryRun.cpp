// The TONE3000 browser rendered offline in its presentation states: no sign-in, no request, no worker. The run
// writes the panel's state directly with fixture records, uses the panel's own presentation operations and ends
// every operation it starts itself.

#include "model/Json.h"
#include "selfcheck/SelfCheckImages.h"
#include "tone3000/Tone3000Panel.h"

#include <cmath>

namespace ombrel
{
namespace
{
// Every snapshot is taken at this panel size, scaled by 1.5, so each PNG comes out at 1560 by
// 1080.
constexpr int discoveryWidth = 1040;
constexpr int discoveryHeight = 720;
constexpr float discoveryScale = 1.5f;
// Rows carry ids 101 to 124: the loop at the search step adds discoveryResults consecutive ids.
constexpr int discoveryResults = 24;
constexpr int firstDiscoveryToneId = 101;
// The list is scrolled to 0.35 before Back, and afterwards it must return to within 0.001 of the
// kept position.
constexpr double discoveryScroll = 0.35;
constexpr double scrollTolerance = 0.001;

// Kind values handed to beginOperation; each operation begun here is ended later by finish or
// failOperation. 429 is the HTTP status for too many requests.
constexpr int signInKind = 1;
constexpr int catalogKind = 3;
constexpr int detailKind = 4;
constexpr int rateLimitedStatus = 429;

// The account menu is drawn into a picture of its own, row by row, as the open menu would show it.
constexpr int menuWidth = 340;
// Rows start 4 px down: a header takes 46 px, an item 34 and a separator 10, so one header and
// four items end at y 186. Anything past 206 falls outside the image.
constexpr int menuHeight = 206;
constexpr int menuRowX = 5;
constexpr int menuRowWidth = 330;
constexpr int menuFirstRowY = 4;
constexpr int separatorRowHeight = 10;
constexpr int headerRowHeight = 46;
constexpr int itemRowHeight = 34;

// Used for both the search field and query, then compared with query after Back.
const char* const searchText = "bright lead";
// A made-up piece of gear: Back only has to bring the text back, whatever it says.
const char* const makeModelFilter = "Ardent Tube Combo 65";

// The fixtures are fixed literals, so the assertion only catches edits that break them, and only
// in debug builds.
juce::var parseFixture (const juce::String& text)
{
    juce::var parsed;
    const auto result = Json::parse (text, parsed);
    jassert (result.wasOk());
    juce::ignoreUnused (result);
    return parsed;
}

// Serialising a string var gives a JSON string value, which lets the origin-based URLs be spliced
// into fixture text.
juce::String quoted (const juce::String& text)
{
    return Json::toText (juce::var (text));
}

// The viewer's username differs from the creator fixture's, so the account and the capture creator
// are told apart in the pictures.
juce::var viewerFixture()
{
    return parseFixture ("{\"id\": 827, \"username\": \"quillbeck-viewer\", \"display_name\": \"Quillbeck UI Fixture\", "
                         "\"is_verified\": true, \"avatar_url\": null, \"url\": "
                         + quoted (tone3000Origin() + "/quillbeck-viewer")
                         + ", \"bio\": \"Controlled account presentation, distinct from the capture creator.\"}");
}

// The same record is parsed each time and only its id is replaced, so the 24 rows differ by id
// alone.
juce::var catalogToneFixture (int id)
{
    auto tone = parseFixture ("{\"id\": 101, \"title\": \"Clear lead capture / local UI fixture\", \"gear\": \"amp\", "
                              "\"format\": \"nam\", \"user\": {\"username\": \"quillbeck-test\", "
                              "\"display_name\": \"Quillbeck UI Fixture\"}}");
    if (auto* object = tone.getDynamicObject())
        object->setProperty ("id", id);
    return tone;
}

// Its username matches both the catalogue tones' user and the creator filter set when the profile
// opens.
juce::var creatorFixture()
{
    return parseFixture (
        "{\"username\": \"quillbeck-test\", \"display_name\": \"Quillbeck UI Fixture\", \"is_verified\": true, "
        "\"bio\": \"Local creator profile fixture. No real authentication, provider request or tone download is "
        "claimed.\\n\\nBrowse this collection, inspect a capture, then use Back to return to the same filters and "
        "results.\", \"tones_count\": 24, \"models_count\": 68, \"url\": "
        + quoted (tone3000Origin() + "/quillbeck-test") + "}");
}

juce::var auditionToneFixture (const juce::var& creator)
{
    // The tone's user is replaced by the creator record, so the audition shows the same creator as
    // the profile behind it.
    auto tone = parseFixture ("{\"id\": 101, \"title\": \"Retained audition fixture\", "
                              "\"description\": \"Controlled retained capture presentation\", \"url\": "
                              + quoted (tone3000Origin() + "/tones/retained-audition-fixture") + "}");
    if (auto* object = tone.getDynamicObject())
        object->setProperty ("user", creator);
    return tone;
}

/** The account menu's top-level rows drawn through the panel's look and feel, without opening the menu. */
juce::Image drawAccountMenu (const juce::PopupMenu& menu, juce::LookAndFeel& lookAndFeel)
{
    juce::Image image (juce::Image::ARGB, menuWidth, menuHeight, true);
    juce::Graphics g (image);
    const juce::PopupMenu::Options options;
    lookAndFeel.drawPopupMenuBackgroundWithOptions (g, menuWidth, menuHeight, options);

    int y = menuFirstRowY;
    for (juce::PopupMenu::MenuItemIterator items (menu, false); items.next();)
    {
        const auto& item = items.getItem();
        if (item.isSectionHeader)
        {
            const juce::Rectangle<int> row (menuRowX, y, menuRowWidth, headerRowHeight);
            lookAndFeel.drawPopupMenuSectionHeaderWithOptions (g, row, item.text, options);
            y += headerRowHeight;
        }
        else
        {
            const juce::Rectangle<int> row (menuRowX, y, menuRowWidth, item.isSeparator ? separatorRowHeight : itemRowHeight);
            lookAndFeel.drawPopupMenuItemWithOptions (g, row, false, item, options);
            y += row.getHeight();
        }
    }
    return image;
}
} // namespace

// counted bumps the check count and writes it to evaluated after every check, so on failure
// evaluated shows how far the run got. A full pass counts fourteen checks; the final reset adds
// none.
juce::Result Tone3000Panel::runDiscoveryUISmoke (const juce::File& folder, int* evaluated)
{
    int checks = 0;
    const auto counted = [&checks, evaluated] (juce::Result result) {
        ++checks;
        if (evaluated != nullptr)
            *evaluated = checks;
        return result;
    };

    // Refuses any panel that is signed in, busy, auditioning or configured with a valid client id,
    // so the direct state writes below never touch a live session.
    if (signedIn || client.isWorking() || auditionActive || validPublicClientID (client.clientId()))
        return counted (juce::Result::fail ("Discovery smoke requires an isolated, disconnected UI fixture panel."));
    counted (juce::Result::ok());

    if (! folder.createDirectory())
        return counted (juce::Result::fail ("Cannot create discovery fixture folder."));
    counted (juce::Result::ok());

    const auto savePanelSnapshot = [this, &folder, &counted] (const juce::String& name) {
        // A visible child outside the panel fails the picture before anything is written; each
        // call counts as exactly one check, pass or fail.
        for (auto* child : getChildren())
            if (child->isVisible() && ! getLocalBounds().contains (child->getBounds()))
                return counted (juce::Result::fail (name + ": visible control is outside the panel"));

        const auto picture = createComponentSnapshot (getLocalBounds(), true, discoveryScale);
        if (! writeSnapshotPng (picture, folder.getChildFile (name + ".png")))
            return counted (juce::Result::fail ("Cannot write " + name));
        return counted (juce::Result::ok());
    };

    const auto clearStatus = [this] { showStatus ({}, false); };

    // Signed out.
    setSize (discoveryWidth, discoveryHeight);
    // Empty tone presentation and no status give the plain signed-out picture.
    setTonePresentation ({}, {}, {});
    clearStatus();
    updateControls();
    if (auto shot = savePanelSnapshot ("105-tone3000-signed-out"); shot.failed())
        return shot;

    // The sign-in shell, then its page failing to load.
    beginOperation (signInKind);
    browserShown = true;
    authorizationURL = tone3000Origin() + "/api/v1/oauth/authorize";
    resized();
    if (auto shot = savePanelSnapshot ("97-tone3000-initial-shell"); shot.failed())
        return shot;

    browserFailed (client.currentGeneration());
    if (auto shot = savePanelSnapshot ("98-tone3000-auth-offline"); shot.failed())
        return shot;

    // Signed in, on the second page of a filtered search.
    finish (false);
    signedIn = true;
    signInStatus = {};
    catalogStatus = {};
    clearStatus();
    viewer = Tone3000Viewer::parse (viewerFixture(), nullptr);

    filters.makeModel = makeModelFilter;
    filters.tag = "clean";
    filters.modelSize = "lite";
    filters.verifiedOnly = true;
    // false here and dontSendNotification below change the controls without notifying listeners.
    searchField.setText (searchText, false);
    query = searchText;
    page = 2;
    totalPages = 4;
    sortIndex = 1;
    // The sort box's ids are one above sortIndex here: index 1 is id 2.
    sortBox.setSelectedId (2, juce::dontSendNotification);

    results.clear();
    for (int id = firstDiscoveryToneId; id < firstDiscoveryToneId + discoveryResults; ++id)
        results.add (catalogToneFixture (id));
    // updateContent runs before setVerticalPosition, so the 0.35 position applies to the 24 rows
    // rather than an empty list.
    catalogList.updateContent();
    updateControls();
    catalogList.setVerticalPosition (discoveryScroll);
    if (auto shot = savePanelSnapshot ("99-tone3000-filtered-results"); shot.failed())
        return shot;

    // The account menu, drawn without being opened.
    {
        const auto menu = drawAccountMenu (accountMenu(), getLookAndFeel());
        // The file is written directly because drawAccountMenu gives a picture, not a component
        // snapshot.
        juce::FileOutputStream out (folder.getChildFile ("106-tone3000-account-menu.png"), 32768);
        if (! out.openedOk())
            return counted (juce::Result::fail ("Cannot write account menu fixture."));
        // A FileOutputStream opens at the end of an existing file, so it is rewound and truncated
        // to replace the previous run's picture.
        out.setPosition (0);
        out.truncate();
        if (! juce::PNGImageFormat().writeImageToStream (menu, out))
            return counted (juce::Result::fail ("Cannot render account menu fixture."));
        counted (juce::Result::ok());
    }

    // A creator's profile, the catalogue kept for Back.
    CatalogSnapshot kept;
    kept.results = results;
    kept.query = query;
    kept.filters = filters;
    kept.page = page;
    kept.totalPages = totalPages;
    kept.sort = sortIndex;
    kept.tab = category;
    kept.scrollPosition = catalogList.getVerticalPosition();
    snapshot = kept;

    creator = creatorFixture();
    creatorMode = true;
    creatorCardShown = true;
    filters.creator = "quillbeck-test";
    // Clearing makeModel and the search text means the check after Back can only pass if Back
    // restored them.
    filters.makeModel.clear();
    filters.tag.clear();
    searchField.setText ({}, false);
    page = 1;
    totalPages = 2;
    updateControls();
    if (auto shot = savePanelSnapshot ("100-tone3000-creator-profile"); shot.failed())
        return shot;

    // The creator's profile while an audition plays; the audition ends whatever its picture gave.
    setTonePresentation (auditionToneFixture (creator), {}, {});
    // One placeholder model, selected without notification, so the model box reads as filled in
    // the picture.
    modelBox.addItem ("Retained fixture model", 1);
    modelBox.setSelectedId (1, juce::dontSendNotification);
    creatorCardShown = true;
    auditionActive = true;
    keepAvailable = true;
    showStatus ("Audition continues while you browse. Restore returns to your previous tone.", false);
    updateControls();
    const auto duringAudition = savePanelSnapshot ("107-tone3000-creator-during-audition");

    keepAvailable = false;
    auditionActive = false;
    modelBox.clear (juce::sendNotificationAsync);
    setTonePresentation ({}, {}, {});
    creatorCardShown = true;
    clearStatus();
    if (duringAudition.failed())
        return duringAudition;

    // Back to the catalogue as it was.
    goBack();
    if (auto shot = savePanelSnapshot ("101-tone3000-back-results"); shot.failed())
        return shot;
    const bool restored = query == searchText && page == 2 && results.size() == discoveryResults
                          && filters.makeModel == makeModelFilter
                          && std::abs (catalogList.getVerticalPosition() - kept.scrollPosition) <= scrollTolerance;
    if (! restored)
        return counted (juce::Result::fail ("Creator Back did not preserve the original catalog snapshot."));
    counted (juce::Result::ok());

    // The catalogue's request limit, then a tone detail loading and failing.
    beginOperation (catalogKind);
    // The catalogue operation ends in a failure carrying 429, so the panel shows its request-limit
    // state.
    failOperation ("Request limit reached. Wait 30 seconds, then retry.", rateLimitedStatus);
    if (auto shot = savePanelSnapshot ("102-tone3000-catalog-rate-limit"); shot.failed())
        return shot;

    // The catalogue error is cleared first so the detail pictures do not also show the rate-limit
    // message.
    catalogStatus = {};
    catalogMessage.clear();
    // "101" is the id of the first fixture row.
    selectedToneId = "101";
    beginOperation (detailKind);
    clearStatus();
    if (auto shot = savePanelSnapshot ("103-tone3000-detail-loading"); shot.failed())
        return shot;

    // This failure carries status 0, unlike the 429 above.
    failOperation ("This capture is unavailable. Choose another capture or retry.", 0);
    if (auto shot = savePanelSnapshot ("104-tone3000-detail-error"); shot.failed())
        return shot;

    // Signed out and empty again.
    browserShown = false;
    signedIn = false;
    busy = false;
    viewer.reset();
    viewerAvatar = {};
    signInStatus = catalogStatus = detailStatus = auditionStatus = {};
    snapshot.reset();
    creatorMode = false;
    creatorCardShown = false;
    creator = juce::var();
    filters = {};
    catalogMessage.clear();
    nextSearchAt = 0.0;
    requestBlockedUntil = 0.0;
    results.clear();
    catalogList.updateContent();
    clearStatus();
    updateControls();
    return juce::Result::ok();
}
} // namespace ombrel
