/*
 * Checks that FlatFocusTraverser, given a group to flatten, orders the group's controls by
 * position among the parent's own controls instead of as one block. A fixed Scene lays the group's
 * buttons out between the panel's buttons. Each case changes visibility, enablement, focus wish,
 * explicit order or container type and compares the resulting name order. A second test walks that
 * order with next and previous.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/FlatFocusTraverser.h"

namespace flatFocusTraverserTest
{
using ombrel::FlatFocusTraverser;

namespace
{
/** A panel whose own buttons sit around and inside a group of controls, as the workspace's close and frequency
    buttons sit in the inspector's area:

        header (10, 10)                                   close (360, 60)
        group at (0, 50): power (10, 70)
                          knob 1 (10, 150)   knob 2 (200, 150)
                                                          frequency (300, 200)
                          knob 3 (10, 220)
        footer (10, 270)                                               (places in the panel's coordinates) */
struct Scene
{
    // Children are placed in their parent's coordinates, so the group's buttons sit 50 px lower in
    // the panel: power at (10, 20) in the group is at (10, 70) in the panel.
    Scene()
    {
        panel.setBounds (0, 0, 400, 300);
        group.setBounds (0, 50, 400, 200);
        panel.addAndMakeVisible (header);
        panel.addAndMakeVisible (group);
        panel.addAndMakeVisible (close);
        panel.addAndMakeVisible (frequency);
        panel.addAndMakeVisible (footer);
        for (auto* own : { &power, &knob1, &knob2, &knob3 })
            group.addAndMakeVisible (*own);

        header.setBounds (10, 10, 40, 20);
        close.setBounds (360, 60, 30, 30);
        frequency.setBounds (300, 200, 80, 20);
        footer.setBounds (10, 270, 40, 20);
        // With the group offset, the panel order by y runs header 10, close 60, power 70, knob 1
        // and knob 2 at 150 (left before right), frequency 200, knob 3 220, footer 270.
        power.setBounds (10, 20, 40, 20);
        knob1.setBounds (10, 100, 40, 40);
        knob2.setBounds (200, 100, 40, 40);
        knob3.setBounds (10, 170, 40, 40);
    }

    // The initialiser is declared first, so it is built before the components and destroyed after
    // them.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component panel, group;
    juce::TextButton header { "header" }, close { "close" }, frequency { "frequency" }, footer { "footer" };
    juce::TextButton power { "power" }, knob1 { "knob 1" }, knob2 { "knob 2" }, knob3 { "knob 3" };
};

// Each TextButton was constructed with its label, which becomes the component name read here.
juce::StringArray namesOf (const std::vector<juce::Component*>& components)
{
    juce::StringArray names;
    for (const auto* c : components)
        names.add (c->getName());
    return names;
}
} // namespace

TEST (FlatFocusTraverser, AGroupsControlsTakeTheirPlacesAmongTheParentsOwn)
{
    struct Case
    {
        const char* what;
        std::function<void (Scene&)> change;
        const char* order;
    };
    const Case cases[] {
        { "as laid out", {}, "header,close,power,knob 1,knob 2,frequency,knob 3,footer" },
        { "a hidden group hides its controls", [] (Scene& s) { s.group.setVisible (false); },
          "header,close,frequency,footer" },
        { "a disabled control is skipped", [] (Scene& s) { s.knob2.setEnabled (false); },
          "header,close,power,knob 1,frequency,knob 3,footer" },
        { "a control that takes no focus is skipped", [] (Scene& s) { s.power.setWantsKeyboardFocus (false); },
          "header,close,knob 1,knob 2,frequency,knob 3,footer" },
        { "an explicit focus order comes first, across the group", [] (Scene& s) {
              // Controls with a nonzero explicit order come ahead of all the others, lowest first,
              // even across the group boundary; the rest keep their positional order.
              s.knob3.setExplicitFocusOrder (2);
              s.footer.setExplicitFocusOrder (1);
          },
          "footer,knob 3,header,close,power,knob 1,knob 2,frequency" },
        { "a keyboard focus container keeps its insides to itself", [] (Scene& s) {
              // Once the group is a keyboard focus container, none of its controls joins the
              // panel's order.
              s.group.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
          },
          "header,close,frequency,footer" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets a fresh Scene, so one case's change never carries into the next.
        Scene scene;
        if (c.change)
            c.change (scene);
        FlatFocusTraverser traverser ({ &scene.group });
        EXPECT_EQ (namesOf (traverser.getAllComponents (&scene.panel)).joinIntoString (","), c.order);
        // The default component must be the first of the same order.
        EXPECT_EQ (traverser.getDefaultComponent (&scene.panel), traverser.getAllComponents (&scene.panel).front());
    }

    // Without the group flattened, its controls make one run at the group's place: the order this traverser mends.
    Scene scene;
    EXPECT_EQ (namesOf (juce::KeyboardFocusTraverser().getAllComponents (&scene.panel)).joinIntoString (","),
               "header,power,knob 1,knob 2,knob 3,close,frequency,footer");
}

TEST (FlatFocusTraverser, NextAndPreviousWalkThatOrderBothWays)
{
    Scene scene;
    FlatFocusTraverser traverser ({ &scene.group });
    const auto order = traverser.getAllComponents (&scene.panel);
    ASSERT_EQ (order.size(), 8u);

    // Checks every adjacent pair in both directions, so each of the seven links is verified
    // forward and backward.
    for (size_t i = 0; i + 1 < order.size(); ++i)
    {
        SCOPED_TRACE (order[i]->getName());
        EXPECT_EQ (traverser.getNextComponent (order[i]), order[i + 1]);
        EXPECT_EQ (traverser.getPreviousComponent (order[i + 1]), order[i]);
    }
    // The walk does not wrap: past either end there is no neighbour.
    EXPECT_EQ (traverser.getNextComponent (order.back()), nullptr);
    EXPECT_EQ (traverser.getPreviousComponent (order.front()), nullptr);

    // A control that takes no focus is passed over, and one outside the order has no neighbours.
    scene.knob2.setWantsKeyboardFocus (false);
    // The order is read again on each call rather than taken from the vector built earlier, so
    // knob 2, which has just stopped wanting focus, is skipped.
    EXPECT_EQ (traverser.getNextComponent (&scene.knob1), &scene.frequency);
    EXPECT_EQ (traverser.getPreviousComponent (&scene.frequency), &scene.knob1);
    scene.group.setVisible (false);
    // A hidden group takes knob 1 out of the order, so it has no next component.
    EXPECT_EQ (traverser.getNextComponent (&scene.knob1), nullptr);
}

} // namespace flatFocusTraverserTest
