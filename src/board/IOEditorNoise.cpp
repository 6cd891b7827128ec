/*
 * Builds, wires, lays out and refreshes the noise-reduction controls in the input side's left
 * column, and feeds the analysis panels their readings. setNoiseReduction stores the owner's
 * settings and status, then updateNoiseControls derives visibility, enablement and the status
 * sentence from them. The `updating` flag is raised by whileSet around these programmatic changes.
 * Every handler returns early while it is set, so refreshes never send requests. Port readings are
 * kept in three slots: 0 for the input, 1 for Out 1 and 2 for Out 2.
 */
#include "board/IOEditor.h"

#include "board/IOEditorStyle.h"
#include "model/ThemeColour.h"

// The port editor's noise-reduction section and its analysis readings. The section mirrors the engine's state as
// the owner pushes it; clicks only send requests, and the next push shows whether they were taken.

namespace ombrel
{
namespace
{
using namespace io_editor;

constexpr std::uint32_t warningColour = 0xffffb07c;
constexpr double learnSeconds = 3.0;

/** Runs `work` with `flag` set and restores its earlier value afterwards. */
template <typename Work>
void whileSet (bool& flag, Work&& work)
{
    // The earlier value is restored rather than false. setNoiseReduction calls
    // updateNoiseControls, which nests a second whileSet, and the flag must stay true until the
    // outer call ends.
    const bool previous = flag;
    flag = true;
    work();
    flag = previous;
}

juce::String failureSentence (int reason)
{
    // Any reason not listed, including no failure, gets the generic sentence.
    switch (reason)
    {
        case NoiseReduction::clippedInput: return "Input clipped. Lower interface gain, then learn again.";
        case NoiseReduction::tooLoud: return "Input too loud. Mute the strings, then learn again.";
        case NoiseReduction::noUsableInput: return "No instrument input. Check device and channel, then learn again.";
        case NoiseReduction::unsteadyNoise: return "Guitar notes detected. Mute the strings, then learn again.";
        default: return "Noise profile unavailable. Mute the strings, then learn again.";
    }
}
} // namespace

void IOEditor::buildNoiseControls()
{
    styleCaption (noiseHeading, 11.0f, true, brandingColour (5));
    for (auto* caption : { &noiseScopeLabel, &reductionLabel })
        styleCaption (*caption, 11.0f, false, brandingColour (6));
    for (auto* sentence : { &noiseHintLabel, &noiseStatusLabel })
    {
        styleCaption (*sentence, 12.0f, false, brandingColour (6));
        // A minimum scale of 1 stops the label squeezing its text horizontally to fit.
        sentence->setMinimumHorizontalScale (1.0f);
    }

    noiseHeading.setText ("NOISE REDUCTION", juce::dontSendNotification);
    noiseScopeLabel.setText ("Device-local / before all pedals", juce::dontSendNotification);
    noiseHintLabel.setText ("Mute the strings for 3 seconds. Keep guitar volume, pickup and interface gain at your "
                            "playing settings.",
                            juce::dontSendNotification);
    reductionLabel.setText ("REDUCTION", juce::dontSendNotification);

    noiseEnableToggle.setTooltip ("Applies this input device/channel's learned noise profile before all pedals. It is "
                                  "independent of the preset.");
    learnButton.setTitle ("Learn input noise for 3 seconds");
    learnButton.setTooltip ("Mute the strings and keep your normal playing settings. This learns a noise profile "
                            "without saving an audio recording.");
    learnProgressBar.setPercentageDisplay (false);
    learnProgressBar.setColour (juce::ProgressBar::foregroundColourId, brandingColour (7));
    learnProgressBar.setColour (juce::ProgressBar::backgroundColourId, productColour (0xff253245));
    resetProfileButton.setTooltip ("Forget this input noise profile. Presets and recordings stay unchanged.");

    styleSlider (reductionSlider, 6.0, 18.0, 1.0, " dB");
    // A double-click returns to 12 dB, the starting point the tooltip suggests, within the 6 to 18
    // dB range in 1 dB steps.
    reductionSlider.setDoubleClickReturnValue (true, 12.0);
    // No notification is sent, so building the control sends no change to the owner.
    reductionSlider.setValue (noiseSettings.reductionDb, juce::dontSendNotification);
    reductionSlider.setTooltip ("Gentle noise reduction before the pedals. Start at 12 dB; stronger reduction can "
                                "soften pick attack and sustain.");

    listenRemovedToggle.setTooltip ("Hear the removed noise through the dry monitor, bypassing the pedals. If you hear "
                                    "guitar notes, reduce the amount or learn again.");

    // These are added hidden. updateNoiseControls decides what is shown, and it shows the progress
    // bar only while learning.
    for (auto* c : std::initializer_list<juce::Component*> {
             &noiseHeading, &noiseScopeLabel, &noiseEnableToggle, &learnButton, &learnProgressBar, &noiseHintLabel,
             &cancelLearnButton, &resetProfileButton, &reductionLabel, &reductionSlider, &noiseStatusLabel,
             &listenRemovedToggle })
        leftContent.addChildComponent (*c);
}

void IOEditor::wireNoiseControls()
{
    noiseEnableToggle.onClick = [this] { noiseEnableClicked(); };
    reductionSlider.onValueChange = [this] {
        // The slider is hidden on the output side, and refreshes set its value while `updating` is
        // true; neither case may send a request.
        if (updating || outputSide())
            return;
        // The whole settings object is sent, so the stored reductionDb is updated first.
        noiseSettings.reductionDb = (float) reductionSlider.getValue();
        if (onNoiseReductionChanged)
            onNoiseReductionChanged (noiseSettings);
    };
    learnButton.onClick = [this] { learnClicked(); };
    cancelLearnButton.onClick = [this] { cancelClicked(); };
    resetProfileButton.onClick = [this] { resetProfileClicked(); };
    listenRemovedToggle.onClick = [this] {
        // A disabled toggle sends nothing, which keeps listening tied to an active profile.
        if (updating || outputSide() || ! listenRemovedToggle.isEnabled())
            return;
        if (onListenRemoved)
            onListenRemoved (listenRemovedToggle.getToggleState());
    };
}

//==============================================================================
void IOEditor::setNoiseReduction (const NoiseReductionSettings& settings, const NoiseReductionStatus& status)
{
    whileSet (updating, [&] {
        noiseSettings = settings;
        noiseStatus = status;
        // The slider follows the pushed value, so a request the engine refused is shown as
        // refused.
        reductionSlider.setValue (noiseSettings.reductionDb, juce::dontSendNotification);
        updateNoiseControls();
        updateReadings();
    });
}

bool IOEditor::hasNoiseInput() const
{
    // For example, with two channels only 0 and 1 count. A negative selectedChannel or an empty
    // device name means there is no input to learn from.
    return currentInputDevice.isNotEmpty() && selectedChannel >= 0 && selectedChannel < inputChannels.size();
}

void IOEditor::updateNoiseControls()
{
    whileSet (updating, [this] {
        const bool shown = ! outputSide();
        const bool input = hasNoiseInput();
        const bool learning = noiseStatus.learning;
        const bool ready = noiseStatus.profileReady;

        for (auto* c : std::initializer_list<juce::Component*> {
                 &noiseHeading, &noiseScopeLabel, &noiseEnableToggle, &learnButton, &noiseHintLabel,
                 &cancelLearnButton, &resetProfileButton, &reductionLabel, &reductionSlider, &noiseStatusLabel,
                 &listenRemovedToggle })
            c->setVisible (shown);

        // Clamped to 0 to 1 and stored before the status text is built below, because the
        // countdown in noiseStatusText reads progressValue.
        progressValue = juce::jlimit (0.0, 1.0, (double) noiseStatus.progress);
        learnProgressBar.setVisible (shown && learning);

        noiseEnableToggle.setToggleState (noiseSettings.enabled, juce::dontSendNotification);
        // Reduction can only be switched on with an input, a learned profile and no learning in
        // progress. noiseEnableClicked checks the same conditions.
        noiseEnableToggle.setEnabled (input && ready && ! learning);
        learnButton.setEnabled (input && ! learning);
        learnButton.setButtonText (learning ? "Learning noise..." : "Learn noise / 3 seconds");
        cancelLearnButton.setEnabled (learning);
        // Reset is also offered after a failed learn, even when no profile exists yet.
        resetProfileButton.setEnabled (input && ! learning && (ready || noiseStatus.learningFailed));
        reductionSlider.setEnabled (input && ! learning);

        const bool canListen = input && ready && noiseSettings.enabled && ! learning;
        listenRemovedToggle.setEnabled (canListen);
        // The toggle shows off whenever listening is not allowed, even if the status still reports
        // listening.
        listenRemovedToggle.setToggleState (canListen && noiseStatus.listening, juce::dontSendNotification);

        noiseStatusLabel.setText (noiseStatusText(), juce::dontSendNotification);
        noiseStatusLabel.setColour (juce::Label::textColourId, noiseStatus.learningFailed ? productColour (warningColour)
                                                                                          : brandingColour (6));
    });
}

juce::String IOEditor::noiseStatusText() const
{
    if (! hasNoiseInput())
        return "Choose an input device and instrument channel to learn noise.";

    if (noiseStatus.learning)
    {
        // For example, progress 0.4 gives 3 × 0.6 = 1.8, which shows as "Learning / 1.8 s
        // remaining."
        const double left = juce::jmax (0.0, learnSeconds * (1.0 - progressValue));
        return "Learning / " + juce::String (left, 1) + " s remaining. Keep the strings muted.";
    }

    if (noiseStatus.learningFailed)
    {
        auto sentence = failureSentence (noiseStatus.failure);
        // After a failure, a profile that is still ready was kept. The sentence says whether it is
        // still in use.
        if (noiseStatus.profileReady)
            sentence << (noiseSettings.enabled ? " Previous profile is still active." : " Previous profile is preserved.");
        return sentence;
    }

    if (noiseStatus.profileReady)
    {
        juce::String sentence (noiseSettings.enabled ? "Active / " : "Profile ready / ");
        sentence << "noise " << juce::String (noiseStatus.noiseRmsDb, 1) << " dBFS RMS.";
        if (noiseSettings.enabled && noiseStatus.latencySamples > 0)
        {
            sentence << " Added latency: ";
            // For example, 480 samples at 48000 Hz gives "10.0 ms / 480 samples". With no sample
            // rate, only the sample count is shown.
            if (noiseStatus.sampleRate > 0.0)
                sentence << juce::String (noiseStatus.latencySamples * 1000.0 / noiseStatus.sampleRate, 1) << " ms / ";
            sentence << noiseStatus.latencySamples << " samples.";
        }
        return sentence;
    }

    return "No profile yet. Learn the noise before enabling reduction.";
}

void IOEditor::layoutNoiseSection (int columnWidth)
{
    const int x = columnInset;
    const int cw = juce::jmax (0, columnWidth - 2 * columnInset);
    noiseHeading.setBounds (x, 232, cw, 18);
    noiseScopeLabel.setBounds (x, 258, cw, 18);
    noiseEnableToggle.setBounds (x, 284, cw, 32);
    learnButton.setBounds (x, 324, cw, 32);
    learnProgressBar.setBounds (x, 360, cw, 8);
    noiseHintLabel.setBounds (x, 376, cw, 44);
    // 44 is the two 16 insets plus the 12 gap. A 332-wide column gives cw = 300, with cancel at
    // 144 wide and reset at x + 156, also 144 wide.
    const int cancelWidth = juce::jmax (0, (columnWidth - 44) / 2);
    cancelLearnButton.setBounds (x, 428, cancelWidth, 32);
    resetProfileButton.setBounds (x + cancelWidth + 12, 428, juce::jmax (0, cw - cancelWidth - 12), 32);
    reductionLabel.setBounds (x, 468, cw, 18);
    reductionSlider.setBounds (x, 494, cw, 32);
    noiseStatusLabel.setBounds (x, 534, cw, 44);
    listenRemovedToggle.setBounds (x, 586, cw, 32);
}

//==============================================================================
void IOEditor::switchListeningOff()
{
    if (! listenRemovedToggle.getToggleState())
        return;
    // The toggle is turned off silently, and the owner is then told once. This avoids going
    // through the guarded onClick handler.
    listenRemovedToggle.setToggleState (false, juce::dontSendNotification);
    if (onListenRemoved)
        onListenRemoved (false);
}

void IOEditor::noiseEnableClicked()
{
    // These are the same conditions that enable the toggle in updateNoiseControls.
    if (updating || outputSide() || ! hasNoiseInput() || ! noiseStatus.profileReady || noiseStatus.learning)
        return;

    noiseSettings.enabled = noiseEnableToggle.getToggleState();
    // Listening to the removed noise needs the reduction; the player must not be left hearing only noise.
    if (! noiseSettings.enabled)
        switchListeningOff();
    if (onNoiseReductionChanged)
        onNoiseReductionChanged (noiseSettings);
    // Refreshing at once updates the listen toggle and the status sentence to the new enabled
    // value before the owner's next push.
    updateNoiseControls();
}

void IOEditor::learnClicked()
{
    if (updating || outputSide() || ! hasNoiseInput() || noiseStatus.learning)
        return;
    if (onLearnNoise)
        onLearnNoise();
}

void IOEditor::cancelClicked()
{
    if (updating || outputSide() || ! noiseStatus.learning)
        return;
    if (onCancelNoiseLearning)
        onCancelNoiseLearning();
}

void IOEditor::resetProfileClicked()
{
    if (updating || outputSide() || noiseStatus.learning)
        return;
    // Listening needs a ready profile, so it is stopped before the profile is forgotten.
    switchListeningOff();
    if (onResetNoiseProfile)
        onResetNoiseProfile();
}

void IOEditor::learnNoiseForTest()
{
    // The test hooks act only when the button is enabled, just as a real click would.
    if (learnButton.isEnabled())
        learnClicked();
}

void IOEditor::cancelNoiseForTest()
{
    if (cancelLearnButton.isEnabled())
        cancelClicked();
}

void IOEditor::resetNoiseForTest()
{
    if (resetProfileButton.isEnabled())
        resetProfileClicked();
}

//==============================================================================
void IOEditor::setPortReadings (int readingPort, const MeterDisplayState& meter, const SpectrumDisplayState& spectrum)
{
    // Out-of-range ports go to the nearest slot. For example, -1 goes to 0 and 5 goes to 2.
    const auto index = (size_t) juce::jlimit (0, 2, readingPort);
    meters[index] = meter;
    spectra[index] = spectrum;
    updateReadings();
}

void IOEditor::setMeter (const MeterDisplayState& meter)
{
    meters[(size_t) port] = meter;
    updateReadings();
}

void IOEditor::setSpectrum (const SpectrumDisplayState& spectrum)
{
    spectra[(size_t) port] = spectrum;
    updateReadings();
}

void IOEditor::updateReadings()
{
    const bool output = outputSide();
    primaryAnalysis.heading = output ? "OUT 1 / Left"
                              : noiseSettings.enabled && noiseStatus.profileReady
                                  ? "INPUT / after Noise Reduction, Trim & EQ"
                                  : "INPUT / after Trim & EQ";
    // The primary panel shows the input on the input side and Out 1 on the output side. The
    // secondary panel always shows Out 2.
    const size_t primary = output ? 1 : 0;
    primaryAnalysis.setReadings (meters[primary], spectra[primary], output);
    secondaryAnalysis.heading = "OUT 2 / Right";
    secondaryAnalysis.setReadings (meters[2], spectra[2], true);
}

} // namespace ombrel
