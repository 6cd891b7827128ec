/*
 * Tests the XML checks in ombrel::platform::xml. isSafeText accepts only valid UTF-8 with no
 * document type, only the predefined entities and in-range character references, and processing
 * instructions only before the root element. isSafeValue and parseValue apply the same judgement
 * to a stored value that a reader would parse as XML. setAsideIfDamaged moves a refused file to
 * the first free ".damaged" name and reports what it did. readFile gives nullptr for a missing
 * file. One round-trip test checks that a file written by juce::PropertiesFile passes all of these
 * and reads back intact.
 */
#include "platform/XmlFileCheck.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <string>

namespace xmlFileCheckTest
{
namespace
{
using namespace ombrel::platform;

// Passes the string's bytes and length; the empty string goes in with size zero.
bool safe (const std::string& text) { return xml::isSafeText (text.data(), text.size()); }

// The result of loadFileAsData is not checked; callers compare the returned block directly.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Resolves a name under the "fuzz/" folder of the test fixtures.
juce::File fuzzFixture (const char* name)
{
    return korvane::test::testFixture ("fuzz/" + juce::String (name));
}

/** Puts the fixture in place as `file` and expects the check to move it aside whole, to `expected`. */
void expectSetAside (const juce::File& fixture, const juce::File& file, const juce::File& expected)
{
    // Inside a void helper, a failed ASSERT_TRUE returns only from this helper, not from the
    // calling test.
    ASSERT_TRUE (fixture.copyFileTo (file));
    const auto check = xml::setAsideIfDamaged (file);
    // A damaged file still reports usable once it has been moved; the original path no longer
    // exists afterwards.
    EXPECT_TRUE (check.usable);
    EXPECT_EQ (check.setAsideAs, expected);
    EXPECT_FALSE (file.exists());
    // The kept copy matches the fixture byte for byte, so the file is moved as it is, not
    // rewritten.
    EXPECT_EQ (bytesOf (expected), bytesOf (fixture));
}

/** The settings files that once broke a reader, as the replay test keeps them. */
juce::File settingsSeed (const char* name)
{
    // These seeds are taken from the fuzz corpus in the source tree, not from the fixture folder
    // that fuzzFixture reads.
    return korvane::test::sourceTree().getChildFile ("tests/fuzz/corpus/settings").getChildFile (name);
}

TEST (XmlFileCheck, AcceptsOnlyValidUtf8WithoutInstructionsInTheContent)
{
    struct Case
    {
        std::string text;
        bool safe;
    };

    // A processing instruction is allowed in the prolog before the root element (third row) but
    // refused inside or after it. Empty text counts as safe. Each UTF-8 row isolates one
    // malformation: overlong forms, surrogates, values beyond U+10FFFF, sequences cut short, and
    // lone continuation bytes.
    const Case cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"a\" val=\"b\"/>\n</PROPERTIES>\n", true },
        { "", true },
        { "<?xml version=\"1.0\"?><!-- note --><?style x?><a>text</a>", true },
        { "<a val=\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8\"/>", true },      // two, three and four bytes
        { "<a>\xef\xbf\xbf</a>", true },                                          // U+FFFF
        { "<PROPERTIES><?x?>b</PROPERTIES>", false },                             // an instruction in the content
        { "<a></a><?x?>", false },                                                // or after the element
        { "<a><b/><?xml version=\"1.0\"?></a>", false },
        { "<PROPERTIES>\xff", false },
        { "<a>\xc0\xaf</a>", false },                                             // overlong '/'
        { "<a>\xe0\x80\xaf</a>", false },                                         // overlong, three bytes
        { "<a>\xed\xa0\x80</a>", false },                                         // a surrogate
        { "<a>\xf4\x90\x80\x80</a>", false },                                     // beyond U+10FFFF
        { "<a>\xe2\x82</a>", false },                                             // cut short inside
        { "<a>\xe2\x82", false },                                                 // cut short at the end
        { "<a>\x80</a>", false },                                                 // a lone continuation byte
    };

    // Streaming c.text names the failing input in the message.
    for (const auto& c : cases)
        EXPECT_EQ (safe (c.text), c.safe) << c.text;
}

