/*
 * Implements the dialog's two sides: a recorder that runs as a second audio callback, and the
 * panel that drives it from the message thread. The constructor registers the recorder and starts
 * a 15 Hz timer. startRecording arms a take under the callback lock, and the audio callback fills
 * `buffer` until `state` reaches 2. On a later tick, watchTake copies that phrase, validates it
 * and starts analysis. startAnalysis fills `pendingRows` and starts the worker. run measures each
 * row, and watchAnalysis publishes the rows only once the worker has stopped. applyLevels then
 * hands the shown rows to the owner.
 */
#include "panels/LevelMatchPanel.h"

#include <algorithm>

#include "engine/Engine.h"
#include "model/ProductBranding.h"
#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
namespace
{
constexpr int panelWidth = 880;
constexpr int panelHeight = 590;
constexpr int margin = 24;
constexpr int controlHeight = 36;
constexpr int gap = 10;
constexpr int rowHeight = 48;
// Length of a take: targetSamples is rate times this, so a 48000 Hz device gives 288000 samples.
constexpr double phraseSeconds = 6.0;
// watchTake fails a take still unfinished after this long, which also covers a device whose
// callback stops arriving without a stop notice.
constexpr double takeTimeoutMs = 10000.0;

// ComboBox item ids, compared against getSelectedId in startAnalysis.
constexpr int currentBankScope = 1;
constexpr int allBanksScope = 2;

const juce::String deviceStoppedText = "Input device stopped. Reconnect it and record again.";
} // namespace

//==================================================================================================
// The recorder, on the audio device's threads

void DryPhraseRecorder::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                          float* const* outputs, int numOutputs, int numSamples,
                                                          const juce::AudioIODeviceCallbackContext&)
{
    // Every output gets silence, so this callback adds nothing audible beside the engine's own
    // output.
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);

    // exchange consumes the request exactly once; writePosition is reset here because only the
    // audio thread may touch it.
    if (startRequested.exchange (false))
    {
        writePosition = 0;
        recordedSamples.store (0);
        state.store (1);
    }
    // Nothing is written unless a take is running and a device start has sized the buffer; a rate
    // of 0 leaves it at zero samples.
    if (state.load() != 1 || buffer.getNumSamples() == 0)
        return;

    // The engine's channel must still match the one fixed when the take started; any change fails
    // the take.
    if (engineInputChannel != nullptr && engineInputChannel->load() != channel.load())
    {
        state.store (-1);
        return;
    }

    const auto target = std::min (targetSamples.load(), buffer.getNumSamples());
    // n stops at the target: with target 288000, writePosition 287900 and a 512-sample block, n is
    // 100.
    const auto n = std::clamp (target - writePosition, 0, numSamples);
    const auto from = channel.load();
    // A missing or out-of-range input channel records silence, so the position still advances and
    // the take can finish.
    if (from >= 0 && from < numInputs && inputs[from] != nullptr)
        buffer.copyFrom (0, writePosition, inputs[from], n);
    else
        buffer.clear (0, writePosition, n);

    writePosition += n;
    recordedSamples.store (writePosition);
    // State 2 tells watchTake that the phrase is complete and may be copied.
    if (writePosition >= target)
        state.store (2);
}

void DryPhraseRecorder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // A take never spans a restart: its phrase would join two different streams.
    if (state.load() != 0 || startRequested.load())
        state.store (-1);
    startRequested.store (false);
    recordedSamples.store (0);

    // With no device the rate is 0, so targetSamples and the buffer length become 0 and the
    // callback records nothing.
    const auto rate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    sampleRate.store (rate);
    const auto target = (int) (rate * phraseSeconds);
    targetSamples.store (target);
    // The buffer is reallocated only when its shape differs, then cleared so a new take never
    // shows old audio.
    if (buffer.getNumChannels() != 1 || buffer.getNumSamples() != target)
        buffer.setSize (1, target);
    buffer.clear();
}

void DryPhraseRecorder::audioDeviceStopped()
{
    // A take that is running or requested fails here. The rate of 0 then makes startRecording
    // refuse, and makes watchTake end a pending take.
    if (state.load() != 0 || startRequested.load())
        state.store (-1);
    startRequested.store (false);
    sampleRate.store (0.0);
}

