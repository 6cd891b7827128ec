#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "model/Product.h"

namespace ombrel
{

/** What makes an edition recognisable on screen: its slug, display name and palette. The nine ARGB colours are,
    in order: four background and surface tones from darkest to lightest plus a fifth (1 is the window
    background), text, muted text, first accent and second accent. */
struct ProductBranding
{
    ProductFlavor flavor;
    std::string_view slug;
    std::string_view name;
    std::array<std::uint32_t, 9> colours;
};

/** One record per edition, in flavour order. */
extern const ProductBranding productBrandings[3];

/** The branding of an edition; a value outside 0..2 gives the guitar record. */
const ProductBranding& productBranding (int flavor) noexcept;

/** The program's version, shown in the settings menu and sent with release checks. */
inline constexpr std::string_view appVersion = "0.10.24";

} // namespace ombrel
