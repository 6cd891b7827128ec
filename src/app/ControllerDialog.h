#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "midi/ControllerPanel.h"

namespace ombrel
{

/** The free-standing window around the controller settings panel. It is not modal: the player keeps working in
    the main window while it is open. The owner deletes it; the window never deletes itself. */
class ControllerDialog : public juce::DialogWindow
{
public:
    ControllerDialog (MidiRouter& router, juce::Component* parent, MidiDeviceLists devices = MidiDeviceLists::system());
    ~ControllerDialog() override;

    void closeButtonPressed() override;
    bool escapeKeyPressed() override;

    /** The panel the window shows and owns. */
    ControllerPanel& panel() const;

    /** Set by the opener; the close button, Escape and "Done" ask it to close the window. */
    std::function<void()> onClose;

private:
    // The tour may wrap the panel in its own frame: the window's content is then no longer the panel.
    ControllerPanel* content = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerDialog)
};

} // namespace ombrel
