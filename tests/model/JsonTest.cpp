/*
 * Tests the program's own JSON layer over `juce::var`: a strict parser that keeps integer width
 * and refuses lax or oversized input, a one-line writer and a multi-line writer whose output
 * always parses back, and a stored-text reader that also accepts the framework's non-standard bell
 * escape. Failed parses leave the output var as it was. Depth, properties per object and different
 * property names in one text are each bounded by a constant the tests read from `ombrel::Json`.
 */
#include "model/Json.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace jsonTest
{
namespace
{
using ombrel::Json::parse;
using ombrel::Json::toText;
using ombrel::Json::toMultiLineText;

// Records a failed parse as a test failure but still returns the value, which is void in that
// case.
juce::var parsed (const char* text)
{
    juce::var value;
    auto result = parse (juce::String (text), value);
    EXPECT_TRUE (result.wasOk()) << text << ": " << result.getErrorMessage();
    return value;
}

TEST (Json, IntegerLiteralsKeepTheirWidthAndOthersBecomeDoubles)
{
    struct Case { const char* literal; bool isInt; bool isInt64; bool isDouble; double value; };
    // Literals that fit 32 bits stay int, those that fit only 64 bits become int64, and any
    // fraction or exponent gives a double, even for `21.0`; 2147483648 is one past the 32-bit
    // maximum, so it becomes int64.
    const Case cases[] = {
        { "0", true, false, false, 0.0 },
        { "-2147483648", true, false, false, -2147483648.0 },
        { "2147483647", true, false, false, 2147483647.0 },
        { "2147483648", false, true, false, 2147483648.0 },
        { "4294967295", false, true, false, 4294967295.0 },
        { "-2147483649", false, true, false, -2147483649.0 },
        { "21.0", false, false, true, 21.0 },
        { "1e2", false, false, true, 100.0 },
        { "-0.5E-1", false, false, true, -0.05 },
    };

    for (const auto& c : cases)
    {
        auto v = parsed ((juce::String ("[") + c.literal + "]").toRawUTF8())[0];
        EXPECT_EQ (v.isInt(), c.isInt) << c.literal;
        EXPECT_EQ (v.isInt64(), c.isInt64) << c.literal;
        EXPECT_EQ (v.isDouble(), c.isDouble) << c.literal;
        EXPECT_DOUBLE_EQ (static_cast<double> (v), c.value) << c.literal;
    }

    auto edges = parsed ("[9223372036854775807, -9223372036854775808]");
    EXPECT_EQ (static_cast<juce::int64> (edges[0]), std::numeric_limits<juce::int64>::max());
    EXPECT_EQ (static_cast<juce::int64> (edges[1]), std::numeric_limits<juce::int64>::min());
}

// The framework's own parser wraps these literals modulo 2^64, so the first reads as schema 21
// and the second as device 0 ("any input"). Both must be refused instead.
TEST (Json, IntegerLiteralsBeyond64BitsAreRefusedNotWrapped)
{
    for (auto* text : { "{\"schemaVersion\": 18446744073709551637}",
                        "{\"device\": 18446744073709551616}",
                        "[9223372036854775808]",
                        "[-9223372036854775809]",
                        "[123456789012345678901234567890]" })
    {
        // Seeded so the test can see that a refused parse leaves the target as it was.
        juce::var value ("untouched");
        auto result = parse (juce::String (text), value);
        EXPECT_TRUE (result.failed()) << text;
        EXPECT_EQ (value.toString(), "untouched") << text;
    }
}

TEST (Json, LaxAndMalformedTextIsRefused)
{
    // Refused are: a top level that is neither an object nor an array, single quotes, trailing
    // commas, leading zeros or signs, bare dots, NaN, overflowing exponents, comments, trailing
    // text, bad escapes, raw control characters, lone surrogates, invalid UTF-8, empty or
    // NUL-bearing keys or strings, wrong-case literals and duplicate keys at any depth.
    const char* texts[] = {
        "",
        "   ",
        "1",
        "\"text\"",
        "null",
        "{'a': 1}",
        "['a']",
        "[1,]",
        "{\"a\": 1,}",
        "[01]",
        "[- 1]",
        "[+1]",
        "[.5]",
        "[1.]",
        "[NaN]",
        "[1e400]",
        "[1] // comment",
        "/* c */ [1]",
        "{} x",
        "{\"a\" 1}",
        "[\"\\a\"]",
        "[\"tab\there\"]",
        "[\"\\ud800\"]",
        "[\"\xff\"]",
        "{\"\": 1}",
        "[\"a\\u0000b\"]",
        "{\"a\\u0000\": 1}",
        "[true, True]",
        "{\"a\": 1, \"a\": true}",
        "{\"a\": 1, \"b\": {\"c\": 2, \"c\": 3}}",
    };

    for (auto* text : texts)
    {
        juce::var value;
        EXPECT_TRUE (parse (text, std::strlen (text), value).failed()) << text;
        EXPECT_TRUE (value.isVoid()) << text;
    }
}

TEST (Json, NestingIsBoundedSoHostileDepthCannotExhaustTheStack)
{
    auto nested = [] (int depth)
    {
        return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
    };

    juce::var value;
    // `maximumDepth` levels of nesting pass and one more fails; a million unclosed brackets must
    // fail without deep recursion.
    EXPECT_TRUE (parse (nested (ombrel::Json::maximumDepth), value).wasOk());
    EXPECT_TRUE (parse (nested (ombrel::Json::maximumDepth + 1), value).failed());
    EXPECT_TRUE (parse (juce::String::repeatedString ("[", 1 << 20), value).failed());
}

TEST (Json, ObjectsKeepKeyOrderAndUnicodeText)
{
    // The surrogate pair joins into one character, and null reads back as a void var.
    auto v = parsed ("{\"z\": 1, \"a\": {\"k\": [true, false, null]}, \"s\": \"\\u00e9\\ud83c\\udfb8 \\\"q\\\"\"}");
    auto& props = v.getDynamicObject()->getProperties();
    ASSERT_EQ (props.size(), 3);
    EXPECT_EQ (props.getName (0).toString(), "z");
    EXPECT_EQ (props.getName (1).toString(), "a");
    EXPECT_TRUE (v["a"]["k"][1].isBool());
    EXPECT_TRUE (v["a"]["k"][2].isVoid());
    EXPECT_EQ (v["s"].toString(), juce::String::fromUTF8 ("\xc3\xa9\xf0\x9f\x8e\xb8 \"q\""));
}

TEST (Json, TextIsOneLineAndAlwaysParsesBack)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("i", 7);
    object->setProperty ("big", juce::int64 { 4294967295 });
    object->setProperty ("d", 0.25);
    object->setProperty ("b", true);
    juce::Array<juce::var> list { juce::var ("a"), juce::var (1.5) };
    object->setProperty ("list", list);
    // Every control character, the one the framework writes as a non-standard "\a" included.
    juce::String controls;
    // Starts at 1 because framework strings end at U+0000.
    for (juce::juce_wchar c = 1; c < 32; ++c)
        controls += juce::String::charToString (c);
    object->setProperty ("text", controls + juce::String::fromUTF8 ("\"\\/\xc3\xa9\xf0\x9f\x8e\xb8\x7f"));
    juce::var value (object.release());

    auto text = toText (value);
    EXPECT_FALSE (text.containsChar ('\n'));
    // The output form is `"key": value` with ", " separators on one line, and int64 values are
    // written as integers.
    EXPECT_TRUE (text.startsWith ("{\"i\": 7, \"big\": 4294967295, \"d\": 0.25"));
    EXPECT_TRUE (text.contains ("\"b\": true, \"list\": [\"a\", 1.5]"));
    EXPECT_TRUE (text.contains ("\\u0007"));

    juce::var back;
    ASSERT_TRUE (parse (text, back).wasOk()) << text;
    // Writing what was read back reproduces the text exactly, so the writer's output is stable.
    EXPECT_EQ (toText (back), text);
    EXPECT_EQ (back["text"].toString(), value["text"].toString());
    EXPECT_EQ (static_cast<double> (back["d"]), 0.25);
    EXPECT_TRUE (back["big"].isInt64());
}

TEST (Json, MultiLineTextIsTheFrameworkLayoutAndParsesBack)
{
    juce::var value;
    ASSERT_TRUE (parse ("{\"a\": [1, {\"b\": \"\\u0007\"}], \"e\": [], \"o\": {}}", value).wasOk());

    const auto text = toMultiLineText (value);
    // CRLF line ends and two-space indents, with empty containers kept on one line.
    EXPECT_EQ (text, "{\r\n  \"a\": [\r\n    1,\r\n    {\r\n      \"b\": \"\\u0007\"\r\n    }\r\n  ],\r\n"
                     "  \"e\": [],\r\n  \"o\": {}\r\n}");

    juce::var back;
    ASSERT_TRUE (parse (text, back).wasOk()) << text;
    EXPECT_EQ (toText (back), toText (value));
}

// Every character below U+0020 that a string can hold (the framework's strings end at U+0000, and the reader
// refuses "\u0000"), DEL, and characters beyond ASCII up to one outside the basic plane. Each is written in a
// form the strict reader takes, and read back as itself, one line or several.
TEST (Json, EveryControlCharacterAndSomeBeyondSurviveTheWriterAndTheReader)
{
    struct Case
    {
        juce::juce_wchar character;
        juce::String written;
    };
    const std::map<juce::juce_wchar, juce::String> shortForms { { 0x08, "\\b" }, { 0x09, "\\t" }, { 0x0a, "\\n" },
                                                               { 0x0c, "\\f" }, { 0x0d, "\\r" } };
    std::vector<Case> cases;
    for (juce::juce_wchar c = 1; c < 0x20; ++c)
        cases.push_back ({ c, shortForms.count (c) > 0 ? shortForms.at (c) : juce::String::formatted ("\\u%04x", (int) c) });
    cases.push_back ({ 0x7f, "\\u007f" });
    cases.push_back ({ 0xe9, "\\u00e9" });
    cases.push_back ({ 0x2028, "\\u2028" });
    cases.push_back ({ 0x1f3b8, "\\ud83c\\udfb8" });

    for (const auto& c : cases)
    {
        const auto text = "a" + juce::String::charToString (c.character) + "b";
        const juce::var value (juce::Array<juce::var> { text });
        const auto label = juce::String::toHexString (static_cast<int> (c.character));

        EXPECT_EQ (toText (value), "[\"a" + c.written + "b\"]") << label;

        for (const auto& written : { toText (value), toMultiLineText (value) })
        {
            juce::var back;
            ASSERT_TRUE (parse (written, back).wasOk()) << label << ": " << written;
            EXPECT_EQ (back[0].toString(), text) << label;
        }
    }
}

// Stored texts were written by the framework's writer before, which gives U+0007 as "\a". The stored-text
// reader takes that escape and nothing else beyond the strict reader.
TEST (Json, StoredTextReadsTheFrameworksBellEscapeAndIsOtherwiseStrict)
{
    // The framework writer emits U+0007 as `\a`, which the strict reader refuses, as the last
    // check shows.
    const juce::var record (new juce::DynamicObject());
    record.getDynamicObject()->setProperty ("title", juce::String ("Bell\atone"));
    const auto framework = juce::JSON::toString (record, true, 15);
    ASSERT_TRUE (framework.contains ("Bell\\atone")) << framework;

    struct Case
    {
        const char* what;
        juce::String text;
        bool read;
        juce::String first; // the first string of the value read
    };
    const Case cases[] = {
        { "the framework's bell", framework, true, "Bell\atone" },
        { "ours", toText (record), true, "Bell\atone" },
        { "an escaped backslash before an a", R"(["\\a"])", true, "\\a" },
        { "an escaped backslash, then the bell", R"(["\\\a"])", true, "\\\a" },
        { "a bell outside a string", R"([\a])", false, {} },
        { "another non-standard escape", R"(["\x41"])", false, {} },
        { "single quotes", R"(['\a'])", false, {} },
        { "a control character as it is", "[\"\a\"]", false, {} },
        { "nested 100000 deep", juce::String::repeatedString ("[", 100000), false, {} },
        { "an integer beyond 64 bits", "[99999999999999999999]", false, {} },
        { "empty", {}, false, {} },
    };

    for (const auto& c : cases)
    {
        juce::var value ("untouched");
        const auto result = ombrel::Json::parseStored (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8(), value);
        EXPECT_EQ (result.wasOk(), c.read) << c.what << ": " << result.getErrorMessage();
        // `storedValue` must agree with `parseStored`: the same value on success and void on
        // failure.
        const auto stored = ombrel::Json::storedValue (c.text);
        if (! c.read)
        {
            EXPECT_EQ (value.toString(), "untouched") << c.what;
            EXPECT_TRUE (stored.isVoid()) << c.what;
            continue;
        }
        const auto& first = value.isArray() ? value[0] : value["title"];
        EXPECT_EQ (first.toString(), c.first) << c.what;
        EXPECT_EQ (toText (stored), toText (value)) << c.what;
    }

    juce::var strict;
    EXPECT_TRUE (parse (framework, strict).failed()) << "the strict reader itself stays strict";
}
} // namespace

