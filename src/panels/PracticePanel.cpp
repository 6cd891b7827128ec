/*
 * Builds the practice panel: a header with three tab buttons, three pages (backing track, session
 * looper and record), and a metronome strip that stays visible below them. Every page component is
 * added hidden, and showPage() shows only the components of one page. pageComponents() is the one
 * list that both the page builders and showPage() use, so a new page control must be listed there.
 * resized() lays out the header and the strip, then only the visible page, and keeps the card
 * rectangles that paint() draws. Construction installs default clock, folder and file chooser
 * hooks, starts a 100 ms timer and calls update() once.
 */
#include "panels/PracticePanel.h"

#include "engine/Engine.h"
#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

// Construction, layout and painting; the control handlers and the refresh are in PracticePanelActions.cpp.

namespace ombrel
{
namespace
{
constexpr std::uint32_t textColour = 0xfff0f2f9;
constexpr std::uint32_t mutedColour = 0xff9eacc2;
constexpr int margin = 24;
constexpr int pageInset = 20;
// Fixed height of the metronome strip card at the bottom; the page card takes what is left above
// it.
constexpr int stripHeight = 66;
constexpr int gap = 8;

// Horizontal slider with a 76 by 28 text box on the right, plus its range, step, unit suffix and
// accessibility title.
void linearSlider (juce::Slider& slider, double min, double max, double step, const char* suffix, const char* title)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 76, 28);
    slider.setRange (min, max, step);
    slider.setTextValueSuffix (suffix);
    slider.setTitle (title);
}

// Overrides the text colour that label() set, so it only has an effect when it runs after the
// labels are built.
void muted (std::initializer_list<juce::Label*> labels)
{
    for (auto* l : labels)
        l->setColour (juce::Label::textColourId, productColour (mutedColour));
}
} // namespace

// Only styles the label; each builder adds it to the panel itself, visible or hidden.
void PracticePanel::label (juce::Label& l, const juce::String& text, float size, bool bold)
{
    l.setText (text, juce::dontSendNotification);
    l.setFont (interfaceFont (size, bold));
    l.setColour (juce::Label::textColourId, productColour (textColour));
    l.setBorderSize ({});
}

// The outline is shrunk by 1 px around the centre so the 1 px line falls inside the fill. The
// max() keeps the size from going negative for an empty card, such as the record cards before they
// are laid out.
void PracticePanel::drawCard (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour)
{
    const auto box = area.toFloat();
    g.setColour (colour);
    g.fillRoundedRectangle (box, 12.0f);
    g.setColour (productColour (0xff303746).withAlpha (0.7f));
    g.drawRoundedRectangle (box.withSizeKeepingCentre (std::max (box.getWidth() - 1.0f, 0.0f),
                                                       std::max (box.getHeight() - 1.0f, 0.0f)),
                            12.0f, 1.0f);
}

PracticePanel::PracticePanel (Engine& e, bool looperFootMode) : engine (e)
{
    // Millisecond counter used to time the speed slider's delay.
    clock = [] { return juce::Time::getMillisecondCounter(); };
    revealFolder = [] (const juce::File& folder) { folder.revealToUser(); };
    // launchAsync needs the chooser to stay alive until its callback, so it is kept in a member,
    // and each launch replaces it.
    chooseTrack = [this] (std::function<void (const juce::File&)> completion) {
        chooser = std::make_unique<juce::FileChooser> ("Open a backing track", juce::File(),
                                                       "*.wav;*.aiff;*.aif;*.flac;*.mp3;*.ogg", true);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [completion] (const juce::FileChooser& fc) { completion (fc.getResult()); });
    };

    // The builders come before muted(), because label() sets the normal text colour that muted()
    // then overrides.
    buildHeader();
    buildBackingPage();
    buildLooperPage();
    buildRecordPage();
    buildStrip (looperFootMode);

    muted ({ &header.subtitle, &backing.hint, &backing.time, &backing.speedLabel, &backing.volumeLabel, &looper.status,
             &looper.description, &looper.footHint, &looper.volumeLabel, &recorder.description, &recorder.status,
             &recorder.inputText, &recorder.outputText, &recorder.takeLabel, &strip.levelLabel });

    setSize (960, 660);
    // showPage() lays out and shows the first page before the timer starts and before the first
    // update().
    showPage (0);
    startTimer (100);
    update();
}

