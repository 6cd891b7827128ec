/*
 * Gives the self-check code read access to private layout, label, logo and preset state of the
 * audio setup panel, the Tone3000 panel and the preset library, which these classes let
 * SelfCheckAccess reach. Each accessor is a one-line read of a single member or of a member
 * component's bounds or text, and none of them changes the panel.
 */
#include "selfcheck/SelfCheckAccess.h"

#include "panels/AudioSetupPanel.h"
#include "panels/PresetLibrary.h"
#include "tone3000/Tone3000Panel.h"

// The panels' private members that the workspace runs read; the feature panel audit's own are in src/selfcheck.
namespace ombrel
{
juce::Rectangle<int> SelfCheckAccess::audioSetupAdvice (const AudioSetupPanel& panel)
{
    // A copy of the stored card rectangle, not a component's bounds, so it holds whatever the
    // panel last computed for the card.
    return panel.adviceCard;
}

juce::Rectangle<int> SelfCheckAccess::audioSetupMidiList (const AudioSetupPanel& panel)
{
    // Bounds are in the panel's own coordinates, since getBounds is relative to the component's
    // parent.
    return panel.midiList.getBounds();
}

juce::String SelfCheckAccess::toneGearKind (const Tone3000Panel& panel)
{
    // Asks the panel's own gearFilter() for the current filter rather than reading a stored field.
    return panel.gearFilter();
}

juce::Image SelfCheckAccess::toneHeaderLogo (const Tone3000Panel& panel)
{
    // juce::Image copies share their pixel data, so the returned image shows the same pixels the
    // logo view draws.
    return panel.logoView.getImage();
}

juce::Rectangle<int> SelfCheckAccess::toneHeaderLogoBounds (const Tone3000Panel& panel)
{
    return panel.logoView.getBounds();
}

juce::String SelfCheckAccess::toneCreatorText (const Tone3000Panel& panel)
{
    return panel.creatorLabel.getText();
}

juce::String SelfCheckAccess::toneFormatText (const Tone3000Panel& panel)
{
    return panel.formatLabel.getText();
}

juce::Rectangle<int> SelfCheckAccess::toneAvatarBounds (const Tone3000Panel& panel)
{
    return panel.detailAvatarBounds;
}

const PresetBank& SelfCheckAccess::libraryBank (const PresetLibrary& library)
{
    // Returns a reference into the library, valid only while that library object lives.
    return library.bank;
}

const State& SelfCheckAccess::libraryCurrentState (const PresetLibrary& library)
{
    return library.current;
}
} // namespace ombrel
