/*
 * Tests the MIDI settings document: encoding and decoding a router config as JSON. Hundreds of
 * random valid configs are made by rejection sampling and must survive encode/decode unchanged,
 * both as objects and as text. The writer's key order is pinned exactly. Hand-edited documents
 * cover type strictness, schema versions, optional keys and bare foot-controller documents. A
 * failed decode is shown to leave its output untouched.
 */
#include "midi/MidiRouter.h"
#include "model/Preset.h"

#include <gtest/gtest.h>

#include <random>

namespace midiSettingsDocumentTest
{
using ombrel::FootController;
using ombrel::MidiRouter;

namespace
{
// Draws fields at random and retries until `validate` accepts, so every config returned is valid.
MidiRouter::Config randomValidConfig (std::mt19937& rng)
{
    auto pick = [&rng] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (rng); };
    const auto& rows = ombrel::Preset::floatParameters();

    for (;;)
    {
        MidiRouter::Config c;
        c.bankSelect = pick (0, 1) == 1;
        c.programChannel = pick (0, 16);
        c.foot.activeSwitches = pick (1, 8);
        c.foot.channel = pick (0, 16);
        // Hold times are multiples of 20 ms in 200-2000, so the 20 ms rounding seen elsewhere
        // never alters a round trip.
        c.foot.holdMs = pick (10, 100) * 20;
        for (auto& m : c.foot.switches)
            m = { pick (0, 127), static_cast<FootController::Action> (pick (0, 7)),
                  static_cast<FootController::Action> (pick (0, 7)) };

        auto& e = c.expression;
        e.enabled = pick (0, 1) == 1;
        e.cc = pick (0, 127);
        e.channel = pick (0, 16);
        // An index of -1 picks the "volume" target with range 0-1. Any other index picks a preset
        // parameter with that parameter's own limits.
        const int target = pick (-1, static_cast<int> (rows.size()) - 1);
        e.target = target < 0 ? juce::String ("volume") : juce::String (rows[(size_t) target].key);
        const float low = target < 0 ? 0.0f : rows[(size_t) target].minimum;
        const float high = target < 0 ? 1.0f : rows[(size_t) target].maximum;
        // Two draws, ordered below, so the minimum never exceeds the maximum.
        const float a = std::uniform_real_distribution<float> (low, high) (rng);
        const float b = std::uniform_real_distribution<float> (low, high) (rng);
        e.minimum = std::min (a, b);
        e.maximum = std::max (a, b);
        e.curve = std::uniform_real_distribution<float> (0.1f, 4.0f) (rng);
        e.inverted = pick (0, 1) == 1;

        auto& f = c.feedback;
        f.enabled = pick (0, 1) == 1;
        // A quote and a non-ASCII letter exercise string escaping in the JSON text.
        f.deviceId = f.enabled ? "client-" + juce::String (pick (0, 999)) + " \"quoted\" ü" : juce::String();
        f.channel = pick (1, 16);
        f.onValue = pick (0, 127);
        f.offValue = pick (0, 127);
        f.sendProgram = pick (0, 1) == 1;
        f.sendClock = pick (0, 1) == 1;
        for (auto& number : f.cc)
            number = pick (1, 127);

        if (MidiRouter::validate (c).wasOk())
            return c;
    }
}

juce::var parse (const char* text) { return juce::JSON::parse (juce::String (text)); }

const char* const currentDocument = R"({
  "midiSchemaVersion": 1,
  "foot": { "controllerSchemaVersion": 2, "channel": 0, "holdMs": 600, "activeSwitches": 4,
            "switches": [ {"cc": 80, "tap": 1, "hold": 5}, {"cc": 81, "tap": 2, "hold": 0},
                          {"cc": 82, "tap": 3, "hold": 7}, {"cc": 83, "tap": 6, "hold": 4},
                          {"cc": 84, "tap": 0, "hold": 0}, {"cc": 85, "tap": 0, "hold": 0},
                          {"cc": 86, "tap": 0, "hold": 0}, {"cc": 87, "tap": 0, "hold": 0} ] },
  "bankSelect": true,
  "programChannel": 0,
  "expression": { "enabled": true, "cc": 11, "channel": 0, "target": "volumePosition",
                  "minimum": 0, "maximum": 1, "curve": 1, "inverted": false },
  "feedback": { "enabled": false, "deviceId": "", "channel": 16, "onValue": 127, "offValue": 0,
                "sendProgram": false, "cc": [80, 81, 82, 83] }
})";
} // namespace

