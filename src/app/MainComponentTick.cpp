/*
 * Drives the workspace's periodic refresh through two timers: a MIDI poll timer that only polls,
 * and a main tick that does everything else. Each main tick persists noise-reduction profiles and
 * finished takes, expires status messages, polls MIDI, derives the beat light from the tempo,
 * autosaves a dirty bank after a delay, and pushes meter readings to the board, the I/O editor,
 * the pedal meter and the frequency view. It also updates the updateNamLine notice and the tuner
 * readout. Time comes from now(), which a test can replace through clockForTesting.
 */
#include "app/MainComponent.h"
#include "app/WorkspaceSupport.h"

#include "board/IOEditor.h"
#include "board/PresetBar.h"
#include "board/SignalBoard.h"
#include "model/ModelFiles.h"
#include "model/ProductBranding.h"
#include "model/ThemeColour.h"
#include "panels/TunerPanel.h"
#include "services/UsageAnalytics.h"

#include <cmath>

namespace ombrel
{
using workspace::brandingColour;
using workspace::runningEdition;

namespace
{
constexpr double messageLifetimeMs = 4500.0;
constexpr double autosaveDelayMs = 1500.0;
constexpr double beatLitMs = 110.0;
// The amp mode that plays a captured model file; updateNamLine reports engine errors only while
// the rig uses it.
constexpr int namCaptureMode = modelFileRule (EffectType::amplifier)->model;
constexpr std::uint32_t inTuneColour = 0xff8bd8bb;
constexpr std::uint32_t listeningColour = 0xffac86ff;
constexpr std::uint32_t restingColour = 0xfff0f2f9;
const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
} // namespace

std::function<double()>& MainComponent::clockForTesting()
{
    // One function shared by all instances; while it is empty, now() uses the high-resolution
    // millisecond counter.
    static std::function<double()> clock;
    return clock;
}

double MainComponent::now()
{
    const auto& clock = clockForTesting();
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void MainComponent::setMessage (const juce::String& text, bool isError)
{
    // Errors get no expiry and stay until another message replaces them; an empty text also clears
    // the expiry.
    messageExpiry = ! isError && text.isNotEmpty() ? now() + messageLifetimeMs : 0.0;
    // The lifetime really starts at the next tick, which sets the expiry again from its own time.
    messageLifetimeRunning = false;
    statusLabel.setText (text, juce::dontSendNotification);
    layoutStatusLine();
    messageText = text;
    statusLabel.setColour (juce::Label::textColourId, isError ? productColour (errorColour) : brandingColour (6));
}

void MainComponent::timerCallback (int timerId)
{
    // The MIDI poll timer only polls; any other timer id runs the full tick.
    if (timerId == midiPollTimer)
        pollMidi();
    else
        timerCallback();
}

void MainComponent::timerCallback()
{
    updateNoiseReductionContext();

    const auto noise = engine.noiseReductionStatus();
    if (noiseRestorePending && noise.profileGeneration != noiseRestoreBaseGeneration)
    {
        noiseRestorePending = false;
        // A restored profile is written once more, under the context it now belongs to.
        storedNoiseGeneration = noise.profileReady ? 0 : noise.profileGeneration;
    }
    ioEditor->setNoiseReduction (engine.noiseReductionSettings(), noise);
    if (noise.profileReady && ! noiseRestorePending && noise.profileGeneration != storedNoiseGeneration)
        persistNoiseReduction();

    recorder.saveFinishedTake();

    auto status = road.audibleStatus();
    // The router's clock tempo is held between 30 and 300 BPM, so a rig at 400 sends 300.
    engine.midiRouter.clockBpm.store (juce::jlimit (30.0, 300.0, (double) status.state.bpm));

    const auto time = now();
    if (messageExpiry > 0.0 && ! messageLifetimeRunning)
    {
        // The window may have been busy for longer than the lifetime since the message was set (building the
        // workspace on a slow machine): it lives from the first tick after it, when the player can first see it.
        messageExpiry = time + messageLifetimeMs;
        messageLifetimeRunning = true;
    }
    else if (messageExpiry > 0.0 && time >= messageExpiry)
    {
        // Clearing sets the expiry to 0, so later ticks do nothing until the next message.
        // Example: a message set at 1000 ms and first seen by a tick at 9000 expires at 13500 and
        // is cleared by the first tick at or after that.
        setMessage ({}, false);
    }

    pollMidi();

    // Read again after pollMidi instead of reusing the earlier status.
    status = road.audibleStatus();
    // Example: 120 BPM gives a 500 ms beat, and the light is on for the first 110 ms of each beat
    // counted from beatOrigin; the tempo is rounded and held at 1 or more, so the period never
    // divides by zero.
    const auto bpm = std::max (1, (int) std::nearbyint ((double) status.state.bpm));
    const auto phase = std::fmod (std::max (time - beatOrigin, 0.0), 60000.0 / (double) bpm);
    const bool beat = phase < beatLitMs;
    presetBar->setTempo (bpm, beat);
    engine.midiRouter.updateFeedback (road.bank().selectedBank, road.bank().selectedSlot, beat);
    if (auto* panel = tools.findContent<ControllerPanel> (Tool::controller))
    {
        panel->setBeat (beat);
        panel->setActiveSlot (road.bank().selectedSlot);
    }

    // A save happens only once more than autosaveDelayMs have passed since lastBankSave, so a
    // quick run of edits shares one write.
    if (bankDirty && time - lastBankSave > autosaveDelayMs)
        persistBank();

    // Seconds since the previous meter update; the first update assumes 1/24 s, and a clock that
    // goes backwards gives 0.
    const auto dt = lastMeterTime > 0.0 ? std::max ((time - lastMeterTime) / 1000.0, 0.0) : 1.0 / 24.0;
    lastMeterTime = time;
    updateMeters (engine.consumeMeterReadings(), dt);

    status = road.audibleStatus();
    updateNamLine (status.state);

    repaint (getWidth() - 115, getHeight() - 34, 100, 25);

    updateTunerReadout();
}

void MainComponent::updateNamLine (const State& rig)
{
    if (rig.ampMode == namCaptureMode)
    {
        const auto error = engine.namError();
        // The message is set only when the error text changes, so a lasting error is not set again
        // on every tick.
        if (error.isNotEmpty() && error != lastNamError)
        {
            setMessage (error, true);
            lastNamError = error;
        }
        else if (error.isEmpty() && lastNamError.isNotEmpty())
        {
            setMessage ("NAM is ready. The model matches the current audio device settings.", false);
            lastNamError.clear();
        }
    }
    else if (lastNamError.isNotEmpty())
    {
        // Leaving the capture mode after an error replaces it with a neutral notice.
        setMessage ("Built-in amplifier selected.", false);
        lastNamError.clear();
    }
}

void MainComponent::updateTunerReadout()
{
    const auto frequency = engine.tunerFrequency.load();
    const auto confidence = engine.tunerConfidence.load();
    // The bass edition accepts readings down to 25 Hz, other editions down to 30 Hz.
    const auto lowest = runningEdition() == ProductFlavor::bass ? 25.0f : 30.0f;

    // The tuner dialog gets every reading, while the labels below use only those past the
    // frequency and confidence thresholds.
    if (auto* tuner = tools.find<TunerDialog> (Tool::tuner); tuner != nullptr && tuner->panel != nullptr)
        tuner->panel->setReading (frequency, confidence);

    if (tunerOpen && std::isfinite (frequency) && frequency >= lowest && confidence > 0.65f)
    {
        // MIDI note number, with A4 = 440 Hz = 69. Example: 440 Hz gives note 69, name index 9
        // (A), octave 69/12-1 = 4 and 0 cents, shown without a sign; 82.41 Hz gives about 40,
        // which is E2.
        const auto n = 12.0 * std::log2 ((double) frequency / 440.0) + 69.0;
        const auto note = (int) std::nearbyint (n);
        const auto cents = (float) ((n - note) * 100.0);
        tunerNoteLabel.setText (juce::String (noteNames[((note % 12) + 12) % 12]) + juce::String (note / 12 - 1) + "   "
                                    + (cents > 0.0f ? "+" : "") + juce::String (cents) + " ct",
                                juce::dontSendNotification);
        // Less than 5 cents off in either direction counts as in tune.
        tunerNoteLabel.setColour (juce::Label::textColourId,
                                  std::abs (cents) < 5.0f ? productColour (inTuneColour) : brandingColour (5));
        tunerDetailLabel.setText (juce::String (frequency, 1) + " Hz  /  A = 440 Hz", juce::dontSendNotification);
        return;
    }

    tunerNoteLabel.setText (tunerOpen ? "Play one string" : "Ready to play", juce::dontSendNotification);
    tunerNoteLabel.setColour (juce::Label::textColourId, productColour (tunerOpen ? listeningColour : restingColour));

    juce::String detail ("Tune first. Then make it yours.");
    if (tunerOpen)
        detail = engine.tunerMute.load()     ? "Listening  /  output muted"
               : engine.tunerBypass.load()   ? "Listening  /  dry input"
                                             : "Listening  /  effects on";
    tunerDetailLabel.setText (detail, juce::dontSendNotification);
}

void MainComponent::updateMeters (const Engine::MeterReadings& readings, double dtSeconds)
{
    // The runtime summary's window runs only while the user shares usage and a device plays, so a window never
    // reaches back into a time the user had not agreed to.
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device != nullptr && ! isolated && UsageAnalytics::isEnabled())
    {
        // A runtime summary is sent only when observe returns one.
        if (const auto summary = summaryWindow.observe (now(), device->getCurrentBufferSizeSamples(),
                                                        juce::roundToInt (device->getCurrentSampleRate()),
                                                        deviceManager.getCpuUsage() * 100.0,
                                                        { readings.inputClip, readings.output1Clip, readings.output2Clip }))
            usageRuntimeSummary (*summary);
    }
    else
    {
        summaryWindow.stop();
    }

    board->setMeterReadings ({ readings.inputPeak, readings.output1Peak, readings.output2Peak },
                             { readings.inputClip, readings.output1Clip, readings.output2Clip }, dtSeconds,
                             readings.analysis);
    board->setEffectMeterReadings (readings.effects, dtSeconds);

    // Port readings go to the I/O editor only while a port is selected.
    if (selectedPort >= 0)
        pushPortReadings();
    showPedalLevels();

    if (frequencyView != nullptr && spectrumRequest != 0)
    {
        const auto& spectrum = readings.effects.spectrum;
        const auto node = board->effectMeterDisplayState (spectrumNode);
        // A spectrum that is inactive, answers another request or belongs to another node is
        // replaced by an empty one, so the view does not show stale data.
        if (spectrum.active && spectrum.request == spectrumRequest && spectrum.node == spectrumNode)
            frequencyView->setReadings (node, spectrum, dtSeconds);
        else
            frequencyView->setReadings (node, NodeSignalReadings::Spectrum {}, dtSeconds);
    }
}

void MainComponent::pushPortReadings()
{
    // Ports 0 to 2, the same three channels whose peaks and clips go to the board.
    for (int port = 0; port < 3; ++port)
        ioEditor->setPortReadings (port, board->meterDisplayState (port), board->spectrumDisplayState (port));
}

void MainComponent::showPedalLevels()
{
    meterPanel.state = board->effectMeterDisplayState (selectedNodeSlot());
    meterPanel.repaint();
}

void MainComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateDeviceInfo();
    persistDevices();
}

} // namespace ombrel
