// Writes seed inputs for the harnesses whose readers have a writer of ours, with those writers, and the
// service answers in the shapes the service sends: `fuzz_seeds FOLDER` fills FOLDER/<target>/. The checked-in
// seeds of those targets (tests/fuzz/corpus) were made by it; run it again when a writer changes.

#include "Harness.h"

#include "midi/FootController.h"
#include "midi/MidiRouter.h"
#include "model/Json.h"
#include "model/PresetCodec.h"
#include "model/SavedTonePreparation.h"
#include "panels/GuitarReference.h"
#include "panels/LiveSet.h"
#include "platform/Sha256.h"
#include "services/AppGuidance.h"
#include "services/ServiceConfig.h"
#include "tone3000/Tone3000.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
using korvane::fuzz::require;
using korvane::fuzz::storedSettingText;

// The destination folder, set once in main from the command line before any writer runs.
juce::File root;

// Returns FOLDER/target/name, creating the target folder when needed; an existing folder is
// accepted, so several seeds can share one target.
juce::File seed (const char* target, const char* name)
{
    const auto folder = root.getChildFile (target);
    require (folder.createDirectory().wasOk(), "the seed folder is made");
    return folder.getChildFile (name);
}

// Writes the text as plain 8-bit bytes with no Unicode header and leaves its line endings as they
// are, so the seed holds exactly the writer's output.
void writeText (const char* target, const char* name, const juce::String& text)
{
    require (seed (target, name).replaceWithText (text, false, false, nullptr), "a seed is written");
}

// Builds a JSON object from key and value pairs; the returned var owns the DynamicObject, and a
// repeated key keeps its last value.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        o->setProperty (key, value);
    return juce::var (o);
}

// A default State with only its product set, which is enough to make a whole rig for the preset
// and setlist writers.
ombrel::State rigOf (ombrel::ProductFlavor edition)
{
    ombrel::State state;
    state.product = edition;
    return state;
}

// Saves through LiveSet's own save, so the seed has exactly the layout the program writes for a
// setlist with one song and one guitar rig.
void liveSets()
{
    ombrel::LiveSet set;
    set.name = "Friday";
    set.songs.push_back ({ "Opener", { { "Verse", rigOf (ombrel::ProductFlavor::guitar) } } });
    require (set.save (seed ("live_set", "one-song.json")).wasOk(), "a setlist seed is saved");
}

// Sets the expression, feedback and program-channel fields, so the encoded seed carries values in
// those sections as well as the rest.
ombrel::MidiRouter::Config routerWithPedalAndFeedback()
{
    ombrel::MidiRouter::Config config;
    config.expression.target = "volume";
    config.feedback.enabled = true;
    config.feedback.deviceId = "midi-out-1";
    config.feedback.sendClock = true;
    config.programChannel = 3;
    return config;
}

// Seeds for a default router, a configured router and the default foot switches, each wrapped with
// storedSettingText as the settings file stores them.
void midiMappings()
{
    writeText ("midi_mappings", "router.json", storedSettingText (ombrel::MidiRouter::encodeConfig ({})));
    writeText ("midi_mappings", "router-feedback.json", storedSettingText (ombrel::MidiRouter::encodeConfig (routerWithPedalAndFeedback())));
    writeText ("midi_mappings", "foot-switches.json",
               storedSettingText (ombrel::FootController::encodeConfig (ombrel::FootController::defaultConfig())));
}