PracticePanel::~PracticePanel()
{
    // The timer is stopped before the members are destroyed, and the chooser is dropped along with
    // any dialog it still has open.
    stopTimer();
    chooser.reset();
}

void PracticePanel::buildHeader()
{
    label (header.title, "Practice", 26.0f, true);
    label (header.subtitle, "Find your part. Build your take.", 14.0f, false);
    addAndMakeVisible (header.title);
    addAndMakeVisible (header.subtitle);

    // The entries match header.tabs by index, and each index is also the page that the tab shows.
    const char* texts[] { "Backing track", "Session looper", "Record" };
    const char* titles[] { "Backing track practice", "Session looper", "Record original input and rig output" };
    for (int i = 0; i < 3; ++i)
    {
        auto& tab = header.tabs[i];
        tab.setButtonText (texts[i]);
        tab.setTitle (titles[i]);
        // Clicking flips the tab's own state, but showPage() then resets every tab, so clicking
        // the active tab leaves it on rather than turning it off.
        tab.setClickingTogglesState (true);
        tab.onClick = [this, i] { showPage (i); };
        addAndMakeVisible (tab);
    }
}

void PracticePanel::buildBackingPage()
{
    auto& b = backing;
    label (b.track, "Open a backing track", 17.0f, true);
    label (b.time, "0:00 / 0:00", 13.0f, false);
    b.time.setJustificationType (juce::Justification::centredRight);
    // The time label lies over the waveform, so it lets clicks pass through to the waveform.
    b.time.setInterceptsMouseClicks (false, false);
    label (b.speedLabel, "Speed / pitch preserved", 13.0f, false);
    label (b.volumeLabel, "Backing volume", 13.0f, false);
    label (b.hint, {}, 13.0f, false);

    b.play.primary = true;
    b.open.onClick = [this] { openTrack(); };
    b.play.onClick = [this] { togglePlay(); };
    b.stop.onClick = [this] { stopPlayback(); };
    b.setA.onClick = [this] { setA(); };
    b.setB.onClick = [this] { setB(); };
    b.reset.onClick = [this] { resetAB(); };
    // The loop toggle starts from the player's atomic and writes each click straight back to it.
    b.loop.setToggleState (engine.practicePlayer.loopEnabled.load(), juce::dontSendNotification);
    b.loop.onClick = [this] { engine.practicePlayer.loopEnabled = backing.loop.getToggleState(); };

    b.position.setSliderStyle (juce::Slider::LinearHorizontal);
    b.position.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    b.position.setRange (0.0, 1.0, 0.01);
    b.position.setTitle ("Backing playback position");
    // A drag seeks only when it ends; a click or a typed value seeks at once.
    b.position.onValueChange = [this] {
        // While the mouse button is held, value changes only move the slider; seeking happens at
        // the drag's end.
        if (! backing.position.isMouseButtonDown())
            seek (backing.position.getValue());
    };
    b.position.onDragEnd = [this] { seek (backing.position.getValue()); };

    const auto info = engine.practicePlayer.info();
    linearSlider (b.speed, 50.0, 150.0, 5.0, " %", "Backing tempo, pitch preserved");
    // The engine's speed factor is shown as a percentage: 1.0 appears as 100 %.
    b.speed.setValue (info.speed * 100.0, juce::dontSendNotification);
    b.speed.onValueChange = [this] {
        // Each change only sets a deadline 350 ms ahead, and a later change pushes it further out;
        // the speed itself is not written here. The max() keeps the deadline from being 0 when the
        // counter wraps, for example when clock() returns 2^32 - 350.
        pendingSpeedAt = std::max<std::uint32_t> (clock() + 350u, 1u);
    };
    linearSlider (b.volume, -48.0, 0.0, 1.0, " dB", "Backing volume");
    b.volume.setValue (engine.practicePlayer.levelDb.load(), juce::dontSendNotification);
    b.volume.onValueChange = [this] { engine.practicePlayer.levelDb = (float) backing.volume.getValue(); };

    // A seek from the waveform goes through the slider with a synchronous notification, so it
    // seeks at once, just like a click.
    b.waveform.onSeek = [this] (double seconds) { backing.position.setValue (seconds, juce::sendNotificationSync); };

    // Added hidden; showPage() decides which page becomes visible.
    for (juce::Component* c : pageComponents (0))
        addChildComponent (c);
}

