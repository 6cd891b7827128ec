/*
 * Drives the stand-alone part of the main interface run: each step puts a view into a known state,
 * then checks it or saves a snapshot through the run's helpers. The workspace comes first, once at
 * rest and once on a fresh guitar bank at 1280 x 850. The views the run builds itself follow; each
 * borrows the workspace's look and feel and drops it with nullptr before it goes out of scope. The
 * frequency view gets an active and then a silent spectrum, two private boards compare a pedal's
 * plain and editing layouts, and the setup panel is sized to its own content.
 */
#include "app/selfcheck/MainInterfaceRun.h"

#include "app/MainComponent.h"
#include "app/selfcheck/MainInterfaceRunSupport.h"
#include "board/EffectFrequencyView.h"
#include "board/PresetBar.h"
#include "board/SignalBoard.h"
#include "model/PresetBank.h"
#include "panels/AudioSetupPanel.h"
#include "selfcheck/SelfCheckAccess.h"
#include "tone3000/Tone3000Panel.h"

// The stand-alone views of the main interface run: the default snapshots, the TONE3000 discovery run, and views
// the run builds itself (the pedal frequency view, private boards, the audio and MIDI setup panel).

namespace ombrel
{
using namespace mainRun;

namespace
{
constexpr double frame = 1.0 / 24.0;
constexpr double settle = 10.0;
constexpr int boardHeight = 500;
constexpr int stripPadding = 8;
constexpr int stripGap = 2;
constexpr int setupWidth = 720;

/** The height the workspace gives its "Audio and MIDI" dialog for `rows` MIDI input toggles. */
int setupListHeight (int rows)
{
    // No MIDI rows gives a fixed 456. Otherwise each row adds 34 to 416 until 34 * rows reaches
    // 127, after which the height stays at 544: two rows give 484, three give 518, and four (136)
    // give 544.
    if (rows == 0)
        return 456;
    return 34 * rows < 127 ? 416 + 34 * rows : 544;
}

// Edges may coincide; the check below uses this to show that the editing outline surrounds the
// card.
bool encloses (juce::Rectangle<float> outer, juce::Rectangle<float> inner)
{
    return outer.getX() <= inner.getX() && outer.getY() <= inner.getY() && outer.getRight() >= inner.getRight()
        && outer.getBottom() >= inner.getBottom();
}
} // namespace

void MainInterfaceRun::standAloneViews()
{
    auto& bar = *SelfCheckAccess::presetBar (workspace);
    const auto& lookAndFeel = workspace.getLookAndFeel();

    workspace.updateMeters (MeterReadings {}, settle);
    bar.setTempo (120, true);
    takeSnapshot ("37-bottom-presets-tempo");

    // The working bank is replaced by a fresh guitar bank with its first slot selected, so the
    // default snapshot does not carry over slots that earlier fixtures changed.
    SelfCheckAccess::presetRoad (workspace).bank() = PresetBank (ProductFlavor::guitar);
    SelfCheckAccess::presetRoad (workspace).bank().select (0, 0);
    // onClick is an std::function that may be empty, so it is tested before it is called.
    if (SelfCheckAccess::factoryButtons (workspace)[0].onClick != nullptr)
        SelfCheckAccess::factoryButtons (workspace)[0].onClick();
    SelfCheckAccess::board (workspace)->selectNode (amplifier);
    workspace.setSize (1280, 850);
    takeSnapshot ("00-ombrel-default");
    check (! workspace.getEngine().audioEnabled.load(), "Smoke test must not enable monitoring");

    // Without a client ID the panel stays offline: the discovery run works on its fixtures alone.
    Tone3000Panel discovery (false, {}, false, ProductFlavor::guitar);
    discovery.setLookAndFeel (const_cast<juce::LookAndFeel*> (&lookAndFeel));
    check (discovery.runDiscoveryUISmoke (folder).wasOk(), "TONE3000 discovery state and Back GUI fixtures");
    discovery.setLookAndFeel (nullptr);

    EffectFrequencyView view ("Forge Smooth Lead", false);
    view.setLookAndFeel (const_cast<juce::LookAndFeel*> (&lookAndFeel));
    NodeSignalReadings::Spectrum active;
    active.analysis = spectrumReadings().analysis;
    active.node = -1;
    // The spectrum is marked active and carries the analysis of spectrumReadings, so the view has
    // two distinct input and output charts to draw.
    active.active = true;
    EffectMeterDisplayState pedal;
    pedal.update (activeNodeReading (0.2f, 1.25f, 0.1f, 0.9f), frame);
    view.setReadings (pedal, active, frame);
    // Band 7 must differ between input and output, the input meter must read above -15 and the
    // output meter exactly 0.
    check (view.inputPanel.spectrum.rmsDb[7] != view.outputPanel.spectrum.rmsDb[7] && view.inputPanel.meter.level > -15.0f
               && view.outputPanel.meter.level == 0.0f,
           "On-demand pedal view uses twenty-band independent RMS and Peak charts");
    snapshotDialog (view, "121-pedal-frequency-detail");

    NodeSignalReadings::Spectrum silent;
    // The silent spectrum sets only the analysis limit and comes with a default display state, so
    // band 11 must fall to the -60 floor on both sides.
    silent.analysis.limitHz = 21600.0f;
    view.setReadings (EffectMeterDisplayState {}, silent, frame);
    check (view.inputPanel.spectrum.rmsDb[11] == -60.0f && view.outputPanel.spectrum.rmsDb[11] == -60.0f,
           "Inactive pedal detail clears both spectra instead of retaining another pedal");
    view.setLookAndFeel (nullptr);

    // A fresh board is built at each width so that no layout carries over from the other width.
    for (const int width : { 1120, 1920 })
    {
        SignalBoard board;
        board.setSize (width, boardHeight);
        board.setState (SelfCheckAccess::factoryPresets (workspace).front(), amplifier);
        // The same node is laid out before and after editing mode is switched on; only the outline
        // may change between the two.
        const auto plain = board.effectNodeLayout (amplifier);
        board.setEditingEffect (amplifier);
        const auto editing = board.effectNodeLayout (amplifier);

        check (editing.card == plain.card && editing.title == plain.title && editing.caption == plain.caption
                   && encloses (editing.outline, editing.card) && editing.outline.getWidth() > editing.card.getWidth(),
               "Selected pedal border expands outside fixed content bounds");
        // The output meter must stay stripPadding (8) above the card's bottom and start at least
        // stripGap (2) below the input meter.
        check (editing.outputMeter.getBottom() <= editing.card.getBottom() - stripPadding
                   && editing.outputMeter.getY() >= editing.inputMeter.getBottom() + stripGap,
               "Both pedal strips preserve bottom padding and separation");
    }

    check (bar.getSlotAccent (0) == bar.getSlotAccent (1) && bar.getSlotAccent (1) == bar.getSlotAccent (2),
           "A B C slots share one instrument accent independent of legacy sound");

    AudioSetupPanel setup (SelfCheckAccess::deviceManager (workspace));
    setup.setLookAndFeel (const_cast<juce::LookAndFeel*> (&lookAndFeel));
    // When a test list of MIDI inputs is set, it replaces the panel's list and update() rebuilds
    // the toggles before the panel is sized.
    if (MainComponent::midiInputsForTesting())
    {
        setup.midiInputs = MainComponent::midiInputsForTesting();
        setup.update();
    }
    // The height is the advice text's height at 720 plus the list height for the toggle count;
    // with three toggles that is the advice height plus 518.
    setup.setSize (setupWidth, setup.adviceHeight (setupWidth) + setupListHeight ((int) setup.midiToggles.size()));
    const auto advice = SelfCheckAccess::audioSetupAdvice (setup);
    // The advice must lie inside the panel and the MIDI list must end above the advice's top.
    check (liesInside (advice, setup.getLocalBounds()) && SelfCheckAccess::audioSetupMidiList (setup).getBottom() < advice.getY(),
           "Audio settings rows and advice fit content-sized panel");
    snapshotDialog (setup, "122-audio-midi-compact");
    setup.setLookAndFeel (nullptr);
}

} // namespace ombrel
