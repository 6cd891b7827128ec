/*
 * Builds the TONE3000 panel. The constructor styles every label, field, box and button to match
 * the starting category (cabinet IR, pedal or amp) and the product flavor, then wires the controls
 * and adds the child components. When the client ID passes validPublicClientID, it either resumes
 * a remembered account or leaves work for the 100 ms timer. The destructor tears down in a fixed
 * order and returns any running audition to the previous tone. Two small queries decide whether
 * the sign-in screen shows and which web address the panel's web link points to.
 */
#include "Tone3000Panel.h"

#include "ui/OmbrelAssets.h"

namespace ombrel
{
namespace
{
// The panel's text palette as ARGB values; normalStatusColour is also put back on the status label
// whenever the error flag is cleared, as the constructor does below.
const juce::Colour normalStatusColour (0xffaebdd2);
const juce::Colour brightText (0xfff0f2f9);
const juce::Colour mutedText (0xffa8b6cc);
const juce::Colour fieldText (0xffedf3ff);
const juce::Colour placeholderText (0xff91a4be);

// Sets the text with dontSendNotification, so styling a label never fires its change listeners.
void styleLabel (juce::Label& label, const juce::String& text, juce::Font font, juce::Justification justification,
                 juce::Colour colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setJustificationType (justification);
    label.setColour (juce::Label::textColourId, colour);
}

// IR takes precedence over pedal: byMode (true, true, a, b, c) returns a, and only when both flags
// are false does the amp text win.
juce::String byMode (bool ir, bool pedal, const char* irText, const char* pedalText, const char* ampText)
{
    return ir ? irText : pedal ? pedalText : ampText;
}
} // namespace

// zododMode is forced off whenever irMode is on, so the two flags never both hold; the client
// receives the ID and options by move and reports to this panel as its listener.
Tone3000Panel::Tone3000Panel (bool irModeToUse, juce::String clientIdToUse, bool zododModeToUse, ProductFlavor flavorToUse,
                              platform::HttpsClient::Options clientOptions)
    : flavor (flavorToUse),
      irMode (irModeToUse),
      zododMode (zododModeToUse && ! irModeToUse),
      client (*this, std::move (clientIdToUse), flavorToUse, std::move (clientOptions))
{
    // The index matches tabNames below: 2 is "Cabinet IRs", 1 "Pedals", 0 "Amp Heads"; it decides
    // which tab starts toggled on.
    category = irMode ? 2 : zododMode ? 1 : 0;
    // Both hooks are public members, so a caller can replace them after construction; these are
    // the defaults the header describes.
    defaultBrowserLauncher = [] (const juce::URL& url) { return url.launchInDefaultBrowser(); };
    embeddedBrowserFactory = createEmbeddedBrowser;

    const juce::Font::FontStyleFlags bold = juce::Font::bold;
    const auto centredLeft = juce::Justification::centredLeft;

    styleLabel (headingLabel, byMode (irMode, zododMode, "CABINET IRs", "NAM PEDALS", "AMP HEADS"), juce::Font (15.0f, bold),
                juce::Justification::centredRight, brightText);
    styleLabel (introLabel,
                "Connect your account, search, then click a tone to play through it.\n"
                "Keep applies it to your rig; Save stores the preset. Restore returns to your previous sound.",
                juce::Font (14.0f), juce::Justification::topLeft, mutedText);
    // A minimum scale of 1.0 keeps the text at full width instead of squeezing it horizontally to
    // fit.
    introLabel.setMinimumHorizontalScale (1.0f);
    styleLabel (statusLabel, {}, juce::Font (13.0f), centredLeft, normalStatusColour);
    statusLabel.setMinimumHorizontalScale (1.0f);
    styleLabel (toneTitleLabel, byMode (irMode, zododMode, "No cabinet IR selected", "No pedal selected", "No amplifier selected"),
                juce::Font (18.0f, bold), centredLeft, brightText);
    // The title may shrink to 90 % of its width before it no longer fits.
    toneTitleLabel.setMinimumHorizontalScale (0.9f);
    toneTitleLabel.setBorderSize (juce::BorderSize<int> (0));
    styleLabel (modelCaptionLabel, byMode (irMode, zododMode, "CABINET IR", "ZODOD MODEL", "AMPLIFIER MODEL"),
                juce::Font (10.5f, bold), modelCaptionLabel.getJustificationType(), mutedText);
    styleLabel (pageLabel, {}, juce::Font (11.0f), juce::Justification::centred, mutedText);
    styleLabel (listMessageLabel, {}, juce::Font (14.0f), juce::Justification::centred, placeholderText);
    // The message sits over the catalogue list; because it ignores clicks, the rows beneath it
    // still receive them.
    listMessageLabel.setInterceptsMouseClicks (false, false);

    styleLabel (creatorNameLabel, {}, juce::Font (22.0f, bold), centredLeft, fieldText);
    creatorNameLabel.setBorderSize (juce::BorderSize<int> (0));
    creatorNameLabel.setMinimumHorizontalScale (1.0f);
    styleLabel (creatorHandleLabel, {}, juce::Font (13.0f), centredLeft, mutedText);
    creatorHandleLabel.setBorderSize (juce::BorderSize<int> (0));
    styleLabel (creatorBioLabel, {}, juce::Font (13.0f), centredLeft, mutedText);
    creatorBioLabel.setBorderSize (juce::BorderSize<int> (0));
    creatorBioLabel.setMinimumHorizontalScale (1.0f);
    styleLabel (formatLabel, byMode (irMode, zododMode, "Cabinet / IR", "Zodod / NAM", "Amp or amp + cab / NAM"),
                juce::Font (13.0f), centredLeft, mutedText);
    formatLabel.setBorderSize (juce::BorderSize<int> (0));
    formatLabel.setMinimumHorizontalScale (1.0f);
    styleLabel (creatorLabel, "No creator selected", juce::Font (13.0f, bold), centredLeft, brightText);
    creatorLabel.setBorderSize (juce::BorderSize<int> (0));
    creatorLabel.setMinimumHorizontalScale (1.0f);

    searchField.setName ("Search TONE3000");
    searchField.setTextToShowWhenEmpty ("Search amps, pedals or cabinets", placeholderText);
    searchField.setJustification (centredLeft);
    searchField.setColour (juce::TextEditor::textColourId, fieldText);
    // Caps the query at 160 characters.
    searchField.setInputRestrictions (160);

    notesEditor.setName ("Capture notes");
    notesEditor.setMultiLine (true, true);
    notesEditor.setReadOnly (true);
    notesEditor.setScrollbarsShown (true);
    notesEditor.setCaretVisible (false);
    notesEditor.setFont (juce::Font (14.0f));
    notesEditor.setColour (juce::TextEditor::textColourId, mutedText);
    notesEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff172234));
    notesEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    notesEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    notesEditor.setText ("Choose a tone to see its creator and capture notes.", false);

    catalogList.setName ("TONE3000 catalog");
    // The panel itself is the list model, so the rows are drawn and clicked through its private
    // ListBoxModel overrides.
    catalogList.setModel (this);
    catalogList.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff192638));
    catalogList.setRowHeight (78);
    catalogList.setOutlineThickness (0);
    catalogList.setMultipleSelectionEnabled (false);

    // Item IDs start at 1: "Most downloaded" is 1, "Newest" 2 and "Trending" 3; ID 1 is selected
    // without notifying.
    sortBox.addItemList ({ "Most downloaded", "Newest", "Trending" }, 1);
    sortBox.setSelectedId (1, juce::dontSendNotification);
    // IDs 1 to 5 in the order shown; "Explore tones" (1) starts selected.
    discoveryBox.addItemList ({ "Explore tones", "Find creators", "My favorites", "My downloads", "My tones" }, 1);
    discoveryBox.setSelectedId (1, juce::dontSendNotification);
    discoveryBox.setTooltip ("Account downloads are your TONE3000 history, not the local My Effects library.");
    // "Classic captures" is ID 1 and "Latest captures" is 2, which matches the default of the
    // collection field and the asynchronous selection made after the children are added.
    collectionBox.addItemList ({ "Classic captures", "Latest captures" }, 1);
    collectionBox.setTooltip ("Choose a catalog collection. Quillbeck automatically checks compatible models from both collections.");
    modelBox.setTextWhenNothingSelected ("No compatible models available");

    logoView.setImage (juce::ImageCache::getFromMemory (OmbrelAssets::tone3000_logo_png, OmbrelAssets::tone3000_logo_pngSize),
                       juce::RectanglePlacement::centred);
    logoView.setTitle ("TONE3000");
    logoView.setDescription ("Official TONE3000 logo. Community NAM captures and cabinet impulse responses.");

    searchButton.setButtonText ("Search");
    connectButton.setButtonText ("Connect account");
    connectButton.setButtonText ("Sign in to TONE3000");
    previousButton.setButtonText ("Previous");
    nextButton.setButtonText ("Next");
    accountButton.setTooltip ("Your TONE3000 account: profile, switch account and sign out");
    accountButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    filtersButton.setButtonText ("Filters");
    retryCatalogButton.setButtonText ("Retry catalog");
    retryDetailButton.setButtonText ("Retry detail");
    const juce::String creatorTooltip ("Browse this creator's profile and captures without changing your sound");
    creatorProfileButton.setButtonText ("Creator profile");
    creatorProfileButton.setTooltip (creatorTooltip);
    creatorNameLink.setTooltip (creatorTooltip);
    creatorNameLink.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    viewProfileButton.setButtonText ("View profile on web");
    viewProfileButton.setTooltip ("Open this creator's original TONE3000 profile");
    browseButton.setButtonText ("Browse TONE3000");
    // Any flavor other than bass or acoustic gets the guitar wording.
    previewButton.setButtonText (flavor == ProductFlavor::bass       ? "Try with my bass"
                                 : flavor == ProductFlavor::acoustic ? "Try with my acoustic"
                                                                     : "Try with my guitar");
    keepButton.setButtonText ("Keep this tone");
    restoreButton.setButtonText ("Restore previous tone");
    viewOnWebButton.setButtonText ("Tone details");
    viewOnWebButton.setButtonText ("View on web");
    viewOnWebButton.setTooltip ("Open this capture on TONE3000 to view its original page");
    saveButton.setButtonText ("Save to My Effects");
    saveButton.setTooltip ("Give this downloaded model a name in My Effects; your active preset is unchanged");
    importButton.setButtonText (irMode ? "Import local IR..." : "Import local NAM...");
    importButton.setTooltip ("Use a model file on this computer without signing in");
    openInBrowserButton.setButtonText ("Open in browser");
    cancelBrowsingButton.setButtonText ("Cancel browsing");

    connectControls();

    // Seven names for the seven FolderTabs; a tab's position i is the category number compared
    // against category.
    static const char* const tabNames[] = { "Amp Heads", "Pedals", "Cabinet IRs", "Rack FX", "Spaces", "Experimental", "Amp + Cabinet" };
    for (size_t i = 0; i < tabs.size(); ++i)
    {
        tabs[i].setButtonText (tabNames[i]);
        tabs[i].setTooltip ("Browse this category. Changing category restores the previous tone during an audition.");
        // With click toggling off, a tab's toggle state changes only when code sets it, so a click
        // cannot light a tab before the category switch has actually happened.
        tabs[i].setClickingTogglesState (false);
        tabs[i].setToggleState (static_cast<int> (i) == category, juce::dontSendNotification);
    }

    // Order sets the z-order: creatorNameLink is added after creatorLabel, so it lies on top of it
    // and receives the clicks.
    for (auto* child : std::initializer_list<juce::Component*> {
             &headingLabel, &introLabel, &statusLabel, &toneTitleLabel, &modelCaptionLabel, &pageLabel, &listMessageLabel,
             &searchField, &searchButton, &connectButton, &previousButton, &nextButton, &sortBox, &discoveryBox,
             &backButton, &filtersButton, &retryCatalogButton, &retryDetailButton, &creatorProfileButton,
             &formatLabel, &creatorLabel, &creatorNameLink /* above the label whose name it makes a link */, &notesEditor, &catalogList, &collectionBox, &modelBox,
             &logoView, &artworkView, &browseButton, &previewButton, &keepButton, &restoreButton, &viewOnWebButton,
             &saveButton, &importButton, &openInBrowserButton, &cancelBrowsingButton })
        addAndMakeVisible (child);
    for (auto& tab : tabs)
        addAndMakeVisible (tab);
    // Added but hidden; they appear only once something calls setVisible on them.
    for (auto* hidden : std::initializer_list<juce::Component*> { &accountButton, &creatorNameLabel, &creatorHandleLabel,
                                                                  &creatorBioLabel, &viewProfileButton })
        addChildComponent (hidden);

    // The selector's change reaches its action once, shortly after construction, on the message thread.
    collectionBox.setSelectedId (2, juce::sendNotificationAsync);

    // These four start disabled; the updateControls calls below decide their state from then on.
    for (auto* button : { &previewButton, &keepButton, &restoreButton, &viewOnWebButton })
        button->setEnabled (false);
    // Shared look for the plain text buttons; accountButton and creatorNameLink are left out and
    // keep their own paintButton drawing.
    for (auto* button : std::initializer_list<juce::TextButton*> { &searchButton, &connectButton, &previousButton, &nextButton, &backButton, &filtersButton,
                          &retryCatalogButton, &retryDetailButton, &creatorProfileButton, &viewProfileButton,
                          &browseButton, &previewButton, &keepButton, &restoreButton, &viewOnWebButton, &saveButton,
                          &importButton, &openInBrowserButton, &cancelBrowsingButton })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff25334a));
        button->setColour (juce::TextButton::textColourOffId, fieldText);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }
    // Applied after the shared loop so these three primary actions override its colour.
    browseButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff284f7d));
    previewButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff514378));
    keepButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff315f76));

    // With an invalid client ID the status offers only the local import, and no timer is started,
    // so no deferred network action ever runs.
    const bool validClient = validPublicClientID (client.clientId());
    statusIsError = false;
    statusLabel.setText (validClient ? juce::String()
                                     : juce::String ("Cloud browsing is unavailable in this build. You can still import a local NAM / IR file."),
                         juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, normalStatusColour);
    resized();

    styleLabel (emptyDetailLabel,
                "Choose a tone\nSelect a capture from the catalog to see its models and try it in your rig.",
                juce::Font (17.0f), juce::Justification::centred, mutedText);
    emptyDetailLabel.setMinimumHorizontalScale (1.0f);
    // The empty-detail label and the three loading surfaces start hidden; the layout code decides
    // when they show.
    for (auto* hidden : std::initializer_list<juce::Component*> { &emptyDetailLabel, &listLoading, &detailLoading, &signInLoading })
        addChildComponent (hidden);

    updateControls();
    // setSize triggers resized, which lays out the screen for the state built so far.
    setSize (1040, 720);

    if (validClient)
    {
        // A remembered account restores the viewer and avatar and counts as signed in before any
        // network call; either branch leaves pendingAction for the timer to carry out on the
        // message thread.
        if (auto remembered = client.resumeRememberedAccount())
        {
            viewer = remembered->viewer;
            viewerAvatar = remembered->avatar;
            signedIn = true;
            pendingAction = 1;
        }
        else
        {
            pendingAction = 3;
        }
        startTimer (100);
    }

    // Repeated because signedIn, viewer and pendingAction may have changed since the first pass.
    updateControls();
    resized();
}

