/*
 * Checks what SignalBoard shows for a given State: which ports highlight, how ports describe their
 * settings scope, the delay time a node displays, node titles and model files, the edit badge, and
 * the instrument node's name per edition. Most tests are table-driven, building a fresh board for
 * each row so no state carries over between cases.
 */
#include "BoardTestSupport.h"

#include <gtest/gtest.h>

namespace boardPresentationTest
{
using korvane::test::BoardEdition;
using korvane::test::rigOf;
using ombrel::SignalBoard;

TEST (BoardPresentation, OutputPortsHighlightTogetherWhenLinked)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Columns: whether outputs are linked, the port passed to setSelectedPort, and the expected
    // highlight of input, Out 1 and Out 2.
    const struct { bool linked; int port; bool input, out1, out2; } cases[] {
        { true, 2, false, true, true },
        { true, 1, false, true, true },
        { false, 2, false, false, true },
        { false, 1, false, true, false },
        { true, 0, true, false, false },
        { true, -1, false, false, false },
        { true, 7, false, true, true },    // clamped to Out 2
    };

    for (const auto& c : cases)
    {
        SignalBoard board;
        auto rig = rigOf ({ 0, 4 });
        rig.outputsLinked = c.linked;
        board.setState (rig, 4);
        board.setSelectedPort (c.port);
        EXPECT_EQ (board.portIsHighlighted (0), c.input) << c.linked << " " << c.port;
        EXPECT_EQ (board.portIsHighlighted (1), c.out1) << c.linked << " " << c.port;
        EXPECT_EQ (board.portIsHighlighted (2), c.out2) << c.linked << " " << c.port;
        // Index 3 is past the three ports and is never highlighted.
        EXPECT_FALSE (board.portIsHighlighted (3));
    }
}

TEST (BoardPresentation, PortsDescribeTheirSettingsScope)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SignalBoard board;
    auto rig = rigOf ({ 0 });
    rig.inputGlobal = true;
    rig.outputGlobal = false;
    board.setState (rig, 0);

    // inputGlobal true marks the input port as global scope; outputGlobal false makes the outputs
    // preset scope.
    EXPECT_TRUE (board.ports[0]->globalScope);
    EXPECT_EQ (board.ports[0]->getDescription(), "Global settings. Shared by all following presets.");
    EXPECT_FALSE (board.ports[2]->globalScope);
    EXPECT_EQ (board.ports[2]->getDescription(), "Preset settings. Save this preset to keep edits.");
    EXPECT_EQ (board.ports[1]->getName(), "Output 1 controls");
}

TEST (BoardPresentation, DelayNodeShowsItsTime)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // With sync on, the time comes from bpm and division, and delayTime is ignored. At 120 bpm,
    // division 0 gives 500, 1 gives 250 and 2 gives 375. At 60 bpm, division 3 gives 2000. With
    // sync off, the 333 passes through unchanged.
    const struct { bool sync; float bpm; int division; float time; double ms; } cases[] {
        { true, 120.0f, 2, 420.0f, 375.0 },
        { true, 120.0f, 0, 420.0f, 500.0 },
        { true, 120.0f, 1, 420.0f, 250.0 },
        { true, 60.0f, 3, 420.0f, 2000.0 },
        { false, 120.0f, 2, 333.0f, 333.0 },
    };

    for (const auto& c : cases)
    {
        SignalBoard board;
        auto rig = rigOf ({ 6 });
        rig.delaySync = c.sync;
        rig.bpm = c.bpm;
        rig.delayDivision = c.division;
        rig.delayTime = c.time;
        board.setState (rig, 6);
        // The 1e-9 tolerance demands the computed value itself, not a rounded display.
        EXPECT_NEAR (board.nodes[6]->delayMs, c.ms, 1.0e-9) << c.sync << " " << c.bpm << " " << c.division;
    }
}

