/*
 * Lays out the browser panel for its current state. resized picks the sign-in, welcome, creator
 * profile or catalogue screen from the panel's flags and sets each shown control's bounds and
 * visibility. It also starts or stops the three loading surfaces and the tab pulse. Each pass
 * hides the creator card widgets and most screen-specific controls first, then shows only what the
 * chosen screen needs. The layOut helpers carve the body with Rectangle removals. The catalogue
 * screen also places the detail card, whose skeleton blocks are built from the real widgets'
 * bounds so the loading and loaded views line up.
 */
#include "Tone3000Http.h"
#include "Tone3000Panel.h"

namespace ombrel
{
namespace
{
using tone3000_detail::motionAllowed;

const juce::Colour messageColour (0xffffa3aa);
const juce::Colour hintColour (0xffa8b6cc);
const juce::Colour listHintColour (0xff91a4be);

constexpr int margin = 24;
constexpr int headerHeight = 44;
constexpr int headerGap = 16;
constexpr int animationHz = 24;

int atLeastZero (int value) { return juce::jmax (0, value); }

/** Starts or stops an animation only when its state must change, so repeated layouts keep its phase. */
void runAnimation (juce::Timer& timer, bool run)
{
    if (run && ! timer.isTimerRunning())
        timer.startTimerHz (animationHz);
    else if (! run && timer.isTimerRunning())
        timer.stopTimer();
}

void showLoading (Tone3000Panel::LoadingSurface& surface, bool shown, bool motion)
{
    surface.setVisible (shown);
    runAnimation (surface, shown && motion);
}

/** A tone id the service can have: 1 to 20 decimal digits, not all zero. */
bool retryableToneId (const juce::String& id)
{
    // A test on digits alone: "007" passes, while "000" and a 21-digit string fail. Unlike
    // validNumericId, it does not check the 64-bit range.
    return id.isNotEmpty() && id.length() <= 20 && id.containsOnly ("0123456789") && id.containsAnyOf ("123456789");
}

void setText (juce::Label& label, const juce::String& text, juce::Colour colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, colour);
}

/** A message, red, or else the screen's hint in its own colour. */
void setMessageOrHint (juce::Label& label, const juce::String& message, const juce::String& hint, juce::Colour hintColourToUse)
{
    setText (label, message.isNotEmpty() ? message : hint, message.isNotEmpty() ? messageColour : hintColourToUse);
}

/** The column of a centred message screen: up to maxWidth wide, `height` high, centred in the body. */
juce::Rectangle<int> centredColumn (juce::Rectangle<int> body, int maxWidth, int height)
{
    // Example: a 900 by 600 body with maxWidth 580 and height 150 gives an offset of 160 across
    // and 225 down, and a width of 580.
    const int w = juce::jmin (body.getWidth(), maxWidth);
    return { body.getX() + (body.getWidth() - w) / 2, body.getY() + (body.getHeight() - height) / 2, w, height };
}

/** Splits a row into a left part of `half` and the rest after a gap of up to 12. */
void splitRow (juce::Rectangle<int> row, int half, juce::Component& left, juce::Component& right)
{
    left.setBounds (row.removeFromLeft (half));
    row.removeFromLeft (juce::jmin (row.getWidth(), 12));
    right.setBounds (row);
}

// Takes up to fromTop from the top of area, limited to what is left. This is separate from the
// text cut in tone3000_detail.
juce::Rectangle<int> cut (juce::Rectangle<int>& area, int fromTop) { return area.removeFromTop (juce::jmin (area.getHeight(), fromTop)); }
} // namespace

