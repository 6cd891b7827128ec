/*
 * Gives tests static access to the private members of Tone3000Panel and its client, by returning
 * direct references to them so tests can read or change them. Setters only assign fields and do
 * not run the panel's own reactions, so a test that needs those must also call the matching
 * trigger, such as runTimer, beginOperation or the list-model hooks. A few helpers instead chain
 * the panel's own calls in a fixed order, storing fields first and then calling beginOperation and
 * a client request. This lets a test reach the same state those calls would. Every helper takes
 * the panel by reference and holds nothing between calls.
 */
#pragma once

#include "tone3000/Tone3000Panel.h"

namespace ombrel
{
/** Reads and sets the panel's private state where no control reaches it yet. The network side is the
    panel's client, reached through its own interface. Shared by every test file of the panel (one
    definition for the friend). */
struct Tone3000PanelTestAccess
{
    // Returns the panel's own client rather than a copy, so sessions or downloads started through
    // it act on the panel under test.
    static Tone3000Client& client (Tone3000Panel& p) { return p.client; }
    static const Tone3000Client& client (const Tone3000Panel& p) { return p.client; }
    static int pendingAction (const Tone3000Panel& p) { return p.pendingAction; }
    static bool signedIn (const Tone3000Panel& p) { return p.signedIn; }
    static const std::optional<Tone3000Viewer>& viewer (const Tone3000Panel& p) { return p.viewer; }
    static const juce::Image& viewerAvatar (const Tone3000Panel& p) { return p.viewerAvatar; }
    static bool irMode (const Tone3000Panel& p) { return p.irMode; }
    static void setIrMode (Tone3000Panel& p, bool ir) { p.irMode = ir; }
    static bool zododMode (const Tone3000Panel& p) { return p.zododMode; }
    static int category (const Tone3000Panel& p) { return p.category; }
    static bool statusIsError (const Tone3000Panel& p) { return p.statusIsError; }
    // Reads the text the status label shows now, so a test sees what the user would see rather
    // than a stored message.
    static juce::String statusText (const Tone3000Panel& p) { return p.statusLabel.getText(); }
    static void signIn (Tone3000Panel& p, const Tone3000Viewer& v, const juce::String& token)
    {
        p.viewer = v;
        // The refresh token is derived from the access token, so token "abc" gives refresh
        // "refresh-abc"; the third value is passed through as given. The viewer is stored before
        // signedIn is raised, so anything reading signedIn already finds a viewer.
        p.client.useSession ({ token, "refresh-" + token, 123456.0 });
        p.signedIn = true;
    }
    static void startAudition (Tone3000Panel& p) { p.auditionActive = true; }

    // Operations.
    static bool busy (const Tone3000Panel& p) { return p.busy; }
    static int operationKind (const Tone3000Panel& p) { return p.operationKind; }
    // Goes through the panel's statusOf, so the kind is looked up the same way the panel itself
    // does, and the returned reference stays tied to the panel.
    static const Tone3000Panel::OperationStatus& status (Tone3000Panel& p, int kind) { return p.statusOf (kind); }
    static const juce::String& catalogMessage (const Tone3000Panel& p) { return p.catalogMessage; }
    static void beginOperation (Tone3000Panel& p, int kind) { p.beginOperation (kind); }
    static void failOperation (Tone3000Panel& p, const juce::String& message, int status) { p.failOperation (message, status); }
    static bool requestRateLimited (Tone3000Panel& p, int kind) { return p.requestRateLimited (kind); }
    // Returned by reference so a test can move the block time forward or back, then call
    // requestRateLimited to see how the panel decides.
    static double& requestBlockedUntil (Tone3000Panel& p) { return p.requestBlockedUntil; }
    static double nextSearchAt (const Tone3000Panel& p) { return p.nextSearchAt; }
    /** Gives the panel a request clock that reads `startMs` until the caller moves it through the pointer. */
    static std::shared_ptr<double> useRequestClock (Tone3000Panel& p, double startMs)
    {
        // The value lives in a shared_ptr held by both the lambda and the caller, so it outlives
        // this call. Writing through the returned pointer, for example from 1000 to 1500, makes
        // the panel's next clock read return 1500.
        auto ms = std::make_shared<double> (startMs);
        // Replaces whatever clock the panel had, so every later read of requestClock sees only
        // this test-controlled value.
        p.requestClock = [ms] { return *ms; };
        return ms;
    }
    /** What the panel's timer does when it fires. */
    static void runTimer (Tone3000Panel& p) { p.timerCallback(); }
    static void setFreshSignInPrepared (Tone3000Panel& p) { p.freshSignInPrepared = true; }
    static void stopTimer (Tone3000Panel& p) { p.stopTimer(); }
    static juce::String authorizationURL (const Tone3000Panel& p) { return p.authorizationURL; }
    static const juce::String& signInStatusMessage (const Tone3000Panel& p) { return p.signInStatus.message; }
    static void setCategory (Tone3000Panel& p, int category) { p.category = category; }
    static bool browserShown (const Tone3000Panel& p) { return p.browserShown; }
    static bool browserPageLoaded (const Tone3000Panel& p) { return p.browserPageLoaded; }
    static bool signInLoading (const Tone3000Panel& p) { return p.signInStatus.loading; }
    static Tone3000Panel::EmbeddedBrowser* browser (const Tone3000Panel& p) { return p.browser.get(); }

