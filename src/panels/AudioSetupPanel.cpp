/*
 * Dialog content for choosing the audio system, input and output devices, sample rate, buffer size
 * and enabled MIDI inputs, with a latency, CPU and dropout readout and advice text. update()
 * rebuilds every control from the device manager's current state; it runs from the constructor,
 * after each change the player makes, and every 500 ms from the timer. Each combo box handler
 * turns the new choice into an AudioDeviceSetup and passes it to apply, which stores any error and
 * calls update again. The `updating` flag keeps those handlers from acting on the panel's own
 * changes. The panel's height follows the number of MIDI inputs and the advice text, and update
 * resizes a parent DialogWindow to match.
 */
#include "panels/AudioSetupPanel.h"

#include <algorithm>

#include "engine/DevicePolicy.h"
#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
namespace
{
constexpr int margin = 24;
constexpr int rowHeight = 42;
constexpr int captionWidth = 130;
constexpr int toggleStep = 34;
// Sum of everything above and below the MIDI list and advice card: 48 margin, 40 title, 5 rows of
// 42, 26 caption, 16 gap, 48 readout row and 12 gap, which totals 400.
constexpr int fixedHeight = 400;

// 44100 gives "44.1 kHz" and 48000 gives "48 kHz"; a value within 1e-9 of a whole kHz is printed
// with no decimals.
juce::String rateText (double rate)
{
    const auto kHz = rate / 1000.0;
    const auto whole = std::abs (kHz - std::round (kHz)) < 1.0e-9;
    return juce::String (kHz, whole ? 0 : 1) + " kHz";
}

// A combo box tells its listeners of the player's choice through a posted message. Until that message is handled
// the box shows the choice while the device keeps the old setting, so a refresh meanwhile must leave the box as
// chosen: selecting the old setting again would make the message apply it, and the choice would be lost.
const juce::Identifier shownId { "shownId" };

/** Selects what the device has, and remembers it as what the panel last showed. */
void showSelected (juce::ComboBox& box, int id)
{
    box.setSelectedId (id, juce::dontSendNotification);
    // The id the box reports after the selection is what gets stored, so choicePending compares
    // against what was really shown.
    box.getProperties().set (shownId, box.getSelectedId());
}

/** The box's choice has reached the panel: the next refresh shows the device's state again. */
void takeChoice (juce::ComboBox& box)
{
    box.getProperties().remove (shownId);
}

// True only when a shown id was recorded and the box now shows a different one, meaning the player
// picked something whose notification has not run yet.
bool choicePending (const juce::ComboBox& box)
{
    const auto& properties = box.getProperties();
    return properties.contains (shownId) && box.getSelectedId() != (int) properties[shownId];
}
} // namespace

