/*
 * Drives AudioSetupPanel against a FakeAudio device manager, a bare manager or a private JACK
 * server, and checks what its boxes, readout and advice show and what device setup each choice
 * leaves in force. Choices are made as a user makes them, by focusing a box and pressing an arrow
 * key. The resulting change arrives as a posted message, so each test pumps messages until the
 * manager's setup shows it. The platform hook for input devices is set only inside the tests that
 * need it and reset to empty before they end, so later tests see no built-in devices.
 */
#include <gtest/gtest.h>

#include "FakeAudioDevice.h"
#include "PanelTestSupport.h"
#include "panels/AudioSetupPanel.h"
#include "platform/AudioHardware.h"

namespace audioSetupPanelTest
{
using korvane::test::FakeAudio;
using korvane::test::FakeOffer;
using korvane::test::OnScreen;
using ombrel::AudioSetupPanel;

namespace
{
// Builds `count` fake MIDI inputs named "Pedal 1", "Pedal 2" and so on, with identifiers counting
// from 0. A count of 0 gives an empty list, which the tests use to mean no controller is plugged
// in.
juce::Array<juce::MidiDeviceInfo> midiInputs (int count)
{
    juce::Array<juce::MidiDeviceInfo> list;
    for (int i = 0; i < count; ++i)
        list.add ({ "Pedal " + juce::String (i + 1), "fake-midi-" + juce::String (i) });
    return list;
}
} // namespace

TEST (AudioSetupPanel, UseLowBufferChoosesTheFirstSizeOfAtLeast64)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        juce::Array<int> sizes;
        int chosen;
    };
    // Going by these cases, the choice is the smallest offered size of at least 64 whatever the
    // order, or the largest when none reaches 64. So {256, 64, 32} gives 64 rather than the
    // first-listed 256, and {16, 32} gives 32.
    const Case cases[] { { { 32, 48, 96, 128 }, 96 }, { { 16, 32 }, 32 }, { { 64, 128 }, 64 }, { { 256, 64, 32 }, 64 } };
    for (const auto& c : cases)
    {
        // Each case gets a fresh offer, device, panel and window, so no setup carries over between
        // cases.
        FakeOffer offer;
        offer.sizes = c.sizes;
        FakeAudio audio (offer);
        AudioSetupPanel panel (audio.manager);
        OnScreen screen (panel);
        // The click must change both the manager's setup and the box text, so the two checks below
        // agree on one size.
        OnScreen::click (panel.lowBufferButton);
        EXPECT_EQ (audio.manager.getAudioDeviceSetup().bufferSize, c.chosen);
        EXPECT_EQ (panel.bufferBox.getText(), juce::String (c.chosen) + " samples");
    }
}

TEST (AudioSetupPanel, ListsRatesDevicesAndAdvice)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeAudio audio;
    AudioSetupPanel panel (audio.manager);
    // "Fake" is the type name FakeType passes on, and the two rates come straight from FakeOffer's
    // defaults.
    EXPECT_EQ (panel.systemBox.getText(), "Fake");
    EXPECT_EQ (panel.rateBox.getNumItems(), 2);
    EXPECT_EQ (panel.rateBox.getItemText (0), "44.1 kHz");
    EXPECT_EQ (panel.rateBox.getItemText (1), "48 kHz");
    // Item 0 is the no-input choice ahead of the device names, while FakeAudio opens "Interface"
    // in both directions.
    EXPECT_EQ (panel.inputBox.getItemText (0), "No instrument input");
    EXPECT_EQ (panel.inputBox.getText(), "Interface");
    EXPECT_EQ (panel.outputBox.getText(), "Interface");
    // The fake reports 96 samples of latency each way and an xrun count of -1, which the readout
    // turns into 4.4 ms and "n/a" dropouts.
    EXPECT_EQ (panel.readoutText(), "Driver I/O  4.4 ms (reported)\nAudio CPU  0.0%    Dropouts  n/a");
    EXPECT_TRUE (panel.adviceText().startsWith ("Built-in computer microphones are unavailable as instrument inputs. "
                                                "Use your interface's"));

    // A separate output device adds the buffering advice.
    OnScreen screen (panel);
    // Arrow keys go to the focused box, so focus is awaited before the key press.
    panel.outputBox.grabKeyboardFocus();
    ASSERT_TRUE (korvane::test::pumpMessagesUntil ([&] { return panel.outputBox.hasKeyboardFocus (true); }, 10000));
    // Down moves the output from "Interface" to "Other", so input and output now name different
    // devices.
    OnScreen::key (panel, juce::KeyPress (juce::KeyPress::downKey));
    ASSERT_TRUE (korvane::test::pumpMessagesUntil (
        [&] { return audio.manager.getAudioDeviceSetup().outputDeviceName == "Other"; }, 10000));
    EXPECT_TRUE (panel.adviceText().contains ("Separate input/output devices can add buffering. "));

    // "No instrument input": no input device and no input channels.
    panel.inputBox.grabKeyboardFocus();
    ASSERT_TRUE (korvane::test::pumpMessagesUntil ([&] { return panel.inputBox.hasKeyboardFocus (true); }, 10000));
    // Up moves the input from "Interface" to item 0, the no-input choice. That choice must clear
    // both the device name and every input channel.
    OnScreen::key (panel, juce::KeyPress (juce::KeyPress::upKey));
    ASSERT_TRUE (korvane::test::pumpMessagesUntil (
        [&] { return audio.manager.getAudioDeviceSetup().inputDeviceName.isEmpty(); }, 10000));
    EXPECT_TRUE (audio.manager.getAudioDeviceSetup().inputChannels.isZero());

    // Choosing a rate applies it.
    panel.rateBox.grabKeyboardFocus();
    ASSERT_TRUE (korvane::test::pumpMessagesUntil ([&] { return panel.rateBox.hasKeyboardFocus (true); }, 10000));
    // Down moves from 44.1 kHz to the next rate, 48 kHz, which must then reach the manager.
    OnScreen::key (panel, juce::KeyPress (juce::KeyPress::downKey));
    ASSERT_TRUE (korvane::test::pumpMessagesUntil (
        [&] { return audio.manager.getAudioDeviceSetup().sampleRate == 48000.0; }, 10000));
}

