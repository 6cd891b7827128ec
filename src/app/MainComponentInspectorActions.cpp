/*
 * Runs the effect inspector panel of MainComponent: it wires the knobs, switches and boxes, and it
 * lays the panel out. Each control callback follows the same cycle: copy effectEditorState, change
 * one field, pass the copy to commitEffectEdit, then call refresh. The predicates in the anonymous
 * namespace choose rows and control kinds from the effect type and the current state.
 * inspectorHeightNeed and layoutInspector both use these predicates, so the height asked for
 * matches the height laid out. The move methods reorder effects, either through the board's
 * placeEffect inside the selected node's lane or by rotating the audible state's order.
 * layoutInspector also starts and stops the engine's spectrum request for the selected node.
 */
#include "app/MainComponent.h"
#include "app/EffectInspectorLayout.h"
#include "app/WorkspaceSupport.h"
#include "board/SignalBoard.h"
#include "model/EffectNames.h"
#include "model/ModelCatalog.h"
#include "ui/GearPortrait.h"

#include <cmath>

namespace ombrel
{
using workspace::runningEdition;

namespace
{
// Effect type numbers compared with selectedType. namCaptureMode is the ampMode value that sends
// the amplifier down the calibration path and gives it the mode selector.
constexpr int amplifierType = 4;
constexpr int cabinetType = 5;
constexpr int delayType = 6;
constexpr int reverbType = 7;
constexpr int equalizerType = 8;
constexpr int wahType = 14;
constexpr int volumeType = 15;
constexpr int synthType = 28;
constexpr int namPedalType = 33;
constexpr int toneAssistType = 34;
constexpr int acousticType = 35;
constexpr int namCaptureMode = 3;

// modeChosen shows this when the chosen calibration item needs a level that the capture does not
// record.
const juce::String calibrationRefusal { "This capture lacks the metadata for that calibration mode. Use Raw." };

// Starting tone values that modeChosen copies into the acousticSim fields when a new body is
// chosen.
struct BodyDefaults
{
    float body, top, air, attack;
};

// Indexed by acoustic body mode; modeChosen only accepts a mode inside this table's size, so its
// four rows also set the range of valid bodies.
constexpr std::array<BodyDefaults, 4> bodyDefaults { {
    { 0.55f, 0.55f, 0.35f, 0.45f }, // Dreadnought
    { 0.60f, 0.45f, 0.30f, 0.45f }, // Jumbo
    { 0.40f, 0.60f, 0.35f, 0.60f }, // Parlor
    { 0.48f, 0.62f, 0.45f, 0.75f }, // Parlor Pick
} };

// The value is rounded before the test: 1.6 rounds to 2 and passes, 2.6 rounds to 3 and fails, and
// a NaN or infinite wave always fails.
bool synthHasWaveSelector (const State& s)
{
    return std::isfinite (s.synthWave) && std::round (s.synthWave) <= 2.0f;
}

// The NAM pedal always takes the calibration path; the amplifier takes it only while its ampMode
// is namCaptureMode.
bool namLevels (int type, const State& s)
{
    return type == namPedalType || (type == amplifierType && s.ampMode == namCaptureMode);
}

/** Types whose inspector shows the mode selector with its caption. */
bool offersSelector (int type, const State& s)
{
    return type == volumeType || type == namPedalType || type == acousticType
        || (type == amplifierType && s.ampMode == namCaptureMode) || (type == synthType && synthHasWaveSelector (s));
}

// Delay and tone assist get a mode row without the selector, for the sync and division controls
// and the EQ button; every selector type gets one as well.
bool hasModeRow (int type, const State& s)
{
    return type == delayType || type == toneAssistType || offersSelector (type, s);
}

// Decides fader cells (230 px) over knob cells (146 px) in both the height need and the grid; the
// equalizer uses faders only in eqMode 0.
bool usesFaders (int type, const State& s)
{
    return type == toneAssistType || (type == equalizerType && s.eqMode == 0);
}
} // namespace

//==================================================================================================
void MainComponent::wireInspector()
{
    // Every knob shares the drag flags, so only one drag at a time merges into an undo step.
    for (auto& knob : parameters)
    {
        // Clearing dragStepOpen here makes the first change of each new drag open its own undo
        // step, not merge into the previous drag's step.
        knob.slider.onDragStart = [this] {
            dragActive = true;
            dragStepOpen = false;
        };
        knob.slider.onDragEnd = [this] {
            dragActive = false;
            dragStepOpen = false;
        };
        // The first change of a drag opens an undo step; the rest of the drag merges into it.
        knob.slider.onValueChange = [this, &knob] {
            // updatingControls is set while the component writes values into the sliders itself,
            // so those writes never commit; a knob with no member is unassigned and is ignored.
            if (updatingControls || knob.member == nullptr)
                return;
            auto edited = effectEditorState();
            // Writes through the pointer-to-member, so one callback serves any State field a knob
            // is bound to.
            edited.*(knob.member) = (float) knob.slider.getValue();
            // Turning the character knob also switches the harmonics on, in the same commit.
            if (knob.member == &State::synthCharacter)
                edited.synthHarmonicsActive = true;
            // Trace of a drag: on the first change, dragStepOpen is false, so there is no merge
            // and a step opens; on later changes both flags are true and the edit merges. A change
            // outside a drag never merges and leaves dragStepOpen false.
            commitEffectEdit (edited, dragActive && dragStepOpen);
            dragStepOpen = dragActive;
            refresh (false);
        };
    }

    // Each button callback forwards to one of the handlers below, which read the editor state at
    // click time.
    powerSwitch.onClick = [this] { powerSwitchClicked(); };
    previousEffectButton.onClick = [this] { moveSelectedEffect (-1); };
    nextEffectButton.onClick = [this] { moveSelectedEffect (1); };
    modeBox.onChange = [this] { modeChosen(); };
    divisionBox.onChange = [this] { divisionChosen(); };
    tempoSyncToggle.onClick = [this] { tempoSyncClicked(); };
}

void MainComponent::powerSwitchClicked()
{
    // A selection outside the effect table, such as -1 for nothing selected, leaves the switch
    // inert.
    if (selectedType < 0 || selectedType >= effectTypeCount)
        return;

    auto edited = effectEditorState();
    // An effect that is not on the board is placed instead of toggled, with before -1 as
    // moveSelectedEffect uses for a last position; nothing is committed here.
    if (! edited.present[(size_t) selectedType])
    {
        board->placeEffect (selectedType, 0, -1);
        return;
    }

    edited.enabled[(size_t) selectedType] = ! edited.enabled[(size_t) selectedType];
    // The pedal's drive switch gives the Overdrive back to the preset once the player switches an effect.
    engine.midiRouter.driveSwitch.store (-1, std::memory_order_release);
    commitEffectEdit (edited, false);
    refresh (false);
}

void MainComponent::modeChosen()
{
    if (updatingControls)
        return;

    const int id = modeBox.getSelectedId();
    // Combo box ids start at 1 (0 means no selection), so id 2 is mode 1.
    const int mode = id - 1;
    const int type = selectedType;
    auto edited = effectEditorState();

    // The calibration path accepts an item only when the selected capture supplies the levels it
    // needs.
    if (namLevels (type, edited))
    {
        const auto calibration = selectedNamCalibration (edited);
        const bool hasInput = calibration.inputLevelDbu.has_value();
        // Item 1 is always allowed, item 2 needs an input level, and item 3 needs both levels; a
        // capture with only an input level therefore refuses item 3.
        const bool accepted = id == 1 || (hasInput && id == 2)
                           || (hasInput && calibration.outputLevelDbu.has_value() && id == 3);
        // A reference into edited, so assigning it below changes the copy that gets committed; the
        // pedal and the amplifier keep separate settings.
        auto& stored = type == namPedalType ? edited.namZododCalibrated : edited.namCalibrated;

        if (! accepted)
        {
            // Sets the box back to the stored mode without a notification, so this handler does
            // not run again for the revert.
            modeBox.setSelectedId (stored + 1, juce::dontSendNotification);
            setMessage (calibrationRefusal, true);
            return;
        }

        // Looked up by id before committing, so the message names the item that was picked.
        const auto chosen = modeBox.getItemText (modeBox.indexOfItemId (id));
        stored = mode;
        commitEffectEdit (edited, false);
        refresh (true);
        setMessage (chosen + " selected.", false);
        return;
    }

    // Types with no case return without committing, so the box has no effect on them.
    switch (type)
    {
        case delayType: edited.delayMode = mode; break;
        case reverbType: edited.reverbMode = mode; break;
        case equalizerType: edited.eqMode = mode; break;
        case wahType: edited.wahMode = mode; break;
        case volumeType: edited.volumeCurve = mode; break;
        case synthType:
            if (! synthHasWaveSelector (edited))
                return;
            // Clamped to the three wave items 0 to 2 and stored as a float, matching
            // synthHasWaveSelector's rounding test.
            edited.synthWave = (float) juce::jlimit (0, 2, mode);
            break;
        case acousticType:
            // Choosing the body already in use changes nothing, so the player's tone settings
            // survive a reselect.
            if (mode != edited.acousticSimMode && mode >= 0 && mode < (int) bodyDefaults.size())
            {
                // Both models are looked up before acousticSimMode is overwritten, because the old
                // body is found by the current mode.
                const auto edition = runningEdition();
                const auto* oldBody = findModel (acousticType, edition, edited.acousticSimMode);
                const auto* newBody = findModel (acousticType, edition, mode);
                const auto& defaults = bodyDefaults[(size_t) mode];
                edited.acousticSimMode = mode;
                edited.acousticSimBody = defaults.body;
                edited.acousticSimTop = defaults.top;
                edited.acousticSimAir = defaults.air;
                edited.acousticSimAttack = defaults.attack;
                // Mix and level are reset along with the body defaults, so each new body starts
                // from the same output setting.
                edited.acousticSimMix = 1.0f;
                edited.acousticSimLevel = -3.0f;
                // A routed voice still named after its body follows the new body.
                if (engine.state().instanceRouting && oldBody != nullptr && newBody != nullptr
                    && edited.name == oldBody->name)
                    edited.name = newBody->name;
            }
            break;
        default:
            return;
    }

    // Read after the switch because some cases return early without changing anything.
    const auto chosen = modeBox.getText();
    commitEffectEdit (edited, false);
    // refresh gets true only for the listed types; every other type refreshes with false.
    refresh (type == amplifierType || type == cabinetType || type == equalizerType || type == acousticType);
    setMessage (chosen + " selected.", false);
}

void MainComponent::divisionChosen()
{
    if (updatingControls)
        return;

    const int id = divisionBox.getSelectedId();
    auto edited = effectEditorState();
    // Delay stores the zero-based division; acoustic reuses the box as a pickup switch, where id 1
    // (or no selection) gives 0.0 and any later id gives 1.0; other types ignore it.
    if (selectedType == delayType)
        edited.delayDivision = id - 1;
    else if (selectedType == acousticType)
        edited.acousticSimPickup = id <= 1 ? 0.0f : 1.0f;
    else
        return;

    commitEffectEdit (edited, false);
    refresh (false);
}

void MainComponent::tempoSyncClicked()
{
    if (updatingControls)
        return;

    auto edited = effectEditorState();
    // Stores the toggle's new state directly, so the state follows what the button shows.
    edited.delaySync = tempoSyncToggle.getToggleState();
    commitEffectEdit (edited, false);
    refresh (false);
}

//==================================================================================================
void MainComponent::moveSelectedEffect (int direction)
{
    // Works on the selected node slot, so nothing moves unless a node on the board is selected.
    const auto slot = selectedNodeSlot();
    if (slot < 0 || slot >= effectTypeCount)
        return;

    // The lane is the board order filtered to present effects, and in a parallel view only to
    // those in the same lane as the slot; steps skip absent effects and other lanes.
    const auto& view = board->flatView;
    std::vector<int> lane;
    for (auto type : view.order)
        if (type >= 0 && type < effectTypeCount && view.present[(size_t) type]
            && (! view.parallel || view.lane[(size_t) type] == view.lane[(size_t) slot]))
            lane.push_back (type);

    const auto at = std::find (lane.begin(), lane.end(), slot);
    if (at == lane.end())
        return;

    // j is the neighbour's index; a step past either end of the lane does nothing.
    const auto j = (int) (at - lane.begin()) + direction;
    if (j < 0 || j >= (int) lane.size())
        return;

    // Moving back inserts before the neighbour. Moving forward inserts before the effect after the
    // neighbour, or at the end (-1). For lane [3,7,9] with slot 7: forward gives j=2 and before
    // -1, and back gives j=0 and before 3.
    int before = -1;
    if (direction < 0)
        before = lane[(size_t) j];
    else if (j + 1 < (int) lane.size())
        before = lane[(size_t) j + 1];

    // In a series view everything is in lane 0; a parallel view keeps the slot in its own lane.
    board->placeEffect (slot, view.parallel ? view.lane[(size_t) slot] : 0, before);
}

void MainComponent::moveEffect (int from, int to)
{
    // Both indexes must be positions in the order array and must differ.
    if (from == to || from < 0 || to < 0 || from >= effectTypeCount || to >= effectTypeCount)
        return;

    auto rig = audibleState();

    // Read before the rotation, since after it the entry at from is a different effect.
    const auto moved = rig.order[(size_t) from];
    // The rotation shifts the entries in between by one place: order [a,b,c,d] with from 1 and to
    // 3 becomes [a,c,d,b], and with from 3 and to 1 becomes [a,d,b,c].
    if (from < to)
        std::rotate (rig.order.begin() + from, rig.order.begin() + from + 1, rig.order.begin() + to + 1);
    else
        std::rotate (rig.order.begin() + to, rig.order.begin() + from, rig.order.begin() + from + 1);

    commitEdit (rig, false);
    // The selection follows the moved effect, not the position.
    selectedType = moved;
    refresh (true);
    // The position is shown one-based.
    setMessage (effectTypeTitle (moved) + " moved to position " + juce::String (to + 1) + ".", false);
}

//==================================================================================================
int MainComponent::inspectorHeightNeed()
{
    const auto edited = effectEditorState();
    // Sums the title block, an optional mode row and one cell. For example, summary + mode row +
    // faders = 116 + 41 + 230 = 387, while a bare knob panel gives 90 + 146 = 236, which the floor
    // raises to 270 (342 with a frequency view).
    const int content = (inspectorSummaryLabel.getText().isNotEmpty() ? 116 : 90)
                      + (hasModeRow (selectedType, edited) ? 41 : 0)
                      + (usesFaders (selectedType, edited) ? 230 : 146);
    return std::max (frequencyView != nullptr ? 342 : 270, content);
}

void MainComponent::layoutInspector (bool shown)
{
    const auto panel = headerLayout.inspectorBounds;
    const auto edited = effectEditorState();
    const int type = selectedType;

    // Narrow panels get a fixed 250 px side column; otherwise it takes 29% of the width up to 340.
    // A width of 1000 gives 290, and 1200 gives 348, capped to 340.
    const int sideWidth = panel.getWidth() < 863 ? 250 : std::min (panel.getWidth() * 29 / 100, 340);
    const bool tall = panel.getHeight() >= 300;
    const bool hasDescription = inspectorSummaryLabel.getText().isNotEmpty();
    const EffectInspectorLayout layout (panel, sideWidth, hasDescription, ! tall, hasModeRow (type, edited));

    changeEffectButton.setBounds (layout.changeEffect);
    inspectorTitleLabel.setBounds (layout.title);
    inspectorSummaryLabel.setBounds (layout.title.getX(), layout.title.getBottom(), layout.title.getWidth(), 20);
    powerSwitch.setBounds (layout.power);
    helpButton.setBounds (layout.help);
    // The label starts 44 px into its slot, and its width is clamped at 0 for a narrow slot.
    modelFileLabel.setBounds (layout.modelFile.getX() + 44, layout.modelFile.getY(),
                              std::max (layout.modelFile.getWidth() - 44, 0), layout.modelFile.getHeight());
    // With a port selected, the close button uses the same panel corner as resized, not the
    // inspector layout's slot.
    closeButton.setBounds (selectedPort >= 0 ? juce::Rectangle<int> (panel.getRight() - 50, panel.getY() + 12, 32, 32)
                                             : layout.close);

    // Side column, from the bottom up: level panel, frequency button, then the portrait (or the frequency view).
    auto side = layout.side;
    // Each slice is clamped to the height left, so a short column never gets a negative size.
    meterPanel.setBounds (side.removeFromBottom (std::min (side.getHeight(), 80)));
    side.removeFromBottom (std::min (side.getHeight(), 8));
    frequencyButton.setBounds (side.removeFromBottom (std::min (side.getHeight(), 30)));
    side.removeFromBottom (std::min (side.getHeight(), 8));
    // The portrait and the frequency view share one rect; resized shows the portrait only when
    // there is no frequency view.
    portrait->setBounds (side);
    if (frequencyView != nullptr)
    {
        frequencyView->setBounds (side);
        frequencyView->setVisible (shown);
    }

    // Mode row, left to right.
    auto row = layout.modeRow;
    // take slices from the left and never takes more than is left, so late controls shrink to zero
    // on a narrow row.
    const auto take = [&row] (int width) { return row.removeFromLeft (std::min (row.getWidth(), width)); };
    const bool selector = offersSelector (type, edited);
    if (selector)
    {
        // The caption's 52 px fit a narrower face than this system's: a word that needs more takes what its font
        // needs.
        const auto captionWidth = modeCaptionLabel.getFont().getStringWidthFloat (modeCaptionLabel.getText())
                                + (float) modeCaptionLabel.getBorderSize().getLeftAndRight();
        // For example, a caption measuring 51.3 px with its border gets ceil + 1 = 53 px; anything
        // that fits within 52 keeps 52.
        modeCaptionLabel.setBounds (take (std::max (52, (int) std::ceil (captionWidth) + 1)));
        take (8);
        modeBox.setBounds (take (160));
        take (12);
    }
    // The expression button sits at the row's right end, after the selector has taken its share on
    // the left.
    if (type == volumeType)
        assignExpressionButton.setBounds (row.removeFromRight (std::min (row.getWidth(), 160)));
    if (type == toneAssistType)
        eqButton.setBounds (take (160));
    if (type == delayType)
    {
        tempoSyncToggle.setBounds (take (108));
        take (12);
        divisionBox.setBounds (take (133));
    }
    // The acoustic pickup choice reuses divisionBox, which divisionChosen maps to
    // acousticSimPickup.
    if (type == acousticType)
        divisionBox.setBounds (take (200));

    // Knob grid.
    const auto area = layout.controls;
    // Stored so paint can draw the tone assist EQ curve in the same area.
    headerLayout.controlArea = area;
    const int n = parameterCount;
    const bool fader = usesFaders (type, edited);
    if (n > 0)
    {
        // Faders always stay in one row. Four or more knobs in an area at least 240 px tall go in
        // two rows of at least three columns: 5 knobs give 3 + 2, and 4 give 3 + 1.
        int columns = n;
        int rows = 1;
        if (! fader && n >= 4 && area.getHeight() >= 240)
        {
            rows = 2;
            columns = std::max ((n + 1) / 2, 3);
        }

        const int colW = area.getWidth() / columns;
        const int rowGap = fader ? 0 : 8;
        // For a 300 px area with two rows, (300 - 8) / 2 = 146 cells, leaving no spare height.
        const int cellH = std::min (fader ? 230 : 146, (area.getHeight() - (rows - 1) * rowGap) / rows);
        const int spare = std::max (area.getHeight() - (rows - 1) * rowGap - rows * cellH, 0);
        // Spare height pushes the grid down; only half of it, at most 24 px, is taken back, so
        // with 100 spare the grid starts 76 px down.
        const int y0 = area.getY() + spare - std::min (spare / 2, 24);
        const int labelGap = tall ? 20 : 17;
        const int labelCut = tall ? 20 : 18;
        // Knobs are capped at 112 px wide and centred in their column.
        const int knobW = std::min (colW, 112);
        const int inner = cellH - labelCut;
        const int knobH = std::min (fader ? 210 : 126, inner);

        for (int i = 0; i < n; ++i)
        {
            const int r = i / columns;
            const int col = i % columns;
            const int x = area.getX() + col * colW + (colW - knobW) / 2;
            const int y = y0 + r * (cellH + rowGap) + labelGap + (inner - knobH) / 2;
            auto& knob = parameters[(size_t) i];
            knob.slider.setBounds (x, y, knobW, knobH);
            // A caption of several words wider than its column in the font that draws it takes a second line
            // above the first rather than being squeezed.
            const auto& font = knob.label.getFont();
            const auto border = knob.label.getBorderSize();
            // Only captions with a space can wrap, and only when their measured width plus border
            // exceeds the column.
            const bool twoLines = knob.label.getText().containsChar (' ')
                               && font.getStringWidthFloat (knob.label.getText()) + (float) border.getLeftAndRight() > (float) colW;
            // Two lines take twice the rounded-up font height plus border; a single line keeps 17
            // px.
            const int labelHeight = twoLines ? 2 * (int) std::ceil (font.getHeight()) + border.getTopAndBottom() : 17;
            // A minimum scale of 1 stops a wrapped caption from being squeezed horizontally.
            knob.label.setMinimumHorizontalScale (twoLines ? 1.0f : 0.0f);
            // The label sits just above its knob but no higher than its cell's top, and a taller
            // two-line label is raised by its extra height.
            knob.label.setBounds (area.getX() + col * colW,
                                  std::max (y0 + r * (cellH + rowGap), y - 20) - (labelHeight - 17), colW, labelHeight);
        }

        // Tone assist's first parameter is moved out of the grid to the area's right edge as a
        // level fader, overriding the bounds the loop gave it.
        if (type == toneAssistType)
        {
            auto& level = parameters[0];
            level.label.setBounds (area.getRight() - 110, area.getY() + 4, 110, 17);
            level.slider.setBounds (area.getRight() - 110, area.getY() + 25, 110, std::min (area.getHeight(), 195) - 35);
        }
    }

    for (juce::Component* control : std::initializer_list<juce::Component*> {
             &inspectorTitleLabel, &powerSwitch, &changeEffectButton, &helpButton, &meterPanel, &frequencyButton })
        control->setVisible (shown);
    // The summary line shows only on tall panels, even when there is text.
    inspectorSummaryLabel.setVisible (shown && hasDescription && tall);
    modeBox.setVisible (shown && selector);
    modeCaptionLabel.setVisible (shown && selector);
    eqButton.setVisible (shown && type == toneAssistType);
    assignExpressionButton.setVisible (shown && type == volumeType);
    tempoSyncToggle.setVisible (shown && type == delayType);
    divisionBox.setVisible (shown && (type == delayType || type == acousticType));
    modelFileLabel.setVisible (shown && (type == amplifierType || type == cabinetType || type == namPedalType)
                               && modelFileLabel.getText().isNotEmpty());
    // Knob slots beyond parameterCount stay hidden, because the pool is larger than any one
    // effect's list.
    for (int k = 0; k < (int) parameters.size(); ++k)
    {
        parameters[(size_t) k].slider.setVisible (shown && k < n);
        parameters[(size_t) k].label.setVisible (shown && k < n);
    }
    for (juce::Component* hidden : std::initializer_list<juce::Component*> {
             &previousEffectButton, &nextEffectButton, &loadModelButton, &clearModelButton, &inspectorToneButton })
        hidden->setVisible (false);

    // The frequency view follows the selected node while the inspector shows it.
    if (frequencyView != nullptr)
    {
        const auto node = selectedNodeSlot();
        // A new request goes out when the selected node changes or none is pending; the old
        // readings are cleared so the previous node's spectrum is not drawn.
        if (shown && (node != spectrumNode || spectrumRequest == 0) && node >= 0)
        {
            spectrumRequest = engine.requestEffectSpectrum (node);
            spectrumNode = node;
            frequencyView->title = effectTypeName (type);
            frequencyView->setReadings ({}, {}, 0.0);
        }
        else if (! shown && spectrumRequest != 0)
        {
            // -1 stops the request once the inspector hides, and spectrumNode is reset so
            // reopening requests again.
            engine.requestEffectSpectrum (-1);
            spectrumRequest = 0;
            spectrumNode = -1;
        }
    }
}

} // namespace ombrel
