/*
 * Tests messages built directly inside a CCPContainerMessage. The Add calls create a message, put
 * it in the container and return it, or return nullptr and leave the list empty when its data is
 * refused. The second test changes a message after adding it, then sends the container's blob
 * through a second container.
 */
#include "WireTestSupport.h"

#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"

#include <gtest/gtest.h>

using namespace CPG;
using namespace wiretest;
using CPNS::DeviceID;
using CPNS::UTF8String;

namespace
{
const DeviceID source (0x11, 0x12, 0x13, 0);
const DeviceID target (0x21, 0x22, 0x23, 0);
} // namespace

TEST (ServiceFactories, setupDataThatCannotBeStoredOrDoesNotFitIsRefused)
{
    // A restore block over 1024 bytes is not sent; the header word stays set.
    const std::vector<std::uint8_t> big (1025, 1);
    CCPContainerMessage restore;
    EXPECT_EQ (restore.AddSM_D_RestoreSetupDataRequest (0, source, target, 1, 1, 0, 0, 1025, false, big.data()),
               nullptr);
    EXPECT_EQ (restore.GetHeaderWord(), 0x2344);
    EXPECT_EQ (restore.GetMessages().GetCount(), 0u);

    // A collect reply that would pass the container's limit.
    const std::vector<std::uint8_t> huge (1400, 2);
    // With the 32 fixed bytes of a collect reply, this message alone would take 1432 bytes.
    CCPContainerMessage collect;
    EXPECT_EQ (collect.AddSM_D_CollectSetupDataReply (source, target, 1, 0, 64, 1, 0, 0, (std::uint16_t)huge.size(),
                                                      true, huge.data()),
               nullptr);
    EXPECT_EQ (collect.GetMessages().GetCount(), 0u);
}

TEST (ServiceFactories, aReplyFilledAfterItWasAddedTravelsWhole)
{
    CCPContainerMessage info;
    CCPMessage_SM_GetDeviceInfoReply* reply = info.AddSM_GetDeviceInfoReply (source, target, 1);
    ASSERT_NE (reply, nullptr);
    // Measured while the reply is still empty, so the later size shows what the name added.
    const std::uint32_t before = info.GetConsolidatedSize();
    reply->SetName (1, "a longer name than before");
    // The container measures again once told that a message changed.
    info.InvalidateBlob();
    EXPECT_EQ (info.GetConsolidatedSize(), before + 32) << "24 bytes empty, 56 with the name";

    CCPContainerMessage received;
    // The blob has to be attached before there is anything to deserialise.
    ASSERT_TRUE (received.AttachBlob (info.GetBlob()));
    ASSERT_TRUE (received.DeserializeMessages());
    const auto* read = dynamic_cast<const CCPMessage_SM_GetDeviceInfoReply*> (received.GetMessages().GetFirst());
    // The pointer cast gives null for an empty list as well as for another message class, so this
    // covers both.
    ASSERT_NE (read, nullptr);
    EXPECT_STREQ (read->GetText (1).GetText(), "a longer name than before");
}
