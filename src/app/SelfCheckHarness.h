#pragma once

#include "app/OmbrelApplication.h"
#include "selfcheck/SelfCheckOptions.h"

#include <functional>

namespace ombrel
{
class AccountLoginPanel;
class MainComponent;

/** The entry points the self-check harness may start, each returning its run's outcome. `standard()` holds the ones
    this build has; an entry left empty throws when the harness calls it, which ends that run as failed. Tests put
    stand-ins in place to watch the harness choose. */
struct SelfCheckRuns
{
    using WorkspaceRun = std::function<juce::Result (MainComponent&, const juce::File& folder)>;

    std::function<juce::Result (AccountLoginPanel&, const juce::File& folder)> signInPanel;
    WorkspaceRun accountHeader;
    std::function<juce::Result (OmbrelApplication::Window&)> themeTransitions;
    WorkspaceRun input;
    WorkspaceRun product;
    WorkspaceRun main;
    std::function<juce::Result (MainComponent&, const juce::File& png, const juce::File& presetFixture, bool openInspector)>
        snapshot;

    static SelfCheckRuns standard();
};

/** What the application does once a run is over: exit with `exitCode` (0 passed, 2 failed), and write `failure`
    to the log when it is not empty. */
struct SelfCheckOutcome
{
    int exitCode = 0;
    juce::String failure;
};

/** Runs the one check the options choose on `window`: the account check alone when its folder is given; otherwise
    the theme transitions when the product folder is given, then the input, product or main run, whichever comes
    first, or else the plain snapshot. Message thread; returns when the run has ended. */
SelfCheckOutcome runSelfCheck (const SelfCheckOptions& options, OmbrelApplication::Window* window,
                               const SelfCheckRuns& runs);

} // namespace ombrel
