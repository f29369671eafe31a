/*
 * Lays out the banner, live view and mapping panel, and refills the rows when the document
 * changes. Visibility and layout requests are posted as messages; handleMessage() applies them on
 * the message thread and then calls resized(), which passes the current sizes and flags to the
 * pure computeLayout(). scrollToGesture() sets the end points of a scroll under scrollLock, and
 * run() walks through its steps on the component's own thread, taking the message lock for each
 * move.
 */
#include "ui/MainComponent.h"

#include "engine/AccessPoints.h"
#include "engine/VimoDocument.h"
#include "ui/NarrowFont.h"

namespace vimo
{

namespace
{
// value carries a flag as 0 or 1; activeHand counts for panelLayoutMessage alone.
struct MainComponentMessage : public juce::Message
{
    MainComponentMessage (int k, juce::int64 v, int second = 0) : kind (k), value (v), activeHand (second) {}
    const int kind;
    const juce::int64 value;
    const int activeHand;
};

enum MessageKind
{
    controllerStateMessage = 0,
    liveViewMessage = 1,
    configPanelMessage = 2,
    configLegendMessage = 3,
    panelLayoutMessage = 4
};

// Low bytes of gesture ids, or-ed onto a row's type: 0x200 | 0x11 is 0x211.
constexpr GestureId slotsInShowOrder[] = {0x11, 0x12, 0x21, 0x22};
} // namespace

// The order here is the rows' order in the strip, left to right. It differs from the order of the
// type numbers, so a row is found through rowsByType and not by an index worked out from its type.
const MainComponent::RowInfo MainComponent::rowInfos[numRows] = {
    {"Hand Presence", 0x100},         {"Left & Right Position", 0x200}, {"Left & Right Distance", 0x500},
    {"Up & Down Position", 0x300},    {"Up & Down Distance", 0x600},    {"Back & Forth Position", 0x400},
    {"Back & Forth Distance", 0x700}, {"Pitch Inclination", 0x800},     {"Roll Inclination", 0x900},
    {"Yaw Inclination", 0xA00},
};

MainComponent::Layout MainComponent::computeLayout (int width, int height, bool bannerVisible, bool panelVisible,
                                                    bool legendVisible, int legendWidth,
                                                    juce::Point<int> strip) noexcept
{
    Layout layout;
    const int banner = bannerVisible ? bannerHeight : 0;
    layout.bannerWidth = width;
    // The panel takes its height from the bottom: with the banner shown and a strip 200 high, a
    // content 720 high leaves the live view 720 - 212 - 30 = 478.
    const int panel = panelVisible ? strip.y + scrollBarThickness : 0;
    layout.liveView = {0, banner, width, height - panel - banner};
    const int legend = legendVisible ? legendWidth : 0;
    // With the panel hidden, a visible legend lands at y = height, below the bottom edge.
    if (legendVisible)
        layout.legendPosition = juce::Point<int> (0, height - panel);
    // The strip is centred in the width the legend leaves, measured from the left edge of the
    // content, but does not start under the legend. At width 1280 with a legend of 200, a strip of
    // 400 starts at 340, while one of 1000 would start at 40 and is moved to 200. A strip wider
    // than the free space gets a viewport of just that space and scrolls in it.
    layout.viewport = {juce::jmax (legend, (width - legend - strip.x) / 2), height - panel,
                       juce::jmin (strip.x, width - legend), strip.y + scrollBarThickness};
    return layout;
}

int MainComponent::getScrollPosition (int start, int target, int step) noexcept
{
    // Multiplying before dividing keeps the fraction until the end and makes step 10 land exactly
    // on the target: from 100 to 205, step 3 gives 100 + 315 / 10 = 131.
    return start + (target - start) * step / scrollSteps;
}

MainComponent::MainComponent (GestureQueue& queue) : juce::Thread ("Main Component Scrolling"), gestureQueue (queue)
{
    liveView = std::make_unique<GesturesViewComponent> (gestureQueue, this);
    addAndMakeVisible (*liveView);
    addAndMakeVisible (mappingLegend);
    addAndMakeVisible (mappingViewport);

    addChildComponent (connectLabel);
    connectLabel.setVisible (false);
    connectLabel.setFont (getNarrowFont (20.0f));
    connectLabel.setSize (getWidth(), bannerHeight);
    connectLabel.setColour (juce::Label::backgroundColourId, juce::Colour::fromRGB (152, 43, 20));
    connectLabel.setColour (juce::Label::textColourId, juce::Colour::fromRGB (237, 216, 212));
    connectLabel.setJustificationType (juce::Justification::centred);
    connectLabel.setText (juce::translate ("Please connect your Leap Motion Controller and make sure the Leap Motion "
                                           "software is running."),
                          juce::dontSendNotification);

    mappingViewport.setScrollBarsShown (false, true, false, false);
    // The strip is a member, so the viewport must not delete it; hence false.
    mappingViewport.setViewedComponent (&rowStrip, false);
    mappingViewport.setScrollBarThickness (scrollBarThickness);
    mappingViewport.getHorizontalScrollBar().setAutoHide (true);

    int x = stripMargin;
    for (const auto& info : rowInfos)
    {
        // The array owns the row; rowStrip and rowsByType only point to it.
        auto* row = rows.add (new MidiMappingComponent());
        rowStrip.addAndMakeVisible (*row);
        row->setTitle (juce::translate (info.title));
        row->setGestureType (info.type);
        row->setTopLeftPosition (x, 0);
        x += row->getWidth();
        // Lets a click on the row itself reach mouseUp() here and clear the highlights; false
        // leaves out clicks on the row's children.
        row->addMouseListener (this, false);
        rowsByType[info.type] = row;
    }
    rowStrip.setSize (x + stripMargin, rows.getFirst()->getHeight());

    if (auto* document = AccessPoints::getDocument())
        document->addDocumentListener (this);

    // Comes last because it triggers resized(), which needs the live view and the finished strip.
    setSize (1280, 720);
}

MainComponent::~MainComponent()
{
    if (auto* document = AccessPoints::getDocument())
        document->removeDocumentListener (this);
    // The scrolling thread may be waiting for the message lock while this thread holds it; its
    // MessageManagerLock gives up once the thread is told to exit, so the two do not block each
    // other.
    stopThread (2000);
    mappingViewport.setViewedComponent (nullptr, false);
}

void MainComponent::setLiveView (std::unique_ptr<juce::Component> view)
{
    if (view == nullptr)
        return;
    // The new view inherits the old one's visibility, so the flag is read before the assignment
    // below destroys the old view.
    const bool visible = liveView->isVisible();
    removeChildComponent (liveView.get());
    liveView = std::move (view);
    addChildComponent (*liveView);
    liveView->setVisible (visible);
    resized();
}

void MainComponent::setDocumentOpener (std::function<bool (const juce::File&)> opener)
{
    documentOpener = std::move (opener);
}

MidiMappingComponent* MainComponent::getRow (int type) const
{
    // An unknown type must not change the map, since other threads may be reading it; operator[]
    // would insert an entry.
    const auto found = rowsByType.find (type);
    return found != rowsByType.end() ? found->second : nullptr;
}

void MainComponent::setControllerConnected (bool connected)
{
    // The flag counts at once for readers on any thread, while the banner changes only when the
    // message is handled. The message queue takes ownership of the message.
    controllerConnected = connected;
    postMessage (new MainComponentMessage (controllerStateMessage, connected ? 1 : 0));
}

void MainComponent::setLiveViewVisible (bool visible)
{
    liveView->setVisible (visible);
    postMessage (new MainComponentMessage (liveViewMessage, visible ? 1 : 0));
}

void MainComponent::setConfigPanelVisible (bool visible)
{
    mappingViewport.setVisible (visible);
    postMessage (new MainComponentMessage (configPanelMessage, visible ? 1 : 0));
}

void MainComponent::setConfigLegendVisible (bool visible)
{
    mappingLegend.setVisible (visible);
    postMessage (new MainComponentMessage (configLegendMessage, visible ? 1 : 0));
}

void MainComponent::setConfigPanelLayout (bool compact, int activeHand)
{
    requestedCompact = compact;
    requestedActiveHand = activeHand;
    postMessage (new MainComponentMessage (panelLayoutMessage, compact ? 1 : 0, activeHand));
}

void MainComponent::setChordPlexIndicator (GestureId id, bool on)
{
    // rowsByType never changes after construction, so any thread may read it.
    if (auto* row = getRow ((int)getGestureType (id)))
        row->setChordPlexIndicator (id, on);
}

void MainComponent::handleMessage (const juce::Message& message)
{
    const auto* m = dynamic_cast<const MainComponentMessage*> (&message);
    // Messages of another type are ignored and cause no relayout.
    if (m == nullptr)
        return;

    const bool flag = m->value != 0;
    switch (m->kind)
    {
        case controllerStateMessage:
            connectLabel.setVisible (! flag);
            break;
        case liveViewMessage:
            liveView->setVisible (flag);
            break;
        case configPanelMessage:
            mappingViewport.setVisible (flag);
            break;
        case configLegendMessage:
            mappingLegend.setVisible (flag);
            break;
        case panelLayoutMessage:
            relayoutStrip (flag, m->activeHand);
            break;
        default:
            return;
    }
    resized();
}

void MainComponent::relayoutStrip (bool compact, int activeHand)
{
    int x = stripMargin;
    for (auto* row : rows)
    {
        // The compact form is set before the width is read, so that a row that changes its width
        // shifts the rows after it.
        row->setCompact (compact, activeHand);
        row->setTopLeftPosition (x, 0);
        x += row->getWidth();
    }
    rowStrip.setSize (x + stripMargin, rowStrip.getHeight());
    mappingLegend.setCompact (compact);
    // setBounds() calls resized() only when the size changes. A new active hand can leave the
    // sizes as they were, so these components are told directly.
    liveView->resized();
    mappingViewport.resized();
    mappingLegend.resized();
    resized();
}

void MainComponent::resized()
{
    // Works from the visibility flags and the legend's width as they stand, so callers must change
    // those first.
    const auto layout = computeLayout (getWidth(), getHeight(), connectLabel.isVisible(), mappingViewport.isVisible(),
                                       mappingLegend.isVisible(), mappingLegend.getWidth(),
                                       {rowStrip.getWidth(), rowStrip.getHeight()});
    if (connectLabel.isVisible())
        connectLabel.setSize (layout.bannerWidth, bannerHeight);
    liveView->setBounds (layout.liveView);
    if (layout.legendPosition)
        mappingLegend.setTopLeftPosition (*layout.legendPosition);
    mappingViewport.setBounds (layout.viewport);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff111111));
}

