#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/Snapshot.h"
#include "ui/OmbrelLookAndFeel.h"
#include "ui/UiTestSupport.h"

namespace korvane::test
{

/** A panel shown in its own real window on the display, with the workspace's look and feel, driven by
    mouse and key events delivered through the window's peer as the display would deliver them. */
class OnScreen
{
public:
    explicit OnScreen (juce::Component& c) : component (c)
    {
        component.setLookAndFeel (&lookAndFeel);
        component.addToDesktop (juce::ComponentPeer::windowHasDropShadow);
        component.setVisible (true);
        EXPECT_TRUE (pumpMessagesUntil ([this] { return component.isShowing(); }, 2000)) << "the window never showed";
    }

    ~OnScreen()
    {
        if (component.isOnDesktop())
            component.removeFromDesktop();
        component.setLookAndFeel (nullptr);
    }

    static void press (juce::Component& target, juce::Point<float> local)
    {
        send (target, local, juce::ModifierKeys::leftButtonModifier);
    }

    static void dragTo (juce::Component& target, juce::Point<float> local)
    {
        send (target, local, juce::ModifierKeys::leftButtonModifier);
    }

    static void release (juce::Component& target, juce::Point<float> local) { send (target, local, {}); }

    /** A full click at `local` (the centre when not given). */
    static void click (juce::Component& target, std::optional<juce::Point<float>> local = {})
    {
        const auto at = local.value_or (target.getLocalBounds().getCentre().toFloat());
        press (target, at);
        release (target, at);
    }

    /** Types `text` into the focused component of `target`'s window, then Return. */
    static void type (juce::Component& target, const juce::String& text)
    {
        auto* peer = target.getPeer();
        for (auto c : text)
            peer->handleKeyPress (juce::KeyPress ((int) c, {}, c));
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    }

    /** Clicks a text field, selects its text and types `text` over it; returns once the field has told
        its listeners (it does so through a posted message). */
    static void typeInto (juce::TextEditor& field, const juce::String& text)
    {
        click (field);
        field.selectAll();
        key (field, juce::KeyPress (juce::KeyPress::backspaceKey));
        type (field, text);
        auto told = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([told] { *told = true; });
        EXPECT_TRUE (pumpMessagesUntil ([told] { return *told; }, 2000)) << "the field never told its listeners";
    }

    /** Clicks (twice for a double click) a list box's row, scrolled into view first. */
    static void clickRow (juce::ListBox& list, int row, bool twice = false)
    {
        list.scrollToEnsureRowIsOnscreen (row);
        const auto at = list.getRowPosition (row, true).getCentre().toFloat();
        click (list, at);
        if (twice)
            click (list, at);
    }

    /** Clicks an editable combo box's text, types `text` over it and waits until the box takes it. */
    static void typeIntoCombo (juce::ComboBox& box, const juce::String& text)
    {
        for (auto* child : box.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                click (*label);
                if (auto* editor = label->getCurrentTextEditor())
                {
                    editor->selectAll();
                    type (box, text);
                    EXPECT_TRUE (pumpMessagesUntil ([label] { return label->getCurrentTextEditor() == nullptr; }, 2000))
                        << "the box never took the text";
                }
                return;
            }
    }

    static void key (juce::Component& target, const juce::KeyPress& key) { target.getPeer()->handleKeyPress (key); }

    /** Clicks a slider's text box and types a value into it. */
    static void typeIntoSlider (juce::Slider& slider, const juce::String& text)
    {
        for (auto* child : slider.getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
            {
                click (*box);
                if (auto* editor = box->getCurrentTextEditor())
                {
                    editor->selectAll();
                    type (slider, text);
                    // The editor reports Return through a posted message.
                    pumpMessagesUntil ([box] { return box->getCurrentTextEditor() == nullptr; }, 2000);
                }
                return;
            }
    }

    juce::Component& component;
    ombrel::OmbrelLookAndFeel lookAndFeel;

private:
    static void send (juce::Component& target, juce::Point<float> local, juce::ModifierKeys mods)
    {
        static juce::uint32 time = juce::Time::getMillisecondCounter();
        time += 20;
        auto* peer = target.getPeer();
        const auto inPeer = peer->getComponent().getLocalPoint (&target, local);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods, 0.0f, 0.0f, time);
    }
};

/** The alert window on the desktop, if one is showing. */
inline juce::AlertWindow* findAlert()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            return alert;
    return nullptr;
}

/** The button of `parent` (searched deeply) that reads `text`. */
inline juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* found = findButton (*child, text))
            return found;
    }
    return nullptr;
}

/** Writes a snapshot of `component` into the snapshot folder and returns the image. */
inline juce::Image snapshot (juce::Component& component, const juce::String& name)
{
    return snapshotToPng (component, snapshotFolder().getChildFile (name + ".png"));
}

} // namespace korvane::test
