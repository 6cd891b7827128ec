#include "app/OmbrelApplication.h"
#include "platform/WebViewData.h"
#include "tone3000/Tone3000Panel.h"

JUCE_CREATE_APPLICATION_DEFINE (ombrel::OmbrelApplication)

// The framework runs its web view in a new start of this binary, which goes straight to the web view.
// (The framework's own entry point would only recognise that start when the web view module is part
// of its own library, which it is not.)
int main (int argc, char* argv[])
{
    const auto arguments = const_cast<const char**> (argv);
    if (ombrel::platform::isWebViewChild (argc, arguments))
        return ombrel::Tone3000Panel::EmbeddedBrowser::runChildProcess (argc, arguments);

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, arguments);
}
