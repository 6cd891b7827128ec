/*
 * Builds a window that learns one MIDI Control Change for a parameter of the audible preset and
 * edits the binding around it. The constructor seeds the binding from defaults, the parameter's
 * range and any existing binding, then arms the router through learnAgain. A 20 Hz timer picks up
 * the router's packed capture word, names the device and has the router check the binding.
 * saveMapping merges the editors into the binding and hands it to onSave, and the destructor
 * disarms the router so controls reach their bindings again.
 */
#include "midi/MidiLearnPanel.h"

#include <cmath>

#include "midi/MidiInputIdentity.h"
#include "model/Preset.h"
#include "model/ThemeColour.h"

namespace ombrel
{

namespace
{
/** The whole trimmed text as one finite number; spaces around it are allowed, anything else is not. */
std::optional<double> numberIn (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    if (trimmed.empty())
        return std::nullopt;
    size_t used = 0;
    double value = 0.0;
    try
    {
        value = std::stod (trimmed, &used);
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
    // Rejects trailing text, as in "0.5abc" where only 3 of 6 characters parse, and rejects the
    // infinities or NaN that stod accepts. stod itself throws on text with no leading number or on
    // out-of-range values.
    if (used != trimmed.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}
} // namespace

MidiLearnPanel::MidiLearnPanel (MidiRouter& r, const State& audible, const juce::String& parameterKey, int instanceId,
                                MidiDeviceLists lists)
    : router (r), devices (std::move (lists))
{
    // These are the defaults when no binding exists yet: CC 11 on channel 1 with pickup on.
    binding.target = parameterKey;
    binding.cc = 11;
    binding.channel = 1;
    binding.pickup = true;
    binding.instanceId = instanceId;
    // Without a float-parameter row, the range keeps MidiBinding's own defaults.
    if (const auto* row = Preset::findFloatParameter (parameterKey))
    {
        binding.minimum = row->minimum;
        binding.maximum = row->maximum;
    }
    // An existing binding for the same key and instance replaces the defaults and enables Save and
    // Remove at once. If several match, the last one wins.
    for (const auto& existing : audible.midiBindings)
    {
        if (existing.target == parameterKey && existing.instanceId == instanceId)
        {
            binding = existing;
            canSave = true;
        }
    }

    title.setText ("Assign MIDI / " + keyInWords (parameterKey), juce::dontSendNotification);
    title.setFont (juce::Font (22.0f, juce::Font::bold));
    help.setText ("Move a knob, fader or expression pedal. Enable the MIDI input in Settings first.\n"
                  "This assignment belongs to this preset; use Save preset to keep it in a slot.",
                  juce::dontSendNotification);
    help.setJustificationType (juce::Justification::topLeft);
    status.setJustificationType (juce::Justification::topLeft);
    rangeHeading.setText ("PARAMETER RANGE", juce::dontSendNotification);

    minimumEditor.setText (juce::String (binding.minimum), false);
    maximumEditor.setText (juce::String (binding.maximum), false);
    minimumEditor.setTitle ("Minimum parameter value");
    maximumEditor.setTitle ("Maximum parameter value");

    encoderFormat.addItem ("Absolute knob / expression", 1);
    encoderFormat.addItem ("Relative: two's complement", 2);
    encoderFormat.addItem ("Relative: binary offset", 3);
    encoderFormat.addItem ("Relative: sign / magnitude", 4);
    // Item ids are encoderMode plus 1, so mode 0 (absolute) selects item 1; saveMapping subtracts
    // the 1 again.
    encoderFormat.setSelectedId (binding.encoderMode + 1, juce::dontSendNotification);
    encoderFormat.setTooltip ("Match your controller's encoder format. Expression pedals use Absolute.");
    encoderFormat.onChange = [this] { formatChanged(); };

    pickupToggle.setToggleState (binding.pickup, juce::dontSendNotification);
    invertToggle.setToggleState (binding.inverted, juce::dontSendNotification);
    pickupToggle.setTooltip ("Wait until the physical knob reaches the preset value to prevent jumps. "
                             "Disable for direct expression control.");
    // Run by hand because the selection above sent no notification.
    formatChanged();

    saveButton.setEnabled (canSave);
    removeButton.setEnabled (canSave);
    learnAgainButton.onClick = [this] { learnAgain(); };
    saveButton.onClick = [this] { saveMapping(); };
    removeButton.onClick = [this] {
        if (onSave)
            onSave (binding, true);
    };
    cancelButton.onClick = [this] {
        if (onClose)
            onClose();
    };

    for (auto* c : std::initializer_list<juce::Component*> { &title, &help, &status, &rangeHeading, &minimumEditor,
                                                             &maximumEditor, &encoderFormat, &pickupToggle,
                                                             &invertToggle, &learnAgainButton, &saveButton,
                                                             &removeButton, &cancelButton })
        addAndMakeVisible (c);

    // Arms the router at once, so from here on every CC is captured or swallowed rather than
    // applied.
    learnAgain();
    startTimerHz (20);
    setSize (panelWidth, panelHeight);
}

MidiLearnPanel::~MidiLearnPanel()
{
    // Controls reach their bindings, the pedal and the switches again.
    router.parameterLearnArmed.store (false, std::memory_order_release);
    router.parameterLearnCapture.store (0, std::memory_order_release);
}

juce::String MidiLearnPanel::keyInWords (const juce::String& key)
{
    juce::String words;
    for (auto c : key)
    {
        if (juce::CharacterFunctions::isUpperCase (c))
            words << ' ';
        words << juce::String::charToString (c);
    }
    // A space goes before each capital and only the first character is upper-cased:
    // "volumePosition" becomes "volume Position" and then "Volume Position".
    return words.substring (0, 1).toUpperCase() + words.substring (1);
}

void MidiLearnPanel::formatChanged()
{
    // Pickup applies only to the absolute format, id 1; the relative formats are accumulated as
    // deltas by the router.
    pickupToggle.setEnabled (encoderFormat.getSelectedId() == 1);
}

void MidiLearnPanel::learnAgain()
{
    // Clears any old capture, then sets requested before armed, so a MIDI thread that sees armed
    // also takes the next CC as the capture.
    router.parameterLearnCapture.store (0, std::memory_order_release);
    router.parameterLearnRequested.store (true, std::memory_order_release);
    router.parameterLearnArmed.store (true, std::memory_order_release);
    status.setText ("Listening... move the control you want to assign.", juce::dontSendNotification);
}

void MidiLearnPanel::timerCallback()
{
    // The capture is controlWord with value+1, so it is never 0 once set, and the exchange takes
    // each capture once. It holds the value in bits 0-7, the CC in 8-15, the channel in 16-23 and
    // the device identity from bit 24.
    const auto word = router.parameterLearnCapture.exchange (0, std::memory_order_acq_rel);
    if (word == 0)
        return;

    binding.device = static_cast<std::uint32_t> (word >> 24);
    binding.cc = static_cast<int> ((word >> 8) & 0xff);
    binding.channel = static_cast<int> ((word >> 16) & 0xff);

    // An input that has gone away since keeps a generic name; the identity still matches it when it returns.
    binding.deviceName = "MIDI controller";
    // Working out each listed input's identity here also refreshes what ofInput remembers for the
    // MIDI thread.
    if (devices.inputs)
        for (const auto& input : devices.inputs())
            if (MidiInputIdentity::of (input) == binding.device)
                binding.deviceName = input.name;

    // The router decides whether the captured binding may be saved; otherwise its message is shown
    // and Save stays disabled.
    const auto check = router.checkBinding (binding);
    canSave = check.wasOk();
    saveButton.setEnabled (canSave);
    status.setText (canSave ? binding.deviceName + " / Channel " + juce::String (binding.channel) + " / CC "
                                  + juce::String (binding.cc) + "\nDetected. Save mapping or Learn again."
                            : check.getErrorMessage(),
                    juce::dontSendNotification);
}

void MidiLearnPanel::saveMapping()
{
    if (! canSave)
        return;

    const auto minimum = numberIn (minimumEditor.getText());
    const auto maximum = numberIn (maximumEditor.getText());
    if (! minimum || ! maximum)
    {
        status.setText ("Enter numeric minimum and maximum values.", juce::dontSendNotification);
        return;
    }

    // The edits also become the panel's binding before onSave, so a failed save keeps the player's
    // entries for another try.
    auto edited = binding;
    edited.minimum = static_cast<float> (*minimum);
    edited.maximum = static_cast<float> (*maximum);
    // Item id back to encoder mode: id 1 is mode 0.
    edited.encoderMode = encoderFormat.getSelectedId() - 1;
    edited.pickup = pickupToggle.getToggleState();
    edited.inverted = invertToggle.getToggleState();
    binding = edited;

    if (! onSave)
        return;
    // The workspace may close the window from here, so nothing of the panel is touched after a success.
    if (const auto result = onSave (edited, false); result.failed())
        status.setText (result.getErrorMessage(), juce::dontSendNotification);
}

void MidiLearnPanel::paint (juce::Graphics& g)
{
    g.fillAll (productColour (0xff141c2b));
}

void MidiLearnPanel::resized()
{
    // Rows are cut from the top inside a 26-pixel margin, and the buttons take a 36-pixel strip at
    // the bottom.
    auto area = getLocalBounds().reduced (26);
    title.setBounds (area.removeFromTop (35));
    help.setBounds (area.removeFromTop (58));
    status.setBounds (area.removeFromTop (52));
    rangeHeading.setBounds (area.removeFromTop (24));

    auto range = area.removeFromTop (30);
    minimumEditor.setBounds (range.removeFromLeft (130));
    range.removeFromLeft (12);
    maximumEditor.setBounds (range.removeFromLeft (130));
    area.removeFromTop (8);
    encoderFormat.setBounds (area.removeFromTop (30));
    auto toggles = area.removeFromTop (42);
    pickupToggle.setBounds (toggles.removeFromLeft (300));
    invertToggle.setBounds (toggles);

    auto buttons = area.removeFromBottom (36);
    removeButton.setBounds (buttons.removeFromLeft (90));
    buttons.removeFromLeft (8);
    saveButton.setBounds (buttons.removeFromRight (135));
    buttons.removeFromRight (8);
    cancelButton.setBounds (buttons.removeFromRight (80));
    // Learn again gets up to 110 pixels of whatever lies between Remove and Cancel.
    learnAgainButton.setBounds (buttons.removeFromLeft (std::min (110, buttons.getWidth())));
}

} // namespace ombrel
