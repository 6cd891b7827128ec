#pragma once

#include <optional>
#include <vector>

#include "app/MainComponent.h"

namespace ombrel
{
/** The workspace's private state that only its own tests read, and the controls only they drive; what the
    self-check runs reach too comes from `SelfCheckAccess`. Reads are const: a test changes the workspace
    through its functions and controls. Message thread. */
struct WorkspaceTestAccess
{
    /** Stops the tick and the MIDI poll, so that a test runs them itself at the moments it chooses. */
    static void stopTimers (MainComponent& w)
    {
        w.stopTimer (MainComponent::tickTimer);
        w.stopTimer (MainComponent::midiPollTimer);
    }

    // Noise reduction, device and storage state.
    static const juce::String& noiseContext (const MainComponent& w) { return w.noiseContext; }
    static const bool& noiseRestorePending (const MainComponent& w) { return w.noiseRestorePending; }
    static const juce::String& deviceError (const MainComponent& w) { return w.deviceError; }
    static const bool& deviceFree (const MainComponent& w) { return w.deviceFree; }
    static const bool& storageUnavailable (const MainComponent& w) { return w.storageUnavailable; }
    static const bool& packJobRunning (const MainComponent& w) { return w.packJobRunning; }
    static const bool& savedTonesUnavailable (const MainComponent& w) { return w.savedTonesUnavailable; }
    static const State& globalInput (const MainComponent& w) { return w.globalInput; }
    static const std::vector<State>& importedPresets (const MainComponent& w) { return w.importedPresets; }
    static const std::optional<State>& copiedPreset (const MainComponent& w) { return w.copiedPreset; }
    static const bool& looperFootMode (const MainComponent& w) { return w.looperFootMode; }

    // The tick's clock-driven state.
    static const double& beatOrigin (const MainComponent& w) { return w.beatOrigin; }
    static const double& messageExpiry (const MainComponent& w) { return w.messageExpiry; }
    static const RuntimeSummaryWindow& summaryWindow (const MainComponent& w) { return w.summaryWindow; }
    static const bool& tunerOpen (const MainComponent& w) { return w.tunerOpen; }
    static const int& waitingTool (const MainComponent& w) { return w.waitingTool; }
    static const int& selectedFactory (const MainComponent& w) { return w.selectedFactory; }

    // Controls the workspace's own tests click, type into and read.
    static juce::Label& deviceSummaryLabel (MainComponent& w) { return w.deviceSummaryLabel; }
    static juce::Label& inputTrimCaption (MainComponent& w) { return w.inputTrimCaption; }
    static juce::Label& outputCaption (MainComponent& w) { return w.outputCaption; }
    static juce::Label& tempoCaption (MainComponent& w) { return w.tempoCaption; }
    static juce::Label& tunerNoteLabel (MainComponent& w) { return w.tunerNoteLabel; }
    static juce::Label& tunerDetailLabel (MainComponent& w) { return w.tunerDetailLabel; }
    static juce::TextEditor& presetNameEditor (MainComponent& w) { return w.presetNameEditor; }
    static juce::TextButton& openButton (MainComponent& w) { return w.openButton; }
    static juce::TextButton& tourButton (MainComponent& w) { return w.tourButton; }
    static juce::TextButton& tapButton (MainComponent& w) { return w.tapButton; }
    static juce::TextButton& presetsButton (MainComponent& w) { return w.presetsButton; }
    static juce::ComboBox& inputChannelBox (MainComponent& w) { return w.inputChannelBox; }

    // Held objects that may be absent.
    static SavedTonePreparation* tonePreparation (MainComponent& w) { return w.tonePreparation.get(); }
    static juce::FileChooser* fileChooser (MainComponent& w) { return w.fileChooser.get(); }

    // State that no function or control of the workspace can hold still for a test.

    /** Puts `job` (null for none) where the workspace keeps its running save to My Effects, once the job before has
        ended. A real save copies its model at once and waits on nothing, so a test that needs the workspace busy
        with a save keeps a job of its own running there. */
    static void replaceTonePreparation (MainComponent& w, std::unique_ptr<SavedTonePreparation> job)
    {
        w.tonePreparation = std::move (job);
    }

    // Situations the program cannot reach, staged for the safeguards that meet them.

    /** Holds `preset` as the copy the preset bar's Paste uses. Copy only takes a preset of the working bank, which
        holds the running edition's presets alone, so only this way does a paste meet another edition's preset. */
    static void holdCopiedPreset (MainComponent& w, const State& preset) { w.copiedPreset = preset; }
};

} // namespace ombrel
