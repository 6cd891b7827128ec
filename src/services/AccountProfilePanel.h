#pragma once

#include "QuillbeckAccount.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace ombrel
{
/** The content of the profile dialog: the user's picture, name and handle, the level card with its EXP
    bar, and the activity history with paging.

    It never talks to the service. The owner shows a user with setIdentity, answers the panel's refresh
    requests (onRefresh) with refreshed profiles through setProfile, and opens the web profile for
    onEditProfile. Its colours are fixed, the same in every edition; the three buttons take theirs from
    the dialog's look and feel. Everything runs on the message thread. */
class AccountProfilePanel : public juce::Component
{
public:
    /** The activity list shown in the panel's viewport: one 58 px row per activity. */
    class History : public juce::Component
    {
    public:
        History();
        ~History() override;

        void paint (juce::Graphics& g) override;

        std::vector<QuillbeckAccountProgress::Activity> activities; ///< in display order
        bool loading = true;
        juce::String message;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (History)
    };

    AccountProfilePanel();
    ~AccountProfilePanel() override;

    /** Asks the owner for a refresh: an empty cursor for everything, else the page after that cursor. */
    std::function<void (const juce::String& cursor)> onRefresh;

    /** Asks the owner to open the profile page on the web. */
    std::function<void()> onEditProfile;

    /** Shows a user. Another user, or another picture path, drops the picture shown so far; another user
        also drops the progress and the rows. */
    void setIdentity (const QuillbeckAccountUser& user, const juce::Image& avatar, bool offline);

    /** Shows a refreshed profile; append is set when it answers a request for more activity. A profile of
        another user than the one shown is ignored. */
    void setProfile (const QuillbeckAccountProfile& profile, bool append);

    /** Marks a refresh as running or finished. */
    void setLoading (bool loading);

    /** The one text painter of the panel and its history: left-aligned, vertically centred, fitted on one
        line, or on two when the area is taller than 35 px. */
    static void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float fontHeight,
                      unsigned int argb, bool bold);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void paintProgress (juce::Graphics& g, const QuillbeckAccountProgress& shown) const;

    History history;
    juce::Viewport viewport;
    juce::TextButton refreshButton { "Refresh" };
    juce::TextButton editButton { "Edit profile on web" };
    juce::TextButton moreButton { "More activity" };
    QuillbeckAccountUser user;
    juce::Image avatar;
    std::optional<QuillbeckAccountProgress> progress;
    bool loading = true;
    bool offline = false;
    juce::String message;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountProfilePanel)
};
} // namespace ombrel
