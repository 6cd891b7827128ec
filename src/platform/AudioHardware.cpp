/*
 * Lists audio capture inputs under ALSA as two lists: one entry per hardware capture device or
 * subdevice, found by walking the sound cards, and one per configured PCM name from ALSA's hint
 * list. The card walk also records each card's id, name and whether its driver is an on-board
 * codec, and the named list uses that map to mark devices belonging to such a card as built in, so
 * soundcardInputs must run before namedInputs. A test hook, guarded by a mutex, can replace the
 * whole result.
 */
#include "platform/AudioHardware.h"

#include <alsa/asoundlib.h>

#include <map>
#include <memory>
#include <mutex>

namespace ombrel::platform
{
namespace
{
// Guards overrideTable, which audioInputDevices reads and setAudioInputDevicesForTesting replaces.
std::mutex overrideLock;
std::function<std::optional<std::vector<AudioInputDeviceList>>()> overrideTable;

struct Card
{
    juce::String id, name;
    bool builtIn = false;
};

// "ALSA HW" list: one entry per capture device (and per subdevice where a device has several).
AudioInputDeviceList soundcardInputs (std::map<juce::String, Card>& cardsById)
{
    AudioInputDeviceList devices;
    // Starting from -1, snd_card_next yields the first card and sets -1 after the last.
    int cardNumber = -1;

    while (snd_card_next (&cardNumber) == 0 && cardNumber >= 0)
    {
        snd_ctl_t* handle = nullptr;
        if (snd_ctl_open (&handle, ("hw:" + juce::String (cardNumber)).toRawUTF8(), SND_CTL_NONBLOCK) < 0)
            continue;
        // Closes the control on every path out of this iteration, including each continue.
        std::unique_ptr<snd_ctl_t, int (*) (snd_ctl_t*)> control (handle, snd_ctl_close);

        snd_ctl_card_info_t* info = nullptr;
        snd_ctl_card_info_alloca (&info);
        if (snd_ctl_card_info (handle, info) < 0)
            continue;

        Card card;
        card.id = snd_ctl_card_info_get_id (info);
        card.name = snd_ctl_card_info_get_name (info);
        if (card.name.isEmpty())
            card.name = card.id;
        card.builtIn = isOnBoardCodecDriver (snd_ctl_card_info_get_driver (info));
        // Keyed by the card id, the same string a named device gives after CARD=.
        cardsById[card.id] = card;

        snd_pcm_info_t* pcm = nullptr;
        snd_pcm_info_alloca (&pcm);
        int device = -1;
        while (snd_ctl_pcm_next_device (handle, &device) == 0 && device >= 0)
        {
            snd_pcm_info_set_device (pcm, static_cast<unsigned int> (device));
            // subs starts at 1 and is replaced after the first query by the reported count, at
            // least 1. A failed query ends the loop, so a device with no capture stream adds
            // nothing.
            for (unsigned int sub = 0, subs = 1; sub < subs; ++sub)
            {
                snd_pcm_info_set_subdevice (pcm, sub);
                snd_pcm_info_set_stream (pcm, SND_PCM_STREAM_CAPTURE);
                if (snd_ctl_pcm_info (handle, pcm) < 0)
                    break;
                if (sub == 0)
                    subs = std::max (1u, snd_pcm_info_get_subdevices_count (pcm));

                juce::String name;
                name << card.name << ", " << snd_pcm_info_get_name (pcm);
                if (subs > 1)
                    name << " {" << snd_pcm_info_get_subdevice_name (pcm) << "}";
                // Channel counts are only known once a device is opened; a capture device has
                // at least one.
                devices.push_back ({ name, 1, card.builtIn });
            }
        }
    }
    return devices;
}

juce::String hintField (const void* hint, const char* field)
{
    // The hint text is allocated by ALSA and released with free; a missing field gives an empty
    // string.
    std::unique_ptr<char, void (*) (void*)> text (snd_device_name_get_hint (hint, field), std::free);
    return text ? juce::String::fromUTF8 (text.get()) : juce::String();
}

// "ALSA" list: the configured devices with their descriptions. A device belongs to a card when its
// name says CARD=<id>; devices of no card (default, pulse, pipewire) are never built in.
AudioInputDeviceList namedInputs (const std::map<juce::String, Card>& cardsById)
{
    AudioInputDeviceList devices;
    void** hints = nullptr;
    if (snd_device_name_hint (-1, "pcm", &hints) != 0 || hints == nullptr)
        return devices;

    for (auto** h = hints; *h != nullptr; ++h)
    {
        const auto id = hintField (*h, "NAME");
        const auto description = hintField (*h, "DESC");
        const auto direction = hintField (*h, "IOID");
        // Entries with no IOID work both ways and are kept; only output-only entries are dropped.
        if (id.isEmpty() || id.startsWith ("default:") || id.startsWith ("sysdefault:")
            || id.startsWith ("plughw:") || id == "null" || id.startsWith ("dmix") || direction == "Output")
            continue;

        auto name = description.replace ("\n", "; ");
        if (name.isEmpty())
            name = id;

        bool builtIn = false;
        // "hw:CARD=PCH,DEV=0" gives "PCH"; a name without CARD= gives an empty id, which never
        // counts as built in.
        const auto cardId = id.fromFirstOccurrenceOf ("CARD=", false, false).upToFirstOccurrenceOf (",", false, false);
        if (const auto card = cardsById.find (cardId); cardId.isNotEmpty() && card != cardsById.end())
            builtIn = card->second.builtIn;
        devices.push_back ({ name, 1, builtIn });
    }
    snd_device_name_free_hint (hints);
    return devices;
}
} // namespace

bool isOnBoardCodecDriver (const juce::String& driver)
{
    // HD Audio codecs and the DSP firmware that fronts them on newer laptops. USB-Audio and every
    // other driver count as plugged-in hardware.
    return driver == "HDA-Intel" || driver.startsWith ("sof-");
}

std::optional<std::vector<AudioInputDeviceList>> audioInputDevices()
{
    {
        std::lock_guard<std::mutex> lock (overrideLock);
        // When set, the hook replaces ALSA enumeration entirely and runs with the lock held.
        if (overrideTable)
            return overrideTable();
    }

    int first = -1;
    // An ALSA failure here returns nullopt rather than empty lists, so callers can tell a failure
    // from having no devices.
    if (snd_card_next (&first) < 0)
        return std::nullopt;

    std::map<juce::String, Card> cards;
    auto soundcards = soundcardInputs (cards);
    auto named = namedInputs (cards);
    return std::vector<AudioInputDeviceList> { std::move (soundcards), std::move (named) };
}

void setAudioInputDevicesForTesting (std::function<std::optional<std::vector<AudioInputDeviceList>>()> table)
{
    std::lock_guard<std::mutex> lock (overrideLock);
    overrideTable = std::move (table);
}

} // namespace ombrel::platform
