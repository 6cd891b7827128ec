#include "app/ControllerDialog.h"
#include "app/WorkspaceSupport.h"

namespace ombrel
{

ControllerDialog::ControllerDialog (MidiRouter& router, juce::Component* parent, MidiDeviceLists devices)
    : juce::DialogWindow ("quillbeck korvane / Controllers", workspace::brandingColour (1), true, false)
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    setResizeLimits (760, 700, 1280, 900);

    content = new ControllerPanel (router, std::move (devices));
    content->onClose = [this] {
        if (onClose)
            onClose();
    };
    setContentOwned (content, true);
    centreAroundComponent (parent, getWidth(), getHeight());
    // Joins the desktop once built: before that, the title bar and resizing changes would map it, empty.
    addToDesktop();
}

ControllerDialog::~ControllerDialog()
{
    // The panel's own hook points back here: it must not outlive the function it calls.
    onClose = nullptr;
    clearContentComponent();
}

void ControllerDialog::closeButtonPressed()
{
    if (onClose)
        onClose();
}

bool ControllerDialog::escapeKeyPressed()
{
    if (onClose)
        onClose();
    return true;
}

ControllerPanel& ControllerDialog::panel() const
{
    return *content;
}

} // namespace ombrel
