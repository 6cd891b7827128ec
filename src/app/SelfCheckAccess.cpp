#include "selfcheck/SelfCheckAccess.h"

#include "app/MainComponent.h"

namespace ombrel
{
void SelfCheckAccess::pollMidi (MainComponent& workspace)
{
    workspace.pollMidi();
}

void SelfCheckAccess::driveWithoutDevice (MainComponent& workspace)
{
    workspace.driveWithoutDevice();
}
} // namespace ombrel
