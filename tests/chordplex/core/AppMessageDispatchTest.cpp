/*
 * Checks how many application messages the core counts as received when one container is
 * dispatched. Blob builds a container with a modifier and one generic message and serializes it;
 * Dispatch attaches that blob to a fresh container, hands it to the core's port under the core's
 * mutex and returns how far the counter moved. The modifier alone accounts for one, so 2 means the
 * second message was taken as well and 1 means it was dropped.
 */
#include "AppMessageTestSupport.h"

#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/runtime/MACMutexLock.h"

using namespace AppMessageTest;

namespace
{
class AppMessageDispatch : public WithCore
{
protected:
    // A container from a remote output with a modifier and a second
    // application message whose payload is `second`.
    CPG::CCPContainerMessageBlob* Blob (std::uint8_t secondKind, const Bytes& second)
    {
        CPG::CCPContainerMessage container;
        container.SetHeaderWord (0x37A4);
        container.SetSource (CPNS::Endpoint (0x33, 7, 1, 0, 2));
        container.InitializeDestinations (1);
        container.AddDestination (CPNS::Endpoint (0x44, 1, 1, 0, 1));
        Ref<CPCHAI::CAppModifierMessage> modifier (CPCHAI::CAppModifierMessage::Create (core));
        std::uint16_t size = 0;
        modifier->SerializeTo (container, size);
        if (CPG::CCPMessage_APP_Generic* generic =
                container.AddAPP_Generic (0x3700, secondKind, (std::uint16_t)second.size()))
            std::memcpy (generic->GetWritablePayload(), second.data(), second.size());
        return container.SerializeToBlob();
    }

    std::uint64_t Dispatch (CPG::CCPContainerMessageBlob* blob)
    {
        // The same core serves all three calls of the test, so the result is a difference and not
        // the running total.
        const std::uint64_t before = core->GetCerbere().GetAppMessagesReceived();
        CPG::CCPContainerMessage container;
        EXPECT_TRUE (container.AttachBlob (blob));
        CPG::CMACMutexLock lock (core->GetMutex());
        core->GetPort().Dispatch (container);
        return core->GetCerbere().GetAppMessagesReceived() - before;
    }
};
} // namespace

TEST_F (AppMessageDispatch, receivedApplicationMessagesBecomeObjectsAndMalformedOnesAreDropped)
{
    EXPECT_EQ (Dispatch (Blob (0x43, Bytes (22, 0))), 2u) << "a modifier and a selector";
    EXPECT_EQ (Dispatch (Blob (0x43, Bytes (21, 0))), 1u) << "a selector one byte short";
    EXPECT_EQ (Dispatch (Blob (0x4A, Bytes (22, 0))), 1u) << "kind 10 is no application message";
    // Every object made on the way was released again (the fixture checks the registry is empty).
}
