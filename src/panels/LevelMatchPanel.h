#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/LevelMatch.h"
#include "model/PresetBank.h"

namespace ombrel
{

class Engine;

/** A second audio callback beside the engine while the level-match dialog is open: it plays
    silence and, during a take, copies the instrument input channel into its own buffer of six
    seconds at the device's rate. A device start or stop during a take, or a change of the engine's
    instrument channel, fails the take.

    The audio thread and the message thread share only the atomics and `buffer`; the message thread
    starts a take and reads `buffer` (after `state` is 2) under the device manager's audio callback
    lock, inside which the device manager runs this callback. */
class DryPhraseRecorder : public juce::AudioIODeviceCallback
{
public:
    ~DryPhraseRecorder() override = default;

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    /** The engine's instrument input channel; the take fails when it changes. */
    const std::atomic<int>* engineInputChannel = nullptr;
    juce::AudioBuffer<float> buffer;
    /** 0 idle, 1 recording, 2 done, -1 failed. */
    std::atomic<int> state { 0 };
    std::atomic<int> recordedSamples { 0 };
    /** The device's rate times six. */
    std::atomic<int> targetSamples { 0 };
    /** The input channel fixed when the take starts. */
    std::atomic<int> channel { 0 };
    /** Set by the panel, taken by the audio thread. */
    std::atomic<bool> startRequested { false };
    /** The running device's rate; 0 while no device runs. */
    std::atomic<double> sampleRate { 0.0 };

private:
    /** Audio thread only. */
    int writePosition = 0;
};

/** The content of the "Match preset levels" dialog. The player records one dry phrase; every preset
    of the current bank (or of all 50 banks) then plays it offline on the worker thread "Preset level
    matching", and the analysis proposes a new stored output level per preset towards a loudness
    target. The owner applies the reviewed levels, or takes them back, through `onApplyLevels`.

    Only `progress` and `finished` cross between the message thread and the worker; every control that
    could start another take or measurement stays disabled until the worker has stopped. */
class LevelMatchPanel : public juce::Component,
                        public juce::Timer,
                        public juce::Thread,
                        public juce::ListBoxModel
{
public:
    /** One line of the results: a slot and what measuring it found. */
    struct Row
    {
        int bank = 0;
        /** 0..2 for A, B, C. */
        int slot = 0;
        LevelMatchResult result;
    };

    LevelMatchPanel (juce::AudioDeviceManager& deviceManager, Engine& engine, const PresetBank& bank);
    /** Stops the take and the worker (cancelling the preset it is measuring) before it goes. */
    ~LevelMatchPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void run() override;
    void timerCallback() override;
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;

    /** The owner's working bank, current slot included; read before every measurement. */
    std::function<PresetBank()> onReadBank;
    /** Applies (undo false) or takes back (undo true) the rows' output levels; success or the reason. */
    std::function<juce::Result (const std::vector<Row>&, bool undo)> onApplyLevels;
    /** The measurement of one preset, run on the worker: LevelMatch::analyse unless a test prepares
        its own results. */
    std::function<LevelMatchResult (const State&, const juce::AudioBuffer<float>&, double, float,
                                    const std::function<bool()>&)>
        analyse;
    /** High-resolution milliseconds that time a take; tests advance their own. */
    std::function<double()> clock;

    /** Starts a take of the dry phrase ("Record guitar / 6 seconds"). */
    void startRecording();
    /** Measures every preset of the chosen scope against the accepted phrase on the worker. Does
        nothing while the worker still runs, or without an accepted phrase. */
    void startAnalysis();
    /** Hands the rows to the owner: apply (false) or undo (true). */
    void applyLevels (bool undo);

    const std::vector<Row>& shownRows() const noexcept { return rows; }
    const juce::AudioBuffer<float>& referencePhrase() const noexcept { return reference; }
    double referencePhraseRate() const noexcept { return referenceSampleRate; }
    float targetLoudness() const noexcept { return targetLufs; }
    bool isRecording() const noexcept { return recording; }
    bool isAnalysing() const noexcept { return analysing; }
    juce::String statusText() const { return status.getText(); }
    /** The row's right-hand text: levels, loudness and message, or the message alone. */
    static juce::String rowText (const Row&);
    /** The row's left-hand text: "07B   Name". */
    static juce::String rowTitle (const Row&);

private:
    juce::AudioDeviceManager& deviceManager;
    DryPhraseRecorder recorder;
    PresetBank bank;

public:
    juce::Label title, description;
    juce::ComboBox scopeBox, targetBox;
    juce::TextButton recordButton { "Record guitar / 6 seconds" }, measureButton { "Measure again" };
    juce::Label status;
    juce::ListBox resultsList;
    juce::TextButton applyButton { "Apply output levels" }, undoButton { "Undo level changes" };

private:
    juce::AudioBuffer<float> reference;
    double referenceSampleRate = 48000.0;
    double recordStartMs = 0.0;
    float targetLufs = -24.0f;
    bool recording = false;
    bool analysing = false;
    std::atomic<int> progress { 0 };
    std::atomic<bool> finished { false };
    std::vector<Row> rows;
    std::vector<Row> pendingRows;

    void watchTake();
    void watchAnalysis();
    void setChoicesEnabled (bool enabled);
    void setStatus (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMatchPanel)
};

} // namespace ombrel
