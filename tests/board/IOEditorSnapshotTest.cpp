#include "IOEditorTestSupport.h"

#include <gtest/gtest.h>

// Snapshots of the port editor as a player sees it, with pixel probes of the scope colours they carry.

namespace ioEditorSnapshotTest
{
using namespace korvane::test;
using ombrel::State;

namespace
{
/** Readings with a falling slope across the bands, so the analysis panels show something to look at. */
void giveReadings (ombrel::IOEditor& editor)
{
    for (int port = 0; port < 3; ++port)
    {
        ombrel::MeterDisplayState meter;
        meter.level = -18.0f + 4.0f * (float) port;
        meter.peak = meter.level + 3.0f;
        ombrel::SpectrumDisplayState spectrum;
        for (size_t band = 0; band < spectrum.rmsDb.size(); ++band)
        {
            spectrum.rmsDb[band] = -22.0f - 1.6f * (float) band - 3.0f * (float) port;
            spectrum.bands[band].peakDb = spectrum.rmsDb[band] + 6.0f;
            spectrum.bands[band].heldPeakDb = spectrum.rmsDb[band] + 8.0f;
        }
        editor.setPortReadings (port, meter, spectrum);
    }
}

juce::Image snapshot (EditorWindow& shown, const char* name)
{
    shown.editor->repaint();
    EditorWindow::settle();
    auto image = snapshotToPng (shown.backdrop, snapshotFolder().getChildFile (juce::String (name) + ".png"));
    EXPECT_TRUE (image.isValid()) << name;
    return image;
}

/** The colour under the middle of the scope box's left edge, where its outline runs. */
juce::Colour scopeOutline (const juce::Image& image, const ombrel::IOEditor& editor)
{
    const auto box = editor.scopeBox.getBounds();
    return image.getPixelAt (box.getX(), box.getCentreY());
}
} // namespace

TEST (IOEditorSnapshot, InputSideWhileLearning)
{
    EditorWindow shown;
    auto& editor = *shown.editor;
    State rig;
    rig.inputGlobal = true;
    rig.inputDb = 2.5f;
    rig.inputEq250 = 3.0f;
    editor.setState (0, rig);
    giveDevices (editor);
    ombrel::NoiseReductionStatus status;
    status.learning = true;
    status.progress = 0.4f;
    editor.setNoiseReduction ({ false, 12.0f }, status);
    giveReadings (editor);
    // The bar moves towards a new value over about half a second.
    pumpMessagesUntil ([] { return false; }, 600);

    const auto image = snapshot (shown, "port-editor-input-learning");
    EXPECT_EQ (scopeOutline (image, editor), juce::Colour (0xff65a9ff)) << "Global is blue";
    EXPECT_EQ (editor.noiseStatusLabel.getText(), "Learning / 1.8 s remaining. Keep the strings muted.");
    ASSERT_TRUE (editor.learnProgressBar.isShowing());
}

TEST (IOEditorSnapshot, OutputSides)
{
    const struct { const char* name; State rig; bool scrollToRouting; } cases[] {
        { "port-editor-output-series", State(), false },
        { "port-editor-output-parallel-shared", parallelRig ({ 0 }, { 6 }, { 7 }, {}, false), true },
        { "port-editor-output-parallel-separate", parallelRig ({ 0 }, { 6 }, { 7 }, {}, true), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorWindow shown;
        auto& editor = *shown.editor;
        auto rig = c.rig;
        rig.outputGlobal = false;
        rig.outputsLinked = true;
        rig.output1Db = -1.5f;
        rig.output2Db = -1.5f;
        rig.branchALevel = 0.75f;
        rig.branchBLevel = 0.4f;
        editor.setState (1, rig);
        giveDevices (editor);
        giveReadings (editor);
        if (c.scrollToRouting)
            editor.leftViewport.setViewPosition (0, editor.leftContent.getHeight());

        const auto image = snapshot (shown, c.name);
        EXPECT_EQ (scopeOutline (image, editor), juce::Colour (0xffac86ff)) << "This preset is purple";

        // The Linked half is raised: its middle is lighter than the Independent half's.
        const auto linked = image.getPixelAt (editor.linkedButton.getX() + 10, editor.linkedButton.getBounds().getCentreY());
        const auto independent = image.getPixelAt (editor.independentButton.getX() + 10,
                                                   editor.independentButton.getBounds().getCentreY());
        EXPECT_GT (linked.getBrightness(), independent.getBrightness());
        EXPECT_EQ (editor.routingBox.isShowing(), c.scrollToRouting);
    }
}

} // namespace ioEditorSnapshotTest