void Tone3000Panel::resized()
{
    // Read once per pass, so every surface and tab in the layout agrees on motion.
    const bool motion = motionAllowed();

    // 1. Common part.
    creatorCardBounds = {};
    creatorAvatarBounds = {};
    for (auto* c : std::initializer_list<juce::Component*> { &creatorNameLabel, &creatorHandleLabel, &creatorBioLabel, &viewProfileButton })
        c->setVisible (false);

    auto area = getLocalBounds().reduced (margin);
    auto header = area.removeFromTop (headerHeight);
    // S, the sign-in screen, overrides every other screen.
    const bool S = authenticationScreen();

    // 2. Back button.
    if (S)
    {
        backButton.setVisible (true);
        // Forced enabled here as well as in updateControls, because on this screen Back cancels
        // sign-in.
        backButton.setEnabled (true);
        backButton.setTooltip ("Cancel TONE3000 sign-in and return");
    }
    else
    {
        backButton.setVisible (snapshot.has_value());
        backButton.setTooltip (creatorMode && ! creatorCardShown ? "Return to creator profile and captures"
                                                                 : "Return to previous search results");
    }
    backButton.setDescription (backButton.getTooltip());
    // B: the embedded browser shows only once its page has loaded and no sign-in error is set.
    // Otherwise the centred message column takes its place.
    const bool B = S && browserShown && browserPageLoaded && signInStatus.message.isEmpty();

    // 3. Header row.
    if (backButton.isVisible())
    {
        // The header is filled from the left (Back, logo), then from the right (account or
        // open-in-browser). The heading gets what is left.
        backButton.setBounds (header.removeFromLeft (88));
        header.removeFromLeft (12);
    }
    logoView.setBounds (header.removeFromLeft (150));
    accountButton.setVisible (signedIn && ! S && viewer.has_value());
    if (accountButton.isVisible())
    {
        accountButton.setBounds (header.removeFromRight (220));
        header.removeFromRight (16);
    }
    openInBrowserButton.setVisible (S && (signInStatus.message.isNotEmpty() || openedInSystemBrowser));
    if (openInBrowserButton.isVisible())
    {
        openInBrowserButton.setBounds (header.removeFromRight (144));
        header.removeFromRight (12);
    }
    cancelBrowsingButton.setVisible (false);
    static const char* const headings[] = { "AMP HEADS", "NAM PEDALS", "CABINET IRs", "RACK FX", "SPACES / ROOM IRs", "EXPERIMENTAL", "AMP + CABINET" };
    headingLabel.setBounds (header);
    // category is clamped to 0..6, so an out-of-range value shows the first or last heading.
    headingLabel.setText (S ? juce::String ("Sign in to TONE3000") : juce::String (headings[juce::jlimit (0, 6, category)]),
                          juce::dontSendNotification);
    // The heading text is set on every pass but shown only on the sign-in screen.
    headingLabel.setVisible (S);

    // 4. The body below the header.
    area.removeFromTop (headerGap);
    auto body = area;

    // 5. Visibility common to all screens.
    for (auto* c : std::initializer_list<juce::Component*> { &introLabel, &browseButton, &collectionBox, &importButton, &listMessageLabel,
                                                             &emptyDetailLabel, &retryCatalogButton, &retryDetailButton })
        c->setVisible (false);
    bool listLoadingShown = false, detailLoadingShown = false, signInLoadingShown = false;

    for (auto* c : std::initializer_list<juce::Component*> { &searchField, &searchButton, &sortBox, &discoveryBox, &filtersButton, &pageLabel,
                                                             &catalogList, &previousButton, &nextButton, &statusLabel })
        c->setVisible (! S);
    for (auto& tab : tabs)
        tab.setVisible (! S);
    connectButton.setVisible (! S && ! signedIn);

    // A: sign-in or sign-out is in progress, or a retried sign-in is waiting on pendingAction 3.
    // The tabs pulse then, except on the sign-in screen, where they are hidden.
    const bool A = (! signedIn && signInStatus.loading) || pendingAction == 3 || signOutPending;
    const bool pulse = A && ! S;
    for (auto& tab : tabs)
    {
        // A tab is updated when its loading flag changes or, with motion allowed, when its timer
        // disagrees with the flag. That second case restarts a pulse once motion is allowed again.
        if (tab.loading != pulse || (tab.isTimerRunning() != pulse && motion))
        {
            tab.loading = pulse;
            runAnimation (tab, pulse && motion);
            tab.repaint();
        }
    }

    // D: a tone is on the card and neither the sign-in screen, the creator card nor a pending
    // sign-out hides it.
    const bool D = toneTitle.isNotEmpty() && ! S && ! creatorCardShown && ! signOutPending;
    for (auto* c : std::initializer_list<juce::Component*> { &toneTitleLabel, &modelCaptionLabel, &modelBox, &previewButton, &keepButton,
                                                             &restoreButton, &viewOnWebButton, &artworkView, &formatLabel, &creatorLabel,
                                                             &notesEditor, &saveButton, &creatorProfileButton, &creatorNameLink })
        c->setVisible (D);

    // 6. Screen choice.
    if (S)
    {
        // 10. Sign-in screen.
        detailCardBounds = {};
        tabPageBounds = {};
        statusLabel.setBounds ({});
        if (browser != nullptr)
        {
            browser->setBounds (body);
            browser->setVisible (B);
        }
        if (! B)
        {
            const auto column = centredColumn (body, 580, 150);
            const int left = column.getX(), top = column.getY(), w = column.getWidth();
            const auto& message = signInStatus.message;
            // The message takes the top 90 of the 150-high column, and the bar or the retry button
            // sits 90 below the column's top.
            emptyDetailLabel.setBounds (column.withHeight (90));
            emptyDetailLabel.setVisible (true);
            setMessageOrHint (emptyDetailLabel, message,
                              openedInSystemBrowser ? (signInOnly ? "Complete sign-in in your browser,\nthen return to Quillbeck."
                                                                  : "Choose a tone in your browser,\nthen return to Quillbeck.")
                              : browserShown        ? "Loading secure sign-in..."
                                                    : "Finishing sign-in...",
                              hintColour);
            if (message.isEmpty())
            {
                signInLoading.setBounds (left + (w - 160) / 2, top + 90, 160, 8);
                signInLoading.blocks = { { { 0.0f, 0.0f, 160.0f, 8.0f }, 4.0f } };
                // The bar is placed whenever there is no message, but it is shown only while
                // sign-in reports loading.
                signInLoadingShown = signInStatus.loading;
            }
            else
            {
                retryCatalogButton.setButtonText ("Retry sign-in");
                retryCatalogButton.setBounds (left + (w - 144) / 2, top + 90, 144, 36);
                retryCatalogButton.setVisible (true);
            }
        }
    }
    else
    {
        if (browser != nullptr)
            browser->setVisible (false);

        // Welcome shows only when signed out with nothing loading, no tone, no creator mode and no
        // results. The creator card needs both creatorCardShown and creatorMode.
        if (! signedIn && ! A && ! D && ! creatorMode && results.isEmpty())
            layOutWelcome (body);
        else if (creatorCardShown && creatorMode)
            listLoadingShown = layOutCreatorProfile (body);
        else
            layOutCatalog (body, A, D, listLoadingShown, detailLoadingShown);
    }

    // Each surface is set here from the flags the screen code produced. A surface this pass did
    // not choose is hidden and its timer stopped.
    showLoading (listLoading, listLoadingShown, motion);
    showLoading (detailLoading, detailLoadingShown, motion);
    showLoading (signInLoading, signInLoadingShown, motion);
}