void MainComponent::mouseUp (const juce::MouseEvent&)
{
    for (auto* row : rows)
        row->setHighlightedHand (0);
}

void MainComponent::documentAttached (VimoDocument* document)
{
    for (auto* row : rows)
        row->addGestureConfigListener (document);
}

void MainComponent::documentChanged (VimoDocument* document)
{
    if (document == nullptr)
        return;
    for (auto* row : rows)
    {
        // Only slots that have a config are shown below, so the row is reset first and the others
        // do not keep values from before.
        row->resetControls();
        for (auto slot : slotsInShowOrder)
        {
            const auto id = (GestureId)row->getGestureType() | slot;
            if (document->hasGestureConfig (id))
                row->showGestureConfig (document->getGestureConfig (id));
        }
    }
}

void MainComponent::documentClosing (VimoDocument* document)
{
    for (auto* row : rows)
    {
        row->removeGestureConfigListener (document);
        row->resetControls();
    }
}

namespace
{
bool isDocumentPath (const juce::String& path)
{
    // The absolute path is checked first because juce::File expects a full path. The extension
    // matches in upper or lower case.
    return juce::File::isAbsolutePath (path) && juce::File (path).hasFileExtension (".vimo");
}
} // namespace

bool MainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One document among the dragged files is enough to accept the drag.
    for (int i = files.size(); --i >= 0;)
        if (isDocumentPath (files[i]))
            return true;
    return false;
}

