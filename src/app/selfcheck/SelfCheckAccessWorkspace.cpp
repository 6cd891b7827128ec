/*
 * Exposes the private members of the main workspace component to the self-check runs. Most
 * accessors return mutable references, so a run can both read the workspace and set flags,
 * selections and timing values directly, bypassing the workspace's own handlers. Members held
 * through owning pointers come back as plain pointers through get(), so the workspace keeps
 * ownership and the pointer is only good while it keeps that object. Each call has no side effect
 * of its own.
 */
#include "selfcheck/SelfCheckAccess.h"

#include "app/MainComponent.h"

// The workspace's own members, as the runs reach them; the accessors of its parts stay in SelfCheckAccess.cpp.

namespace ombrel
{
juce::AudioDeviceManager& SelfCheckAccess::deviceManager (MainComponent& workspace)
{
    // A reference to the workspace's own device manager, so a run drives the same audio devices
    // the application uses.
    return workspace.deviceManager;
}

juce::PropertiesFile& SelfCheckAccess::settings (MainComponent& workspace)
{
    return workspace.settings;
}

juce::File& SelfCheckAccess::bankFile (MainComponent& workspace)
{
    return workspace.bankFile;
}

PresetBank* SelfCheckAccess::storedBank (MainComponent& workspace)
{
    // A non-owning pointer taken with get(); it is null whenever the workspace holds no stored
    // bank, so callers must check it.
    return workspace.storedBank.get();
}

std::vector<State>& SelfCheckAccess::factoryPresets (MainComponent& workspace)
{
    return workspace.factoryPresets;
}

SavedToneLibrary* SelfCheckAccess::savedTones (MainComponent& workspace)
{
    return workspace.savedTones.get();
}

bool& SelfCheckAccess::isolated (MainComponent& workspace)
{
    // Writable flag: a run that sets it changes the workspace's state without going through the
    // workspace's own handlers, so anything those handlers would update stays as it was.
    return workspace.isolated;
}

bool& SelfCheckAccess::bankDirty (MainComponent& workspace)
{
    // Writing false here hides unsaved changes from any code that checks this flag before saving.
    return workspace.bankDirty;
}

OmbrelLookAndFeel* SelfCheckAccess::lookAndFeel (MainComponent& workspace)
{
    return workspace.lookAndFeel.get();
}

SignalBoard* SelfCheckAccess::board (MainComponent& workspace)
{
    return workspace.board.get();
}

juce::Viewport& SelfCheckAccess::boardViewport (MainComponent& workspace)
{
    // The viewport is returned by reference, while the board inside it comes back as a pointer
    // from board(); the two are separate members.
    return workspace.boardViewport;
}

GearPortrait* SelfCheckAccess::portrait (MainComponent& workspace)
{
    return workspace.portrait.get();
}

juce::Image& SelfCheckAccess::studioLogo (MainComponent& workspace)
{
    // A reference to the stored logo image, so assigning to it replaces the logo the workspace
    // holds.
    return workspace.studioLogo;
}

PresetBar* SelfCheckAccess::presetBar (MainComponent& workspace)
{
    return workspace.presetBar.get();
}

IOEditor* SelfCheckAccess::ioEditor (MainComponent& workspace)
{
    return workspace.ioEditor.get();
}

juce::Viewport& SelfCheckAccess::ioViewport (MainComponent& workspace)
{
    return workspace.ioViewport;
}

EffectMeterPanel& SelfCheckAccess::meterPanel (MainComponent& workspace)
{
    return workspace.meterPanel;
}

EffectFrequencyView* SelfCheckAccess::frequencyView (MainComponent& workspace)
{
    return workspace.frequencyView.get();
}

std::uint64_t& SelfCheckAccess::spectrumRequest (MainComponent& workspace)
{
    // Writable counter of spectrum requests; a run can read it to see whether a request was made,
    // or set it to a known starting value.
    return workspace.spectrumRequest;
}

int& SelfCheckAccess::spectrumNode (MainComponent& workspace)
{
    // Writable index of the node whose spectrum is requested, kept beside the request counter.
    return workspace.spectrumNode;
}

WorkspaceHeaderLayout& SelfCheckAccess::headerLayout (MainComponent& workspace)
{
    return workspace.headerLayout;
}

juce::Label& SelfCheckAccess::brandLabel (MainComponent& workspace)
{
    return workspace.brandLabel;
}

juce::Label& SelfCheckAccess::presetTitleLabel (MainComponent& workspace)
{
    return workspace.presetTitleLabel;
}

juce::Label& SelfCheckAccess::rigCountLabel (MainComponent& workspace)
{
    return workspace.rigCountLabel;
}

juce::Label& SelfCheckAccess::statusLabel (MainComponent& workspace)
{
    return workspace.statusLabel;
}

std::array<juce::TextButton, 4>& SelfCheckAccess::factoryButtons (MainComponent& workspace)
{
    // The array always has exactly four factory buttons, fixed by its type.
    return workspace.factoryButtons;
}

juce::TextButton& SelfCheckAccess::saveButton (MainComponent& workspace)
{
    return workspace.saveButton;
}

juce::TextButton& SelfCheckAccess::settingsButton (MainComponent& workspace)
{
    return workspace.settingsButton;
}

juce::TextButton& SelfCheckAccess::muteButton (MainComponent& workspace)
{
    return workspace.muteButton;
}

juce::TextButton& SelfCheckAccess::tunerButton (MainComponent& workspace)
{
    return workspace.tunerButton;
}

juce::TextButton& SelfCheckAccess::headerToneButton (MainComponent& workspace)
{
    return workspace.headerToneButton;
}

juce::TextButton& SelfCheckAccess::practiceButton (MainComponent& workspace)
{
    return workspace.practiceButton;
}

juce::TextButton& SelfCheckAccess::frequencyButton (MainComponent& workspace)
{
    return workspace.frequencyButton;
}

CloseIconButton& SelfCheckAccess::closeButton (MainComponent& workspace)
{
    return workspace.closeButton;
}

AccountHeaderButton& SelfCheckAccess::accountButton (MainComponent& workspace)
{
    return workspace.accountButton;
}

juce::Slider& SelfCheckAccess::inputTrimSlider (MainComponent& workspace)
{
    return workspace.inputTrimSlider;
}

juce::Slider& SelfCheckAccess::outputSlider (MainComponent& workspace)
{
    return workspace.outputSlider;
}

juce::Slider& SelfCheckAccess::tempoSlider (MainComponent& workspace)
{
    return workspace.tempoSlider;
}

// The selection values come back as writable ints, so a run can select a type, port or instance
// without clicking anything.
int& SelfCheckAccess::selectedType (MainComponent& workspace)
{
    return workspace.selectedType;
}

int& SelfCheckAccess::selectedPort (MainComponent& workspace)
{
    return workspace.selectedPort;
}

int& SelfCheckAccess::selectedInstanceId (MainComponent& workspace)
{
    return workspace.selectedInstanceId;
}

bool& SelfCheckAccess::detailOpen (MainComponent& workspace)
{
    return workspace.detailOpen;
}

bool& SelfCheckAccess::keepPresetTools (MainComponent& workspace)
{
    return workspace.keepPresetTools;
}

// Tap tempo state: the time of the last tap in milliseconds and the list of intervals between
// taps; a run can clear or seed both before simulating taps.
double& SelfCheckAccess::lastTapMs (MainComponent& workspace)
{
    return workspace.lastTapMs;
}

std::vector<double>& SelfCheckAccess::tapIntervals (MainComponent& workspace)
{
    return workspace.tapIntervals;
}

} // namespace ombrel