//==================================================================================================
// The panel

LevelMatchPanel::LevelMatchPanel (juce::AudioDeviceManager& manager, Engine& engine, const PresetBank& presets)
    : juce::Thread ("Preset level matching"), deviceManager (manager), bank (presets)
{
    // The default measurement; tests may replace `analyse` before startAnalysis runs.
    analyse = [] (const State& preset, const juce::AudioBuffer<float>& phrase, double rate, float target,
                  const std::function<bool()>& cancelled) {
        return LevelMatch::analyse (preset, phrase, rate, target, cancelled);
    };
    clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    // The recorder reads this atomic on the audio thread until the destructor removes the
    // callback, so the engine must outlive the panel.
    recorder.engineInputChannel = &engine.inputChannel;

    const auto text = productColour (0xfff0f2f9);
    const auto muted = productColour (0xff8b96ac);
    title.setText ("Match preset levels", juce::dontSendNotification);
    title.setFont (interfaceFont (25.0f, true));
    description.setText ("Record one dry guitar phrase. Each preset plays that same phrase silently to measure "
                         "loudness and headroom. Only its saved output level changes.",
                         juce::dontSendNotification);
    description.setFont (interfaceFont (14.0f, false));
    description.setJustificationType (juce::Justification::topLeft);
    // The description takes its second line at its natural width rather than being squeezed onto one.
    description.setMinimumHorizontalScale (1.0f);
    status.setText ("Use the same pickup and guitar volume you use live. Turn expression Volume fully up. Recording "
                    "stays on this computer.",
                    juce::dontSendNotification);
    status.setFont (interfaceFont (13.0f, false));
    status.setJustificationType (juce::Justification::centredLeft);
    status.setMinimumHorizontalScale (1.0f);
    title.setColour (juce::Label::textColourId, text);
    description.setColour (juce::Label::textColourId, muted);
    status.setColour (juce::Label::textColourId, text);

    scopeBox.addItem ("Current bank / A B C", currentBankScope);
    scopeBox.addItem ("All 50 banks", allBanksScope);
    scopeBox.setSelectedId (currentBankScope, juce::dontSendNotification);
    scopeBox.setTitle ("Presets to measure");
    targetBox.addItem ("Quiet / -28 LUFS", 1);
    targetBox.addItem ("Balanced / -24 LUFS", 2);
    targetBox.addItem ("Louder / -20 LUFS", 3);
    targetBox.setSelectedId (2, juce::dontSendNotification);
    targetBox.setTitle ("Loudness target");
    targetBox.setTooltip ("Target measured on your reference phrase. Headroom may keep a preset below target.");
    // Rows measured for another scope or target may no longer be applied.
    const auto invalidateRows = [this] {
        applyButton.setEnabled (false);
        undoButton.setEnabled (false);
    };
    // Both boxes share the lambda, so changing either one blocks applying or undoing rows measured
    // under the old choice.
    scopeBox.onChange = invalidateRows;
    targetBox.onChange = invalidateRows;

    recordButton.onClick = [this] { startRecording(); };
    measureButton.onClick = [this] { startAnalysis(); };
    applyButton.onClick = [this] { applyLevels (false); };
    undoButton.onClick = [this] { applyLevels (true); };
    // Measuring stays off until a validated phrase exists.
    measureButton.setEnabled (false);
    applyButton.setEnabled (false);
    undoButton.setEnabled (false);

    // The panel is its own ListBoxModel, supplying getNumRows and paintListBoxItem.
    resultsList.setModel (this);
    resultsList.setRowHeight (rowHeight);
    resultsList.setColour (juce::ListBox::backgroundColourId, productColour (0xff101827));
    resultsList.setTitle ("Measured presets");

    for (juce::Component* c : std::initializer_list<juce::Component*> { &title, &description, &scopeBox, &targetBox,
                                                                         &recordButton, &measureButton, &status,
                                                                         &resultsList, &undoButton, &applyButton })
        addAndMakeVisible (c);

    // When a device is already open, adding the callback runs audioDeviceAboutToStart at once,
    // which sets sampleRate and sizes the buffer.
    deviceManager.addAudioCallback (&recorder);
    setSize (panelWidth, panelHeight);
    // About every 67 ms, timerCallback polls the take and the worker.
    startTimerHz (15);
}

