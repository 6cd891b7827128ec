#include <gtest/gtest.h>

#include <vector>

#include "app/ToolWindows.h"

namespace toolWindowsTest
{
using ombrel::ToolWindows;
using Tool = ToolWindows::Tool;

namespace
{
/** A real window on the desktop that notes, when it goes, which tool it stood for. */
struct NotingWindow final : juce::DialogWindow
{
    NotingWindow (Tool toolIn, std::vector<Tool>& closedIn)
        : juce::DialogWindow ("tool", juce::Colours::black, true, false), tool (toolIn), closed (closedIn)
    {
        setBounds (10, 10, 120, 80);
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
    }

    ~NotingWindow() override { closed.push_back (tool); }

    Tool tool;
    std::vector<Tool>& closed;
};

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::vector<Tool> closed;
    int made = 0;

    std::function<juce::Component*()> maker (Tool tool)
    {
        return [this, tool] {
            ++made;
            return new NotingWindow (tool, closed);
        };
    }

    static juce::Component* frontWindow()
    {
        auto& desktop = juce::Desktop::getInstance();
        return desktop.getComponent (desktop.getNumComponents() - 1);
    }
};
} // namespace

TEST (ToolWindows, OpensEachToolOnceAndBringsItsOpenWindowToTheFront)
{
    Fixture f;
    ToolWindows tools;

    auto* audio = tools.open (Tool::audio, f.maker (Tool::audio));
    auto* practice = tools.open (Tool::practice, f.maker (Tool::practice));
    ASSERT_NE (audio, nullptr);
    ASSERT_NE (practice, audio);
    ASSERT_EQ (f.made, 2);
    ASSERT_EQ (Fixture::frontWindow(), practice);

    EXPECT_EQ (tools.open (Tool::audio, f.maker (Tool::audio)), audio);
    EXPECT_EQ (f.made, 2) << "an open window is never made again";
    EXPECT_EQ (Fixture::frontWindow(), audio);

    EXPECT_TRUE (tools.bringToFront (Tool::practice));
    EXPECT_EQ (Fixture::frontWindow(), practice);
    EXPECT_FALSE (tools.bringToFront (Tool::tour));
    EXPECT_EQ (Fixture::frontWindow(), practice);

    // A factory that makes nothing leaves the tool closed, so the next request asks again.
    EXPECT_EQ (tools.open (Tool::tour, [] { return nullptr; }), nullptr);
    EXPECT_EQ (tools.find (Tool::tour), nullptr);
}

TEST (ToolWindows, FindsAnOpenWindowOnlyAsItsOwnType)
{
    Fixture f;
    ToolWindows tools;
    auto* window = tools.open (Tool::liveSet, f.maker (Tool::liveSet));

    EXPECT_EQ (tools.find (Tool::liveSet), window);
    EXPECT_EQ (tools.find<NotingWindow> (Tool::liveSet), window);
    EXPECT_EQ (tools.find<juce::TextButton> (Tool::liveSet), nullptr);
    EXPECT_EQ (tools.find (Tool::levelMatch), nullptr);
}

TEST (ToolWindows, ForgetsAWindowThatDeletedItself)
{
    Fixture f;
    ToolWindows tools;
    delete tools.open (Tool::metronome, f.maker (Tool::metronome));

    EXPECT_EQ (tools.find (Tool::metronome), nullptr);
    EXPECT_FALSE (tools.bringToFront (Tool::metronome));
    EXPECT_NE (tools.open (Tool::metronome, f.maker (Tool::metronome)), nullptr);
    EXPECT_EQ (f.made, 2);
}

TEST (ToolWindows, ClosesOneToolOrAllInTheOrderOfTheTable)
{
    Fixture f;
    {
        ToolWindows tools;
        for (auto tool : { Tool::toneAssist, Tool::tour, Tool::controller, Tool::localLibrary, Tool::savePreset })
            tools.open (tool, f.maker (tool));

        tools.close (Tool::tour);
        tools.close (Tool::privacy);
        EXPECT_EQ (f.closed, std::vector<Tool> { Tool::tour });
        EXPECT_EQ (tools.find (Tool::tour), nullptr);
        EXPECT_NE (tools.find (Tool::controller), nullptr);

        f.closed.clear();
        tools.closeAll();
        EXPECT_EQ (f.closed,
                   (std::vector<Tool> { Tool::localLibrary, Tool::controller, Tool::savePreset, Tool::toneAssist }));
        EXPECT_EQ (tools.find (Tool::localLibrary), nullptr);

        f.closed.clear();
        tools.open (Tool::inputSetup, f.maker (Tool::inputSetup));
        tools.open (Tool::audio, f.maker (Tool::audio));
    }
    EXPECT_EQ (f.closed, (std::vector<Tool> { Tool::audio, Tool::inputSetup })) << "the owner's end closes what is open";
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}

} // namespace toolWindowsTest
