/*
 * Draws the profile dialog's content: the avatar, name and handle, a level card with its EXP bar,
 * and a scrolling activity list held by the nested History component inside a viewport. The owner
 * pushes state in through setIdentity and setProfile. setProfile goes through setIdentity, merges
 * activity rows by id and copies the loading flag and message into History, so its empty-list text
 * matches the panel. Refresh and More call setLoading(true) before firing onRefresh, with an empty
 * cursor or the stored nextCursor. resized sizes History to its rows, so the viewport scrolls only
 * when they overflow.
 */
#include "AccountProfilePanel.h"
#include "AccountHeaderButton.h"

#include <algorithm>

namespace ombrel
{
namespace
{
constexpr int panelWidth = 620, panelHeight = 566;
constexpr int margin = 28;
constexpr int rowHeight = 58;
// At the default 566 px height the viewport runs from y 332 to 78 px above the bottom: 566 - 332 -
// 78 = 156 px tall.
constexpr int viewportTop = 332, viewportBottomSpace = 78;
// At 566 px the button row starts at y 504 and ends at 540, below the viewport's bottom edge at
// 488.
constexpr int buttonRowFromBottom = 62, buttonHeight = 36;
constexpr int scrollBarThickness = 8, historyRightGap = 14;
// Shared by the track and the fill in paintProgress, so both start at the same point and have the
// same height.
constexpr int barLeft = 46, barTop = 203, barHeight = 8;

// Appends the single ellipsis character U+2026, not three dots.
juce::String ellipsised (const char* text)
{
    return juce::String (text) + juce::String::charToString (0x2026);
}

// A linear scan by id. Appending n rows to m shown ones costs about n × m comparisons.
bool containsActivity (const std::vector<QuillbeckAccountProgress::Activity>& rows, const juce::String& id)
{
    return std::any_of (rows.begin(), rows.end(), [&id] (const auto& row) { return row.id == id; });
}
} // namespace

//==============================================================================
AccountProfilePanel::History::History() = default;
AccountProfilePanel::History::~History() = default;

void AccountProfilePanel::History::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    // With no rows, one line of text replaces the list. Loading wins over a message. A non-empty
    // message gives the refresh hint, and anything else gives the placeholder.
    if (activities.empty())
    {
        const auto text = loading               ? ellipsised ("Loading activity")
                        : message.isNotEmpty() ? juce::String ("Refresh to load your activity.")
                                               : juce::String ("Your earned EXP will appear here.");
        // The area is 36 px tall, over draw's 35 px threshold, so a long text may wrap to two
        // lines.
        draw (g, text, { 0, 0, w, 36 }, 13.0f, 0xff9eb4cf, false);
        return;
    }

    for (size_t i = 0; i < activities.size(); ++i)
    {
        const auto& row = activities[i];
        // Rows are stacked every 58 px, so row 3 starts at y 174. The text columns stop 86 px
        // short of the right edge to leave room for the EXP badge.
        const auto y = rowHeight * static_cast<int> (i);
        draw (g, row.label, { 0, y, w - 86, 25 }, 13.0f, 0xffdce9f8, true);
        // Only the first ten characters of occurredAt are shown.
        draw (g, row.occurredAt.substring (0, 10), { 0, y + 24, w - 86, 18 }, 11.0f, 0xff8ca4c1, false);
        draw (g, "+" + juce::String (row.exp) + " EXP", { w - 79, y + 8, 79, 24 }, 12.0f, 0xff79dbb2, true);
        g.setColour (juce::Colour (0xff25364b));
        // The divider sits 6 px above the next row's top.
        g.drawHorizontalLine (y + 52, 0.0f, static_cast<float> (w));
    }
}

//==============================================================================
AccountProfilePanel::AccountProfilePanel()
{
    for (auto* button : { &refreshButton, &editButton, &moreButton })
        addAndMakeVisible (button);
    addAndMakeVisible (viewport);

    // Passing false keeps the viewport from deleting History, which is a member of this panel and
    // not its to free.
    viewport.setViewedComponent (&history, false);
    // Only a vertical scrollbar, and only when needed. History is always narrower than the
    // viewport.
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);

    // Refresh asks for everything with an empty cursor. It clears the panel's message, while
    // History keeps its copy until the next setProfile.
    refreshButton.onClick = [this] {
        setLoading (true);
        message.clear();
        if (onRefresh)
            onRefresh ({});
    };
    editButton.onClick = [this] {
        if (onEditProfile)
            onEditProfile();
    };
    moreButton.onClick = [this] {
        setLoading (true);
        if (onRefresh && progress.has_value())
            onRefresh (progress->nextCursor);
    };

    // Hidden until a profile arrives whose progress carries a non-empty nextCursor.
    moreButton.setVisible (false);
    setSize (panelWidth, panelHeight);
}