    // The layout's inputs whose operations arrive with later features, and its outputs.
    static void setPendingAction (Tone3000Panel& p, int action) { p.pendingAction = action; }
    // Empties the results first, so the list ends with exactly count entries; a count of zero or
    // less leaves it empty. Each entry is a fresh DynamicObject with no properties, which fills
    // rows without giving them any fields.
    static void setResults (Tone3000Panel& p, int count)
    {
        p.results.clear();
        for (int i = 0; i < count; ++i)
            p.results.add (juce::var (new juce::DynamicObject()));
    }
    static void setTone (Tone3000Panel& p, const juce::String& title, const juce::Image& artwork)
    {
        p.toneTitle = title;
        p.toneArtwork = artwork;
    }
    static void setCreator (Tone3000Panel& p, const juce::var& creator, bool mode, bool cardShown)
    {
        p.creator = creator;
        p.creatorMode = mode;
        p.creatorCardShown = cardShown;
    }
    static void setSelectedToneId (Tone3000Panel& p, const juce::String& id) { p.selectedToneId = id; }
    static void setDetailStatus (Tone3000Panel& p, const juce::String& message) { p.detailStatus.message = message; }
    static void setCatalogMessage (Tone3000Panel& p, const juce::String& message) { p.catalogMessage = message; }
    // Sets the flag and the kind together without calling beginOperation, so none of the steps
    // that beginOperation takes are run.
    static void setBusy (Tone3000Panel& p, bool busy, int kind)
    {
        p.busy = busy;
        p.operationKind = kind;
    }
    static void setOpenedInSystemBrowser (Tone3000Panel& p, bool opened) { p.openedInSystemBrowser = opened; }
    static void setDiscoveryList (Tone3000Panel& p, int list) { p.discoveryList = list; }

    static juce::Rectangle<int> creatorCardBounds (const Tone3000Panel& p) { return p.creatorCardBounds; }
    static juce::Rectangle<int> creatorAvatarBounds (const Tone3000Panel& p) { return p.creatorAvatarBounds; }
    static juce::Rectangle<int> detailCardBounds (const Tone3000Panel& p) { return p.detailCardBounds; }
    static juce::Rectangle<int> statusBounds (const Tone3000Panel& p) { return p.statusBounds; }
    static juce::Rectangle<int> detailAvatarBounds (const Tone3000Panel& p) { return p.detailAvatarBounds; }
    static juce::Rectangle<int> tabPageBounds (const Tone3000Panel& p) { return p.tabPageBounds; }
    // The index is cast to size_t and used as given, so it must be a valid tab index; a negative
    // value turns into a huge index.
    static Tone3000Panel::FolderTab& tab (Tone3000Panel& p, int i) { return p.tabs[static_cast<size_t> (i)]; }
    static const Tone3000Panel::LoadingSurface& detailLoading (const Tone3000Panel& p) { return p.detailLoading; }