LevelMatchPanel::~LevelMatchPanel()
{
    // The timer stops first so no watcher runs during teardown. The recorder is then set idle and
    // removed before the worker thread is stopped.
    stopTimer();
    recorder.startRequested.store (false);
    recorder.state.store (0);
    deviceManager.removeAudioCallback (&recorder);
    // The analysis polls the exit request every few milliseconds of audio, so this returns soon.
    stopThread (-1);
}

void LevelMatchPanel::setStatus (const juce::String& text)
{
    status.setText (text, juce::dontSendNotification);
}

void LevelMatchPanel::setChoicesEnabled (bool enabled)
{
    recordButton.setEnabled (enabled);
    scopeBox.setEnabled (enabled);
    targetBox.setEnabled (enabled);
}

//==================================================================================================
// Taking the phrase

void LevelMatchPanel::startRecording()
{
    // The worker reads the accepted phrase; a take may only replace it while no measurement runs.
    if (recording || isThreadRunning())
        return;
    // A zero rate means no device is running, so no take could ever reach state 2.
    if (deviceManager.getCurrentAudioDevice() == nullptr || recorder.sampleRate.load() <= 0.0)
    {
        setStatus ("Choose an input device first.");
        return;
    }

    // Results from an earlier phrase are dropped, and applying or undoing them is blocked.
    rows.clear();
    resultsList.updateContent();
    applyButton.setEnabled (false);
    undoButton.setEnabled (false);
    {
        // The audio callback runs under this lock, so it sees the reset fields and the fixed
        // channel together with the request.
        const juce::ScopedLock lock (deviceManager.getAudioCallbackLock());
        recorder.state.store (0);
        recorder.recordedSamples.store (0);
        recorder.channel.store (recorder.engineInputChannel != nullptr ? recorder.engineInputChannel->load() : 0);
        recorder.startRequested.store (true);
    }
    // Start time for the takeTimeoutMs check in watchTake.
    recordStartMs = clock();
    recording = true;
    setChoicesEnabled (false);
    measureButton.setEnabled (false);
    setStatus ("Recording: play chords and lead notes at your normal strength for six seconds.");
}

void LevelMatchPanel::watchTake()
{
    // A failed take, a stopped device and a timeout all end with the same device-stopped message.
    if (recorder.state.load() == -1 || recorder.sampleRate.load() <= 0.0 || clock() - recordStartMs > takeTimeoutMs)
    {
        recording = false;
        setChoicesEnabled (true);
        setStatus (deviceStoppedText);
        return;
    }

    if (recorder.state.load() == 2)
    {
        juce::AudioBuffer<float> taken;
        double rate = 0.0;
        {
            const juce::ScopedLock lock (deviceManager.getAudioCallbackLock());
            // State is checked again under the lock, because a device restart may have failed the
            // take since the first check.
            if (recorder.state.load() != 2)
                return;
            taken.makeCopyOf (recorder.buffer);
            rate = recorder.sampleRate.load();
            // Resetting to 0 stops the next tick from copying the same take again.
            recorder.state.store (0);
        }
        reference = std::move (taken);
        referenceSampleRate = rate;
        recording = false;

        const auto check = LevelMatch::validateReference (reference, referenceSampleRate);
        setChoicesEnabled (true);
        // A valid phrase starts measuring at once. The measure button then lets the player re-run
        // it, for example after changing the scope or target.
        measureButton.setEnabled (check.wasOk());
        if (check.wasOk())
            startAnalysis();
        else
            setStatus (check.getErrorMessage());
        return;
    }

    // Progress in seconds: 144000 of 288000 samples shows "3.0 / 6 seconds". The max of 1 avoids
    // dividing by zero.
    const auto seconds = (double) recorder.recordedSamples.load() / std::max (recorder.targetSamples.load(), 1)
                         * phraseSeconds;
    setStatus ("Recording guitar: " + juce::String (seconds, 1) + " / 6 seconds");
}

//==================================================================================================
// Measuring the presets