Tone3000Panel::~Tone3000Panel()
{
    // Stopping the timer first means no deferred action can run during teardown; the client's work
    // is cancelled before the web view is destroyed, and the client is stopped only after that.
    stopTimer();
    client.cancel();
    browser.reset();
    client.stop();
    // The account is remembered only when signed in with a viewer and no sign-out is pending, so
    // closing the panel during a sign-out does not bring the account back.
    if (signedIn && viewer.has_value() && ! signOutPending)
        client.rememberAccount (*viewer, viewerAvatar);
    client.forgetSession();
    // Returns the rig to the previous tone so a tone left mid-audition is not kept when the panel
    // closes.
    if (auditionActive && onRestore)
        onRestore();
}

// True only for operation kind 1 with no sign-out pending and an authorize URL present, and then
// while busy, loading or holding a message; a sign-in that ended with an error message therefore
// still shows this screen.
bool Tone3000Panel::authenticationScreen() const
{
    return operationKind == 1 && ! signOutPending && authorizationURL.isNotEmpty()
        && (busy || signInStatus.loading || signInStatus.message.isNotEmpty());
}

// The creator's address wins when the creator card shows, or in creator mode when no tone title is
// set; for example, creatorMode true with an empty toneTitle gives creator["url"]. Any other state
// gives toneURL.
juce::String Tone3000Panel::visibleWebURL() const
{
    if (creatorCardShown || (creatorMode && toneTitle.isEmpty()))
        return creator["url"].toString();
    return toneURL;
}
} // namespace ombrel
