/*
 * Forwards each self-check call to the matching member of `MainComponent` or `MainInterfaceRun`,
 * one call per method, adding no logic of its own.
 */
#include "selfcheck/SelfCheckAccess.h"

#include "app/MainComponent.h"
#include "app/MainInterfaceRun.h"

namespace ombrel
{
// Polls the workspace's MIDI input once.
void SelfCheckAccess::pollMidi (MainComponent& workspace)
{
    workspace.pollMidi();
}

void SelfCheckAccess::driveWithoutDevice (MainComponent& workspace)
{
    workspace.driveWithoutDevice();
}

void SelfCheckAccess::mainRunOpeningChecks (MainInterfaceRun& run)
{
    run.openingChecks();
}

void SelfCheckAccess::mainRunCardClicks (MainInterfaceRun& run)
{
    run.cardClicks();
}

void SelfCheckAccess::mainRunEffectEditors (MainInterfaceRun& run)
{
    run.effectEditors();
}
} // namespace ombrel
