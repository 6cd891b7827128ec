/*
 * Shows the sound library screen and keeps it in step with a SoundContent by polling. A timer
 * calls refresh eight times a second; refresh copies the state, sets the label texts, decides
 * which buttons and the progress bar are visible, and lays the panel out again. paint draws the
 * background, logo, card and three edition tiles inside the card bounds computed by resized. The
 * buttons forward to the content object or to the open callback, and Look draws the progress text
 * in two colours split at the fill edge.
 */
#include "SoundLibraryPanel.h"

#include "ui/OmbrelAssets.h"
#include "ui/StudioLogo.h"

namespace ombrel
{
namespace
{
using Status = SoundContent::Status;

const juce::Colour lightText (0xffedf2fa);
const juce::Colour softText (0xffa8b8cc);
const juce::Colour failureText (0xffffa5a5);

// The states in which an operation runs: Cancel shows, the other buttons hide.
bool working (Status status)
{
    return status == Status::busy || status == Status::downloading || status == Status::preparing;
}

struct Tile
{
    const char* label;
    juce::uint32 colour;
};

// One tile per edition, in the order of editionPictures: guitar, bass, acoustic.
constexpr Tile tiles[3] { { "GUITAR", 0xff74adf6 }, { "BASS", 0xff60c4b0 }, { "ACOUSTIC", 0xffdfb37e } };
} // namespace

SoundLibraryPanel::SoundLibraryPanel (SoundContent& contentToShow, std::function<void()> openCallback)
    : content (contentToShow), onOpen (std::move (openCallback))
{
    // Cleared again in the destructor, before the member look-and-feel is destroyed.
    setLookAndFeel (&look);
    // One table styles all five labels; the empty texts are filled by refresh.
    const struct
    {
        juce::Label& label;
        const char* text;
        float height;
        bool bold;
        juce::Colour colour;
    } labels[] = {
        { headingLabel, "Your sound starts here.", 28.0f, true, lightText },
        { subheadingLabel, "Download your sounds, then make them your own.", 15.0f, false, softText },
        { titleLabel, "", 20.0f, true, lightText },
        { detailLabel, "", 14.0f, false, softText },
        { statusLabel, "", 14.0f, false, softText },
    };
    for (const auto& l : labels)
    {
        l.label.setText (l.text, juce::dontSendNotification);
        l.label.setFont (juce::Font (l.height, l.bold ? juce::Font::bold : juce::Font::plain));
        l.label.setColour (juce::Label::textColourId, l.colour);
        l.label.setJustificationType (juce::Justification::centred);
        l.label.setMinimumHorizontalScale (1.0f);
        addAndMakeVisible (l.label);
    }
    statusLabel.setAccessible (true);

    for (auto* button : { &downloadButton, &updateButton, &cancelButton, &openButton })
    {
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff26354a));
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffe3ebf7));
        addAndMakeVisible (button);
    }
    // Runs after the loop above so the two main buttons override the shared colours.
    for (auto* button : { &downloadButton, &openButton })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff69aaff));
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff0d1a2b));
    }
    downloadButton.setButtonText ("Download sounds");
    updateButton.setButtonText ("Check for updates");
    cancelButton.setButtonText ("Cancel");
    openButton.setButtonText ("Open Korvane");

    downloadButton.onClick = [this] { downloadClicked(); };
    // Results come back only through the state read on the next refresh.
    updateButton.onClick = [this] { content.checkForUpdates(); };
    cancelButton.onClick = [this] { content.cancel(); };
    openButton.onClick = [this] { openClicked(); };

    progressBar.setPercentageDisplay (true);
    progressBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff0e1a2b));
    progressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff64a8ff));
    addAndMakeVisible (progressBar);

    editionPictures[0] = juce::ImageCache::getFromMemory (OmbrelAssets::guitar_input_png, OmbrelAssets::guitar_input_pngSize);
    editionPictures[1] = juce::ImageCache::getFromMemory (OmbrelAssets::bass_input_png, OmbrelAssets::bass_input_pngSize);
    editionPictures[2] = juce::ImageCache::getFromMemory (OmbrelAssets::acoustic_input_png, OmbrelAssets::acoustic_input_pngSize);

    // refresh runs once here so the labels and buttons are right before the first timer tick.
    setSize (720, 580);
    refresh();
    startTimerHz (8);
}

