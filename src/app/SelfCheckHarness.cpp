#include "app/SelfCheckHarness.h"

#include "app/MainComponent.h"
#include "services/AccountLoginPanel.h"

#include <exception>
#include <memory>

namespace ombrel
{
namespace
{
constexpr int passedCode = 0;
constexpr int failedCode = 2;

SelfCheckOutcome outcomeOf (const juce::Result& result)
{
    return result.wasOk() ? SelfCheckOutcome { passedCode, {} } : SelfCheckOutcome { failedCode, result.getErrorMessage() };
}

/** The sign-in panel run, then (only when it passed) the account header run, each on components of its own. */
juce::Result runAccountCheck (const juce::File& folder, const SelfCheckRuns& runs)
{
    auto panel = std::make_unique<AccountLoginPanel>();
    auto result = runs.signInPanel (*panel, folder);

    if (result.wasOk())
    {
        auto workspace = std::make_unique<MainComponent> (true, true);
        result = runs.accountHeader (*workspace, folder);
    }

    return result;
}

juce::Result runOnWorkspace (const SelfCheckOptions& options, OmbrelApplication::Window* window, const SelfCheckRuns& runs)
{
    if (options.productRunFolder.isNotEmpty() && window != nullptr)
        if (const auto themed = runs.themeTransitions (*window); themed.failed())
            return themed;

    auto* workspace = window != nullptr ? dynamic_cast<MainComponent*> (window->getContentComponent()) : nullptr;
    if (workspace == nullptr)
        return juce::Result::fail ("Missing app content");

    if (options.inputRunFolder.isNotEmpty())
        return runs.input (*workspace, juce::File (options.inputRunFolder));
    if (options.productRunFolder.isNotEmpty())
        return runs.product (*workspace, juce::File (options.productRunFolder));
    if (options.mainRunFolder.isNotEmpty())
        return runs.main (*workspace, juce::File (options.mainRunFolder));

    const auto fixture = options.presetFixtureFile.isNotEmpty() ? juce::File (options.presetFixtureFile) : juce::File();
    return runs.snapshot (*workspace, juce::File (options.snapshotFile), fixture, options.openInspector);
}
/** The input controls run, which stops at its first failed check; the launcher's log tells how many checks it
    evaluated, so a run that returned early shows it. */
juce::Result runInputControls (MainComponent& workspace, const juce::File& folder)
{
    int evaluated = 0;
    const auto result = workspace.runInputUISmoke (folder, &evaluated);
    juce::Logger::writeToLog ("Input run evaluated checks: " + juce::String (evaluated));
    return result;
}

/** The sign-in panel run and the account header run count every check even when one fails; the launcher's log
    tells how many each evaluated, so a skipped check shows. */
juce::Result runSignInPanel (AccountLoginPanel& panel, const juce::File& folder)
{
    int evaluated = 0;
    const auto result = panel.runUISmoke (folder, &evaluated);
    juce::Logger::writeToLog ("Sign-in panel run evaluated checks: " + juce::String (evaluated));
    return result;
}

juce::Result runAccountHeader (MainComponent& workspace, const juce::File& folder)
{
    int evaluated = 0;
    const auto result = workspace.runAccountUISmoke (folder, &evaluated);
    juce::Logger::writeToLog ("Account header run evaluated checks: " + juce::String (evaluated));
    return result;
}

/** The main interface run and the product run count every check; the launcher's log tells how many each group
    counted (`label`, then "<group>: <checks>"), so a group that lost a check to another shows even when the total
    stays. */
juce::Result logGroupCounts (const juce::String& label, const std::function<juce::Result (juce::StringArray*)>& run)
{
    juce::StringArray groupCounts;
    const auto result = run (&groupCounts);
    for (const auto& line : groupCounts)
        juce::Logger::writeToLog (label + line);
    return result;
}

juce::Result runMainInterface (MainComponent& workspace, const juce::File& folder)
{
    return logGroupCounts ("Main run group ", [&] (juce::StringArray* counts) { return workspace.runUISmoke (folder, counts); });
}

juce::Result runProduct (MainComponent& workspace, const juce::File& folder)
{
    return logGroupCounts ("Product run group ",
                           [&] (juce::StringArray* counts) { return workspace.runProductUISmoke (folder, counts); });
}
} // namespace

SelfCheckRuns SelfCheckRuns::standard()
{
    SelfCheckRuns runs;
    runs.input = runInputControls;
    runs.themeTransitions = [] (OmbrelApplication::Window& window) { return window.verifyInstrumentThemeTransitions(); };
    runs.main = runMainInterface;
    runs.product = runProduct;
    runs.snapshot = [] (MainComponent& workspace, const juce::File& png, const juce::File& fixture, bool openInspector) {
        return workspace.saveSnapshot (png, fixture, openInspector);
    };
    runs.signInPanel = runSignInPanel;
    runs.accountHeader = runAccountHeader;
    return runs;
}

SelfCheckOutcome runSelfCheck (const SelfCheckOptions& options, OmbrelApplication::Window* window, const SelfCheckRuns& runs)
{
    // A run that throws (an unset callback it calls, a library error) would otherwise leave no report and no
    // exit code behind; it counts as a failed run.
    try
    {
        if (options.accountRunFolder.isNotEmpty())
            return outcomeOf (runAccountCheck (juce::File (options.accountRunFolder), runs));

        return outcomeOf (runOnWorkspace (options, window, runs));
    }
    catch (const std::exception& error)
    {
        return { failedCode, "Self-check run stopped by an exception: " + juce::String (error.what()) };
    }
}
} // namespace ombrel
