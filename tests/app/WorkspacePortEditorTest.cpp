/*
 * Opens the port editor by clicking board ports inside a shown WorkspaceWindow and checks how it
 * behaves. A trim typed into the slider's box and a trim dragged across twenty positions must each
 * add exactly one history step, and one Undo must take the drag back whole. At 1280x850, every
 * port and the instrument node must stay whole on the board, and every control of the editor must
 * scroll fully into the outer viewport. PNG snapshots are written along the way.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "InspectorTestSupport.h"
#include "board/BoardControls.h"
#include "board/IOEditor.h"
#include "board/SignalBoard.h"
#include "support/TempHome.h"

// The completed port editor inside the workspace: chosen on the board, edited through its own controls, and
// committed through the workspace's single edit sink.

namespace workspacePortEditorTest
{
using ombrel::MainComponent;
using namespace korvane::test;

TEST (WorkspacePortEditor, TheInputPortShowsTheFullEditorAndItsTrimIsOneUndoStep)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition { 0 };
    MainComponent w { true, true };
    w.applyPreset (namedRig ("Ports"), -1, -1);
    // Nothing may still be requested on the preset road before the test starts clicking; the
    // status text explains a failure.
    ASSERT_EQ (presetRoad (w).requested(), 0u) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    WorkspaceWindow window (w);

    auto& inputPort = *ombrel::SelfCheckAccess::board (w)->ports[0];
    ASSERT_TRUE (inputPort.isShowing());
    window.click (inputPort);
    settle();

    auto& editor = *ombrel::SelfCheckAccess::ioEditor (w);
    ASSERT_TRUE (editor.isShowing());
    EXPECT_EQ (editor.port, 0);
    EXPECT_EQ (editor.titleLabel.getText(), "Input");
    for (juce::Component* c : { static_cast<juce::Component*> (&editor.noiseHeading),
                                static_cast<juce::Component*> (&editor.learnButton),
                                static_cast<juce::Component*> (&editor.noiseStatusLabel),
                                static_cast<juce::Component*> (&editor.trimSlider) })
        EXPECT_TRUE (c->isShowing());
    // Without a device there is nothing to learn from, so Learn stays off.
    EXPECT_EQ (editor.noiseStatusLabel.getText(), "Choose an input device and instrument channel to learn noise.")
        << "a device-free workspace has no input to learn from";
    EXPECT_FALSE (editor.learnButton.isEnabled());
    snapshotToPng (w, snapshotFolder().getChildFile ("workspace-input-port.png"));

    const auto stepsBefore = presetRoad (w).history().getSteps().size();
    const auto before = w.getEngine().state().inputDb;
    // The target value must differ from the current one, or the change could not be observed.
    ASSERT_NE (before, 4.5f);

    juce::Label* box = nullptr;
    // The slider's text box is a Label child; if there were several, the last one found is used.
    for (auto* child : editor.trimSlider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);
    window.click (*box);
    auto* field = box->getCurrentTextEditor();
    ASSERT_NE (field, nullptr);
    // Selects everything first so the typed text replaces the old value instead of adding to it.
    field->selectAll();
    window.type ("4.5");
    window.key (juce::KeyPress (juce::KeyPress::returnKey));
    settle();

    EXPECT_EQ (w.getEngine().state().inputDb, 4.5f) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    EXPECT_EQ (presetRoad (w).history().getSteps().size(), stepsBefore + 1);
    // After the commit, the editor shows the rig the workspace accepted, not its own copy.
    EXPECT_EQ (editor.editedState.inputDb, 4.5f) << "the accepted rig comes back to the editor";
    EXPECT_EQ (editor.trimSlider.getValue(), 4.5);
}

TEST (WorkspacePortEditor, ADragOfTheTrimIsOneUndoStep)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition { 0 };
    MainComponent w { true, true };
    w.applyPreset (namedRig ("Ports"), -1, -1);
    ASSERT_EQ (presetRoad (w).requested(), 0u) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    WorkspaceWindow window (w);
    window.click (*ombrel::SelfCheckAccess::board (w)->ports[0]);
    settle();

    // The trim of this preset alone: a global trim is the player's setting across presets, kept by no undo step.
    ombrel::SelfCheckAccess::ioEditor (w)->scopeBox.setSelectedId (2, juce::sendNotificationSync);
    settle();
    ASSERT_FALSE (w.getEngine().state().inputGlobal);

    auto& trim = ombrel::SelfCheckAccess::ioEditor (w)->trimSlider;
    ASSERT_TRUE (trim.isShowing());
    const auto before = w.getEngine().state().inputDb;
    const auto steps = presetRoad (w).history().getSteps().size();

    // Twenty moves of a few pixels, each a new value of the slider and a new rig.
    const int y = trim.getHeight() / 2;
    // Presses at the thumb's current position, so the first drag moves the value from where it
    // already is.
    const int x = juce::roundToInt (trim.getPositionOfValue (trim.getValue()));
    window.press (trim, { x, y });
    std::set<float> passed;
    for (int i = 1; i <= 20; ++i)
    {
        // Each move is 3 px further right: 3, 6, up to 60 px. The release lands at the last
        // position.
        window.drag (trim, { x + 3 * i, y });
        passed.insert (w.getEngine().state().inputDb);
    }
    window.release (trim, { x + 60, y });
    settle();
    // A set holds only distinct values, so 20 entries prove that every move produced a new trim.
    ASSERT_EQ (passed.size(), 20u) << "every move changed the trim";
    ASSERT_NE (w.getEngine().state().inputDb, before);
    EXPECT_EQ (presetRoad (w).history().getSteps().size(), steps + 1) << "one drag, one undo step";

    // Ctrl+Z as the workspace hears it (after a drag no control holds the keyboard focus).
    EXPECT_TRUE (w.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z')));
    settle();
    EXPECT_EQ (w.getEngine().state().inputDb, before) << "one Undo takes back the whole drag";
    EXPECT_EQ (trim.getValue(), (double) before);
}

// At the default size the board keeps the instrument and the port nodes whole, and the editor below scrolls as
// one column: its own columns never scroll, and each of its controls comes fully into view in the one viewport.
TEST (WorkspacePortEditor, AtTheDefaultSizeThePortsStayWholeAndTheEditorScrollsAsOneColumn)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition { 0 };
    MainComponent w { true, true };
    // The size is set before the window wraps the workspace; the assert checks the window kept it.
    w.setSize (1280, 850);
    w.applyPreset (namedRig ("Ports"), -1, -1);
    ASSERT_EQ (presetRoad (w).requested(), 0u) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    WorkspaceWindow window (w);
    ASSERT_EQ (w.getBounds().getHeight(), 850);

    for (const int port : { 0, 1 })
    {
        SCOPED_TRACE (port == 0 ? "input" : "output");
        window.click (*ombrel::SelfCheckAccess::board (w)->ports[(size_t) port]);
        settle();
        auto& editor = *ombrel::SelfCheckAccess::ioEditor (w);
        ASSERT_TRUE (editor.isShowing());
        ASSERT_EQ (editor.port, port);

        const auto boardView = ombrel::SelfCheckAccess::boardViewport (w).getViewArea();
        // Port and node bounds are in board coordinates, so they are shifted by the board's
        // position before being compared with the viewport's view area.
        const auto onBoard = [&] (juce::Rectangle<int> r) { return r.translated (ombrel::SelfCheckAccess::board (w)->getX(), ombrel::SelfCheckAccess::board (w)->getY()); };
        for (int p = 0; p < 3; ++p)
            EXPECT_TRUE (boardView.contains (onBoard (ombrel::SelfCheckAccess::board (w)->portBounds (p)))) << "port " << p << " whole";
        EXPECT_TRUE (boardView.contains (onBoard (ombrel::SelfCheckAccess::board (w)->guitarNodeBounds()))) << "the instrument node whole";

        for (auto* column : { &editor.leftViewport, &editor.rightViewport })
            EXPECT_LE (column->getViewedComponent()->getHeight(), column->getHeight()) << "a column never scrolls alone";

        std::vector<juce::Component*> controls;
        // Collects visible buttons, sliders and combo boxes without looking inside them, so a
        // slider's own parts are not counted. Hidden subtrees are skipped.
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
            {
                if (! child->isVisible())
                    continue;
                if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr
                    || dynamic_cast<juce::ComboBox*> (child) != nullptr)
                    controls.push_back (child);
                else
                    walk (*child);
            }
        };
        walk (editor);
        ASSERT_GE (controls.size(), 8u);
        for (auto* control : controls)
        {
            const auto inEditor = editor.getLocalArea (control, control->getLocalBounds());
            // Scrolls so the control's top sits 8 px below the top of the view (never above 0).
            // The whole control must then fit, which fails for any control taller than the view.
            ombrel::SelfCheckAccess::ioViewport (w).setViewPosition (0, std::max (0, inEditor.getY() - 8));
            EXPECT_TRUE (ombrel::SelfCheckAccess::ioViewport (w).getViewArea().contains (inEditor))
                << control->getTitle() << " " << control->getName() << " at " << inEditor.toString();
        }
        ombrel::SelfCheckAccess::ioViewport (w).setViewPosition (0, 0);
        snapshotToPng (w, snapshotFolder().getChildFile (port == 0 ? "workspace-port-editor-input-1280x850.png"
                                                                   : "workspace-port-editor-output-1280x850.png"));
        // Scrolling to the editor's full height takes the view as far down as it goes, for the
        // second snapshot.
        ombrel::SelfCheckAccess::ioViewport (w).setViewPosition (0, editor.getHeight());
        snapshotToPng (w, snapshotFolder().getChildFile (port == 0 ? "workspace-port-editor-input-scrolled.png"
                                                                   : "workspace-port-editor-output-scrolled.png"));
    }
}

} // namespace workspacePortEditorTest