void Tone3000Panel::layOutWelcome (juce::Rectangle<int> body)
{
    // Hides the search and list widgets that resized showed for every screen other than sign-in.
    for (auto* c : std::initializer_list<juce::Component*> { &searchField, &searchButton, &sortBox, &discoveryBox, &filtersButton, &pageLabel,
                                                             &catalogList, &previousButton, &nextButton })
        c->setVisible (false);
    for (auto& tab : tabs)
        tab.setVisible (false);
    detailCardBounds = body;
    tabPageBounds = {};

    const auto column = centredColumn (body, 540, 220);
    const int left = column.getX(), top = column.getY(), w = column.getWidth();
    const auto& message = signInStatus.message;
    emptyDetailLabel.setBounds (column.withHeight (104));
    emptyDetailLabel.setVisible (true);
    setMessageOrHint (emptyDetailLabel, message,
                      "Your next tone starts here.\nSign in with your TONE3000 account to explore NAM captures,\n"
                      "cabinet IRs and your saved collections.",
                      hintColour);
    // Connect and Retry share one rectangle; a sign-in message decides which of them shows.
    const juce::Rectangle<int> button (left + (w - 210) / 2, top + 122, 210, 40);
    connectButton.setBounds (button);
    connectButton.setVisible (message.isEmpty());
    if (message.isNotEmpty())
    {
        retryCatalogButton.setButtonText ("Retry sign-in");
        retryCatalogButton.setBounds (button);
        retryCatalogButton.setVisible (true);
    }
    statusLabel.setBounds (left, top + 178, w, 42);
}