TEST (AudioSetupPanel, AChoiceStillOnItsWaySurvivesTheRefresh)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeAudio audio;
    AudioSetupPanel panel (audio.manager);
    OnScreen screen (panel);
    panel.inputBox.grabKeyboardFocus();
    ASSERT_TRUE (korvane::test::pumpMessagesUntil ([&] { return panel.inputBox.hasKeyboardFocus (true); }, 10000));

    // The box posts its change; the twice-a-second refresh runs before that message.
    OnScreen::key (panel, juce::KeyPress (juce::KeyPress::upKey));
    // The box text changes at once, while the device change waits in the message queue. The
    // manager still has "Interface" until messages are pumped.
    ASSERT_EQ (panel.inputBox.getText(), "No instrument input");
    // Calling the refresh directly runs it ahead of that queued message, an order the half-second
    // timer can also produce.
    panel.timerCallback();
    EXPECT_EQ (panel.inputBox.getText(), "No instrument input") << "the refresh keeps the choice";
    EXPECT_EQ (audio.manager.getAudioDeviceSetup().inputDeviceName, "Interface");

    // Only after pumping does the posted change reach the manager, and the box must still show the
    // choice.
    ASSERT_TRUE (korvane::test::pumpMessagesUntil (
        [&] { return audio.manager.getAudioDeviceSetup().inputDeviceName.isEmpty(); }, 10000));
    EXPECT_EQ (panel.inputBox.getText(), "No instrument input");

    // Once the choice has arrived, a refresh shows what the device has again.
    audio.manager.setAudioDeviceSetup ([&] {
        auto setup = audio.manager.getAudioDeviceSetup();
        setup.inputDeviceName = "Interface";
        setup.useDefaultInputChannels = true;
        return setup;
    }(), true);
    panel.timerCallback();
    EXPECT_EQ (panel.inputBox.getText(), "Interface");
}

TEST (AudioSetupPanel, ATypeWithoutSeparateDevicesUsesTheChosenNameForBoth)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeOffer offer;
    // With separate false, hasSeparateInputsAndOutputs reports false, so choosing "Other" as
    // output must also set the input device to that name.
    offer.separate = false;
    FakeAudio audio (offer);
    AudioSetupPanel panel (audio.manager);
    OnScreen screen (panel);
    panel.outputBox.grabKeyboardFocus();
    ASSERT_TRUE (korvane::test::pumpMessagesUntil ([&] { return panel.outputBox.hasKeyboardFocus (true); }, 10000));
    OnScreen::key (panel, juce::KeyPress (juce::KeyPress::downKey));
    ASSERT_TRUE (korvane::test::pumpMessagesUntil (
        [&] { return audio.manager.getAudioDeviceSetup().outputDeviceName == "Other"; }, 10000));
    EXPECT_EQ (audio.manager.getAudioDeviceSetup().inputDeviceName, "Other");
}

