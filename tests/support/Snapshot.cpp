#include "Snapshot.h"

#include "BuildPaths.h"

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
    return juce::File (build_paths::binaryDir()).getChildFile ("snapshots");
}

void showAndAwaitFocusIn (juce::Component& window)
{
    // A window hidden and shown again before the message loop ran keeps a peer that still counts itself
    // focused: the framework read the display's focus-out only when the window held the focus again, so
    // it ignored it, and then ignores the focus-in too. A new peer starts unfocused, as at a first show.
    if (! window.isVisible() && window.isOnDesktop())
    {
        const auto style = window.getPeer()->getStyleFlags();
        window.removeFromDesktop();
        window.addToDesktop (style);
    }
    window.setVisible (true);
    if (window.getPeer() == nullptr || ! window.getWantsKeyboardFocus())
        return;

    // Showing the window asked the display for the focus, and nothing has run the message loop since, so the
    // focus-in is still to be handled. Taken away now, the focus comes back to the window only through it.
    // The framework reads the display's events when its connection has new bytes; a reply the framework
    // waited for meanwhile can have pulled the focus-in into the client library's queue, where it stays
    // until the next event arrives. A title change on the window is such an event (the window hears its
    // own property changes), so each round brings the queued events in, on a busy machine too.
    juce::Component::unfocusAllComponents();
    const auto title = window.getName();
    int round = 0;
    pumpMessagesUntil ([&] {
        window.setName (++round % 2 != 0 ? title + " " : title);
        return window.hasKeyboardFocus (true);
    }, 5000);
    window.setName (title);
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
