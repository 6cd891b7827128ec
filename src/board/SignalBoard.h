#pragma once

#include "board/BoardControls.h"
#include "board/SignalNode.h"
#include "model/EffectCatalog.h"
#include "model/SavedTone.h"
#include "model/State.h"
#include "ui/IconButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace ombrel
{

/** The editing surface of the workspace: the instrument node, the Input port, the effect nodes of a rig in up
    to four lanes (0 before the split, 1 path A, 2 path B, 3 after the merge), the two output ports and, on
    demand, the effect library under the lanes. It edits a flat view of the rig and reports accepted edits
    through its callbacks; it never talks to the audio engine. Message thread only.

    Its members are plain and public: the workspace's layout and the board's drag, wiring and library code read
    and write them directly. */
class SignalBoard : public juce::Component,
                    public juce::DragAndDropContainer,
                    public juce::DragAndDropTarget,
                    private juce::Timer
{
public:
    SignalBoard();
    ~SignalBoard() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    void dragOperationStarted (const SourceDetails&) override;
    void dragOperationEnded (const SourceDetails&) override;
    void timerCallback() override;

    // Drag and drop. Descriptions are "ombrel-effect:<node>" from a board node and
    // "ombrel-library:<type>:<model>[:<saved-tone id>]" from a library card.
    /** The node number a description names, or -1 for anything malformed or not the board's own. */
    int sourceId (const SourceDetails&) const;
    /** The library item a card's description names, or the invalid key (-1, -1, "") unless the board holds it. */
    LibraryItemKey sourceLibraryKey (const SourceDetails&) const;
    /** Sets `dropLane`, `dropBefore` and `dropMakesParallel` for a pointer position in board coordinates. */
    void findDrop (juce::Point<int>);
    /** Shows the drag preview: the slot opens in `lane` in front of `before` and `dragged` leaves its place. */
    void setPreview (int dragged, int lane, int before, bool makeParallel);
    bool nodeHasExternalBadge (int node) const;
    /** Where the node stands or is being moved to, in board coordinates; empty out of 0..35. */
    juce::Rectangle<int> nodeDestinationBounds (int node) const;

    // Callbacks, set by the workspace; each is skipped while empty.
    std::function<void (const State&)> onStateEdited;
    std::function<void (int node)> onNodeSelected;
    std::function<void (int port)> onPortSelected;
    std::function<void()> onInstrumentClicked;
    std::function<void (LibraryItemKey, int lane, int before, bool makeParallel)> onLibraryModelRequested;
    std::function<void (LibraryItemKey, int target)> onReplacementModelRequested;
    std::function<void()> onLayoutChanged;

    State graphSource;          // the last graph rig given to setState, else a default State
    State flatView;             // the flat lane view every board edit changes
    State givenRig;             // the last rig given to setState; an edit the rig model refuses returns to it
    int editingEffect = -1;
    /** Node, lane, place in the lane and lane width at the last reveal of the edited node; slot -1 for none. */
    std::array<int, 4> revealedEditing { -1, -1, -1, -1 };
    int selectedNode = 4;
    int selectedPort = -1;      // -1 none, 0 Input, 1 Out 1, 2 Out 2
    // Drag state. `dragSource` is the node number of the drag in progress (for a library card dragged onto a
    // graph rig, the voice number the new voice would get); `dropLane`, `dropBefore` and `dropMakesParallel` are
    // the target under the pointer; the preview members are what the layout shows for it.
    int dropLane = -1;
    int dropBefore = -1;        // -1: the end of the lane; in a replace drag, the replace target
    int dragSource = -1;
    int previewDragged = -1;    // node hidden by the drag preview; -1: no preview
    int previewLane = -1;
    int previewBefore = -1;
    int libraryTargetLane = -1;
    int libraryTargetBefore = -1;
    int replaceTarget = -1;     // node the open library replaces; -1 while adding
    bool libraryOpen = false;
    bool focusMode = false;     // compact grid layout; written by the workspace's layout
    bool dropMakesParallel = false;
    bool previewMakesParallel = false;  // the preview targets the "+ Parallel path" zone
    bool previewPlaceholder = false;    // the preview opens an empty lane 0 or lane 3
    std::array<std::unique_ptr<SignalNode>, effectTypeCount> nodes;
    std::vector<std::unique_ptr<SignalNode>> libraryCards;
    std::vector<LibraryItem> libraryItems;
    std::vector<SavedTone> savedTones;
    std::array<juce::Label, 3> groupHeadings;
    std::array<std::unique_ptr<InlineControl>, effectTypeCount> gapControls;
    std::array<std::unique_ptr<InlineControl>, 4> laneEndControls;
    std::array<std::unique_ptr<PortNode>, 3> ports;
    std::unique_ptr<GuitarNode> guitarNode;
    std::unique_ptr<InlineControl> splitButton;
    std::array<juce::Rectangle<int>, 4> laneBounds;
    std::array<std::unique_ptr<LaneViewport>, 4> laneViewports;
    juce::Rectangle<int> lanesArea;
    juce::Rectangle<int> libraryArea;
    juce::Rectangle<int> previewSlotBounds;      // the slot the preview opened, in board coordinates
    juce::Rectangle<int> parallelZoneBounds;     // the "+ Parallel path" drop zone of a series rig
    juce::Rectangle<int> placeholderLaneBounds;  // the empty lane's box when its placeholder first showed
    juce::Range<int> seriesWireSpan;             // x range of the series rig's wire under its lane
    juce::Rectangle<int> libraryHeaderBounds;    // the open library's destination header
    int nodeLayoutCount = 0;                     // runs of layoutNodes, which drag feedback keeps to a minimum
    juce::Viewport cardViewport;
    juce::Viewport categoryViewport;
    std::array<std::unique_ptr<LibraryCategoryButton>, 14> categoryButtons;
    std::unique_ptr<LibraryDismissArea> dismissArea;
    std::vector<int> filteredCards;
    std::vector<bool> cardVisible;
    EffectCategory libraryCategory;
    std::vector<EffectCategory> visibleCategories;
    mutable juce::ComponentAnimator animator;  // mutable: the framework's destination query is not const
    CloseIconButton libraryCloseButton;
    juce::TextEditor searchField;

    // Taking a rig in and presenting it.
    void setState (const State& rig, int selectedNode);
    void normaliseLibraryTarget();
    void clearPreview (bool relayout);
    void updateNodes();
    void setEditingEffect (int slot);
    bool nodeIsEditing (int slot) const;
    void setSelectedPort (int port);
    bool portIsHighlighted (int port) const;
    void triggerGuitarSetup();
    bool hasGuitarArtwork() const;
    juce::String nodeTitle (int slot) const;

    // Edits of the lane model.
    /** Adds a library item to a copy of `current` (a plain or a graph rig) in `lane` before `before`,
        splitting the rig first when `makeParallel` asks for it. On failure `out` is untouched and the
        result says why, in words for the status line. */
    static juce::Result buildPlacementState (const State& current, LibraryItemKey key, int lane, int before,
                                             bool makeParallel, State& out, int selected);
    /** Swaps the node `target` (a type, or a voice of a graph rig) of a copy of `current` for a library
        item. On failure `out` is untouched and the result says why. */
    static juce::Result buildReplacementState (const State& current, LibraryItemKey key, int target, State& out);
    static bool canSplitOutputs (const State&);
    /** Reports the edited view through `onStateEdited` when the rig model accepts it and answers true.
        A refused edit is dropped: the board returns to the rig last given to `setState` and answers false. */
    bool commit();
    bool canReplaceLibraryItem (const LibraryItemKey&) const;
    bool laneHasEffects (int lane) const;
    void placeEffect (int slot, int lane, int before);
    void removeEffect (int slot);
    void createParallelBefore (int slot);
    void configureSimpleParallel();
    void addParallelPath();
    void setParallel (bool parallel);
    void continueInSeries();
    void setBranchRoute (int branch, int route);
    void setBranchLevel (int branch, float level);

    // Menus, selection and the add and replace flows. Each menu is built by its own function and answered by
    // a handler that holds the board weakly, so a choice made after the board is gone does nothing.
    juce::PopupMenu nodeMenu (int slot) const;
    juce::PopupMenu gapMenu (int slot) const;
    juce::PopupMenu splitMenu() const;
    std::function<void (int)> nodeMenuHandler (int slot);
    std::function<void (int)> gapMenuHandler (int slot);
    std::function<void (int)> splitMenuHandler();
    void openNodeMenu (int slot);
    void openGapMenu (int slot);
    void openSplitMenu();
    void selectNode (int slot);
    void revealNode (int slot);
    void beginAddAt (int lane, int before);
    void beginReplaceEffect (int slot);
    void addFromLibrary (int type);
    void addLibraryItem (const LibraryItemKey&);
    void requestLibraryItem (const LibraryItemKey&, int lane, int before, bool makeParallel);
    /** Adds the item; false, with nothing changed and nothing shown, when the rig cannot take it. */
    bool placeLibraryItem (const LibraryItemKey&, int lane, int before, bool makeParallel);
    void requestReplacement (const LibraryItemKey&);
    bool replaceLibraryItem (const LibraryItemKey&, int target);
    void finishPlacement (int node);

    // The effect library.
    void setSavedTones (const std::vector<SavedTone>&);
    const SavedTone* savedTone (const juce::String& id) const;
    const LibraryItem* findLibraryItem (const LibraryItemKey&) const;
    void rebuildLibraryCards();
    void refreshVisibleCategories();
    void refreshLibraryFilter();
    void layoutLibrary();
    bool libraryItemVisible (const LibraryItem&) const;
    void showLibrary (bool open);
    void focusLibraryCategory (EffectCategory, bool grabFocus);
    void setLibraryFilter (const juce::String& text, EffectCategory);
    void setLibraryCategory (EffectCategory);
    std::vector<int> filteredLibraryEffects() const;
    std::vector<LibraryItemKey> filteredLibraryItems() const;
    juce::String libraryItemTitle (const LibraryItemKey&) const;
    juce::String libraryItemSubtitle (const LibraryItemKey&) const;
    juce::String libraryItemActionText (const LibraryItemKey&) const;
    juce::String libraryDestinationText() const;
    juce::String libraryPositionText() const;
    void showLibraryItemDetails (const LibraryItemKey&);
    void showEffectDetails (int node);
    bool isLibraryRetargetPoint (juce::Point<int>) const;
    juce::Rectangle<int> libraryCategoryRowBounds (EffectCategory) const;
    juce::Rectangle<int> libraryDismissBounds() const;
    juce::Rectangle<int> laneViewportBounds (int lane) const;
    juce::Rectangle<int> addButtonBounds (int lane) const;
    juce::Rectangle<int> gapBounds (int type) const;
    juce::Rectangle<int> libraryCardBounds (int type) const;
    juce::Rectangle<int> libraryItemBounds (const LibraryItemKey&) const;
    juce::Rectangle<int> libraryCloseBounds() const;

    // Layout and geometry; every rectangle is in board coordinates.
    void layoutBoard (bool animate);
    void layoutNodes (bool animate);
    void layoutPorts();
    int laneRowCentreY (int lane) const;
    int laneEndCentreY (int lane) const;
    std::array<juce::Rectangle<int>, 4> focusLaneBounds (int width) const;
    int focusLaneHeight (int lane, int width) const;
    int focusContentHeight (int width) const;
    void scrollLaneToEnd (int lane);
    /** Reveals the edited node in a row of lanes whenever it is another node, has moved in its lane or the lane's
        width changed; in between the player scrolls the lanes freely. */
    void keepEditedNodeInView();
    int laneContentWidth (int lane) const;
    int laneScrollPosition (int lane) const;
    void setRoutingExpanded (bool);
    juce::Rectangle<int> nodeBounds (int slot) const;
    juce::Rectangle<int> portBounds (int port) const;
    juce::Rectangle<int> guitarNodeBounds() const;
    juce::Rectangle<int> splitMenuBounds() const;
    juce::Rectangle<int> libraryTargetLaneBounds() const;
    juce::Rectangle<int> rawLibraryTargetBounds() const;
    juce::Rectangle<int> libraryTargetBounds() const;
    void revealLibraryTarget();
    juce::Rectangle<int> meterBarBounds (int port) const;
    juce::Rectangle<int> spectrumBounds (int port) const;
    NodeContentLayout effectNodeLayout (int slot) const;
    bool hasReadableNodeSizes() const;

    // Meters and spectra, fed by the workspace's tick. The getters return copies, and defaults out of range.
    void setMeterReadings (const std::array<float, 3>& peaks, const std::array<bool, 3>& clips, double dtSeconds,
                           const SignalAnalysis& analysis);
    void setEffectMeterReadings (const NodeSignalReadings& readings, double dtSeconds);
    MeterDisplayState meterDisplayState (int port) const;
    SpectrumDisplayState spectrumDisplayState (int port) const;
    std::array<float, 20> spectrumLevels (int port) const;
    EffectMeterDisplayState effectMeterDisplayState (int slot) const;

    // Wiring, in board coordinates unless said otherwise; each is empty where its condition does not hold.
    // Focus wiring (focus mode with the library closed) draws each lane's wire on its own scrolling surface.
    juce::Point<float> splitJunction() const;
    /** A lane's own wire in focus wiring, in its surface's coordinates; lane 3 of a parallel rig has two strands. */
    juce::Path laneWire (int lane, bool lowerStrand) const;
    juce::Path splitReturnWire() const;
    juce::Path splitWire (int branch) const;
    juce::Path mergeWire (int branch) const;
    juce::Line<float> sharedOutputWire() const;
    juce::Line<float> sharedOutputStrand (int output) const;
    juce::Path outputWire (int output) const;

    /** The badge over the open library's target: "REPLACE THIS" or "ADD HERE", with "< " or " >" while the
        target is scrolled out of its lane that way; empty while the lane is too narrow for it. */
    struct TargetBadge
    {
        juce::Rectangle<int> bounds;
        juce::String text;
    };
    TargetBadge libraryTargetBadge() const;

private:
    void showRigLimit();
    void paintLaneSurface (int lane, juce::Graphics&);
    void paintDragFeedback (juce::Graphics&, bool parallelZone) const;
    void paintLibraryHeader (juce::Graphics&) const;
    bool focusWiring() const;
    void dropOnLane (int id, const LibraryItemKey&, int lane, int before, bool makeParallel,
                     juce::Rectangle<int> slot);
    void moveNodeToSlot (int node, int lane, juce::Rectangle<int> slot);
    bool motionAllowed() const;
    void placeNode (juce::Component&, juce::Rectangle<int>, bool animate);
    void placeEntries (juce::Component& surface, const std::vector<int>& entries, bool animate,
                       const std::function<juce::Rectangle<int> (int)>& entryBounds,
                       const std::function<juce::Rectangle<int> (juce::Rectangle<int>)>& gapBounds);
    void layoutLaneRow (int lane, const std::vector<int>& entries, bool animate);
    void layoutLaneGrid (int lane, const std::vector<int>& entries, bool animate);
    std::vector<int> laneEntries (int lane) const;
    int laneOf (int slot) const;
    int laneCount() const;
    std::array<int, 4> laneCounts (bool countPlaceholder) const;
    int focusEndRow (int lane) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SignalBoard)
};

/** Whether a library item answers a search: every blank-separated word of the query occurs, ignoring case, in
    its name, type, summary, help or category as the edition names them. Older-preset items answer only in
    their own category; any other category than "All effects" must be the item's. */
bool libraryItemMatches (const LibraryItem&, const juce::String& query, EffectCategory, ProductFlavor);

} // namespace ombrel
