/*
 * Gives the output tests a scripted peer, a recorder for output notifications and a fixture with a
 * connected CHAI, one device and one output. SetUp connects first, then creates device and output
 * and registers the recorder, so tests see notifications from their first AddDestination on.
 * Control messages from the peer go through FromPeer, which returns only after the device has
 * dispatched them; values go out through SendValue.
 */
#pragma once

#include "CHAITestSupport.h"

#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/core/IOutput_NotificationHandler.h"
#include "chordplex/core/Output.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"
#include "tools/cpmanager/RemotePeer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace OutputTest
{
using namespace CHAITest;
using CPCHAI::CAppInternalControlMessage;
using CPCHAI::COutput;
using Change = CPNS::IOutput_NotificationHandler;

inline const CPNS::DeviceID kPeer (0x2222, 0x10, 5, 0);
// Same device as kPeer but module 1, for tests in which a message comes from another module than
// the one addressed.
inline const CPNS::DeviceID kPeerModule (0x2222, 0x10, 5, 1);
inline const CPNS::Endpoint kPeerInput (kPeer, 3);

struct Told
{
    CPNS::Endpoint endpoint;
    std::uint32_t operation;
};

// Notifications can arrive while a test is polling, so both lists are guarded by one mutex and
// readers are given copies.
class OutputEvents : public CPNS::IOutput_NotificationHandler
{
public:
    void OnOutput_DestinationChange (CPNS::IOutput*, const CPNS::Endpoint& e,
                                     CPNS::Enums::ODCOperations operation) override
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        m_Told.push_back ({e, operation});
    }
    void OnOutput_FlowControl (CPNS::IOutput*, bool free) override
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        m_Flow.push_back (free);
    }
    std::vector<std::uint32_t> Operations() const
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        std::vector<std::uint32_t> ops;
        for (const Told& t : m_Told)
            ops.push_back (t.operation);
        return ops;
    }
    bool Has (std::uint32_t operation) const
    {
        // Works on the copy from Operations and takes no lock of its own: std::mutex is not
        // recursive, so locking here as well would deadlock.
        for (std::uint32_t op : Operations())
            if (op == operation)
                return true;
        return false;
    }
    std::vector<bool> Flow() const
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        return m_Flow;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        // Only destination changes are forgotten; the recorded flow states stay.
        m_Told.clear();
    }

private:
    mutable std::mutex m_Mutex;
    std::vector<Told> m_Told;
    std::vector<bool> m_Flow;
};

class OutputOnTestManager : public CHAIOnTestManager
{
protected:
    void SetUp() override
    {
        CHAIOnTestManager::SetUp();
        ASSERT_EQ (chai->Connect(), 0u);
        ASSERT_TRUE (events.WaitForCount (CPNS::ICHAI_NotificationHandler::kConnected, 1));
        // Made after the connection is up, so tests on this fixture start with a link that can
        // carry connects and probes.
        device = dynamic_cast<CPCHAI::CBaseLocalDevice*> (chai->AddLocalDevice (0x30, 1, 1, 0, 0, "Bare"));
        ASSERT_NE (device, nullptr);
        output = device->CreateOutput ("Out", 0);
        ASSERT_NE (output, nullptr);
        output->RegisterNotificationHandler (&told);
    }

    // A control message from the peer's device to this output, as the CHAI would take it.
    void FromPeer (CAppInternalControlMessage* message, const CPNS::DeviceID& from = kPeer)
    {
        CPG::CCPContainerMessage container;
        ASSERT_TRUE (PutInContainer (message, CPNS::Endpoint (from, 3), output->GetEndpoint(),
                                     CPCHAI::CFlowControl::kReportContainerHeader, container));
        ASSERT_TRUE (script.SendContainer (container));
        // After this the output has handled the message, so callers can check its state without
        // polling.
        Sync();
    }

    // Containers are taken in order: once the device has answered an output
    // query sent after them, everything before it was dispatched.
    void Sync() { ASSERT_TRUE (AwaitOutputQueryAnswer (script, manager, kPeer, device->GetIdentity(), ++m_SyncMark)); }

    // Looks at destination 0 only. The null test keeps an empty entry, which need not be disabled,
    // from passing as reachable.
    bool Reachable() { return ! output->GetDestination (0).disabled && ! output->GetDestination (0).IsNull(); }

    std::uint32_t SendValue (std::uint16_t raw)
    {
        chai->CHAILock();
        auto* message = CPCHAI::CAppModifierMessage::Create (chai);
        message->SetRawValue (raw);
        // The result is kept so that message and lock are released before it is returned, also
        // when the value was refused.
        const std::uint32_t result = output->Send (message);
        message->Release();
        chai->CHAIUnlock();
        return result;
    }

    // The peer stands for both identities, so what is addressed to either can be recorded.
    CPMGR::CRemotePeer peer{script, {kPeer, kPeerModule}};
    OutputEvents told;
    CPCHAI::CBaseLocalDevice* device = nullptr;
    COutput* output = nullptr;

private:
    // Raised before each query, so an answer to an earlier Sync cannot be mistaken for the current
    // one.
    std::uint16_t m_SyncMark = 0;
};

} // namespace OutputTest
