#include "app/OmbrelApplication.h"
#include "platform/WebViewData.h"

namespace juce
{
// The web view's child entry point, in the framework's web view module.
int juce_gtkWebkitMain (int argc, const char* argv[]);
} // namespace juce

JUCE_CREATE_APPLICATION_DEFINE (ombrel::OmbrelApplication)

// The framework runs its web view in a new start of this binary. That start goes straight to the web
// view, its data and cache folders pointed into the sign-in page's own folder first, so the web engine
// writes nothing into the folders the user's other programs share. (The framework's own entry point
// would only recognise the child when the web view module is part of its own library, which it is not.)
int main (int argc, char* argv[])
{
    const auto arguments = const_cast<const char**> (argv);
    if (ombrel::platform::isWebViewChild (argc, arguments))
        return ombrel::platform::confineWebViewChild() ? juce::juce_gtkWebkitMain (argc, arguments) : 1;

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, arguments);
}
