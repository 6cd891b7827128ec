#pragma once

#include "SearchField.h"
#include "Tone3000.h"
#include "Tone3000BrowserSession.h"
#include "Tone3000Client.h"

#include "model/Product.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ombrel
{
/** The TONE3000 browser: the dialog's component tree, the list model of its catalogue and its own
    timer for deferred actions. It shows the state of its Tone3000Client, which does the network work on
    its own thread, and sends it the player's requests. Message thread. */
class Tone3000Panel : public juce::Component,
                      private juce::ListBoxModel,
                      private juce::Timer,
                      private Tone3000Client::Listener
{
public:
    using SearchFilters = Tone3000Client::SearchFilters;

    /** The catalogue state kept while a creator or tone view is open, restored by Back. */
    struct CatalogSnapshot
    {
        juce::Array<juce::var> results;
        juce::String query;
        juce::String catalogMessage;
        SearchFilters filters;
        int page = 1;
        int totalPages = 1;
        int sort = 0;
        int list = 0;
        int tab = 0;
        double scrollPosition = 0.0;
    };

    /** Which finished loads of a web view show a page. The web engine reports a load that failed as
        finished too, after its error and sometimes more than once, naming the blank page or the
        address that failed; none of that may hide the failure again. */
    struct PageLoads
    {
        /** A navigation the browser let through starts a new load. */
        void started() { lastFailed = false; }
        void failed() { lastFailed = true; }
        /** Whether this finished load is a page that loaded: never "about:blank", and nothing after a
            failure until the browser lets a new load start. */
        bool finishedShowsPage (const juce::String& url) const { return ! lastFailed && url != "about:blank"; }

    private:
        bool lastFailed = false;
    };

    /** The web view that shows the sign-in page. Its events count only for the sign-in operation
        that created it; every navigation goes through navigationDecision. */
    class EmbeddedBrowser : public juce::WebBrowserComponent
    {
    public:
        EmbeddedBrowser (Tone3000Panel& owner, uint64_t operationId, const juce::WebBrowserComponent::Options& options);
        ~EmbeddedBrowser() override;

        /** The web view's own process, which the framework starts as a new run of the application
            with the child argument first: confined to the sign-in page's data folder, then handed to
            the framework's web view under a supervisor that keeps the application from ever waiting
            for ever on it. Returns its exit code. */
        static int runChildProcess (int argc, const char* argv[]);

        bool pageAboutToLoad (const juce::String& url) override;
        void pageFinishedLoading (const juce::String& url) override;
        bool pageLoadHadNetworkError (const juce::String& errorInfo) override;
        void newWindowAttemptingToLoad (const juce::String& url) override;

        Tone3000Panel& owner;
        const uint64_t operationId;

    private:
        bool current() const;

        PageLoads loads;

        JUCE_DECLARE_NON_COPYABLE (EmbeddedBrowser)
    };

    /** What the embedded browser does with a navigation. */
    enum class Navigation
    {
        refuse,      ///< the page does not load
        load,        ///< the page loads (in this same browser)
        handToSignIn ///< the loopback callback: consumed by the sign-in, never loaded
    };

    /** The navigation rule of the embedded browser, without a web view. liveSignIn: the browser shows
        the page of a running sign-in; currentOperation: the browser belongs to the present operation;
        redirectUri: the sign-in's loopback callback address. A new window never opens "about:blank". */
    static Navigation navigationDecision (const juce::String& url, bool newWindow, bool liveSignIn, bool currentOperation,
                                          const juce::String& redirectUri);

    /** One gear tab, drawn as a folder tab joined to the page below; while loading it shows a
        shimmering bar in place of its text, driven by its own timer. */
    class FolderTab : public juce::TextButton, public juce::Timer
    {
    public:
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        void timerCallback() override;

        bool loading = false; ///< the tab shows a loading shimmer instead of its text
    };

    /** An animated skeleton placeholder. */
    class LoadingSurface : public juce::Component, public juce::Timer
    {
    public:
        /** One skeleton block, in the surface's coordinates. */
        struct Block
        {
            juce::Rectangle<float> area;
            float corner = 0.0f;
        };

        void paint (juce::Graphics&) override;
        void timerCallback() override;

        std::vector<Block> blocks; ///< empty means the default list skeleton
    };

    /** The header's account button: the signed-in user's avatar (or the username's initial), display
        name and username, with a chevron for its menu. The panel copies the three values in. */
    class AccountButton : public juce::TextButton
    {
    public:
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        juce::String displayName;
        juce::String username;
        juce::Image avatar; ///< invalid when the user has none
    };

    /** "Back" with a chevron, and a focus ring while it has the keyboard focus. */
    class BackButton : public juce::TextButton
    {
    public:
        BackButton();
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    /** The creator's name on the detail card, drawn as a link: the label underneath shows the name,
        the link itself paints only its keyboard-focus ring. */
    class CreatorNameLink : public juce::TextButton
    {
    public:
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    /** The status of one operation kind. */
    struct OperationStatus
    {
        bool loading = false;
        juce::String message;
    };

    /** clientOptions reach the client's HTTPS client; the application passes none (the system's trust
        anchors and the real hosts), tests point it at a loopback peer. */
    Tone3000Panel (bool irMode, juce::String clientId, bool zododMode, ProductFlavor flavor,
                   platform::HttpsClient::Options clientOptions = {});
    ~Tone3000Panel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Places a downloaded model in the rig as an audition; success means the switch is under way. */
    std::function<juce::Result (const juce::File& model, bool isIR, bool ampWithCabinet, const juce::String& toneTitle)> onAudition;
    std::function<void()> onKeep;
    std::function<void()> onRestore;
    std::function<void()> onImportLocal;
    std::function<void()> onBringToFront;
    std::function<void (const juce::File& model, bool isIR, juce::String toneTitle, juce::String modelName)> onSaveToLibrary;
    std::function<void (const juce::String&)> onClientIdAccepted;

    /** Every page the panel opens in the default browser goes through this launcher; true when the
        browser was started. Set to the desktop's default browser at construction. */
    std::function<bool (const juce::URL&)> defaultBrowserLauncher;

    /** Makes the embedded browser of a sign-in; an empty result means no web view can be created here
        and the page opens in the default browser. Set to the real web view at construction. */
    std::function<std::unique_ptr<EmbeddedBrowser> (Tone3000Panel&, uint64_t operationId,
                                                    const juce::WebBrowserComponent::Options&)> embeddedBrowserFactory;

    /** The real web view, or none when the system's web engine is missing or the page's private data
        folder cannot be had. */
    static std::unique_ptr<EmbeddedBrowser> createEmbeddedBrowser (Tone3000Panel& owner, uint64_t operationId,
                                                                   const juce::WebBrowserComponent::Options& options);

    // The TONE3000 account (message thread).
    /** Receives a completion that must be called once, on the message thread, with whether the site's
        stored web data is gone. */
    using WebsiteDataClearer = std::function<void (std::function<void (bool)>)>;
    /** The account menu: empty unless signed in with a viewer. */
    juce::PopupMenu accountMenu() const;
    /** Shows the account menu under the account button; a choice counts only while the same user is
        still signed in to this panel. */
    void showAccountMenu();
    /** Signs out (switchAccount false) or prepares a fresh sign-in (true): stops the running work,
        forgets the account here and in the process, and removes the site's stored web data with the
        clearer (empty means clearTone3000WebsiteData). The timer finishes the change. */
    void changeAccount (bool switchAccount, WebsiteDataClearer clearer);

    void showStatus (juce::String text, bool isError);
    void updateControls();
    bool authenticationScreen() const;
    juce::String visibleWebURL() const;

    /** The category the panel browses now (it follows the gear tab): cabinet IRs, NAM pedals, or else
        amplifier captures. The workspace places every hook's model by these. */
    bool isIRMode() const noexcept { return irMode; }
    bool isPedalMode() const noexcept { return zododMode; }

    // The workspace's answers to the audition hooks.
    void invalidatePreview();
    void setAuditionPreparing (bool preparing);
    void completeAudition (juce::Result result);
    void completeRestore (juce::Result result);
    void showLibrarySaveStatus (const juce::String& text, bool isError);

    // Events of the embedded sign-in page, honoured only for the current operation.
    void showEmbeddedBrowser (bool shown);
    bool acceptsBrowserEvent (uint64_t id) const;
    void browserFinished (uint64_t id);
    void browserFailed (uint64_t id);

    // Sign-in (message thread).
    /** Starts a sign-in (true) or a tone selection on the service's page (false). */
    void startBrowse (bool signInOnly);
    /** Cancels the running sign-in; the timer finishes it once the worker has stopped. */
    void cancelAuthorization();
    /** Hands the authorize page to the launcher, or to defaultBrowserLauncher when it is empty. */
    bool openAuthorizationInBrowser (std::function<bool (const juce::URL&)> launcher);
    /** Offered each navigation of the embedded browser during a sign-in; true when it is the callback
        (valid or not) and must not load. */
    bool receiveBrowserCallback (const juce::String& url);
    /** Shows a TONE3000 page for sign-in or tone selection in a new embedded browser, or in the
        default browser when no web view is available. */
    void openCatalog (const juce::URL& page);

    /** One parameter of a "/callback?" text; empty when absent, repeated, or the text is malformed. */
    static juce::String callbackValue (const juce::String& callback, const juce::String& name)
    {
        return Tone3000Client::callbackValue (callback, name);
    }
    /** The S256 challenge of a PKCE verifier: base64url of its SHA-256, without padding. */
    static juce::String pkceChallenge (const juce::String& verifier) { return Tone3000Client::pkceChallenge (verifier); }

    /** The public client ID rule: 1 to 512 printable ASCII characters, never a client secret. */
    static bool validPublicClientID (const juce::String& id);

    /** Whether a model may be downloaded from this URL: https on the web host, the model's own id and
        one of the download path shapes. The model id may be empty. */
    static bool validModelURL (const juce::URL& url, const juce::String& modelId)
    {
        return Tone3000Client::validModelURL (url, modelId);
    }

    /** The edition's tone cache folder; not created. */
    static juce::File cacheDirectory (ProductFlavor flavor) { return Tone3000Client::cacheDirectory (flavor); }

    // The catalogue, its tones and creators (message thread).
    /** Requests a catalogue page, or defers it while the searches' spacing runs. */
    void startSearch (int page);
    /** Switches the gear tab and lists its page 1; waits for the worker or a restore first. */
    void chooseCategory (int tab);
    /** The modal filter dialog of "Explore tones". */
    void showFilters();
    /** Opens a row's tone, or its creator when the click is on the row's creator line. */
    void catalogClicked (int row, const juce::MouseEvent& event);
    /** Opens the tone of a row: its record, artwork and compatible models. */
    void selectCatalogTone (int row);
    /** Shows a creator's profile and captures, remembering the catalogue for Back. */
    void openCreator (const juce::var& user);
    /** From a tone opened in creator mode back to the creator, else back to the remembered catalogue. */
    void goBack();
    /** Fills the tone detail card; an empty tone with two empty images clears it. */
    void setTonePresentation (const juce::var& tone, const juce::Image& artwork, const juce::Image& avatar);

    // The audition (message thread).
    /** Downloads the selected model into the tone cache and hands it to onAudition. */
    void startPreview();
    /** The action of "Keep this tone". */
    void keepAudition();
    /** The action of "Restore previous tone". */
    void restoreAudition();
    /** The action of "Save to My Effects". */
    void saveAuditionToLibrary();

    /** Renders the panel offline in its eleven presentation states from fixture records, each as a PNG in
        `folder`, checks that no visible control leaves the panel and that Back restores the catalogue, then
        signs the panel out again. Stops at the first failed check and returns its text. Needs a fresh panel
        that is signed out, idle and without a usable client ID. `evaluated`, when given, receives the number of
        checks made, so a run that stopped early shows it. Message thread; never returns to the message loop. */
    juce::Result runDiscoveryUISmoke (const juce::File& folder, int* evaluated = nullptr);

private:
    friend struct Tone3000PanelTestAccess;
    friend struct SelfCheckAccess;

    // The timer of deferred actions and the catalogue's list model.
    void timerCallback() override;
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;

    // The client's results (Tone3000Operations.cpp).
    void signInCallbackArrived() override;
    void accountSignedIn (const Tone3000Viewer& viewer, const juce::Image& avatar) override;
    void signInCompleted() override;
    void catalogPageArrived (const juce::Array<juce::var>& rows, int totalPages) override;
    void creatorProfileArrived (const juce::var& creator, const juce::Image& avatar) override;
    void toneArrived (const Tone3000Client::ToneDetail& detail, bool auditionWhenReady) override;
    void modelReady (const juce::File& file, const juce::String& name) override;
    void operationFailed (const juce::String& message, int status) override;

    // Operations (Tone3000Operations.cpp).
    void beginOperation (int kind);
    void finish (bool keepTryEnabled);
    void failOperation (const juce::String& message, int status);
    bool requestRateLimited (int kind);
    OperationStatus& statusOf (int kind);
    void signOutInPanel();
    juce::String gearFilter() const;
    /** The tone selected in the catalogue, in the category's format and collection. */
    Tone3000Client::ToneRequest selectedTone() const;
    void switchCategory (int tab);
    void applyTabModes (int tab);
    /** Returns the panel to its signed-out presentation: no account, no catalogue, tone or creator,
        no pending actions and nothing left of a sign-in. */
    void clearAccountPresentation();

    // Control actions (Tone3000Controls.cpp).
    void connectControls();
    void openCreatorProfileOnWeb();
    void openToneOnWeb();
    void discoveryListChanged();
    void retryCatalog();
    void retryDetail();

    // Layout of the screens (Tone3000Layout.cpp); each returns or sets which loading surfaces show.
    void layOutWelcome (juce::Rectangle<int> body);
    bool layOutCreatorProfile (juce::Rectangle<int> body);
    void layOutCatalog (juce::Rectangle<int> body, bool accountChanging, bool detailShown, bool& listLoadingShown,
                        bool& detailLoadingShown);
    void layOutDetail (juce::Rectangle<int> card, bool detailShown, bool toneIdRetryable);
    void placeTabs (juce::Rectangle<int> row, int fullWidth);
    void placePager (juce::Rectangle<int>& column);
    void placeListMessage (juce::Rectangle<int> list, const juce::String& error, int retryDrop);

    const juce::WeakReference<juce::Component> weakSelf { this };

    int pendingAction = 0;
    int pendingPage = 1;
    juce::Label headingLabel, introLabel, statusLabel, toneTitleLabel, modelCaptionLabel, pageLabel, listMessageLabel;
    SearchField searchField;
    juce::TextButton searchButton, connectButton, previousButton, nextButton;
    AccountButton accountButton;
    std::optional<Tone3000Viewer> viewer;
    juce::Image viewerAvatar;
    bool signOutPending = false;
    bool switchAccountAfterSignOut = false;
    bool websiteDataCleared = false;
    bool websiteDataClearSucceeded = false;
    bool freshSignInPrepared = false;
    juce::ComboBox sortBox, discoveryBox;
    BackButton backButton;
    juce::TextButton filtersButton, retryCatalogButton, retryDetailButton, creatorProfileButton;
    CreatorNameLink creatorNameLink;
    SearchFilters filters;
    juce::var creator;
    juce::Image creatorAvatar;
    juce::Label creatorNameLabel, creatorHandleLabel, creatorBioLabel;
    juce::TextButton viewProfileButton;
    juce::Rectangle<int> creatorCardBounds, creatorAvatarBounds;
    bool creatorMode = false;
    bool creatorCardShown = false;
    bool backPending = false;
    bool creatorLacksProfile = false;
    bool fetchCreatorProfile = false;
    int discoveryList = 0;
    std::optional<CatalogSnapshot> snapshot;
    OperationStatus signInStatus, catalogStatus, detailStatus, auditionStatus;
    std::array<FolderTab, 7> tabs;
    int pendingCategory = -1;
    int category = 0;
    juce::ListBox catalogList;
    juce::Array<juce::var> results;
    juce::String query;
    juce::String selectedToneId;
    int page = 1;
    int totalPages = 1;
    int sortIndex = 0;
    bool signedIn = false;
    bool signInOnly = false;
    double nextSearchAt = 0.0;          // on requestClock
    double requestBlockedUntil = 0.0;   // on requestClock
    /** The clock of the searches' spacing and the request limit, in milliseconds (message thread); tests put
        their own here. */
    std::function<double()> requestClock { &juce::Time::getMillisecondCounterHiRes };
    juce::ComboBox modelBox, collectionBox;
    int collection = 2;
    juce::var tone;
    juce::Image toneArtwork;
    juce::ImageComponent artworkView, logoView;
    juce::Image toneCreatorAvatar;
    juce::Label formatLabel, creatorLabel, emptyDetailLabel;
    juce::TextEditor notesEditor;
    LoadingSurface listLoading, detailLoading, signInLoading;
    bool statusIsError = false;
    bool browserPageLoaded = false;
    juce::String catalogMessage;
    juce::String creatorInitial;
    juce::Rectangle<int> detailCardBounds, statusBounds, detailAvatarBounds, tabPageBounds;
    juce::TextButton browseButton, previewButton, keepButton, restoreButton, viewOnWebButton, saveButton, importButton,
        openInBrowserButton, cancelBrowsingButton;
    std::unique_ptr<EmbeddedBrowser> browser;
    juce::String authorizationURL;
    bool browserShown = false;
    bool openedInSystemBrowser = false;
    bool modelFileReady = false;
    juce::String toneTitle;
    juce::String toneURL;
    juce::String modelName;
    juce::var models;
    juce::File modelFile;
    ProductFlavor flavor;
    bool irMode;
    bool zododMode;
    bool busy = false;
    bool auditionActive = false;
    bool auditionPreparing = false;
    bool restoring = false;
    bool keepAvailable = false;
    int operationKind = 0;
    int auditionModelIndex = -1;
    /** The network side; last, so that it ends before the controls its results reach. */
    Tone3000Client client;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Tone3000Panel)
};
} // namespace ombrel
