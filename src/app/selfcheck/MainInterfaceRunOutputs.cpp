/*
 * Checks how the signal board draws output ports and wires for a set of fixture rigs across
 * several window widths. It then drives the IO editor's routing box and its linked and independent
 * output controls, reading the engine's audible state after each step. Wire geometry comes from
 * the board's port, lane and wire accessors and is compared point by point to a hundredth of a
 * pixel. Editor controls are driven with synchronous notifications, so workspace.audibleState()
 * already holds the result on the next line. Several steps use separatePopulatedRig, which
 * splitOutputLayouts assigns from the board, so they depend on that group having run first.
 */
#include "app/selfcheck/MainInterfaceRun.h"

#include "app/MainComponent.h"
#include "app/selfcheck/MainInterfaceRunSupport.h"
#include "board/IOEditor.h"
#include "board/SignalBoard.h"
#include "model/PresetCodec.h"
#include "selfcheck/SelfCheckAccess.h"

#include <cmath>

// The output groups of the main interface run: the output wires and ports of serial, shared-output and
// separate-output rigs at many widths, the port editor's routing choice and its linked and independent outputs.

namespace ombrel
{
using namespace mainRun;

namespace
{
/** Wires are measured on paths and lines to this many pixels. */
constexpr float wireTolerance = 0.01f;
/** A shared output may bend towards its port only this close to the port's left edge. */
constexpr float bendRoom = 28.01f;
/** The whole of a shared output's wire into a port. */
constexpr float widestOutputWire = 30.01f;
/** An output wire ends this far inside its port. */
constexpr float wireInsidePort = 2.0f;
// Curves are split into straight pieces that stay within 0.05 px of the path. The start point of a
// wire is looked up with the looser 0.6 px tolerance.
constexpr float flatteningTolerance = 0.05f;
constexpr float startTolerance = 0.6f;

// Smallest port and meter bar sizes that still count as readable at every width checked.
constexpr int readablePortWidth = 100;
constexpr int readablePortHeight = 60;
constexpr int readableMeterWidth = 84;
constexpr int readableMeterHeight = 8;

// Item IDs of the editor's routing box for separate outputs and for a stereo mix.
constexpr int routingSeparate = 1;
constexpr int routingStereoMix = 2;

bool near (float a, float b)
{
    // Strictly less than the tolerance, so a difference of exactly 0.01 px counts as different.
    return std::abs (a - b) < wireTolerance;
}

/** Every straight piece of the path, as the board's wire would be drawn. */
std::vector<juce::Line<float>> flattened (const juce::Path& path)
{
    // The iterator walks the path one straight piece at a time, from (x1, y1) to (x2, y2), with no
    // transform applied.
    std::vector<juce::Line<float>> pieces;
    juce::PathFlatteningIterator it (path, juce::AffineTransform(), flatteningTolerance);
    while (it.next())
        pieces.emplace_back (it.x1, it.y1, it.x2, it.y2);
    return pieces;
}
} // namespace

//==================================================================================================
// Output wires and ports.

void MainInterfaceRun::outputWires()
{
    auto& board = *SelfCheckAccess::board (workspace);
    const auto& base = SelfCheckAccess::factoryPresets (workspace).front();
    const auto& lanes = board.laneBounds;

    // Each label names the rig in the check messages and also decides which combinations get a
    // snapshot.
    const std::pair<const char*, State> fixtures[] {
        { "Serial sparse", serialSparseRig (base) },
        { "Serial populated", base },
        { "Legacy sparse", sparseRig (base) },
        { "Legacy populated", legacyPopulatedRig (base) },
        { "Legacy POST", legacyPostRig (base) },
        { "Separate sparse", withAmpDelayAndReverbOnly (separatePopulatedRig) },
        { "Separate populated", separatePopulatedRig },
    };
    // 1120 appears again after 2560, so each rig is also measured after shrinking back from the
    // widest size.
    const int widths[] { 1120, 1362, 1920, 2560, 1120 };

    for (const auto& [label, rig] : fixtures)
    {
        installRig (rig);
        // Only a parallel rig with split outputs has isolated wires. A shared trunk starts from
        // the after-merge lane in parallel rigs and from the before-split lane otherwise.
        const bool split = rig.parallel && rig.splitOutputs;
        const int sharedLane = rig.parallel ? afterMerge : beforeSplit;
        // The saved graph and the board's flat view are recorded as preset text before any resize,
        // for the comparison after each width.
        const auto installed = presetText (workspace.audibleState());
        const auto installedView = presetText (board.flatView);

        for (const int w : widths)
        {
            workspace.setSize (w, 850);
            finishAnimations();
            const auto p = juce::String (label) + " output wires at " + juce::String (w);
            const std::array<juce::Rectangle<int>, 3> ports { board.portBounds (0), board.portBounds (1), board.portBounds (2) };

            // Both outputs are anchored to the board's right edge at every width.
            check (ports[1].getRight() == board.getWidth() && ports[2].getRight() == board.getWidth(), p + ": right-edge ports");

            const auto trunk = board.sharedOutputWire();
            if (split)
            {
                // With isolated paths the trunk must have no length at all.
                check (trunk.getLength() < wireTolerance, p + ": no shared trunk between isolated paths");
            }
            else
            {
                // A shared trunk must run level from the right edge of its lane at that lane's row
                // centre. It must end no further left than 28.01 px before Out 1; with Out 1 at x
                // = 1000, end.x must be at least 971.99.
                const auto start = trunk.getStart();
                const auto end = trunk.getEnd();
                check (near (start.x, (float) lanes[(size_t) sharedLane].getRight())
                           && near (start.y, (float) board.laneRowCentreY (sharedLane)) && near (start.y, end.y)
                           && end.x >= start.x && end.x >= (float) ports[1].getX() - bendRoom,
                       p + ": level shared run reaches the compact fork");
            }

            for (int port = 0; port < 3; ++port)
            {
                const auto& bounds = ports[(size_t) port];
                const auto meter = board.meterBarBounds (port);
                // Each port must keep its size, lie inside the board and hold a meter bar of at
                // least 84 × 8 px inside it.
                check (bounds.getWidth() >= readablePortWidth && bounds.getHeight() >= readablePortHeight
                           && liesInside (bounds, board.getLocalBounds()) && liesInside (meter, bounds)
                           && meter.getWidth() >= readableMeterWidth && meter.getHeight() >= readableMeterHeight,
                       p + ": readable meter inside port " + juce::String (port));
            }

            // Out 1 and Out 2 must not overlap, and the input port must end left of the
            // before-split lane.
            check (! ports[1].intersects (ports[2]) && ports[0].getRight() < lanes[beforeSplit].getX(),
                   p + ": wider ports do not overlap each other or the chain");

            for (int t = 1; t <= 2; ++t)
            {
                const auto& port = ports[(size_t) t];
                const auto wire = board.outputWire (t);
                // Each wire starts either at its own lane's right edge on that lane's row, or at
                // the end of the shared strand for this output.
                const auto from = split ? juce::Point<float> ((float) lanes[(size_t) t].getRight(), (float) board.laneRowCentreY (t))
                                        : board.sharedOutputStrand (t).getEnd();
                // It ends 2 px inside the port at half its height: for a port at y = 100 with
                // height 60, to.y is 130.
                const juce::Point<float> to ((float) port.getX() + wireInsidePort, (float) port.getY() + (float) port.getHeight() / 2.0f);
                const auto out = " Out " + juce::String (t);

                // The start is the point at distance 0 along the path, and the end is the path's
                // current position, the last point added to it.
                check (! wire.isEmpty()
                           && wire.getPointAlongPath (0.0f, juce::AffineTransform(), startTolerance).getDistanceFrom (from) <= wireTolerance
                           && wire.getCurrentPosition().getDistanceFrom (to) <= wireTolerance,
                       p + ":" + out + " connects at the exact port centreline");

                // An isolated wire must be flat, with a bounding height under 0.01 px. A shared
                // one must fit in 30.01 px of width.
                bool shaped = split ? wire.getBounds().getHeight() < wireTolerance
                                    : wire.getBounds().getWidth() <= widestOutputWire;
                for (const auto& piece : flattened (wire))
                {
                    // No piece may run leftwards by more than the tolerance. An isolated wire must
                    // keep every end point on its start row. A shared wire may leave that row only
                    // within 28.01 px of the port's left edge.
                    shaped = shaped && piece.getStartX() - wireTolerance <= piece.getEndX();
                    for (const auto end : { piece.getStart(), piece.getEnd() })
                    {
                        if (split)
                            shaped = shaped && near (end.y, from.y);
                        else if (! near (end.y, from.y))
                            shaped = shaped && end.x >= (float) port.getX() - bendRoom;
                    }
                }
                check (shaped, p + ":" + out + (split ? " stays horizontal" : " bends only beside the output"));
            }

            // Resizing must leave both the audible state and the board's flat view exactly as they
            // were installed.
            check (presetText (workspace.audibleState()) == installed && presetText (board.flatView) == installedView,
                   p + ": resize preserves the complete saved graph");

            // Only four combinations of rig and width are captured as snapshots.
            const juce::String name (label);
            if (name == "Legacy populated" && (w == 1920 || w == 2560))
                takeSnapshot ((w == 1920 ? "52" : "53") + juce::String ("-legacy-output-trunk-") + juce::String (w));
            else if (name == "Legacy POST" && w == 2560)
                takeSnapshot ("54-legacy-post-output-trunk-2560");
            else if (name == "Legacy sparse" && w == 1920)
                takeSnapshot ("55-legacy-sparse-output-trunk-1920");
        }
    }
}

//==================================================================================================
// Legacy routing conversion and the split-output inspector.

void MainInterfaceRun::legacyConversion()
{
    auto& editor = *SelfCheckAccess::ioEditor (workspace);
    const auto& base = SelfCheckAccess::factoryPresets (workspace).front();

    // A legacy rig with shared effects after the merge. Asking it for separate outputs must leave
    // it with split outputs off and its lanes unchanged, and the status text must mention the
    // merge.
    workspace.setSize (1120, 800);
    installRig (legacyPostRig (base));
    workspace.selectPort (1);
    const auto shared = workspace.audibleState();
    editor.routingBox.setSelectedId (routingSeparate, juce::sendNotificationSync);
    auto audible = workspace.audibleState();
    check (! audible.splitOutputs && audible.lane == shared.lane && SelfCheckAccess::statusLabel (workspace).getText().contains ("after the merge"),
           "Shared POST effects block unsafe conversion without changing the saved rig");

    // A legacy rig with an empty Path B. The same request must convert it to split outputs, with A
    // to Out 1 and B to Out 2, and keep both branch levels exactly.
    installRig (emptyPathBRig (base));
    workspace.selectPort (1);
    const auto levels = workspace.audibleState();
    editor.routingBox.setSelectedId (routingSeparate, juce::sendNotificationSync);
    audible = workspace.audibleState();
    check (audible.splitOutputs && audible.routeA == 1 && audible.routeB == 2 && audible.branchALevel == levels.branchALevel
               && audible.branchBLevel == levels.branchBLevel,
           "Output inspector converts compatible legacy routing and retains chosen levels");

    // Every visible control of the split-output editor must fit inside the editor at the minimum
    // window.
    for (auto* child : editor.getChildren())
        if (child->isVisible())
            check (liesInside (child->getBounds(), editor.getLocalBounds()), "Split output inspector fits the minimum window");
    takeSnapshot ("41-split-output-inspector");

    // Going back to a stereo mix and routing branch A to 0 must turn split outputs off again and
    // show the after-merge lane.
    editor.routingBox.setSelectedId (routingStereoMix, juce::sendNotificationSync);
    SelfCheckAccess::board (workspace)->setBranchRoute (0, 0);
    audible = workspace.audibleState();
    check (! audible.splitOutputs && audible.routeA == 0 && isVisibleArea (SelfCheckAccess::board (workspace)->laneBounds[afterMerge]),
           "Stereo mix mode restores explicit shared routing controls");
}

//==================================================================================================
// Linked and independent outputs.

void MainInterfaceRun::linkedOutputs()
{
    auto& editor = *SelfCheckAccess::ioEditor (workspace);
    // A reference to the member, so the routing values are compared with the rig that was
    // installed.
    const auto& rig = separatePopulatedRig;

    // The controls of the output the editor shows: Right / Out 2 on port 2, else Left / Out 1.
    const auto setTrim = [&editor] (double dB) {
        (editor.port == 2 ? editor.rightTrimSlider : editor.trimSlider).setValue (dB, juce::sendNotificationSync);
    };
    const auto setMute = [&editor] (bool muted) {
        (editor.port == 2 ? editor.muteRightToggle : editor.muteLeftToggle).setToggleState (muted, juce::sendNotificationSync);
    };
    // Exact float comparisons hold here because each trim is set from a whole number of dB, which
    // float represents exactly.
    const auto outputsAre = [this] (float out1, float out2, bool muted1, bool muted2) {
        const auto audible = workspace.audibleState();
        return audible.output1Db == out1 && audible.output2Db == out2 && audible.output1Muted == muted1
            && audible.output2Muted == muted2;
    };

    // Port 1 is selected, so setTrim and setMute reach the left controls until port 2 is selected.
    installRig (rig);
    workspace.selectPort (1);
    check (workspace.audibleState().outputsLinked && editor.linkedButton.getToggleState(),
           "New rigs display linked output controls by default");

    // In linked mode one edit to Out 1's trim sets both outputs to -8 dB.
    setTrim (-8.0);
    auto audible = workspace.audibleState();
    check (audible.output1Db == -8.0f && audible.output2Db == -8.0f, "Editing Out 1 in Linked mode updates both trims");

    // From port 2 the right controls act on both outputs too: both go to -11 dB and both are
    // muted.
    workspace.selectPort (2);
    setTrim (-11.0);
    setMute (true);
    check (outputsAre (-11.0f, -11.0f, true, true), "Linked trim and mute work from the Out 2 inspector too");

    // Both outputs are unmuted before unlinking, so the check sees that unlinking keeps the
    // current trims and mute states.
    setMute (false);
    editor.independentButton.onClick();
    check (! workspace.audibleState().outputsLinked && ! editor.linkedButton.getToggleState()
               && outputsAre (-11.0f, -11.0f, false, false),
           "Unlinking outputs preserves both current settings");

    // Port 2 is still selected, so only Out 2 changes: it goes to -17 dB and is muted, while Out 1
    // stays at -11 dB and unmuted.
    setTrim (-17.0);
    setMute (true);
    check (outputsAre (-11.0f, -17.0f, false, true), "Independent mode edits only the selected output");
    takeSnapshot ("46-independent-output-controls");

    // Relinking from port 2 copies Out 2's -17 dB and its mute onto Out 1.
    editor.linkedButton.onClick();
    check (workspace.audibleState().outputsLinked && outputsAre (-17.0f, -17.0f, true, true),
           "Linking uses the selected Out 2 trim and mute for both outputs");

    // Linking must touch only the output trims and mutes; every routing and gain field must still
    // equal the installed rig.
    audible = workspace.audibleState();
    check (audible.splitOutputs == rig.splitOutputs && audible.routeA == rig.routeA && audible.routeB == rig.routeB
               && audible.branchALevel == rig.branchALevel && audible.branchBLevel == rig.branchBLevel
               && audible.outputDb == rig.outputDb && audible.inputDb == rig.inputDb,
           "Linking output controls preserves separate routing, branch levels, master and input gain");

    // Unmuted, and with port 1 selected, a linked -6 dB puts both outputs at -6 dB for the
    // snapshot and the round trip.
    setMute (false);
    workspace.selectPort (1);
    setTrim (-6.0);
    takeSnapshot ("47-linked-output-controls");

    State decoded;
    // The state is encoded to preset text and decoded into a fresh State; the linked flag and both
    // trims must survive.
    const auto read = Preset::decode (Preset::encode (workspace.audibleState()), decoded);
    check (read.wasOk() && decoded.outputsLinked && decoded.output1Db == -6.0f && decoded.output2Db == -6.0f,
           "UI linked controls persist through sound export and reload");

    // After unlinking with port 1 still selected, the right slider is moved directly, so only Out
    // 2 becomes -15 dB.
    editor.independentButton.onClick();
    editor.rightTrimSlider.setValue (-15.0, juce::sendNotificationSync);
    audible = workspace.audibleState();
    check (SelfCheckAccess::selectedPort (workspace) == 1 && audible.output1Db == -6.0f && audible.output2Db == -15.0f,
           "Right control edits only Right while Left board output remains selected");

    // Relinking now copies -15 dB to both outputs, the value of the control edited last and not of
    // the selected port.
    editor.linkedButton.onClick();
    audible = workspace.audibleState();
    check (audible.output1Db == -15.0f && audible.output2Db == -15.0f, "Linking uses the most recently edited visible output control");
}

} // namespace ombrel
