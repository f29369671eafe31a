#include "OutputTestSupport.h"

#include "chordplex/core/DeviceManager.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace
{
using namespace OutputTest;

// The reachability notices one destination endpoint received.
class NoticesFor : public CPNS::IOutput_NotificationHandler
{
public:
    explicit NoticesFor (const CPNS::Endpoint& endpoint) : m_Endpoint (endpoint) {}
    void OnOutput_DestinationChange (CPNS::IOutput*, const CPNS::Endpoint& e,
                                     CPNS::Enums::ODCOperations operation) override
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        if (e.deviceID == m_Endpoint.deviceID && e.inoutID == m_Endpoint.inoutID &&
            (operation == Change::kReachableAgain || operation == Change::kUnreachable))
            m_Operations.push_back (operation);
    }
    std::vector<std::uint32_t> Take()
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        std::vector<std::uint32_t> taken;
        taken.swap (m_Operations);
        return taken;
    }

private:
    const CPNS::Endpoint m_Endpoint;
    std::mutex m_Mutex;
    std::vector<std::uint32_t> m_Operations;
};

using DeviceReachability = OutputOnTestManager;

// A root's DeviceID speaks for its modules too. When the root's own entry
// changes, its destinations hear of it even though a module listed after it in
// the device table was already in the new state.
TEST_F (DeviceReachability, aRootThatChangesIsToldWhateverStateItsModuleListedAfterItWasIn)
{
    peer.SetAnswersProbes (false); // the test alone moves the table
    const CPNS::Endpoint root (kPeer, 3), module (kPeerModule, 4);
    NoticesFor rootNotices (root);
    output->RegisterNotificationHandler (&rootNotices);
    ASSERT_EQ (output->AddDestination (root), 0u);
    ASSERT_EQ (output->AddDestination (module), 0u);
    CPCHAI::CDeviceManager& devices = chai->GetDeviceManager();

    chai->CHAILock();
    devices.MarkEndpointPresent ({kPeerModule, 0});
    rootNotices.Take();
    devices.MarkEndpointPresent ({kPeer, 0}); // the root was waiting, its module reachable
    const std::vector<std::uint32_t> back = rootNotices.Take();

    devices.MarkEndpointUnreachable ({kPeerModule, 0});
    rootNotices.Take();
    devices.MarkEndpointUnreachable ({kPeer, 0}); // the root was reachable, its module waiting
    const std::vector<std::uint32_t> gone = rootNotices.Take();
    chai->CHAIUnlock();

    EXPECT_EQ (back, (std::vector<std::uint32_t>{Change::kReachableAgain}));
    EXPECT_EQ (gone, (std::vector<std::uint32_t>{Change::kUnreachable}));
    output->UnregisterNotificationHandler (&rootNotices);
}

} // namespace
