#include "Harness.h"

#include "platform/XmlFileCheck.h"

#include <juce_data_structures/juce_data_structures.h>

namespace korvane::fuzz
{
void settings (const std::uint8_t* data, std::size_t size)
{
    // What passes the check is given to the framework's reader, which must return (the fuzzer's time limit
    // catches a hang) without reading out of bounds.
    if (ombrel::platform::xml::isSafeText (data, size))
        juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));

    // The settings file itself: set aside when damaged, else read as the program reads it.
    const auto file = writeScratchFile ("app.settings", data, size);
    const auto check = ombrel::platform::xml::setAsideIfDamaged (file);

    if (check.setAsideAs != juce::File())
    {
        require (! file.exists() && check.setAsideAs.getSize() == (juce::int64) size, "a damaged file is kept aside whole");
        check.setAsideAs.deleteFile();
        return;
    }

    require (check.usable, "a file that was read is usable or set aside");
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile properties (file, options);
    properties.getValue ("instrument");
}
} // namespace korvane::fuzz
