#include "CHAITestSupport.h"
#include "SnapshotTestSupport.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IRemoteDevice.h"
#include "chordplex/core/IRemoteDevice_NotificationHandler.h"
#include "chordplex/core/IRemoteDevice_RestoreNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_SnapshotNotificationHandler.h"
#include "chordplex/core/LocalDevice.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace CHAITest;
using SnapshotTest::DisdBlock;

namespace
{
const CPNS::DeviceID kAsker (0x4D31, 9, 1, 0);

// A peer behind the manager asks one of the CHAI's devices; its answers are read from the manager's log.
class ServedRequests : public CHAILinkedByHand
{
protected:
    void SetUp() override
    {
        CHAILinkedByHand::SetUp();
        device = dynamic_cast<CPCHAI::CBaseLocalDevice*> (chai->AddLocalDevice (2, 3, 1, 0x4, 0x10, "VIMO"));
        ASSERT_NE (device, nullptr);
    }

    // Sends the request and runs passes until `count` replies of type T came back.
    template <typename T> std::vector<const T*> Ask (CPG::CCPContainerMessage& request, std::size_t count = 1)
    {
        manager.ClearLog();
        EXPECT_TRUE (script.SendContainer (request));
        std::vector<const T*> found;
        WaitUntil (
            [&]
            {
                chai->OnProcess();
                found = Replies<T>();
                return found.size() >= count;
            });
        return found;
    }
    template <typename T> std::vector<const T*> Replies()
    {
        kept.clear();
        std::vector<const T*> found;
        for (const auto& frame : manager.GetReceivedFrames())
        {
            auto* blob = new CPG::CCPContainerMessageBlob();
            blob->Assign (frame.frame.payload.data(), (std::uint32_t)frame.frame.payload.size());
            auto container = std::make_unique<CPG::CCPContainerMessage>();
            if (! container->AttachBlob (blob) || ! container->DeserializeMessages())
                continue;
            for (auto* m = container->GetMessages().GetFirst(); m != nullptr;
                 m = CPG::CPList<CPG::CCPMessage_Generic>::GetNext (m))
                if (const auto* reply = dynamic_cast<const T*> (m))
                {
                    found.push_back (reply);
                    EXPECT_EQ (container->GetSource().deviceID, device->GetDeviceID());
                }
            kept.push_back (std::move (container));
        }
        return found;
    }
    const CPG::CCPMessage_SM_D_RestoreSetupDataReply* Restore (std::uint8_t kind, std::uint32_t offset,
                                                               std::vector<std::uint8_t> block, bool last)
    {
        CPG::CCPContainerMessage request;
        request.AddSM_D_RestoreSetupDataRequest (0, kAsker, device->GetDeviceID(), 0x77, kind, 0xABCD, offset,
                                                 (std::uint16_t)block.size(), last, block.data());
        const auto replies = Ask<CPG::CCPMessage_SM_D_RestoreSetupDataReply> (request);
        return replies.empty() ? nullptr : replies[0];
    }

    CPCHAI::CBaseLocalDevice* device = nullptr;
    std::vector<std::unique_ptr<CPG::CCPContainerMessage>> kept;
};

} // namespace

TEST_F (ServedRequests, identityAndNamesAreAnsweredAtOnceAndAnUnknownKindGetsAReplyWithoutItem)
{
    struct Row
    {
        std::uint16_t kind;
        std::uint16_t p1;
        std::uint32_t word;
        std::string text;
    };
    const std::string name = device->GetFullName (1).GetText();
    const Row rows[] = {
        {0x302, 0, 0x1F302, name},
        {0x101, 1, 0x20101, name},
        {0x999, 0, 0, ""},
    };
    for (const Row& row : rows)
    {
        CPG::CCPContainerMessage request;
        request.AddSM_GetDeviceInfoRequest (kAsker, device->GetDeviceID(), 0x1234, row.kind, row.p1, 0, 0, 0, {}, {},
                                            {});
        const auto replies = Ask<CPG::CCPMessage_SM_GetDeviceInfoReply> (request);
        ASSERT_EQ (replies.size(), 1u) << row.kind;
        EXPECT_EQ (replies[0]->GetTransactionId(), 0x1234) << "the asker's id";
        EXPECT_EQ (replies[0]->GetDescription(), row.word) << row.kind;
        EXPECT_EQ (replies[0]->GetText (1).GetText(), row.text) << row.kind;
    }
    clock.AdvanceMs (100);
    chai->OnProcess();
    EXPECT_EQ (chai->GetTaskManager().GetTaskCount(), 0u) << "answered at once, nothing waits";
}

