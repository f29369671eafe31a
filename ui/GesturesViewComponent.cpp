/*
 * Shows gesture input and output as a grid of lit cells, value bars, hand silhouettes and legends
 * drawn with OpenGL. The engine's values reach the cells through getRenderer and the bars through
 * the output handlers, while a render pass runs renderOpenGL, prepareFrame and drawFrame in turn.
 * Size, scale and flags cross between threads as atomics; layoutLock serialises layouts, and
 * imageLock guards the making and release of the pictures. A change of size is noted on the
 * message thread and laid out at the next pass that gets as far as prepareFrame.
 */
#include "ui/GesturesViewComponent.h"

#include "engine/AccessPoints.h"
#include "engine/ChordPlexOutputPort.h"
#include "engine/GestureQueue.h"
#include "engine/MidiOutputPort.h"
#include "engine/OscOutputPort.h"
#include "engine/VimoDocument.h"
#include "ui/LiveViewColours.h"
#include "ui/LiveViewLayout.h"
#include "ui/MainComponent.h"

#include <cmath>

namespace vimo
{

namespace
{
// Converts a logical size to device pixels: 801 at scale 1.25 is 1001.25 and gives 1001. A result
// that is not finite gives 0, and 32767 is the largest number AtomicRectangle can hold.
int roundedDeviceSize (int logicalSize, double scale) noexcept
{
    const double size = (double)logicalSize * scale;
    return std::isfinite (size) ? juce::jlimit (0, 32767, (int)std::lround (juce::jmax (0.0, size))) : 0;
}

double defaultScaleAt (juce::Point<int> screenPoint)
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (screenPoint))
        return display->scale;
    return 1.0;
}

// The pose's own flag follows its configuration while that is enabled; a
// disabled pose takes its twin's state, so a gesture that only the other pose
// outputs still lights up.
void updateActiveFlag (GestureRenderer& cell, int pose, const GestureConfigMap& active, GestureId ownId,
                       GestureId twinId)
{
    const auto own = active.find (ownId);
    // A gesture absent from the map leaves the flag as it was; the same holds below when this pose
    // is disabled and its twin is absent.
    if (own == active.end())
        return;
    if (own->second.enabled)
    {
        cell.setActive (pose, own->second.hasOutput());
        return;
    }
    const auto twin = active.find (twinId);
    if (twin != active.end())
        cell.setActive (pose, twin->second.enabled && twin->second.hasOutput());
}
} // namespace

GesturesViewComponent::GesturesViewComponent (GestureQueue& queue, MainComponent* owner)
    : gestureQueue (&queue), mainComponent (owner)
{
    isForeground = [this] { return foregroundWatch.isForeground(); };
    scaleAt = defaultScaleAt;
    setOpaque (true);

    addComponentListener (this);
    openGLContext.setRenderer (this);
    openGLContext.setComponentPaintingEnabled (false);
    openGLContext.attachTo (*this);
    openGLContext.setContinuousRepainting (true);

    for (int slot = 0; slot < LiveViewLayout::numSlots; ++slot)
    {
        // A slot whose id is 0 gets no cell and stays null in the grid, which is why resized
        // checks each slot. The grid owns the cells; cellsById only points to them.
        if (const auto id = LiveViewLayout::getCellId (slot))
        {
            cellGrid[(size_t)slot] = std::make_unique<GestureRenderer>();
            cellsById[id] = cellGrid[(size_t)slot].get();
        }
    }

    inactivityDetector.addListener (this);
    if (auto* midi = AccessPoints::getMidiOutputPort())
        midi->addListener (this);
    if (auto* osc = AccessPoints::getOscOutputPort())
        osc->addListener (this);
    if (auto* chordPlex = AccessPoints::getChordPlexOutputPort())
        chordPlex->addListener (this);
    if (auto* document = AccessPoints::getDocument())
        document->addDocumentListener (this);
    // Comes after the cells are made, because getRenderer finds them through cellsById.
    gestureQueue->setDisplay (this);

    resized();
}

