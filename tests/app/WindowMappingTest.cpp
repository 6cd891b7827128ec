/*
 * Checks with a desktop watcher that each window reaches the screen in one mapping, already at its
 * built size. It covers the launched program's main window, then each dialog built in this
 * process, and last that a hidden window made before a shown dialog maps nothing. Mappings are
 * matched by process id. An index into the watcher's list, taken before each step, limits the
 * count to mappings recorded after it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "app/ControllerDialog.h"
#include "app/OmbrelApplication.h"
#include "midi/MidiRouter.h"
#include "panels/TunerPanel.h"
#include "services/WelcomeTour.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "LaunchSupport.h"

namespace windowMappingTest
{
using namespace korvane::test;
using Mapping = DesktopWatcher::Mapping;

// Keeps, in recorded order, the mappings of process `pid` from index `from` on; passing a list
// size taken earlier counts only what was mapped since.
std::vector<Mapping> mappingsOf (const DesktopWatcher& watcher, int pid, size_t from = 0)
{
    std::vector<Mapping> found;
    for (size_t i = from; i < watcher.mappings().size(); ++i)
        if (watcher.mappings()[i].pid == pid)
            found.push_back (watcher.mappings()[i]);
    return found;
}

/** Runs this process's message loop and reads the display's events until `window` has been mapped. */
bool awaitMapping (DesktopWatcher& watcher, unsigned long window)
{
    // True once any recorded mapping names `window`; the watcher's list grows as pollUntil reads
    // events.
    const auto mapped = [&] {
        for (const auto& m : watcher.mappings())
            if (m.window == window)
                return true;
        return false;
    };
    // Each round polls the display with a zero wait, so the message loop keeps running between
    // reads; it gives up after 5000 ms.
    return pumpMessagesUntil ([&] { return watcher.pollUntil (mapped, 0); }, 5000);
}

unsigned long handleOf (juce::Component& c)
{
    // Turns the native window pointer into the integer window id the watcher records, so the two
    // can be compared.
    return static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (c.getWindowHandle()));
}

// A player sees the window once, built: no empty window flashes in a corner of the screen before it.
TEST (WindowMapping, TheProgramShowsItsWindowOnceBuilt)
{
    // The launch needs both the built program and a display; without either the test is skipped
    // rather than failed.
    if (! korvaneBinary().existsAsFile())
        GTEST_SKIP() << "Korvane is not built";
    DesktopWatcher watcher;
    if (! watcher.isOpen())
        GTEST_SKIP() << "no X display";

    TempHome home;
    Launch launch;
    ASSERT_TRUE (launch.start());
    // Waits up to 20000 ms for the launched process's first mapping; on timeout the program's log
    // is printed with the failure.
    ASSERT_TRUE (watcher.pollUntil ([&] { return watcher.hasMapped (launch.pid); }, 20000))
        << launch.log.loadFileAsString();

    const auto shown = mappingsOf (watcher, launch.pid);
    // Exactly one mapping: a second one would be a window shown before the finished one.
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].bounds.getWidth(), 1120);
    EXPECT_EQ (shown[0].bounds.getHeight(), 800);
}

TEST (WindowMapping, DialogsShowOnceBuiltAndAHiddenWindowIsNeverMapped)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    DesktopWatcher watcher;
    if (! watcher.isOpen())
        GTEST_SKIP() << "no X display";
    const int self = static_cast<int> (::getpid());
    ombrel::MidiRouter router;
    const ombrel::MidiDeviceLists noDevices { [] { return juce::Array<juce::MidiDeviceInfo>(); },
                                              [] { return juce::Array<juce::MidiDeviceInfo>(); } };

    const std::pair<const char*, std::function<std::unique_ptr<juce::DialogWindow>()>> dialogs[] = {
        { "controllers", [&] { return std::make_unique<ombrel::ControllerDialog> (router, nullptr, noDevices); } },
        { "tuner", [] { return std::make_unique<ombrel::TunerDialog> (nullptr); } },
        { "tour", [] { return std::make_unique<ombrel::WelcomeTourDialog> (nullptr); } },
    };

    for (const auto& [name, make] : dialogs)
    {
        SCOPED_TRACE (name);
        // Taken before the dialog is built, so a mapping made while building also counts and would
        // break the single-mapping check.
        const auto from = watcher.mappings().size();
        auto dialog = make();
        // On the desktop once built (its opener gives the native window its theme), but not shown.
        ASSERT_NE (dialog->getPeer(), nullptr);
        const auto built = dialog->getBounds();
        dialog->setVisible (true);
        // Waits until the dialog's own window id appears; it must then be this process's only
        // mapping since `from`, at the size it had before showing.
        ASSERT_TRUE (awaitMapping (watcher, handleOf (*dialog)));

        const auto shown = mappingsOf (watcher, self, from);
        ASSERT_EQ (shown.size(), 1u);
        EXPECT_EQ (shown[0].window, handleOf (*dialog));
        EXPECT_EQ (shown[0].bounds.getWidth(), built.getWidth());
        EXPECT_EQ (shown[0].bounds.getHeight(), built.getHeight());
    }

    // A self-check run's window stays hidden: nothing of it is mapped before a window shown after it.
    TempHome home;
    const auto from = watcher.mappings().size();
    // Lives to the end of the test but is never shown, so any mapping of it would be recorded
    // before the tuner's.
    ombrel::OmbrelApplication::Window hidden (true, true, true);
    ombrel::TunerDialog after (nullptr);
    after.setVisible (true);
    ASSERT_TRUE (awaitMapping (watcher, handleOf (after)));
    const auto shown = mappingsOf (watcher, self, from);
    // Only the tuner's mapping since `from`: waiting for it lets the earlier events arrive, so a
    // mapping of the hidden window would raise the count to two.
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].window, handleOf (after));
}
} // namespace windowMappingTest
