/*
 * Gives the pipe tests a connected CHAI with two local devices and a pipe on each, plus a recorder
 * that turns what a pipe tells its handler into short text lines. AddPipe registers the recorder
 * as soon as the pipe exists, so its log begins with the first peer change. Tests send through
 * SendValue, bring in outside traffic through FromRemote and then compare the logged lines, so
 * their exact wording and number format are part of what the tests expect.
 */
#pragma once

#include "CHAITestSupport.h"
#include "SeenLog.h"

#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/core/IPipe_NotificationHandler.h"
#include "chordplex/core/Pipe.h"
#include "chordplex/runtime/MACMutexLock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace PipeTest
{
using namespace CHAITest;
using CPCHAI::CPipe;

// Lower case without a prefix, so 0xFFFE becomes "fffe", the form the expected log lines use. A
// 32-bit value needs at most eight digits and the terminator, which fits the buffer.
inline std::string Hex (std::uint32_t v)
{
    char text[16];
    std::snprintf (text, sizeof text, "%x", (unsigned)v);
    return text;
}

// A peer as "model:number", the way the pipes' handlers were told.
inline std::string Name (const CPNS::Endpoint& e)
{
    return Hex (e.deviceID.modelID) + ":" + Hex (e.inoutID);
}

class PipeRecorder : public SeenLog, public CPNS::IPipe_NotificationHandler
{
public:
    void OnPipe_PeerChange (CPNS::IPipe*, const CPNS::Endpoint& peer, bool connected) override
    {
        Add ((connected ? "up " : "down ") + Name (peer));
    }
    void OnPipe_DataConsumed (CPNS::IPipe*) override { Add ("consumed"); }
    void OnPipe_Message (CPNS::IPipe*, CPNS::IBaseMessage* message) override
    {
        std::string seen = "message " + Hex (message->GetObjectType()) + " from " + Name (message->GetSource());
        if (auto* modifier = dynamic_cast<CPCHAI::CAppModifierMessage*> (message))
            seen += " value " + Hex (modifier->GetRawValue());
        // Bit 0 of the flags says that a song position is present. It is printed in decimal,
        // unlike the other numbers, so 96 reads "at 96".
        if ((message->GetTimeStampFlags() & 1) != 0)
            seen += " at " + std::to_string (message->GetTimeStampSongPosition());
        Add (seen);
    }
    void OnPipe_RefreshCurrentTextParameterValue (CPNS::IPipe*, const CPNS::Endpoint& sender,
                                                  const CPNS::ParameterID& parameter, const char* text,
                                                  RefreshAttributes attributes) override
    {
        Add ("text " + Name (sender) + " " + Hex (parameter.GetWord (2)) + " " + text + " " + Hex (attributes));
    }
    void OnPipe_QueryCurrentParameterValues (CPNS::IPipe*, const CPNS::Endpoint& sender) override
    {
        Add ("query " + Name (sender));
    }
};

// A connected CHAI with two plain devices, each with one pipe.
class PipesOnTestManager : public CHAIOnTestManager
{
protected:
    void SetUp() override
    {
        CHAIOnTestManager::SetUp();
        // The order matters: the CHAI has to report that it is connected before devices are added,
        // and each pipe needs its device.
        ASSERT_EQ (chai->Connect(), 0u);
        ASSERT_TRUE (events.WaitForCount (CPNS::ICHAI_NotificationHandler::kConnected, 1));
        deviceA = AddDevice (0xA);
        deviceB = AddDevice (0xB);
        ASSERT_NE (deviceB, nullptr);
        a = AddPipe (*deviceA, seenA);
        b = AddPipe (*deviceB, seenB);
    }

    CPCHAI::CBaseLocalDevice* AddDevice (std::uint16_t model)
    {
        auto* device = dynamic_cast<CPCHAI::CBaseLocalDevice*> (chai->AddLocalDevice (model, 1, 1, 0, 0, "Piped"));
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a pointer.
        EXPECT_NE (device, nullptr);
        return device;
    }

    CPipe* AddPipe (CPCHAI::CBaseLocalDevice& device, PipeRecorder& seen, bool synapse = false)
    {
        auto* pipe = dynamic_cast<CPipe*> (device.AddPipe (synapse));
        EXPECT_NE (pipe, nullptr);
        if (pipe != nullptr)
            pipe->RegisterNotificationHandler (&seen);
        return pipe;
    }

    std::uint32_t SendValue (CPipe& pipe, std::uint16_t raw)
    {
        // The mutex is held from creating the message to releasing it. The result is kept in a
        // local so that the reference from Create is given back before returning.
        CPG::CMACMutexLock lock (chai->GetMutex());
        auto* message = CPCHAI::CAppModifierMessage::Create (chai);
        message->SetRawValue (raw);
        const std::uint32_t result = pipe.Send (message);
        message->Release();
        return result;
    }

    // Every peer of the pipe reachable.
    bool AllReachable (CPipe& pipe, std::uint16_t count)
    {
        // The number of peers must match exactly, so a pipe with one peer too many does not pass
        // either. It also keeps the loop within the peers that exist.
        if (pipe.GetPeerCount() != count)
            return false;
        for (std::uint16_t i = 0; i < count; ++i)
            if (pipe.GetPeer (i).disabled)
                return false;
        return true;
    }

    // A message from a pipe behind the test manager to one of ours, as the network carries it.
    void FromRemote (CPCHAI::CBaseAppMessage* message, const CPNS::Endpoint& from, const CPNS::Endpoint& to,
                     std::uint16_t header = 0x3784)
    {
        CPG::CCPContainerMessage container;
        ASSERT_TRUE (PutInContainer (message, from, to, header, container));
        ASSERT_TRUE (SendAndAwaitDispatch (script, events, container));
    }

    CPCHAI::CBaseLocalDevice* deviceA = nullptr;
    CPCHAI::CBaseLocalDevice* deviceB = nullptr;
    CPipe* a = nullptr;
    CPipe* b = nullptr;
    PipeRecorder seenA;
    PipeRecorder seenB;
};

} // namespace PipeTest
