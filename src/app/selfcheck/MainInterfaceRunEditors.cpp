/*
 * Walks the effect editors, artwork and model voices of the main interface through a sequence of
 * checks and pictures. effectEditors edits each type in turn: it inserts the type if it is absent
 * (making room below the 32-type limit), toggles its power twice, checks every knob against the
 * persisted parameter table and the audible state, then checks its model voices and snapshots it.
 * The edits pile up on one rig until the first factory preset is reloaded. minimumWindowAndArtwork
 * then checks control bounds at the smallest window and requires artwork to be visible and
 * distinct, using hashes from artworkSignature and exact pixel comparison. Amp, cabinet, delay,
 * reverb and EQ model pictures follow. probeControl and placeAndSelect are shared by several of
 * these groups.
 */
#include "app/selfcheck/MainInterfaceRun.h"

#include "app/MainComponent.h"
#include "app/selfcheck/MainInterfaceRunSupport.h"
#include "app/WorkspaceSupport.h"
#include "board/SignalBoard.h"
#include "model/EffectCatalog.h"
#include "model/EffectNames.h"
#include "model/ModelCatalog.h"
#include "model/ModelDefaults.h"
#include "model/Preset.h"
#include "selfcheck/SelfCheckAccess.h"
#include "ui/GearArtwork.h"
#include "ui/GearArtworkCache.h"

#include <algorithm>
#include <cmath>

// The effect editor groups of the main interface run: every type's controls and readouts, the smallest window,
// the artwork of every type and model, the delay and reverb modes and the equaliser models.

