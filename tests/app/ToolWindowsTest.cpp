/*
 * Tests ToolWindows, which keeps at most one window per Tool: open calls its factory only when
 * that tool has no window, and otherwise returns the open window and brings it to the front.
 * Fixture::maker counts each factory call in made, and each NotingWindow appends its tool to
 * closed as it is deleted. Together these two show when a window was reused and in what order
 * windows went. Every test declares its Fixture before its ToolWindows, so the GUI runtime and the
 * closed vector outlive each window that ToolWindows still holds when it is destroyed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/ToolWindows.h"
#include "support/Snapshot.h"

namespace toolWindowsTest
{
using ombrel::ToolWindows;
using Tool = ToolWindows::Tool;
using korvane::test::pumpMessagesUntil;

namespace
{
/** A real window on the desktop that notes, when it goes, which tool it stood for. */
struct NotingWindow final : juce::DialogWindow
{
    // The window is added to the desktop and shown, so frontWindow and the desktop component count
    // can see it.
    NotingWindow (Tool toolIn, std::vector<Tool>& closedIn)
        : juce::DialogWindow ("tool", juce::Colours::black, true, false), tool (toolIn), closed (closedIn)
    {
        setBounds (10, 10, 120, 80);
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
    }

    // Recording from the destructor is how the tests learn the order in which close, closeAll or
    // the owner's destructor deleted windows; closed must outlive the window.
    ~NotingWindow() override { closed.push_back (tool); }

    Tool tool;
    std::vector<Tool>& closed;
};

struct Fixture
{
    // Declared first, so the GUI runtime is up before any window is made and is shut down last.
    juce::ScopedJuceInitialiser_GUI gui;
    std::vector<Tool> closed;
    int made = 0;

    // The factory captures this, so the Fixture must outlive any ToolWindows call that might run
    // it.
    std::function<juce::Component*()> maker (Tool tool)
    {
        return [this, tool] {
            ++made;
            return new NotingWindow (tool, closed);
        };
    }

    // Treats the last of the desktop's components as the one in front, which is the order these
    // tests rely on.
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
    // Practice was opened last, so it is in front.
    ASSERT_EQ (Fixture::frontWindow(), practice);

    // Audio is already open: the same pointer comes back, made stays at 2, and audio moves in
    // front of practice.
    EXPECT_EQ (tools.open (Tool::audio, f.maker (Tool::audio)), audio);
    EXPECT_EQ (f.made, 2) << "an open window is never made again";
    EXPECT_EQ (Fixture::frontWindow(), audio);

    EXPECT_TRUE (tools.bringToFront (Tool::practice));
    EXPECT_EQ (Fixture::frontWindow(), practice);
    // Tour was never opened, so bringToFront returns false and practice stays in front.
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
    // find<T> returns null when the open window is not a T, even though a window exists for the
    // tool.
    EXPECT_EQ (tools.find<juce::TextButton> (Tool::liveSet), nullptr);
    EXPECT_EQ (tools.find (Tool::levelMatch), nullptr);
}

TEST (ToolWindows, ForgetsAWindowThatDeletedItself)
{
    Fixture f;
    ToolWindows tools;
    // The window is deleted behind the owner's back; the following checks need ToolWindows to drop
    // it, and the reopen must call the factory again, making made equal 2.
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
        // Privacy has no window, so closing it deletes nothing and adds nothing to closed.
        tools.close (Tool::privacy);
        EXPECT_EQ (f.closed, std::vector<Tool> { Tool::tour });
        EXPECT_EQ (tools.find (Tool::tour), nullptr);
        EXPECT_NE (tools.find (Tool::controller), nullptr);

        f.closed.clear();
        tools.closeAll();
        // This order is neither the opening order nor its reverse, so it comes from the order
        // ToolWindows keeps its tools in.
        EXPECT_EQ (f.closed,
                   (std::vector<Tool> { Tool::localLibrary, Tool::controller, Tool::savePreset, Tool::toneAssist }));
        EXPECT_EQ (tools.find (Tool::localLibrary), nullptr);

        f.closed.clear();
        tools.open (Tool::inputSetup, f.maker (Tool::inputSetup));
        tools.open (Tool::audio, f.maker (Tool::audio));
    }
    // Leaving the braces destroys tools, which closes audio before inputSetup and leaves no
    // component on the desktop.
    EXPECT_EQ (f.closed, (std::vector<Tool> { Tool::audio, Tool::inputSetup })) << "the owner's end closes what is open";
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}

