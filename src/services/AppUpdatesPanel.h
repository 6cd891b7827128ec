#pragma once

#include "AppGuidance.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace ombrel
{
/** The content of the "What's new" dialog: the installed and latest beta, the message of the last release
    check, the release notes as a scrolling list of cards, and the buttons to check again, to open the
    download page of a newer beta and to close.

    It never downloads or installs anything: the owner feeds it states (setState) and answers its requests
    (onCheckForUpdates, onClose). Its colours are guitar-palette colours through productColour, so every
    edition gets its own shades. Message thread only. */
class AppUpdatesPanel : public juce::Component
{
public:
    /** The release cards, one after the other, in the viewport. */
    class Notes : public juce::Component
    {
    public:
        Notes();
        ~Notes() override;

        void paint (juce::Graphics& g) override;

        /** The layout of one bullet item for a list `width` wide: "• " and the item in 14 points, wrapped
            to the width less 40 (1 when the width is below 42). */
        static juce::TextLayout layout (const juce::String& item, int width);

        /** The height of one release's card in a list `width` wide: 75 and, for every item, its layout's
            height rounded up plus 16. */
        static int cardHeight (const AppReleaseNotes& release, int width);

        /** The height the list needs for its releases at `width`, before the 100 px minimum. */
        int contentHeight (int width) const;

        std::vector<AppReleaseNotes> releases; ///< in display order

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Notes)
    };

    AppUpdatesPanel();
    ~AppUpdatesPanel() override;

    /** Called by "Check again". */
    std::function<void()> onCheckForUpdates;

    /** Called by "Done". */
    std::function<void()> onClose;

    /** Opens the download link; the default browser unless a test puts its own recorder here. */
    std::function<void (const juce::URL&)> openLink = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

    /** Shows a state of the release check; it is kept for painting and for the download button. */
    void setState (const AppUpdateState& newState);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void layoutNotes();
    void download();

    Notes notes;
    juce::Viewport viewport;
    juce::TextButton checkButton { "Check again" };
    juce::TextButton downloadButton { "Download beta" };
    juce::TextButton doneButton { "Done" };
    AppUpdateState state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppUpdatesPanel)
};
} // namespace ombrel