TEST (MidiSettingsDocument, EncodeDecodeIsTheIdentity)
{
    // A fixed seed makes any failing iteration reproducible.
    std::mt19937 rng (20261213);
    for (int i = 0; i < 300; ++i)
    {
        const auto c = randomValidConfig (rng);
        MidiRouter::Config back;
        // An invalid marker, so a successful decode must overwrite every field.
        back.programChannel = 99;
        ASSERT_TRUE (MidiRouter::decodeConfig (MidiRouter::encodeConfig (c), back).wasOk()) << i;
        EXPECT_EQ (back, c) << i;

        // Through the stored text too.
        const auto text = juce::JSON::toString (MidiRouter::encodeConfig (c), false, 15);
        MidiRouter::Config fromText;
        ASSERT_TRUE (MidiRouter::decodeConfig (juce::JSON::parse (text), fromText).wasOk()) << text;
        EXPECT_EQ (fromText, c) << text;

        FootController::Config foot;
        // The foot sub-config must also round trip on its own.
        ASSERT_TRUE (FootController::decodeConfig (FootController::encodeConfig (c.foot), foot).wasOk());
        EXPECT_EQ (foot, c.foot);
    }
}

TEST (MidiSettingsDocument, WriterKeyOrder)
{
    // The default config on one line. `sendClock` is written even though the current document
    // omits it.
    const auto text = juce::JSON::toString (MidiRouter::encodeConfig ({}), true);
    EXPECT_EQ (text,
               R"({"midiSchemaVersion": 1, "foot": {"controllerSchemaVersion": 2, "channel": 0, "holdMs": 600, )"
               R"("activeSwitches": 4, "switches": [{"cc": 80, "tap": 1, "hold": 5}, {"cc": 81, "tap": 2, "hold": 0}, )"
               R"({"cc": 82, "tap": 3, "hold": 7}, {"cc": 83, "tap": 6, "hold": 4}, {"cc": 84, "tap": 0, "hold": 0}, )"
               R"({"cc": 85, "tap": 0, "hold": 0}, {"cc": 86, "tap": 0, "hold": 0}, {"cc": 87, "tap": 0, "hold": 0}]}, )"
               R"("bankSelect": true, "programChannel": 0, "expression": {"enabled": true, "cc": 11, "channel": 0, )"
               R"("target": "volumePosition", "minimum": 0.0, "maximum": 1.0, "curve": 1.0, "inverted": false}, )"
               R"("feedback": {"enabled": false, "deviceId": "", "channel": 16, "onValue": 127, "offValue": 0, )"
               R"("sendProgram": false, "sendClock": false, "cc": [80, 81, 82, 83]}})");
}