    /** The panel's widgets by member name. */
    static juce::Component& widget (Tone3000Panel& p, const juce::String& name)
    {
        // Maps names to pointers into the live panel, so the returned reference is the real child
        // component that layout and paint use.
        const std::pair<const char*, juce::Component*> all[] = {
            { "catalogList", &p.catalogList }, { "listMessageLabel", &p.listMessageLabel }, { "emptyDetailLabel", &p.emptyDetailLabel },
            { "retryCatalogButton", &p.retryCatalogButton }, { "retryDetailButton", &p.retryDetailButton },
            { "openInBrowserButton", &p.openInBrowserButton }, { "connectButton", &p.connectButton }, { "artworkView", &p.artworkView },
            { "statusLabel", &p.statusLabel }, { "searchField", &p.searchField }, { "toneTitleLabel", &p.toneTitleLabel },
            { "listLoading", &p.listLoading }, { "detailLoading", &p.detailLoading }, { "signInLoading", &p.signInLoading },
            { "headingLabel", &p.headingLabel }, { "backButton", &p.backButton }, { "viewOnWebButton", &p.viewOnWebButton },
            { "creatorNameLabel", &p.creatorNameLabel }, { "creatorHandleLabel", &p.creatorHandleLabel },
            { "viewProfileButton", &p.viewProfileButton }, { "accountButton", &p.accountButton }, { "modelBox", &p.modelBox },
            { "searchButton", &p.searchButton }, { "previousButton", &p.previousButton }, { "nextButton", &p.nextButton },
            { "sortBox", &p.sortBox }, { "discoveryBox", &p.discoveryBox }, { "filtersButton", &p.filtersButton },
            { "creatorProfileButton", &p.creatorProfileButton }, { "creatorNameLink", &p.creatorNameLink },
            { "importButton", &p.importButton }, { "saveButton", &p.saveButton }, { "browseButton", &p.browseButton },
            { "collectionBox", &p.collectionBox }, { "previewButton", &p.previewButton }, { "keepButton", &p.keepButton },
            { "restoreButton", &p.restoreButton }, { "pageLabel", &p.pageLabel }, { "listLoading", &p.listLoading },
            { "tab0", &p.tabs[0] }, { "tab6", &p.tabs[6] },
        };
        // Scans in order and returns the first key that matches, so a name listed twice resolves
        // to the same first entry.
        for (const auto& [key, component] : all)
            if (name == key)
                return *component;
        // Unlike label and button, which fall back to a default, an unknown name here is a hard
        // failure, so a misspelt name in a test stops it at once.
        throw std::logic_error ("no widget " + name.toStdString());
    }