AudioSetupPanel::AudioSetupPanel (juce::AudioDeviceManager& manager) : deviceManager (manager)
{
    // Device listing goes through this function, so update asks for MIDI inputs only through
    // midiInputs.
    midiInputs = [] { return juce::MidiInput::getAvailableDevices(); };

    const auto textColour = productColour (0xfff0f2f9);
    title.setText ("Audio & MIDI", juce::dontSendNotification);
    title.setFont (interfaceFont (23.0f, true));
    const char* captionTexts[] { "Audio system", "Instrument input", "Audio output", "Sample rate", "Buffer", "MIDI inputs" };
    for (int i = 0; i < 6; ++i)
    {
        captions[i].setText (captionTexts[i], juce::dontSendNotification);
        captions[i].setFont (interfaceFont (14.0f, false));
    }
    noMidiTitle.setText ("No MIDI input connected", juce::dontSendNotification);
    noMidiTitle.setFont (interfaceFont (14.0f, true));
    noMidiHint.setText ("Connect your MIDI controller. Available devices appear automatically.", juce::dontSendNotification);
    noMidiHint.setFont (interfaceFont (12.0f, false));
    noMidiHint.setColour (juce::Label::textColourId, productColour (0xff8b96ac));
    readout.setFont (interfaceFont (14.0f, false));
    advice.setFont (interfaceFont (13.0f, false));
    advice.setJustificationType (juce::Justification::topLeft);
    advice.setBorderSize ({});

    // The two no-MIDI labels are not added here; they live inside midiContent so they scroll with
    // the list.
    for (auto* l : { &title, &captions[0], &captions[1], &captions[2], &captions[3], &captions[4], &captions[5], &readout, &advice })
    {
        if (l != &advice)
            l->setColour (juce::Label::textColourId, textColour);
        addAndMakeVisible (*l);
    }
    advice.setColour (juce::Label::textColourId, textColour);
    noMidiTitle.setColour (juce::Label::textColourId, textColour);
    midiContent.addAndMakeVisible (noMidiTitle);
    midiContent.addAndMakeVisible (noMidiHint);
    // The viewport does not own midiContent, which is a member of this panel.
    midiList.setViewedComponent (&midiContent, false);
    midiList.setScrollBarsShown (true, false);
    midiList.setScrollBarThickness (6);
    addAndMakeVisible (midiList);

    systemBox.setTitle ("Audio system");
    inputBox.setTitle ("Instrument input");
    outputBox.setTitle ("Audio output");
    rateBox.setTitle ("Sample rate");
    bufferBox.setTitle ("Buffer");
    for (auto* box : { &systemBox, &inputBox, &outputBox, &rateBox, &bufferBox })
        addAndMakeVisible (box);

    systemBox.onChange = [this] {
        // The notification has arrived, so the pending mark is cleared before the updating check;
        // the next refresh shows the device state again.
        takeChoice (systemBox);
        if (updating || systemBox.getSelectedId() <= 0)
            return;
        deviceManager.setCurrentAudioDeviceType (systemBox.getText(), true);
        // A new audio system may open its own default input, so a built-in microphone is stripped
        // before the controls refresh.
        removeInternalInput();
        update();
    };
    inputBox.onChange = [this] { changeDevice (true); };
    outputBox.onChange = [this] { changeDevice (false); };
    rateBox.onChange = [this] {
        takeChoice (rateBox);
        const auto id = rateBox.getSelectedId();
        // Rate ids are 1-based positions in sampleRates, because populate numbers items from 1
        // when there is no "none" entry.
        if (updating || id < 1 || id > sampleRates.size())
            return;
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.sampleRate = sampleRates[id - 1];
        apply (setup);
    };
    bufferBox.onChange = [this] {
        takeChoice (bufferBox);
        const auto id = bufferBox.getSelectedId();
        // Same 1-based id mapping as the rate box, here into bufferSizes.
        if (updating || id < 1 || id > bufferSizes.size())
            return;
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.bufferSize = bufferSizes[id - 1];
        apply (setup);
    };
    lowBufferButton.setTooltip ("Choose the smallest supported buffer at or above 64 samples. If you hear crackles, "
                                "use 128 or 256.");
    lowBufferButton.onClick = [this] { useLowBuffer(); };
    addAndMakeVisible (lowBufferButton);

    // The built-in microphone is removed and the controls filled before sizing, because the height
    // depends on the MIDI toggles and the advice text that update creates.
    removeInternalInput();
    update();
    setSize (720, fixedHeight + midiListHeight() + adviceHeight (720));
    startTimer (500);
}

AudioSetupPanel::~AudioSetupPanel()
{
    stopTimer();
}

void AudioSetupPanel::timerCallback()
{
    update();
}

void AudioSetupPanel::apply (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    // An empty string means success; any error text replaces the advice until a later apply
    // succeeds.
    deviceError = deviceManager.setAudioDeviceSetup (setup, true);
    update();
}

// With noneText the ids are 1 for the "none" entry and 2 onward for items, otherwise 1 onward.
// Items are rebuilt only when the list differs. An unchanged list with a pending player choice is
// left alone. A current value that is not listed selects the "none" entry, or id 0 (nothing) when
// there is none.
void AudioSetupPanel::populate (juce::ComboBox& box, const juce::StringArray& items, const juce::String& current,
                                const char* noneText)
{
    const auto base = noneText != nullptr ? 1 : 0;
    auto same = box.getNumItems() == base + items.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = box.getItemText (base + i) == items[i];

    if (! same)
    {
        box.clear (juce::dontSendNotification);
        if (noneText != nullptr)
            box.addItem (noneText, 1);
        for (int i = 0; i < items.size(); ++i)
            box.addItem (items[i], base + i + 1);
    }
    else if (choicePending (box))
    {
        return;
    }

    const auto index = items.indexOf (current);
    showSelected (box, index >= 0 ? base + index + 1 : base);
}

