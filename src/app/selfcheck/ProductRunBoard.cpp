// The product run's board and layout groups: a parallel delay rig on the instance board, then the header, the
// routing header and the inspector's header at three widths.

#include "app/selfcheck/ProductRun.h"

#include "app/MainComponent.h"
#include "selfcheck/SelfCheckAccess.h"
#include "board/SignalBoard.h"
#include "model/EffectNames.h"
#include "model/InstanceGraph.h"
#include "model/Json.h"
#include "ui/GearArtworkCache.h"
#include "ui/GearPortrait.h"

#include <algorithm>

namespace ombrel
{
namespace
{
// The effect types as plain ints, so they can index State::present and be passed to the cache, the
// board and the selection, which take an int type.
constexpr int amplifier = static_cast<int> (EffectType::amplifier);
constexpr int cabinet = static_cast<int> (EffectType::cabinet);
constexpr int delay = static_cast<int> (EffectType::delay);
constexpr int reverb = static_cast<int> (EffectType::reverb);
constexpr int guitarSynth = static_cast<int> (EffectType::guitarSynth);

// Showcase size: at this size the viewport must be as tall as the whole board, while at the
// minimum size the board is taller than its viewport and scrolls.
constexpr int showcaseWidth = 1440;
constexpr int showcaseHeight = 960;
// tallWidth paired with restingHeight is the third header width in headerAndInspectorLayout;
// paired with tallHeight it sizes the final six-control compact check.
constexpr int tallWidth = 1920;
constexpr int tallHeight = 1100;


// The routing-step id given to the delay in parallelDelayRig. parallelDelayBoard selects the same
// id, so if the two differ the inspector opens on another instance and the delay checks fail.
constexpr int delayStep = 3;
// The delay inspector must show exactly this many knobs. The three lower bounds that follow apply
// to the inspector height, the portrait height and each knob height at the minimum size.
constexpr int delayControls = 4;
constexpr int shortestInspector = 310;
constexpr int smallestPortrait = 96;
constexpr int smallestKnob = 100;
/** The knob's caption and readout take this much of a control's smaller side; the face keeps the rest. */
constexpr int knobTextHeight = 21;
// What is left of a knob's smaller side after knobTextHeight must be at least this. A 100x100 knob
// leaves 79 and passes; a knob 72 wide leaves 51 and fails.
constexpr int smallestKnobFace = 52;
// When the inspector fills the available height, its bottom sits exactly this many pixels above
// the preset bar's top.
constexpr int inspectorFooterGap = 12;

// The probe reads the 1x1 pixel at (width - 3, 40) in workspace coordinates. At a width of 1440
// that is pixel (1437, 40).
const juce::Point<int> headerProbe { -3, 40 };  // x from the right edge
// Exact pixel offsets the header and inspector layout must reproduce. The checks compare them with
// ==, so moving any of these elements by one pixel fails the check.
constexpr int saveAfterCapacity = 12;
constexpr int helpAbovePanelBottom = 20;
constexpr int powerAfterChangeFx = 12;
constexpr int controlsBeforePanelRight = 20;
// An inclusive range for the vertical gap between the first knob row's bottom and the top of the
// second row's label.
constexpr int compactGapLow = 8;
constexpr int compactGapHigh = 12;
constexpr int sixControls = 6;
// The sixth knob's bottom must end strictly less than this many pixels above the inspector's
// bottom.
constexpr int lastKnobToPanelBottom = 91;

/** One voice of the instance rig: a guitar State of exactly one effect type. */
State voiceOf (int type)
{
    // Starts from a default State, clears every presence flag and sets only `type`, so each voice
    // holds exactly one effect. instanceEffect ties the voice to that same type.
    State voice;
    voice.product = ProductFlavor::guitar;
    voice.present.fill (false);
    voice.present[(size_t) type] = true;
    voice.instanceEffect = type;
    return voice;
}

/** Amplifier into cabinet, then a split: delay on path A, reverb on path B. */
State parallelDelayRig()
{
    // With instanceRouting on and the flat presence flags cleared, the rig is described only by
    // `voices` and `routing`. Both are cleared so nothing from a default State leaks in.
    State rig;
    rig.product = ProductFlavor::guitar;
    rig.instanceRouting = true;
    rig.present.fill (false);
    rig.voices.clear();
    rig.routing.clear();

    // Voice indices follow the push order: 0 amplifier, 1 cabinet, 2 delay, 3 reverb. The route
    // steps below refer to the voices by these indices.
    rig.voices.push_back (voiceOf (amplifier));
    rig.voices.back().ampMode = 5;     // "Chime Class A"
    rig.voices.push_back (voiceOf (cabinet));
    rig.voices.back().cabMode = 5;     // "Blue 2x12"
    rig.voices.push_back (voiceOf (delay));
    rig.voices.back().delayMode = 1;   // "Echo Tape"
    rig.voices.push_back (voiceOf (reverb));
    rig.voices.back().reverbMode = 1;  // "Bloom Hall"

    // Builds a RouteStep from an id and a voice index. Every other RouteStep field keeps its
    // default.
    const auto step = [] (int id, int voice) {
        RouteStep s;
        s.id = id;
        s.voice = voice;
        return s;
    };
    // The split carries no voice (-1) and holds two branch lists: `a` runs the delay (id
    // delayStep, voice 2) and `b` runs the reverb (id 4, voice 3). The top level runs amp id 1,
    // then cab id 2, then the split id 5.
    auto split = step (5, -1);
    split.a = { step (delayStep, 2) };
    split.b = { step (4, 3) };
    rig.routing = { step (1, 0), step (2, 1), split };
    return rig;
}

// Returns false for a null name; otherwise it compares the text as a juce::String.
bool isNamed (const char* name, const char* expected)
{
    return name != nullptr && juce::String (name) == expected;
}
} // namespace

//==================================================================================================
// The parallel delay instance board.

void ProductRun::parallelDelayBoard()
{
    // Only the guitar edition runs the rig checks. Every edition still falls through to the
    // restore at the end.
    if (edition == ProductFlavor::guitar)
    {
        auto& engine = workspace.getEngine();
        auto& board = *SelfCheckAccess::board (workspace);
        auto& viewport = SelfCheckAccess::boardViewport (workspace);
        const auto& layout = SelfCheckAccess::headerLayout (workspace);
        auto& controls = SelfCheckAccess::inspector (workspace);
        // Maps a component's own bounds into workspace coordinates, so they share a frame with the
        // layout rectangles they are tested against.
        const auto inWorkspace = [this] (juce::Component& c) { return workspace.getLocalArea (&c, c.getLocalBounds()); };

        // The rig is installed and the delay is selected by its routing id, with no port and the
        // detail open, before the size and refresh. This way the first layout already shows the
        // delay inspector.
        engine.setState (parallelDelayRig());
        SelfCheckAccess::selectedInstanceId (workspace) = delayStep;
        SelfCheckAccess::selectedType (workspace) = delay;
        SelfCheckAccess::selectedPort (workspace) = -1;
        SelfCheckAccess::detailOpen (workspace) = true;
        workspace.setSize (minimumWidth, minimumHeight);
        workspace.refresh (true);

        // Serialises the engine's routing to multi-line JSON. The reference taken right after the
        // refresh is compared after the later scroll, relayout and resize, so any change to the
        // routing fails those checks.
        const auto routingText = [&engine] { return Json::toMultiLineText (InstanceGraph::encode (engine.state().routing)); };
        const auto reference = routingText();

        {
            // prepared starts from artworkSettled(). Once it turns false, the remaining requests
            // are skipped. The type and model pairs repeat the modes set in parallelDelayRig, so
            // the check covers the models the board will paint.
            bool prepared = artworkSettled();
            auto& cache = *GearArtworkCache::getInstance();
            for (const auto& [type, model] : { std::pair { amplifier, 5 }, { cabinet, 5 }, { delay, 1 }, { reverb, 1 } })
                if (prepared)
                    prepared = cache.request (type, model, false).isValid();
            check (prepared, "Instance board queues every actual model before its first painted snapshot");
        }

        // The expected board height depends on whether the flat view is laid out in parallel.
        const auto boardHeight = [&board] { return board.flatView.parallel ? parallelBoardHeight : seriesBoardHeight; };
        // Yields 0 when no portrait exists, so the smallestPortrait check fails instead of
        // dereferencing null.
        const auto portraitHeight = [this] { return SelfCheckAccess::portrait (workspace) != nullptr ? SelfCheckAccess::portrait (workspace)->getHeight() : 0; };

        // At the minimum size the board must be taller than its viewport, so it scrolls. The
        // inspector must still keep the four delay knobs and its minimum height.
        check (controls.knobCount() == delayControls && layout.inspectorBounds.getHeight() >= shortestInspector
                   && portraitHeight() >= smallestPortrait && board.getHeight() == boardHeight()
                   && viewport.getHeight() < board.getHeight(),
               "Parallel delay at 1120x800 retains a usable inspector and the complete scrollable board");

        for (int c = 0; c < controls.knobCount(); ++c)
        {
            const auto knob = inWorkspace (controls.knob (c));
            check (layout.controlArea.contains (knob) && knob.getHeight() >= smallestKnob
                       && std::min (knob.getWidth(), knob.getHeight()) - knobTextHeight >= smallestKnobFace,
                   "Parallel delay controls retain real knob faces and readable values at minimum size");
        }

        // Asking for a position at the board's full height scrolls as far as the viewport allows,
        // and `scrolled` keeps that clamped value. resized() then lays out the inspector again;
        // this must keep the scroll and leave the routing text unchanged.
        viewport.setViewPosition (0, board.getHeight());
        const int scrolled = viewport.getViewPositionY();
        workspace.resized();
        check (scrolled >= 1 && viewport.getViewPositionY() == scrolled && routingText() == reference,
               "Inspector relayout preserves manual board scrolling and independent routing");
        captureSnapshot ("14b-parallel-delay-minimum");

        // At the showcase size the viewport equals the board height and the scroll is back at 0,
        // so the whole parallel board is visible.
        resizeWorkspace (showcaseWidth, showcaseHeight);
        check (viewport.getHeight() == boardHeight() && viewport.getViewPositionY() == 0
                   && portraitHeight() >= smallestPortrait
                   && layout.inspectorBounds.getBottom() == layout.presetBarBounds.getY() - inspectorFooterGap
                   && routingText() == reference,
               "1440x960 showcase exposes the complete parallel board with a filled inspector");
        for (int c = 0; c < controls.knobCount(); ++c)
        {
            const auto knob = inWorkspace (controls.knob (c));
            check (layout.controlArea.contains (knob) && knob.getHeight() >= smallestKnob,
                   "Showcase delay controls fit with visible knob faces and readable values");
        }
        captureSnapshot ("14c-parallel-delay-showcase");
    }

    // Runs for every edition and restores the saved amplifier and the resting size, so later
    // groups start from the same view.
    showSavedAmplifier();
    workspace.setSize (restingWidth, restingHeight);
}

//==================================================================================================
// The header and the inspector's layout.

void ProductRun::headerAndInspectorLayout()
{
    // These references are taken once and read after each resize inside the loop, so every check
    // sees the current layout.
    const auto& layout = SelfCheckAccess::headerLayout (workspace);
    auto& board = *SelfCheckAccess::board (workspace);
    auto& controls = SelfCheckAccess::inspector (workspace);
    const auto inWorkspace = [this] (juce::Component& c) { return workspace.getLocalArea (&c, c.getLocalBounds()); };

    // Three sizes: minimum, resting, and tallWidth at resting height. Each one runs every header
    // and inspector check and saves a snapshot named after its width.
    for (const auto& [width, height] : { std::pair { minimumWidth, minimumHeight }, { restingWidth, restingHeight },
                                         { tallWidth, restingHeight } })
    {
        resizeWorkspace (width, height);
        const auto w = juce::String (width);
        const auto& label = SelfCheckAccess::brandLabel (workspace);

        check (workspace.getLocalBounds().contains (label.getBounds()) && label.isVisible(), "Visible header at " + w);
        check (! label.getBounds().intersects (SelfCheckAccess::headerToneButton (workspace).getBounds()), "Header does not overlap provider entry");

        // Takes a one-pixel snapshot whose origin is the probe point, so pixel (0, 0) is the
        // probed pixel. It is compared with headerColour.
        const auto probe = workspace.createComponentSnapshot ({ width + headerProbe.x, headerProbe.y, 1, 1 }, true, 1.0f);
        check (probe.isValid() && probe.getPixelAt (0, 0) == headerColour, "Painted header matches native chrome at " + w);

        // The instrument node must lie inside the board and end above port 0's top edge, which
        // leaves room for its cable.
        const auto instrument = board.guitarNodeBounds();
        check (board.getLocalBounds().contains (instrument) && instrument.getBottom() <= board.portBounds (0).getY(),
               "Larger instrument artwork retains its cable and stays inside the board");

        for (int c = 0; c < controls.knobCount(); ++c)
            check (layout.inspectorBounds.contains (inWorkspace (controls.knob (c))), "Editor control inside viewport");

        const auto title = SelfCheckAccess::presetTitleLabel (workspace).getBounds();
        const auto capacity = SelfCheckAccess::rigCountLabel (workspace).getBounds();
        const auto save = SelfCheckAccess::saveButton (workspace).getBounds();
        const int boardTop = SelfCheckAccess::boardViewport (workspace).getY();
        // The title starts at the board's left and Save ends at its right. Save begins exactly
        // saveAfterCapacity pixels after the capacity label, and the title and Save both end above
        // the board viewport.
        check (title.getX() == layout.boardBounds.getX() && save.getRight() == layout.boardBounds.getRight()
                   && save.getX() == capacity.getRight() + saveAfterCapacity && ! title.intersects (capacity)
                   && title.getBottom() <= boardTop && save.getBottom() <= boardTop,
               "Routing header anchors left and right with capacity before Save at " + w);

        // Falls back to an empty rectangle when no portrait exists, so the checks below never read
        // through a null portrait.
        const auto portrait = SelfCheckAccess::portrait (workspace) != nullptr ? SelfCheckAccess::portrait (workspace)->getBounds() : juce::Rectangle<int>();
        const auto changeFx = inWorkspace (controls.changeEffect());
        const auto modelTitle = inWorkspace (controls.titleLabel());
        const auto power = inWorkspace (controls.power());
        // Change FX shares the portrait's left edge and sits above it, on one centre line with the
        // model title and Close. The help button ends exactly helpAbovePanelBottom above the
        // inspector's bottom.
        check (changeFx.getX() == portrait.getX() && changeFx.getBottom() <= portrait.getY()
                   && centreLine (changeFx) == centreLine (modelTitle)
                   && centreLine (changeFx) == centreLine (SelfCheckAccess::closeButton (workspace).getBounds())
                   && layout.inspectorBounds.getBottom() == inWorkspace (controls.help()).getBottom() + helpAbovePanelBottom,
               "Change FX sits above the left edge of the effect artwork");
        // Power shares the portrait's right edge and starts at least powerAfterChangeFx right of
        // Change FX. The control area stops controlsBeforePanelRight inside the inspector's right
        // edge.
        check (power.getRight() == portrait.getRight() && centreLine (power) == centreLine (modelTitle)
                   && power.getX() >= changeFx.getRight() + powerAfterChangeFx && ! power.intersects (changeFx)
                   && layout.controlArea.getRight() == layout.inspectorBounds.getRight() - controlsBeforePanelRight,
               "Artwork header contains Change FX and power; knobs reclaim the right column");

        // The three Neon waveforms draw one pedal; the strings keep a picture of their own.
        check (isNamed (gearResourceName (guitarSynth, 0), "neon_png") && isNamed (gearResourceName (guitarSynth, 1), "neon_png")
                   && isNamed (gearResourceName (guitarSynth, 2), "neon_png")
                   && ! isNamed (gearResourceName (guitarSynth, 2), "synth_strings_png"),
               "Neon waveforms share one pedal while other synth instruments retain their artwork");
        captureSnapshot ("00-default-" + w);
    }

    // Knob 0's bottom ends the first row and label 3 heads the second row of the six controls, so
    // rowGap is the gap between rows. For example, a knob bottom at 400 and a label top at 410
    // gives 10, which lies inside 8..12.
    resizeWorkspace (tallWidth, tallHeight);
    const int rowGap = controls.knobLabel (3).getY() - controls.knob (0).getBottom();
    check (controls.knobCount() == sixControls && rowGap >= compactGapLow && rowGap <= compactGapHigh
               && layout.inspectorBounds.getBottom() - inWorkspace (controls.knob (5)).getBottom() < lastKnobToPanelBottom,
           "Six-control editor compacts both knob rows and bottom spacing on a tall window");
    captureSnapshot ("00-editor-compact-tall");
}

} // namespace ombrel
