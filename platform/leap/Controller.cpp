/*
 * Plays hand-tracking events to at most maxListeners listeners, either from a source on a device
 * thread or injected on the caller's. run() fetches an event, sleeps until it is due and hands it
 * to play(), which updates the connection state or the newest frame before tellListeners() makes
 * the callbacks. callbackMutex serialises callbacks and guards the listener list, stateMutex
 * guards stopping and the queue of listeners awaiting onInit, and frameMutex guards the newest
 * frame. callbackMutex is taken before either of the others, never while one of them is held.
 */
#include "platform/leap/Controller.h"

#include "platform/leap/Listener.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <pthread.h>

namespace Leap
{

namespace
{
using Clock = std::chrono::steady_clock;

// A source that fell this far behind (a stopped debugger, a loaded machine)
// continues from now instead of playing the backlog in a burst.
constexpr auto maxLag = std::chrono::milliseconds (100);

// One line on stderr, for a script that relates the source's frame times to
// what the application sends: steady_clock is the system's monotonic clock.
void reportPlaybackStart (Clock::time_point start)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds> (start.time_since_epoch()).count();
    std::fprintf (stderr, "Hand frames: playback start %lld ns on the monotonic clock\n", (long long)ns);
    std::fflush (stderr);
}

bool contains (const std::vector<Listener*>& list, const Listener* listener)
{
    return std::find (list.begin(), list.end(), listener) != list.end();
}
} // namespace

Controller::Controller() : Controller (makeDefaultFrameSource()) {}

Controller::Controller (std::unique_ptr<FrameSource> sourceToPlay) : source (std::move (sourceToPlay))
{
    listeners.reserve (maxListeners);
    pendingInitialise.reserve (maxListeners);
}

Controller::~Controller()
{
    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        // Set under stateMutex, so the device thread cannot test the flag, miss the change and
        // then sleep through the notify.
        stopping = true;
    }
    wakeUp.notify_all();

    if (deviceThread.joinable())
        deviceThread.join();
}

bool Controller::addListener (Listener& listener)
{
    const std::lock_guard<std::recursive_mutex> lock (callbackMutex);

    if (contains (listeners, &listener) || (int)listeners.size() >= maxListeners)
        return false;

    listeners.push_back (&listener);

    if (source == nullptr)
    {
        initialise (listener);
        return true;
    }

    {
        // Queued before the thread is started: run() initialises pending listeners ahead of
        // playing an event, so the first listener gets onInit before the first event.
        const std::lock_guard<std::mutex> state (stateMutex);
        pendingInitialise.push_back (&listener);
    }
    wakeUp.notify_all();

    // The performance starts with its first listener, which thus sees it from the beginning.
    if (! deviceThread.joinable())
        deviceThread = std::thread ([this] { run(); });
    return true;
}

bool Controller::removeListener (Listener& listener)
{
    const std::lock_guard<std::recursive_mutex> lock (callbackMutex);

    const auto found = std::find (listeners.begin(), listeners.end(), &listener);
    if (found == listeners.end())
        return false;

    listeners.erase (found);
    {
        // Taken off the queue as well, or an onInit would still be pending after onExit. If run()
        // has already swapped the queue out, its own look at listeners covers that.
        const std::lock_guard<std::mutex> state (stateMutex);
        pendingInitialise.erase (std::remove (pendingInitialise.begin(), pendingInitialise.end(), &listener),
                                 pendingInitialise.end());
    }

    listener.onExit (*this);
    return true;
}

Frame Controller::frame (int history) const
{
    if (history != 0)
        return {};

    const std::lock_guard<std::mutex> lock (frameMutex);
    return newestFrame;
}

void Controller::enableGesture (Gesture::Type type, bool enable) noexcept
{
    if (type == Gesture::TYPE_SWIPE)
        swipeEnabled.store (enable);
}

bool Controller::isGestureEnabled (Gesture::Type type) const noexcept
{
    return type == Gesture::TYPE_SWIPE && swipeEnabled.load();
}

std::string Controller::sourceDescription() const
{
    return source != nullptr ? source->describe() : "injected frames";
}

// Unlike run(), this plays the frame even when not connected.
void Controller::injectFrame (const Frame& frame)
{
    const std::lock_guard<std::recursive_mutex> lock (callbackMutex);
    SourceEvent event;
    event.frame = frame;
    play (event);
}

void Controller::injectConnection (bool isNowConnected)
{
    const std::lock_guard<std::recursive_mutex> lock (callbackMutex);
    SourceEvent event;
    event.kind = isNowConnected ? SourceEvent::Kind::connect : SourceEvent::Kind::disconnect;
    play (event);
}

