#pragma once

#include "BoardTestSupport.h"
#include "board/PresetBar.h"
#include "support/PopupMenus.h"
#include "ui/OmbrelLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace korvane::test
{

/** A preset bar alone in a window on the desktop with the workspace's look and feel, driven through the window's peer by
    mouse and key events as the display delivers them. Every callback of the bar writes a line to `log`. */
struct BarWindow
{
    explicit BarWindow (int width = 1228, int height = 104)
    {
        content.setLookAndFeel (&lookAndFeel);
        content.setSize (width, height);
        bar = std::make_unique<ombrel::PresetBar>();
        bar->setBounds (content.getLocalBounds());
        content.addAndMakeVisible (*bar);
        listen();
        content.addToDesktop (0);
        content.setVisible (true);
        pumpMessagesUntil ([this] { return content.isShowing() && content.getPeer() != nullptr; }, 2000);
        settle();
    }

    ~BarWindow()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        waitForMenu (false);
        bar.reset();
        if (content.isOnDesktop())
            content.removeFromDesktop();
        content.setLookAndFeel (nullptr);
    }

    void listen()
    {
        using Action = ombrel::PresetBar::SlotAction;
        bar->onBankStep = [this] (int delta) { log.add ("step " + juce::String (delta)); };
        bar->onSlotSelected = [this] (int slot) { log.add ("slot " + juce::String (slot)); };
        bar->onSlotNameChanged = [this] (int slot, const juce::String& name) {
            log.add ("name " + juce::String (slot) + " [" + name + "]");
        };
        bar->onTap = [this] { log.add ("tap"); };
        bar->onTempoChanged = [this] (int bpm) { log.add ("tempo " + juce::String (bpm)); };
        bar->onControllers = [this] { log.add ("controllers"); };
        bar->onTuner = [this] { log.add ("tuner"); };
        bar->onSlotAction = [this] (int slot, Action action) {
            log.add ("action " + juce::String (slot) + " " + juce::String ((int) action));
        };
    }

    /** The log so far as one line, and a fresh log after it. */
    juce::String take()
    {
        auto text = log.joinIntoString (", ");
        log.clear();
        return text;
    }

    /** Sends one mouse event at a point of `target`. */
    void mouse (juce::Component& target, juce::Point<int> at, juce::ModifierKeys mods, juce::int64 time)
    {
        auto* peer = content.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto inPeer = peer->globalToLocal (target.localPointToGlobal (at).toFloat());
        // The framework takes the keys held (Ctrl, Shift) from the keyboard's state, not from the mouse event.
        const auto keysBefore = juce::ModifierKeys::currentModifiers;
        juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods, 0.0f, 0.0f, time);
        juce::ModifierKeys::currentModifiers = keysBefore;
    }

    /** A press and release at the centre of `target`; the press carries `mods`. */
    void click (juce::Component& target, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const auto at = target.getLocalBounds().getCentre();
        const auto time = nextEventTime();
        mouse (target, at, mods, time);
        mouse (target, at, {}, time + 10);
        settle();
    }

    /** Two left clicks close enough in time and place to make a double-click. */
    void doubleClick (juce::Component& target)
    {
        const auto at = target.getLocalBounds().getCentre();
        const auto time = nextEventTime();
        const auto left = juce::ModifierKeys::leftButtonModifier;
        mouse (target, at, left, time);
        mouse (target, at, {}, time + 10);
        mouse (target, at, left, time + 60);
        mouse (target, at, {}, time + 70);
        settle();
    }

    /** A key press delivered to the focused component, then the messages it posted. */
    void key (const juce::KeyPress& press)
    {
        if (auto* peer = content.getPeer())
            peer->handleKeyPress (press);
        settle();
    }

    void key (int code, juce::ModifierKeys mods = {}) { key (juce::KeyPress (code, mods, 0)); }

    /** Types each character as a key press. */
    void type (const juce::String& text)
    {
        if (auto* peer = content.getPeer())
            for (auto c : text)
                peer->handleKeyPress (juce::KeyPress ((int) c, {}, c));
        settle();
    }

    /** Runs the messages posted so far (text editors report Return, Escape and focus loss through them). */
    static void settle()
    {
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        pumpMessagesUntil ([done] { return *done; }, 2000);
        pumpMessagesUntil ([] { return false; }, 10);
    }

    ombrel::PresetBar::SlotButton& slotButton (int slot) { return *bar->slotButtons[(size_t) slot]; }

    juce::ScopedJuceInitialiser_GUI gui;
    ombrel::OmbrelLookAndFeel lookAndFeel;
    juce::Component content;
    std::unique_ptr<ombrel::PresetBar> bar;
    juce::StringArray log;
};

} // namespace korvane::test