void PracticePanel::buildLooperPage()
{
    auto& l = looper;
    label (l.heading, "Session looper", 21.0f, true);
    label (l.status, "Ready for your first phrase", 14.0f, false);
    label (l.time, "0:00.0", 42.0f, true);
    l.time.setJustificationType (juce::Justification::centred);
    label (l.description, "Loop your rig output for up to 60 seconds. Audio stays in this session.", 13.0f, false);
    l.description.setJustificationType (juce::Justification::topLeft);
    label (l.volumeLabel, "Loop playback volume", 13.0f, false);
    label (l.footHint, "A  Record / finish       B  Play / overdub       C  Stop       Hold Tuner  Clear", 13.0f, false);
    l.footHint.setJustificationType (juce::Justification::topLeft);

    // The primary record button is always drawn in the accent colours.
    l.record.primary = true;
    l.record.onClick = [this] { looperRecord(); };
    l.play.onClick = [this] {
        sendLooper (SessionLooper::play);
        usage ("looper_play");
    };
    l.overdub.onClick = [this] { sendLooper (SessionLooper::overdub); };
    l.stop.onClick = [this] { sendLooper (SessionLooper::stop); };
    l.clear.onClick = [this] {
        // Clearing the loop first asks for confirmation through confirmLoop().
        confirmLoop ("Clear this loop?", "The current session loop will be removed.", SessionLooper::clear);
    };

    linearSlider (l.volume, -48.0, 0.0, 1.0, " dB", "Session loop playback volume");
    l.volume.setValue (engine.looper.levelDb.load(), juce::dontSendNotification);
    l.volume.onValueChange = [this] { engine.looper.levelDb = (float) looper.volume.getValue(); };

    l.footMode.setTooltip ("Preset A: record / finish. Preset B: play / overdub. Preset C: stop. Tuner hold: clear. "
                           "Tap tempo stays available.");
    // The panel only reports the new foot mode; with no callback installed, the toggle changes
    // nothing else.
    l.footMode.onClick = [this] {
        if (onLooperFootModeChanged)
            onLooperFootModeChanged (looper.footMode.getToggleState());
    };

    for (juce::Component* c : pageComponents (1))
        addChildComponent (c);
}

void PracticePanel::buildRecordPage()
{
    auto& r = recorder;
    label (r.heading, "One performance. Two recordings.", 21.0f, true);
    label (r.description, "Backing audio and the click stay out of both files. Your preset is saved with the take.",
           14.0f, false);
    r.description.setJustificationType (juce::Justification::topLeft);
    label (r.inputTitle, "Original input", 19.0f, true);
    label (r.inputText, "Clean mono DI\nBefore your rig and effects", 14.0f, false);
    r.inputText.setJustificationType (juce::Justification::topLeft);
    label (r.outputTitle, "Rig output", 19.0f, true);
    label (r.outputText, "Processed stereo WAV\nThe sound you built", 14.0f, false);
    r.outputText.setJustificationType (juce::Justification::topLeft);
    label (r.takeLabel, "Take length", 13.0f, false);
    label (r.status, "Ready to record", 14.0f, false);

    // Item ids are the take lengths in seconds, so the selected id is the length itself; 60
    // seconds is selected at the start.
    for (int seconds : { 8, 20, 60, 120 })
        r.take.addItem (juce::String (seconds) + " seconds", seconds);
    r.take.setSelectedId (60, juce::dontSendNotification);
    r.take.setTitle ("Recording take length");

    r.record.primary = true;
    r.record.onClick = [this] { recordPressed(); };
    r.show.onClick = [this] { showRecordings(); };

    for (juce::Component* c : pageComponents (2))
        addChildComponent (c);
}