TEST_F (ServedRequests, aCollectWithNoRoomForDataIsNotServedAndOneWithNothingToSayIsEmpty)
{
    CPG::CCPContainerMessage tooShort;
    tooShort.AddSM_D_CollectSetupDataRequest (0, kAsker, device->GetDeviceID(), 0x55, 1, 0xABCD, 0, 8);
    auto replies = Ask<CPG::CCPMessage_SM_D_CollectSetupDataReply> (tooShort);
    ASSERT_EQ (replies.size(), 1u);
    EXPECT_EQ (replies[0]->GetStatus(), 1);
    EXPECT_EQ (replies[0]->GetTransactionId(), 0x55);

    CPG::CCPContainerMessage nothing;
    nothing.AddSM_D_CollectSetupDataRequest (0, kAsker, device->GetDeviceID(), 0x56, 1, 0xABCD, 0, 4096);
    replies = Ask<CPG::CCPMessage_SM_D_CollectSetupDataReply> (nothing);
    ASSERT_EQ (replies.size(), 1u);
    EXPECT_EQ (replies[0]->GetStatus(), 0);
    EXPECT_TRUE (replies[0]->GetData().empty()) << "no destinations: no data";
    EXPECT_EQ (replies[0]->GetReference(), 0xABCDu);
}

TEST_F (ServedRequests, restoreBlocksAreAnsweredWithTheStatusOfWhatTheyCarry)
{
    struct Row
    {
        const char* what;
        std::uint8_t kind;
        std::uint32_t offset;
        std::vector<std::uint8_t> block;
        std::uint8_t status;
        std::uint32_t endOffset;
    };
    const Row rows[] = {
        {"a continuation with no restore begun", 1, 19, DisdBlock (38, std::vector<std::uint8_t> (19, 0x11)), 19, 0},
        {"records of a wrong length", 1, 0, DisdBlock (20, std::vector<std::uint8_t> (20, 0x11)), 5, 20},
        {"a block shorter than its header", 1, 0, {'D', 'I', 'S'}, 26, 0},
        {"a kind the device does not restore", 2, 0, DisdBlock (0), 7, 0},
        {"nothing to restore", 1, 0, DisdBlock (0), 0, 0},
    };
    for (const Row& row : rows)
    {
        const auto* reply = Restore (row.kind, row.offset, row.block, true);
        ASSERT_NE (reply, nullptr) << row.what;
        EXPECT_EQ (reply->GetStatus(), row.status) << row.what;
        EXPECT_EQ (reply->GetOffset(), row.endOffset) << row.what;
        EXPECT_EQ (reply->GetTransactionId(), 0x77) << row.what;
    }
}

namespace
{
struct SetupRecorder : CPNS::IRemoteDevice_NotificationHandler,
                       CPNS::IRemoteDevice_SnapshotNotificationHandler,
                       CPNS::IRemoteDevice_RestoreNotificationHandler
{
    void OnRemoteDevice_Ready (CPNS::IRemoteDevice*, bool valid) override { ready.push_back (valid); }
    void OnRemoteDevice_SnapshotData (CPNS::IAsync*, bool ok, std::uint8_t, std::uint8_t kind, std::uint32_t reference,
                                      std::uint32_t, std::uint16_t length, bool, const std::uint8_t*) override
    {
        blocks.push_back ({ok, kind, reference, length});
    }
    void OnRemoteDevice_RestoreResult (CPNS::IAsync*, std::uint8_t status, std::uint32_t, std::uint32_t) override
    {
        restores.push_back (status);
    }
    struct Block
    {
        bool ok;
        std::uint8_t kind;
        std::uint32_t reference;
        std::uint16_t length;
    };
    std::vector<bool> ready;
    std::vector<Block> blocks;
    std::vector<std::uint8_t> restores;
};
} // namespace

TEST_F (ServedRequests, aProxyOfTheCHAIsOwnDeviceAsksAndIsServedOverTheLoopBack)
{
    SetupRecorder recorder;
    CPNS::IRemoteDevice* proxy = chai->CreateRemoteDevice (device->GetDeviceID(), &recorder);
    ASSERT_NE (proxy, nullptr);
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            chai->OnProcess();
            return ! recorder.ready.empty();
        }));
    EXPECT_TRUE (recorder.ready[0]);
    EXPECT_EQ (proxy->GetName(), device->GetFullName (1));

    ASSERT_NE (proxy->CollectSnapshotData (1, 0xBEEF, 0, 8, &recorder, nullptr), nullptr);
    ASSERT_NE (proxy->CollectSnapshotData (1, 0xBEEF, 0, 4096, &recorder, nullptr), nullptr);
    const auto restore = DisdBlock (20, std::vector<std::uint8_t> (20, 1));
    ASSERT_NE (proxy->RestoreSnapshotData (1, 0xBEEF, 0, (std::uint16_t)restore.size(), true, restore.data(), &recorder,
                                           nullptr),
               nullptr);
    const std::vector<std::uint8_t> tooLong (1025, 1);
    EXPECT_EQ (proxy->RestoreSnapshotData (1, 0xBEEF, 0, 1025, true, tooLong.data(), &recorder, nullptr), nullptr);
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            chai->OnProcess();
            return recorder.blocks.size() == 2 && recorder.restores.size() == 1;
        }));
    EXPECT_FALSE (recorder.blocks[0].ok) << "no room for data";
    EXPECT_EQ (recorder.blocks[0].length, 0);
    EXPECT_TRUE (recorder.blocks[1].ok);
    EXPECT_EQ (recorder.blocks[1].reference, 0xBEEFu);
    EXPECT_EQ (recorder.restores[0], 5) << "records of a wrong length";
    proxy->Release();
}