AccountProfilePanel::~AccountProfilePanel()
{
    // Unhooks History before the members are destroyed. Passing false again keeps the viewport
    // from deleting it.
    viewport.setViewedComponent (nullptr, false);
}

void AccountProfilePanel::setIdentity (const QuillbeckAccountUser& newUser, const juce::Image& newAvatar, bool isOffline)
{
    // A changed picture path invalidates the image shown so far, even for the same user.
    if (newUser.avatarUrl != user.avatarUrl)
        avatar = {};

    if (newUser.id != user.id)
    {
        progress.reset();
        history.activities.clear();
        avatar = {};
        // Refits History to its now empty row list, so the scroll range does not keep the old
        // user's length.
        resized(); // the history shrinks with its rows
    }

    user = newUser;
    // An invalid image is taken only when the user has no picture path, which clears it. For a
    // path with no image yet, the current picture stays, and for a new path it was already
    // dropped.
    if (newAvatar.isValid() || newUser.avatarUrl.isEmpty())
        avatar = newAvatar;

    offline = isOffline;
    history.repaint();
    repaint();
}

void AccountProfilePanel::setProfile (const QuillbeckAccountProfile& profile, bool append)
{
    // A late answer for an account that is no longer shown must not mix into this one.
    if (user.id.isNotEmpty() && profile.user.id != user.id)
        return;

    setIdentity (profile.user, profile.avatar, profile.offline);
    setLoading (false);
    // The message is replaced even when the new one is empty, which clears an earlier warning.
    message = profile.message;

    // A profile without progress keeps what was shown: a failed refresh never empties the history.
    if (profile.progress.has_value())
    {
        // A fresh refresh replaces the rows. An append keeps them and adds unseen ids in arrival
        // order. For example, shown rows a, b plus a page of b, c give a, b, c.
        if (! append)
            history.activities.clear();
        for (const auto& activity : profile.progress->activities)
            if (! containsActivity (history.activities, activity.id))
                history.activities.push_back (activity);
        // The whole progress is replaced, nextCursor included, so the next More asks for the page
        // after this one.
        progress = profile.progress;
    }

    history.loading = loading;
    // setLoading(false) above already updated History's flag; its message still has to be copied.
    history.message = message;
    history.repaint();

    moreButton.setVisible (progress.has_value() && progress->nextCursor.isNotEmpty());
    // Resizes History to the new row count so the viewport's scroll range follows it.
    resized();
    repaint();
}

void AccountProfilePanel::setLoading (bool isLoading)
{
    loading = isLoading;
    history.loading = isLoading;
    // Both request buttons are disabled while loading, so neither can start a second request until
    // the answer arrives.
    refreshButton.setEnabled (! isLoading);
    moreButton.setEnabled (! isLoading);
    refreshButton.setButtonText (isLoading ? ellipsised ("Refreshing") : juce::String ("Refresh"));
    history.repaint();
    repaint();
}

void AccountProfilePanel::draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float fontHeight,
                                unsigned int argb, bool bold)
{
    g.setColour (juce::Colour (argb));
    g.setFont (juce::Font (fontHeight, bold ? juce::Font::bold : juce::Font::plain));
    g.drawFittedText (text, area, juce::Justification::centredLeft, area.getHeight() > 35 ? 2 : 1);
}