void PracticePanel::buildStrip (bool looperFootMode)
{
    // Set from the constructor argument without notification, so construction never calls
    // onLooperFootModeChanged.
    looper.footMode.setToggleState (looperFootMode, juce::dontSendNotification);

    auto& s = strip;
    s.enabled.setTooltip ("Follows the rig BPM. The first beat is accented. Backing tempo changes do not change the "
                          "click tempo.");
    s.enabled.onClick = [this] {
        engine.metronomeEnabled = strip.enabled.getToggleState();
        usage ("metronome_toggle");
    };

    s.tempo.setSliderStyle (juce::Slider::IncDecButtons);
    s.tempo.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 66, 32);
    s.tempo.setRange (30.0, 240.0, 1.0);
    s.tempo.setNumDecimalPlacesToDisplay (0);
    s.tempo.setTextValueSuffix (" bpm");
    s.tempo.setTitle ("Practice metronome tempo");
    // Tempo changes go to onTempoChanged instead of straight to the engine, and are dropped when
    // no callback is installed.
    s.tempo.setValue (engine.state().bpm, juce::dontSendNotification);
    s.tempo.onValueChange = [this] {
        if (onTempoChanged)
            onTempoChanged ((float) strip.tempo.getValue());
    };

    s.beats.addItem ("1 beat", 1);
    for (int beats = 2; beats <= 12; ++beats)
        s.beats.addItem (juce::String (beats) + " beats", beats);
    s.beats.setTitle ("Metronome beats per bar");
    // The strip writes the same engine metronome atomics that the metronome dialog writes.
    s.beats.onChange = [this] { engine.metronomeBeatsPerBar = strip.beats.getSelectedId(); };

    label (s.levelLabel, "Level", 13.0f, false);
    linearSlider (s.level, -48.0, -6.0, 1.0, " dB", "Metronome volume");
    s.level.onValueChange = [this] { engine.metronomeLevelDb = (float) strip.level.getValue(); };

    // The starting values are set without notification after the handlers are installed, so
    // building the strip writes nothing.
    s.enabled.setToggleState (engine.metronomeEnabled.load(), juce::dontSendNotification);
    s.beats.setSelectedId (engine.metronomeBeatsPerBar.load(), juce::dontSendNotification);
    s.level.setValue (engine.metronomeLevelDb.load(), juce::dontSendNotification);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &s.enabled, &s.tempo, &s.beats, &s.levelLabel, &s.level })
        addAndMakeVisible (c);
}

// Any index other than 0 or 1 answers the record page's components.
std::vector<juce::Component*> PracticePanel::pageComponents (int pageIndex)
{
    switch (pageIndex)
    {
        case 0:
        {
            auto& b = backing;
            return { &b.track, &b.open, &b.waveform, &b.time, &b.position, &b.play, &b.stop, &b.setA, &b.setB,
                     &b.reset, &b.loop, &b.speedLabel, &b.speed, &b.volumeLabel, &b.volume, &b.hint };
        }
        case 1:
        {
            auto& l = looper;
            return { &l.heading, &l.status, &l.time, &l.description, &l.record, &l.play, &l.overdub, &l.stop,
                     &l.clear, &l.volumeLabel, &l.volume, &l.footMode, &l.footHint };
        }
        default:
        {
            auto& r = recorder;
            return { &r.heading, &r.description, &r.inputTitle, &r.inputText, &r.outputTitle, &r.outputText,
                     &r.takeLabel, &r.take, &r.record, &r.show, &r.status };
        }
    }
}

void PracticePanel::showPage (int newPage)
{
    // Out-of-range pages are clamped: showPage(5) shows page 2, and showPage(-1) shows page 0.
    page = juce::jlimit (0, 2, newPage);
    for (int i = 0; i < 3; ++i)
    {
        header.tabs[i].setToggleState (i == page, juce::dontSendNotification);
        for (auto* c : pageComponents (i))
            c->setVisible (i == page);
    }
    // The layout depends on the page, so the new page is laid out and painted again.
    resized();
    repaint();
}

