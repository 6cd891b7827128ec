#include "Tone3000Http.h"
#include "Tone3000Panel.h"

#include "services/UsageAnalytics.h"

#include <cmath>

namespace ombrel
{
namespace
{
constexpr double searchSpacingMs = 1500.0;
constexpr int rowsPerPage = 12;
constexpr int maximumTotalPages = 100000;

juce::String cut (const juce::String& text, int length) { return text.trim().substring (0, length); }

juce::String pageText (int page) { return juce::String (page > 1 ? page : 1); }


struct TabDefinition
{
    const char* heading;
    const char* caption;
};

const TabDefinition tabDefinitions[] = {
    { "AMP HEADS", "AMPLIFIER MODEL" }, { "NAM PEDALS", "ZODOD MODEL" },     { "CABINET IRs", "CABINET IR" },
    { "RACK FX", "ZODOD MODEL" },       { "SPACES / ROOM IRs", "CABINET IR" }, { "EXPERIMENTAL", "ZODOD MODEL" },
    { "AMP + CABINET", "AMP + CABINET MODEL" },
};

const char* const sizeValues[] = { "", "standard", "lite", "feather", "nano", "custom" };
} // namespace

void tone3000_detail::recordToneAction (const char* action)
{
    auto* props = new juce::DynamicObject();
    props->setProperty ("action", action);
    UsageAnalytics::record ("tone_action", juce::var (props));
}

//==============================================================================
juce::URL Tone3000Panel::searchURL (const juce::String& query, int page, bool ir, bool zodod, int architecture, int sort,
                                    const juce::String& gear)
{
    static const char* const sorts[] = { "downloads-all-time", "newest", "trending" };
    auto url = juce::URL (tone3000Origin() + "/api/v1/tones/search")
                   .withParameter ("query", cut (query, 160))
                   .withParameter ("page", pageText (page))
                   .withParameter ("page_size", juce::String (rowsPerPage))
                   .withParameter ("sort", sorts[juce::jlimit (0, 2, sort)])
                   .withParameter ("gears", gear.isNotEmpty() ? gear : juce::String (ir ? "cab" : zodod ? "zodod" : "amp_amp-cab"))
                   .withParameter ("format", ir ? "ir" : "nam");
    if (! ir)
        url = url.withParameter ("architecture", architecture == 1 ? "1" : "2");
    return url;
}

juce::URL Tone3000Panel::filteredSearchURL (const juce::String& query, int page, bool ir, bool zodod, int architecture,
                                            int sort, const juce::String& gear, const SearchFilters& f)
{
    auto url = searchURL (query, page, ir, zodod, architecture, sort, gear);
    if (f.creator.isNotEmpty())
        url = url.withParameter ("creators", cut (f.creator, 80));
    if (f.makeModel.isNotEmpty())
        url = url.withParameter ("makes", cut (f.makeModel, 160));
    if (f.tag.isNotEmpty())
        url = url.withParameter ("tags", cut (f.tag, 80));
    if (f.modelSize.isNotEmpty() && juce::StringArray (sizeValues + 1, 5).contains (f.modelSize))
        url = url.withParameter ("sizes", f.modelSize);
    if (! ir && f.calibratedOnly)
        url = url.withParameter ("calibrated", "true");
    if (f.verifiedOnly)
        url = url.withParameter ("verified", "true");
    return url;
}

juce::URL Tone3000Panel::discoveryURL (int list, const juce::String& query, int page, const juce::String& gear)
{
    static const char* const paths[] = { "tones/search", "users", "tones/favorited", "tones/downloaded", "tones/created" };
    const int index = juce::jlimit (0, 4, list);
    auto url = juce::URL (tone3000Origin() + "/api/v1/" + paths[index])
                   .withParameter ("page", pageText (page))
                   .withParameter ("page_size", index == 1 ? "10" : "12")
                   .withParameter ("query", cut (query, 160));
    if (index == 1)
        url = url.withParameter ("sort", "tones");
    else if (index >= 2 && gear.isNotEmpty())
        url = url.withParameter ("gear", gear);
    return url;
}

juce::String Tone3000Panel::gearFilter() const
{
    static const char* const gears[] = { "amp", "zodod", "cab", "outboard", "space", "experimental", "amp-cab" };
    return gears[juce::jlimit (0, 6, category)];
}

//==============================================================================
void Tone3000Panel::startSearch (int pageToShow)
{
    if (busy || auditionPreparing || restoring || isThreadRunning())
        return;
    if (requestRateLimited (3))
        return;
    if (! signedIn)
    {
        updateControls();
        return;
    }

    const auto current = requestClock();
    if (current < nextSearchAt)
    {
        // Deferred, not dropped: the last page asked for inside the spacing wins.
        pendingPage = pageToShow > 1 ? pageToShow : 1;
        pendingAction = 4;
        startTimer (std::max (50, static_cast<int> (std::ceil (nextSearchAt - current))));
        showStatus ("Updating results shortly...", false);
        updateControls();
        return;
    }
    nextSearchAt = current + searchSpacingMs;
    tone3000_detail::recordToneAction ("search");

    query = cut (searchField.getText(), 160);
    page = pageToShow > 1 ? pageToShow : 1;
    sortIndex = sortBox.getSelectedId() - 1;
    collection = collectionBox.getSelectedId();
    catalogMessage.clear();
    discoveryList = discoveryBox.getSelectedId() - 1;
    fetchCreatorProfile = creatorMode && creatorLacksProfile;
    if (fetchCreatorProfile)
        creatorLacksProfile = false;

    beginOperation (3);
    showStatus ({}, false);
    startThread();
}

void Tone3000Panel::runCatalog()
{
    if (fetchCreatorProfile)
    {
        const auto found = authenticatedRequest (discoveryURL (1, filters.creator, 1, {}));
        if (const auto* entries = found["data"].getArray())
        {
            for (const auto& entry : *entries)
            {
                if (entry["username"].toString() != filters.creator)
                    continue;
                const auto avatar = downloadImage (juce::URL (entry["avatar_url"].toString()), tone3000_detail::avatarImageLimit);
                post ([entry, avatar] (Tone3000Panel& p)
                {
                    p.creator = entry;
                    p.creatorAvatar = avatar;
                    p.repaint();
                });
                break;
            }
        }
        if (threadShouldExit())
            throw juce::String ("Cancelled.");
    }

    const auto url = discoveryList == 0
                       ? filteredSearchURL (query, page, irMode, zododMode, collection, sortIndex, gearFilter(), filters)
                       : discoveryURL (discoveryList, query, page, gearFilter());
    const auto reply = authenticatedRequest (url);
    const auto* entries = reply["data"].getArray();
    if (entries == nullptr)
        throw juce::String ("The catalog returned an unsupported response.");

    juce::Array<juce::var> rows;
    for (int i = 0; i < entries->size() && i < rowsPerPage; ++i)
        rows.add (entries->getReference (i));
    const auto reported = static_cast<juce::int64> (reply["total_pages"]);
    const int pages = static_cast<int> (juce::jlimit<juce::int64> (1, maximumTotalPages, reported));

    post ([rows, pages] (Tone3000Panel& p)
    {
        p.results = rows;
        p.totalPages = pages;
        p.catalogList.updateContent();
        p.catalogList.deselectAllRows();
        p.finish (p.modelBox.getNumItems() > 0);
        p.showStatus ({}, false);
    });
}

//==============================================================================
void Tone3000Panel::applyTabModes (int tab)
{
    category = tab;
    irMode = tab == 2 || tab == 4;
    zododMode = tab == 1 || tab == 3 || tab == 5;
    for (size_t i = 0; i < tabs.size(); ++i)
        tabs[i].setToggleState (static_cast<int> (i) == tab, juce::dontSendNotification);
    const auto& definition = tabDefinitions[tab];
    headingLabel.setText (definition.heading, juce::dontSendNotification);
    modelCaptionLabel.setText (definition.caption, juce::dontSendNotification);
    importButton.setButtonText (irMode ? "Import local IR..." : "Import local NAM...");
}

void Tone3000Panel::chooseCategory (int tab)
{
    if (tab < 0 || tab > 6 || auditionPreparing || restoring)
        return;

    if (busy || isThreadRunning())
    {
        // A sign-in is left to finish; anything else is abandoned and its late result dropped.
        const bool signIn = operationKind == 1;
        if (! signIn)
            ++generation;
        pendingCategory = tab;
        for (size_t i = 0; i < tabs.size(); ++i)
            tabs[i].setToggleState (static_cast<int> (i) == tab, juce::dontSendNotification);
        if (! signIn)
        {
            signalThreadShouldExit();
            cancelNetwork();
        }
        startTimer (50);
        return;
    }

    if (auditionActive || keepAvailable)
    {
        if (tab == category)
            return;
        if (onRestore)
        {
            pendingCategory = tab;
            restoring = true;
            updateControls();
            showStatus ("Restoring your previous tone before changing category...", false);
            startTimer (50);
            onRestore();
        }
        else
        {
            showStatus ("Restore this audition before changing category.", true);
        }
        return;
    }

    switchCategory (tab);
}

void Tone3000Panel::switchCategory (int tab)
{
    stopTimer();
    pendingAction = 0;
    applyTabModes (tab);

    results.clear();
    catalogList.updateContent();
    modelBox.clear (juce::sendNotificationAsync);
    models = juce::var();
    modelFile = juce::File();
    auditionModelIndex = -1;
    for (auto* slot : { &catalogStatus, &detailStatus, &auditionStatus })
        *slot = {};
    catalogMessage.clear();

    setTonePresentation ({}, {}, {});
    creatorCardShown = creatorMode;
    toneTitleLabel.setText ("Select a tone to see its details", juce::dontSendNotification);
    page = 1;
    totalPages = 1;
    nextSearchAt = 0.0;

    resized();
    updateControls();
    repaint();
    startSearch (1);
}

//==============================================================================
void Tone3000Panel::showFilters()
{
    if (busy || auditionPreparing || restoring || discoveryList != 0)
        return;

    static const juce::StringArray sizeLabels { "Any size", "Standard", "Lite", "Feather", "Nano", "Custom" };
    auto* window = new juce::AlertWindow ("Find the right capture", "Match exact make/model or tag names from TONE3000.",
                                          juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor ("make", filters.makeModel, "Make / model");
    window->addTextEditor ("tag", filters.tag, "Tag");
    window->addComboBox ("size", sizeLabels, "Model size");
    window->addComboBox ("calibrated", { "Any calibration", "Calibrated only" }, "Calibration");
    window->addComboBox ("verified", { "All creators", "Verified only" }, "Creator");

    int sizeItem = 0;
    for (int i = 1; i < 6; ++i)
        if (filters.modelSize == sizeValues[i])
            sizeItem = i;
    window->getComboBoxComponent ("size")->setSelectedItemIndex (sizeItem, juce::dontSendNotification);
    auto* calibrated = window->getComboBoxComponent ("calibrated");
    calibrated->setSelectedItemIndex (filters.calibratedOnly ? 1 : 0, juce::dontSendNotification);
    calibrated->setEnabled (! irMode);
    window->getComboBoxComponent ("verified")->setSelectedItemIndex (filters.verifiedOnly ? 1 : 0, juce::dontSendNotification);

    window->addButton ("Apply", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Clear", 2);
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    const juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([weak = weakSelf, safeWindow] (int result)
    {
        auto* component = weak.get();
        if (result == 0 || component == nullptr || safeWindow == nullptr)
            return;

        auto& panel = static_cast<Tone3000Panel&> (*component);
        SearchFilters chosen;
        chosen.creator = panel.filters.creator;
        if (result == 1)
        {
            chosen.makeModel = cut (safeWindow->getTextEditorContents ("make"), 160);
            chosen.tag = cut (safeWindow->getTextEditorContents ("tag"), 80);
            chosen.modelSize = sizeValues[juce::jlimit (0, 5, safeWindow->getComboBoxComponent ("size")->getSelectedItemIndex())];
            chosen.calibratedOnly = safeWindow->getComboBoxComponent ("calibrated")->getSelectedItemIndex() == 1 && ! panel.irMode;
            chosen.verifiedOnly = safeWindow->getComboBoxComponent ("verified")->getSelectedItemIndex() == 1;
        }
        panel.filters = chosen;
        panel.nextSearchAt = 0.0;
        panel.startSearch (1);
        panel.updateControls();
    }), true);
}

//==============================================================================
void Tone3000Panel::timerCallback()
{
    if (signOutPending)
    {
        if (isThreadRunning() || ! websiteDataCleared)
            return;

        stopTimer();
        session = {};
        clearAccountPresentation();
        busy = false;
        signOutPending = false;
        const bool followedBySignIn = std::exchange (switchAccountAfterSignOut, false);
        freshSignInPrepared = websiteDataClearSucceeded;
        if (websiteDataClearSucceeded)
        {
            showStatus (followedBySignIn ? juce::String() : juce::String ("Signed out of TONE3000."), false);
            resized();
            updateControls();
            if (followedBySignIn)
                startBrowse (true);
        }
        else
        {
            signInStatus.message = "A fresh TONE3000 sign-in could not be prepared on this device. Please retry.";
            showStatus ({}, false);
            resized();
            updateControls();
        }
        return;
    }

    if (isThreadRunning() || auditionPreparing || restoring)
        return;

    if (pendingAction == 5)
    {
        stopTimer();
        pendingAction = 0;
        busy = false;
        signInStatus = {};
        codeVerifier.clear();
        oauthState.clear();
        redirectUri.clear();
        callbackListener.close();
        browser.reset();
        showStatus ("Sign-in cancelled.", false);
        resized();
        updateControls();
        return;
    }

    if (backPending)
    {
        backPending = false;
        stopTimer();
        goBack();
        return;
    }

    if (pendingCategory >= 0)
    {
        const int tab = std::exchange (pendingCategory, -1);
        busy = false;
        pendingAction = 0;
        stopTimer();
        chooseCategory (tab);
        return;
    }

    stopTimer();
    const int action = std::exchange (pendingAction, 0);
    if (busy || auditionPreparing || restoring)
        return;

    switch (action)
    {
        case 1: startSearch (1); break;
        case 2: startPreview(); break;
        case 3:
            if (validPublicClientID (clientId))
                startBrowse (true);
            break;
        case 4: startSearch (pendingPage); break;
        default: break;
    }
}
} // namespace ombrel