SoundLibraryPanel::~SoundLibraryPanel()
{
    // The timer stops before the look-and-feel is detached, so no refresh runs during teardown.
    stopTimer();
    setLookAndFeel (nullptr);
}

void SoundLibraryPanel::timerCallback()
{
    refresh();
}

void SoundLibraryPanel::downloadClicked()
{
    // With no listing yet, the first click fetches it; a later click installs.
    if (state.packs.empty())
        return content.checkForUpdates();

    // An update reinstalls the installed pack wherever it sits in the listing.
    for (const auto& pack : state.packs)
        if (pack.id == state.installedPackId)
            return content.install (pack.id);
    // With nothing installed, the first listed pack; if the installed id is second in the list,
    // that one is reinstalled instead.
    content.install (state.packs.front().id);
}

void SoundLibraryPanel::openClicked()
{
    // Reads the live state rather than the copy from the last tick, so the install status is
    // current at the click.
    if (content.getState().installed && onOpen)
        onOpen();
}

void SoundLibraryPanel::refresh()
{
    state = content.getState();
    barValue = state.progress;

    const bool listed = ! state.packs.empty();
    titleLabel.setText (listed ? state.packs.front().title : juce::String ("Korvane sound library"), juce::dontSendNotification);

    juce::String detail ("Factory presets and pedal artwork");
    if (listed)
    {
        // Example: 52428800 bytes shows "50.0 MB".
        const auto megabytes = (double) state.packs.front().bytes / 1048576.0;
        if (megabytes > 0.0)
            detail << "  /  " << juce::String (megabytes, 1) << " MB";
    }
    detailLabel.setText (detail, juce::dontSendNotification);

    statusLabel.setText (state.message.isNotEmpty() ? state.message
                                                    : juce::String ("Guitar, bass and acoustic. One library, ready for your rig."),
                         juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, state.status == Status::failed ? failureText : softText);

    const bool busy = working (state.status);
    progressBar.setVisible (state.status == Status::downloading || state.status == Status::preparing);
    // A negative value puts the JUCE progress bar into its indeterminate display while the pack is
    // decoded and stored.
    if (state.status == Status::preparing)
        barValue = -1.0;

    const bool failed = state.status == Status::failed;
    const bool update = state.hasUpdate();
    // Shown when idle and either nothing is installed, the last operation failed, or a newer
    // version is listed; a ready library with no update hides it and shows Open and Check instead.
    downloadButton.setVisible (! busy && (! state.installed || failed || update));
    // No listing takes precedence: a failure before any listing shows "Find my sounds", whose
    // click fetches the listing.
    downloadButton.setButtonText (! listed ? "Find my sounds"
                                  : failed ? "Retry download"
                                  : update ? "Download new sounds"
                                           : "Download sounds");
    cancelButton.setVisible (busy);
    updateButton.setVisible (! busy && state.installed);
    openButton.setVisible (! busy && state.installed && onOpen != nullptr);

    // Visibility decides the layout, so bounds are recomputed after every refresh.
    resized();
    repaint();
}

void SoundLibraryPanel::resized()
{
    const int width = getWidth(), height = getHeight();
    // The card width is capped at 608 less 48. Example: a 720 by 580 panel gives m 608, cw 560, x
    // 80 and y 88.
    const int m = juce::jmin (width, 608);
    const int cw = m - 48;
    const int x = (width - cw) / 2;
    const int y = juce::jmax (88, (height - 500) / 2);

    headingLabel.setBounds (x, y, cw, 40);
    subheadingLabel.setBounds (x, y + 44, cw, 30);
    cardBounds = { x, y + 96, cw, 232 };
    titleLabel.setBounds (x + 20, y + 120, m - 88, 34);
    detailLabel.setBounds (cardBounds.getX() + 20, cardBounds.getY() + 61, cardBounds.getWidth() - 40, 30);
    progressBar.setBounds (cardBounds.getX() + 28, cardBounds.getBottom() - 27, cardBounds.getWidth() - 56, 14);
    statusLabel.setBounds (x, cardBounds.getBottom() + 8, cw, 40);

    const int by = cardBounds.getBottom() + 56;
    // Download and Cancel share a row; they are never both visible, since Cancel needs a busy
    // state and Download an idle one.
    downloadButton.setBounds (x + 70, by, m - 188, 44);
    cancelButton.setBounds (x + 150, by, m - 348, 42);

    if (openButton.isVisible())
    {
        if (downloadButton.isVisible())
        {
            // Example: m 608 gives two buttons of 205 with a 10 gap, the same 420 as the single
            // download button.
            const int shared = (m - 198) / 2;
            downloadButton.setBounds (x + 70, by, shared, 44);
            openButton.setBounds (downloadButton.getRight() + 10, by, shared, 44);
        }
        else
        {
            openButton.setBounds (x + 70, by, m - 188, 44);
        }
        updateButton.setBounds (x + 135, openButton.getBottom() + 8, m - 318, 34);
    }
    else
    {
        // The update button moves up into the button row when Download is hidden.
        updateButton.setBounds (x + 135, downloadButton.isVisible() ? by + 52 : by, m - 318, 34);
    }
}

