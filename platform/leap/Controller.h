#pragma once

#include "platform/leap/Config.h"
#include "platform/leap/Frame.h"
#include "platform/leap/FrameSource.h"
#include "platform/leap/Gesture.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Leap
{

class Listener;

// The connection to the hand-tracking device. A source plays frames and
// connection changes on the controller's own device thread ("Leap Device"),
// started by the first addListener; without a source, tests inject them on
// their own thread.
class Controller
{
public:
    enum PolicyFlag
    {
        POLICY_DEFAULT = 0,
        POLICY_BACKGROUND_FRAMES = 1
    };

    static constexpr int maxListeners = 8;

    // Plays makeDefaultFrameSource().
    Controller();

    // Null: no device thread; frames come only through the inject calls.
    explicit Controller (std::unique_ptr<FrameSource> source);

    // Any thread but the device thread; stops the device thread.
    ~Controller();

    // Any thread. onInit (and onConnect when connected) follow on the device
    // thread, or at once on the calling thread when there is no source.
    // False when already added or when the list is full.
    bool addListener (Listener& listener);

    // Any thread. Waits while a callback runs (unless called from inside
    // one), so once it returns the listener is never called again.
    bool removeListener (Listener& listener);

    // Any thread. The newest frame; only history 0 is kept, older ones are invalid.
    Frame frame (int history = 0) const;

    bool isConnected() const noexcept { return connected.load (std::memory_order_acquire); }

    void setPolicyFlags (PolicyFlag flags) noexcept { policy.store ((int)flags); }
    PolicyFlag policyFlags() const noexcept { return (PolicyFlag)policy.load(); }

    void enableGesture (Gesture::Type type, bool enable = true) noexcept;
    bool isGestureEnabled (Gesture::Type type) const noexcept;

    Config config() const { return Config (configValues); }
    ConfigStore& configStore() const noexcept { return *configValues; }

    bool hasSource() const noexcept { return source != nullptr; }

    // What plays the frames, for the log.
    std::string sourceDescription() const;

    // Tests: plays the event at once on the calling thread, never overlapping
    // a device-thread callback.
    void injectFrame (const Frame& frame);
    void injectConnection (bool isNowConnected);

private:
    void run();
    void play (const SourceEvent& event);
    void initialise (Listener& listener);

    template <typename Callback> void tellListeners (Callback&& callback);

    const std::unique_ptr<FrameSource> source;
    const std::shared_ptr<ConfigStore> configValues = std::make_shared<ConfigStore>();
    std::atomic<int> policy{POLICY_DEFAULT};
    std::atomic<bool> connected{false};
    std::atomic<bool> swipeEnabled{false};

    mutable std::mutex frameMutex;
    Frame newestFrame;

    // Held around every callback and every change of the listener list.
    std::recursive_mutex callbackMutex;
    std::vector<Listener*> listeners;

    std::mutex stateMutex;
    std::condition_variable wakeUp;
    bool stopping = false;
    std::vector<Listener*> pendingInitialise;

    std::thread deviceThread;
};

} // namespace Leap