TEST (AudioSetupPanel, HeightFollowsTheMidiInputs)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeAudio audio;
    AudioSetupPanel panel (audio.manager);
    // The advice height depends on the width it is given. 720 is the panel's width here, and the
    // heights below are checked with it added.
    const auto advice = panel.adviceHeight (720);
    EXPECT_GE (advice, 52);
    EXPECT_EQ (panel.getHeight(), 456 + advice) << "no MIDI input: 56 px of hints";

    // The dialog resizes to its content, so the panel's own size changes show. It does not own the
    // panel, and its content is cleared before dialog and panel go out of scope.
    juce::DialogWindow dialog ("Audio", juce::Colours::black, true, false);
    dialog.setContentNonOwned (&panel, true);
    struct Case
    {
        int inputs, height;
    };
    // Each extra input adds 26 px (3 inputs give 518, 4 give 544). Going back to 0 restores 456,
    // so the layout shrinks as well as grows.
    for (const auto& c : { Case { 3, 518 }, Case { 4, 544 }, Case { 0, 456 } })
    {
        // The panel reads MIDI inputs through this replaceable function, and update applies the
        // new list without waiting for the timer.
        panel.midiInputs = [n = c.inputs] { return midiInputs (n); };
        panel.update();
        EXPECT_EQ (panel.midiToggles.size(), (size_t) c.inputs);
        EXPECT_EQ (panel.getWidth(), 720);
        EXPECT_EQ (panel.getHeight(), c.height + panel.adviceHeight (720)) << c.inputs << " inputs";
    }
    dialog.clearContentComponent();
}

TEST (AudioSetupPanel, BuiltInMicrophonesAreNeverOfferedOrKept)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The hook reports "Laptop Mic" with its flag set, marking it as the machine's own microphone,
    // and "Interface" without it.
    ombrel::platform::setAudioInputDevicesForTesting ([] {
        ombrel::platform::AudioInputDeviceList list { { "Laptop Mic", 2, true }, { "Interface", 2, false } };
        return std::optional<std::vector<ombrel::platform::AudioInputDeviceList>> ({ list });
    });
    // The fake type lists the microphone first, so FakeAudio has already opened it as input before
    // the panel exists.
    FakeAudio audio ({}, { "Laptop Mic", "Interface" }, { "Interface" });
    EXPECT_EQ (audio.manager.getAudioDeviceSetup().inputDeviceName, "Laptop Mic");
    {
        // The panel lives in its own scope so it is destroyed before the hook is reset below.
        AudioSetupPanel panel (audio.manager);
        EXPECT_TRUE (audio.manager.getAudioDeviceSetup().inputDeviceName.isEmpty()) << "dropped at opening";
        for (int i = 0; i < panel.inputBox.getNumItems(); ++i)
            EXPECT_NE (panel.inputBox.getItemText (i), "Laptop Mic");
        EXPECT_EQ (panel.inputBox.getText(), "No instrument input");
    }
    // An empty function leaves later tests without the hook.
    ombrel::platform::setAudioInputDevicesForTesting ({});
}

TEST (AudioSetupPanel, WithoutADeviceTheReadoutSaysSo)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // A manager that was never initialised has no current device, so every control that needs one
    // must be disabled.
    juce::AudioDeviceManager manager;
    AudioSetupPanel panel (manager);
    EXPECT_EQ (panel.readoutText(), "No audio device selected.");
    EXPECT_FALSE (panel.rateBox.isEnabled());
    EXPECT_FALSE (panel.bufferBox.isEnabled());
    EXPECT_FALSE (panel.lowBufferButton.isEnabled());
}

TEST (AudioSetupPanel, Snapshot)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Outputs list "Other" first, so the output opens on "Other" while the input opens on
    // "Interface", and the separate-device advice appears in the image.
    FakeAudio audio ({}, { "Interface", "Other" }, { "Other", "Interface" });
    AudioSetupPanel panel (audio.manager);
    panel.midiInputs = [] { return midiInputs (3); };
    panel.update();
    // 518 is the height for three MIDI inputs, as in HeightFollowsTheMidiInputs, plus the advice.
    panel.setSize (720, 518 + panel.adviceHeight (720));
    OnScreen screen (panel);
    const auto image = korvane::test::snapshot (panel, "audio-setup-midi");
    ASSERT_TRUE (image.isValid());
}

TEST (AudioSetupPanel, AFailedSetupReplacesTheAdvice)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeOffer offer;
    // FakeDevice::open returns "The device cannot run at this rate." for this rate. Choosing 48
    // kHz therefore fails, and that text must replace the usual advice.
    offer.refusedRate = 48000.0;
    FakeAudio audio (offer);
    AudioSetupPanel panel (audio.manager);
    OnScreen screen (panel);
    panel.rateBox.grabKeyboardFocus();
    ASSERT_TRUE (korvane::test::pumpMessagesUntil ([&] { return panel.rateBox.hasKeyboardFocus (true); }, 10000));
    OnScreen::key (panel, juce::KeyPress (juce::KeyPress::downKey));
    ASSERT_TRUE (korvane::test::pumpMessagesUntil ([&] { return panel.lastDeviceError().isNotEmpty(); }, 10000));
    EXPECT_EQ (panel.adviceText(), "The device cannot run at this rate.");
}

