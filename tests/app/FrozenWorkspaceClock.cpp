// Every app test starts with the workspace's clock standing still. Status messages expire, autosaves fall
// due and meters move by that clock: read off the wall clock, a test's claim on a message would race the
// message's expiry on a busy machine. Tests about timing step the clock themselves (SteppedClock).
#include <gtest/gtest.h>

#include "app/MainComponent.h"

namespace FrozenWorkspaceClock
{
struct Listener final : testing::EmptyTestEventListener
{
    void OnTestStart (const testing::TestInfo&) override { ombrel::MainComponent::clockForTesting() = [] { return 10000.0; }; }
    void OnTestEnd (const testing::TestInfo&) override { ombrel::MainComponent::clockForTesting() = {}; }
};

const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append (new Listener());
    return true;
}();
} // namespace FrozenWorkspaceClock