//==============================================================================
void AccountProfilePanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    refreshButton.setBounds (margin, h - buttonRowFromBottom, 116, buttonHeight);
    editButton.setBounds (158, h - buttonRowFromBottom, 184, buttonHeight);
    // Anchored to the right edge. At 620 px it spans 454 to 592, ending at the right margin.
    moreButton.setBounds (w - 166, h - buttonRowFromBottom, 138, buttonHeight);
    viewport.setBounds (margin, viewportTop, w - 2 * margin, h - viewportTop - viewportBottomSpace);

    const auto rows = static_cast<int> (history.activities.size());
    // History is 14 px narrower than the viewport, leaving room for the 8 px scrollbar. Two rows
    // (116 px) are stretched to the 156 px viewport, while five rows (290 px) scroll.
    history.setSize (viewport.getWidth() - historyRightGap, juce::jmax (rows * rowHeight, viewport.getHeight()));
}

void AccountProfilePanel::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    g.fillAll (juce::Colour (0xff101a29));

    drawAccountAvatar (g, { 28.0f, 28.0f, 66.0f, 66.0f }, user, avatar);

    const auto handle = "@" + user.username;
    // Falls back to the @handle when the display name is empty or blank after trimming.
    draw (g, user.displayName.trim().isNotEmpty() ? user.displayName : handle, { 112, 28, w - 140, 32 }, 23.0f, 0xfff0f5ff, true);
    const auto separator = " " + juce::String::charToString (0x00b7) + " ";
    draw (g, handle + separator + (offline ? "Offline" : "Email verified"), { 112, 64, w - 140, 22 }, 13.0f, 0xff9eb4cf, false);

    g.setColour (juce::Colour (0xff19283d));
    // The level card spans y 118 to 278, and the "Activity history" heading sits between it and
    // the viewport at 332.
    g.fillRoundedRectangle (juce::Rectangle<int> (margin, 118, w - 2 * margin, 160).toFloat(), 12.0f);

    if (progress.has_value())
    {
        paintProgress (g, *progress);
    }
    else
    {
        draw (g, loading ? ellipsised ("Loading your progress") : juce::String ("Progress unavailable"), { 46, 144, w - 92, 30 },
              20.0f, 0xffedf4ff, true);
        draw (g, message.isNotEmpty() ? message : juce::String ("Your level and EXP come from your Quillbeck account."),
              { 46, 191, w - 92, 48 }, 13.0f, 0xffa7bed8, false);
    }

    draw (g, "Activity history", { margin, 298, w - 2 * margin, 24 }, 16.0f, 0xffedf4ff, true);
}

void AccountProfilePanel::paintProgress (juce::Graphics& g, const QuillbeckAccountProgress& shown) const
{
    const auto w = getWidth();
    // The track keeps a 46 px inset on both sides. At 620 px it is 528 px long, starting at x 46.
    const auto track = static_cast<float> (w - 92);

    draw (g, "LEVEL " + juce::String (shown.level), { 46, 134, 200, 20 }, 12.0f, 0xff9ac5f2, true);
    draw (g, shown.levelName, { 46, 158, w - 92, 28 }, 21.0f, 0xffedf4ff, true);
    draw (g, juce::String (shown.totalExp) + " EXP", { w - 184, 137, 136, 27 }, 19.0f, 0xff72d8b0, true);

    g.setColour (juce::Colour (0xff2e425c));
    g.fillRoundedRectangle (static_cast<float> (barLeft), static_cast<float> (barTop), track, static_cast<float> (barHeight), 4.0f);

    // The fill stays inside its track whatever percentage arrives: a value over 100 would otherwise
    // draw past the card's bar.
    const auto fill = juce::jlimit (0.0f, track, track * static_cast<float> (shown.percentToNextLevel) / 100.0f);
    // With 50 percent the fill is 264 px. With a zero or negative percentage nothing but the track
    // is drawn.
    if (fill > 0.0f)
    {
        g.setColour (juce::Colour (0xff79b9f2));
        g.fillRoundedRectangle (static_cast<float> (barLeft), static_cast<float> (barTop), fill, static_cast<float> (barHeight), 4.0f);
    }

    draw (g, juce::String (shown.expToNextLevel) + " EXP to level " + juce::String (shown.level + 1), { 46, 223, w - 92, 20 },
          13.0f, 0xffa7bed8, false);

    // Kept progress can sit beside a warning: a failed refresh leaves the card filled and shows
    // its message under it.
    if (message.isNotEmpty())
        draw (g, message, { margin, 276, w - 2 * margin, 20 }, 12.0f, 0xffffc08f, false);
}
} // namespace ombrel
