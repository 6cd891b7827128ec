/*
 * Switches the panel between the catalogue and a creator's captures, and back again. openCreator
 * saves the catalogue state in snapshot the first time it runs. It then narrows the filters to one
 * username and starts a search. goBack first shows the creator card again if it is hidden. When an
 * audition is running and the saved tab differs, it hands off to onRestore. Otherwise it restores
 * the snapshot field by field. Both methods refuse to run while busy, auditionPreparing, restoring
 * or the client is working, so shared state never changes under a running request.
 */
#include "Tone3000Http.h"
#include "Tone3000Panel.h"

namespace ombrel
{
namespace
{
const juce::Colour placeholderText (0xff91a4be);
const char* const auditionContinues = "Audition continues while you browse. Keep applies it; Restore returns to your previous tone.";
} // namespace

void Tone3000Panel::openCreator (const juce::var& user)
{
    // Leaving or entering a view mid-request would let the request's result land on the wrong
    // filters and snapshot.
    if (busy || auditionPreparing || restoring || client.isWorking())
        return;

    // The username travels into a query and a profile address: nothing that could leave either.
    const auto username = user["username"].toString().trim();
    // Example: "jane/doe" or a name of 81 characters is rejected silently, and the panel stays as
    // it was.
    if (username.isEmpty() || username.length() > 80 || username.containsAnyOf ("/,\r\n"))
        return;

    tone3000_detail::recordToneAction ("creator_open");
    stopTimer();
    pendingAction = 0;

    // Only the first creator opened from the catalogue takes a snapshot. Going from one creator to
    // another keeps the original catalogue state, so goBack returns to the catalogue and not to
    // the earlier creator.
    if (! snapshot.has_value())
    {
        CatalogSnapshot taken;
        taken.results = results;
        taken.query = searchField.getText();
        taken.filters = filters;
        taken.page = page;
        taken.totalPages = totalPages;
        // sortBox ids start at 1 while the stored index starts at 0; goBack adds the 1 back.
        taken.sort = sortBox.getSelectedId() - 1;
        taken.list = discoveryList;
        taken.tab = category;
        taken.catalogMessage = catalogMessage;
        taken.scrollPosition = catalogList.getVerticalPosition();
        snapshot = std::move (taken);
    }

    detailStatus = {};
    creator = user;
    creatorMode = true;

    // Reuses an avatar already loaded for the signed-in viewer or for the open tone's creator; any
    // other creator starts with no picture.
    if (viewer.has_value() && viewer->username == username)
        creatorAvatar = viewerAvatar;
    else if (tone["user"]["username"].toString() == username)
        creatorAvatar = toneCreatorAvatar;
    else
        creatorAvatar = {};

    // A user record without a "bio" property is flagged as lacking a profile.
    creatorLacksProfile = ! user.hasProperty ("bio");

    // Every other filter is dropped, so the creator's captures are not narrowed by the catalogue's
    // earlier choices.
    filters = {};
    filters.creator = username;
    discoveryList = 0;
    discoveryBox.setSelectedId (1, juce::dontSendNotification);

    searchField.setText ({}, false);
    searchField.setTextToShowWhenEmpty ("Search @" + username + " captures", placeholderText);

    // With an audition running, the loaded tone's models and presentation stay in place and only a
    // note is shown.
    if (auditionActive)
    {
        creatorCardShown = true;
        showStatus (auditionContinues, false);
    }
    else
    {
        modelBox.clear (juce::sendNotificationAsync);
        models = juce::var();
        setTonePresentation ({}, {}, {});
        creatorCardShown = true;
        showStatus ({}, false);
    }

    // Zeroing nextSearchAt drops any wait recorded earlier before page 1 is searched.
    nextSearchAt = 0.0;
    startSearch (1);
}

void Tone3000Panel::goBack()
{
    if (! snapshot.has_value() || busy || auditionPreparing || restoring || client.isWorking())
        return;

    // From a creator's tone detail, the first back step only shows the creator card again; the
    // next step leaves creator mode.
    if (creatorMode && ! creatorCardShown)
    {
        creatorCardShown = true;
        detailStatus = {};
        showStatus (auditionActive ? juce::String ("Audition continues while you browse. Restore returns to your previous tone.")
                                   : juce::String(),
                    false);
        updateControls();
        return;
    }

    // backPending is set and the snapshot kept, so the catalogue comes back later; if onRestore is
    // unset, nothing happens.
    if (auditionActive && snapshot->tab != category)
    {
        // The catalogue of another tab comes back only after the rig has its previous tone again.
        if (onRestore)
        {
            backPending = true;
            restoring = true;
            updateControls();
            onRestore();
        }
        return;
    }

    // The snapshot is consumed first, so a second goBack returns at the first check.
    const auto saved = std::move (*snapshot);
    snapshot.reset();
    stopTimer();
    pendingAction = 0;
    client.abandonOperation();

    creator = juce::var();
    creatorMode = false;
    creatorCardShown = false;
    creatorLacksProfile = false;
    creatorAvatar = {};

    filters = saved.filters;
    // The stored tab is clamped to 0..6 before its modes are applied.
    applyTabModes (juce::jlimit (0, 6, saved.tab));

    discoveryList = saved.list;
    page = saved.page;
    totalPages = saved.totalPages;
    sortIndex = saved.sort;
    query = saved.query;
    searchField.setText (saved.query, false);
    // List 1 is the creator list, which searches usernames.
    searchField.setTextToShowWhenEmpty (saved.list == 1 ? "Search creator usernames" : "Search amps, pedals or cabinets",
                                        placeholderText);
    sortBox.setSelectedId (saved.sort + 1, juce::dontSendNotification);
    discoveryBox.setSelectedId (saved.list + 1, juce::dontSendNotification);

    results = saved.results;
    catalogMessage = saved.catalogMessage;
    catalogStatus = {};
    detailStatus = {};

    if (auditionActive)
    {
        setTonePresentation (tone, toneArtwork, toneCreatorAvatar);
    }
    else
    {
        modelBox.clear (juce::sendNotificationAsync);
        models = juce::var();
        setTonePresentation ({}, {}, {});
    }

    // Rows are reloaded before the scroll position is set, so the position applies to the restored
    // results.
    catalogList.updateContent();
    catalogList.setVerticalPosition (saved.scrollPosition);
    showStatus ({}, false);
    updateControls();
}
} // namespace ombrel