void Tone3000Panel::placeTabs (juce::Rectangle<int> row, int fullWidth)
{
    // Tabs are placed in the order 0, 6, 1, 2, 3, 4, 5, so tab 6 sits second. Each takes a seventh
    // of fullWidth, and the last takes whatever remains, which absorbs rounding.
    static constexpr int order[] = { 0, 6, 1, 2, 3, 4, 5 };
    for (size_t i = 0; i < std::size (order); ++i)
    {
        auto& tab = tabs[static_cast<size_t> (order[i])];
        if (i + 1 < std::size (order))
            tab.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), fullWidth / 7)));
        else
            tab.setBounds (row);
    }
}

void Tone3000Panel::placePager (juce::Rectangle<int>& column)
{
    // Takes 32 from the bottom for the pager plus a 12 gap, leaving the rest of the column above.
    // Previous gets 82, next gets 68, and the label takes the middle.
    auto pager = column.removeFromBottom (32);
    previousButton.setBounds (pager.removeFromLeft (82));
    nextButton.setBounds (pager.removeFromRight (68));
    pageLabel.setBounds (pager);
    column.removeFromBottom (12);
}

void Tone3000Panel::placeListMessage (juce::Rectangle<int> list, const juce::String& error, int retryDrop)
{
    // The label leaves 56 below it for the button: a 300-high list gives a label height of
    // jmax(264, 56) - 56 = 208. The button is centred, then dropped by retryDrop, at most a third
    // of the list height.
    listMessageLabel.setBounds (list.getX() + 18, list.getY() + 18, atLeastZero (list.getWidth() - 36),
                                juce::jmax (list.getHeight() - 36, 56) - 56);
    retryCatalogButton.setBounds (list.getX() + (list.getWidth() - 144) / 2,
                                  list.getY() + (list.getHeight() - 34) / 2 + juce::jmin (list.getHeight() / 3, retryDrop), 144, 34);
    retryCatalogButton.setVisible (error.isNotEmpty());
}

