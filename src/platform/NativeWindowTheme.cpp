#include "platform/NativeWindowTheme.h"

#include <cstdlib>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ombrel
{
namespace
{
// The colour given to the window is kept in a property of our own: X11 has no request that reads a window's
// background pixel back.
constexpr const char* backgroundProperty = "_OMBREL_WINDOW_BACKGROUND";
constexpr const char* themeVariantProperty = "_GTK_THEME_VARIANT";

/** A connection of our own to the X server; properties and the background set through it apply to JUCE's
    windows just the same. Kept open for the process lifetime. Used from the message thread only. */
Display* display()
{
    static Display* connection = [] () -> Display* {
        if (std::getenv ("DISPLAY") == nullptr)
            return nullptr;

        return XOpenDisplay (nullptr);
    }();

    return connection;
}

/** Traps the X errors of our connection while it lives. JUCE may destroy a window on its own connection at any
    moment, and the server does not order its requests against ours: a request of ours can then name a window
    that is gone. Without a trap that error reaches the process's X error handler at our next reply, and Xlib's
    default one (in force wherever JUCE installs none) ends the process. Errors of other connections still go to
    the handler that was in force. The trap waits for the server to answer everything sent through it, so no
    error of ours can arrive after it is gone. Not reentrant; message thread only. */
class ErrorTrap
{
public:
    explicit ErrorTrap (Display* connection) : connection (connection)
    {
        trapped = this;
        previous = XSetErrorHandler (&ErrorTrap::handle);
    }

    ~ErrorTrap()
    {
        XSync (connection, False);
        XSetErrorHandler (previous);
        trapped = nullptr;
    }

    ErrorTrap (const ErrorTrap&) = delete;
    ErrorTrap& operator= (const ErrorTrap&) = delete;

    /** True once the server refused a request of ours; only requests already answered are known. */
    bool failed() const { return errors > 0; }

private:
    static int handle (Display* source, XErrorEvent* error)
    {
        if (trapped != nullptr && source == trapped->connection)
        {
            ++trapped->errors;
            return 0;
        }

        return trapped != nullptr && trapped->previous != nullptr ? trapped->previous (source, error) : 0;
    }

    static inline ErrorTrap* trapped = nullptr;
    Display* connection;
    XErrorHandler previous = nullptr;
    int errors = 0;
};

::Window nativeWindowOf (juce::Component& component)
{
    if (auto* peer = component.getPeer())
        return static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()));

    return 0;
}

unsigned long scaleToMask (juce::uint8 value, unsigned long mask)
{
    if (mask == 0)
        return 0;

    int shift = 0;
    while (((mask >> shift) & 1ul) == 0)
        ++shift;

    const auto maximum = mask >> shift;
    return ((static_cast<unsigned long> (value) * maximum + 127ul) / 255ul) << shift;
}

/** The pixel value of an opaque colour in the window's own visual. */
unsigned long pixelFor (Display* connection, ::Window window, juce::Colour colour)
{
    XWindowAttributes attributes {};

    if (XGetWindowAttributes (connection, window, &attributes) == 0 || attributes.visual == nullptr)
        return 0;

    const auto* visual = attributes.visual;
    auto pixel = scaleToMask (colour.getRed(), visual->red_mask)
               | scaleToMask (colour.getGreen(), visual->green_mask)
               | scaleToMask (colour.getBlue(), visual->blue_mask);

    // In a 32-bit visual the remaining bits are alpha; the background is opaque.
    if (attributes.depth == 32)
        pixel |= 0xffffffffUL & ~(visual->red_mask | visual->green_mask | visual->blue_mask);

    return pixel;
}

std::optional<juce::uint32> readBackground (Display* connection, ::Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const auto property = XInternAtom (connection, backgroundProperty, False);
    std::optional<juce::uint32> result;

    if (XGetWindowProperty (connection, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                            &data) == Success
        && type == XA_CARDINAL && format == 32 && count == 1 && data != nullptr)
        result = static_cast<juce::uint32> (*reinterpret_cast<unsigned long*> (data));

    if (data != nullptr)
        XFree (data);

    return result;
}

} // namespace

void applyNativeWindowTheme (juce::Component& component, juce::Colour background)
{
    auto* connection = display();
    const auto window = nativeWindowOf (component);

    if (connection == nullptr || window == 0)
        return;

    // A window that vanished meanwhile is simply not themed.
    ErrorTrap trap (connection);
    const auto utf8 = XInternAtom (connection, "UTF8_STRING", False);
    const auto variant = XInternAtom (connection, themeVariantProperty, False);
    static const char dark[] = "dark";
    XChangeProperty (connection, window, variant, utf8, 8, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (dark), 4);

    const auto opaque = background.withAlpha (1.0f);
    XSetWindowBackground (connection, window, pixelFor (connection, window, opaque));

    const unsigned long argb = opaque.getARGB();
    XChangeProperty (connection, window, XInternAtom (connection, backgroundProperty, False), XA_CARDINAL, 32,
                     PropModeReplace, reinterpret_cast<const unsigned char*> (&argb), 1);
}

bool nativeWindowHasTheme (juce::Component& component, juce::Colour background)
{
    auto* connection = display();
    const auto window = nativeWindowOf (component);

    if (connection == nullptr || window == 0 || platform::nativeWindowThemeVariant (component) != "dark")
        return false;

    ErrorTrap trap (connection);
    const auto stored = readBackground (connection, window);

    if (! stored || trap.failed())
        return false;

    const juce::Colour applied (*stored);
    const auto close = [] (juce::uint8 a, juce::uint8 b) { return std::abs (int (a) - int (b)) / 255.0 < 0.002; };
    return close (applied.getRed(), background.getRed()) && close (applied.getGreen(), background.getGreen())
        && close (applied.getBlue(), background.getBlue());
}

juce::String platform::nativeWindowThemeVariant (juce::Component& component)
{
    auto* connection = display();
    const auto window = nativeWindowOf (component);

    if (connection == nullptr || window == 0)
        return {};

    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    juce::String result;
    ErrorTrap trap (connection);

    if (XGetWindowProperty (connection, window, XInternAtom (connection, themeVariantProperty, False), 0, 64, False,
                            AnyPropertyType, &type, &format, &count, &after, &data) == Success
        && format == 8 && data != nullptr)
        result = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (count));

    if (data != nullptr)
        XFree (data);

    return trap.failed() ? juce::String() : result;
}

} // namespace ombrel