TEST (MidiSettingsDocument, EdgeCases)
{
    struct Case
    {
        const char* what;
        juce::var document;
        const char* error;  // "" = loads
        void (*check) (const MidiRouter::Config&);
    };

    // Copies the current document and walks a dotted path through its objects. A void value
    // removes the last key, and any other value replaces it.
    const auto edited = [] (const char* path, const juce::var& v)
    {
        auto document = parse (currentDocument);
        const juce::StringArray parts = juce::StringArray::fromTokens (path, ".", "");
        auto* object = document.getDynamicObject();
        for (int i = 0; i + 1 < parts.size(); ++i)
            object = object->getProperty (juce::Identifier (parts[i])).getDynamicObject();
        if (v.isVoid())
            object->removeProperty (juce::Identifier (parts[parts.size() - 1]));
        else
            object->setProperty (juce::Identifier (parts[parts.size() - 1]), v);
        return document;
    };
    const auto array = [] (std::initializer_list<juce::var> values) { return juce::var (juce::Array<juce::var> (values)); };
    const char* const invalid = "Invalid Quillbeck MIDI settings.";

    const Case cases[] = {
        { "current document", parse (currentDocument), "", [] (const MidiRouter::Config& c) { EXPECT_EQ (c, MidiRouter::Config {}); } },
        { "holdMs with a fraction", parse (R"({"controllerSchemaVersion": 2, "channel": 0, "holdMs": 600.0, "activeSwitches": 4,
              "switches": [{"cc":80,"tap":1,"hold":5},{"cc":81,"tap":2,"hold":0},{"cc":82,"tap":3,"hold":7},{"cc":83,"tap":6,"hold":4},
                           {"cc":84,"tap":0,"hold":0},{"cc":85,"tap":0,"hold":0},{"cc":86,"tap":0,"hold":0},{"cc":87,"tap":0,"hold":0}]})"),
          invalid, nullptr },
        { "foot holdMs with a fraction", edited ("foot.holdMs", 600.0), invalid, nullptr },
        { "integer minimum", edited ("expression.minimum", 0), "",
          [] (const MidiRouter::Config& c) { EXPECT_EQ (c.expression.minimum, 0.0f); } },
        { "version 1 foot with 4 switches", parse (R"({"controllerSchemaVersion": 1, "channel": 3, "holdMs": 610,
              "switches": [{"cc":20,"tap":1,"hold":0},{"cc":21,"tap":2,"hold":0},{"cc":22,"tap":3,"hold":0},{"cc":32,"tap":4,"hold":5}]})"),
          "",
          [] (const MidiRouter::Config& c)
          {
              EXPECT_EQ (c.foot.activeSwitches, 4);
              EXPECT_EQ (c.foot.channel, 3);
              // 610 ms becomes 620, as in configure.
              EXPECT_EQ (c.foot.holdMs, 620);
              EXPECT_EQ (c.foot.switches[3].cc, 32);
              // Switches 4-7, missing from the version 1 document, get CC 80 + i with no tap or
              // hold action.
              for (int i = 4; i < 8; ++i)
                  EXPECT_EQ (c.foot.switches[(size_t) i], (FootController::Mapping { 80 + i, FootController::None, FootController::None }));
              // A bare foot document: the pedal drives the master gain; bank select yields to CC 32.
              EXPECT_EQ (c.expression.target, "volume");
              EXPECT_EQ (c.expression.cc, 11);
              // Switch 3 uses CC 32, so bank select is turned off.
              EXPECT_FALSE (c.bankSelect);
          } },
        { "bare foot without bank CCs", FootController::encodeConfig (FootController::defaultConfig()), "",
          [] (const MidiRouter::Config& c)
          {
              EXPECT_EQ (c.expression.target, "volume");
              EXPECT_TRUE (c.bankSelect);
          } },
        { "version 1 with 8 switches", edited ("foot.controllerSchemaVersion", 1), invalid, nullptr },
        { "version 3 foot", edited ("foot.controllerSchemaVersion", 3), invalid, nullptr },
        { "no sendClock", parse (currentDocument), "", [] (const MidiRouter::Config& c) { EXPECT_FALSE (c.feedback.sendClock); } },
        { "sendClock true", edited ("feedback.sendClock", true), "",
          [] (const MidiRouter::Config& c) { EXPECT_TRUE (c.feedback.sendClock); } },
        { "sendClock 1", edited ("feedback.sendClock", 1), "Invalid MIDI clock option.", nullptr },
        { "feedback cc of 3", edited ("feedback.cc", array ({ 80, 81, 82 })), invalid, nullptr },
        { "feedback cc of 5", edited ("feedback.cc", array ({ 80, 81, 82, 83, 84 })), invalid, nullptr },
        { "feedback cc not integer", edited ("feedback.cc", array ({ 80, 81, 82.5, 83 })), invalid, nullptr },
        { "range beyond the target", edited ("expression.maximum", 1.5), "Expression range exceeds the selected parameter limits.", nullptr },
        { "schema 2", edited ("midiSchemaVersion", 2), invalid, nullptr },
        { "bankSelect as number", edited ("bankSelect", 1), invalid, nullptr },
        { "target as number", edited ("expression.target", 3), invalid, nullptr },
        { "missing feedback", edited ("feedback", juce::var()), invalid, nullptr },
        { "not an object", juce::var (5), invalid, nullptr },
        { "feedback on without output", edited ("feedback.enabled", true), "Choose a MIDI output before enabling feedback.", nullptr },
    };

    for (const auto& k : cases)
    {
        MidiRouter::Config out;
        out.programChannel = 7;  // a marker that a failed decode must leave alone
        const auto result = MidiRouter::decodeConfig (k.document, out);
        EXPECT_EQ (result.getErrorMessage(), juce::String (k.error)) << k.what;
        // A failed decode must not have written the marker.
        if (result.failed())
            EXPECT_EQ (out.programChannel, 7) << k.what;
        else if (k.check != nullptr)
            k.check (out);
    }
}

TEST (MidiSettingsDocument, FootDecoderIsAllOrNothing)
{
    FootController::Config out;
    out.holdMs = 1234;
    auto document = FootController::encodeConfig (FootController::defaultConfig());
    // Nine switches is more than the controller allows.
    document.getDynamicObject()->setProperty ("activeSwitches", 9);
    const auto result = FootController::decodeConfig (document, out);
    EXPECT_EQ (result.getErrorMessage(), "Invalid foot-switch controller configuration.");
    // The failure leaves the prefilled hold time alone, so nothing was partly written.
    EXPECT_EQ (out.holdMs, 1234);
}

} // namespace midiSettingsDocumentTest