// Builds two settings files with the keys the editionSettings harness reads; footController goes
// in the second file because that harness reads it only when midiRouter is absent.
void editionSettings()
{
    const auto file = seed ("edition_settings", "stored.settings");
    // A PropertiesFile reads any existing file when it is made, so removing the old one keeps an
    // earlier run's values out of the seed.
    file.deleteFile();
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile settings (file, options);

    ombrel::CalibrationReadings readings;
    readings.inputRmsDb = -24.5f;
    // Six band levels, as the harness compares bands 0 to 5 after storing the reference again.
    readings.eqBandDb = std::array<float, 6> { -30.0f, -28.5f, -27.0f, -31.25f, -40.0f, -52.0f };
    settings.setValue ("guitarReference", storedSettingText (ombrel::GuitarReference::record ("Bridge pickup", readings)));
    settings.setValue ("midiRouter", storedSettingText (ombrel::MidiRouter::encodeConfig (routerWithPedalAndFeedback())));
    settings.setValue ("inputNoiseReduction",
                       storedSettingText (object ({ { "schema", 1 }, { "context", "{}" }, { "enabled", true }, { "reductionDb", 12.0 } })));
    settings.setValue ("inputChannel", 1);
    juce::XmlElement device ("DEVICESETUP");
    device.setAttribute ("deviceType", "JACK");
    device.setAttribute ("audioOutputDeviceName", "system");
    device.setAttribute ("audioInputDeviceName", "system");
    device.setAttribute ("audioDeviceRate", 48000.0);
    device.setAttribute ("audioDeviceBufferSize", 128);
    // The device state is stored as XML text inside the value, which the harness parses a second
    // time with parseValue.
    settings.setValue ("audioDevice", &device);
    require (settings.save(), "the settings seed is saved");

    // The calibrated global input, a whole rig, in a file of its own so each seed stays small.
    const auto rig = seed ("edition_settings", "global-input.settings");
    rig.deleteFile();
    juce::PropertiesFile calibrated (rig, options);
    // The calibration is a whole encoded guitar rig, which the harness decodes with
    // Preset::decode.
    calibrated.setValue ("globalInputCalibration", storedSettingText (ombrel::Preset::encode (rigOf (ombrel::ProductFlavor::guitar))));
    calibrated.setValue ("footController", storedSettingText (ombrel::FootController::encodeConfig (ombrel::FootController::defaultConfig())));
    require (calibrated.save(), "the settings seed is saved");
}

void toneCache()
{
    // Hashes the same model text that the tone cache harness writes, so the sidecar's sha256
    // agrees with the cached model.
    const auto modelHash = ombrel::platform::Sha256::ofText (korvane::fuzz::cachedModelText);
    const auto tone = object ({ { "id", 4242 },
                                { "user", object ({ { "username", "ampfan" } }) },
                                { "license", "CC-BY-4.0" },
                                { "url", ombrel::tone3000Origin() + "/tones/4242" },
                                { "gear", "amp-cab" } });
    // The fields a download writes beside the model.
    const auto downloaded = object ({ { "provider", "TONE3000" },
                                      { "tone", tone },
                                      { "format", "nam" },
                                      { "model_id", korvane::fuzz::cachedModelId },
                                      { "model_name", "Crunch" },
                                      { "original_file_name", "Crunch.nam" },
                                      { "model_updated_at", "2026-03-01T10:00:00Z" },
                                      { "cached_at", "2026-03-02T10:00:00.000Z" },
                                      { "sha256", modelHash } });
    writeText ("tone_cache_sidecar", "downloaded.json", storedSettingText (downloaded));

    // What My Effects writes beside a saved model that had no sidecar.
    const auto work = juce::File::createTempFile ("seeds");
    require (work.createDirectory().wasOk(), "a work folder is made");
    const auto model = work.getChildFile ("Local.nam");
    require (model.replaceWithText (korvane::fuzz::cachedModelText, false, false, nullptr), "a model is written");
    ombrel::SavedTonePreparation::Request request;
    request.model = model;
    request.modelsFolder = work.getChildFile ("Models");
    request.name = "Local";
    request.originalFileName = "Local.nam";
    const auto saved = ombrel::SavedTonePreparation::prepare (request, {});
    require (saved.result.wasOk(), "a local model is saved");
    // The sidecar lies beside the saved model with the extension source.json, for example
    // Local.nam beside Local.source.json, and is copied as a second sidecar seed.
    require (juce::File (saved.tone.filePath).withFileExtension ("source.json").copyFileTo (seed ("tone_cache_sidecar", "saved-local.json")),
             "the saved sidecar is copied");
    work.deleteRecursively();
}