bool Tone3000Panel::layOutCreatorProfile (juce::Rectangle<int> body)
{
    const int x0 = body.getX(), y1 = body.getY(), W = body.getWidth();
    // Above a panel height of 659, the card is 110 high with a 76 avatar column; otherwise it is
    // 94 with 64.
    const bool tall = getHeight() > 659;

    // The creator card.
    const int h = juce::jmin (body.getHeight(), tall ? 110 : 94);
    creatorCardBounds = body.removeFromTop (h);
    body.removeFromTop (16);
    // The inner area is the card less 16 on each side and 12 top and bottom. The 64-square avatar
    // is centred in its column.
    const int ix = x0 + 16, iy = y1 + 12, iw = atLeastZero (W - 32), ih = juce::jmax (h, 24) - 24;
    const int column = juce::jmin (iw, tall ? 76 : 64);
    creatorAvatarBounds = { ix + (column - 64) / 2, iy + (ih - 64) / 2, 64, 64 };
    const int g = juce::jmin (iw - column, 16);
    const int tx = ix + column + g, tw = iw - column - g;
    const int n = juce::jmin (ih, 28);
    const int vw = juce::jmin (tw, 142);
    viewProfileButton.setBounds (ix + iw - vw, iy, vw, n);
    viewProfileButton.setVisible (true);

    const auto username = creator["username"].toString();
    const auto displayName = creator["display_name"].toString();
    const auto name = displayName.isNotEmpty() ? displayName : username;
    // The name leaves room for the view-profile button and a gap of up to 16.
    creatorNameLabel.setBounds (tx, iy, tw - vw - juce::jmin (tw - vw, 16), n);
    creatorNameLabel.setText (name, juce::dontSendNotification);
    creatorNameLabel.setTooltip (name);
    creatorNameLabel.setVisible (true);

    const int k = juce::jmin (ih - n, 22);
    const juce::String separator = juce::String ("   ") + juce::String::charToString (0x00b7) + "   ";
    auto handle = "@" + username;
    // Verified shows only when is_verified is a real boolean true. tones_count shows whenever the
    // property exists, zero included. Example: "@ann   ·   Verified creator   ·   12 captures".
    if (creator["is_verified"].isBool() && static_cast<bool> (creator["is_verified"]))
        handle << separator << "Verified creator";
    if (auto* object = creator.getDynamicObject(); object != nullptr && object->hasProperty ("tones_count"))
        handle << separator << juce::String (static_cast<juce::int64> (creator["tones_count"])) << " captures";
    creatorHandleLabel.setBounds (tx, iy + n, tw, k);
    creatorHandleLabel.setText (handle, juce::dontSendNotification);
    creatorHandleLabel.setVisible (true);

    creatorBioLabel.setBounds (tx, iy + n + k, tw, ih - n - k);
    creatorBioLabel.setText (creator["bio"].toString().substring (0, 240), juce::dontSendNotification);
    creatorBioLabel.setVisible (true);
    // Enabled only when the record's URL is exactly origin + "/" + username, the same comparison
    // openCreatorProfileOnWeb makes before opening.
    viewProfileButton.setEnabled (username.isNotEmpty() && creator["url"].toString() == tone3000Origin() + "/" + username);

    // Search row and tabs.
    auto search = cut (body, 40);
    searchButton.setBounds (search.removeFromRight (juce::jmin (W, 88)));
    search.removeFromRight (12);
    searchField.setBounds (search);
    body.removeFromTop (14);
    const auto tabRow = cut (body, 38);
    placeTabs (tabRow, W);
    tabPageBounds = { x0, tabRow.getBottom() - 1, W, body.getHeight() + 1 };
    detailCardBounds = {};
    // The creator screen offers no choice of discovery list.
    discoveryBox.setVisible (false);

    // The tab page: controls, pager, audition row and the list.
    body.removeFromTop (16);
    body.removeFromBottom (14);
    auto content = juce::Rectangle<int> (x0 + 14, body.getY(), atLeastZero (W - 28), body.getHeight());
    auto controls = cut (content, 32);
    sortBox.setBounds (controls.removeFromLeft (250));
    controls.removeFromLeft (12);
    filtersButton.setBounds (controls.removeFromLeft (90));
    content.removeFromTop (12);
    placePager (content);

    // The audition row shares its line with the status. When no audition is active, the status
    // stays hidden on this screen.
    if (auditionActive)
    {
        auto row = content.removeFromBottom (34);
        keepButton.setBounds (row.removeFromRight (170));
        row.removeFromRight (12);
        restoreButton.setBounds (row.removeFromRight (180));
        statusLabel.setBounds (row);
        keepButton.setVisible (true);
        restoreButton.setVisible (true);
        content.removeFromBottom (12);
    }
    else
    {
        keepButton.setVisible (false);
        restoreButton.setVisible (false);
        statusLabel.setVisible (false);
    }

    catalogList.setBounds (content);
    listMessageLabel.setBounds (content.reduced (24));
    listLoading.setBounds (content);
    listLoading.blocks.clear();
    // L: list loading while pendingAction is 4, or during a kind 3 operation with no catalogue
    // message. It is returned so resized shows listLoading.
    const bool L = pendingAction == 4 || (busy && operationKind == 3 && catalogStatus.message.isEmpty());
    catalogList.setVisible (! L && catalogMessage.isEmpty());
    listMessageLabel.setVisible (! L && (results.isEmpty() || catalogMessage.isNotEmpty()));
    setText (listMessageLabel, catalogMessage.isNotEmpty() ? catalogMessage : "No captures in this category yet.\nTry another category or search.",
             catalogMessage.isNotEmpty() ? messageColour : listHintColour);
    retryCatalogButton.setButtonText ("Retry catalog");
    if (! L && catalogMessage.isNotEmpty())
        placeListMessage (content, catalogMessage, 60);
    return L;
}

