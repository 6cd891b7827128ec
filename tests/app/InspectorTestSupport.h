#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "WorkspaceTestSupport.h"

namespace korvane::test
{

/** A window showing a workspace on the test's display, so clicks and keys travel through a real peer. */
struct WorkspaceWindow
{
    explicit WorkspaceWindow (ombrel::MainComponent& workspace) : window ("workspace", juce::Colours::black, 0)
    {
        window.setContentNonOwned (&workspace, true);
        korvane::test::showAndAwaitFocusIn (window);
        pumpMessagesUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; }, 3000);
    }

    ~WorkspaceWindow() { window.clearContentComponent(); }

    juce::ComponentPeer& peer() { return *window.getPeer(); }

    /** A press and release of the left button (with `modifiers`) at `local`, a point of `target`. */
    void click (juce::Component& target, juce::Point<int> local, juce::ModifierKeys modifiers = {})
    {
        press (target, local, modifiers);
        release (target, local);
    }

    void click (juce::Component& target) { click (target, target.getLocalBounds().getCentre()); }

    void press (juce::Component& target, juce::Point<int> local, juce::ModifierKeys modifiers = {})
    {
        send (target, local, modifiers.withFlags (juce::ModifierKeys::leftButtonModifier));
    }

    void drag (juce::Component& target, juce::Point<int> local)
    {
        send (target, local, juce::ModifierKeys::leftButtonModifier);
    }

    void release (juce::Component& target, juce::Point<int> local) { send (target, local, {}); }

    /** A key press delivered to the component that has the keyboard focus, as the peer would deliver it. */
    void key (const juce::KeyPress& press)
    {
        juce::ModifierKeys::currentModifiers = press.getModifiers();
        peer().handleKeyPress (press);
        juce::ModifierKeys::currentModifiers = {};
    }

    void type (const juce::String& text)
    {
        for (auto c : text)
            key (juce::KeyPress (c, {}, c));
    }

    juce::DocumentWindow window;

private:
    void send (juce::Component& target, juce::Point<int> local, juce::ModifierKeys modifiers)
    {
        time += 40;
        const auto at = peer().globalToLocal (target.localPointToGlobal (local).toFloat());
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, modifiers, 0.0f, 0.0f, time);
    }

    juce::int64 time = juce::Time::currentTimeMillis();
};

/** Runs the message loop until every message posted before this call (text changes, button clicks) has been
    delivered: a marker posted now arrives after them. */
inline void settle()
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    pumpMessagesUntil ([delivered] { return *delivered; }, 5000);
}

} // namespace korvane::test
