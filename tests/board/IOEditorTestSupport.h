#pragma once

#include "BoardTestSupport.h"
#include "board/IOEditor.h"
#include "model/ProductBranding.h"
#include "ui/OmbrelLookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace korvane::test
{

/** Notes every callback of a port editor, in order, as short lines ("state", "message <text>", "device in <name>",
    "channel 2", "scope global", "noise on 12", "listen off", ...), and keeps each edited State. */
struct EditorCalls
{
    explicit EditorCalls (ombrel::IOEditor& editor) { install (editor); }

    /** Sets (again) every callback of the editor to note its calls here. */
    void install (ombrel::IOEditor& editor)
    {
        editor.onScopeChanged = [this] (bool global) { add (global ? "scope global" : "scope preset"); };
        editor.onStateEdited = [this] (const ombrel::State& s) {
            states.push_back (s);
            add ("state");
        };
        editor.onDeviceChosen = [this] (bool isInput, const juce::String& name) {
            add ((isInput ? "device in " : "device out ") + name);
        };
        editor.onChannelChosen = [this] (int channel) { add ("channel " + juce::String (channel)); };
        editor.onDeviceSettings = [this] { add ("device settings"); };
        editor.onInputSetup = [this] { add ("input setup"); };
        editor.onRecord = [this] { add ("record"); };
        editor.onMessage = [this] (const juce::String& text) { add ("message " + text); };
        editor.onNoiseReductionChanged = [this] (const ombrel::NoiseReductionSettings& s) {
            add (juce::String (s.enabled ? "noise on " : "noise off ") + juce::String (s.reductionDb, 0));
        };
        editor.onLearnNoise = [this] { add ("learn"); };
        editor.onCancelNoiseLearning = [this] { add ("cancel"); };
        editor.onResetNoiseProfile = [this] { add ("reset profile"); };
        editor.onListenRemoved = [this] (bool on) { add (on ? "listen on" : "listen off"); };
    }

    void add (const juce::String& line) { log.add (line); }
    void clear()
    {
        log.clear();
        states.clear();
    }
    juce::String text() const { return log.joinIntoString (" | "); }

    juce::StringArray log;
    std::vector<ombrel::State> states;
};

/** The workspace's window background behind the editor, as the player sees it there. */
struct Backdrop : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (ombrel::productBranding (0).colours[1])); }
    void resized() override
    {
        for (auto* child : getChildren())
            child->setBounds (getLocalBounds());
    }
};

/** A port editor in a real window with the workspace's look and feel, driven by mouse, wheel and key events that
    travel through the window's peer as the display would deliver them. */
struct EditorWindow
{
    explicit EditorWindow (int width = 1228, int height = 960)
    {
        editor = std::make_unique<ombrel::IOEditor>();
        backdrop.setLookAndFeel (&lookAndFeel);
        backdrop.addAndMakeVisible (*editor);
        backdrop.setSize (width, height);
        window.setContentNonOwned (&backdrop, true);
        korvane::test::showAndAwaitFocusIn (window);
        EXPECT_TRUE (pumpMessagesUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; }, 3000));
    }

    ~EditorWindow()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessagesUntil ([] { return openMenu() == nullptr; }, 2000);
        window.clearContentComponent();
        editor.reset();
        backdrop.setLookAndFeel (nullptr);
    }

    juce::ComponentPeer& peer() { return *window.getPeer(); }

    /** A press and release at `local` in `target` (its centre when not given); `gap` ms after the last event. */
    void click (juce::Component& target, std::optional<juce::Point<int>> local = {}, juce::int64 gap = 1000)
    {
        const auto at = local.value_or (target.getLocalBounds().getCentre());
        const auto time = nextEventTime (gap);
        send (target, at, juce::ModifierKeys::leftButtonModifier, time);
        send (target, at, {}, time + 10);
    }

    /** Two clicks 60 ms apart: a double-click. */
    void doubleClick (juce::Component& target, juce::Point<int> local)
    {
        click (target, local);
        click (target, local, 60);
    }

    /** Turns the mouse wheel over `target` (negative `deltaY` scrolls down). */
    void wheel (juce::Component& target, float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        const auto at = peer().globalToLocal (target.localPointToGlobal (target.getLocalBounds().getCentre()).toFloat());
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, nextEventTime(), details);
        settle();
    }

    void key (const juce::KeyPress& press) { peer().handleKeyPress (press); }

    /** Clicks a slider's text box, types `text` over it and presses Return. */
    void typeIntoSlider (juce::Slider& slider, const juce::String& text)
    {
        for (auto* child : slider.getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
            {
                click (*box);
                auto* field = box->getCurrentTextEditor();
                ASSERT_NE (field, nullptr) << "the text box did not open for typing";
                field->selectAll();
                for (auto c : text)
                    key (juce::KeyPress ((int) c, {}, c));
                key (juce::KeyPress (juce::KeyPress::returnKey));
                EXPECT_TRUE (pumpMessagesUntil ([box] { return box->getCurrentTextEditor() == nullptr; }, 2000));
                settle();
                return;
            }
        FAIL() << "the slider has no text box";
    }

    /** Opens a combo box with a click and picks the item that reads `item` with the arrow keys and Return, as a
        player could; returns once the box has told its listeners. */
    void choose (juce::ComboBox& box, const juce::String& item)
    {
        int target = -1;
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == item)
                target = i;
        ASSERT_GE (target, 0) << "no item " << item;

        click (box);
        ASSERT_TRUE (pumpMessagesUntil ([] { return openMenu() != nullptr; }, 2000)) << "the list never opened";
        auto* menu = openMenu();

        // The open list highlights the chosen item; without one the first Down reaches the first item.
        const int current = box.getSelectedItemIndex();
        const int steps = current < 0 ? target + 1 : std::abs (target - current);
        const auto direction = current >= 0 && target < current ? juce::KeyPress::upKey : juce::KeyPress::downKey;
        for (int i = 0; i < steps; ++i)
            menu->keyPressed (juce::KeyPress (direction));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (pumpMessagesUntil ([] { return openMenu() == nullptr; }, 2000));
        settle();
    }

    /** Lets every message already posted (a box's change notice, a text field's report) arrive. */
    static void settle()
    {
        for (int round = 0; round < 3; ++round)
        {
            auto told = std::make_shared<bool> (false);
            juce::MessageManager::callAsync ([told] { *told = true; });
            pumpMessagesUntil ([told] { return *told; }, 2000);
        }
    }

    static juce::Component* openMenu()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c->getName() == "menu" && c->isVisible())
                return c;
        return nullptr;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    ombrel::OmbrelLookAndFeel lookAndFeel;
    juce::DocumentWindow window { "port editor", juce::Colours::black, 0 };
    Backdrop backdrop;
    std::unique_ptr<ombrel::IOEditor> editor;

private:
    void send (juce::Component& target, juce::Point<int> local, juce::ModifierKeys mods, juce::int64 time)
    {
        const auto at = peer().globalToLocal (target.localPointToGlobal (local).toFloat());
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, 0.0f, 0.0f, time);
    }
};

/** The devices of a machine with one interface of two inputs and two outputs, all chosen. */
inline void giveDevices (ombrel::IOEditor& editor)
{
    editor.setDevices ({ "In A", "In B" }, { "Out A", "Out B" }, "In B", "Out A", { "Input 1", "Input 2" }, 1,
                       { "Out L", "Out R" });
}

} // namespace korvane::test