void LevelMatchPanel::startAnalysis()
{
    // The worker reads `bank`, `reference` and `pendingRows`: none of them changes while it runs.
    if (isThreadRunning() || recording)
        return;
    // The owner's working bank replaces the copy taken at construction, so the current slot's
    // edits are measured.
    if (onReadBank)
        bank = onReadBank();
    // Without an accepted phrase nothing starts, and the controls keep their current state.
    if (reference.getNumSamples() == 0)
        return;

    rows.clear();
    resultsList.updateContent();
    pendingRows.clear();
    const auto allBanks = scopeBox.getSelectedId() == allBanksScope;
    // With one bank, firstBank equals lastBank and every slot of the selected bank gets a row;
    // with all banks, every slot of every bank does.
    const auto firstBank = allBanks ? 0 : bank.selectedBank;
    const auto lastBank = allBanks ? PresetBank::bankCount - 1 : bank.selectedBank;
    for (int b = firstBank; b <= lastBank; ++b)
        for (int s = 0; s < PresetBank::slotCount; ++s)
            pendingRows.push_back ({ b, s, {} });

    const auto target = targetBox.getSelectedId();
    // Id 1 maps to -28 and id 3 to -20; any other id, including 2, gives -24.
    targetLufs = target == 1 ? -28.0f : (target == 3 ? -20.0f : -24.0f);

    // Both flags are reset before the thread starts, so watchAnalysis cannot see the previous
    // run's finish.
    progress.store (0);
    finished.store (false);
    analysing = true;
    setChoicesEnabled (false);
    measureButton.setEnabled (false);
    applyButton.setEnabled (false);
    undoButton.setEnabled (false);
    startThread (juce::Thread::Priority::low);
}

void LevelMatchPanel::run()
{
    // Passed to analyse so that a destructor's exit request can cancel the preset being measured.
    const auto cancelled = [this] { return threadShouldExit(); };
    for (auto& row : pendingRows)
    {
        // On exit, the remaining rows keep their default result.
        if (threadShouldExit())
            break;
        row.result = analyse (bank.get (row.bank, row.slot), reference, referenceSampleRate, targetLufs, cancelled);
        progress.fetch_add (1);
    }
    // Set even after a cancelled loop; watchAnalysis also waits for the thread to stop.
    finished.store (true);
}

void LevelMatchPanel::watchAnalysis()
{
    // Rows are copied only after the worker has stopped, so pendingRows is no longer being
    // written.
    if (! finished.load() || isThreadRunning())
    {
        setStatus ("Measuring " + juce::String (progress.load()) + " / " + juce::String ((int) pendingRows.size())
                   + " presets in the background...");
        return;
    }

    analysing = false;
    rows = pendingRows;
    resultsList.updateContent();
    resultsList.repaint();
    // Only rows whose result is ok are counted, and `limited` counts only those among them.
    int matched = 0, limited = 0;
    for (const auto& row : rows)
        if (row.result.ok)
        {
            ++matched;
            limited += row.result.headroomLimited ? 1 : 0;
        }
    setStatus (juce::String (matched) + " presets measured; " + juce::String (limited)
               + " kept lower for headroom. Review before applying. Invalid rows stay unchanged.");
    setChoicesEnabled (true);
    measureButton.setEnabled (true);
    // Applying needs at least one ok row; invalid rows are passed to the owner unchanged.
    applyButton.setEnabled (matched > 0);
}

void LevelMatchPanel::timerCallback()
{
    if (recording)
        watchTake();
    // watchTake can start analysis, and this same tick then shows "Measuring 0 / N".
    if (analysing)
        watchAnalysis();
}

//==================================================================================================
// Applying

void LevelMatchPanel::applyLevels (bool undo)
{
    // Without an owner callback, the buttons do nothing.
    if (! onApplyLevels)
        return;
    const auto result = onApplyLevels (rows, undo);
    if (result.failed())
    {
        setStatus (result.getErrorMessage());
        return;
    }
    setStatus (undo ? "Previous output levels restored." : "Output levels saved. A backup was kept; compare with your guitar.");
    // After applying, only undo is possible; after undoing, only apply again.
    applyButton.setEnabled (undo);
    undoButton.setEnabled (! undo);
}