namespace
{
/** One object of `count` distinct keys "k0" .. "k<count-1>", each holding 0. */
std::string wideObject (int count, const char* prefix = "k")
{
    // For example, count 2 gives `{"k0":0,"k1":0}`.
    std::string text = "{";
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? ",\"" : "\"") + std::string (prefix) + std::to_string (i) + "\":0";
    return text + "}";
}

juce::Result parseText (const std::string& text)
{
    juce::var value;
    // Passes a pointer and a length, so the text needs no terminating NUL.
    return parse (text.data(), text.size(), value);
}
} // namespace

TEST (Json, PropertiesOfOneObjectAreBounded)
{
    EXPECT_TRUE (parseText (wideObject (ombrel::Json::maximumPropertiesPerObject)).wasOk());
    // The exact error message is checked, so it tells which limit was hit.
    EXPECT_EQ (parseText (wideObject (ombrel::Json::maximumPropertiesPerObject + 1)).getErrorMessage(),
               "JSON parse error: too many properties in one object");
}

TEST (Json, DifferentPropertyNamesOfOneTextAreBounded)
{
    // Objects of 1000 names each, all names different across the text: 8000 pass, 8001 do not.
    auto objects = [] (int total)
    {
        // Each object holds at most 1000 names, which keeps the per-object limit out of play,
        // while the names differ across the whole text.
        std::string text = "[";
        for (int first = 0; first < total; first += 1000)
        {
            text += first > 0 ? ",{" : "{";
            for (int i = first; i < std::min (total, first + 1000); ++i)
                text += (i > first ? ",\"n" : "\"n") + std::to_string (i) + "\":" + std::to_string (i);
            text += "}";
        }
        return text + "]";
    };

    EXPECT_TRUE (parseText (objects (ombrel::Json::maximumPropertyNames)).wasOk());
    EXPECT_EQ (parseText (objects (ombrel::Json::maximumPropertyNames + 1)).getErrorMessage(),
               "JSON parse error: too many different property names");
}

TEST (Json, AHugeObjectIsRefusedWithoutReadingPastTheLimit)
{
    // 160000 keys, about 1.8 MB: once this took about a minute. The reader stops at the first property past
    // the limit, so the work is bounded by the limit, not by the text: with everything after that property
    // made unreadable, the answer is the same.
    const auto text = wideObject (160000);
    const auto limitError = juce::String ("JSON parse error: too many properties in one object");
    EXPECT_EQ (parseText (text).getErrorMessage(), limitError);

    // The property that first exceeds the per-object limit.
    const auto firstPast = "\"k" + std::to_string (ombrel::Json::maximumPropertiesPerObject) + "\":0";
    const auto cut = text.find (firstPast);
    ASSERT_NE (cut, std::string::npos);
    auto damaged = text.substr (0, cut + firstPast.size());
    // Everything after that property is overwritten with 0x01, a raw control character the parser
    // would reject, and the length stays the same; getting the limit error rather than a syntax
    // error shows the parser stopped first.
    damaged += std::string (text.size() - damaged.size(), '\x01');
    EXPECT_EQ (parseText (damaged).getErrorMessage(), limitError) << "nothing past the limit was read";
}

} // namespace jsonTest
