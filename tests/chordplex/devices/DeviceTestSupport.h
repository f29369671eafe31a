#pragma once

#include "chordplex/core/BaseAppMessage.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "tests/chordplex/core/CHAITestSupport.h"

#include <gtest/gtest.h>

namespace DeviceTest
{

inline const CPNS::DeviceID kPeer (0x2222, 0x10, 5, 0);
inline const CPNS::Endpoint kPeerInput (kPeer, 3);

// A CHAI connected to the test manager, and messages from a peer's port as
// the network would bring them.
class ConnectedCHAI : public CHAITest::CHAIOnTestManager
{
protected:
    void SetUp() override
    {
        CHAIOnTestManager::SetUp();
        ASSERT_EQ (chai->Connect(), 0u);
        ASSERT_TRUE (events.WaitForCount (CPNS::ICHAI_NotificationHandler::kConnected, 1));
    }

    // Takes the message's reference.
    void FromPeer (CPCHAI::CBaseAppMessage* message, const CPNS::Endpoint& target, std::uint16_t headerWord = 0x3784,
                   const CPNS::Endpoint& from = kPeerInput)
    {
        CPG::CCPContainerMessage container;
        ASSERT_TRUE (CHAITest::PutInContainer (message, from, target, headerWord, container));
        ASSERT_TRUE (script.SendContainer (container));
    }

    // A copy of what the CHAI thread writes, taken under the API lock.
    template <typename T> T Locked (const T& value)
    {
        chai->CHAILock();
        T copy = value;
        chai->CHAIUnlock();
        return copy;
    }
};

} // namespace DeviceTest
