/*
 * Table-driven tests for the NAM document checks: each Case pairs a JSON model document with the
 * exact message validateNam must refuse it with, or an empty string when it must pass. Small
 * builders (document, lstm, waveNet, nestedContainers) make a passing document, and with and
 * without change one member by JSON pointer, so each case differs from a valid file in a single
 * place. Separate tests cover the weight-count ceiling, JSON library errors, fixture captures,
 * usesConvNet, the stack-free nestingDepth and calibrationFrom.
 */
#include "dsp/NamDocumentChecks.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>

namespace namDocumentChecksTest
{
namespace
{
using nlohmann::json;
using namespace ombrel::namchecks;

/** The message validateNam refuses the document with, or "" when it passes. */
std::string failure (const json& document)
{
    // Catching std::exception also turns nlohmann::json exceptions, which derive from it, into
    // their message text, so a case that expects a checker message fails with the library's text
    // if the library throws first.
    try
    {
        validateNam (document, 0);
        return {};
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
}

// Every weight is 0.25, which is finite, so a generated document fails a weight check only where a
// case overwrites an entry; the rate of 48000 lies inside the accepted 8-384 kHz range.
json document (const std::string& architecture, json config, size_t weights)
{
    return json { { "version", "0.5.4" }, { "architecture", architecture }, { "config", std::move (config) },
                  { "weights", std::vector<float> (weights, 0.25f) }, { "sample_rate", 48000 } };
}

// 1201 is the count validateNam accepts for one layer of 16, since lstm_one_short fails with 1200;
// the shown LSTM counts fit 4h(in+h) + 4h + 2h per layer plus h + 1, giving 1088 + 64 + 32 + 17 =
// 1201 here and 66 + 90 + 4 for two layers of 3. The weight count stays 1201 whatever `hidden` is.
json lstm (int hidden = 16) { return document ("LSTM", { { "num_layers", 1 }, { "input_size", 1 }, { "hidden_size", hidden } }, 1201); }

json waveNetArray (json extra = json::object())
{
    json array { { "input_size", 1 }, { "condition_size", 1 }, { "channels", 1 }, { "kernel_size", 2 }, { "dilations", { 1, 2 } },
                 { "activation", "Tanh" }, { "head_size", 1 }, { "head_bias", false } };
    // update overwrites the defaults named in `extra` and adds new keys, so a case states only
    // what it changes; kernel_size stays present when a case adds kernel_sizes, so a case that
    // wants only kernel_sizes must remove it, as wavenet_kernel_sizes_1e20 does.
    array.update (extra);
    return array;
}

/** One array of width 1 (15 weights with the defaults above). */
json waveNet (json array = waveNetArray(), size_t weights = 15, json extraConfig = json::object())
{
    json config { { "layers", json::array ({ std::move (array) }) }, { "head_scale", 0.02 } };
    // extraConfig merges at config level, next to layers and head_scale, where the output head and
    // condition_dsp cases put their members; the weights argument must cover what those add, as
    // wavenet_output_head passes with 15 + 2 + 3.
    config.update (extraConfig);
    return document ("WaveNet", std::move (config), weights);
}

json with (json doc, const json::json_pointer& where, json value)
{
    // The document is taken by value, so the caller's builder result is untouched; the non-const
    // pointer subscript creates members that do not exist yet, such as /config/in_channels or
    // /metadata, and replaces existing ones, including array elements like /weights/7.
    doc[where] = std::move (value);
    return doc;
}

json without (json doc, const json::json_pointer& where)
{
    // Erases the pointer's last token from its parent, e.g. "sample_rate" from the root for
    // /sample_rate; each use here names an object member.
    doc[where.parent_pointer()].erase (where.back());
    return doc;
}

/** A chain of containers: the innermost document sits `levels` levels below the top. */
json nestedContainers (int levels)
{
    // With zero levels this is the plain LSTM; each pass wraps the current document as the only
    // submodel of a SlimmableContainer with an empty weight list, so nestedContainers (8) puts the
    // LSTM eight containers down, the deepest that passes, while nine is refused as structure.
    json doc = lstm();
    for (int i = 0; i < levels; ++i)
        doc = { { "version", "0.7.0" }, { "architecture", "SlimmableContainer" }, { "weights", json::array() },
                { "config", { { "submodels", json::array ({ { { "max_value", 1.0 }, { "model", doc } } }) } } } };
    return doc;
}

// The checker's messages, compared as whole strings, so any change to wording in validateNam must
// be made here too.
constexpr const char* structure = "NAM has an incomplete or excessively nested model structure.";
constexpr const char* badWeight = "NAM contains a non-finite or invalid model weight.";
constexpr const char* rateRange = "NAM sample rate must be 8-384 kHz, or the legacy unspecified value.";
constexpr const char* rateType = "NAM has an invalid sample rate.";
constexpr const char* count = "NAM weight count does not match its architecture. The file may be incomplete or corrupt.";
constexpr const char* limits = "NAM dimensions exceed this release's supported limits.";
constexpr const char* integers = "NAM model dimensions must be integers.";
constexpr const char* missing = "NAM is missing a required model dimension.";
constexpr const char* convolution = "NAM contains invalid convolution dimensions or groups.";

// A name must be unique in the suite and made of letters, digits and underscores, because the
// instantiation uses it as the gtest parameter name.
struct Case
{
    const char* name;
    json doc;
    std::string expected; // "" passes
};

class ValidateNam : public testing::TestWithParam<Case>
{
};

// Comparing strings rather than expecting a throw makes a pass the empty string, and a wrong
// refusal prints both messages.
TEST_P (ValidateNam, refusesWithTheExactMessage)
{
    EXPECT_EQ (failure (GetParam().doc), GetParam().expected);
}

const json::json_pointer rate ("/sample_rate"), weights ("/weights"), config ("/config"), layer0 ("/config/layers/0");

// The cases sit on both sides of each boundary: rates 8000 and 384000 pass while 7999 and 384001
// fail, -1 passes as the legacy value while -2 fails, and an absent rate passes; a weight of float
// max passes while 1e39, beyond float range, fails; an LSTM hidden_size of 8.0 is refused as a
// non-integer while a WaveNet kernel_size of 2.0 passes.
INSTANTIATE_TEST_SUITE_P (
    Edges,
    ValidateNam,
    testing::Values (
        Case { "lstm_1201", lstm(), "" },
        Case { "lstm_one_short", with (lstm(), weights, std::vector<float> (1200, 0.0f)), count },
        Case { "lstm_two_layers", document ("LSTM", { { "num_layers", 2 }, { "input_size", 1 }, { "hidden_size", 3 } }, 3 * 22 + 3 * 30 + 4), "" },
        Case { "lstm_channels", with (lstm(), json::json_pointer ("/config/in_channels"), 2), "LSTM input size does not match its input channels." },
        Case { "lstm_hidden_257", with (lstm(), json::json_pointer ("/config/hidden_size"), 257), limits },
        Case { "dimension_float", with (lstm(), json::json_pointer ("/config/hidden_size"), 8.0), integers },
        Case { "dimension_string", with (lstm(), json::json_pointer ("/config/hidden_size"), "8"), integers },
        Case { "dimension_zero", with (lstm(), json::json_pointer ("/config/hidden_size"), 0), limits },
        Case { "dimension_negative", with (lstm(), json::json_pointer ("/config/num_layers"), -1), limits },
        Case { "dimension_huge_unsigned", with (lstm(), json::json_pointer ("/config/num_layers"), 18446744073709551615ull), limits },
        Case { "dimension_missing", without (lstm(), json::json_pointer ("/config/num_layers")), missing },
        Case { "weight_1e39", with (lstm(), json::json_pointer ("/weights/7"), 1e39), badWeight },
        Case { "weight_float_max", with (lstm(), json::json_pointer ("/weights/7"), 3.4028234e38), "" },
        Case { "weight_string", with (lstm(), json::json_pointer ("/weights/0"), "0.5"), badWeight },
        Case { "weight_null", with (lstm(), json::json_pointer ("/weights/0"), nullptr), badWeight },
        Case { "rate_legacy", with (lstm(), rate, -1), "" },
        Case { "rate_real", with (lstm(), rate, 44100.0), "" },
        Case { "rate_lowest", with (lstm(), rate, 8000), "" },
        Case { "rate_highest", with (lstm(), rate, 384000), "" },
        Case { "rate_absent", without (lstm(), rate), "" },
        Case { "rate_minus_two", with (lstm(), rate, -2), rateRange },
        Case { "rate_zero", with (lstm(), rate, 0), rateRange },
        Case { "rate_7999", with (lstm(), rate, 7999), rateRange },
        Case { "rate_384001", with (lstm(), rate, 384001), rateRange },
        Case { "rate_string", with (lstm(), rate, "48000"), rateType },
        Case { "rate_null", with (lstm(), rate, nullptr), rateType },
        Case { "not_an_object", json::array ({ lstm() }), structure },
        Case { "config_not_object", with (lstm(), config, json::array()), structure },
        Case { "weights_not_array", with (lstm(), weights, 1), structure },
        Case { "version_number", with (lstm(), json::json_pointer ("/version"), 5), structure },
        Case { "architecture_missing", without (lstm(), json::json_pointer ("/architecture")), structure },
        Case { "architecture_convnet", with (lstm(), json::json_pointer ("/architecture"), "ConvNet"),
               "This NAM architecture is not supported by Quillbeck's live model loader yet." },
        Case { "architecture_lowercase", with (lstm(), json::json_pointer ("/architecture"), "lstm"),
               "This NAM architecture is not supported by Quillbeck's live model loader yet." },
        Case { "linear_2_to_3", document ("Linear", { { "receptive_field", 4 }, { "in_channels", 2 }, { "out_channels", 3 } }, 12),
               "Unsupported Linear channel configuration." },
        Case { "linear_2_to_2_bias", document ("Linear", { { "receptive_field", 64 }, { "in_channels", 2 }, { "out_channels", 2 }, { "bias", true } }, 65), "" },
        Case { "linear_2_to_2_no_bias_term", document ("Linear", { { "receptive_field", 64 }, { "in_channels", 2 }, { "out_channels", 2 }, { "bias", true } }, 64), count },
        Case { "linear_1_to_3_bias", document ("Linear", { { "receptive_field", 10 }, { "out_channels", 3 }, { "bias", true } }, 33), "" },
        Case { "linear_field_192001", document ("Linear", { { "receptive_field", 192001 } }, 1), limits },
        Case { "container_eight_levels", nestedContainers (8), "" },
        Case { "container_nine_levels", nestedContainers (9), structure },
        Case { "container_weights", with (nestedContainers (1), weights, { 1.0 }), "NAM container must not have top-level weights." },
        Case { "container_no_submodels", with (nestedContainers (1), json::json_pointer ("/config/submodels"), json::array()),
               "NAM container has an invalid submodel list." },
        Case { "container_bad_submodel", with (nestedContainers (1), json::json_pointer ("/config/submodels/0/model/weights/0"), 1e39), badWeight },
        Case { "wavenet_tiny", waveNet(), "" },
        Case { "wavenet_count", waveNet (waveNetArray(), 14), count },
        Case { "wavenet_no_layers", with (waveNet(), json::json_pointer ("/config/layers"), json::array()), "WaveNet requires a non-empty supported layer list." },
        Case { "wavenet_17_arrays", with (waveNet(), json::json_pointer ("/config/layers"), std::vector<json> (17, waveNetArray())),
               "WaveNet requires a non-empty supported layer list." },
        Case { "wavenet_channels_missing", without (waveNet(), json::json_pointer ("/config/layers/0/channels")), missing },
        Case { "wavenet_channels_513", with (waveNet(), json::json_pointer ("/config/layers/0/channels"), 513), limits },
        Case { "wavenet_129_dilations", waveNet (waveNetArray ({ { "dilations", std::vector<int> (129, 1) } })), "WaveNet has an invalid dilation list." },
        Case { "wavenet_no_dilations", waveNet (waveNetArray ({ { "dilations", json::array() } })), "WaveNet has an invalid dilation list." },
        Case { "wavenet_dilation_65537", waveNet (waveNetArray ({ { "dilations", { 1, 65537 } } })), "WaveNet dilation is outside the supported range." },
        Case { "wavenet_dilation_real", waveNet (waveNetArray ({ { "dilations", { 1, 2.0 } } })), "WaveNet dilation is outside the supported range." },
        Case { "wavenet_residual", waveNet (waveNetArray ({ { "bottleneck", 2 }, { "layer1x1", { { "active", false }, { "groups", 1 } } } })),
               "WaveNet residual dimensions do not match." },
        // The same bottleneck with the default (active) layer1x1 passes this check; the count then decides.
        Case { "wavenet_bottleneck_with_layer1x1", waveNet (waveNetArray ({ { "bottleneck", 2 } })), count },
        Case { "wavenet_activation", waveNet (waveNetArray ({ { "activation", "Identity" } })), "Unsupported WaveNet activation." },
        Case { "wavenet_gate_activation", waveNet (waveNetArray ({ { "gating_mode", "gated" }, { "secondary_activation", "Nope" } }), 15 + 2 * 4),
               "Unsupported WaveNet gate activation." },
        Case { "wavenet_ungated_secondary_ignored", waveNet (waveNetArray ({ { "gating_mode", "none" }, { "secondary_activation", "Nope" } })), "" },
        Case { "wavenet_head_dilation_0", waveNet (waveNetArray ({ { "head", { { "out_channels", 1 }, { "kernel_size", 1 }, { "bias", false }, { "head_dilation", 0 } } } })),
               "Invalid WaveNet head dilation." },
        Case { "wavenet_head_dilation_65537",
               waveNet (waveNetArray ({ { "head", { { "out_channels", 1 }, { "kernel_size", 1 }, { "bias", false }, { "head_dilation", 65537 } } } })),
               "Invalid WaveNet head dilation." },
        Case { "wavenet_groups", waveNet (waveNetArray ({ { "channels", 3 }, { "groups_input", 2 } })), convolution },
        // Numbers the engine reads as int are checked before they are converted.
        Case { "wavenet_kernel_1e20", waveNet (waveNetArray ({ { "kernel_size", 1e20 } })), limits },
        Case { "wavenet_kernel_sizes_1e20", without (waveNet (waveNetArray ({ { "kernel_sizes", { 2, -1e20 } } })), json::json_pointer ("/config/layers/0/kernel_size")),
               limits },
        Case { "wavenet_head_size_1e20", waveNet (waveNetArray ({ { "head_size", 1e20 } })), limits },
        Case { "wavenet_groups_input_1e20", waveNet (waveNetArray ({ { "groups_input", 1e20 } })), limits },
        Case { "wavenet_groups_input_2_5", waveNet (waveNetArray ({ { "groups_input", 2.5 } })), integers },
        Case { "wavenet_kernel_3e9_integer", waveNet (waveNetArray ({ { "kernel_size", 3'000'000'000LL } })), limits },
        Case { "wavenet_film_groups_1e20", waveNet (waveNetArray ({ { "conv_pre_film", { { "groups", 1e20 } } } })), limits },
        Case { "wavenet_kernel_whole_double", waveNet (waveNetArray ({ { "kernel_size", 2.0 } })), "" },
        Case { "wavenet_receptive_field", waveNet (waveNetArray ({ { "dilations", std::vector<int> (9, 65536) } })),
               "WaveNet receptive field exceeds this release's limit." },
        Case { "wavenet_output_head_33", waveNet (waveNetArray(), 15,
                                                  { { "head", { { "channels", 1 }, { "out_channels", 1 }, { "kernel_sizes", std::vector<int> (33, 1) }, { "activation", "ReLU" } } } }),
               "Invalid WaveNet output head." },
        Case { "wavenet_output_head", waveNet (waveNetArray(), 15 + 2 + 3,
                                               { { "head", { { "channels", 1 }, { "out_channels", 1 }, { "kernel_sizes", { 1, 2 } }, { "activation", "ReLU" } } } }),
               "" },
        // The condition DSP is checked as a document of its own and does not count towards the outer weights.
        Case { "wavenet_condition_dsp", waveNet (waveNetArray(), 15, { { "condition_dsp", lstm() } }), "" },
        Case { "wavenet_bad_condition_dsp", waveNet (waveNetArray(), 15, { { "condition_dsp", with (lstm(), rate, 7) } }), rateRange }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ValidateNam, tooManyWeights)
{
    // Ten million and one entries against an LSTM that needs 1201: the expected message shows this
    // total is refused as too many, not as a count mismatch.
    json doc = lstm();
    // get_ref gives the underlying array, so the entries are written in place rather than through
    // a pointer copy.
    auto& list = doc["weights"].get_ref<json::array_t&>();
    list.assign (10'000'001, json (0));
    EXPECT_EQ (failure (doc), "NAM contains too many model weights.");
}

TEST (ValidateNam, jsonLibraryErrorsPassThrough)
{
    // A submodel entry that is not an object, or has no "model": the JSON library's own error, whatever its text.
    for (const json& entry : { json (5), json { { "max_value", 1.0 } } })
    {
        // The entry 5 is not an object, and the second object lacks "model".
        auto doc = with (nestedContainers (1), json::json_pointer ("/config/submodels/0"), entry);
        // validateNam is called directly, since failure() would turn the exception into text;
        // EXPECT_THROW checks that the library's exception type escapes.
        EXPECT_THROW (validateNam (doc, 0), nlohmann::json::exception);
    }
}

TEST (ValidateNam, refusesTheCaptureWithAHugeKernel)
{
    // A capture whose kernel_size is 1e20 must get the limits message, so the number is checked
    // before it is read as an int.
    std::ifstream in (korvane::test::testFixture ("fuzz/nam-kernel-size-1e20.nam").getFullPathName().toStdString());
    EXPECT_EQ (failure (json::parse (in)), limits);
}

TEST (ValidateNam, everyFixtureCapturePasses)
{
    // Every listed capture must pass validation, hold no ConvNet anywhere and stay below
    // maxJsonNesting; the streamed file name labels which capture failed.
    for (const char* file : { "A2.nam", "lstm.nam", "slimmable_container.nam", "slimmable_wavenet.nam", "wavenet.nam",
                              "wavenet_a1_standard.nam", "wavenet_a2_max.nam", "wavenet_condition_dsp.nam" })
    {
        std::ifstream in (korvane::test::testFixture ("nam/" + juce::String (file)).getFullPathName().toStdString());
        // json::parse throws on a missing or malformed file outside failure(), so such a capture
        // fails the test with an exception.
        const auto doc = json::parse (in);
        EXPECT_EQ (failure (doc), "") << file;
        EXPECT_FALSE (usesConvNet (doc)) << file;
        EXPECT_LT (nestingDepth (doc), maxJsonNesting) << file;
    }
}

// usesConvNet finds an "architecture" member equal to "ConvNet" in any object at any depth,
// through metadata, nested submodels and arrays; a lowercase value, a key named ConvNet or a bare
// "ConvNet" string does not count.
TEST (UsesConvNet, findsTheArchitectureAnywhere)
{
    EXPECT_TRUE (usesConvNet (with (lstm(), json::json_pointer ("/metadata"), { { "architecture", "ConvNet" } })));
    EXPECT_TRUE (usesConvNet (with (nestedContainers (2), json::json_pointer ("/config/submodels/0/model/config/submodels/0/model/architecture"), "ConvNet")));
    EXPECT_TRUE (usesConvNet (json::array ({ 1, json::array ({ { { "architecture", "ConvNet" } } }) })));
    EXPECT_FALSE (usesConvNet (with (lstm(), json::json_pointer ("/metadata"), { { "architecture", "convnet" }, { "ConvNet", "architecture" } })));
    EXPECT_FALSE (usesConvNet (json ("ConvNet")));
    EXPECT_FALSE (usesConvNet (json (3)));
}

TEST (NestingDepth, walksWithoutRecursion)
{
    // Depth counts containers on the deepest path: a number is 0, an empty object 1, and object,
    // array, object, array in the third case gives 4.
    EXPECT_EQ (nestingDepth (json (1)), 0);
    EXPECT_EQ (nestingDepth (json::object()), 1);
    EXPECT_EQ (nestingDepth (json { { "a", { 1, { { "b", json::array() } } } } }), 4);

    // Far deeper than a recursive walk could survive: parsed by the library, measured by our own stack.
    const int depth = 200000;
    // Opening then closing brackets: arrays nested 200000 deep, each the only element of the one
    // above.
    const auto text = std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']');
    const auto deep = json::parse (text);
    EXPECT_EQ (nestingDepth (deep), depth);
    // usesConvNet must walk the same document without overflowing and finds nothing, since it
    // holds no objects.
    EXPECT_FALSE (usesConvNet (deep));
}

TEST (CalibrationFrom, readsFiniteLevelsWithin60)
{
    struct Level
    {
        json value;
        std::optional<float> expected;
    };
    // Bounds are inclusive: 60 and -60.0 are kept, 60.5 and -61 are not; a string, null or boolean
    // gives nothing, and 18.3 comes back as the float 18.3f.
    const Level levels[] { { 18.3, 18.3f }, { 12, 12.0f }, { 60, 60.0f }, { -60.0, -60.0f }, { 60.5, std::nullopt },
                           { -61, std::nullopt }, { "12", std::nullopt }, { nullptr, std::nullopt }, { true, std::nullopt } };
    for (const auto& level : levels)
    {
        // Both levels get the same value, so each row checks the two fields alike.
        const auto doc = with (lstm(), json::json_pointer ("/metadata"), { { "input_level_dbu", level.value }, { "output_level_dbu", level.value } });
        const auto calibration = calibrationFrom (doc);
        EXPECT_EQ (calibration.inputLevelDbu, level.expected) << level.value.dump();
        EXPECT_EQ (calibration.outputLevelDbu, level.expected) << level.value.dump();
    }
    // Metadata that is an array, and a document that is itself an array, give no input level
    // rather than throwing.
    EXPECT_FALSE (calibrationFrom (with (lstm(), json::json_pointer ("/metadata"), json::array ({ 18.3 }))).inputLevelDbu);
    EXPECT_FALSE (calibrationFrom (json::array()).inputLevelDbu);
}

} // namespace

} // namespace namDocumentChecksTest