namespace ombrel
{
using namespace mainRun;

namespace
{
/** The chain holds at most this many effect types; the editor walk makes room below it. */
constexpr int mostPresentTypes = 32;
// The largest allowed gap between a slider's minimum or maximum and the matching persisted range.
constexpr double rangeTolerance = 0.001;
// The largest allowed gap between a knob's value and the audible value, and between a value and
// its readout after a text round trip.
constexpr double valueTolerance = 0.02;
// Probes put a knob at 37% of its range; a knob running from 0 to 10 goes to 3.7.
constexpr double probeFraction = 0.37;

/** Controls of the editor for the types from Vibrato (18) on. */
constexpr std::array<int, effectTypeCount - 18> expandedControlCounts { 3, 2, 3, 4, 3, 2, 3, 2, 4,
                                                                         2, 7, 3, 3, 3, 5, 4, 1, 6 };
// expandedControlCounts is indexed by type minus 18, so type 18 expects 3 controls and type 19
// expects 2.
constexpr int firstExpandedType = 18;

// Members whose integer steps carry named readouts; each step across the knob's range must read
// back exactly.
bool isNamedSelector (float State::* member)
{
    return member == &State::synthWave || member == &State::arpPattern || member == &State::stutterDivision;
}

/** A picture with no more opaque pixels than this shows nothing a player could tell apart. */
constexpr int visiblePixels = 100;
// Only types 0 to 8 must have a photo asset for model 0.
constexpr int photographedTypes = 9;
// EQ probes put each knob at 61% of its range.
constexpr double eqProbeFraction = 0.61;

/** True when both images hold the same pixels (two empty images included). */
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // Images with different bounds differ; two invalid images share empty bounds, the loops run
    // zero times, and the result is true.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

juce::String snapshotNameOf (int type)
{
    // Type 4 gives a name that begins with "05-" followed by the lowercased type name.
    return juce::String (type + 1).paddedLeft ('0', 2) + "-" + juce::String (effectTypeName (type)).toLowerCase();
}
} // namespace

//==================================================================================================
// Effect editor controls and readouts.

void MainInterfaceRun::effectEditors()
{
    // Each edit starts from the rig the previous one left behind.
    for (int type = 0; type < effectTypeCount; ++type)
        editEffect (type);

    // Reloads the first factory preset after the walk.
    SelfCheckAccess::factoryButtons (workspace)[0].onClick();
    // The catalogue the library checks read; built here as a user's export would build it.
    [[maybe_unused]] const auto catalogue = effectCatalogJSON (workspace::runningEdition());

    constexpr int amplifier = static_cast<int> (EffectType::amplifier);
    const auto audible = workspace.audibleState();
    // The amplifier is shown present but bypassed by writing the engine state directly, and the
    // audible state is restored after the picture.
    auto bypassed = audible;
    bypassed.present[(size_t) amplifier] = true;
    bypassed.enabled[(size_t) amplifier] = false;
    workspace.getEngine().setState (bypassed);
    SelfCheckAccess::board (workspace)->selectNode (amplifier);
    takeSnapshot ("76-bypass-state");
    workspace.getEngine().setState (audible);
    // Refreshes the interface so it shows the restored state again.
    workspace.refresh (true);
}

void MainInterfaceRun::editEffect (int type)
{
    auto& inspector = SelfCheckAccess::inspector (workspace);
    const auto index = (size_t) type;
    const juce::String name (effectTypeName (type));
    auto& board = *SelfCheckAccess::board (workspace);

    board.selectNode (type);
    // Selection comes first, so the editor shown is the one for this type before it is inserted.
    check (SelfCheckAccess::selectedType (workspace) == type, "Select effect " + juce::String (type));

    if (const auto audible = workspace.audibleState(); ! audible.present[index])
    {
        // When 32 or more types are present, the first other present type is removed so there is
        // room to place this one.
        if (std::count (audible.present.begin(), audible.present.end(), true) >= mostPresentTypes)
            for (int other = 0; other < effectTypeCount; ++other)
                if (other != type && audible.present[(size_t) other])
                {
                    board.removeEffect (other);
                    break;
                }
        // Places the type in lane 0 with -1 as the target.
        board.placeEffect (type, 0, -1);
    }

    check (inspector.knobCount() >= 1, "Effect exposes working controls: " + name);

    if (type >= firstExpandedType)
    {
        check (inspector.knobCount() == expandedControlCounts[index - firstExpandedType],
               "Expanded effect control count: " + name);
        check (workspace.audibleState().enabled[index], "Newly inserted effect starts active: " + name);

        bool selectorShown = false;
        // Guitar Synth shows its selector only while synthWave is at most 2; NAM and Acoustic
        // Simulator always show theirs; every other expanded type must hide it.
        if (type == static_cast<int> (EffectType::guitarSynth))
            selectorShown = workspace.effectEditorState().synthWave <= 2.0f;
        else if (type == static_cast<int> (EffectType::namZodod) || type == static_cast<int> (EffectType::acousticSimulator))
            selectorShown = true;
        check (inspector.modeSelector().isVisible() == selectorShown,
               "Neon, NAM calibration and acoustic body expose their selectors");
    }

    const bool wasEnabled = workspace.audibleState().enabled[index];
    // Power is clicked twice, so the enabled state ends where it began before the control checks
    // run.
    inspector.power().onClick();
    check (workspace.audibleState().enabled[index] != wasEnabled, "Bypass " + juce::String (type));
    inspector.power().onClick();

    checkControls (type);

    if (type == static_cast<int> (EffectType::volume))
    {
        // Selector ids 1 and 2 must give volumeCurve 0 and 1, one less than the id.
        inspector.modeSelector().setSelectedId (1, juce::sendNotificationSync);
        check (workspace.audibleState().volumeCurve == 0, "Volume taper control");
        inspector.modeSelector().setSelectedId (2, juce::sendNotificationSync);
        check (workspace.audibleState().volumeCurve == 1, "Volume taper control");
    }

    checkModelVoices (type);

    if (type == static_cast<int> (EffectType::delay))
        checkDelaySync();

    takeSnapshot (snapshotNameOf (type));
}

void MainInterfaceRun::checkControls (int type)
{
    auto& inspector = SelfCheckAccess::inspector (workspace);
    // A knob passes only if its member matches a persisted row; every matching row's range must
    // equal the slider's range.
    const auto& rows = Preset::floatParameters();
    // The loop stops at whichever is smaller, the editor's knob count or maximumKnobs.
    for (int c = 0; c < inspector.knobCount() && c < EffectInspector::maximumKnobs; ++c)
    {
        auto& slider = inspector.knob (c);
        const auto member = inspector.knobMember (c);
        const auto controlName = slider.getName();

        bool persisted = false;
        for (const auto& row : rows)
        {
            if (row.member != member)
                continue;
            persisted = true;
            check (std::abs (slider.getMinimum() - row.minimum) < rangeTolerance
                       && std::abs (slider.getMaximum() - row.maximum) < rangeTolerance,
                   "Editor uses persisted range: " + controlName);
        }
        check (persisted, "Editor parameter is persistable: " + controlName);

        probeControl (c, probeFraction, "Parameter ");

        // Readout round trips are checked only for types from 18 on.
        if (type < firstExpandedType)
            continue;

        const auto value = slider.getValue();
        check (std::abs (slider.getValueFromText (slider.getTextFromValue (value)) - value) < valueTolerance,
               "Expanded effect readout round trip: " + controlName);

        if (! isNamedSelector (member))
            continue;
        // Every integer from the slider's minimum to its maximum, inclusive, must read back
        // exactly through the text conversion.
        for (int i = (int) slider.getMinimum(); i <= (int) slider.getMaximum(); ++i)
            check (slider.getValueFromText (slider.getTextFromValue (i)) == (double) i,
                   "Named selector readout round trip: " + controlName);
    }
}

void MainInterfaceRun::probeControl (int control, double fraction, const juce::String& text)
{
    auto& inspector = SelfCheckAccess::inspector (workspace);
    auto& slider = inspector.knob (control);
    const auto member = inspector.knobMember (control);
    const auto remembered = slider.getValue();
    // Sets min + fraction × (max − min); with a range of 0 to 10 and a fraction of 0.37 that is
    // 3.7. The comparison below uses the slider's value after setting, since the slider may have
    // adjusted it.
    slider.setValue (slider.getMinimum() + fraction * (slider.getMaximum() - slider.getMinimum()), juce::sendNotificationSync);
    const auto audible = workspace.audibleState();
    // A null member fails the check, and the short-circuit keeps the null pointer-to-member from
    // being applied.
    check (member != nullptr && std::abs (audible.*member - slider.getValue()) < valueTolerance,
           text + inspector.knobLabel (control).getText());
    // The remembered value is restored with a synchronous notification, so the audible state
    // returns to it as well.
    slider.setValue (remembered, juce::sendNotificationSync);
}

void MainInterfaceRun::checkModelVoices (int type)
{
    const auto models = modelsForEffect (type, ProductFlavor::guitar);
    for (const auto& model : models)
    {
        // Models marked external are skipped, so only built-in guitar voices are placed and
        // checked.
        if (model.external)
            continue;

        placeAndSelect (type, model.id);
        check (modelIdOf (workspace.audibleState(), type) == model.id, "Library voice " + juce::String (model.name));

        // Guitar Synth expects a selector only for model ids below 3.
        const bool selectorExpected = type == static_cast<int> (EffectType::namZodod)
                                      || (type == static_cast<int> (EffectType::guitarSynth) && model.id < 3)
                                      || type == static_cast<int> (EffectType::acousticSimulator);
        check (SelfCheckAccess::inspector (workspace).modeSelector().isVisible() == selectorExpected,
               "Library instruments retain only waveform, NAM calibration and acoustic body selectors");
    }
}

void MainInterfaceRun::checkDelaySync()
{
    auto& toggle = SelfCheckAccess::inspector (workspace).tempoSync();

    // The toggle is forced to a known state without notifying, then its handler runs once against
    // that state.
    toggle.setToggleState (false, juce::dontSendNotification);
    toggle.onClick();
    check (! workspace.audibleState().delaySync, "Delay free time");

    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.onClick();
    // Selector id 3 must give delayDivision 2, which the check message names as dotted eighth
    // sync.
    SelfCheckAccess::inspector (workspace).divisionSelector().setSelectedId (3, juce::sendNotificationSync);
    const auto audible = workspace.audibleState();
    check (audible.delaySync && audible.delayDivision == 2, "Delay dotted eighth sync");
}

//==================================================================================================
// Minimum window and artwork distinctness.

void MainInterfaceRun::minimumWindowAndArtwork()
{
    minimumWindow();
    artworkOfAllTypes();
    modelSnapshots();
    delayAndReverbModes();
    equalizerModels();
}

void MainInterfaceRun::minimumWindow()
{
    workspace.setMessage ("UI smoke test  /  Audio monitoring remains off.", false);
    // The smallest window size the bounds and knob-size checks use.
    workspace.setSize (1120, 800);

    // The inspector's controls count one by one, as the window's own do.
    const auto inside = workspace.getLocalBounds();
    auto& inspector = SelfCheckAccess::inspector (workspace);
    std::vector<juce::Component*> controls;
    // The inspector is replaced by its children, so each of its controls is bounds-checked on its
    // own while other top-level children count as whole.
    for (auto* child : workspace.getChildren())
        if (child == &inspector)
            controls.insert (controls.end(), inspector.getChildren().begin(), inspector.getChildren().end());
        else
            controls.push_back (child);
    for (auto* child : controls)
        if (child->isVisible() && child->getWidth() >= 1 && child->getHeight() >= 1)
            check (inside.contains (workspace.getLocalArea (child, child->getLocalBounds())),
                   "Visible control out of bounds: " + child->getName());

    for (int c = 0; c < inspector.knobCount() && c < EffectInspector::maximumKnobs; ++c)
    {
        auto& slider = inspector.knob (c);
        const auto name = slider.getName();
        // The usable dial is the smaller of the knob's width and its height minus the text height,
        // and it must reach smallestKnob.
        check (std::min (slider.getHeight() - knobTextHeight, slider.getWidth()) >= smallestKnob,
               "Minimum usable rotary control size: " + name);
        const auto value = slider.getValue();
        check (std::abs (slider.getValueFromText (slider.getTextFromValue (value)) - value) <= valueTolerance,
               "Display value round trip: " + name);
    }

    takeSnapshot ("09-minimum-window");
    workspace.setSize (1280, 850);
}

void MainInterfaceRun::artworkOfAllTypes()
{
    auto& cache = *GearArtworkCache::getInstance();
    // Hashes seen so far; every type's model 0 artwork must have a hash that no earlier type
    // produced.
    std::vector<std::uint64_t> seen;
    for (int type = 0; type < effectTypeCount; ++type)
    {
        const juce::String name (effectTypeName (type));
        if (type < photographedTypes)
            check (cache.request (type, 0, false).isValid(), "Original photo asset: " + name);

        // The artwork must have more than 100 opaque pixels as well as a unique hash.
        const auto [hash, opaque] = artworkSignature (type, 0);
        check (opaque > visiblePixels && std::find (seen.begin(), seen.end(), hash) == seen.end(),
               "Visible distinct hardware artwork: " + name);
        seen.push_back (hash);
    }

    constexpr int amplifier = static_cast<int> (EffectType::amplifier);
    constexpr int cabinet = static_cast<int> (EffectType::cabinet);
    check (cache.request (amplifier, 1, false).isValid() && cache.request (amplifier, 2, false).isValid()
               && cache.request (cabinet, 1, false).isValid(),
           "Distinct amp and cabinet voice assets");
}

void MainInterfaceRun::modelSnapshots()
{
    struct Row
    {
        int type, model;
        const char* snapshot;
    };
    // Each type's model 0 row selects the node; the rows after it reuse whatever type is currently
    // selected.
    const Row rows[] { { 4, 0, "10a-amp-clean" },
                       { 4, 1, "10b-amp-edge" },
                       { 4, 2, "10c-amp-lead" },
                       { 5, 0, "10d-cab-open212" },
                       { 5, 1, "10e-cab-closed412" } };

    for (const auto& row : rows)
    {
        if (row.model == 0)
            SelfCheckAccess::board (workspace)->selectNode (row.type);
        // Relies on the selection made by the preceding model 0 row.
        placeAndSelect (SelfCheckAccess::selectedType (workspace), row.model);
        takeSnapshot (row.snapshot);
    }
}

void MainInterfaceRun::delayAndReverbModes()
{
    auto& cache = *GearArtworkCache::getInstance();
    for (const int type : { static_cast<int> (EffectType::delay), static_cast<int> (EffectType::reverb) })
    {
        SelfCheckAccess::board (workspace)->selectNode (type);
        const auto first = cache.request (type, 0, false);
        const auto second = cache.request (type, 1, false);
        // The cached images for the first two models must both exist and differ in at least one
        // pixel.
        check (first.isValid() && second.isValid() && ! samePixels (first, second), "Distinct delay/reverb mode artwork");

        std::vector<std::uint64_t> seen;
        // Modes 1 to 4 map to models 0 to 3; hashes must be unique within one type only, because
        // seen is reset for each type.
        for (int i = 1; i <= 4; ++i)
        {
            const auto [hash, opaque] = artworkSignature (type, i - 1);
            check (opaque > visiblePixels && std::find (seen.begin(), seen.end(), hash) == seen.end(),
                   "Distinct rendered voice " + juce::String (effectTypeName (type)) + " " + juce::String (i));
            seen.push_back (hash);
            placeAndSelect (type, i - 1);
            takeSnapshot ("23-effect-" + juce::String (type) + "-mode-" + juce::String (i));
        }
    }
}

void MainInterfaceRun::equalizerModels()
{
    constexpr int equalizer = static_cast<int> (EffectType::equalizer);
    auto& cache = *GearArtworkCache::getInstance();
    SelfCheckAccess::board (workspace)->selectNode (equalizer);

    for (int i = 1; i <= 3; ++i)
    {
        const int model = i - 1;
        placeAndSelect (equalizer, model);
        // Models 0 and 1 must show 6 knobs and model 2 must show 5.
        check (SelfCheckAccess::inspector (workspace).knobCount() == (model < 2 ? 6 : 5), "EQ parameter layout " + juce::String (i));
        check (cache.request (equalizer, model, false).isValid(), "Distinct EQ photo " + juce::String (i));

        // Probes each knob at 61% of its range and restores it afterwards.
        for (int c = 0; c < SelfCheckAccess::inspector (workspace).knobCount() && c < EffectInspector::maximumKnobs; ++c)
            probeControl (c, eqProbeFraction, "EQ parameter ");
        takeSnapshot ("18-eq-model-" + juce::String (i));
    }
}

} // namespace ombrel