void Tone3000Panel::layOutCatalog (juce::Rectangle<int> body, bool A, bool D, bool& listLoadingShown, bool& detailLoadingShown)
{
    const int x0 = body.getX(), W = body.getWidth();
    retryCatalogButton.setButtonText ("Retry catalog");

    // Search row and tabs.
    auto search = cut (body, 40);
    if (! signedIn)
    {
        // Signed out, Connect takes the right end of the search row.
        connectButton.setBounds (search.removeFromRight (juce::jmin (W, 148)));
        search.removeFromRight (12);
    }
    searchButton.setBounds (search.removeFromRight (88));
    search.removeFromRight (12);
    searchField.setBounds (search);
    body.removeFromTop (14);
    const auto tabRow = cut (body, 38);
    placeTabs (tabRow, W);
    tabPageBounds = { x0, tabRow.getBottom() - 1, W, body.getHeight() + 1 };

    body.removeFromTop (16);
    body.removeFromBottom (14);
    auto content = juce::Rectangle<int> (x0 + 14, body.getY(), atLeastZero (W - 28), body.getHeight());
    const int t = content.getY(), ch = content.getHeight(), cw = content.getWidth();

    // The list column.
    const int lw = juce::jmin (cw, juce::jmax (cw * 38 / 100, 250));
    auto list = content.removeFromLeft (lw);
    discoveryBox.setBounds (cut (list, 32));
    list.removeFromTop (8);
    auto row = cut (list, 32);
    filtersButton.setBounds (row.removeFromRight (76));
    row.removeFromRight (8);
    sortBox.setBounds (row);
    list.removeFromTop (12);
    placePager (list);

    catalogList.setBounds (list);
    listMessageLabel.setBounds (list.reduced (24));
    listLoading.setBounds (list);
    listLoading.blocks.clear();
    const bool L = A || pendingAction == 4
                || (busy && (operationKind == 1 || operationKind == 3) && signInStatus.message.isEmpty() && catalogStatus.message.isEmpty());
    listLoadingShown = L;
    // A sign-in error takes precedence over a catalogue error in the list area.
    const auto E = signInStatus.message.isNotEmpty() ? signInStatus.message : catalogMessage;
    catalogList.setVisible (! L && E.isEmpty());
    listMessageLabel.setVisible (! L && (results.isEmpty() || E.isNotEmpty()));
    setText (listMessageLabel,
             E.isNotEmpty()              ? E
             : ! signedIn                ? "Connect your TONE3000 account\nto explore community captures."
             : discoveryList == 1        ? "No creators found.\nTry another username."
                                         : "No tones found.\nTry a different search or category.",
             E.isNotEmpty() ? messageColour : listHintColour);
    if (! L && E.isNotEmpty())
        placeListMessage (list, E, 90);

    // The detail card.
    content.removeFromLeft (juce::jmin (content.getWidth(), 20));
    detailCardBounds = content;
    const int dx = content.getX(), dw = content.getWidth();
    detailLoading.setBounds (detailCardBounds.reduced (1));
    const bool detailBusy = busy && operationKind == 4;
    // The detail skeleton shows only while a kind 4 operation runs with no detail message.
    detailLoadingShown = detailBusy && detailStatus.message.isEmpty();
    const bool toneIdRetryable = retryableToneId (selectedToneId);

    if (! D)
    {
        const auto& message = detailStatus.message;
        setText (emptyDetailLabel,
                 message.isNotEmpty()              ? message
                 : A                               ? "Connecting to TONE3000\nYour catalog will appear after sign-in."
                 : signedIn && creatorMode         ? "Choose a capture\nExplore this creator's collection and choose a capture to inspect its models."
                 : signedIn && discoveryList == 1  ? "Discover creators\nChoose a creator to explore their profile and captures."
                 : signedIn                        ? "Choose a tone\nSelect a capture from the catalog to see its models and try it in your rig."
                                                   : "Explore TONE3000\nSign in to discover community NAM captures and cabinet IRs,\n"
                                                     "and keep your favorites and downloads close to your rig.",
                 message.isNotEmpty() ? messageColour : hintColour);
        emptyDetailLabel.setBounds (dx + 30, t + 30, atLeastZero (dw - 60), atLeastZero (ch - 60));
        emptyDetailLabel.setVisible (! detailBusy);
        if (message.isNotEmpty())
        {
            // With a message, the label loses 70 of height, and Retry sits 90 below the card's
            // middle.
            emptyDetailLabel.setSize (emptyDetailLabel.getWidth(), juce::jmax (ch - 60, 70) - 70);
            retryDetailButton.setBounds (dx + (dw - 132) / 2, t + (ch - 34) / 2 + 90, 132, 34);
            retryDetailButton.setVisible (toneIdRetryable);
        }
    }

    // Runs even when D is false, so the detail widgets have bounds and the skeleton blocks exist
    // before a tone is shown.
    layOutDetail (detailCardBounds, D, toneIdRetryable);
}