void AudioSetupPanel::update()
{
    // Restored to its old value when update returns, even on an early exit.
    const juce::ScopedValueSetter<bool> busy (updating, true);

    juce::StringArray types;
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        types.add (type->getTypeName());
    populate (systemBox, types, deviceManager.getCurrentAudioDeviceType(), nullptr);

    auto* type = deviceManager.getCurrentDeviceTypeObject();
    // inputNames and outputNames are kept so changeDevice can map a selected id back to a device
    // name.
    inputNames = type != nullptr ? filterInputDevices (type->getDeviceNames (true)) : juce::StringArray();
    outputNames = type != nullptr ? type->getDeviceNames (false) : juce::StringArray();
    const auto setup = deviceManager.getAudioDeviceSetup();
    populate (inputBox, inputNames, setup.inputDeviceName, "No instrument input");
    populate (outputBox, outputNames, setup.outputDeviceName, "No audio output");

    auto* device = deviceManager.getCurrentAudioDevice();
    sampleRates = device != nullptr ? device->getAvailableSampleRates() : juce::Array<double>();
    bufferSizes = device != nullptr ? device->getAvailableBufferSizes() : juce::Array<int>();
    juce::StringArray rateTexts, sizeTexts;
    for (auto rate : sampleRates)
        rateTexts.add (rateText (rate));
    for (auto size : bufferSizes)
        sizeTexts.add (juce::String (size) + " samples");
    // The current rate is matched by its text; the check below clears the selection when the exact
    // rate is not in the list.
    populate (rateBox, rateTexts, device != nullptr ? rateText (device->getCurrentSampleRate()) : juce::String(), nullptr);
    const auto sizeIndex = device != nullptr ? bufferSizes.indexOf (device->getCurrentBufferSizeSamples()) : -1;
    populate (bufferBox, sizeTexts, sizeIndex >= 0 ? sizeTexts[sizeIndex] : juce::String(), nullptr);
    if (device != nullptr && ! sampleRates.contains (device->getCurrentSampleRate()))
        showSelected (rateBox, 0);
    rateBox.setEnabled (device != nullptr && ! sampleRates.isEmpty());
    bufferBox.setEnabled (device != nullptr && ! bufferSizes.isEmpty());
    lowBufferButton.setEnabled (device != nullptr && ! bufferSizes.isEmpty());

    midiDevices = midiInputs ? midiInputs() : juce::Array<juce::MidiDeviceInfo>();
    juce::StringArray keys;
    for (const auto& info : midiDevices)
        keys.add (info.identifier + "\n" + info.name);
    // The toggles are rebuilt only when the set or order of devices changes; otherwise only their
    // states are refreshed below.
    if (keys != midiKeys)
    {
        midiKeys = keys;
        midiToggles.clear();
        for (const auto& info : midiDevices)
        {
            auto toggle = std::make_unique<juce::ToggleButton> (info.name);
            // The toggle pointer stays valid for as long as the toggle lives, and the lambda is
            // destroyed with it.
            toggle->onClick = [this, identifier = info.identifier, t = toggle.get()] {
                deviceManager.setMidiInputDeviceEnabled (identifier, t->getToggleState());
            };
            midiContent.addAndMakeVisible (*toggle);
            midiToggles.push_back (std::move (toggle));
        }
        layoutMidi();
    }
    // midiToggles and midiDevices line up by index, because the toggles were built from a device
    // list equal to the current one.
    for (size_t i = 0; i < midiToggles.size(); ++i)
        midiToggles[i]->setToggleState (deviceManager.isMidiInputDeviceEnabled (midiDevices[(int) i].identifier),
                                        juce::dontSendNotification);

    if (device != nullptr)
    {
        // Reported input plus output latency in milliseconds: 128 + 128 samples at 48000 Hz gives
        // 5.3 ms. The max keeps a zero rate from dividing by zero.
        const auto latency = (double) (device->getInputLatencyInSamples() + device->getOutputLatencyInSamples()) * 1000.0
                             / std::max (device->getCurrentSampleRate(), 1.0);
        // The manager counts a driver without dropout counting as 0: ask the device whether it counts at all.
        const auto dropouts = device->getXRunCount() < 0 ? -1 : deviceManager.getXRunCount();
        readout.setText ("Driver I/O  " + juce::String (latency, 1) + " ms (reported)\nAudio CPU  "
                             + juce::String (deviceManager.getCpuUsage() * 100.0, 1) + "%    Dropouts  "
                             + (dropouts < 0 ? juce::String ("n/a") : juce::String (dropouts)),
                         juce::dontSendNotification);
    }
    else
    {
        readout.setText ("No audio device selected.", juce::dontSendNotification);
    }

    if (deviceError.isNotEmpty())
    {
        advice.setText (deviceError, juce::dontSendNotification);
    }
    else
    {
        juce::String text = "Built-in computer microphones are unavailable as instrument inputs. ";
        if (setup.inputDeviceName.isNotEmpty() && setup.inputDeviceName != setup.outputDeviceName)
            text << "Separate input/output devices can add buffering. ";
        text << "Use your interface's dry instrument input. For the tightest feel, use the same interface for output. "
                "Reported latency is not a measured round trip.";
        advice.setText (text, juce::dontSendNotification);
    }

    // The parent dialog is resized only when the needed height differs, so an unchanged layout
    // does not trigger another resize.
    const auto wanted = fixedHeight + midiListHeight() + adviceHeight (getWidth());
    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>(); dialog != nullptr && wanted != getHeight())
        dialog->setContentComponentSize (getWidth(), wanted);

    // Before setSize in the constructor the width is still 0, so layout and painting wait until
    // then.
    if (getWidth() > 0)
    {
        resized();
        repaint();
    }
}

