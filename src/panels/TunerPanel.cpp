/*
 * Turns a pitch reading into a note name with octave, a cents deviation and a needle on a scale
 * from -50 to +50 cents, and offers a combo box that chooses what the player hears while tuning.
 * setReading derives and stores the texts and the cents, then repaints; paint, statusText and
 * needleX only read that stored state, so a reading stays on screen until the next setReading. The
 * combo box's selection sets the hint and reports a zero-based mode through onOutputModeChanged.
 * TunerDialog wraps one panel in a fixed window and routes Done, its close button and Escape
 * through a single close() that calls onClose.
 */
#include "panels/TunerPanel.h"

#include <cmath>

#include "model/Product.h"
#include "model/ProductBranding.h"
#include "model/ThemeColour.h"
#include "panels/PanelText.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
namespace
{
// The test in setReading is strictly greater, so a confidence of exactly 0.65 shows no note.
constexpr float confidenceFloor = 0.65f;
// Also strict: 4.9 cents away counts as in tune, 5.0 does not.
constexpr float inTuneCents = 5.0f;
constexpr std::uint32_t inTuneColour = 0xff87dbb8;
constexpr std::uint32_t outOfTuneColour = 0xff9ab7fa;
constexpr std::uint32_t mutedColour = 0xff899ab4;
constexpr std::uint32_t labelColour = 0xff99a6bd;
constexpr const char* noteNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// Ids start at 1 because a ComboBox uses id 0 for no selection; modeChanged reports id - 1, giving
// modes 0..2.
struct ModeItem
{
    int id;
    const char* text;
    const char* hint;
};
constexpr ModeItem modeItems[] { { 1, "Mute output", "Tune quietly. Your audio stays muted." },
                                 { 2, "Bypass effects / dry", "Hear your clean input. Effects are bypassed." },
                                 { 3, "Keep effects", "Hear your rig while tuning." } };

void centredText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, float points,
                  juce::Colour colour, bool bold = false)
{
    g.setColour (colour);
    g.setFont (interfaceFont (points, bold));
    g.drawText (text, box, juce::Justification::centred, true);
}
} // namespace

TunerPanel::TunerPanel()
{
    modeBox.setName ("Tuner output mode");
    modeBox.setTitle ("Tuner output mode");
    for (const auto& item : modeItems)
        modeBox.addItem (item.text, item.id);
    // Assigned before the selection in the constructor, so that selection already fills the hint.
    modeBox.onChange = [this] { modeChanged(); };
    addAndMakeVisible (modeBox);

    // Called through a copy, so the callback stays alive even if it reassigns onDone or destroys
    // this panel.
    doneButton.onClick = [this] {
        if (auto done = onDone)
            done();
    };
    addAndMakeVisible (doneButton);

    for (auto* label : { &caption, &hint })
    {
        label->setColour (juce::Label::textColourId, productColour (labelColour));
        label->setBorderSize ({});
        addAndMakeVisible (*label);
    }
    caption.setText ("WHILE TUNING", juce::dontSendNotification);
    caption.setFont (interfaceFont (11.0f, false));
    hint.setFont (interfaceFont (12.0f, false));

    // Sent synchronously, so modeChanged sets the first hint here; onOutputModeChanged is still
    // empty at this point, so the owner hears nothing until it assigns it.
    modeBox.setSelectedId (1, juce::sendNotificationSync);
    setSize (600, 404);
}

void TunerPanel::modeChanged()
{
    const auto id = modeBox.getSelectedId();
    // Any id other than 1 or 2 shows the third hint.
    hint.setText (id == 1 ? modeItems[0].hint : id == 2 ? modeItems[1].hint : modeItems[2].hint,
                  juce::dontSendNotification);
    if (onOutputModeChanged)
        onOutputModeChanged (id - 1);
}

void TunerPanel::setOutputMode (int mode)
{
    // Out-of-range modes are clamped, so 7 selects id 3 and -1 selects id 1.
    modeBox.setSelectedId (juce::jlimit (0, 2, mode) + 1, juce::sendNotificationSync);
}

void TunerPanel::setReading (float frequencyHz, float confidence)
{
    // NaN and infinities fail isfinite and count as no reading, like anything below this floor.
    const auto floor = selectedRigInstrument.load() == bass ? 25.0f : 30.0f;
    const auto usable = std::isfinite (frequencyHz) && frequencyHz >= floor;
    hasReading = usable && confidence > confidenceFloor;

    if (! hasReading)
    {
        noteText = "--";
        frequencyText = "Play one string";
        cents = 0.0f;
    }
    else
    {
        // The fractional MIDI note: 69 at 440 Hz, 12 per octave. For 82.41 Hz, log2(0.1873) is
        // about -2.4165, giving about 40.002, which rounds to note 40, E2, at about +0.2 cents.
        const auto exact = 12.0 * std::log2 ((double) frequencyHz / 440.0) + 69.0;
        const auto note = nearestNote (exact);
        // The octave is note / 12 - 1, so note 60 reads C4; the frequency floor keeps the note
        // positive.
        noteText = juce::String (noteNames[note % 12]) + juce::String (note / 12 - 1);
        // Because the note is the nearest one, the deviation lies between -50 and +50 cents.
        cents = (float) ((exact - note) * 100.0);
        frequencyText = juce::String ((double) frequencyHz, 1) + " Hz";
    }
    repaint();
}