void Tone3000Panel::layOutDetail (juce::Rectangle<int> card, bool D, bool toneIdRetryable)
{
    const int t = card.getY(), ch = card.getHeight();
    const int cx = card.getX() + 20, cw2 = atLeastZero (card.getWidth() - 40);
    // ys never passes bottom, so in a very short card hc is zero rather than negative.
    const int ys = juce::jmin (t + 20, t + ch - 12), bottom = t + ch - 12;
    const int hc = atLeastZero (bottom - ys);

    // Header row: artwork, title, format and the creator row.
    const bool artwork = toneArtwork.isValid();
    // With artwork, a 108 square fills a 108 column. Without it, the 64 generic icon sits in a 72
    // column within a 100 row.
    const int rowHeight = artwork ? 108 : 100, columnWidth = artwork ? 108 : 72, size = artwork ? 108 : 64;
    const int r = juce::jmin (hc, rowHeight), c = juce::jmin (cw2, columnWidth);
    artworkView.setBounds (cx + (c - size) / 2, ys + (r - size) / 2, size, size);
    const int g = juce::jmin (cw2 - c, 16);
    // ty centres a 98-high text block in the row: title at 0, format at 34, creator row from 62 to
    // 98.
    const int tx = cx + c + g, tw = cw2 - c - g, ty = ys + (r - 98) / 2;
    toneTitleLabel.setBounds (tx, ty, tw, 26);
    formatLabel.setBounds (tx, ty + 34, tw, 20);
    const int aw = juce::jmin (tw, 28);
    // When the text column is narrower than 28, the avatar shifts left to stay centred on it.
    detailAvatarBounds = { tx - (28 - aw) / 2, ty + 66, 28, 28 };
    const int gap = juce::jmin (tw - aw, 8), rw = tw - aw - gap, pw = juce::jmin (rw, 100);
    creatorProfileButton.setBounds (cx + cw2 - pw, ty + 62, pw, 36);
    creatorLabel.setBounds (tx + aw + gap, ty + 62, rw - pw - juce::jmin (rw - pw, 8), 36);
    creatorNameLink.setBounds (creatorLabel.getBounds());
    creatorNameLink.setButtonText ("Creator profile: " + creatorLabel.getText());

    // Below the header, from the bottom up.
    auto rest = juce::Rectangle<int> (cx, ys, cw2, hc);
    rest.removeFromTop (r);
    rest.removeFromTop (8);
    // The status row height comes from the text and statusIsError set by showStatus: none when
    // empty, 22 normally, 36 for an error.
    const int statusHeight = statusLabel.getText().isEmpty() ? 0 : statusIsError ? 36 : 22;
    statusBounds = rest.removeFromBottom (statusHeight);
    statusLabel.setBounds (statusBounds);
    const int hw = juce::jmin (cw2, atLeastZero ((cw2 - 12) / 2));
    rest.removeFromBottom (8);
    // Rows stack up from the bottom, so the notes editor gets whatever height is left at the end.
    splitRow (rest.removeFromBottom (34), hw, restoreButton, saveButton);
    rest.removeFromBottom (8);
    splitRow (rest.removeFromBottom (36), hw, previewButton, keepButton);
    rest.removeFromBottom (12);
    modelBox.setBounds (rest.removeFromBottom (34));
    rest.removeFromBottom (6);
    auto captionRow = rest.removeFromBottom (22);
    viewOnWebButton.setBounds (captionRow.removeFromRight (110));
    modelCaptionLabel.setBounds (captionRow);
    // With a tone shown and a detail error, Retry takes the web button's place in the caption row.
    if (D && detailStatus.message.isNotEmpty())
    {
        viewOnWebButton.setVisible (false);
        retryDetailButton.setBounds (viewOnWebButton.getBounds());
        retryDetailButton.setVisible (toneIdRetryable);
    }
    rest.removeFromBottom (8);
    notesEditor.setBounds (rest);

    // The skeleton of the detail card follows the widgets it stands for.
    const auto origin = detailLoading.getPosition().toFloat();
    const auto local = [origin] (juce::Rectangle<int> r2) { return r2.toFloat() - origin; };
    const auto bar = [&local] (const juce::Component& c2, float widthShare, float height)
    {
        const auto b = local (c2.getBounds());
        // A bar is centred vertically in its widget and covers widthShare of its width.
        return juce::Rectangle<float> (b.getX(), b.getY() + b.getHeight() / 2.0f - height / 2.0f, b.getWidth() * widthShare, height);
    };
    std::vector<LoadingSurface::Block> blocks;
    blocks.push_back ({ local (artworkView.getBounds()), 8.0f });
    blocks.push_back ({ bar (toneTitleLabel, 0.9f, 16.0f), 4.0f });
    blocks.push_back ({ bar (formatLabel, 0.75f, 10.0f), 4.0f });
    blocks.push_back ({ local (detailAvatarBounds), 14.0f });
    blocks.push_back ({ bar (creatorLabel, 0.6f, 10.0f), 4.0f });
    const auto notes = notesEditor.getBounds();
    // One 10-high line every 20 down the notes, added only while a whole line fits. A 100-high
    // editor gets lines at offsets 4, 24, 44, 64 and 84.
    for (int lineY = notes.getY() + 4; lineY + 10 < notes.getBottom(); lineY += 20)
        blocks.push_back ({ local ({ notes.getX(), lineY, notes.getWidth(), 10 }).withWidth (static_cast<float> (notes.getWidth()) * 0.92f), 4.0f });
    for (const auto* c2 : std::initializer_list<const juce::Component*> { &modelBox, &previewButton, &keepButton, &restoreButton, &saveButton })
        blocks.push_back ({ local (c2->getBounds()), 6.0f });
    detailLoading.blocks = std::move (blocks);
}
} // namespace ombrel
