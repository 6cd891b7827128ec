// The product run's set list group: a set list captured in its panel, with the feature panel audit after it.

#include "app/ProductRun.h"

#include "app/MainComponent.h"
#include "board/SignalBoard.h"
#include "panels/LiveSet.h"
#include "panels/LiveSetPanel.h"
#include "selfcheck/FeaturePanelAudit.h"

namespace ombrel
{
namespace
{
const juce::String sceneNames[] { "Intro", "Chorus", "Lead" };
} // namespace

//==================================================================================================
// The set list capture and the feature panel audit.

void ProductRun::liveSetAndPanelAudit()
{
    {
        LiveSet set;
        set.name = "My setlist";
        set.product = edition;
        LiveSong song;
        song.name = "Opening song";
        for (const auto& scene : sceneNames)
            song.scenes.push_back ({ scene, savedState });
        set.songs.push_back (std::move (song));

        LiveSetPanel panel (set, [saved = savedState] { return saved; });
        checkChildInside (panel, "27-live-setlist-scenes");
    }

    // What the instance groups kept is not needed beyond this point.
    graphBoard.reset();
    graphEdits = State();
    delayGraph = State();
    delayGraphText.clear();

    FeaturePanelAudit::run (recorder, folder);
}

} // namespace ombrel