void MainComponent::filesDropped (const juce::StringArray& files, int, int)
{
    if (! documentOpener)
        return;
    // The last one first; an earlier one only when every later one was refused.
    for (int i = files.size(); --i >= 0;)
        if (juce::File::isAbsolutePath (files[i]) && documentOpener (juce::File (files[i])))
            return;
}

void MainComponent::scrollToGesture (GestureId id)
{
    const int type = (int)getGestureType (id);
    for (auto* row : rows)
    {
        if (row->getGestureType() != type)
        {
            row->setHighlightedHand (0);
            continue;
        }
        setConfigPanelVisible (true);
        row->setHighlightedHand ((int)getGestureHand (id));

        const juce::ScopedWriteLock lock (scrollLock);
        scrollStep = 0;
        // Starts from where the strip stands now, even in the middle of an earlier scroll.
        scrollStart = mappingViewport.getViewPositionX();
        // Puts the row's middle at the viewport's middle: a row at 710, 200 wide, in a viewport of
        // 800 gives 410. For a row near the left end this is negative, and the viewport limits the
        // position when it is set.
        scrollTarget = row->getX() + row->getWidth() / 2 - mappingViewport.getWidth() / 2;
        if (! isThreadRunning())
            startThread();
    }
}

void MainComponent::run()
{
    while (! threadShouldExit())
    {
        int step, start, target;
        {
            // Released before the message lock is requested. Holding both could deadlock:
            // scrollToGesture() waits for scrollLock on the message thread, which this thread
            // would be waiting for. Copying the end points on each pass lets a new target take
            // effect at the next step.
            const juce::ScopedWriteLock lock (scrollLock);
            if (scrollStep >= scrollSteps)
                return;
            step = ++scrollStep;
            start = scrollStart;
            target = scrollTarget;
        }

        const juce::MessageManagerLock messageLock (this);
        if (! messageLock.lockWasGained())
            return;
        mappingViewport.setViewPosition (getScrollPosition (start, target, step), 0);
    }
}

} // namespace vimo
