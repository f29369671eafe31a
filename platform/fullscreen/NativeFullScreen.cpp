#include "platform/fullscreen/NativeFullScreen.h"

#include <algorithm>
#include <vector>

namespace vimo
{

namespace
{
// The process's observers, delivered to in registration order.
std::vector<MacFullScreenNotifications*>& observers()
{
    static std::vector<MacFullScreenNotifications*> list;
    return list;
}
} // namespace

juce::ComponentPeer* MacFullScreen::findPeer() const
{
    if (view == nullptr)
        return nullptr;

    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i); peer->getNativeHandle() == view)
            return peer;

    return nullptr;
}

bool MacFullScreen::isFullScreen() const
{
    if (auto* peer = findPeer())
        return peer->isFullScreen();
    return false;
}

void MacFullScreen::setFullScreen (bool wanted)
{
    auto* peer = findPeer();
    if (peer == nullptr || peer->isFullScreen() == wanted)
        return;

    using Event = MacFullScreenNotifications::Event;
    MacFullScreenNotifications::post (wanted ? Event::willEnter : Event::willExit);

    // Through the window when there is one, so it keeps its windowed bounds.
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (&peer->getComponent()))
        window->setFullScreen (wanted);
    else
        peer->setFullScreen (wanted);

    MacFullScreenNotifications::post (wanted ? Event::didEnter : Event::didExit);
}

MacFullScreenNotifications::MacFullScreenNotifications()
{
    observers().push_back (this);
}

MacFullScreenNotifications::~MacFullScreenNotifications()
{
    auto& list = observers();
    list.erase (std::remove (list.begin(), list.end(), this), list.end());
}

void MacFullScreenNotifications::post (Event event)
{
    // A copy, so an observer may come or go while being told; one that went
    // is skipped, as it is no longer there to be told.
    const auto list = observers();
    for (auto* observer : list)
    {
        const auto& live = observers();
        if (std::find (live.begin(), live.end(), observer) != live.end())
            observer->deliver (event);
    }
}

void MacFullScreenNotifications::deliver (Event event)
{
    if (listener == nullptr)
        return;

    switch (event)
    {
        case Event::willEnter:
            listener->willEnterFullScreen();
            break;
        case Event::didEnter:
            listener->didEnterFullScreen();
            break;
        case Event::willExit:
            listener->willExitFullScreen();
            break;
        case Event::didExit:
            listener->didExitFullScreen();
            break;
    }
}

} // namespace vimo
