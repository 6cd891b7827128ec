#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

/** The Korvane application object: it owns the one main window. */
class OmbrelApplication final : public juce::JUCEApplication
{
public:
    /** The main window; its content is the workspace of the running edition. */
    class Window final : public juce::DocumentWindow
    {
    public:
        explicit Window (const juce::String& title);
        void closeButtonPressed() override;
    };

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    /** The title of the main window: the running edition's display name. */
    static juce::String windowTitle();

private:
    std::unique_ptr<Window> window;
};

} // namespace ombrel
