#include "platform/XmlFileCheck.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <string>

namespace xmlFileCheckTest
{
namespace
{
using namespace ombrel::platform;

bool safe (const std::string& text) { return xml::isSafeText (text.data(), text.size()); }

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

juce::File fuzzFixture (const char* name)
{
    return korvane::test::sharedFixtures().getChildFile ("fuzz").getChildFile (name);
}

TEST (XmlFileCheck, AcceptsOnlyValidUtf8WithoutInstructionsInTheContent)
{
    struct Case
    {
        std::string text;
        bool safe;
    };

    const Case cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"a\" val=\"b\"/>\n</PROPERTIES>\n", true },
        { "", true },
        { "<?xml version=\"1.0\"?><!-- note --><?style x?><!DOCTYPE a><a>text</a>", true },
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

    for (const auto& c : cases)
        EXPECT_EQ (safe (c.text), c.safe) << c.text;
}

TEST (XmlFileCheck, TheDamagedSettingsFilesAreRefused)
{
    for (const char* name : { "settings-endless-loop.settings", "settings-invalid-utf8.settings" })
    {
        const auto bytes = bytesOf (fuzzFixture (name));
        ASSERT_GT (bytes.getSize(), 0u) << name;
        EXPECT_FALSE (xml::isSafeText (bytes.getData(), bytes.getSize())) << name;
    }
}

TEST (XmlFileCheck, ADamagedFileIsMovedAsideUnderANewNameAndNeverReplacesOne)
{
    korvane::test::TempFolder folder;
    const auto file = folder / "Korvane.settings";
    const auto first = fuzzFixture ("settings-endless-loop.settings"), second = fuzzFixture ("settings-invalid-utf8.settings");

    ASSERT_TRUE (first.copyFileTo (file));
    const auto check = xml::setAsideIfDamaged (file);
    EXPECT_TRUE (check.usable);
    EXPECT_EQ (check.setAsideAs, folder / "Korvane.settings.damaged");
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (bytesOf (check.setAsideAs), bytesOf (first));

    // A second damaged file takes the next free name; the first one kept aside is left as it was.
    ASSERT_TRUE (second.copyFileTo (file));
    const auto again = xml::setAsideIfDamaged (file);
    EXPECT_EQ (again.setAsideAs, folder / "Korvane.settings.damaged-2");
    EXPECT_EQ (bytesOf (again.setAsideAs), bytesOf (second));
    EXPECT_EQ (bytesOf (check.setAsideAs), bytesOf (first));
    EXPECT_EQ (xml::readFile (file), nullptr);
}

TEST (XmlFileCheck, SoundAndMissingFilesStayWhereTheyAre)
{
    korvane::test::TempFolder folder;
    const auto file = folder / "a.xml";

    EXPECT_TRUE (xml::setAsideIfDamaged (file).usable);
    EXPECT_EQ (xml::readFile (file), nullptr);

    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\"?>\n<a b=\"c\"/>\n"));
    const auto check = xml::setAsideIfDamaged (file);
    EXPECT_TRUE (check.usable);
    EXPECT_EQ (check.setAsideAs, juce::File());

    const auto element = xml::readFile (file);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("b"), "c");
    EXPECT_EQ (folder.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}
} // namespace

} // namespace xmlFileCheckTest
