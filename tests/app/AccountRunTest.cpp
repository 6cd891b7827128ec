#include <gtest/gtest.h>

#include "WorkspaceTestSupport.h"
#include "selfcheck/SelfCheckAccess.h"
#include "services/AccountLoginPanel.h"
#include "support/TempHome.h"

#include <unistd.h>

// The account check's refusals and its header check, on inputs a real start can give it.
namespace accountRunTest
{
using ombrel::MainComponent;
using namespace korvane::test;

// Blanks are no display name: the button falls back to "@demo_player", which is not the short name the header
// check expects, while the same header with the name passes.
TEST (AccountRun, ADisplayNameOfBlanksFailsTheHeaderCheck)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    MainComponent workspace (true, true);
    workspace.setSize (1120, 800);

    EXPECT_TRUE (ombrel::SelfCheckAccess::accountHeaderFitsShortName (workspace, "Demo Player"));
    EXPECT_FALSE (ombrel::SelfCheckAccess::accountHeaderFitsShortName (workspace, "   "));
}

TEST (AccountRun, AWorkspaceThatIsNotIsolatedIsRefusedBeforeTheFolderIsMade)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    MainComponent workspace (false, true);

    const auto folder = home.root().getChildFile ("account-run");
    int evaluated = 0;
    const auto result = workspace.runAccountUISmoke (folder, &evaluated);
    EXPECT_EQ (result.getErrorMessage(), "Account UI checks require an isolated snapshot run.");
    EXPECT_EQ (evaluated, 1);
    EXPECT_FALSE (folder.exists());
}

// The run's folder cannot be made: nothing is typed or drawn and the panel keeps its callback.
TEST (AccountRun, ASignInFolderUnderAReadOnlyParentIsRefused)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;

    // The owner's write permission binds everyone but the superuser; /proc takes no new folder from anyone.
    auto parent = home.root().getChildFile ("read-only");
    ASSERT_TRUE (parent.createDirectory().wasOk());
    ASSERT_TRUE (parent.setReadOnly (true));
    if (::geteuid() == 0)
        parent = juce::File ("/proc/self");
    const auto folder = parent.getChildFile ("login-evidence");

    ombrel::AccountLoginPanel panel;
    bool ownCallbackKept = false;
    panel.onSignIn = [&ownCallbackKept] (juce::String, juce::String) { ownCallbackKept = true; };
    int evaluated = 0;
    const auto result = panel.runUISmoke (folder, &evaluated);
    EXPECT_EQ (result.getErrorMessage(), "Could not create login UI evidence.");
    EXPECT_EQ (evaluated, 1);
    EXPECT_FALSE (folder.exists());
    ASSERT_TRUE (panel.onSignIn != nullptr);
    panel.onSignIn ({}, {});
    EXPECT_TRUE (ownCallbackKept);

    home.root().getChildFile ("read-only").setReadOnly (false);
}
} // namespace accountRunTest
