#include "Snapshot.h"

namespace korvane::test
{

juce::Image snapshotToPng (juce::Component& component, const juce::File& png)
{
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    png.getParentDirectory().createDirectory();
    png.deleteFile();
    juce::FileOutputStream out (png);
    if (! out.openedOk())
        return {};
    juce::PNGImageFormat format;
    if (! format.writeImageToStream (image, out))
        return {};
    return image;
}

juce::File snapshotFolder()
{
    if (const char* overridden = std::getenv ("KORVANE_SNAPSHOTS"))
        return juce::File (overridden);
#ifdef KORVANE_BINARY_DIR
    return juce::File (KORVANE_BINARY_DIR).getChildFile ("snapshots");
#else
    return juce::File::getCurrentWorkingDirectory().getChildFile ("snapshots");
#endif
}

void showAndAwaitFocusIn (juce::Component& window)
{
    window.setVisible (true);
    if (window.getPeer() == nullptr || ! window.getWantsKeyboardFocus())
        return;

    // Showing the window asked the display for the focus, and nothing has run the message loop since, so the
    // focus-in is still to be handled. Taken away now, the focus comes back to the window only through it;
    // a painted frame brings the display's events in.
    juce::Component::unfocusAllComponents();
    pumpMessagesUntil ([&] {
        window.repaint();
        return window.hasKeyboardFocus (true);
    }, 5000);
}

void endDesktopAnimations()
{
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false);
}

bool pumpMessagesUntil (const std::function<bool()>& done, int ms)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

} // namespace korvane::test