GesturesViewComponent::~GesturesViewComponent()
{
    // The sources of callbacks are disconnected first, so that none of them still points to the
    // view when its members are destroyed.
    inactivityDetector.removeListener (this);
    if (auto* chordPlex = AccessPoints::getChordPlexOutputPort())
        chordPlex->removeListener (this);
    if (auto* osc = AccessPoints::getOscOutputPort())
        osc->removeListener (this);
    if (auto* midi = AccessPoints::getMidiOutputPort())
        midi->removeListener (this);
    if (auto* document = AccessPoints::getDocument())
        document->removeDocumentListener (this);
    gestureQueue->setDisplay (nullptr);

    // A pass waiting for its frame period, or still making its pictures,
    // would hold the detach back.
    closing = true;
    frameRateLimiter.wake();
    juce::OpenGLContext::deactivateCurrentContext();
    openGLContext.detach();
    removeComponentListener (this);
}

//==============================================================================
GestureCell* GesturesViewComponent::getRenderer (GestureId id)
{
    // A hidden view answers as it does for an unknown id, so no cell is handed out to take new
    // values. The acquire pairs with the release in visibilityChanged.
    if (! shownForUpdates.load (std::memory_order_acquire))
        return nullptr;
    return getCell (id);
}

GestureRenderer* GesturesViewComponent::getCell (GestureId id) const noexcept
{
    const auto found = cellsById.find (id);
    return found != cellsById.end() ? found->second : nullptr;
}

void GesturesViewComponent::setHandOpenness (int hand, int openness)
{
    if (hand == handLeft)
        leftHand.setOpenness (openness);
    else if (hand == handRight)
        rightHand.setOpenness (openness);
}

void GesturesViewComponent::activeGesturesChanged (VimoDocument*, const GestureConfigMap& active)
{
    for (const auto& [key, cell] : cellsById)
    {
        // Each cell is refreshed once for each pose, with the roles of own and twin id swapped in
        // the second call. If open is disabled and closed is enabled with an output, both flags
        // end up set.
        updateActiveFlag (*cell, opennessOpen, active, key | opennessOpen, key | opennessClosed);
        updateActiveFlag (*cell, opennessClosed, active, key | opennessClosed, key | opennessOpen);
    }
}

HandValueBars* GesturesViewComponent::barsFor (GestureId id) noexcept
{
    const auto hand = getGestureHand (id);
    return hand == handLeft ? &leftValueBars : hand == handRight ? &rightValueBars : nullptr;
}

void GesturesViewComponent::handleMidiOutput (GestureId id, int kind, int value)
{
    auto* bars = barsFor (id);
    // An id of neither hand, or a kind other than these three, is dropped without touching a bar.
    if (bars == nullptr || (kind != sevenBit && kind != fourteenBit && kind != negativeSevenBit))
        return;
    // The negative controller carries a magnitude; the bar shows it negated,
    // in the negative colour.
    bars->setValue ((int)getGestureOpenness (id), (int)getGestureType (id),
                    kind == fourteenBit ? HandValueBars::fourteenBit : HandValueBars::sevenBit,
                    kind == negativeSevenBit ? -(double)value : (double)value);
}

void GesturesViewComponent::handleOscOutput (GestureId id, double value)
{
    if (auto* bars = barsFor (id))
        bars->setValue ((int)getGestureOpenness (id), (int)getGestureType (id), HandValueBars::bipolar, value);
}

void GesturesViewComponent::handleChordPlexOutput (GestureId id, unsigned int value)
{
    if (auto* bars = barsFor (id))
        bars->setValue ((int)getGestureOpenness (id), (int)getGestureType (id), HandValueBars::sixteenBit,
                        (double)value);
}

//==============================================================================
void GesturesViewComponent::updateFrameRate()
{
    // Both the message thread and the render thread come here. The lock keeps reading the setting
    // and storing the period together, so a thread that read the old setting cannot overwrite the
    // period of a newer one.
    const juce::ScopedLock sl (imageLock);
    frameRateLimiter.setMaximumFrameRate (30);
    // 4 fps makes a period of 250 ms, 30 fps one of 33 ms.
    frameRateLimiter.setMaximumBackgroundFrameRate (backgroundLimited.load() ? 4 : 30);
}

void GesturesViewComponent::setBackgroundFrameRateLimited (bool limited)
{
    backgroundLimited.store (limited);
    updateFrameRate();
    // A pass already waiting took its period from the old setting; waking it lets the new one
    // count from the next pass.
    frameRateLimiter.wake();
}

