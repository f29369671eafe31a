/*
 * Runs smart-connect exchanges between two devices on separate CHAIs, so the commands cross the
 * test manager's router and not one CHAI's loop-back. The fixture connects both CHAIs and waits
 * for both declarations; a test then calls an operation on one side and waits for the line it
 * causes in the other side's log. The initiator's handler writes to `wire`, the responder's to
 * `smart`, and their line counts run on through a test. One exchange ends by command, the other by
 * time-out after the responder's CHAI is shut down.
 */
#include "CHAIPairTestSupport.h"
#include "SmartConnectTestSupport.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/core/SmartConnect.h"
#include "chordplex/runtime/MACMutexLock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace CHAITest;
using namespace SmartConnectTest;

// An initiator on one CHAI and a responder on another, both on one test
// manager in router mode.
class SmartConnectBetweenCHAIs : public CHAIPairOnRouter
{
protected:
    void SetUp() override
    {
        CHAIPairOnRouter::SetUp();
        initiator = dynamic_cast<CPCHAI::CBaseLocalDevice*> (first->AddLocalDevice (0x50, 1, 1, 0, 0, "Wiring"));
        responder = dynamic_cast<CPCHAI::CBaseLocalDevice*> (second->AddLocalDevice (0x51, 1, 1, 0, 0, "Wired"));
        ASSERT_NE (initiator, nullptr);
        ASSERT_NE (responder, nullptr);
        // The kind of handler decides the role: a wire handler makes the device an initiator, the
        // other kind a responder. Without its handler the initiator's start would return
        // kNoCapability.
        initiator->SetSmartConnectWireHandler (&wire);
        responder->SetSmartConnectHandler (&smart);
        ASSERT_EQ (first->Connect(), 0u);
        ASSERT_EQ (second->Connect(), 0u);
        // A start addresses the responder by device ID, so both declarations must have reached the
        // router before a test sends one.
        ASSERT_TRUE (router.WaitForDeclared (initiator->GetDeviceID(), kPatience));
        ASSERT_TRUE (router.WaitForDeclared (responder->GetDeviceID(), kPatience));
    }
    std::uint32_t StateOf (CPCHAI::CComputerCHAI* chai, CPCHAI::CBaseLocalDevice* device)
    {
        // The CHAI's own work changes the state under this mutex too, so it is held while reading.
        CPG::CMACMutexLock lock (chai->GetMutex());
        return device->GetSmartConnect().GetState();
    }

    CPCHAI::CBaseLocalDevice* initiator = nullptr;
    CPCHAI::CBaseLocalDevice* responder = nullptr;
    ExchangeLog wire;
    ExchangeLog smart;
};

TEST_F (SmartConnectBetweenCHAIs, anInitiatorAndAResponderWalkAnExchangeThroughTheManager)
{
    const std::vector<CPNS::SectionID> offered{kKeys, kPads};
    std::uint16_t exchange = 0;
    ASSERT_EQ (initiator->SmartConnectStart (responder->GetDeviceID(), 2, offered.data(), exchange),
               SmartConnect::kSent);
    ASSERT_TRUE (smart.WaitFor (1));
    EXPECT_EQ (smart.Last(), "start keys pads");

    EXPECT_EQ (responder->SmartConnectSendSectionValue (exchange, kKeys, 5), SmartConnect::kSent);
    ASSERT_TRUE (wire.WaitFor (1));
    EXPECT_EQ (wire.Last(), "value keys 5");

    EXPECT_EQ (initiator->SmartConnectRequestParameter (exchange, kKeys, CPNS::ControllerID (1, 0, 2), 1, 2, 3, 4),
               SmartConnect::kSent);
    ASSERT_TRUE (smart.WaitFor (2));
    EXPECT_EQ (smart.Last(),
               "parameter request keys " + std::string (CPNS::ControllerID (1, 0, 2).ToText().GetText()) + " 1 2 3 4");
    EXPECT_EQ (responder->SmartConnectReplyParameter (exchange, kKeys, CPNS::Endpoint (responder->GetDeviceID(), 2),
                                                      CPNS::ParameterID (9), 1, 2, 3, "level", 64),
               SmartConnect::kSent);
    ASSERT_TRUE (wire.WaitFor (2));
    EXPECT_EQ (wire.Last(), "parameter reply keys 2 9 1 2 3 level 64");

    EXPECT_EQ (initiator->SmartConnectSendSectionNotice (exchange, kPads), SmartConnect::kSent);
    ASSERT_TRUE (smart.WaitFor (3));
    EXPECT_EQ (smart.Last(), "notice pads");

    EXPECT_EQ (responder->SmartConnectEnd (exchange, 0), SmartConnect::kSent);
    // No wait is needed here: the side that ends the exchange hears the end from its own handler
    // before SmartConnectEnd returns. The other side hears it only after the command has
    // travelled.
    EXPECT_EQ (smart.Last(), "end 0");
    ASSERT_TRUE (wire.WaitFor (3));
    EXPECT_EQ (wire.Last(), "wire end 0");
    EXPECT_EQ (StateOf (first, initiator), SmartConnect::kIdle);
    EXPECT_EQ (StateOf (second, responder), SmartConnect::kIdle);
}

TEST_F (SmartConnectBetweenCHAIs, anInitiatorWhoseResponderGoesAwayMidExchangeEndsItByTimeOut)
{
    const CPNS::SectionID offered[] = {kKeys};
    std::uint16_t exchange = 0;
    ASSERT_EQ (initiator->SmartConnectStart (responder->GetDeviceID(), 1, offered, exchange), SmartConnect::kSent);
    ASSERT_TRUE (smart.WaitFor (1));
    EXPECT_EQ (responder->SmartConnectSendSectionValue (exchange, kKeys, 5), SmartConnect::kSent);
    ASSERT_TRUE (wire.WaitFor (1));

    second->Shutdown();
    second = nullptr;
    EXPECT_EQ (initiator->SmartConnectRequestEndpoint (exchange, kKeys, 1), SmartConnect::kSent)
        << "the manager takes it, though nobody is there";
    {
        CPG::CMACMutexLock lock (first->GetMutex());
        // The responder's value renewed the time-out to four ticks, and nothing arrives after it,
        // so the fourth tick ends the exchange with reason 28. OnTick calls the handler on this
        // thread, hence no wait before reading the log.
        for (int tick = 0; tick < 4; ++tick)
            initiator->GetSmartConnect().OnTick();
    }
    EXPECT_EQ (wire.Last(), "wire end 28");
    EXPECT_EQ (StateOf (first, initiator), SmartConnect::kIdle);
}

} // namespace