TEST (AudioSetupPanel, AChoiceThatTurnsOutBuiltInIsIgnored)
{
    // The list was filtered before the sound hardware reported "Other" as the machine's own microphone.
    juce::ScopedJuceInitialiser_GUI gui;
    FakeAudio audio;
    AudioSetupPanel panel (audio.manager);
    // Built at construction, before the hook existed, the list holds the no-input choice,
    // "Interface" and "Other". Each item's id is its index plus one.
    ASSERT_EQ (panel.inputBox.getItemText (2), "Other");
    ombrel::platform::setAudioInputDevicesForTesting ([] {
        ombrel::platform::AudioInputDeviceList list { { "Other", 2, true }, { "Interface", 2, false } };
        return std::optional<std::vector<ombrel::platform::AudioInputDeviceList>> ({ list });
    });
    // Selecting without notification and calling changeDevice directly applies the choice
    // synchronously, after the hardware report has marked "Other" built-in.
    panel.inputBox.setSelectedId (3, juce::dontSendNotification);
    panel.changeDevice (true);
    EXPECT_EQ (audio.manager.getAudioDeviceSetup().inputDeviceName, "Interface") << "the setup in force stays";
    EXPECT_TRUE (panel.lastDeviceError().isEmpty());
    // update rebuilds the list with the hook in place, leaving only the no-input choice and
    // "Interface".
    panel.update();
    EXPECT_EQ (panel.inputBox.getNumItems(), 2) << "and the next refresh drops it from the list";
    EXPECT_EQ (panel.inputBox.getText(), "Interface");
    ombrel::platform::setAudioInputDevicesForTesting ({});
}

TEST (AudioSetupPanel, MidiTogglesFollowTheInputsOnThePoll)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeAudio audio;
    AudioSetupPanel panel (audio.manager);
    // Zero inputs before going on screen, so the panel starts with no toggles.
    panel.midiInputs = [] { return midiInputs (0); };
    OnScreen screen (panel);
    ASSERT_TRUE (panel.midiToggles.empty());
    panel.midiInputs = [] { return midiInputs (2); };
    // Only the panel's own timer runs here, and 2000 ms leaves room for several of its half-second
    // polls.
    ASSERT_TRUE (korvane::test::pumpMessagesUntil ([&] { return panel.midiToggles.size() == 2; }, 2000))
        << "the 2 Hz refresh finds a plugged-in controller";
    EXPECT_EQ (panel.midiToggles[0]->getButtonText(), "Pedal 1");
    EXPECT_EQ (panel.midiToggles[1]->getButtonText(), "Pedal 2");
    // No MIDI system here: the manager cannot enable the input, and the toggle says so.
    EXPECT_FALSE (panel.midiToggles[0]->getToggleState());
}

TEST (AudioSetupPanel, ReadsARunningJackServer)
{
    juce::ScopedJuceInitialiser_GUI gui;
    korvane::test::JackAudio jack;
    // Without a usable JACK server the test is skipped, giving the server's own reason.
    if (! jack.server.available())
        GTEST_SKIP() << jack.server.whyUnavailable();
    // open returns an empty string on success, otherwise the reason followed by the server log.
    ASSERT_EQ (jack.open(), "");
    auto& manager = jack.manager;
    {
        AudioSetupPanel panel (manager);
        OnScreen screen (panel);
        EXPECT_EQ (panel.systemBox.getText(), "JACK");
        EXPECT_EQ (panel.rateBox.getText(), "48 kHz");
        EXPECT_EQ (panel.bufferBox.getText(), "128 samples");
        // Id 1 is the no-input choice, so any other id means an input device is open.
        EXPECT_NE (panel.inputBox.getSelectedId(), 1) << "an instrument input is open";
        EXPECT_TRUE (panel.readoutText().startsWith ("Driver I/O  ")) << panel.readoutText();
        EXPECT_TRUE (panel.readoutText().contains ("Dropouts  ")) << panel.readoutText();
        EXPECT_FALSE (panel.readoutText().contains ("n/a")) << "the server counts its dropouts";

        // The server offers only its own block size, which "Use low buffer" keeps.
        OnScreen::click (panel.lowBufferButton);
        EXPECT_TRUE (panel.lastDeviceError().isEmpty()) << panel.lastDeviceError();
        // The device must still run at the server's 128 samples after the click.
        EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 128);
    }
}

} // namespace audioSetupPanelTest
