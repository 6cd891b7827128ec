/*
 * Turns a rig State into what the board shows. setState stores the rig and projects it through
 * SimpleRigView into flatView. It drops a stale drag preview and lays the board out again only
 * when the structure changed, then calls updateNodes. updateNodes rewrites each node, library card
 * and port from flatView, or from graphSource's per-voice states under instance routing; titles
 * come from the catalog, then saved tones, then voice names. normaliseLibraryTarget keeps the
 * library's add or replace target pointing at something the current view still holds.
 */
#include "board/SignalBoard.h"
#include "board/BoardEdition.h"

#include "model/ModelFiles.h"
#include "model/SimpleRigView.h"

#include <cmath>

namespace ombrel
{
namespace
{
// True when any field that decides where nodes sit differs; enable flags and models are not
// compared, so changing them repaints without a relayout.
bool structureDiffers (const State& a, const State& b)
{
    return a.parallel != b.parallel || a.splitOutputs != b.splitOutputs || a.present != b.present
           || a.order != b.order || a.lane != b.lane;
}

/** The model a node of this type shows, read from its rig. */
int nodeModel (const State& rig, int type)
{
    // A type number that doesn't convert falls back to gate, which has no case here, so it yields
    // 0 like every type without a model field.
    switch (effectTypeFrom (type).value_or (EffectType::gate))
    {
        case EffectType::distortion:        return rig.distMode;
        case EffectType::amplifier:         return rig.ampMode;
        case EffectType::cabinet:           return rig.cabMode;
        case EffectType::delay:             return rig.delayMode;
        case EffectType::reverb:            return rig.reverbMode;
        case EffectType::equalizer:         return rig.eqMode;
        case EffectType::wah:               return rig.wahMode;
        case EffectType::volume:            return rig.volumeCurve;
        // The synth's continuous wave value is rounded to the nearest model number, e.g. 1.6 gives
        // model 2.
        case EffectType::guitarSynth:       return (int) std::lround (rig.synthWave);
        case EffectType::powerAmp:          return rig.powerAmpMode;
        case EffectType::acousticSimulator: return rig.acousticSimMode;
        default:                            return 0;
    }
}

/** The title of a node before saved tones and voice names apply. */
juce::String catalogTitle (const State& rig, int type, int model)
{
    // Precedence: the edition's generic name, then the first library item of the rig's product
    // whose key matches this type and either any model (-1) or this model, then a fixed synth name
    // for synth models up to 2.
    juce::String title = effectInfo (type, boardEdition()).name;

    if (rig.product >= 0 && rig.product <= 2)
    {
        for (const auto& item : allLibraryItems (rig.product))
        {
            if (item.key.type == type && (item.key.model == -1 || item.key.model == model))
            {
                title = item.name;
                break;
            }
        }
    }

    if (type == typeNumber (EffectType::guitarSynth) && model <= 2)
        title = "Neon";

    return title;
}

// Scales one beat of delay by the sync division: 1 halves it, 2 gives three quarters, 3 doubles
// it, and any other value keeps one beat.
double delayFactor (int division)
{
    switch (division)
    {
        case 1:  return 0.5;
        case 2:  return 0.75;
        case 3:  return 2.0;
        default: return 1.0;
    }
}
} // namespace

void SignalBoard::setState (const State& rig, int selected)
{
    givenRig = rig;
    // graphSource keeps the rig only under instance routing; otherwise it is reset to a default
    // State, so voice data from an earlier routed rig is not reused.
    graphSource = rig.instanceRouting ? rig : State();
    auto view = SimpleRigView::project (rig);

    const bool structureChanged = structureDiffers (view, flatView);

    // A drag preview refers to positions in the old structure, so it is dropped without its own
    // relayout; the layoutBoard call below covers it.
    if (structureChanged && previewDragged >= 0)
        clearPreview (false);

    // The old target is captured before normalising, so the library filter is refreshed only when
    // normalisation changed which node is being replaced.
    const int previousReplaceTarget = replaceTarget;
    flatView = std::move (view);
    selectedNode = selected;

    if (libraryOpen)
        normaliseLibraryTarget();

    if (replaceTarget != previousReplaceTarget)
        refreshLibraryFilter();

    // Nodes are reparented to their lane surfaces here, before layoutBoard positions them.
    updateNodes();

    if (structureChanged)
        layoutBoard (true);

    repaint();
}

void SignalBoard::normaliseLibraryTarget()
{
    if (! libraryOpen)
        return;

    // In a parallel rig with split outputs, lane 3 is not a valid target, so lanes run 0 to 2;
    // otherwise 0 to 3.
    const int laneLimit = flatView.parallel && flatView.splitOutputs ? 3 : 4;
    const auto isPresent = [this] (int slot) { return slot >= 0 && slot < effectTypeCount && flatView.present[(size_t) slot]; };

    // Replace mode: if the replaced node is gone the library closes and every target resets;
    // otherwise the target lane follows that node and there is no insert-before position.
    if (replaceTarget >= 0)
    {
        if (! isPresent (replaceTarget))
        {
            libraryOpen = false;
            libraryTargetLane = libraryTargetBefore = replaceTarget = -1;
            return;
        }

        libraryTargetLane = flatView.parallel ? flatView.lane[(size_t) replaceTarget] : 0;
        libraryTargetBefore = -1;
        return;
    }

    if (flatView.parallel)
    {
        // A lane out of range moves to the selected node's lane when that node is present in a
        // usable lane, and to lane 1 otherwise. A series view always uses lane 0.
        if (libraryTargetLane < 0 || libraryTargetLane >= laneLimit)
        {
            const bool selectedUsable = isPresent (selectedNode) && flatView.lane[(size_t) selectedNode] < laneLimit;
            libraryTargetLane = selectedUsable ? flatView.lane[(size_t) selectedNode] : 1;
        }
    }
    else
    {
        libraryTargetLane = 0;
    }

    // The insert-before node survives only while present and, in a parallel view, in the target
    // lane; otherwise insertion falls back to -1.
    const bool beforeStays = isPresent (libraryTargetBefore)
                             && (! flatView.parallel || flatView.lane[(size_t) libraryTargetBefore] == libraryTargetLane);

    if (! beforeStays)
        libraryTargetBefore = -1;
}

void SignalBoard::clearPreview (bool relayout)
{
    // The old placeholder flag and dragged node are captured before the reset, because the restore
    // and relayout below depend on them.
    const bool hadPlaceholder = previewPlaceholder;
    const int dragged = previewDragged;

    previewDragged = previewLane = previewBefore = -1;
    previewMakesParallel = previewPlaceholder = false;
    previewSlotBounds = {};
    placeholderLaneBounds = {};

    // With no valid dragged node, no node was hidden, so there is nothing to restore or relayout.
    if (dragged < 0 || dragged >= effectTypeCount)
        return;

    // The dragged node was drawn at alpha 0 while its preview moved; this makes it visible again.
    nodes[(size_t) dragged]->setAlpha (1.0f);

    if (! relayout)
        return;

    // The compact focus layout and a placeholder lane change the board's outer layout and need
    // layoutBoard, with onLayoutChanged told first in focus mode; otherwise only nodes move within
    // their lanes.
    if (focusMode && ! libraryOpen)
    {
        if (onLayoutChanged)
            onLayoutChanged();

        layoutBoard (true);
    }
    else if (hadPlaceholder)
    {
        layoutBoard (true);
    }
    else
    {
        layoutNodes (true);
    }
}

void SignalBoard::updateNodes()
{
    const auto edition = boardEdition();
    const bool graphMode = graphSource.instanceRouting;

    // The split control only means something for a parallel rig.
    splitButton->setVisible (flatView.parallel);

    for (juce::Component* part : { (juce::Component*) &cardViewport, (juce::Component*) &categoryViewport,
                                   (juce::Component*) &searchField, (juce::Component*) &libraryCloseButton,
                                   (juce::Component*) dismissArea.get() })
        part->setVisible (libraryOpen);

    if (libraryOpen)
        dismissArea->toFront (false);

    for (int i = 0; i < effectTypeCount; ++i)
    {
        auto& node = *nodes[(size_t) i];

        // Lanes are clamped to 0-3, so a bad lane value still lands on an existing surface; a
        // series view puts every node on lane 0.
        const int lane = flatView.parallel ? juce::jlimit (0, 3, flatView.lane[(size_t) i]) : 0;
        auto* surface = laneViewports[(size_t) lane]->getViewedComponent();

        // When a node's lane changed it moves to the new surface: its animation is cancelled and
        // its bounds cleared so layout places it fresh, and its gap control follows as a hidden
        // child.
        if (node.getParentComponent() != surface)
        {
            animator.cancelAnimation (&node, false);
            surface->addAndMakeVisible (node);
            node.setBounds ({});
            auto& gap = *gapControls[(size_t) i];
            surface->addChildComponent (gap);
        }

        // While a port is selected no node shows as selected, and only the library's replace
        // target shows as editing.
        if (selectedPort < 0)
        {
            node.isSelected = i == selectedNode;
            node.isEditing = libraryOpen ? i == replaceTarget : i == editingEffect;
        }
        else
        {
            node.isSelected = false;
            node.isEditing = libraryOpen && i == replaceTarget;
        }

        node.isEnabled = flatView.enabled[(size_t) i];
        node.setDescription (node.isEnabled ? "Enabled. Double-click to bypass this effect."
                                            : "Bypassed. Double-click to enable this effect.");

        // Under instance routing the first voices.size() slots show voices, so type, model, file
        // and name come from each voice rather than from the slot number.
        const bool fromVoice = graphMode && i < (int) graphSource.voices.size();
        const State& source = fromVoice ? graphSource.voices[(size_t) i] : flatView;
        node.type = fromVoice ? source.instanceEffect : i;
        node.model = nodeModel (source, node.type);

        juce::String title = catalogTitle (source, node.type, node.model);
        node.modelFileName = {};
        node.external = playsModelFile (node.type, node.model);

        if (node.external)
        {
            const auto& path = modelFilePath (source, *modelFileRule (node.type));

            if (path.isNotEmpty())
            {
                const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
                node.modelFileName = file.getFileName();

                // A saved tone for this type whose path resolves to the same file renames the node
                // and shows the tone's original file name.
                for (const auto& tone : savedTones)
                {
                    if (tone.effectId == node.type && tone.filePath.isNotEmpty()
                        && juce::File::getCurrentWorkingDirectory().getChildFile (tone.filePath) == file)
                    {
                        title = tone.name;
                        node.modelFileName = tone.originalFileName;
                        break;
                    }
                }
            }
        }

        // A voice's own name overrides every earlier title.
        if (fromVoice && source.name.isNotEmpty())
            title = source.name;

        node.title = title;

        const juce::String displayName = effectTypeLabel (node.type, edition);
        const juce::String accessibleTitle = title.isNotEmpty() ? title : displayName;
        node.setTitle (accessibleTitle);

        juce::String tooltip = accessibleTitle + " / " + displayName;
        if (node.modelFileName.isNotEmpty())
            tooltip << "\n" << node.modelFileName;
        tooltip << "\n" << effectInfo (node.type, edition).summary
                << "\nBottom meters: input above, output below. Open details for Peak / RMS levels. HIGH is a headroom warning, not proof of clipping.";
        node.setTooltip (tooltip);

        // The node being dragged stays invisible in place while its preview moves.
        node.setAlpha (i == previewDragged ? 0.0f : 1.0f);

        // Synced delays always use flatView's bpm, even for a voice: at 100 bpm, division 3 gives
        // 60000 / 100 * 2 = 1200 ms.
        node.delayMs = source.delaySync ? 60000.0 / (double) flatView.bpm * delayFactor (source.delayDivision)
                                        : (double) source.delayTime;

        node.setVisible (flatView.present[(size_t) i]);
        node.repaint();
    }

    for (size_t k = 0; k < libraryCards.size(); ++k)
    {
        auto& card = *libraryCards[k];
        const auto& item = libraryItems[k];
        // Card types are clamped into the node range, so each card can borrow its node's model and
        // delay time.
        const int t = juce::jlimit (0, effectTypeCount - 1, item.key.type);
        const auto& boardNode = *nodes[(size_t) t];

        // Under instance routing no card is marked as already in the rig.
        card.inRig = ! graphMode && flatView.present[(size_t) t];
        card.isTarget = libraryOpen && libraryTargetLane >= 0;
        // Cards become unavailable only in replace mode, when canReplaceLibraryItem rejects their
        // key.
        card.isUnavailable = libraryOpen && replaceTarget >= 0 && ! canReplaceLibraryItem (item.key);

        if (card.isUnavailable)
        {
            card.setDescription ("Already in this rig. This rig supports one instance of each effect; choose another effect or a model of the target effect.");
            card.setTooltip ("Already in this rig. Choose another effect; one instance of each effect type is supported.");
        }
        else
        {
            const auto text = item.summary + "\n" + card.subtitle;
            card.setDescription (text);
            card.setTooltip (text);
        }

        card.setMouseCursor (card.isUnavailable ? juce::MouseCursor::NormalCursor : juce::MouseCursor::DraggingHandCursor);
        // A card whose key allows any model shows whatever model the board node currently has.
        card.model = item.key.model >= 0 ? item.key.model : boardNode.model;
        card.delayMs = boardNode.delayMs;
        card.actionText = libraryItemActionText (item.key);

        // Cards show only while the library is open and the filter marks them visible; cards
        // beyond the filter's list stay hidden.
        const bool visible = libraryOpen && k < cardVisible.size() && cardVisible[k];
        card.setVisible (visible);

        if (visible)
            card.repaint();
    }

    guitarNode->repaint();

    const auto describe = [] (PortNode& port, bool global, bool highlight) {
        port.globalScope = global;
        port.highlight = highlight;
        port.setDescription (global ? "Global settings. Shared by all following presets."
                                    : "Preset settings. Save this preset to keep edits.");
        port.repaint();
    };

    // Both outputs share one scope flag, and when linked, selecting either output lights both of
    // them.
    const bool linked = flatView.outputsLinked;
    describe (*ports[0], flatView.inputGlobal, selectedPort == 0);
    describe (*ports[1], flatView.outputGlobal, selectedPort == 1 || (selectedPort == 2 && linked));
    describe (*ports[2], flatView.outputGlobal, selectedPort == 2 || (selectedPort == 1 && linked));
}

void SignalBoard::setEditingEffect (int slot)
{
    // Setting the same slot again does nothing; otherwise node flags are refreshed before the
    // edited node is scrolled into view.
    if (slot == editingEffect)
        return;

    editingEffect = slot;
    updateNodes();
    keepEditedNodeInView();
}

bool SignalBoard::nodeIsEditing (int slot) const
{
    return slot >= 0 && slot < effectTypeCount && nodes[(size_t) slot]->isEditing;
}

void SignalBoard::setSelectedPort (int port)
{
    // Values outside -1..2 clamp: -5 becomes -1 (no port) and 7 becomes 2.
    selectedPort = juce::jlimit (-1, 2, port);
    updateNodes();
    repaint();
}

bool SignalBoard::portIsHighlighted (int port) const
{
    // Reads the highlight flag that updateNodes last set from selectedPort and the output link.
    return port >= 0 && port < 3 && ports[(size_t) port]->highlight;
}

void SignalBoard::triggerGuitarSetup()
{
    if (onInstrumentClicked)
        onInstrumentClicked();
}

bool SignalBoard::hasGuitarArtwork() const
{
    return guitarNode->artwork.isValid();
}

juce::String SignalBoard::nodeTitle (int slot) const
{
    if (slot < 0 || slot >= effectTypeCount)
        return {};

    // Returns the accessible title, which falls back to the effect type label when the node has no
    // title.
    return nodes[(size_t) slot]->getTitle();
}

} // namespace ombrel
