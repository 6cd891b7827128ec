/*
 * Forwards the model voices check to a `ProductRun`.
 */
#include "selfcheck/SelfCheckAccess.h"

#include "app/ProductRun.h"

namespace ombrel
{
void SelfCheckAccess::productRunModelVoices (ProductRun& run)
{
    run.modelVoices();
}
} // namespace ombrel
