#pragma once

#include "board/SignalBoard.h"
#include "model/Product.h"
#include "model/State.h"
#include "platform/MotionPreference.h"
#include "support/Snapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace korvane::test
{

/** Times of the mouse events the tests send: always later than any sent before, and far apart, so that no two
    clicks make a double-click unless a test places them close on purpose. */
inline juce::int64 nextEventTime (juce::int64 gap = 1000)
{
    static juce::int64 clock = juce::Time::currentTimeMillis();
    clock += gap;
    return clock;
}

/** Notes each callback a node or card raises, in order: "select ", "bypass ", "remove ", "info ", "menu ". */
struct NodeCallLog
{
    explicit NodeCallLog (ombrel::SignalNode& node)
    {
        node.onSelect = [this] { log += "select "; };
        node.onToggleBypass = [this] { log += "bypass "; };
        node.onRemove = [this] { log += "remove "; };
        node.onInfo = [this] { log += "info "; };
        node.onMenu = [this] { log += "menu "; };
    }

    juce::String log;
};

/** Runs the scope in edition `flavor` and returns to the previous edition afterwards. */
struct BoardEdition
{
    explicit BoardEdition (int flavor) : previous (ombrel::selectedRigInstrument.exchange (flavor)) {}
    ~BoardEdition() { ombrel::selectedRigInstrument.store (previous); }
    int previous;
};

/** Forces reduced motion on (1) or off (0) for the scope. */
struct MotionOverride
{
    explicit MotionOverride (int value) : previous (ombrel::reducedMotionTestOverride())
    {
        ombrel::reducedMotionTestOverride() = value;
    }
    ~MotionOverride() { ombrel::reducedMotionTestOverride() = previous; }
    int previous;
};

/** A flat rig whose present types, in chain order, are `types`, all in lane 0. */
inline ombrel::State rigOf (std::initializer_list<int> types)
{
    ombrel::State state;
    state.present.fill (false);
    state.lane.fill (0);
    int position = 0;

    for (int type : types)
    {
        state.present[(size_t) type] = true;
        const auto at = std::find (state.order.begin(), state.order.end(), type) - state.order.begin();
        std::swap (state.order[(size_t) position], state.order[(size_t) at]);
        ++position;
    }

    return state;
}

/** A parallel rig: `pre` before the split, `a` on path A, `b` on path B, `post` after the merge. */
inline ombrel::State parallelRig (std::initializer_list<int> pre, std::initializer_list<int> a, std::initializer_list<int> b,
                                  std::initializer_list<int> post, bool splitOutputs)
{
    std::vector<int> all (pre);
    all.insert (all.end(), a);
    all.insert (all.end(), b);
    all.insert (all.end(), post);

    ombrel::State state;
    state.present.fill (false);
    state.lane.fill (0);

    for (size_t position = 0; position < all.size(); ++position)
    {
        const int type = all[position];
        state.present[(size_t) type] = true;
        const auto at = std::find (state.order.begin(), state.order.end(), type) - state.order.begin();
        std::swap (state.order[position], state.order[(size_t) at]);
    }

    for (int type : a)
        state.lane[(size_t) type] = 1;
    for (int type : b)
        state.lane[(size_t) type] = 2;
    for (int type : post)
        state.lane[(size_t) type] = 3;

    state.parallel = true;
    state.splitOutputs = splitOutputs;
    state.routeA = splitOutputs ? 1 : 0;
    state.routeB = splitOutputs ? 2 : 0;
    return state;
}

/** A signal board shown in a window on the display, so clicks travel the real way: the window's peer, the
    hit tests and the board's children. Reduced motion is forced unless asked otherwise. */
struct BoardWindow
{
    explicit BoardWindow (int width = 1280, int height = 400, int motion = 1) : motionOverride (motion)
    {
        board = std::make_unique<ombrel::SignalBoard>();
        board->setSize (width, height);
        window.setContentNonOwned (board.get(), true);
        korvane::test::showAndAwaitFocusIn (window);
        pumpMessagesUntil ([this] { return window.isShowing(); }, 2000);
    }

    ~BoardWindow()
    {
        window.clearContentComponent();
        board.reset();
        endDesktopAnimations();
    }

    /** A press and release at a point of the board, delivered through the window's peer. */
    void clickAt (juce::Point<int> inBoard, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                  juce::Point<int> releaseOffset = {})
    {
        auto* peer = window.getPeer();

        if (peer == nullptr)
            return;

        const auto screen = board->localPointToGlobal (inBoard).toFloat();
        const auto press = peer->globalToLocal (screen);
        const auto release = peer->globalToLocal (screen + releaseOffset.toFloat());
        const auto time = nextEventTime();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, press, mods, 0.0f, 0.0f, time);

        if (releaseOffset != juce::Point<int>())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, release, mods, 0.0f, 0.0f, time + 5);

        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, release, juce::ModifierKeys(), 0.0f, 0.0f,
                                time + 10);
        pumpMessagesUntil ([] { return false; }, 20);
    }

    /** A click on the centre of a component of the board (or of any of its descendants). */
    void click (juce::Component& component, juce::Point<int> offsetFromCentre = {})
    {
        clickAt (board->getLocalArea (&component, component.getLocalBounds()).getCentre() + offsetFromCentre);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    MotionOverride motionOverride;
    juce::DocumentWindow window { "board", juce::Colours::black, 0 };
    std::unique_ptr<ombrel::SignalBoard> board;
};

