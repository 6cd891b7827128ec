#pragma once

#include "vector_kernels.h"

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace nam
{
/** A block of signal: one row per channel, one column per frame (column-major, so a frame's channels are adjacent). */
using Block = Eigen::Ref<Eigen::MatrixXf, 0, Eigen::OuterStride<>>;
using ConstBlock = Eigen::Ref<const Eigen::MatrixXf, 0, Eigen::OuterStride<>>;

namespace activations
{
/** How a document names an activation: a type and its optional parameters, kept unresolved so that callers can
    ask whether the name is known before anything is built. */
struct ActivationConfig
{
    std::string type;
    nlohmann::json parameters; // the object form's members, or null for the plain string form

    /** Reads the string form ("Tanh") or the object form ({"type": "LeakyReLU", ...}). */
    static ActivationConfig fromJson (const nlohmann::json& spec);
};

/** An element-wise (or, for PReLU with a list, per-channel) non-linearity applied in place to a block. */
class Activation
{
public:
    using Ptr = std::shared_ptr<const Activation>;

    virtual ~Activation() = default;
    virtual void apply (Block x) const = 0;
    /** Channels a per-channel activation needs, or 0 when it fits any width. */
    virtual int requiredChannels() const { return 0; }
    /** The same function as the vector kernels name it; PReLU's slopes point into this object. */
    virtual vec::ActParams vectorForm() const = 0;

    /** The activation of that name with its default parameters, or nullptr when the name is unknown. */
    static Ptr get_activation (const std::string& name);
    /** The activation a document describes, or nullptr when its type is unknown. Throws on malformed parameters. */
    static Ptr get_activation (const ActivationConfig& config);
};

/** The rational approximation of tanh that "Fasttanh" names. */
float fast_tanh (float x);

} // namespace activations
} // namespace nam