TEST (ToolWindows, FindsTheContentOfAWindowInsideWhatWrapsIt)
{
    Fixture f;
    ToolWindows tools;

    // As the workspace shows its panels: alone, in a scrolling viewport, inside a frame with a footer of its own.
    enum class Wrap { none, viewport, frame };
    const struct
    {
        Tool tool;
        Wrap wrap;
    } cases[] { { Tool::toneBrowser, Wrap::none }, { Tool::toneAssist, Wrap::viewport }, { Tool::controller, Wrap::frame } };

    for (const auto& c : cases)
    {
        auto* window = new NotingWindow (c.tool, f.closed);
        auto* panel = new juce::Slider();
        panel->setSize (200, 100);
        if (c.wrap == Wrap::viewport)
        {
            auto* viewport = new juce::Viewport();
            viewport->setViewedComponent (panel, true);
            viewport->setSize (100, 50);
            // In each branch, false leaves the window's size alone rather than resizing it to the
            // content.
            window->setContentOwned (viewport, false);
        }
        else if (c.wrap == Wrap::frame)
        {
            struct Frame final : juce::Component
            {
                juce::TextButton footer { "Return" };
                // The footer is added before the panel, so the Slider is not the frame's first
                // child and must be found by searching further.
                std::unique_ptr<juce::Component> feature;
            };
            auto* frame = new Frame();
            frame->addAndMakeVisible (frame->footer);
            frame->feature.reset (panel);
            frame->addAndMakeVisible (*panel);
            frame->setSize (200, 140);
            window->setContentOwned (frame, false);
        }
        else
        {
            window->setContentOwned (panel, false);
        }
        // The factory hands over the window built above, so its content is in place before
        // ToolWindows first sees it.
        tools.open (c.tool, [window] { return window; });

        // The wrap's number labels a failure with the case it came from.
        EXPECT_EQ (tools.findContent<juce::Slider> (c.tool), panel) << static_cast<int> (c.wrap);
        EXPECT_EQ (tools.findContent<juce::ComboBox> (c.tool), nullptr) << static_cast<int> (c.wrap);
    }
    EXPECT_EQ (tools.findContent<juce::Slider> (Tool::practice), nullptr) << "no window, no content";
}

TEST (ToolWindows, AWindowBeingClosedIsNoLongerFound)
{
    Fixture f;
    std::vector<bool> foundWhileGoing;
    ToolWindows tools;

    // A window that, as it goes, asks for itself as a callback of its content would.
    struct Asking final : juce::DialogWindow
    {
        // Each destructor asks the ToolWindows for its own tool, as content reacting to the
        // window's deletion would.
        Asking (ToolWindows& toolsIn, Tool toolIn, std::vector<bool>& foundIn)
            : juce::DialogWindow ("tool", juce::Colours::black, true, false), tools (toolsIn), tool (toolIn),
              found (foundIn)
        {
            setContentOwned (new juce::Slider(), false);
        }
        ~Asking() override
        {
            found.push_back (tools.find (tool) != nullptr || tools.findContent<juce::Slider> (tool) != nullptr);
        }
        ToolWindows& tools;
        Tool tool;
        std::vector<bool>& found;
    };

    for (auto tool : { Tool::toneBrowser, Tool::tuner, Tool::audio })
        tools.open (tool, [&, tool] { return new Asking (tools, tool, foundWhileGoing); });

    tools.close (Tool::toneBrowser);
    // close deletes at once, so the answer is already recorded.
    EXPECT_EQ (foundWhileGoing, std::vector<bool> { false });
    tools.closeLater (Tool::tuner);
    // closeLater deletes only after the message loop runs, hence the pump with a 3000 ms limit.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return foundWhileGoing.size() == 2; }, 3000));
    EXPECT_EQ (foundWhileGoing, (std::vector<bool> { false, false }));
    tools.closeAll();
    EXPECT_EQ (foundWhileGoing, (std::vector<bool> { false, false, false }));
}

TEST (ToolWindows, ClosesLaterOnlyTheWindowThatWasOpenWhenAsked)
{
    Fixture f;
    ToolWindows tools;

    auto* first = tools.open (Tool::controller, f.maker (Tool::controller));
    tools.closeLater (Tool::controller);
    // closeLater returns before deleting anything.
    EXPECT_EQ (tools.find (Tool::controller), first) << "the window outlives the handler that asked";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return tools.find (Tool::controller) == nullptr; }, 3000));
    EXPECT_EQ (f.closed, std::vector<Tool> { Tool::controller });

    // Closed at once and opened again before the message loop ran: the new window stays.
    tools.open (Tool::controller, f.maker (Tool::controller));
    tools.closeLater (Tool::controller);
    tools.close (Tool::controller);
    // The request posted by closeLater at 234 is still pending; the second window must survive it.
    auto* second = tools.open (Tool::controller, f.maker (Tool::controller));
    tools.closeLater (Tool::tour);
    // Messages are delivered in the order they were posted: once this one ran, so did the requests before it.
    bool delivered = false;
    // Posted after every pending closeLater request, so once it runs they have all been handled.
    juce::MessageManager::callAsync ([&delivered] { delivered = true; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return delivered; }, 3000));
    EXPECT_EQ (tools.find (Tool::controller), second);
    // Two windows went: the first one, and the one closed at once at 235.
    EXPECT_EQ (f.closed.size(), 2u);
}

} // namespace toolWindowsTest
