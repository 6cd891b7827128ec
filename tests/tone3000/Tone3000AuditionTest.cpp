/*
 * Tests the audition flow of the panel. A catalogue tone's first model is downloaded from a
 * stubbed service and handed to the onAudition hook. The tests then move it through the preparing,
 * active, keep, restore and save states by calling the panel's completion methods directly.
 * AuditionTest extends the shared tone-detail fixture with a model download route that can be held
 * until the test releases it. Tests run the message loop with pumpMessagesUntil and check outcomes
 * through the hooks' recorded calls and the test-access accessors.
 */
#include "Tone3000CatalogSupport.h"

namespace tone3000AuditionTest
{
using ombrel::Tone3000Panel;
using Access = ombrel::Tone3000PanelTestAccess;
using korvane::test::pumpMessagesUntil;
using korvane::test::ServiceStub;
using Route = ServiceStub::Route;

namespace
{

// Download address of the model; tests count the requests made to it to prove the file was fetched
// exactly once.
const juce::String modelPath ("/api/v1/models/7/download");

struct AuditionTest : korvane::test::ToneDetailPanel
{
    /** The model's download waits until the test releases "model" (ServiceStub::release). */
    bool holdDownload = false;

    // Merges the fixture's routes with the model route. The result only takes effect when passed
    // to peer.stub.setRoutes, so holdDownload must be set before that call.
    std::map<juce::String, Route> routes() override
    {
        auto all = ToneDetailPanel::routes();
        // The answer to the model download; auditions later receive the file this reply produced,
        // which the tests check exists on disk.
        auto file = Route::json (200, R"({"architecture":"WaveNet","config":{},"weights":[0.5]})");
        if (holdDownload)
            file.holdUntil = "model";
        all[modelPath] = file;
        return all;
    }

    bool enabled (const char* name) { return Access::button (*panel, name).isEnabled(); }

    /** Opens tone 42 and waits until its first model was handed to onAudition. */
    void auditionPlexi()
    {
        // Counting from the current size lets this work after earlier auditions, e.g. a second
        // call expects the count to reach 2.
        const auto before = hooks.auditions.size();
        openPlexi();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return hooks.auditions.size() > before; }, 5000));
    }
};
} // namespace

