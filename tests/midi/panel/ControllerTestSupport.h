#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "midi/FootController.h"
#include "panels/PanelTestSupport.h"

namespace korvane::test
{

/** Runs every message posted so far (the message queue is first in, first out): text editors report
    changes and Return, and combo boxes their choices, through posted messages. */
inline void runPostedMessages()
{
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    pumpMessagesUntil ([done] { return *done; }, 2000);
}

/** Clicks into `editor`, selects its text and types `text` over it key by key, as a player would. */
inline void typeOver (juce::TextEditor& editor, const juce::String& text)
{
    OnScreen::click (editor);
    editor.selectAll();
    if (text.isEmpty())
        OnScreen::key (editor, juce::KeyPress (juce::KeyPress::backspaceKey));
    for (auto c : text)
        OnScreen::key (editor, juce::KeyPress ((int) c, {}, c));
    runPostedMessages();
}

/** The switch transitions the foot controller has queued since the last call: a press of switch i as i,
    its release as -i - 1. */
inline std::vector<int> takeEvents (ombrel::FootController& foot)
{
    std::vector<int> seen;
    ombrel::FootController::Event e;
    while (foot.dequeue (e))
        seen.push_back (e.pressed ? e.switchIndex : -e.switchIndex - 1);
    return seen;
}

} // namespace korvane::test