void PracticePanel::paint (juce::Graphics& g)
{
    g.fillAll (productColour (0xff0e111a));
    drawCard (g, pageCard, productColour (0xff191e2a));
    drawCard (g, stripCard, productColour (0xff0f1521));

    if (page == 2)
    {
        // Each record card gets a 3 px accent bar at its left edge, starting 16 px below its top
        // and ending 16 px above its bottom. The max() keeps the bar from getting a negative
        // height on cards shorter than 32 px.
        const std::pair<juce::Rectangle<int>, std::uint32_t> cards[] { { inputCard, 0xff65a9ff },
                                                                        { outputCard, 0xffac86ff } };
        for (const auto& [card, accent] : cards)
        {
            drawCard (g, card, productColour (0xff0f1521));
            g.setColour (productColour (accent));
            g.fillRoundedRectangle ((float) card.getX(), (float) card.getY() + 16.0f, 3.0f,
                                    (float) std::max (card.getHeight() - 32, 0), 1.5f);
        }
    }
    else if (page == 1)
    {
        const auto area = looper.time.getBounds().toFloat();
        // A faint circle behind the looper time, at most 90 px across, centred on the time label.
        const auto diameter = std::min (area.getHeight(), 90.0f);
        g.setColour (productColour (0xff65a9ff).withAlpha (0.06f));
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (area.getCentre()));
    }
}

void PracticePanel::resized()
{
    auto area = getLocalBounds().reduced (margin);
    header.title.setBounds (area.removeFromTop (34));
    header.subtitle.setBounds (area.removeFromTop (25));
    area.removeFromTop (14);
    auto tabs = area.removeFromTop (38);
    // Three equal tabs with two gaps between them: a width of 912 gives (912 - 16) / 3 = 298 px
    // per tab.
    const auto tabWidth = (tabs.getWidth() - 2 * gap) / 3;
    for (auto& tab : header.tabs)
    {
        tab.setBounds (tabs.removeFromLeft (tabWidth));
        tabs.removeFromLeft (gap);
    }
    area.removeFromTop (16);

    // The strip is taken from the bottom first, and the page card keeps the rest after a 12 px
    // gap.
    stripCard = area.removeFromBottom (stripHeight);
    area.removeFromBottom (12);
    pageCard = area;
    layoutStrip (stripCard);

    const auto inner = pageCard.reduced (pageInset);
    // The record cards are reset so that only layoutRecord() gives them a size; paint() draws them
    // only on page 2.
    inputCard = outputCard = {};
    if (page == 0)
        layoutBacking (inner);
    else if (page == 1)
        layoutLooper (inner);
    else
        layoutRecord (inner);
}

void PracticePanel::layoutBacking (juce::Rectangle<int> area)
{
    auto& b = backing;
    auto top = area.removeFromTop (36);
    b.open.setBounds (top.removeFromRight (138));
    top.removeFromRight (12);
    b.track.setBounds (top);
    area.removeFromTop (gap);

    // The waveform takes everything but 180 px once the area is at least 259 px tall, and 78 px
    // otherwise. For example, 300 px gives 120, while 258 gives 78.
    const auto waveHeight = area.getHeight() >= 259 ? area.getHeight() - 180 : 78;
    b.waveform.setBounds (area.removeFromTop (waveHeight));
    // The time label sits in a 170 by 24 px corner at the waveform's bottom right, moved 14 px
    // left and 2 px up. toFront() keeps it above the waveform.
    b.time.setBounds (b.waveform.getBounds().removeFromBottom (24).removeFromRight (170).translated (-14, -2));
    b.time.toFront (false);

    area.removeFromTop (6);
    b.position.setBounds (area.removeFromTop (22));
    area.removeFromTop (gap);
    auto transport = area.removeFromTop (38);
    b.play.setBounds (transport.removeFromLeft (90));
    transport.removeFromLeft (gap);
    b.stop.setBounds (transport.removeFromLeft (68));
    transport.removeFromLeft (gap);
    // Play and Stop are placed from the left, and Loop, Reset, B and A from the right; whatever
    // width remains between them stays empty.
    b.loop.setBounds (transport.removeFromRight (110));
    transport.removeFromRight (gap);
    // Wide enough for its label in the interface typeface.
    b.reset.setBounds (transport.removeFromRight (98));
    transport.removeFromRight (gap);
    b.setB.setBounds (transport.removeFromRight (68));
    transport.removeFromRight (gap);
    b.setA.setBounds (transport.removeFromRight (68));

    area.removeFromTop (12);
    auto rows = area.removeFromTop (46);
    // Two equal columns with a 24 px gap: speed on the left and volume on the right.
    auto left = rows.removeFromLeft ((rows.getWidth() - 24) / 2);
    rows.removeFromLeft (24);
    b.speedLabel.setBounds (left.removeFromTop (18));
    b.speed.setBounds (left);
    b.volumeLabel.setBounds (rows.removeFromTop (18));
    b.volume.setBounds (rows);
    area.removeFromTop (gap);
    b.hint.setBounds (area);
}

