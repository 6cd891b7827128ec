#include <gtest/gtest.h>

#include <gio/gio.h>

#include "platform/MotionPreference.h"
#include "platform/NativeWindowTheme.h"
#include "support/Snapshot.h"

// Last: the macros of X11's headers (None, Bool, Status...) would break any framework header after them.
#include <X11/Xlib.h>

namespace desktopPreferencesTest
{
namespace
{
struct Window final : juce::DocumentWindow
{
    Window() : juce::DocumentWindow ("theme", juce::Colours::black, juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        centreWithSize (300, 200);
    }
};

/** Counts the X errors that reach the process's handler, apart from those of one connection. */
struct ErrorCount
{
    static inline Display* excluded = nullptr;
    static inline int errors = 0, ofExcluded = 0;

    static int count (Display* display, XErrorEvent*)
    {
        ++(display == excluded ? ofExcluded : errors);
        return 0;
    }
};
} // namespace

TEST (NativeWindowTheme, DressesTheWindowEvenBeforeItShows)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Window window;
    ASSERT_NE (window.getPeer(), nullptr);
    EXPECT_FALSE (ombrel::nativeWindowHasTheme (window, juce::Colour (0xff0f1521)));

    ombrel::applyNativeWindowTheme (window, juce::Colour (0xff0f1521));

    EXPECT_EQ (ombrel::platform::nativeWindowThemeVariant (window), "dark");
    EXPECT_TRUE (ombrel::nativeWindowHasTheme (window, juce::Colour (0xff0f1521)));
    EXPECT_TRUE (ombrel::nativeWindowHasTheme (window, juce::Colour (0x800f1521))) << "alpha is not compared";
    EXPECT_FALSE (ombrel::nativeWindowHasTheme (window, juce::Colour (0xff090f0c)));

    window.setVisible (true);
    korvane::test::pumpMessagesUntil ([&] { return window.isShowing(); }, 2000);
    ombrel::applyNativeWindowTheme (window, juce::Colour (0xff090f0c));
    EXPECT_TRUE (ombrel::nativeWindowHasTheme (window, juce::Colour (0xff090f0c)));
}

TEST (NativeWindowTheme, LeavesAComponentWithoutAWindowAlone)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component loose;
    ombrel::applyNativeWindowTheme (loose, juce::Colour (0xff0f1521));
    EXPECT_FALSE (ombrel::nativeWindowHasTheme (loose, juce::Colour (0xff0f1521)));
    EXPECT_EQ (ombrel::platform::nativeWindowThemeVariant (loose), "");
}

TEST (NativeWindowTheme, AWindowThatVanishedIsNotThemedAndRaisesNoError)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Window window;
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    // A round trip on JUCE's connection: the server has created the window.
    peer->isMinimised();

    auto* other = XOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);
    ErrorCount::excluded = other;
    ErrorCount::errors = ErrorCount::ofExcluded = 0;
    const auto previous = XSetErrorHandler (&ErrorCount::count);

    // Another connection destroys the window while the peer still names it, as JUCE's own connection does when
    // a dialog closes before our requests for it were carried out.
    XDestroyWindow (other, static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle())));
    XSync (other, False);
    const auto destroyed = ErrorCount::ofExcluded == 0;

    ombrel::applyNativeWindowTheme (window, juce::Colour (0xff0f1521));
    const auto variant = ombrel::platform::nativeWindowThemeVariant (window);
    const auto themed = ombrel::nativeWindowHasTheme (window, juce::Colour (0xff0f1521));
    const auto errors = ErrorCount::errors;

    // JUCE's own requests for the window it no longer has fail as well; they must not end the test process.
    window.removeFromDesktop();
    XSetErrorHandler (previous);
    XCloseDisplay (other);

    ASSERT_TRUE (destroyed);
    EXPECT_EQ (errors, 0) << "an X error of the theme's requests reached the process's handler";
    EXPECT_EQ (variant, "");
    EXPECT_FALSE (themed);
}

TEST (ReducedMotion, FollowsTheDesktopAnimationSetting)
{
    // The in-memory settings store stands in for the desktop's; it must be chosen before the first lookup.
    ::setenv ("GSETTINGS_BACKEND", "memory", 1);
    auto* source = g_settings_schema_source_get_default();
    auto* schema = source != nullptr ? g_settings_schema_source_lookup (source, "org.gnome.desktop.interface", TRUE)
                                     : nullptr;
    if (schema == nullptr)
        GTEST_SKIP() << "the desktop interface settings schema is not installed";
    g_settings_schema_unref (schema);

    auto* settings = g_settings_new ("org.gnome.desktop.interface");
    g_settings_set_boolean (settings, "enable-animations", FALSE);
    EXPECT_TRUE (ombrel::platformPrefersReducedMotion());
    g_settings_set_boolean (settings, "enable-animations", TRUE);
    EXPECT_FALSE (ombrel::platformPrefersReducedMotion());
    g_object_unref (settings);

    EXPECT_EQ (ombrel::reducedMotionTestOverride(), -1);
}

} // namespace desktopPreferencesTest
