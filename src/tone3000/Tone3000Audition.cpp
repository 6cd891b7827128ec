/*
 * Runs an audition: it downloads the chosen model to a temporary cache, hands it to the rig
 * through onAudition, then keeps, restores or saves it. startPreview starts the download on the
 * client, and modelReady receives the file, enters the preparing state and calls onAudition. If
 * that call fails, completeAudition ends the audition at once; otherwise completion waits for a
 * later completeAudition call. Restore works the same way: restoreAudition sets restoring and
 * calls onRestore, and completeRestore clears it. The flags auditionPreparing, restoring,
 * auditionActive and keepAvailable block each other's entry points.
 */
#include "Tone3000Http.h"
#include "Tone3000Panel.h"

namespace ombrel
{
void Tone3000Panel::startPreview()
{
    // Busy too: a finished operation whose result is still on its way would otherwise be orphaned.
    if (busy || client.isWorking() || auditionPreparing || restoring)
        return;
    // Model IDs are the model index plus one, so 0 means nothing is selected and ID 3 means index
    // 2.
    if (modelBox.getSelectedId() <= 0)
        return;
    if (requestRateLimited (2))
        return;

    tone3000_detail::recordToneAction ("audition_start");
    auditionModelIndex = modelBox.getSelectedId() - 1;
    beginOperation (2);
    modelFileReady = false;
    keepAvailable = false;
    updateControls();
    // These are disabled after updateControls so they stay off for the whole download, whatever
    // updateControls decided.
    for (auto* control : std::initializer_list<juce::Component*> { &browseButton, &modelBox, &previewButton, &keepButton, &restoreButton })
        control->setEnabled (false);
    showStatus ("Fetching this model to a temporary audition cache. Your saved rig stays unchanged until Keep.", false);
    client.startModelDownload ({ models, auditionModelIndex, tone, irMode });
}

void Tone3000Panel::modelReady (const juce::File& file, const juce::String& name)
{
    modelFile = file;
    modelName = name;
    finish (true);
    setAuditionPreparing (true);

    // Without a handler the audition fails with a message instead of doing nothing.
    const auto result = onAudition ? onAudition (modelFile, irMode, tone["gear"].toString() == "amp-cab", toneTitle)
                                   : juce::Result::fail ("No active rig is available.");
    if (result.failed())
    {
        // The failure is finished here while auditionPreparing is still set, which
        // completeAudition requires.
        completeAudition (result);
        return;
    }
    auditionActive = true;
    updateControls();
}

void Tone3000Panel::setAuditionPreparing (bool preparing)
{
    if (! preparing)
    {
        auditionPreparing = false;
        updateControls();
        return;
    }

    auditionPreparing = true;
    modelFileReady = false;
    keepAvailable = false;
    auditionStatus.loading = true;
    auditionStatus.message.clear();
    updateControls();
    showStatus ("Preparing audition...", false);
}

void Tone3000Panel::completeAudition (juce::Result result)
{
    // A completion that arrives when nothing is preparing, for example after invalidatePreview, is
    // ignored.
    if (! auditionPreparing)
        return;

    auditionPreparing = false;
    auditionStatus.loading = false;
    // On success the message is empty.
    auditionStatus.message = result.getErrorMessage();
    updateControls();

    if (result.failed())
    {
        // The workspace may still hold the previous rig: Restore stays offered as it was.
        keepButton.setEnabled (false);
        showStatus (result.getErrorMessage(), true);
        // The alert is shown only while the panel is on screen; the status line carries the error
        // either way.
        if (isShowing())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "This tone could not be auditioned",
                                                    result.getErrorMessage(), "OK", this, nullptr);
        return;
    }

    keepAvailable = true;
    auditionActive = true;
    // Keep and save depend on the cached file still existing.
    modelFileReady = modelFile.existsAsFile();
    updateControls();
    showStatus ("Audition active. Restore returns to your previous tone.", false);
}

void Tone3000Panel::keepAudition()
{
    // The button's enabled state is the gate, so a keyboard or programmatic call cannot keep an
    // audition the controls refuse.
    if (! keepButton.isEnabled())
        return;

    tone3000_detail::recordToneAction ("keep");
    if (onKeep)
        onKeep();
    keepAvailable = false;
    auditionActive = false;
    updateControls();
    showStatus ("Tone applied to your rig. Save the preset to keep your changes.", false);
}

void Tone3000Panel::restoreAudition()
{
    if (! onRestore || busy || auditionPreparing || restoring)
        return;

    tone3000_detail::recordToneAction ("restore");
    restoring = true;
    updateControls();
    showStatus ("Restoring your previous tone...", false);
    onRestore();
}

void Tone3000Panel::completeRestore (juce::Result result)
{
    if (! restoring)
        return;

    restoring = false;
    keepAvailable = false;
    // A failed restore leaves the audition active.
    auditionActive = result.failed();
    updateControls();

    if (result.failed())
    {
        keepButton.setEnabled (false);
        pendingCategory = -1;
        backPending = false;
        // A failed restore also drops the queued category change or back step, and stops the timer
        // that would carry it out.
        stopTimer();
        showStatus (result.getErrorMessage(), true);
        return;
    }

    // After a successful restore, the timer resumes the navigation that waited for it.
    if (pendingCategory >= 0 || backPending)
        startTimer (50);
    showStatus ("Previous tone restored.", false);
}

void Tone3000Panel::invalidatePreview()
{
    keepAvailable = false;
    auditionActive = false;
    auditionPreparing = false;
    updateControls();
    // While a restore is running, its own status is left in place.
    if (! restoring)
        showStatus ("Previous audition ended. Select a model and try it again in the current preset.", false);
}

void Tone3000Panel::showLibrarySaveStatus (const juce::String& text, bool isError)
{
    showStatus (text, isError);
}

void Tone3000Panel::saveAuditionToLibrary()
{
    // The cached model file may have been removed since the audition; nothing is saved then.
    if (! saveButton.isEnabled() || ! modelFile.existsAsFile())
        return;
    if (onSaveToLibrary)
        onSaveToLibrary (modelFile, irMode, toneTitle, modelName);
}
} // namespace ombrel