void PracticePanel::layoutLooper (juce::Rectangle<int> area)
{
    auto& l = looper;
    l.heading.setBounds (area.removeFromTop (30));
    l.status.setBounds (area.removeFromTop (24));
    // The looper page is laid out upward from the bottom: description, foot hint, foot mode
    // toggle, volume row and buttons. The time takes whatever remains in the middle.
    l.description.setBounds (area.removeFromBottom (36));
    l.footHint.setBounds (area.removeFromBottom (24));
    l.footMode.setBounds (area.removeFromBottom (28));
    area.removeFromBottom (gap);
    auto volumeRow = area.removeFromBottom (32);
    l.volumeLabel.setBounds (volumeRow.removeFromLeft (156));
    l.volume.setBounds (volumeRow);
    area.removeFromBottom (gap);
    auto buttons = area.removeFromBottom (40);
    // Five equal buttons with four gaps between them.
    const auto width = (buttons.getWidth() - 4 * gap) / 5;
    for (auto* button : { &l.record, &l.play, &l.overdub, &l.stop, &l.clear })
    {
        button->setBounds (buttons.removeFromLeft (width));
        buttons.removeFromLeft (gap);
    }
    area.removeFromBottom (gap);
    l.time.setBounds (area);
}

void PracticePanel::layoutRecord (juce::Rectangle<int> area)
{
    auto& r = recorder;
    r.heading.setBounds (area.removeFromTop (30));
    r.description.setBounds (area.removeFromTop (36));
    r.status.setBounds (area.removeFromBottom (24));
    area.removeFromBottom (12);
    auto row = area.removeFromBottom (40);
    r.take.setBounds (row.removeFromLeft (140));
    row.removeFromLeft (12);
    r.show.setBounds (row.removeFromRight (162));
    row.removeFromRight (12);
    r.record.setBounds (row.removeFromLeft (220));
    area.removeFromBottom (4);
    r.takeLabel.setBounds (area.removeFromBottom (18));
    area.removeFromBottom (12);

    auto cards = area;
    // The two cards split the remaining area equally, with a 16 px gap between them.
    inputCard = cards.removeFromLeft ((cards.getWidth() - 16) / 2);
    cards.removeFromLeft (16);
    outputCard = cards;
    // Inside an 18 px padding, the title takes 28 px at the top and the text takes the rest, 6 px
    // below it.
    const auto fill = [] (juce::Rectangle<int> card, juce::Label& title, juce::Label& text) {
        auto inside = card.reduced (18);
        title.setBounds (inside.removeFromTop (28));
        inside.removeFromTop (6);
        text.setBounds (inside);
    };
    fill (inputCard, r.inputTitle, r.inputText);
    fill (outputCard, r.outputTitle, r.outputText);
}

void PracticePanel::layoutStrip (juce::Rectangle<int> area)
{
    // Insets of 16 px at the sides and 15 px at the top and bottom leave a 36 px row in the 66 px
    // strip; the level slider takes the width left over.
    auto row = area.reduced (16, 15);
    strip.enabled.setBounds (row.removeFromLeft (124));
    row.removeFromLeft (12);
    strip.tempo.setBounds (row.removeFromLeft (100));
    row.removeFromLeft (12);
    strip.beats.setBounds (row.removeFromLeft (100));
    row.removeFromLeft (16);
    strip.levelLabel.setBounds (row.removeFromLeft (40));
    strip.level.setBounds (row);
}

} // namespace ombrel