    /** Starts an audition download of models[index] for the tone, as the try button will. */
    static void startDownload (Tone3000Panel& p, const juce::var& models, int index, const juce::var& tone)
    {
        // The models, index and tone are stored on the panel before the operation begins, so the
        // panel's state matches the request made below.
        p.models = models;
        p.auditionModelIndex = index;
        p.tone = tone;
        // Goes through the panel's own beginOperation with kind 2, so the busy state and status
        // are set up as the panel's own code path would set them.
        p.beginOperation (2);
        // irMode is read at call time, so calling setIrMode before this changes which mode the
        // download request carries.
        p.client.startModelDownload ({ models, index, tone, p.irMode });
    }
    static juce::File modelFile (const Tone3000Panel& p) { return p.modelFile; }
    // The catalogue, the tone detail and the audition.
    static juce::String gearFilter (const Tone3000Panel& p) { return p.gearFilter(); }
    // Zeroing the next allowed search time lets a second search run right away instead of waiting
    // out the spacing.
    static void clearSearchSpacing (Tone3000Panel& p) { p.nextSearchAt = 0.0; }
    static int pendingPage (const Tone3000Panel& p) { return p.pendingPage; }
    static int pendingCategory (const Tone3000Panel& p) { return p.pendingCategory; }
    static int page (const Tone3000Panel& p) { return p.page; }
    static int totalPages (const Tone3000Panel& p) { return p.totalPages; }
    static void setTotalPages (Tone3000Panel& p, int pages) { p.totalPages = pages; }
    static const juce::Array<juce::var>& results (const Tone3000Panel& p) { return p.results; }
    static Tone3000Panel::SearchFilters& filters (Tone3000Panel& p) { return p.filters; }
    static bool timerRunning (const Tone3000Panel& p) { return p.isTimerRunning(); }
    // JUCE reports an interval of 0 when the timer is not running, so this reads 0 after
    // stopTimer.
    static int timerInterval (const Tone3000Panel& p) { return p.getTimerInterval(); }
    static void startTimer (Tone3000Panel& p, int intervalMs) { p.startTimer (intervalMs); }
    // The catalogue list's model, as the list calls it.
    static juce::ListBoxModel* listModel (Tone3000Panel& p) { return &p; }
    static int numRows (Tone3000Panel& p) { return p.getNumRows(); }
    static void paintRow (Tone3000Panel& p, int row, juce::Graphics& g, int width, int height, bool selected)
    {
        p.paintListBoxItem (row, g, width, height, selected);
    }
    static void returnKeyPressed (Tone3000Panel& p, int row) { p.returnKeyPressed (row); }
    static juce::ListBox& catalogList (Tone3000Panel& p) { return p.catalogList; }
    static juce::ComboBox& modelBox (Tone3000Panel& p) { return p.modelBox; }
    static juce::ComboBox& sortBox (Tone3000Panel& p) { return p.sortBox; }
    static juce::TextEditor& searchField (Tone3000Panel& p) { return p.searchField; }
    static juce::TextEditor& notes (Tone3000Panel& p) { return p.notesEditor; }
    // Any name not matched below, including a misspelt one, returns the tone title label.
    static juce::Label& label (Tone3000Panel& p, const juce::String& name)
    {
        if (name == "creator") return p.creatorLabel;
        if (name == "format") return p.formatLabel;
        if (name == "heading") return p.headingLabel;
        if (name == "caption") return p.modelCaptionLabel;
        return p.toneTitleLabel;
    }
    // Any name not matched below falls through to the view-on-web button.
    static juce::TextButton& button (Tone3000Panel& p, const juce::String& name)
    {
        if (name == "preview") return p.previewButton;
        if (name == "keep") return p.keepButton;
        if (name == "restore") return p.restoreButton;
        if (name == "save") return p.saveButton;
        if (name == "import") return p.importButton;
        return p.viewOnWebButton;
    }
    static juce::ImageComponent& artwork (Tone3000Panel& p) { return p.artworkView; }
    static const juce::var& tone (const Tone3000Panel& p) { return p.tone; }
    static const juce::var& models (const Tone3000Panel& p) { return p.models; }
    static const juce::var& creator (const Tone3000Panel& p) { return p.creator; }
    static bool creatorMode (const Tone3000Panel& p) { return p.creatorMode; }
    static bool creatorCardShown (const Tone3000Panel& p) { return p.creatorCardShown; }
    static bool hasSnapshot (const Tone3000Panel& p) { return p.snapshot.has_value(); }
    static const juce::String& selectedToneId (const Tone3000Panel& p) { return p.selectedToneId; }
    static bool auditionActive (const Tone3000Panel& p) { return p.auditionActive; }
    static bool auditionPreparing (const Tone3000Panel& p) { return p.auditionPreparing; }
    static bool restoring (const Tone3000Panel& p) { return p.restoring; }
    static bool keepAvailable (const Tone3000Panel& p) { return p.keepAvailable; }
    static bool modelFileReady (const Tone3000Panel& p) { return p.modelFileReady; }
    // Runs the panel's own applyTabModes for the given tab, so the mode flags change exactly as a
    // tab change by the user would change them.
    static void setTabMode (Tone3000Panel& p, int tab) { p.applyTabModes (tab); }
    /** A sign-out whose worker has stopped, with the website data removal reported. */
    static void endSignOut (Tone3000Panel& p, bool followedBySignIn, bool dataRemoved)
    {
        // Each flag is set at once, leaving the panel as it would be once the sign-out worker has
        // returned, so the next timer tick or update handles the end of sign-out.
        p.signOutPending = true;
        p.switchAccountAfterSignOut = followedBySignIn;
        // The data-clear step is always marked done; only its outcome varies, taken from
        // dataRemoved.
        p.websiteDataCleared = true;
        p.websiteDataClearSucceeded = dataRemoved;
        // busy stays raised, so the panel treats the sign-out as still running until its own
        // completion handling clears it.
        p.busy = true;
    }
    static bool signOutPending (const Tone3000Panel& p) { return p.signOutPending; }
    // The account.
    static void setViewerAvatar (Tone3000Panel& p, const juce::Image& avatar) { p.viewerAvatar = avatar; }
    static void setRestoring (Tone3000Panel& p, bool restoring) { p.restoring = restoring; }
    static void setAuditionActive (Tone3000Panel& p, bool active) { p.auditionActive = active; }
    static bool websiteDataCleared (const Tone3000Panel& p) { return p.websiteDataCleared; }
    static Tone3000Panel::AccountButton& accountButton (Tone3000Panel& p) { return p.accountButton; }
    static bool freshSignInPrepared (const Tone3000Panel& p) { return p.freshSignInPrepared; }
    /** Opens a tone as a tone chosen on the service's page does (no audition follows). */
    static void openChosenTone (Tone3000Panel& p, const juce::String& id)
    {
        // The id is stored before the load starts, so the tone the client is asked to load is
        // built from this id.
        p.selectedToneId = id;
        p.beginOperation (4);
        // The second argument is false, so per this method's comment no audition follows the load.
        p.client.startToneLoad (p.selectedTone(), false);
    }