void tone3000Records()
{
    const auto origin = ombrel::tone3000Origin();
    writeText ("tone3000_records", "user.json",
               ombrel::Json::toText (object ({ { "id", 77 }, { "username", "ampfan" }, { "is_verified", true },
                                               { "url", origin + "/ampfan" }, { "bio", "Amps." } })));
    writeText ("tone3000_records", "token.json",
               ombrel::Json::toText (object ({ { "access_token", "a.b.c" }, { "refresh_token", "r1" },
                                               { "token_type", "Bearer" }, { "expires_in", 3600 } })));
    juce::Array<juce::var> models;
    // Model 501 appears twice with different architectures, so the rule that a usable model is
    // listed once sees a duplicate id; all three share tone 4242, which listedTone takes from the
    // first entry.
    for (const auto& [id, architecture] : { std::pair { "501", "1" }, std::pair { "502", "2" }, std::pair { "501", "2" } })
        models.add (object ({ { "id", id }, { "tone_id", "4242" }, { "architecture_version", architecture },
                              { "model_url", origin + "/api/v1/models/" + id + "/download" } }));
    writeText ("tone3000_records", "listing.json", ombrel::Json::toText (object ({ { "data", models }, { "total_pages", 1 } })));
}

void guidanceAnswers()
{
    using ombrel::AppGuidance;
    // Release notes for one version; the title is built from the version, so each entry differs.
    const auto notes = [] (const char* version) {
        return object ({ { "version", version }, { "title", juce::String ("Beta ") + version },
                         { "items", juce::Array<juce::var> { "Faster start." } } });
    };
    // The installedVersion here is what the guidance harness reads first; the changes are listed
    // newest first and are all newer than it, so the notes rules are reached.
    const auto release = object ({
        { "schemaVersion", 1 },
        { "platform", AppGuidance::platform() },
        { "installedVersion", "0.1.0" },
        { "latest", object ({ { "version", "0.2.0" }, { "channel", "beta" }, { "minimumMacOS", "13.0" }, { "published", true },
                              { "required", false },
                              { "download", object ({ { "url", ombrel::serviceOrigin() + AppGuidance::releaseDownloadPath() },
                                                      { "sha256", juce::String::repeatedString ("ab", 32) },
                                                      { "bytes", 1048576 } }) } }) },
        { "newerVersionExists", true },
        { "updateAvailable", true },
        { "changes", juce::Array<juce::var> { notes ("0.2.0"), notes ("0.1.1") } },
        { "currentRelease", notes ("0.1.0") },
    });
    writeText ("guidance_answers", "release.json", ombrel::Json::toText (release));
    writeText ("guidance_answers", "tour.json",
               ombrel::Json::toText (object ({ { "schemaVersion", 1 }, { "tutorialVersion", 1 }, { "status", "completed" } })));
}

void backingTracks()
{
    // Short tracks at a low rate keep the seeds small.
    juce::AudioBuffer<float> buffer (2, 400);
    // Each channel carries a sine at its own rate, the second at twice the first, so channel
    // mix-ups change the data.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 0.5f * std::sin (0.05f * (float) (i * (c + 1))));

    const auto write = [&] (juce::AudioFormat&& format, const char* name, int channels, int bits) {
        const auto file = seed ("backing_track", name);
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
        require (out != nullptr, "a track is opened for writing");
        // This JUCE writer takes ownership of the stream only when it is created, so out is
        // released only after the null check; on failure out still deletes the stream.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out.get(), 8000.0, (unsigned int) channels, bits, {}, 0));
        require (writer != nullptr, "a track writer is made");
        out.release();
        require (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()), "a track is written");
    };
    // One seed for each format the backing-track reader may open, in mono and stereo and at both
    // 16 and 24 bits.
    write (juce::WavAudioFormat(), "stereo16.wav", 2, 16);
    write (juce::AiffAudioFormat(), "mono24.aif", 1, 24);
    write (juce::FlacAudioFormat(), "stereo16.flac", 2, 16);
    write (juce::OggVorbisAudioFormat(), "stereo.ogg", 2, 16);
}
} // namespace

int main (int argc, char** argv)
{
    // Exit code 2 reports wrong usage without writing anything.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    // A relative FOLDER is taken from the current directory, and an absolute one is used as it is.
    root = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    liveSets();
    midiMappings();
    editionSettings();
    toneCache();
    tone3000Records();
    guidanceAnswers();
    backingTracks();
    return 0;
}