//==================================================================================================
// The list and the layout

int LevelMatchPanel::getNumRows()
{
    return (int) rows.size();
}

juce::String LevelMatchPanel::rowTitle (const Row& row)
{
    const char letters[] { 'A', 'B', 'C' };
    // Bank index 6 with slot 1 gives "07B   " plus the preset name. The slot is clamped so the
    // letters index stays in range.
    return juce::String (row.bank + 1).paddedLeft ('0', 2) + juce::String::charToString (letters[std::clamp (row.slot, 0, 2)])
           + "   " + row.result.current.name;
}

juce::String LevelMatchPanel::rowText (const Row& row)
{
    const auto& r = row.result;
    // A failed measurement shows only its message, drawn in the red-tinted colour below.
    if (! r.ok)
        return r.message;
    return juce::String (r.current.outputDb, 1) + juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 "))
           + juce::String (r.matched.outputDb, 1) + " dB    " + juce::String (r.loudnessAfterLufs, 1) + " LUFS  /  "
           + r.message;
}

void LevelMatchPanel::paintListBoxItem (int index, juce::Graphics& g, int width, int height, bool selected)
{
    // Indices outside the rows, which a list taller than its content can request, draw nothing.
    if (index < 0 || index >= (int) rows.size())
        return;
    const auto& row = rows[(size_t) index];

    // The list's own shades, the same in every edition.
    g.fillAll (juce::Colour (selected ? 0xff253b5c : (index % 2 == 1 ? 0xff172132 : 0xff101827)));

    const auto edition = selectedRigInstrument.load (std::memory_order_relaxed);
    // Editions 1 and 2 take their branding colour for the name; any other value uses a fixed light
    // colour.
    const auto nameColour = edition == 1 || edition == 2 ? juce::Colour (productBranding (edition).colours[5])
                                                         : juce::Colour (0xffeef3ff);
    auto area = juce::Rectangle<int> (0, 0, width, height).reduced (14, 0);
    // The left half of the padded row holds the title, and the right half holds the result text.
    const auto left = area.removeFromLeft (area.getWidth() / 2);
    g.setColour (nameColour);
    g.setFont (interfaceFont (14.0f, true));
    g.drawFittedText (rowTitle (row), left.withTrimmedRight (10), juce::Justification::centredLeft, 1);

    g.setColour (juce::Colour (row.result.ok ? 0xffa6c5ed : 0xffeda8af));
    g.setFont (interfaceFont (12.0f, false));
    // The result text may wrap onto two lines, and is never squeezed horizontally.
    g.drawFittedText (rowText (row), area, juce::Justification::centredLeft, 2, 1.0f);
}

void LevelMatchPanel::paint (juce::Graphics& g)
{
    g.fillAll (productColour (0xff161e2c));
}

void LevelMatchPanel::resized()
{
    // 880 minus two margins leaves 832 px; the control row uses 210+10+210+10+210+10+150 = 810 px,
    // so it fits.
    auto area = getLocalBounds().reduced (margin);
    title.setBounds (area.removeFromTop (34));
    area.removeFromTop (4);
    description.setBounds (area.removeFromTop (40));
    area.removeFromTop (12);

    auto controls = area.removeFromTop (controlHeight);
    scopeBox.setBounds (controls.removeFromLeft (210));
    controls.removeFromLeft (gap);
    targetBox.setBounds (controls.removeFromLeft (210));
    controls.removeFromLeft (gap);
    recordButton.setBounds (controls.removeFromLeft (210));
    controls.removeFromLeft (gap);
    measureButton.setBounds (controls.removeFromLeft (150));
    area.removeFromTop (gap);

    status.setBounds (area.removeFromTop (40));
    area.removeFromTop (8);

    // The button row is taken from the bottom first, so the list gets what remains: 542 − 184 − 48
    // = 310 px at the default size.
    auto bottom = area.removeFromBottom (controlHeight);
    area.removeFromBottom (12);
    resultsList.setBounds (area);
    applyButton.setBounds (bottom.removeFromRight (190));
    bottom.removeFromRight (gap);
    undoButton.setBounds (bottom.removeFromRight (190));
}

} // namespace ombrel