TEST (BoardPresentation, NodeTitlesFollowModelsAndEditions)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SignalBoard board;
    auto rig = rigOf ({ 28, 4, 5, 6 });
    // synthWave selects the model of node 28. A value of 1.0 gives model 1, titled "Neon"; 3.0
    // gives model 3 with another title.
    rig.synthWave = 1.0f;
    board.setState (rig, 28);
    EXPECT_EQ (board.nodeTitle (28), "Neon");
    EXPECT_EQ (board.nodes[28]->model, 1);
    EXPECT_FALSE (board.nodes[28]->external);

    rig.synthWave = 3.0f;
    board.setState (rig, 28);
    EXPECT_NE (board.nodeTitle (28), "Neon");
    EXPECT_EQ (board.nodes[28]->model, 3);

    EXPECT_EQ (board.nodeTitle (-1), "");
    // Out-of-range effect indices, -1 and 36, have an empty title.
    EXPECT_EQ (board.nodeTitle (36), "");
    EXPECT_TRUE (board.nodes[6]->getTooltip().startsWith (board.nodeTitle (6) + " / "));
    EXPECT_TRUE (board.nodes[6]->getTooltip().endsWith ("HIGH is a headroom warning, not proof of clipping."));
    EXPECT_FALSE (board.nodes[7]->isVisible()) << "absent effects have no node on the board";
}

TEST (BoardPresentation, ModelFilesAndSavedTonesNameTheirNodes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The files are never created; only their paths go into the rig.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("board-tones");
    const auto ir = folder.getChildFile ("room.wav");
    const auto nam = folder.getChildFile ("plexi.nam");

    SignalBoard board;
    auto rig = rigOf ({ 4, 5 });
    // With these modes, the amp and the cabinet are nodes that load a file, and the node shows the
    // file's name from its path.
    rig.ampMode = 3;
    rig.cabMode = 2;
    rig.namPath = nam.getFullPathName();
    rig.irPath = ir.getFullPathName();
    board.setState (rig, 4);

    EXPECT_TRUE (board.nodes[4]->external);
    EXPECT_TRUE (board.nodes[5]->external);
    EXPECT_EQ (board.nodes[4]->modelFileName, "plexi.nam");
    EXPECT_EQ (board.nodes[5]->modelFileName, "room.wav");
    EXPECT_TRUE (board.nodes[4]->getTooltip().contains ("\nplexi.nam\n"));

    ombrel::SavedTone tone;
    tone.id = "room";
    tone.name = "Studio Room";
    tone.effectId = 5;
    // The "sub/.." detour resolves to the rig's room.wav, and the tone still names node 5. Its
    // original file name is shown instead of the file on disk.
    tone.filePath = folder.getChildFile ("sub").getChildFile ("..").getChildFile ("room.wav").getFullPathName();
    tone.originalFileName = "Room 412.wav";
    ombrel::SavedTone otherType = tone;
    otherType.effectId = 4;
    otherType.name = "Not an amp";
    // otherType shares the path but names effect 4, whose file is plexi.nam, so it must not
    // retitle node 4. It is listed first, so a match cannot come from list order alone.
    board.setSavedTones ({ otherType, tone });

    EXPECT_EQ (board.nodeTitle (5), "Studio Room");
    EXPECT_EQ (board.nodes[5]->modelFileName, "Room 412.wav");
    EXPECT_NE (board.nodeTitle (4), "Not an amp");

    rig.ampMode = 0;
    board.setState (rig, 4);
    EXPECT_FALSE (board.nodes[4]->external);
    // With ampMode 0 the amp is built in again and its file line clears.
    EXPECT_EQ (board.nodes[4]->modelFileName, "") << "a built-in amplifier shows no file";
}

TEST (BoardPresentation, EditBadgeFollowsTheEditedEffectUnlessAPortIsSelected)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SignalBoard board;
    board.setState (rigOf ({ 0, 4 }), 4);
    board.setEditingEffect (4);
    EXPECT_TRUE (board.nodeIsEditing (4));
    EXPECT_TRUE (board.nodes[4]->isSelected);
    EXPECT_FALSE (board.nodeIsEditing (0));
    EXPECT_FALSE (board.nodeIsEditing (99));

    // Selecting a port takes the edit badge and the selection away from the edited node.
    board.setSelectedPort (0);
    EXPECT_FALSE (board.nodeIsEditing (4));
    EXPECT_FALSE (board.nodes[4]->isSelected);
}

TEST (BoardPresentation, InstrumentNodeNamesTheEdition)
{
    const char* names[] { "Guitar instrument selector", "Bass instrument selector", "Acoustic instrument selector" };

    for (int edition = 0; edition < 3; ++edition)
    {
        BoardEdition scope (edition);
        juce::ScopedJuceInitialiser_GUI gui;
        SignalBoard board;
        EXPECT_EQ (board.guitarNode->getName(), names[edition]);
    }
}

} // namespace boardPresentationTest