TEST_F (AuditionTest, AToneFromTheCatalogueAuditionsItsFirstModel)
{
    // A download held by the peer, so the try button can be pressed again while it surely runs.
    holdDownload = true;
    // Installs the routes again so the held download route replaces the one in place.
    peer.stub.setRoutes (routes());
    const int row = rowOfTone (42);
    clickRow (row, { 20, 20 });
    // Three entries in the model box mean the tone's model list has arrived.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return Access::modelBox (*panel).getNumItems() == 3; }, 5000));
    // The download starts by itself shortly after the models arrived (a timer of 50 ms: how soon it
    // comes on a loaded machine is not this test's business).
    ASSERT_TRUE (pumpMessagesUntil ([&] { return Access::busy (*panel) && Access::operationKind (*panel) == 2; }, 5000))
        << "status: " << Access::statusText (*panel) << ", busy " << Access::busy (*panel) << ", operation "
        << Access::operationKind (*panel) << ", model requests " << peer.requestsFor (modelPath).size();
    // While the held download runs, the status explains the audition cache and the try button
    // stays disabled.
    EXPECT_EQ (Access::statusText (*panel),
               "Fetching this model to a temporary audition cache. Your saved rig stays unchanged until Keep.");
    EXPECT_FALSE (enabled ("preview"));

    // Pressing again during the download changes nothing.
    const auto generation = Access::client (*panel).currentGeneration();
    // Both a direct call and a real click are tried; an unchanged generation shows neither started
    // a new operation.
    panel->startPreview();
    korvane::test::clickOn (Access::button (*panel, "preview"), Access::button (*panel, "preview").getLocalBounds().getCentre());
    EXPECT_EQ (Access::client (*panel).currentGeneration(), generation);

    // Releasing the hold lets the single download finish; one request at the model path confirms
    // the repeated presses fetched nothing more.
    peer.stub.release ("model");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return hooks.auditions.size() == 1u; }, 5000));
    EXPECT_EQ (peer.requestsFor (modelPath).size(), 1u);
    const auto& call = hooks.auditions[0];
    EXPECT_TRUE (call.model.existsAsFile());
    EXPECT_EQ (call.model, Access::modelFile (*panel));
    EXPECT_FALSE (call.isIR);
    EXPECT_FALSE (call.ampWithCabinet);
    EXPECT_EQ (call.title, "Plexi Lead");
    // Right after hand-off the audition counts as preparing and active at once, and keep, restore
    // and save wait for the workspace's answer.
    EXPECT_TRUE (Access::auditionPreparing (*panel));
    EXPECT_TRUE (Access::auditionActive (*panel));
    EXPECT_EQ (Access::statusText (*panel), "Preparing audition...");
    EXPECT_FALSE (enabled ("keep") || enabled ("restore") || enabled ("save"));

    // The workspace reports the switch: the audition is live.
    panel->completeAudition (juce::Result::ok());
    EXPECT_EQ (Access::statusText (*panel), "Audition active. Restore returns to your previous tone.");
    EXPECT_TRUE (enabled ("keep") && enabled ("restore") && enabled ("save"));
    EXPECT_FALSE (enabled ("import"));

    // Answers that nothing waits for change nothing.
    panel->completeAudition (juce::Result::fail ("late"));
    panel->completeRestore (juce::Result::fail ("late"));
    EXPECT_EQ (Access::statusText (*panel), "Audition active. Restore returns to your previous tone.");
    EXPECT_TRUE (Access::keepAvailable (*panel));
    EXPECT_FALSE (Access::statusIsError (*panel));

    // Save hands the file over; a deleted file is not offered to the library.
    korvane::test::clickOn (Access::button (*panel, "save"), Access::button (*panel, "save").getLocalBounds().getCentre());
    ASSERT_EQ (hooks.saves.size(), 1u);
    EXPECT_EQ (hooks.saves[0].model, call.model);
    EXPECT_EQ (hooks.saves[0].title, "Plexi Lead");
    EXPECT_EQ (hooks.saves[0].modelName, Access::modelName (*panel));
    panel->showLibrarySaveStatus ("Saved to My Effects.", false);
    EXPECT_EQ (Access::statusText (*panel), "Saved to My Effects.");
    // With its file gone, a second save must record nothing.
    ASSERT_TRUE (call.model.deleteFile());
    Access::button (*panel, "save").triggerClick();
    // A condition that is never true makes this a fixed 50 ms wait, long enough for an
    // asynchronous save to show up if one were made.
    pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_EQ (hooks.saves.size(), 1u);

    // Keep applies it.
    korvane::test::clickOn (Access::button (*panel, "keep"), Access::button (*panel, "keep").getLocalBounds().getCentre());
    // Keep ends the audition without asking for a restore.
    EXPECT_EQ (hooks.keeps, 1);
    EXPECT_FALSE (Access::auditionActive (*panel));
    EXPECT_EQ (Access::statusText (*panel), "Tone applied to your rig. Save the preset to keep your changes.");
    EXPECT_EQ (hooks.restores, 0);
}

TEST_F (AuditionTest, AToneChosenOnTheServicePageIsOnlyShown)
{
    // A tone chosen on the service page goes through a path that shows its models but does not
    // start the automatic download.
    Access::openChosenTone (*panel, "42");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return Access::modelBox (*panel).getNumItems() == 3 && idle(); }, 5000));
    // A 200 ms wait past idle outlasts the 50 ms start timer, so a missing download here is not
    // just a late one.
    pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_EQ (Access::pendingAction (*panel), 0);
    EXPECT_TRUE (hooks.auditions.empty());
    EXPECT_TRUE (peer.requestsFor (modelPath).empty());
    EXPECT_TRUE (enabled ("preview"));

    // The try button starts it.
    korvane::test::clickOn (Access::button (*panel, "preview"), Access::button (*panel, "preview").getLocalBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return hooks.auditions.size() == 1u; }, 5000));
}

