/*
 * Lets the self-check call the private steps of a ProductRun from outside it. Each accessor
 * forwards to exactly one step of the run and adds nothing before or after, so the order, the
 * state the steps share and any failure handling stay with ProductRun and with the code that calls
 * these accessors.
 */
#include "selfcheck/SelfCheckAccess.h"

#include "app/selfcheck/ProductRun.h"

namespace ombrel
{
void SelfCheckAccess::productRunModelVoices (ProductRun& run)
{
    // Pure pass-through; calling these in a different order runs the run's steps in that order,
    // with nothing here to stop it.
    run.modelVoices();
}

void SelfCheckAccess::productRunOutwardBranches (ProductRun& run)
{
    run.outwardBranches();
}

void SelfCheckAccess::productRunWrappedDragPreviews (ProductRun& run)
{
    run.wrappedDragPreviews();
}

void SelfCheckAccess::productRunDetailSaveAndMidiLearn (ProductRun& run)
{
    run.detailSaveAndMidiLearn();
}

void SelfCheckAccess::productRunLevelMatchingAndIsolation (ProductRun& run)
{
    run.levelMatchingAndIsolation();
}

void SelfCheckAccess::productRunPanelCaptures (ProductRun& run)
{
    run.panelCaptures();
}

void SelfCheckAccess::productRunMergeShortcut (ProductRun& run)
{
    run.mergeShortcut();
}

void SelfCheckAccess::productRunFixedNodesAndCompactLanes (ProductRun& run)
{
    run.fixedNodesAndCompactLanes();
}

void SelfCheckAccess::productRunIndependentInstances (ProductRun& run)
{
    run.independentInstances();
}

void SelfCheckAccess::productRunSharedEqDialog (ProductRun& run)
{
    run.sharedEqDialog();
}

void SelfCheckAccess::productRunLiveSetAndPanelAudit (ProductRun& run)
{
    run.liveSetAndPanelAudit();
}

void SelfCheckAccess::productRunRecordingRetry (ProductRun& run)
{
    run.recordingRetry();
}
} // namespace ombrel
