#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/SessionLooper.h"
#include "panels/PracticeButton.h"
#include "panels/PracticeWaveform.h"

namespace ombrel
{

class Engine;

/** The "Practice & Record" dialog's content: a backing-track player with A-B repeat and tempo change,
    the session looper, the recording of the clean input and the rig output, and a metronome strip.

    It keeps no model of its own: it writes the engine's public atomics from its control handlers and
    polls them ten times a second. Only starting a recording, the rig tempo and the looper foot mode
    go back to the owner, through the callbacks below (one that is not set is skipped). Message thread
    only; it takes no lock of its own. */
class PracticePanel : public juce::Component, public juce::Timer
{
public:
    std::function<void (int seconds)> onStartRecording;
    std::function<void (bool)> onLooperFootModeChanged;
    std::function<void (float bpm)> onTempoChanged;
    /** Records a usage event (name and an object of string properties); set by the owner. */
    std::function<void (const juce::String& name, const juce::var& properties)> recordUsage;

    /** Desktop seams, so that tests need no desktop dialog. chooseTrack asks the player for an audio
        file and calls the completion with the choice (a non-existent file when cancelled); by default
        the native file chooser. revealFolder shows a folder in the file manager. */
    std::function<void (std::function<void (const juce::File&)> completion)> chooseTrack;
    std::function<void (const juce::File&)> revealFolder;
    /** The millisecond counter that times a pending speed change. */
    std::function<std::uint32_t()> clock;

    /** Builds the controls from the engine (the foot-switch toggle from `looperFootMode`), shows page 0,
        refreshes once and starts polling at 10 Hz. */
    PracticePanel (Engine& engine, bool looperFootMode);
    /** Releases the file chooser first; writes nothing to the engine. */
    ~PracticePanel() override;

    /** Shows page 0 (backing track), 1 (session looper) or 2 (record); clamped. */
    void showPage (int page);
    int currentPage() const noexcept { return page; }
    /** Refreshes every control from the engine. */
    void update();
    /** Applies a due speed change, then refreshes. */
    void timerCallback() override;

    /** Asks before sending a looper command that would lose the current loop. */
    void confirmLoop (const juce::String& title, const juce::String& text, SessionLooper::Command command);

    /** Minutes and two-digit seconds of a time, truncated, never negative; with tenths a third part. */
    static juce::String timeText (double seconds, bool tenths);
    /** Sets a label's text and font in the palette's text colour with no border. */
    static void label (juce::Label&, const juce::String& text, float size, bool bold);
    static void drawCard (juce::Graphics&, juce::Rectangle<int>, juce::Colour);

    void paint (juce::Graphics&) override;
    void resized() override;

    // Controls, reachable for the owner's checks and for tests that drive them.
    struct Header
    {
        juce::Label title, subtitle;
        PracticeButton tabs[3];
    } header;

    struct BackingPage
    {
        juce::Label track, time, speedLabel, volumeLabel, hint;
        PracticeButton open { "Open audio" }, play { "Play" }, stop { "Stop" }, setA { "Set A" }, setB { "Set B" },
            reset { "Reset A-B" };
        juce::ToggleButton loop { "Loop A-B" };
        juce::Slider position, speed, volume;
        PracticeWaveform waveform;
    } backing;

    struct LooperPage
    {
        juce::Label heading, status, time, description, volumeLabel, footHint;
        PracticeButton record { "Record loop" }, play { "Play" }, overdub { "Overdub" }, stop { "Stop" },
            clear { "Clear" };
        juce::Slider volume;
        juce::ToggleButton footMode { "Control the looper with your footswitches" };
    } looper;

    struct RecordPage
    {
        juce::Label heading, description, inputTitle, inputText, outputTitle, outputText, takeLabel, status;
        juce::ComboBox take;
        PracticeButton record { "Record DI + rig" }, show { "Show recordings" };
    } recorder;

    struct MetronomeStrip
    {
        juce::ToggleButton enabled { "Metronome" };
        juce::Slider tempo, level;
        juce::ComboBox beats;
        juce::Label levelLabel;
    } strip;

private:
    friend struct SelfCheckAccess;

    int page = 0;
    int updateCount = 0;
    std::uint32_t pendingSpeedAt = 0;
    Engine& engine;
    juce::Rectangle<int> pageCard, stripCard, inputCard, outputCard;
    std::unique_ptr<juce::FileChooser> chooser;

    void buildHeader();
    void buildBackingPage();
    void buildLooperPage();
    void buildRecordPage();
    void buildStrip (bool looperFootMode);
    std::vector<juce::Component*> pageComponents (int pageIndex);

    void usage (const char* action);
    void openTrack();
    void trackChosen (const juce::File& file);
    void togglePlay();
    void stopPlayback();
    void setA();
    void setB();
    void resetAB();
    void seek (double seconds);
    void looperRecord();
    void sendLooper (SessionLooper::Command command);
    void recordPressed();
    void showRecordings();

    void updateBacking();
    void updateRecorder();
    void updateLooper();
    void updateStrip();

    void layoutBacking (juce::Rectangle<int>);
    void layoutLooper (juce::Rectangle<int>);
    void layoutRecord (juce::Rectangle<int>);
    void layoutStrip (juce::Rectangle<int>);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PracticePanel)
};

} // namespace ombrel