TEST (XmlFileCheck, AcceptsNoDocumentTypeAndOnlyPredefinedEntitiesAndCharacterReferences)
{
    struct Case
    {
        std::string text;
        bool safe;
    };

    // Character references are judged by their value. Zero, surrogates, values beyond U+10FFFF and
    // digit strings too long to fit are refused. Leading zeros are accepted, and so are the
    // control values the framework's own writer emits. Only the five predefined entity names pass,
    // case-sensitive and terminated by ';'.
    const Case cases[] = {
        { "<a v=\"&amp;&lt;&gt;&quot;&apos;\">&amp;&lt;&gt;&quot;&apos;</a>", true },
        { "<a v=\"&#123;&#x1F;&#x1f;&#65;&#x10FFFF;&#xFFFF;\">&#233;&#9;&#10;&#13;</a>", true },
        { "<a v=\"&#1;&#31;\"/>", true },                 // the framework's writer writes U+0001 so
        { "<a v=\"&#000000000000000065;\"/>", true },     // leading zeros
        { "<!DOCTYPE a><a/>", false },
        { "<?xml version=\"1.0\"?>\n<!DOCTYPE PROPERTIES [<!ENTITY a \"b\">]><PROPERTIES/>", false },
        { "<a><!DOCTYPE a></a>", false },
        { "<a>&a;</a>", false },                            // no entity of a document type
        { "<a v=\"&xa;\"/>", false },
        { "<a>&AMP;</a>", false },                          // entity names are case-sensitive
        { "<a>&amp</a>", false },                           // unterminated
        { "<a>a & b</a>", false },
        { "<a>&</a>", false },
        { "<a>&#;</a>", false },
        { "<a>&#x;</a>", false },
        { "<a>&#0;</a>", false },                           // no string holds U+0000
        { "<a>&#x0;</a>", false },
        { "<a>&#xD800;</a>", false },                       // a surrogate
        { "<a>&#57343;</a>", false },
        { "<a>&#x110000;</a>", false },                     // beyond U+10FFFF
        { "<a>&#99999999999999999999;</a>", false },
        { "<a>&#xFFFFFFFF;</a>", false },
        { "<a>&#X41;</a>", false },                         // 'x' is lower case in a reference
        { "<a>&#x4G;</a>", false },
        { "<a>&#6a;</a>", false },
        { "<a>&#65</a>", false },
        { "<a>&#65", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (safe (c.text), c.safe) << c.text;
}

TEST (XmlFileCheck, TheDamagedSettingsFilesAreRefused)
{
    struct Case
    {
        juce::File fixture;
        bool textSafe;
    };

    // Three fixtures fail at the text level. The fourth passes the text check but is still set
    // aside below, so setAsideIfDamaged checks more than isSafeText does.
    const Case cases[] = {
        { fuzzFixture ("settings-endless-loop.settings"), false },
        { fuzzFixture ("settings-invalid-utf8.settings"), false },
        { settingsSeed ("settings-self-naming-entity.settings"), false },
        // Its text is sound; its "audioDevice" value is not, and the settings file parses that again.
        { settingsSeed ("edition-settings-escaped-instruction-in-audioDevice.settings"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fixture.getFileName());
        const auto bytes = bytesOf (c.fixture);
        // Guards against a missing fixture: it would load as empty, and isSafeText accepts empty
        // text.
        ASSERT_GT (bytes.getSize(), 0u);
        EXPECT_EQ (xml::isSafeText (bytes.getData(), bytes.getSize()), c.textSafe);

        // A fresh folder per case, so each file is set aside under ".damaged" rather than a
        // numbered name.
        korvane::test::TempFolder folder;
        expectSetAside (c.fixture, folder / "Korvane.settings", folder / "Korvane.settings.damaged");
    }
}

TEST (XmlFileCheck, AStoredValueIsCheckedWhenTheReaderWouldParseIt)
{
    struct Case
    {
        juce::String value;
        bool safe;
    };

    // A value counts as XML only where its first non-blank character is '<'. JSON values that
    // merely contain markup pass. Leading white space, including \x1c and U+3000, does not hide
    // XML from the check.
    const Case cases[] = {
        { "", true },
        { "bass", true },
        { "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system &amp; more\"/>", true },
        { "{\"name\": \"<a><?x?>b</a>\"}", true },          // JSON: the reader stops at its first character
        { "[1, \"<a<?b\"]", true },
        { "<A><?x?>b</A>", false },
        { " \n\t<A><?x?>b</A>", false },
        { "\x1c<A><?x?>b</A>", false },                       // may count as white space to the reader
        { juce::String::fromUTF8 ("\xe3\x80\x80<A><?x?>b</A>"), false }, // U+3000, white space in some locales
        { "<!DOCTYPE a [<!ENTITY b \"&b;\">]><a>&b;</a>", false },
        { "<a>&b;</a>", false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (xml::isSafeValue (c.value), c.safe) << c.value;
        // Every value isSafeValue refuses must also be refused by parseValue.
        if (! c.safe)
        {
            EXPECT_EQ (xml::parseValue (c.value), nullptr) << c.value;
        }
    }

    // cases[2] is the device setup; parsing it turns "&amp;" back into "&".
    const auto device = xml::parseValue (cases[2].value);
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getStringAttribute ("audioOutputDeviceName"), "system & more");
}

TEST (XmlFileCheck, FilesOurWriterProducesStayInPlaceAndReadBack)
{
    korvane::test::TempFolder folder;
    const auto file = folder / "Korvane.settings";
    juce::XmlElement device ("DEVICESETUP");
    // The name mixes non-ASCII text, markup characters, quotes, tab, newline and U+0001, so the
    // writer's escaping of each must pass the checks.
    device.setAttribute ("audioOutputDeviceName", juce::String::fromUTF8 ("Caf\xc3\xa9 & <Out> \"1\" 'a'\tb\nc\x01"));

    const std::pair<const char*, juce::String> values[] = {
        { "plain", "a & b < c > d \" e ' f" },
        { "beyondAscii", juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8 \xef\xbf\xbf") },
        { "controls", juce::String::fromUTF8 ("tab\tline\nreturn\r bell\x07 one\x01") },
        { "json", "{\"name\": \"<a><?x?>b</a> &amp;\"}" },
        { "markupThatIsNoXml", "<not xml" },
    };

    {
        // Written in its own scope, so this PropertiesFile is gone before the file's bytes are
        // checked and a second instance reads them.
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile settings (file, options);
        for (const auto& [key, value] : values)
            settings.setValue (key, value);
        // Stores the element as an XML string value under "audioDevice"; parseValue turns it back
        // into an element below.
        settings.setValue ("audioDevice", &device);
        ASSERT_TRUE (settings.saveIfNeeded());
    }

    const auto written = bytesOf (file);
    EXPECT_TRUE (xml::isSafeText (written.getData(), written.getSize())) << written.toString();
    const auto check = xml::setAsideIfDamaged (file);
    EXPECT_TRUE (check.usable);
    // An empty File means nothing was moved aside.
    EXPECT_EQ (check.setAsideAs, juce::File()) << written.toString();

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile settings (file, options);
    for (const auto& [key, value] : values)
        EXPECT_EQ (settings.getValue (key), value) << key;

    const auto readDevice = xml::parseValue (settings.getValue ("audioDevice"));
    ASSERT_NE (readDevice, nullptr);
    // Passing false means attribute order must also match.
    EXPECT_TRUE (readDevice->isEquivalentTo (&device, false));
}

TEST (XmlFileCheck, ADamagedFileIsMovedAsideUnderANewNameAndNeverReplacesOne)
{
    korvane::test::TempFolder folder;
    const auto file = folder / "Korvane.settings";
    const auto first = fuzzFixture ("settings-endless-loop.settings"), second = fuzzFixture ("settings-invalid-utf8.settings");

    // The first damaged file takes the plain ".damaged" name.
    expectSetAside (first, file, folder / "Korvane.settings.damaged");

    // A second damaged file takes the next free name; the first one kept aside is left as it was.
    expectSetAside (second, file, folder / "Korvane.settings.damaged-2");
    EXPECT_EQ (bytesOf (folder / "Korvane.settings.damaged"), bytesOf (first));
    // After both files have been moved, nothing remains at the original path, and readFile returns
    // nullptr for it.
    EXPECT_EQ (xml::readFile (file), nullptr);
}

TEST (XmlFileCheck, SoundAndMissingFilesStayWhereTheyAre)
{
    korvane::test::TempFolder folder;
    const auto file = folder / "a.xml";

    // A missing file counts as usable and nothing is moved.
    EXPECT_TRUE (xml::setAsideIfDamaged (file).usable);
    EXPECT_EQ (xml::readFile (file), nullptr);

    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\"?>\n<a b=\"c\"/>\n"));
    const auto check = xml::setAsideIfDamaged (file);
    EXPECT_TRUE (check.usable);
    EXPECT_EQ (check.setAsideAs, juce::File());

    const auto element = xml::readFile (file);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("b"), "c");
    // Checking a sound file leaves it as the folder's only entry, with no copy made beside it.
    EXPECT_EQ (folder.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}
} // namespace

} // namespace xmlFileCheckTest