int TunerPanel::nearestNote (double exactNote)
{
    // The default rounding mode sends a value exactly between two notes to the even one.
    return (int) std::nearbyint (exactNote);
}

bool TunerPanel::isInTune() const noexcept
{
    // Checking hasReading keeps the cents of 0 stored with no reading from counting as in tune.
    return hasReading && std::abs (cents) < inTuneCents;
}

juce::String TunerPanel::statusText() const
{
    if (! hasReading)
        return "LISTENING";
    if (isInTune())
        return "IN TUNE";
    // Only a positive deviation gets a plus sign added here.
    return (cents > 0.0f ? "+" : "") + generalNumber (cents) + " cents";
}

juce::Colour TunerPanel::noteColour() const
{
    return productColour (isInTune() ? inTuneColour : outOfTuneColour);
}

float TunerPanel::needleX() const
{
    // The scale leaves 52 px at each side. At the default width of 600, m is 496, so -50 cents
    // gives x 52, 0 gives 300 and +50 gives 548.
    const auto m = (float) getWidth() - 104.0f;
    return 52.0f + m * (juce::jlimit (-50.0f, 50.0f, cents) + 50.0f) / 100.0f;
}

void TunerPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto m = w - 104.0f;
    const auto cx = w / 2.0f;
    const auto muted = productColour (mutedColour);
    const auto note = noteColour();

    g.fillAll (productColour (0xff121925));
    centredText (g, "CHROMATIC TUNER", { 0.0f, 20.0f, w, 20.0f }, 12.0f, muted);
    centredText (g, noteText, { 0.0f, 48.0f, w, 94.0f }, 78.0f, note);
    centredText (g, frequencyText + "   /   A = 440 Hz", { 0.0f, 145.0f, w, 24.0f }, 14.0f, productColour (0xffeef2fa));

    g.setColour (productColour (inTuneColour).withAlpha (0.12f));
    // At m / 100 px per cent, a band of ±0.05 m spans ±5 cents, the same zone that isInTune
    // accepts.
    g.fillRoundedRectangle (cx - 0.05f * m, 190.0f, 0.1f * m, 54.0f, 6.0f);

    // Eleven ticks, one every 10 cents; the centre tick and the two ends at ±50 are drawn longer.
    for (int i = -5; i <= 5; ++i)
    {
        const auto x = cx + (float) i * m / 10.0f;
        if (i == 0)
        {
            g.setColour (note);
            g.drawLine (x, 210.0f, x, 237.0f, 2.0f);
        }
        else
        {
            g.setColour (muted.withAlpha (0.6f));
            g.drawLine (x, 210.0f, x, std::abs (i) == 5 ? 237.0f : 228.0f, 1.0f);
        }
    }

    if (hasReading)
    {
        const auto x = needleX();
        juce::Path needle;
        needle.addTriangle (x - 6.0f, 191.0f, x + 6.0f, 191.0f, x, 201.0f);
        g.setColour (note);
        g.fillPath (needle);
    }

    // These labels are centred at x 52 and w - 52, the two ends of the scale.
    centredText (g, "-50", { 32.0f, 245.0f, 40.0f, 20.0f }, 12.0f, muted);
    centredText (g, "+50", { w - 72.0f, 245.0f, 40.0f, 20.0f }, 12.0f, muted);
    centredText (g, statusText(), { 120.0f, 245.0f, w - 240.0f, 20.0f }, 12.0f, note);

    g.setColour (productColour (0xff303b4d));
    g.drawLine (28.0f, 285.0f, w - 28.0f, 285.0f, 1.0f);
}

// The controls sit below the divider at y 285, within the 600 by 404 size set in the constructor.
void TunerPanel::resized()
{
    const auto w = getWidth();
    caption.setBounds (28, 304, 112, 32);
    modeBox.setBounds (145, 304, 265, 32);
    doneButton.setBounds (w - 112, 304, 84, 32);
    hint.setBounds (28, 347, w - 56, 28);
}

TunerDialog::TunerDialog (juce::Component* parent)
    : juce::DialogWindow ("quillbeck korvane / Tuner",
                          juce::Colour (productBranding (selectedRigInstrument.load()).colours[1]), true, false)
{
    setUsingNativeTitleBar (true);
    setResizable (false, false);
    // Passing true makes the window size itself to the panel, so centreAroundComponent below gets
    // the panel's size; the window owns the panel and deletes it.
    panel = new TunerPanel();
    panel->onDone = [this] { close(); };
    setContentOwned (panel, true);
    centreAroundComponent (parent, getWidth(), getHeight());
    // Joins the desktop once built: before that, the title bar and resizing changes would map it, empty.
    addToDesktop();
}

void TunerDialog::close()
{
    // A copy, so that the owner may destroy this window from inside the callback.
    if (auto closing = onClose)
        closing();
}

void TunerDialog::closeButtonPressed()
{
    close();
}

// Returning true consumes the key.
bool TunerDialog::escapeKeyPressed()
{
    close();
    return true;
}

} // namespace ombrel
