/*
 * Turns the activation names in a capture document into objects that rewrite a block in place.
 * Each object also reports its vectorForm, so the vector kernels can run the same function.
 * fromJson normalises one spelling and keeps the parameters unresolved. get_activation then
 * matches the exact type string and returns nullptr for unknown types, leaving the error to the
 * caller. Missing or null parameters fall back to fixed defaults through numberOr. Values that are
 * present go through checkedFloat.
 */
#include "activations.h"

#include "numbers.h"

#include <cmath>
#include <stdexcept>

namespace nam::activations
{
namespace
{
class Tanh final : public Activation
{
public:
    void apply (Block x) const override { x.array() = x.array().tanh(); }
    vec::ActParams vectorForm() const override { return { vec::ActKind::tanh }; }
};

// Uses the same rational formula as fast_tanh at the bottom of the file, written over the whole
// array so that Eigen evaluates it in one expression. Keep the constants of the two in step.
class FastTanh final : public Activation
{
public:
    void apply (Block x) const override
    {
        auto v = x.array();
        auto a = v.abs();
        auto x2 = v * v;
        x.array() = v * (2.45550750702956f + 2.45550750702956f * a + (0.893229853513558f + 0.821226666969744f * a) * x2)
                    / (2.44506634652299f + (2.44506634652299f + x2) * (v + 0.814642734961073f * v * a).abs());
    }
    vec::ActParams vectorForm() const override { return { vec::ActKind::fastTanh }; }
};

// Clamps to [-1, 1]: for example, 2.5 becomes 1, -0.3 stays -0.3, and -7 becomes -1.
class HardTanh final : public Activation
{
public:
    void apply (Block x) const override { x.array() = x.array().max (-1.0f).min (1.0f); }
    vec::ActParams vectorForm() const override { return { vec::ActKind::hardTanh }; }
};

class ReLU final : public Activation
{
public:
    void apply (Block x) const override { x.array() = x.array().max (0.0f); }
    vec::ActParams vectorForm() const override { return { vec::ActKind::relu }; }
};

class LeakyReLU final : public Activation
{
public:
    explicit LeakyReLU (float slopeToUse) : slope (slopeToUse) {}
    // For x > 0 the second term is 0, otherwise the first is: the same as the branchy form, but vectorised.
    void apply (Block x) const override { x.array() = x.array().max (0.0f) + slope * x.array().min (0.0f); }
    vec::ActParams vectorForm() const override { return { vec::ActKind::leakyRelu, slope }; }

private:
    float slope;
};

// Row r (one channel) uses slopes[r], so the block is expected to have exactly requiredChannels()
// rows.
class PReLU final : public Activation
{
public:
    explicit PReLU (std::vector<float> slopesToUse) : slopes (std::move (slopesToUse)) {}
    void apply (Block x) const override
    {
        for (Eigen::Index r = 0; r < x.rows(); ++r)
            x.row (r).array() = x.row (r).array().max (0.0f) + slopes[(size_t) r] * x.row (r).array().min (0.0f);
    }
    // The returned params hold a pointer to this object's slopes. They are only usable while this
    // PReLU lives.
    vec::ActParams vectorForm() const override { return { vec::ActKind::prelu, 0.0f, 0.0f, 0.0f, 0.0f, slopes.data() }; }
    int requiredChannels() const override { return (int) slopes.size(); }

private:
    std::vector<float> slopes;
};

class Sigmoid final : public Activation
{
public:
    void apply (Block x) const override { x.array() = x.array().logistic(); }
    vec::ActParams vectorForm() const override { return { vec::ActKind::sigmoid }; }
};

class SiLU final : public Activation
{
public:
    // Computes x times sigmoid(x). For example, 0 maps to 0, and large negative inputs approach 0
    // from below.
    void apply (Block x) const override { x.array() = x.array() * x.array().logistic(); }
    vec::ActParams vectorForm() const override { return { vec::ActKind::silu }; }
};

class HardSwish final : public Activation
{
public:
    // Computes x · clamp(x+3, 0, 6) / 6. For example, x = -4 gives 0, x = 1 gives 4/6 ≈ 0.667, and
    // x = 4 gives 4.
    void apply (Block x) const override { x.array() = x.array() * (x.array() + 3.0f).max (0.0f).min (6.0f) / 6.0f; }
    vec::ActParams vectorForm() const override { return { vec::ActKind::hardSwish }; }
};

// Leaves values inside [minVal, maxVal] unchanged and continues outside them with the given
// slopes. With the defaults (-1, 1, 0.01, 0.01), 3 becomes 1.02 and -2 becomes -1.01.
class LeakyHardTanh final : public Activation
{
public:
    LeakyHardTanh (float lo, float hi, float loSlope, float hiSlope) : minVal (lo), maxVal (hi), minSlope (loSlope), maxSlope (hiSlope) {}
    void apply (Block x) const override
    {
        // The column loop is outermost so the walk follows the column-major memory order.
        for (Eigen::Index c = 0; c < x.cols(); ++c)
            for (Eigen::Index r = 0; r < x.rows(); ++r)
            {
                const float v = x (r, c);
                if (v < minVal)
                    x (r, c) = minVal + (v - minVal) * minSlope;
                else if (v > maxVal)
                    x (r, c) = maxVal + (v - maxVal) * maxSlope;
            }
    }
    vec::ActParams vectorForm() const override { return { vec::ActKind::leakyHardTanh, minVal, maxVal, minSlope, maxSlope }; }

private:
    float minVal, maxVal, minSlope, maxSlope;
};

class SoftSign final : public Activation
{
public:
    // Computes x / (1 + |x|), which is bounded in (-1, 1). For example, 3 gives 0.75.
    void apply (Block x) const override { x.array() = x.array() / (1.0f + x.array().abs()); }
    vec::ActParams vectorForm() const override { return { vec::ActKind::softSign }; }
};

// Returns the fallback when the parameters are not an object (as with the null of the string form)
// or when the key is absent or null.
float numberOr (const nlohmann::json& parameters, const char* key, float fallback)
{
    if (! parameters.is_object())
        return fallback;
    const auto it = parameters.find (key);
    if (it == parameters.end() || it->is_null())
        return fallback;
    return checkedFloat (*it);
}

} // namespace

// The string form leaves the parameters null. The object form keeps the whole spec, "type"
// included, and spec.at throws when "type" is missing. Both forms rename "LeakyHardTanh", so
// get_activation needs only one branch for it.
ActivationConfig ActivationConfig::fromJson (const nlohmann::json& spec)
{
    ActivationConfig config;
    if (spec.is_string())
    {
        config.type = spec.get<std::string>();
        if (config.type == "LeakyHardTanh")
            config.type = "LeakyHardtanh";
        return config;
    }
    if (! spec.is_object())
        throw std::runtime_error ("An activation must be a name or an object with a \"type\".");
    config.type = spec.at ("type").get<std::string>();
    config.parameters = spec;
    if (config.type == "LeakyHardTanh") // documents also use this spelling
        config.type = "LeakyHardtanh";
    return config;
}

// With null parameters, every numberOr returns its default, and "PReLU" falls through to LeakyReLU
// 0.01.
Activation::Ptr Activation::get_activation (const std::string& name)
{
    return get_activation (ActivationConfig { name, nullptr });
}

// Type names are compared case-exactly, so for example "tanh" or "Fastanh" yields nullptr.
Activation::Ptr Activation::get_activation (const ActivationConfig& config)
{
    const auto& type = config.type;
    const auto& p = config.parameters;
    if (type == "Tanh")
        return std::make_shared<Tanh>();
    if (type == "Fasttanh")
        return std::make_shared<FastTanh>();
    if (type == "Hardtanh")
        return std::make_shared<HardTanh>();
    if (type == "ReLU")
        return std::make_shared<ReLU>();
    if (type == "LeakyReLU")
        return std::make_shared<LeakyReLU> (numberOr (p, "negative_slope", 0.01f));
    // A scalar "negative_slope" wins over a "negative_slopes" list when both are present, and it
    // builds a width-independent LeakyReLU. A list builds a per-channel PReLU, and an empty list
    // throws. If neither key is present, the slope is 0.01.
    if (type == "PReLU")
    {
        if (p.is_object() && p.contains ("negative_slope") && ! p["negative_slope"].is_null())
            return std::make_shared<LeakyReLU> (checkedFloat (p["negative_slope"]));
        if (p.is_object() && p.contains ("negative_slopes") && ! p["negative_slopes"].is_null())
        {
            auto slopes = checkedFloats (p["negative_slopes"]);
            if (slopes.empty())
                throw std::runtime_error ("PReLU needs at least one negative slope.");
            return std::make_shared<PReLU> (std::move (slopes));
        }
        return std::make_shared<LeakyReLU> (0.01f);
    }
    if (type == "Sigmoid")
        return std::make_shared<Sigmoid>();
    if (type == "SiLU")
        return std::make_shared<SiLU>();
    if (type == "Hardswish")
        return std::make_shared<HardSwish>();
    if (type == "LeakyHardtanh")
        return std::make_shared<LeakyHardTanh> (numberOr (p, "min_val", -1.0f), numberOr (p, "max_val", 1.0f),
                                                numberOr (p, "min_slope", 0.01f), numberOr (p, "max_slope", 0.01f));
    if (type == "Softsign")
        return std::make_shared<SoftSign>();
    return nullptr;
}

// The function is odd: the denominator depends only on |x| and the numerator is x times a function
// of |x|. So fast_tanh(-x) = -fast_tanh(x), and fast_tanh(0) = 0.
float fast_tanh (float x)
{
    const float a = std::abs (x);
    const float x2 = x * x;
    return x * (2.45550750702956f + 2.45550750702956f * a + (0.893229853513558f + 0.821226666969744f * a) * x2)
           / (2.44506634652299f + (2.44506634652299f + x2) * std::abs (x + 0.814642734961073f * x * a));
}

} // namespace nam::activations