void GesturesViewComponent::setViewFlags (int flags) noexcept
{
    // Bits outside allViewFlags are masked off before the comparison, so they can neither be
    // stored nor cause a wake. Only a real change cuts the current wait short.
    if (viewFlags.exchange (flags & allViewFlags, std::memory_order_acq_rel) != (flags & allViewFlags))
        frameRateLimiter.wake();
}

void GesturesViewComponent::setForegroundPredicate (std::function<bool()> predicate)
{
    // An empty predicate restores the default one.
    isForeground = predicate ? std::move (predicate) : [this] { return foregroundWatch.isForeground(); };
}

void GesturesViewComponent::setDisplayScaleSource (std::function<double (juce::Point<int>)> source)
{
    scaleAt = source ? std::move (source) : defaultScaleAt;
}

void GesturesViewComponent::newOpenGLContextCreated()
{
    // The framework's shared render thread, named as the rest of the
    // application knows it.
    juce::Thread::setCurrentThreadName ("OpenGL Rendering");
    updateFrameRate();
    // The limit can be queried here because the context is current during this callback;
    // takeOverBackground later compares pictures with it.
    GLint maximum = 0;
    juce::gl::glGetIntegerv (juce::gl::GL_MAX_TEXTURE_SIZE, &maximum);
    {
        const juce::ScopedLock sl (imageLock);
        createImages (juce::OpenGLImageType(), (int)maximum);
    }
    // This first pass also goes through the limiter, so the loop's next pass is timed from it.
    renderOpenGL();
}

void GesturesViewComponent::createImages (const juce::ImageType& type, int maximumImageSize)
{
    maxImageSize = maximumImageSize;
    // Making the pictures takes a while; a view being destroyed meanwhile
    // should not wait for all of them.
    if (! legendImages.create (type, &closing))
        return;
    leftHand.createImages (type);
    rightHand.createImages (type);
    // Set last, so that prepareFrame does not use a half-made set. A creation cut short by closing
    // returns above without setting it.
    imagesReady = 1;
}

void GesturesViewComponent::releaseImages()
{
    imagesReady = 0;
    // Forgetting the source as well as the copy makes takeOverBackground build a new copy if a
    // later context asks for one; otherwise the unchanged source would count as already taken
    // over.
    backgroundSource = {};
    backgroundImage = {};
    backgroundShown = false;
    legendImages.release();
    leftHand.releaseImages();
    rightHand.releaseImages();
}

void GesturesViewComponent::openGLContextClosing()
{
    // The pictures have to go while the context still exists, since their textures belong to it.
    const juce::ScopedLock sl (imageLock);
    releaseImages();
}

void GesturesViewComponent::renderOpenGL()
{
    frameRateLimiter.waitForNextPass (isForeground());
    frameCount.fetch_add (1, std::memory_order_relaxed);

    // Clearing comes before the early returns, so a pass that draws nothing shows black instead of
    // old buffer contents.
    juce::OpenGLHelpers::clear (juce::Colours::black);
    if ((getViewFlags() & mainWindowShown) == 0 || closing.load())
        return;
    if (! prepareFrame (juce::OpenGLImageType()))
        return;

    auto context = juce::createOpenGLGraphicsContext (openGLContext, scaledWidth.load(), scaledHeight.load());
    if (context == nullptr)
        return;
    juce::Graphics g (*context);
    drawFrame (g);
}

bool GesturesViewComponent::prepareFrame (const juce::ImageType& type)
{
    // The exchange takes the request before laying out, so a resize that arrives during the layout
    // sets the flag again and is handled by the next frame.
    if (resizePending.exchange (0) == 1)
        resized();

    const int w = scaledWidth.load(), h = scaledHeight.load();
    if (w < minimumWidth || h < minimumHeight || imagesReady.load() == 0)
        return false;

    // Pictures of the OpenGL type need a current context, other types do not. When none can be
    // made, the frame still goes ahead with the pictures it already has.
    const bool canMakeImages = dynamic_cast<const juce::OpenGLImageType*> (&type) == nullptr ||
                               juce::OpenGLContext::getCurrentContext() != nullptr;
    if (canMakeImages)
    {
        takeOverBackground (type);
        leftHand.prepare();
        rightHand.prepare();
    }
    return true;
}

