#include "Harness.h"

#include "engine/NoiseReduction.h"
#include "midi/MidiRouter.h"
#include "model/PresetCodec.h"
#include "panels/GuitarReference.h"
#include "platform/XmlFileCheck.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <memory>

namespace korvane::fuzz
{
namespace
{
juce::PropertiesFile::Options xmlSettings()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

/** The settings file as the program opens one at start: checked first, set aside when damaged (then null:
    the program starts from its defaults), else read by the framework. */
std::unique_ptr<juce::PropertiesFile> openChecked (const std::uint8_t* data, std::size_t size)
{
    // What passes the check is given to the framework's reader, which must return (the fuzzer's time limit
    // catches a hang) without reading out of bounds.
    if (ombrel::platform::xml::isSafeText (data, size))
        juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));

    const auto file = writeScratchFile ("app.settings", data, size);
    const auto check = ombrel::platform::xml::setAsideIfDamaged (file);

    if (check.setAsideAs != juce::File())
    {
        require (! file.exists() && check.setAsideAs.getSize() == (juce::int64) size, "a damaged file is kept aside whole");
        check.setAsideAs.deleteFile();
        return nullptr;
    }

    require (check.usable, "a file that was read is usable or set aside");
    return std::make_unique<juce::PropertiesFile> (file, xmlSettings());
}

/** What the program writes must pass its own check at the next start and read back the same. */
void requireSavedSettingsReadBack (juce::PropertiesFile& settings)
{
    const auto copy = scratchFolder().getChildFile ("saved.settings");
    copy.deleteFile();
    {
        juce::PropertiesFile saved (copy, xmlSettings());
        saved.addAllPropertiesFrom (settings);
        require (saved.save(), "the settings are saved");
    }

    juce::MemoryBlock written;
    require (copy.loadFileAsData (written), "the saved settings are read");
    require (ombrel::platform::xml::isSafeText (written.getData(), written.getSize()),
             "saved settings pass the check of the next start");
    juce::PropertiesFile again (copy, xmlSettings());
    require (again.getAllProperties() == settings.getAllProperties(), "settings survive saving and reading");
}

/** The noise profile is restored by the engine's reduction, which keeps one for the program's life. */
ombrel::NoiseReduction& noiseReduction()
{
    static auto& reduction = []() -> ombrel::NoiseReduction&
    {
        static ombrel::NoiseReduction r;
        r.prepare (48000.0);
        return r;
    }();
    return reduction;
}
} // namespace

void settings (const std::uint8_t* data, std::size_t size)
{
    if (const auto properties = openChecked (data, size))
        properties->getValue ("instrument");
}

void editionSettings (const std::uint8_t* data, std::size_t size)
{
    const auto settings = openChecked (data, size);
    if (settings == nullptr)
        return;

    // The JSON values, each through the reader the workspace hands it to.
    ombrel::State global;
    const auto calibration = settings->getValue ("globalInputCalibration");
    if (calibration.isNotEmpty())
        ombrel::Preset::decode (storedSettingValue (calibration), global);

    const auto routerText = settings->containsKey ("midiRouter") ? settings->getValue ("midiRouter")
                                                                 : settings->getValue ("footController");
    ombrel::MidiRouter::Config router;
    ombrel::MidiRouter::decodeConfig (storedSettingValue (routerText), router);

    const auto noise = storedSettingValue (settings->getValue ("inputNoiseReduction"));
    if (noise.isObject())
        noiseReduction().restoreProfile (noise["profile"]);

    const auto reference = storedSettingValue (settings->getValue ("guitarReference"));
    ombrel::GuitarReference::nameOf (reference);
    if (const auto readings = ombrel::GuitarReference::read (reference))
    {
        // A reference read is stored again from the same readings when the player keeps it.
        const auto again = ombrel::GuitarReference::read (
            storedSettingValue (storedSettingText (ombrel::GuitarReference::record (ombrel::GuitarReference::nameOf (reference), *readings))));
        // Stored with 15 decimal places: a level may lose what lies below them, nothing a measurement holds.
        const auto near = [] (float a, float b) { return std::abs (a - b) <= 1.0e-9f; };
        require (again.has_value() && again->eqBandDb.has_value() && near (again->inputRmsDb, readings->inputRmsDb),
                 "a guitar reference survives being stored again");
        for (size_t band = 0; band < 6; ++band)
            require (near ((*again->eqBandDb)[band], (*readings->eqBandDb)[band]), "a guitar reference keeps its band levels");
    }

    // The audio device's state is XML inside a value, parsed a second time.
    ombrel::platform::xml::parseValue (settings->getValue ("audioDevice"));
    settings->getIntValue ("inputChannel", 0);

    requireSavedSettingsReadBack (*settings);
}
} // namespace korvane::fuzz