// Id 1 is the "none" entry, which gives an empty name and clears that side's channels. Ids from 2
// map to names[id - 2]. A built-in microphone choice is ignored; since the pending mark is already
// cleared, the next refresh shows the device's real input again. A chosen device gets channels 0
// and 1.
void AudioSetupPanel::changeDevice (bool input)
{
    takeChoice (input ? inputBox : outputBox);
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    if (updating || type == nullptr)
        return;

    auto setup = deviceManager.getAudioDeviceSetup();
    auto& box = input ? inputBox : outputBox;
    const auto& names = input ? inputNames : outputNames;
    const auto id = box.getSelectedId();
    const auto name = id >= 2 && id - 2 < names.size() ? names[id - 2] : juce::String();
    if (input && isInternalMicrophone (name))
        return;

    const auto choose = [&name] (juce::String& deviceName, bool& useDefault, juce::BigInteger& channels) {
        deviceName = name;
        useDefault = false;
        channels.clear();
        if (name.isNotEmpty())
            channels.setRange (0, 2, true);
    };
    if (input)
        choose (setup.inputDeviceName, setup.useDefaultInputChannels, setup.inputChannels);
    else
        choose (setup.outputDeviceName, setup.useDefaultOutputChannels, setup.outputChannels);
    // When a system uses one device for both directions, the chosen name is applied to input and
    // output alike.
    if (! type->hasSeparateInputsAndOutputs())
    {
        choose (setup.inputDeviceName, setup.useDefaultInputChannels, setup.inputChannels);
        choose (setup.outputDeviceName, setup.useDefaultOutputChannels, setup.outputChannels);
    }
    apply (setup);
}

// Does not refresh the controls; each caller runs update afterwards.
void AudioSetupPanel::removeInternalInput()
{
    auto setup = deviceManager.getAudioDeviceSetup();
    if (! isInternalMicrophone (setup.inputDeviceName))
        return;
    setup.inputDeviceName = {};
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    deviceError = deviceManager.setAudioDeviceSetup (setup, true);
}

