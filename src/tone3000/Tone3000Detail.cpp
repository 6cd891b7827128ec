/*
 * Handles choosing a tone from the catalogue list and shows a loaded tone on the detail card.
 * Clicks and Return reach catalogClicked or selectCatalogTone. Depending on the row, these open a
 * creator, refuse a tone whose format does not match the tab, or start a tone load through the
 * client. The loaded tone comes back to toneArrived, which presents it, fills modelBox, finishes
 * the operation and may queue an audition. setTonePresentation turns a tone record into the card's
 * labels, artwork description and web button, and is also called with the card's own tone to
 * redraw it.
 */
#include "Tone3000Http.h"
#include "Tone3000Panel.h"

namespace ombrel
{
namespace
{
// Words for the artwork's accessible description, keyed by the kind from artworkKind. Any kind not
// listed here reads as "amplifier".
juce::String artworkWords (const juce::String& kind)
{
    if (kind == "amp-cab") return "amp and cabinet";
    if (kind == "cab") return "cabinet";
    if (kind == "zodod") return "zodod";
    if (kind == "outboard") return "rack effect";
    if (kind == "space") return "room";
    if (kind == "experimental") return "experimental capture";
    return "amplifier";
}

} // namespace

//==============================================================================
int Tone3000Panel::getNumRows() { return results.size(); }

void Tone3000Panel::listBoxItemClicked (int row, const juce::MouseEvent& event) { catalogClicked (row, event); }

// Return skips the creator-line test that a click gets and selects the row directly.
void Tone3000Panel::returnKeyPressed (int row) { selectCatalogTone (row); }

void Tone3000Panel::catalogClicked (int row, const juce::MouseEvent& event)
{
    if (! juce::isPositiveAndBelow (row, results.size()))
        return;

    // Held as its own var, so the record stays usable whatever the called method does to results.
    const auto record = results.getReference (row);
    if (discoveryList == 1)
    {
        openCreator (record);
        return;
    }

    // The lower band of a tone row holds its creator line, left of the row's open arrow.
    const bool onCreatorLine = event.y >= catalogList.getRowHeight() - 27 && event.x < catalogList.getVisibleRowWidth() - 74;
    // A row without a creator username falls through to selecting the tone.
    if (onCreatorLine && record["user"]["username"].toString().isNotEmpty())
    {
        openCreator (record["user"]);
        return;
    }
    selectCatalogTone (row);
}

void Tone3000Panel::selectCatalogTone (int row)
{
    // The guards are repeated here because Return reaches this method without going through
    // catalogClicked.
    if (busy || auditionPreparing || restoring || client.isWorking() || ! juce::isPositiveAndBelow (row, results.size()))
        return;

    const auto record = results.getReference (row);
    if (discoveryList == 1)
    {
        openCreator (record);
        return;
    }

    const auto id = record["id"].toString();
    if (! tone3000_detail::validNumericId (id))
        return;

    tone3000_detail::recordToneAction ("tone_open");
    creatorCardShown = false;

    const auto rowFormat = record["format"].toString();
    const juce::String panelFormat (irMode ? "ir" : "nam");
    // An empty format is let through; only a different non-empty one is refused. Example: "ir" on
    // a NAM tab gives "This capture uses IR. Choose a NAM capture for this category."
    if (rowFormat.isNotEmpty() && rowFormat != panelFormat)
    {
        selectedToneId.clear();
        // The failure is raised as a kind 4 operation, the same kind the tone load below begins.
        operationKind = 4;
        failOperation ("This capture uses " + rowFormat.toUpperCase() + ". Choose a " + panelFormat.toUpperCase()
                           + " capture for this category.",
                       0);
        return;
    }

    selectedToneId = id;
    // Reset before the rate-limit check, so keeping stays unavailable even if no load starts.
    keepAvailable = false;
    if (requestRateLimited (4))
        return;

    beginOperation (4);
    updateControls();
    showStatus ("Loading capture...", false);
    client.startToneLoad (selectedTone(), true);
}

//==============================================================================
Tone3000Client::ToneRequest Tone3000Panel::selectedTone() const
{
    // The request carries the tab's format and the chosen collection along with the id.
    return { selectedToneId, irMode, collection };
}

void Tone3000Panel::toneArrived (const Tone3000Client::ToneDetail& detail, bool auditionWhenReady)
{
    const auto& compatible = detail.compatible;
    // models keeps the compatible list. Item ids in modelBox are index + 1, so id 1 is
    // compatible[0].
    models = juce::var (compatible);
    setTonePresentation (detail.record, detail.artwork, detail.avatar);

    modelBox.clear (juce::sendNotificationAsync);
    int itemId = 1;
    for (const auto& model : compatible)
    {
        // Names are trimmed and cut to 180 characters. An unnamed model gets "Model " plus its id,
        // for example "Model 42".
        auto name = model["name"].toString().trim().substring (0, 180);
        if (name.isEmpty())
            name = "Model " + model["id"].toString();
        modelBox.addItem (name, itemId++);
    }
    // With no models, id 0 selects nothing, which leaves previewButton disabled because it needs
    // an id above 0.
    modelBox.setSelectedId (modelBox.getNumItems() > 0 ? 1 : 0, juce::sendNotificationAsync);

    finish (modelBox.getNumItems() > 0);

    // The audition is queued as pendingAction 2 on a 50 ms timer instead of running inside this
    // callback.
    if (auditionWhenReady && modelBox.getNumItems() > 0)
    {
        pendingAction = 2;
        startTimer (50);
    }

    // The status tells apart a tone with models, a failure that wrote a diagnostic, and a plain
    // failure.
    showStatus (! compatible.isEmpty() ? "Choose a model and try it in your rig."
                : detail.diagnosticWritten ? "This capture could not be loaded. A support diagnostic was saved; try another capture."
                                        : "This capture could not be loaded. Try another capture from either collection.",
                false);
}

//==============================================================================
void Tone3000Panel::setTonePresentation (const juce::var& toneToShow, const juce::Image& artwork, const juce::Image& avatar)
{
    // The tone on the card is shown again by passing `tone` itself, and a var assigned to itself
    // releases its object before copying it: work from a copy.
    const juce::var toneRecord (toneToShow);
    tone = toneRecord;
    creatorCardShown = false;
    toneArtwork = artwork;

    auto title = toneRecord["title"].toString();
    // A record without a title falls back to "name".
    if (title.isEmpty())
        title = toneRecord["name"].toString();
    toneTitle = title;
    toneURL = toneRecord["url"].toString();

    artworkView.setImage (artwork, juce::RectanglePlacement::centred);
    artworkView.setName ("Capture artwork");
    artworkView.setTitle ("Capture artwork");
    const auto words = artworkWords (tone3000_detail::artworkKind (toneRecord, irMode, zododMode));
    bool namedImage = false;
    // namedImage is true when the record lists at least one non-empty string image. The
    // description can then tell a photo that failed to arrive from a tone that has none.
    if (const auto* images = toneRecord["images"].getArray())
        for (const auto& image : *images)
            namedImage = namedImage || (image.isString() && image.toString().isNotEmpty());
    const auto description = artwork.isValid() ? "Capture photo: " + title.substring (0, 180)
                           : namedImage        ? "Generic " + words + " icon. Capture photo unavailable."
                                               : "Generic " + words + " icon. No capture photo provided.";
    artworkView.setDescription (description);
    artworkView.setTooltip (description);

    toneCreatorAvatar = avatar;
    toneTitleLabel.setText (title.substring (0, 180), juce::dontSendNotification);
    toneTitleLabel.setTooltip (title);

    const auto user = toneRecord["user"];
    const auto username = user["username"].toString().trim().substring (0, 80);
    const auto displayName = user["display_name"].toString().trim().substring (0, 100);
    // The username's first letter, upper-cased, or empty when there is no username.
    creatorInitial = username.substring (0, 1).toUpperCase();
    juce::String creatorLine ("Creator not provided");
    // Both names show only when they differ. Example: display name "Ann" with user "ann1" gives
    // "Ann / @ann1"; equal names give just "@ann1".
    if (displayName.isNotEmpty() && username.isNotEmpty() && displayName != username)
        creatorLine = displayName + " / @" + username;
    else if (username.isNotEmpty())
        creatorLine = "@" + username;
    creatorLabel.setText (creatorLine, juce::dontSendNotification);
    creatorLabel.setTooltip (creatorLine);

    // Only "amp-cab" is reworded; other gear values show as the record gives them.
    auto gear = toneRecord["gear"].toString().replace ("amp-cab", "Amp + cab");
    if (gear.isEmpty())
        gear = irMode ? "Cabinet" : zododMode ? "Zodod" : "Amplifier";
    auto format = toneRecord["format"].toString();
    if (format.isEmpty())
        format = irMode ? "ir" : "nam";
    const auto license = toneRecord["license"].toString();
    // Each part is cut to its own length before joining. Example: "Amp + cab / NAM / License:
    // ...", or "... / License not provided" when there is no license.
    const auto gearLine = gear.substring (0, 40) + " / " + format.toUpperCase().substring (0, 20)
                        + (license.isNotEmpty() ? " / License: " + license.substring (0, 40) : juce::String (" / License not provided"));
    formatLabel.setText (gearLine, juce::dontSendNotification);
    formatLabel.setTooltip (gearLine);

    const auto notes = toneRecord["description"].toString().trim();
    notesEditor.setText (notes.isEmpty() ? juce::String ("No capture notes provided by the creator.") : notes.substring (0, 12000), false);
    notesEditor.setTooltip (notes.substring (0, 2000));

    // Only a page of the service itself is opened from "Tone details".
    viewOnWebButton.setEnabled (toneURL.startsWith (tone3000Origin() + "/"));

    resized();
    repaint();
}
} // namespace ombrel
