/*
 * Holds the branding table, one row per edition in flavour order, and a lookup that turns any
 * stored flavour number into a valid row.
 */
#include "model/ProductBranding.h"

namespace ombrel
{

const ProductBranding productBrandings[3] {
    { ProductFlavor::guitar, "guitar-sorvel", "Guitar Sorvel",
      { 0xff0e111a, 0xff0f1521, 0xff191e2a, 0xff222a3a, 0xff303746, 0xfff0f2f9, 0xff8b96ac, 0xff65a9ff, 0xffac86ff } },
    { ProductFlavor::bass, "bass-sorvel", "Bass Sorvel",
      { 0xff070c0a, 0xff090f0c, 0xff0e1712, 0xff16221b, 0xff29382f, 0xffedf6f1, 0xff91ada0, 0xff55cdb4, 0xff96b978 } },
    { ProductFlavor::acoustic, "acoustic-sorvel", "Acoustic Sorvel",
      { 0xff0c0906, 0xff110d09, 0xff18120c, 0xff221a12, 0xff3c3024, 0xfff5eee2, 0xffb8a58e, 0xffe7ab63, 0xffcc8361 } },
};

const ProductBranding& productBranding (int flavor) noexcept
{
    // A value read from outside data such as 7 or -1 falls back to row 0 instead of indexing past
    // the three rows.
    return productBrandings[flavor >= 0 && flavor <= 2 ? flavor : 0];
}

} // namespace ombrel