template <typename Callback> void Controller::tellListeners (Callback&& callback)
{
    const std::lock_guard<std::recursive_mutex> lock (callbackMutex);

    // A listener may remove itself (or another) from inside its callback.
    std::array<Listener*, maxListeners> snapshot{};
    const auto count = std::min (listeners.size(), snapshot.size());
    std::copy_n (listeners.begin(), count, snapshot.begin());

    // Looks again before each call: with A, B and C listed and A removing B, B is skipped and C is
    // still told. A listener added meanwhile is not in the snapshot and misses this event.
    for (size_t i = 0; i < count; ++i)
        if (contains (listeners, snapshot[i]))
            callback (*snapshot[i]);
}

// Called with callbackMutex held. A listener that joins after the connect event gets its own
// onConnect here, unless it was removed during onInit.
void Controller::initialise (Listener& listener)
{
    listener.onInit (*this);
    if (isConnected() && contains (listeners, &listener))
        listener.onConnect (*this);
}

void Controller::play (const SourceEvent& event)
{
    switch (event.kind)
    {
        case SourceEvent::Kind::frame:
        {
            {
                // Stored before the callbacks, so frame() inside onFrame finds it. The lock ends
                // first because frameMutex is not recursive and frame() takes it again.
                const std::lock_guard<std::mutex> lock (frameMutex);
                newestFrame = event.frame;
            }
            tellListeners ([this] (Listener& l) { l.onFrame (*this); });
            break;
        }
        case SourceEvent::Kind::connect:
            connected.store (true, std::memory_order_release);
            tellListeners ([this] (Listener& l) { l.onConnect (*this); });
            break;
        case SourceEvent::Kind::disconnect:
        {
            connected.store (false, std::memory_order_release);
            {
                const std::lock_guard<std::mutex> lock (frameMutex);
                newestFrame = Frame();
            }
            tellListeners ([this] (Listener& l) { l.onDisconnect (*this); });
            break;
        }
        case SourceEvent::Kind::focusGained:
            tellListeners ([this] (Listener& l) { l.onFocusGained (*this); });
            break;
        case SourceEvent::Kind::focusLost:
            tellListeners ([this] (Listener& l) { l.onFocusLost (*this); });
            break;
    }
}

void Controller::run()
{
    pthread_setname_np (pthread_self(), "Leap Device");

    auto start = Clock::now();
    const bool reportStart = std::getenv ("VIMO_LEAP_REPORT_START") != nullptr;
    if (reportStart)
        reportPlaybackStart (start);
    SourceEvent event;
    bool haveEvent = false, exhausted = false;
    std::vector<Listener*> toInitialise;
    toInitialise.reserve (maxListeners);

    for (;;)
    {
        if (! haveEvent && ! exhausted)
        {
            haveEvent = source->next (event);
            exhausted = ! haveEvent;
        }

        const auto due = start + std::chrono::microseconds (event.atMicros);
        {
            std::unique_lock<std::mutex> lock (stateMutex);
            const auto ready = [&] { return stopping || ! pendingInitialise.empty(); };

            // With no event left the thread waits without a deadline, as listeners may still be
            // added and need their onInit.
            if (haveEvent)
                wakeUp.wait_until (lock, due, ready);
            else
                wakeUp.wait (lock, ready);

            if (stopping)
                return;

            // Taken out under stateMutex but initialised after its release: addListener locks
            // stateMutex while holding callbackMutex, so the opposite order here could deadlock.
            toInitialise.swap (pendingInitialise);
        }

        if (! toInitialise.empty())
        {
            const std::lock_guard<std::recursive_mutex> lock (callbackMutex);
            for (auto* listener : toInitialise)
                if (contains (listeners, listener))
                    initialise (*listener);
            toInitialise.clear();
        }

        const auto now = Clock::now();
        // A wake-up for a new listener can come before the event is due; the event is then kept
        // and waited for again.
        if (haveEvent && now >= due)
        {
            {
                const std::lock_guard<std::recursive_mutex> lock (callbackMutex);
                // A frame that falls due while disconnected is dropped, not postponed.
                if (event.kind != SourceEvent::Kind::frame || isConnected())
                    play (event);
            }
            haveEvent = false;

            if (now - due > maxLag)
            {
                // Moves the whole timeline by the lag: an event due at 2000 ms but reached at 2250
                // ms shifts start by 250 ms, so one stamped 10 ms later is due at 2260 ms. A lag
                // of 60 ms leaves start alone, and later events catch up.
                start += now - due;
                if (reportStart)
                    reportPlaybackStart (start);
            }
        }
    }
}

} // namespace Leap