void AudioSetupPanel::useLowBuffer()
{
    if (bufferSizes.isEmpty())
        return;
    auto sizes = bufferSizes;
    std::sort (sizes.begin(), sizes.end());
    // If no size reaches 64 samples, the largest is used. Sizes {32, 48, 96, 192} choose 96, and
    // {16, 32} choose 32.
    auto chosen = sizes.getLast();
    for (auto size : sizes)
        if (size >= 64)
        {
            chosen = size;
            break;
        }
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.bufferSize = chosen;
    apply (setup);
}

int AudioSetupPanel::adviceHeight (int width) const
{
    juce::TextLayout layout;
    juce::AttributedString text;
    text.append (advice.getText(), advice.getFont());
    // The wrap width subtracts 72, the panel's two 24 px margins plus the advice's two 12 px
    // insets, and never goes below 100 px.
    layout.createLayout (text, (float) std::max (width - 72, 100));
    // At least 28 px of text, plus 24 for the card's 12 px inset on each side.
    return std::max ((int) std::ceil (layout.getHeight()), 28) + 24;
}

int AudioSetupPanel::midiListHeight() const
{
    const auto count = (int) midiToggles.size();
    // With no devices there is room for the two-line hint. One to three toggles get 34 px each
    // plus 16, so two give 84. More than three are capped at 144 and scroll.
    if (count == 0)
        return 56;
    return count <= 3 ? toggleStep * count + 16 : 144;
}

void AudioSetupPanel::layoutMidi()
{
    const auto count = (int) midiToggles.size();
    // The content takes its full height; only the viewport is capped, so a taller list scrolls.
    const auto contentHeight = count == 0 ? 56 : toggleStep * count + 16;
    auto width = midiList.getMaximumVisibleWidth();
    if (contentHeight > midiList.getHeight())
        width = midiList.getWidth() - midiList.getScrollBarThickness();
    width = std::max (width, 100);
    midiContent.setSize (width, contentHeight);
    noMidiTitle.setVisible (count == 0);
    noMidiHint.setVisible (count == 0);
    noMidiTitle.setBounds (10, 6, width - 20, 22);
    noMidiHint.setBounds (10, 28, width - 20, 20);
    for (int i = 0; i < count; ++i)
        midiToggles[(size_t) i]->setBounds (10, 8 + toggleStep * i, width - 20, 30);
}

void AudioSetupPanel::paint (juce::Graphics& g)
{
    g.fillAll (productColour (0xff141c2b));
    g.setColour (productColour (0xff253149));
    // The cards are painted under the MIDI viewport and the advice label at the bounds resized
    // saved.
    g.fillRoundedRectangle (midiCard.toFloat(), 8.0f);
    g.fillRoundedRectangle (adviceCard.toFloat(), 8.0f);
}

void AudioSetupPanel::resized()
{
    // Rows are taken from the top in a fixed order; their heights must keep adding up to
    // fixedHeight, or the content will no longer fit the height update asks for.
    auto area = getLocalBounds().reduced (margin);
    title.setBounds (area.removeFromTop (40));
    juce::ComboBox* boxes[] { &systemBox, &inputBox, &outputBox, &rateBox, &bufferBox };
    for (int i = 0; i < 5; ++i)
    {
        auto row = area.removeFromTop (rowHeight);
        captions[i].setBounds (row.removeFromLeft (captionWidth));
        boxes[i]->setBounds (row.withSizeKeepingCentre (row.getWidth(), 32));
    }
    captions[5].setBounds (area.removeFromTop (26));
    midiCard = area.removeFromTop (midiListHeight());
    midiList.setBounds (midiCard);
    // The viewport's new height decides whether the MIDI content must leave room for a scrollbar.
    layoutMidi();
    area.removeFromTop (16);
    auto readoutRow = area.removeFromTop (48);
    lowBufferButton.setBounds (readoutRow.removeFromRight (160).withSizeKeepingCentre (160, 34));
    readout.setBounds (readoutRow);
    area.removeFromTop (12);
    adviceCard = area.removeFromTop (adviceHeight (getWidth()));
    advice.setBounds (adviceCard.reduced (12));
}

} // namespace ombrel
