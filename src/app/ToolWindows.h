#pragma once

#include <array>
#include <cstddef>
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

/** The workspace's tool windows and dialogs: at most one window per `Tool`, each owned here until it closes
    itself or is closed. A window that deletes itself (its close button, a posted close) is simply forgotten.
    Message thread only.

    The owner declares this after whatever the windows hold (the engine, the device manager, the look and
    feel), so that the windows go first when the owner goes. */
class ToolWindows final
{
public:
    /** One entry per window; `closeAll` closes them in this order. */
    enum class Tool
    {
        localLibrary,
        controller,
        midiAssignment,
        practice,
        metronome,
        liveSet,
        levelMatch,
        audio,
        savePreset,
        presetDetails,
        presetLibrary,
        profile,
        updates,
        privacy,
        tour,
        acousticLive,
        toneBrowser,
        inputSetup,
        toneAssist,
        tuner,
        count
    };

    ToolWindows() = default;
    ~ToolWindows();

    /** The open window of `tool` brought to the front; else the window `factory` makes (which may be null),
        kept as `tool`'s. A window already kept for `tool` is never replaced. */
    juce::Component* open (Tool tool, const std::function<juce::Component*()>& factory);

    /** The open window of `tool` as a `T`, or null when none is open or it is not a `T`. */
    template <typename T = juce::DialogWindow>
    T* find (Tool tool) const
    {
        return dynamic_cast<T*> (slot (tool).getComponent());
    }

    /** The first `T` shown in the open window of `tool`: its content, or the content inside whatever wraps it
        (a scrolling viewport, the tour's frame); null when none is open or it shows no `T`. */
    template <typename T>
    T* findContent (Tool tool) const
    {
        return dynamic_cast<T*> (firstInside (slot (tool).getComponent(),
                                              [] (juce::Component& c) { return dynamic_cast<T*> (&c) != nullptr; }));
    }

    /** Brings the open window of `tool` to the front; false when none is open. */
    bool bringToFront (Tool tool);

    /** Deletes the open window of `tool`, if any. It is forgotten first: nothing it calls while it goes finds it. */
    void close (Tool tool);

    /** Deletes the open window of `tool` once the message loop runs again, unless it has gone by then: for a
        window asked to close from inside one of its own handlers. It is forgotten first, as by `close`. */
    void closeLater (Tool tool);

    /** Deletes every open window, in the order of `Tool`, each forgotten first as by `close`. */
    void closeAll();

private:
    /** The first component below `root` (depth first, `root` itself excluded) that `matches`, or null. */
    static juce::Component* firstInside (juce::Component* root, const std::function<bool (juce::Component&)>& matches);

    juce::Component::SafePointer<juce::Component>& slot (Tool tool);
    const juce::Component::SafePointer<juce::Component>& slot (Tool tool) const;

    std::array<juce::Component::SafePointer<juce::Component>, static_cast<std::size_t> (Tool::count)> windows;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ToolWindows)
    JUCE_DECLARE_NON_COPYABLE (ToolWindows)
};

} // namespace ombrel
