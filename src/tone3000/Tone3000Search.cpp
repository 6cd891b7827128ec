/*
 * Runs catalogue searches for the panel and keeps them spaced, deferred or parked while other work
 * is in flight. startSearch stores the current control values in panel state and hands one request
 * to the client, which later answers through catalogPageArrived and, when asked,
 * creatorProfileArrived. Category changes go through chooseCategory: it switches at once through
 * switchCategory and applyTabModes, or parks the tab in pendingCategory. timerCallback is the
 * shared retry point: it finishes a sign-out, a cancelled sign-in, a pending back step, a parked
 * category, then any deferred action held in pendingAction, in that order.
 */
#include "Tone3000Http.h"
#include "Tone3000Panel.h"

#include "services/UsageAnalytics.h"

#include <cmath>

namespace ombrel
{
namespace
{
// Minimum gap between two catalogue requests; startSearch moves nextSearchAt this far ahead and
// defers any call that lands before it.
constexpr double searchSpacingMs = 1500.0;

// Text for one category tab; both this table and the gears table in gearFilter are indexed by the
// same tab number, so the lists must keep the same order of seven.
struct TabDefinition
{
    const char* heading;
    const char* caption;
};

// One entry per tab index 0 to 6; applyTabModes indexes it without its own check, so
// chooseCategory's range test is what keeps the index inside the table.
const TabDefinition tabDefinitions[] = {
    { "AMP HEADS", "AMPLIFIER MODEL" }, { "NAM PEDALS", "ZODOD MODEL" },     { "CABINET IRs", "CABINET IR" },
    { "RACK FX", "ZODOD MODEL" },       { "SPACES / ROOM IRs", "CABINET IR" }, { "EXPERIMENTAL", "ZODOD MODEL" },
    { "AMP + CABINET", "AMP + CABINET MODEL" },
};

using tone3000_detail::cut;
using tone3000_detail::modelSizes;
} // namespace

// Records one usage event named tone_action carrying the given action; the DynamicObject is owned
// by the var from here on, so it is not deleted in this function.
void tone3000_detail::recordToneAction (const char* action)
{
    auto* props = new juce::DynamicObject();
    props->setProperty ("action", action);
    UsageAnalytics::record ("tone_action", juce::var (props));
}

//==============================================================================
juce::String Tone3000Panel::gearFilter() const
{
    static const char* const gears[] = { "amp", "zodod", "cab", "outboard", "space", "experimental", "amp-cab" };
    // jlimit clamps an out-of-range category to the nearest end, so a category of 9 yields amp-cab
    // and -1 yields amp.
    return gears[juce::jlimit (0, 6, category)];
}

//==============================================================================
void Tone3000Panel::startSearch (int pageToShow)
{
    // A search asked for during another operation, an audition setup or a restore is dropped here,
    // not queued.
    if (busy || auditionPreparing || restoring || client.isWorking())
        return;
    if (requestRateLimited (3))
        return;
    // Signed out, no request is made; only the controls are refreshed for that state.
    if (! signedIn)
    {
        updateControls();
        return;
    }

    const auto current = requestClock();
    // Example: a search at 1000 ms sets nextSearchAt to 2500; a second call at 1800 waits
    // ceil(700) = 700 ms, and the 50 ms floor stops a call that is only a fraction of a
    // millisecond early from setting a near-zero timer.
    if (current < nextSearchAt)
    {
        // Deferred, not dropped: the last page asked for inside the spacing wins.
        pendingPage = pageToShow > 1 ? pageToShow : 1;
        // timerCallback reads action 4 as startSearch (pendingPage).
        pendingAction = 4;
        startTimer (std::max (50, static_cast<int> (std::ceil (nextSearchAt - current))));
        showStatus ("Updating results shortly...", false);
        updateControls();
        return;
    }
    // The spacing is claimed before the request starts, so a request that later fails still holds
    // off the next one for 1.5 s.
    nextSearchAt = current + searchSpacingMs;
    tone3000_detail::recordToneAction ("search");

    query = cut (searchField.getText(), 160);
    page = pageToShow > 1 ? pageToShow : 1;
    // Combo box ids start at 1, so subtracting 1 gives zero-based indices; a box with nothing
    // selected reports id 0 and gives -1.
    sortIndex = sortBox.getSelectedId() - 1;
    collection = collectionBox.getSelectedId();
    catalogMessage.clear();
    discoveryList = discoveryBox.getSelectedId() - 1;
    // The creator profile is fetched at most once per time creatorLacksProfile is set: the flag is
    // cleared by the first search that asks for it, so later pages skip it.
    fetchCreatorProfile = creatorMode && creatorLacksProfile;
    if (fetchCreatorProfile)
        creatorLacksProfile = false;

    beginOperation (3);
    showStatus ({}, false);
    client.startCatalog ({ query, page, irMode, zododMode, collection, sortIndex, gearFilter(), filters, discoveryList,
                           fetchCreatorProfile });
}

void Tone3000Panel::creatorProfileArrived (const juce::var& found, const juce::Image& avatar)
{
    creator = found;
    creatorAvatar = avatar;
    repaint();
}

// Replaces the shown rows with one page; finish is told whether modelBox lists any model, and the
// status line is cleared afterwards.
void Tone3000Panel::catalogPageArrived (const juce::Array<juce::var>& rows, int pages)
{
    results = rows;
    totalPages = pages;
    catalogList.updateContent();
    // A selection left over would point at a row index from the previous page.
    catalogList.deselectAllRows();
    finish (modelBox.getNumItems() > 0);
    showStatus ({}, false);
}

//==============================================================================
void Tone3000Panel::applyTabModes (int tab)
{
    category = tab;
    // Tabs 2 and 4 are IR tabs, 1, 3 and 5 are ZODOD tabs, and 0 and 6 are neither.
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
    // Out-of-range tabs, audition setup and restores make the call a no-op.
    if (tab < 0 || tab > 6 || auditionPreparing || restoring)
        return;

    if (busy || client.isWorking())
    {
        // A sign-in is left to finish; anything else is abandoned and its late result dropped.
        const bool signIn = operationKind == 1;
        if (! signIn)
            client.abandonOperation();
        pendingCategory = tab;
        for (size_t i = 0; i < tabs.size(); ++i)
            tabs[i].setToggleState (static_cast<int> (i) == tab, juce::dontSendNotification);
        if (! signIn)
            client.cancel();
        // timerCallback polls every 50 ms and calls chooseCategory again with the parked tab once
        // the client is idle.
        startTimer (50);
        return;
    }

    // A live or kept audition must be restored first; timerCallback returns early while restoring
    // is set, so the parked tab waits until the restore ends.
    if (auditionActive || keepAvailable)
    {
        // Reselecting the current tab leaves the audition untouched.
        if (tab == category)
            return;
        if (onRestore)
        {
            pendingCategory = tab;
            restoring = true;
            updateControls();
            showStatus ("Restoring your previous tone before changing category...", false);
            startTimer (50);
            // onRestore runs only after the tab is parked and the timer started, so whatever it
            // completes finds that state in place.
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
    // Stopping the timer and clearing pendingAction drops any deferred search meant for the old
    // category.
    stopTimer();
    pendingAction = 0;
    applyTabModes (tab);

    // Results, models, the audition index and all three status lines from the old category are
    // cleared before the new search.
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
    // Resetting the spacing lets the new category's first search run at once instead of being
    // deferred.
    nextSearchAt = 0.0;

    resized();
    updateControls();
    repaint();
    startSearch (1);
}

//==============================================================================
void Tone3000Panel::showFilters()
{
    // The dialog is not offered while a discovery list other than 0 is selected, nor during other
    // work.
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

    // Finds which of modelSizes[1..5] equals the stored size; with no match the box shows Any
    // size.
    int sizeItem = 0;
    for (int i = 1; i < 6; ++i)
        if (filters.modelSize == modelSizes[i])
            sizeItem = i;
    window->getComboBoxComponent ("size")->setSelectedItemIndex (sizeItem, juce::dontSendNotification);
    auto* calibrated = window->getComboBoxComponent ("calibrated");
    calibrated->setSelectedItemIndex (filters.calibratedOnly ? 1 : 0, juce::dontSendNotification);
    // Calibration is greyed out on IR tabs, and the callback also forces it off there, so an
    // earlier choice cannot carry into an IR search.
    calibrated->setEnabled (! irMode);
    window->getComboBoxComponent ("verified")->setSelectedItemIndex (filters.verifiedOnly ? 1 : 0, juce::dontSendNotification);

    window->addButton ("Apply", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Clear", 2);
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The modal callback may run after the panel or window is gone; weakSelf and the SafePointer
    // let it return without touching either.
    const juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([weak = weakSelf, safeWindow] (int result)
    {
        auto* component = weak.get();
        // Cancel (0) changes nothing; Clear (2) skips the reads below and applies an empty
        // SearchFilters that keeps only the creator.
        if (result == 0 || component == nullptr || safeWindow == nullptr)
            return;

        auto& panel = static_cast<Tone3000Panel&> (*component);
        SearchFilters chosen;
        chosen.creator = panel.filters.creator;
        if (result == 1)
        {
            chosen.makeModel = cut (safeWindow->getTextEditorContents ("make"), 160);
            chosen.tag = cut (safeWindow->getTextEditorContents ("tag"), 80);
            // jlimit keeps the index within modelSizes' six entries; a box with no selection
            // reports -1, which becomes 0.
            chosen.modelSize = modelSizes[juce::jlimit (0, 5, safeWindow->getComboBoxComponent ("size")->getSelectedItemIndex())];
            chosen.calibratedOnly = safeWindow->getComboBoxComponent ("calibrated")->getSelectedItemIndex() == 1 && ! panel.irMode;
            chosen.verifiedOnly = safeWindow->getComboBoxComponent ("verified")->getSelectedItemIndex() == 1;
        }
        panel.filters = chosen;
        // Clearing nextSearchAt makes the new filters search at once rather than wait out the
        // spacing.
        panel.nextSearchAt = 0.0;
        panel.startSearch (1);
        panel.updateControls();
    }), true);
}

//==============================================================================
void Tone3000Panel::timerCallback()
{
    // A sign-out polls on each tick until the client is idle and the site data has been cleared,
    // and only then forgets the session.
    if (signOutPending)
    {
        if (client.isWorking() || ! websiteDataCleared)
            return;

        stopTimer();
        client.forgetSession();
        clearAccountPresentation();
        busy = false;
        signOutPending = false;
        // The switch-account flag is read and reset in one step, so a later sign-out cannot start
        // a sign-in by accident.
        const bool followedBySignIn = std::exchange (switchAccountAfterSignOut, false);
        // Only a successful clear marks the next sign-in as fresh; otherwise startBrowse clears
        // the site data again first.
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

    // Every remaining step waits for the client, audition setup and restore to finish; the timer
    // keeps ticking meanwhile.
    if (client.isWorking() || auditionPreparing || restoring)
        return;

    // Action 5 comes from cancelAuthorization and is finished here once the worker has stopped.
    if (pendingAction == 5)
    {
        stopTimer();
        pendingAction = 0;
        busy = false;
        signInStatus = {};
        client.endSignIn();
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
        // busy is reset so chooseCategory takes its direct path instead of parking the tab again.
        busy = false;
        pendingAction = 0;
        stopTimer();
        chooseCategory (tab);
        return;
    }

    stopTimer();
    // The action is taken and cleared before the busy checks, so a deferred action that meets a
    // busy panel here is dropped, not retried.
    const int action = std::exchange (pendingAction, 0);
    if (busy || auditionPreparing || restoring)
        return;

    switch (action)
    {
        case 1: startSearch (1); break;
        case 2: startPreview(); break;
        case 3:
            // Action 3 starts a browse only with a valid client id; otherwise it is dropped.
            if (validPublicClientID (client.clientId()))
                startBrowse (true);
            break;
        case 4: startSearch (pendingPage); break;
        default: break;
    }
}
} // namespace ombrel