void GesturesViewComponent::takeOverBackground (const juce::ImageType& type)
{
    juce::Image image;
    {
        // Only the reference is fetched while the reader is held; the slow copy runs after its
        // scope has ended. Without a document the image stays null, which removes the background.
        const ScopedDocumentReader document;
        if (document)
            image = document->getBackgroundImage();
    }
    // Comparing the pixel data's address limits the copy to once per picture. A new background
    // must therefore arrive as a new image; pixels edited in place go unnoticed.
    if (image.getPixelData() == backgroundSource.getPixelData())
        return;

    // Keeping the source alive stops its address from being reused by another picture, which the
    // comparison above would mistake for the same one. It is stored even when the picture is too
    // large, so a refusal is not repeated every frame.
    backgroundSource = image;
    backgroundImage = {};
    // A picture larger than a texture can hold is not drawn at all.
    if (image.isValid() && image.getWidth() <= maxImageSize && image.getHeight() <= maxImageSize)
    {
        juce::Image copy (juce::Image::ARGB, image.getWidth(), image.getHeight(), true, type);
        if (copy.isValid())
        {
            juce::Graphics g (copy);
            g.drawImageAt (image, 0, 0);
            backgroundImage = copy;
        }
    }
    backgroundShown = backgroundImage.isValid();
}

void GesturesViewComponent::drawFrame (juce::Graphics& g)
{
    const int flags = getViewFlags();
    const int activeHand = readActiveHand();
    // Active hand 1 hides the right hand and 2 hides the left; any other value hides neither.
    const int hiddenHand = activeHand == 1 ? (int)handRight : activeHand == 2 ? (int)handLeft : 0;
    // Read once for the frame, so that all cells and bars share one set of colours and the
    // document is not consulted for each of them.
    const auto colours = LiveViewColours::read();
    const int w = scaledWidth.load(), h = scaledHeight.load();

    // The picture is stretched over the whole view, whatever its proportions.
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, juce::Rectangle<float> (0.0f, 0.0f, (float)w, (float)h));

    // The silhouettes faintly, then grid, cells and bars at 0.9. Nothing in
    // either group overlaps (the grid is filled as one union of outlines), so
    // drawing each element at the group's opacity gives the pixels a
    // transparency layer would, without the framework making a new
    // framebuffer for each layer of each frame.
    if ((flags & showHands) != 0)
    {
        g.setOpacity (handsOpacity);
        for (const auto* hand : {&leftHand, &rightHand})
            if (hand->hand != hiddenHand)
                hand->draw (g);
        // Without this the faint opacity of the silhouettes would carry over to what is drawn
        // next.
        g.setOpacity (1.0f);
    }

    auto layer = colours;
    layer.opacity = gridOpacity;
    // The line width follows the display scale: 1.25 gives 1 pixel and 2.0 gives 2, while a scale
    // of 0.4 rounds to 0 and leaves the grid out.
    const int line = juce::roundToInt (getDisplayScale());
    if ((flags & showGridLines) != 0 && line > 0)
    {
        juce::RectangleList<int> outlines;
        for (const auto& [id, cell] : cellsById)
        {
            if ((int)getGestureHand (id) == hiddenHand)
                continue;
            const auto bounds = cell->getBounds();
            // The outline lies outside the cell: with a 2 pixel line, a cell at x 10 and 50 wide
            // gets an outer rectangle at x 8 and 54 wide, and cutting out the reduced rectangle
            // leaves just the frame. Where frames of neighbours overlap, the list merges them, so
            // no pixel is blended twice.
            const juce::Rectangle<int> outer (bounds.getX() - line, bounds.getY() - line,
                                              juce::jmax (0, bounds.getWidth() + 2 * line),
                                              juce::jmax (0, bounds.getHeight() + 2 * line));
            juce::RectangleList<int> outline (outer);
            outline.subtract (outer.reduced (line));
            outlines.add (outline);
        }
        g.setColour (juce::Colour (0xff333333).withMultipliedAlpha (gridOpacity));
        g.fillRectList (outlines);
    }
    if ((flags & showDataInput) != 0)
        for (const auto& [id, cell] : cellsById)
            if ((int)getGestureHand (id) != hiddenHand)
                cell->paint (g, layer);
    if ((flags & showDataOutput) != 0)
        for (const auto* bars : {&leftValueBars, &rightValueBars})
            if (bars->hand != hiddenHand)
                bars->paint (g, layer);

    if ((flags & showGesturesLegend) != 0)
    {
        for (const auto& [id, cell] : cellsById)
        {
            if ((int)getGestureHand (id) == hiddenHand)
                continue;
            const auto bounds = cell->getBounds();
            const auto& image = legendImages.pick ((int)getGestureType (id), bounds.getWidth(), bounds.getHeight());
            // The legend is drawn at its own size in the middle of the cell: a picture 40 wide in
            // a cell at x 100 and 60 wide starts at x 110.
            if (image.isValid())
                g.drawImageAt (image, bounds.getX() + (bounds.getWidth() - image.getWidth()) / 2,
                               bounds.getY() + (bounds.getHeight() - image.getHeight()) / 2);
        }
    }
}