void SoundLibraryPanel::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth(), height = (float) getHeight();
    g.fillAll (juce::Colour (0xff0c1420));
    // A radial gradient centred at 40% of the width on the top edge.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1a2c45), width * 0.4f, 0.0f,
                                             juce::Colour (0xff0c1420), width * 0.7f, height, true));
    g.fillAll();

    const auto logo = studioLogoArtwork();
    if (logo.isValid())
        g.drawImageWithin (logo, (getWidth() - 190) / 2, 24, 190, 48, juce::RectanglePlacement::centred);

    const auto card = cardBounds.toFloat();
    g.setColour (juce::Colour (0xff192638));
    g.fillRoundedRectangle (card, 16.0f);
    g.setColour (juce::Colour (0xff30445e));
    g.drawRoundedRectangle (card, 16.0f, 1.0f);

    // Card width less two 28 margins and two 10 gaps, split three ways: a 560 card gives tiles of
    // 161.
    const int tw = (cardBounds.getWidth() - 76) / 3;
    for (int i = 0; i < 3; ++i)
    {
        const juce::Rectangle<int> tile (cardBounds.getX() + 28 + i * (tw + 10), cardBounds.getY() + 98, tw, 100);
        const juce::Colour colour (tiles[i].colour);

        g.setColour (colour.withAlpha (0.09f));
        g.fillRoundedRectangle (tile.toFloat(), 8.0f);
        g.setColour (colour.withAlpha (0.2f));
        g.drawRoundedRectangle (tile.toFloat(), 8.0f, 1.0f);

        // Resets the opacity left by the translucent tile colour so the picture draws fully
        // opaque.
        g.setOpacity (1.0f);
        if (editionPictures[i].isValid())
            g.drawImageWithin (editionPictures[i], tile.getX() + 10, tile.getY() + 5, tw - 20, 72,
                               juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);

        g.setColour (colour.withAlpha (0.8f));
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.drawText (tiles[i].label, juce::Rectangle<int> (tile.getX(), tile.getY() + 74, tw, 22),
                    juce::Justification::centred, true);
    }
}
//==============================================================================
void SoundLibraryPanel::Look::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                               double progress, const juce::String& textToShow)
{
    // The base class draws the bar with no text, so only the two-colour text below appears.
    LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, {});
    if (textToShow.isEmpty())
        return;

    const auto empty = bar.findColour (juce::ProgressBar::backgroundColourId);
    const auto filled = bar.findColour (juce::ProgressBar::foregroundColourId);
    // Progress outside 0..1, such as the indeterminate -1, has no filled part, so all text sits on
    // the empty colour.
    const int filledWidth = progress >= 0.0 && progress <= 1.0 ? juce::roundToInt (width * progress) : 0;
    g.setFont (juce::Font ((float) height * 0.75f, juce::Font::bold));

    // Clipping to each part and drawing in a colour contrasting that part keeps the label readable
    // where the fill edge crosses it.
    const auto drawPart = [&] (juce::Rectangle<int> part, juce::Colour under) {
        const juce::Graphics::ScopedSaveState kept (g);
        g.reduceClipRegion (part);
        g.setColour (under.contrasting (1.0f));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    };
    drawPart ({ 0, 0, filledWidth, height }, filled);
    drawPart ({ filledWidth, 0, width - filledWidth, height }, empty);
}

} // namespace ombrel