/** What an alert box on the desktop showed. */
struct AlertSeen
{
    juce::String title;
    juce::String message;
    juce::StringArray buttons;
};

/** Waits for an alert box on the desktop, reads it and dismisses it; an empty title when none came. */
inline AlertSeen takeAlert (int waitMs = 2000)
{
    const auto find = [] () -> juce::AlertWindow* {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
                return alert;
        return nullptr;
    };

    juce::AlertWindow* alert = nullptr;
    pumpMessagesUntil ([&] { return (alert = find()) != nullptr; }, waitMs);

    if (alert == nullptr)
        return {};

    AlertSeen seen;
    seen.title = alert->getName();
    seen.message = alert->getDescription().fromFirstOccurrenceOf (seen.title + ". ", false, false);

    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            seen.buttons.add (button->getButtonText());

    alert->exitModalState (0);
    pumpMessagesUntil ([&] { return find() == nullptr; }, 2000);
    return seen;
}

/** The ids and texts of a menu's items, separators left out. */
inline std::vector<std::pair<int, juce::String>> menuItems (const juce::PopupMenu& menu)
{
    std::vector<std::pair<int, juce::String>> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            items.emplace_back (it.getItem().itemID, it.getItem().text);

    return items;
}

/** A flat rig of 32 present types: 0..31. */
inline ombrel::State fullRig()
{
    ombrel::State state;
    state.present.fill (false);

    for (int t = 0; t < 32; ++t)
        state.present[(size_t) t] = true;

    return state;
}

/** The present slots in chain order. */
inline std::vector<int> chainSlots (const ombrel::State& state)
{
    std::vector<int> slots;

    for (int slot : state.order)
        if (slot >= 0 && slot < ombrel::effectTypeCount && state.present[(size_t) slot])
            slots.push_back (slot);

    return slots;
}

/** A saved tone that passes the library's checks: "Tone " + id, its file under /tmp/tones. */
inline ombrel::SavedTone savedToneOf (const char* id, int type, const char* file, const char* creator = "")
{
    ombrel::SavedTone tone;
    tone.id = id;
    tone.name = juce::String ("Tone ") + id;
    tone.effectId = type;
    tone.filePath = juce::String ("/tmp/tones/") + file;
    tone.originalFileName = file;
    tone.creator = creator;
    return tone;
}

/** The present slots of a lane in chain order. */
inline std::vector<int> laneSlots (const ombrel::State& state, int lane)
{
    std::vector<int> slots;

    for (int slot : state.order)
        if (slot >= 0 && slot < ombrel::effectTypeCount && state.present[(size_t) slot] && state.lane[(size_t) slot] == lane)
            slots.push_back (slot);

    return slots;
}

} // namespace korvane::test