//==============================================================================
void GesturesViewComponent::paint (juce::Graphics& g)
{
    // The component is declared opaque, so its paint has to cover the whole area.
    g.fillAll (juce::Colours::black);
}

int GesturesViewComponent::readActiveHand() const
{
    // The message thread owns the current document and reads it directly.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        auto* document = AccessPoints::getDocument();
        return document != nullptr ? document->getActiveHand() : 0;
    }
    // Other threads hold the reader while they look. No document gives 0, which hides neither
    // hand.
    const ScopedDocumentReader document;
    return document ? document->getActiveHand() : 0;
}

void GesturesViewComponent::resized()
{
    // Serialised: the message thread and the render thread both lay out, and
    // a layout must never mix one call's active hand with another's.
    const juce::ScopedLock sl (layoutLock);
    // The sizes are device pixels, so all bounds set below are too, and drawing needs no further
    // scaling.
    const auto layout = LiveViewLayout::compute (scaledWidth.load(), scaledHeight.load(), readActiveHand());
    for (size_t slot = 0; slot < cellGrid.size(); ++slot)
        if (cellGrid[slot] != nullptr)
            cellGrid[slot]->setBounds (layout.cells[slot]);
    leftValueBars.setBounds (layout.leftBars);
    rightValueBars.setBounds (layout.rightBars);
    leftHand.setBounds (layout.leftHand);
    rightHand.setBounds (layout.rightHand);
}

GestureId GesturesViewComponent::getCellAt (juce::Point<int> p) const noexcept
{
    for (const auto& [id, cell] : cellsById)
        if (cell->getBounds().contains (p))
            return id;
    return 0;
}

void GesturesViewComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    const double scale = getDisplayScale();
    // Mouse positions are logical while the cells' bounds are in device pixels: x 100.5 at scale 2
    // is looked up at 201.
    const juce::Point<int> p ((int)(e.position.x * scale), (int)(e.position.y * scale));
    if (const auto id = getCellAt (p); id != 0 && mainComponent != nullptr)
        mainComponent->scrollToGesture (id);
}

void GesturesViewComponent::visibilityChanged()
{
    shownForUpdates.store (isVisible(), std::memory_order_release);
    // Hiding detaches the context right after this; a waiting pass must not
    // hold that back.
    frameRateLimiter.wake();
}

void GesturesViewComponent::mouseBecameActive()
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    updateMouseCursor();
}

void GesturesViewComponent::mouseBecameInactive()
{
    setMouseCursor (juce::MouseCursor::NoCursor);
    updateMouseCursor();
}

void GesturesViewComponent::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // The framework calls resized before it tells listeners, when the scaled size is still the old
    // one. The flag therefore asks the render thread for another layout with the new size; if
    // rounding leaves the device size unchanged, none is needed.
    if (wasResized && updateScaledSize())
        resizePending = 1;
}

bool GesturesViewComponent::updateScaledSize()
{
    const int oldWidth = scaledWidth.load(), oldHeight = scaledHeight.load();
    scaledWidth = roundedDeviceSize (getWidth(), updateDisplayScale());
    scaledHeight = roundedDeviceSize (getHeight(), updateDisplayScale());
    return scaledWidth.load() != oldWidth || scaledHeight.load() != oldHeight;
}

double GesturesViewComponent::updateDisplayScale()
{
    const auto screen = getScreenBounds();
    // The centre of the view picks the display, so a view that straddles two takes the scale of
    // the one holding its middle.
    double scale = scaleAt ({screen.getX() + screen.getWidth() / 2, screen.getY() + screen.getHeight() / 2});
    // An unusable scale becomes 0, which makes the device size 0 as well.
    if (! std::isfinite (scale) || scale < 0.0)
        scale = 0.0;
    displayScale = scale;
    return scale;
}

} // namespace vimo