    static juce::String modelName (const Tone3000Panel& p) { return p.modelName; }

    // The states that decide the controls, and the painter's inputs.
    static void setSignedIn (Tone3000Panel& p, bool signedIn) { p.signedIn = signedIn; }
    static void setClientId (Tone3000Panel& p, const juce::String& id) { p.client.setClientId (id); }
    static void setAuditionFlags (Tone3000Panel& p, bool preparing, bool restoring)
    {
        p.auditionPreparing = preparing;
        p.restoring = restoring;
    }
    static void setSignOutPending (Tone3000Panel& p, bool pending) { p.signOutPending = pending; }
    // When present, a default-constructed snapshot is stored, so hasSnapshot turns true without
    // any catalogue data behind it; when absent, the snapshot is cleared.
    static void setSnapshot (Tone3000Panel& p, bool present)
    {
        if (present)
            p.snapshot = Tone3000Panel::CatalogSnapshot {};
        else
            p.snapshot.reset();
    }
    static void setPage (Tone3000Panel& p, int page) { p.page = page; }
    // The file, ready flag and keep flag are set together, so a test can build states the audition
    // flow would not create, such as a file marked ready whose keep option is off.
    static void setModelFile (Tone3000Panel& p, const juce::File& file, bool ready, bool keepAvailable)
    {
        p.modelFile = file;
        p.modelFileReady = ready;
        p.keepAvailable = keepAvailable;
    }
    static void setSignInMessage (Tone3000Panel& p, const juce::String& message) { p.signInStatus.message = message; }
    static void setAuthorizationURL (Tone3000Panel& p, const juce::String& url) { p.authorizationURL = url; }
    static void setCreatorAvatar (Tone3000Panel& p, const juce::Image& avatar) { p.creatorAvatar = avatar; }
    static void setResultRecords (Tone3000Panel& p, const juce::Array<juce::var>& records) { p.results = records; }
    static int discoveryList (const Tone3000Panel& p) { return p.discoveryList; }
    // Reads the search field's placeholder text, which it shows only while its contents are empty.
    static juce::String placeholderText (const Tone3000Panel& p) { return p.searchField.getTextToShowWhenEmpty(); }
    // The same member as searchField above, returned as its own SearchField type instead of a
    // plain TextEditor.
    static ombrel::SearchField& searchBox (Tone3000Panel& p) { return p.searchField; }
};
} // namespace ombrel
