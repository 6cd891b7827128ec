#include "app/OmbrelApplication.h"

#include "platform/X11Atoms.h"

namespace ombrel
{

OmbrelApplication::Window::Window (const juce::String& title)
    : juce::DocumentWindow (title, juce::Colour (0xff101114), juce::DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    setResizable (true, true);
    auto content = std::make_unique<juce::Component>();
    content->setSize (1280, 800);
    setContentOwned (content.release(), true);
    centreWithSize (getWidth(), getHeight());
}

void OmbrelApplication::Window::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

const juce::String OmbrelApplication::getApplicationName() { return "Korvane"; }
const juce::String OmbrelApplication::getApplicationVersion() { return "0.1.0"; }

// A second copy is refused by our own per-user lock, not by JUCE's shared one.
bool OmbrelApplication::moreThanOneInstanceAllowed() { return true; }

juce::String OmbrelApplication::windowTitle() { return "Guitar Sorvel"; }

void OmbrelApplication::initialise (const juce::String&)
{
    // The command line is never interpreted.
    platform::ensureWindowManagerAtoms();
    window = std::make_unique<Window> (windowTitle());
    window->setVisible (true);
}

void OmbrelApplication::shutdown() { window.reset(); }

void OmbrelApplication::systemRequestedQuit() { quit(); }

void OmbrelApplication::anotherInstanceStarted (const juce::String&) {}

} // namespace ombrel