TEST_F (AuditionTest, AFailedSwitchKeepsRestoreAndAlertsOnlyOnScreen)
{
    auditionPlexi();
    // A failed switch leaves the audition active, so restore stays available while keep does not.
    panel->completeAudition (juce::Result::fail ("The preset could not be loaded."));
    EXPECT_TRUE (Access::auditionActive (*panel));
    EXPECT_TRUE (enabled ("restore"));
    EXPECT_FALSE (enabled ("keep"));
    EXPECT_EQ (Access::statusText (*panel), "The preset could not be loaded.");
    EXPECT_TRUE (Access::statusIsError (*panel));
    auto* alert = korvane::test::waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "This tone could not be auditioned");
    ASSERT_NE (korvane::test::alertButton (*alert, "OK"), nullptr);
    // Dismisses the alert and waits until it is gone, so the later check for no alert is not
    // fooled by this one.
    alert->exitModalState (0);
    pumpMessagesUntil ([] { return korvane::test::waitForAlert (0) == nullptr; }, 2000);

    // The workspace refusing at once, and no workspace at all, end the same way; off screen no alert.
    window.setVisible (false);
    // The hook now refuses at once, so preparing ends without a later completeAudition call.
    hooks.auditionAnswer = juce::Result::fail ("No block can take this model.");
    const auto tries = hooks.auditions.size();
    panel->startPreview();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return hooks.auditions.size() == tries + 1 && idle(); }, 5000));
    EXPECT_EQ (Access::statusText (*panel), "No block can take this model.");
    EXPECT_FALSE (Access::auditionPreparing (*panel));
    // Without a hook there is no workspace to audition in, which ends as an error status.
    panel->onAudition = nullptr;
    panel->startPreview();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return Access::statusText (*panel) == "No active rig is available."; }, 5000));
    EXPECT_TRUE (Access::statusIsError (*panel));
    EXPECT_EQ (korvane::test::waitForAlert (300), nullptr);
}

TEST_F (AuditionTest, AnEndedAuditionIsToldOnlyOutsideARestore)
{
    auditionPlexi();
    panel->completeAudition (juce::Result::ok());
    // Outside a restore, an invalidation ends the audition, tells the user so, and removes keep
    // and restore.
    panel->invalidatePreview();
    EXPECT_EQ (Access::statusText (*panel), "Previous audition ended. Select a model and try it again in the current preset.");
    EXPECT_FALSE (Access::auditionActive (*panel) || Access::keepAvailable (*panel));
    EXPECT_FALSE (enabled ("restore") || enabled ("keep"));

    // During a restore the workspace's own invalidation says nothing.
    panel->startPreview();
    // The earlier audition already counted one, so the second one brings the total to 2.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return hooks.auditions.size() == 2u; }, 5000));
    panel->completeAudition (juce::Result::ok());
    korvane::test::clickOn (Access::button (*panel, "restore"), Access::button (*panel, "restore").getLocalBounds().getCentre());
    EXPECT_EQ (hooks.restores, 1);
    EXPECT_TRUE (Access::restoring (*panel));
    EXPECT_EQ (Access::statusText (*panel), "Restoring your previous tone...");
    // An invalidation during a restore is the workspace's own, so the restoring message stays.
    panel->invalidatePreview();
    EXPECT_EQ (Access::statusText (*panel), "Restoring your previous tone...");
    panel->completeRestore (juce::Result::ok());
    EXPECT_EQ (Access::statusText (*panel), "Previous tone restored.");
    EXPECT_FALSE (Access::restoring (*panel) || Access::auditionActive (*panel));
}

TEST_F (AuditionTest, ClosingThePanelDuringALiveAuditionRestoresOnce)
{
    auditionPlexi();
    panel->completeAudition (juce::Result::ok());
    ASSERT_TRUE (Access::auditionActive (*panel));
    // Closing with a live audition asks for exactly one restore.
    close();
    EXPECT_EQ (hooks.restores, 1);
}
} // namespace tone3000AuditionTest
