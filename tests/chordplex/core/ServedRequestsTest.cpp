/*
 * Plays a remote peer that sends requests to a CHAI's device and checks what comes back, from
 * decoded fields down to the exact item bytes. A request goes out through the script connection,
 * the test itself runs the CHAI's passes, and the replies are parsed from the frames the manager
 * logged. The log is cleared before a request, so what is found belongs to that request, and
 * parsed replies live until the log is parsed again. Later fixtures build on the first one by
 * adding outputs, controllers, parameters, lists or reachable destinations to the same device.
 * Time comes from a clock the tests move by hand, which makes delays and time-outs exact.
 */
#include "CHAITestSupport.h"
#include "DeviceInfoTestSupport.h"
#include "SnapshotTestSupport.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/Controller.h"
#include "chordplex/core/IBaseLocalDevice_SnapshotDataHandler.h"
#include "chordplex/core/IInput.h"
#include "chordplex/core/IParameter.h"
#include "chordplex/core/IRemoteDevice.h"
#include "chordplex/core/IRemoteDevice_ConnectedDevicesNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_NotificationHandler.h"
#include "chordplex/core/IRemoteDevice_RestoreNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_SnapshotNotificationHandler.h"
#include "chordplex/core/IndexList.h"
#include "chordplex/core/LocalDevice.h"
#include "chordplex/core/Output.h"
#include "chordplex/core/SelectorItemList.h"
#include "chordplex/core/TaskManager.h"
#include "chordplex/core/TaskProcessSIGConnectedDevices.h"
#include "chordplex/runtime/CPMessage_HM_Warning.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"
#include "chordplex/runtime/MACMutexLock.h"
#include "tools/cpmanager/RemotePeer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace CHAITest;
using SnapshotTest::DisdBlock;
using namespace DeviceInfoTest;

namespace
{
// Serves as the source of the requests, so replies are addressed to it, and also as a destination
// that some of the tests give an output.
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
        // Replies to an earlier request must be gone first, or the wait below would end at once on
        // them.
        manager.ClearLog();
        EXPECT_TRUE (script.SendContainer (request));
        std::vector<const T*> found;
        // A wait that runs out is not reported here. The result is then shorter than count, so
        // callers check its size before they use an element.
        WaitUntil (
            [&]
            {
                chai->OnProcess();
                found = Replies<T>();
                return found.size() >= count;
            });
        return found;
    }
    // Parses the whole log anew on each call and returns pointers into the parsed containers.
    // Those are owned by kept, so a further call to Replies, Ask, AwaitReply or Restore
    // invalidates the pointers of the one before.
    template <typename T> std::vector<const T*> Replies()
    {
        kept.clear();
        std::vector<const T*> found;
        for (const auto& frame : manager.GetReceivedFrames())
        {
            auto* blob = new CPG::CCPContainerMessageBlob();
            blob->Assign (frame.frame.payload.data(), (std::uint32_t)frame.frame.payload.size());
            auto container = std::make_unique<CPG::CCPContainerMessage>();
            // A frame that does not parse as a container is passed over, since the log may hold
            // other traffic.
            if (! container->AttachBlob (blob) || ! container->DeserializeMessages())
                continue;
            // One container can carry several messages, so the whole chain is searched and the
            // dynamic type picks out the replies wanted.
            for (auto* m = container->GetMessages().GetFirst(); m != nullptr;
                 m = CPG::CPList<CPG::CCPMessage_Generic>::GetNext (m))
                if (const auto* reply = dynamic_cast<const T*> (m))
                {
                    found.push_back (reply);
                    // Checked for every match, so a reply sent in the name of another device fails
                    // whichever test asked for it.
                    EXPECT_EQ (container->GetSource().deviceID, device->GetDeviceID());
                }
            // Moving the unique_ptr leaves the container where it is in memory, so the pointers
            // already in found stay valid, also when kept grows.
            kept.push_back (std::move (container));
        }
        return found;
    }
    // Runs passes, the clock moving on, until one reply of type T came back (null when none did).
    template <typename T> const T* AwaitReply()
    {
        // The log is not cleared here, because the caller has already sent its request and the
        // reply may have arrived. Each round moves the clock by 100, so a reply that depends on a
        // delay or a time-out comes due as well.
        WaitUntil (
            [&]
            {
                chai->OnProcess();
                Step (*chai, clock, 100);
                return Replies<T>().size() == 1;
            });
        // Parsed once more because the wait kept no result. Two or more replies also give null, so
        // a duplicate answer fails the caller's check.
        const auto replies = Replies<T>();
        return replies.size() == 1 ? replies[0] : nullptr;
    }
    // Sends one block with the fixed transaction id 0x77 and reference 0xABCD and returns its
    // reply, or null when none came. The offset counts data bytes without the block's header. The
    // reply is valid until the next request is sent.
    const CPG::CCPMessage_SM_D_RestoreSetupDataReply* Restore (std::uint8_t kind, std::uint32_t offset,
                                                               std::vector<std::uint8_t> block, bool last)
    {
        CPG::CCPContainerMessage request;
        request.AddSM_D_RestoreSetupDataRequest (0, kAsker, device->GetDeviceID(), 0x77, kind, 0xABCD, offset,
                                                 (std::uint16_t)block.size(), last, block.data());
        const auto replies = Ask<CPG::CCPMessage_SM_D_RestoreSetupDataReply> (request);
        return replies.empty() ? nullptr : replies[0];
    }

    // A proxy of the CHAI's own device, once the loop back made it ready.
    CPNS::IRemoteDevice* ReadyProxy (CPNS::IRemoteDevice_NotificationHandler& handler,
                                     const std::function<bool()>& ready)
    {
        // The handler must outlive the proxy, and the caller has to release the proxy. The ready
        // test is passed in because each recorder keeps its own kind of flag.
        CPNS::IRemoteDevice* proxy = chai->CreateRemoteDevice (device->GetDeviceID(), &handler);
        EXPECT_NE (proxy, nullptr);
        EXPECT_TRUE (WaitUntil (
            [&]
            {
                chai->OnProcess();
                Step (*chai, clock, 1);
                return ready();
            }));
        return proxy;
    }

    CPCHAI::CBaseLocalDevice* device = nullptr;
    // Owns the messages that the pointers returned by Replies refer to.
    std::vector<std::unique_ptr<CPG::CCPContainerMessage>> kept;
};

} // namespace

// The first two kinds both return the device's full name but with different description words.
// Kind 0x999 is answered too, with description 0 and an empty text, so the asker is not left
// waiting for a reply.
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
    // One more pass at a later time gives a finished task the chance to go. A count of 0 then
    // shows that no reply is still waiting in a task.
    clock.AdvanceMs (100);
    chai->OnProcess();
    EXPECT_EQ (chai->GetTaskManager().GetTaskCount(), 0u) << "answered at once, nothing waits";
}

// A data block starts with an 8-byte header, so a limit of 8 leaves no byte for data and gives
// status 1. With a limit of 4096 and no destinations the status is 0 and the data is empty,
// without even a header.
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

namespace
{
// A destination record of that version for that output, to (0x4D31, 9, 1, 0) input 6.
std::vector<std::uint8_t> Record (std::uint8_t version, std::uint16_t output)
{
    // A record has 19 bytes, with numbers stored low byte first: 0x4D31 becomes 0x31, 0x4D. The
    // byte after the output number is 0 for an ordinary destination and 1 for a recording one, and
    // the input number stands in the last two bytes.
    return {
        0x80, 0x10, 0x00, version, (std::uint8_t)output, (std::uint8_t) (output >> 8), 0, 0x31, 0x4D, 9, 0, 1, 0, 0, 0,
        0,    0,    6,    0};
}
} // namespace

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
    // The end offset tells how far the data was taken in, even when the records are then refused:
    // 20 bytes are no whole number of 19-byte records, which gives status 5 but offset 20. A block
    // that fails before its data is looked at reports 0, as do the continuation at offset 19 and
    // the three bytes that cannot hold a header. The last two rows differ only in the version:
    // version 2 gives 15, while version 1 gets as far as the output, which this device does not
    // have, and gives 16.
    const Row rows[] = {
        {"a continuation with no restore begun", 1, 19, DisdBlock (38, std::vector<std::uint8_t> (19, 0x11)), 19, 0},
        {"records of a wrong length", 1, 0, DisdBlock (20, std::vector<std::uint8_t> (20, 0x11)), 5, 20},
        {"a block shorter than its header", 1, 0, {'D', 'I', 'S'}, 26, 0},
        {"a kind the device does not restore", 2, 0, DisdBlock (0), 7, 0},
        {"nothing to restore", 1, 0, DisdBlock (0), 0, 0},
        {"a record of another version", 1, 0, DisdBlock (19, Record (2, 0)), 15, 19},
        {"a record for an output the device lacks", 1, 0, DisdBlock (19, Record (1, 0)), 16, 19},
    };
    for (const Row& row : rows)
    {
        // Every row is sent as the last block, so the device has to judge the data at once instead
        // of waiting for more.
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
        // The length is kept but not the bytes, as the data pointer is not needed by the checks.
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

// Sends the same kinds of request as the peer does, but through a proxy inside the CHAI, and
// expects the same outcome: no room for data, an empty collect and status 5 for records of a wrong
// length.
TEST_F (ServedRequests, aProxyOfTheCHAIsOwnDeviceAsksAndIsServedOverTheLoopBack)
{
    SetupRecorder recorder;
    CPNS::IRemoteDevice* proxy = ReadyProxy (recorder, [&] { return ! recorder.ready.empty(); });
    ASSERT_NE (proxy, nullptr);
    EXPECT_TRUE (recorder.ready[0]);
    EXPECT_EQ (proxy->GetName(), device->GetFullName (1));

    // Both collects are sent before any pass runs. The checks below rely on the answers arriving
    // in the order of the requests, the limit of 8 first and 4096 second.
    ASSERT_NE (proxy->CollectSnapshotData (1, 0xBEEF, 0, 8, &recorder, nullptr), nullptr);
    ASSERT_NE (proxy->CollectSnapshotData (1, 0xBEEF, 0, 4096, &recorder, nullptr), nullptr);
    const auto restore = DisdBlock (20, std::vector<std::uint8_t> (20, 1));
    ASSERT_NE (proxy->RestoreSnapshotData (1, 0xBEEF, 0, (std::uint16_t)restore.size(), true, restore.data(), &recorder,
                                           nullptr),
               nullptr);
    // One byte more than the 1024 of a full block. The call itself refuses it with null and sends
    // nothing, so the wait below counts a single restore result.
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
    // Given back before the recorder, which is its handler, goes out of scope.
    proxy->Release();
}

namespace
{
// Makes a different endpoint for each combination, so a record restored to the wrong place is
// noticed. For example, output 1, i 1 and recording give device (0x4D31, 10, 2, 0) with input 1.
CPNS::Endpoint Destination (std::uint16_t output, std::uint16_t i, bool recording)
{
    return CPNS::Endpoint (CPNS::DeviceID (0x4D31, recording ? 10 : 9, 1u + i, 0), output);
}

// Two outputs with 28 destinations and 2 recording destinations each: 60 records, 1140 bytes.
void AddSixtyDestinations (CPCHAI::CBaseLocalDevice& device)
{
    // The caller must hold the CHAI lock. A failed ASSERT leaves just this helper and not the
    // test, but the size check that follows the call would then see fewer than 1140 bytes.
    for (std::uint16_t o = 0; o < 2; ++o)
    {
        CPCHAI::COutput* output = device.CreateOutput (o == 0 ? "A" : "B", 0);
        ASSERT_NE (output, nullptr);
        // The mask lets the result bits 1, 4 and 8 pass; any other bit means that the destination
        // was not added as expected.
        for (std::uint16_t i = 0; i < 28; ++i)
            ASSERT_EQ (output->AddDestination (Destination (o, i, false)) & ~13u, 0u);
        for (std::uint16_t i = 0; i < 2; ++i)
            ASSERT_EQ (output->AddRecordingDestination (Destination (o, i, true)) & ~13u, 0u);
    }
}
} // namespace

// Collects the destinations of one CHAI in two blocks, shuts it down and restores the blocks into
// a new one that has the same outputs but no destinations. The end state is compared with what the
// first CHAI was given.
TEST_F (ServedRequests, destinationRecordsSplitIntoBlocksAndRestoreIntoAFreshCHAI)
{
    chai->CHAILock();
    AddSixtyDestinations (*device);
    // The size covers the records alone, 60 times 19 bytes, without the header that each block
    // adds.
    EXPECT_EQ (device->GetInternalSnapshotDataSize(), 1140u);
    chai->CHAIUnlock();

    // 1140 bytes in blocks of at most 1024: 1016 data bytes after the header, then the remaining 124.
    std::vector<std::vector<std::uint8_t>> blocks;
    // Offsets count record data, while sizes include the 8-byte header: 1016 + 8 is 1024 and 124 +
    // 8 is 132. The cut falls inside a record, because 53 records take 1007 bytes: the 54th has 9
    // bytes in the first block and 10 in the second, so restoring has to join them.
    const std::uint32_t offsets[] = {0, 1016};
    const std::uint32_t next[] = {1016, 1140};
    const std::size_t sizes[] = {1024, 132};
    for (int i = 0; i < 2; ++i)
    {
        CPG::CCPContainerMessage request;
        // The asker allows 4096 bytes, yet the reply stays within 1024, so the limit is the
        // device's own here.
        request.AddSM_D_CollectSetupDataRequest (0, kAsker, device->GetDeviceID(), (std::uint16_t) (0x60 + i), 1,
                                                 0xABCD, offsets[i], 4096);
        const auto replies = Ask<CPG::CCPMessage_SM_D_CollectSetupDataReply> (request);
        ASSERT_EQ (replies.size(), 1u);
        EXPECT_EQ (replies[0]->GetStatus(), 0);
        EXPECT_EQ (replies[0]->GetFormat(), 64);
        EXPECT_EQ (replies[0]->GetNextOffset(), next[i]);
        EXPECT_EQ (replies[0]->IsLastBlock(), i == 1);
        ASSERT_EQ (replies[0]->GetData().size(), sizes[i]);
        blocks.push_back (replies[0]->GetData());
        // The length in the header is the total of all blocks, low byte first: 0x0474 is 1140. It
        // is therefore the same in both blocks.
        const std::vector<std::uint8_t> header (blocks[i].begin(), blocks[i].begin() + 8);
        EXPECT_EQ (header, (std::vector<std::uint8_t>{'D', 'I', 'S', 'D', 0x74, 0x04, 0x00, 0x00})) << "total 1140";
    }
    // The first record follows the 8-byte header and is 19 bytes long, hence the range from 8 to
    // 27.
    const std::vector<std::uint8_t> first (blocks[0].begin() + 8, blocks[0].begin() + 27);
    EXPECT_EQ (first, (std::vector<std::uint8_t>{0x80, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00, 0x31, 0x4D, 0x09, 0x00, 0x01,
                                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}))
        << "output 0, destination (0x4D31, 9, 1, 0) input 0";
    const std::vector<std::uint8_t> lastRecord (blocks[1].end() - 19, blocks[1].end());
    EXPECT_EQ (lastRecord, (std::vector<std::uint8_t>{0x80, 0x10, 0x00, 0x01, 0x01, 0x00, 0x01, 0x31, 0x4D, 0x0A, 0x00,
                                                      0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}))
        << "output 1, recording destination (0x4D31, 10, 2, 0) input 1";

    chai->Shutdown();
    chai = CPCHAI::CComputerCHAI::Create (TestOptions (manager.GetPort(), clock));
    ASSERT_NE (chai, nullptr);
    // With its thread stopped, the new CHAI runs just the passes the test makes, as the helpers
    // expect.
    chai->GetThread().Stop();
    ASSERT_EQ (chai->Connect(), 0u);
    ASSERT_TRUE (manager.WaitForAccepted (2, kPatience));
    // The fixture's pointer belonged to the CHAI that was shut down, and Restore takes the
    // target's id from it, so it has to be set to the new device.
    device = dynamic_cast<CPCHAI::CBaseLocalDevice*> (chai->AddLocalDevice (2, 3, 1, 0x4, 0x10, "VIMO"));
    ASSERT_NE (device, nullptr);
    chai->CHAILock();
    // The outputs must exist before the restore, since a record for an output the device lacks is
    // refused with status 16. They are made in the same order so that 0 and 1 mean the same
    // outputs as before.
    ASSERT_NE (device->CreateOutput ("A", 0), nullptr);
    ASSERT_NE (device->CreateOutput ("B", 0), nullptr);
    chai->CHAIUnlock();

    // The first block is not marked as last, so the device keeps the restore open and reports 1016
    // as the place to go on from. The second block must start exactly there.
    const auto* reply = Restore (1, 0, blocks[0], false);
    ASSERT_NE (reply, nullptr);
    EXPECT_EQ (reply->GetStatus(), 0);
    EXPECT_EQ (reply->GetOffset(), 1016u);
    reply = Restore (1, 1016, blocks[1], true);
    ASSERT_NE (reply, nullptr);
    EXPECT_EQ (reply->GetStatus(), 0);
    EXPECT_EQ (reply->GetOffset(), 1140u);

    chai->CHAILock();
    for (std::uint16_t o = 0; o < 2; ++o)
    {
        // The exact counts rule out lost or doubled records, and the last entry of each kind shows
        // that order and numbering were kept.
        CPCHAI::COutput* output = device->GetOutputs().Get (o);
        ASSERT_EQ (output->GetDestinationNumber(), 28) << o;
        ASSERT_EQ (output->GetRecordingDestinationNumber(), 2) << o;
        EXPECT_EQ (output->GetDestination (27), Destination (o, 27, false)) << o;
        EXPECT_EQ (output->GetRecordingDestination (1), Destination (o, 1, true)) << o;
    }
    chai->CHAIUnlock();
}

namespace
{
const CPNS::SectionID kGestures (0x4FFFFFFFFFFFFFFFull, 0);
// Two gesture outputs with one "Data" controller each, a destination on the first and a text property.
class ServedDeviceInfo : public ServedRequests
{
protected:
    // Builds the device under the CHAI lock. Both outputs get the same controller, so the tests
    // can step from one output to the other within a section.
    void SetUp() override
    {
        ServedRequests::SetUp();
        chai->CHAILock();
        device->SetSectionName (kGestures, "Gesture Data");
        for (const char* name : {"Pitch", "Roll"})
        {
            CPCHAI::COutput* output = device->CreateOutput (name, 0x40000);
            ASSERT_NE (output, nullptr);
            output->SetSectionID (kGestures);
            ASSERT_NE (output->CreateController ("Data", 0x1003, 1, 7, 9), nullptr);
        }
        // Only the controller of output 1 is assigned anew. Output 0 keeps the default of kind 1
        // and number 7, so the two replies show both cases.
        device->GetOutputs().Get (1)->FindController ({0x1003, 1, 0})->Assign ({1, 0x55, 2, 3, 0xFFFF, 0});
        device->GetOutputs().Get (0)->AddDestination (CPNS::Endpoint (kAsker, 6));
        EXPECT_EQ (device->AddTextProperty (300, "Left"), 0u);
        chai->CHAIUnlock();
    }

    // The item bytes of the reply to one request (empty when none came).
    std::vector<std::uint8_t> AskItem (std::uint16_t kind, std::uint16_t p1, std::uint16_t p2 = 0, std::uint16_t p3 = 0,
                                       const CPNS::SectionID& section = {}, const CPNS::ControllerID& controller = {})
    {
        // Ask checks that one reply of the right type came, and the raw bytes are then taken from
        // the same log. A reply that does not hold exactly one item also gives an empty result.
        CPG::CCPContainerMessage request;
        request.AddSM_GetDeviceInfoRequest (kAsker, device->GetDeviceID(), 0x4242, kind, p1, p2, p3, 0, section, {},
                                            controller);
        if (Ask<CPG::CCPMessage_SM_GetDeviceInfoReply> (request).size() != 1)
            return {};
        const auto items = RawItems (manager);
        return items.size() == 1 ? items[0] : std::vector<std::uint8_t>();
    }
};

} // namespace

TEST_F (ServedDeviceInfo, outputsTheirControllersDestinationsAndPropertiesHaveTheirWireLayout)
{
    // Capabilities 0x40000 and 0x4 for a controller of kind 0x1000.
    const auto pitch = Bytes ({0, 0, 0x03, 0x43, 0x02, 0x10}) + Text ("Pitch") + Bytes ({0}) +
                       Bytes ({0x04, 0x00, 0x04, 0x00, 0, 0, 0, 0}) + kGesturesWire + Bytes ({0x00, 0x00}) +
                       Text ("Gesture Data") + Bytes ({0, 0});
    // "Roll" takes two zero bytes where "Pitch" takes one, which brings both names to the same
    // length, so the fields after them start at the same place. The output number after the
    // section is 1 here and 0 for "Pitch".
    const auto roll = Bytes ({0, 0, 0x03, 0x43, 0x02, 0x10}) + Text ("Roll") + Bytes ({0, 0}) +
                      Bytes ({0x04, 0x00, 0x04, 0x00, 0, 0, 0, 0}) + kGesturesWire + Bytes ({0x01, 0x00}) +
                      Text ("Gesture Data") + Bytes ({0, 0});
    // Default kind 1, default number 7, the assignment (kind, number, index), user value 9.
    auto controller = [&] (int output, std::vector<int> assignment)
    {
        // Only the output number and the assignment differ between the two controllers. Each
        // assignment number is written as one byte followed by a zero, so it must be below 256.
        return Bytes ({0, 0, 0x20, 0x01, 0x7E, 0x30}) + Text ("Data") + Bytes ({0, 0}) +
               Bytes ({output, 0x00, 0x03, 0x10, 0x00, 0x00, 0, 0}) + kGesturesWire +
               Bytes ({1, 0, 7, 0, assignment[0], 0, assignment[1], 0, assignment[2], 0, 9, 0, 0, 0});
    };
    // Destination device, port 0, index 0, input 6, disabled while the asker has not answered a probe.
    const auto destination = Bytes ({0, 0, 0x05, 0x10, 0x1E, 0x00}) +
                             Bytes ({0x31, 0x4D, 0x09, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0, 0}) +
                             Bytes ({0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00});
    // Property 129, the output count, as 64-bit data.
    const auto outputCount = Bytes ({0, 0, 0x17, 0x00, 0x82, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0x81, 0x00, 0, 0});
    // The property id 300 is 0x012C and goes out low byte first as 0x2C, 0x01.
    const auto ownProperty = Bytes ({0, 0, 0x16, 0x01, 0x02, 0x00}) + Text ("Left") + Bytes ({0, 0, 0x2C, 0x01, 0, 0});
    struct Row
    {
        const char* what;
        // What these numbers mean depends on the kind: the output is in p1 for a destination,
        // while the step to the next or previous output reads it from p2.
        std::uint16_t kind, p1, p2, p3;
        CPNS::SectionID section;
        CPNS::ControllerID controller;
        std::vector<std::uint8_t> item;
    };
    // A step names the entry already seen and expects its neighbour, so "output after 0" is "Roll"
    // and nothing comes after output 1. For controllers, p1 0xFFFF leaves the output open within
    // the section and the second number of the given controller id says which output was reached;
    // p1 1 names the output directly. For properties, p2 5 asks for the id in p1 itself and p2 2
    // for the one after it.
    const Row rows[] = {
        {"first output", 0x026, 0, 0, 0, {}, {}, pitch},
        {"output after 0", 0x227, 0, 0, 0, {}, {}, roll},
        {"no output after the last", 0x227, 0, 1, 0, {}, {}, kNoItem},
        {"an output number with bit 0x8000", 0x203, 0, 0x8000, 0, {}, {}, kNoItem},
        {"last output", 0x042, 0, 0, 0, {}, {}, roll},
        {"output before 1", 0x22B, 0, 1, 0, {}, {}, pitch},
        {"first controller of the section", 0x1138, 0xFFFF, 0, 0, kGestures, {}, controller (0, {1, 7, 0})},
        {"next: on to output 1", 0x513A, 0xFFFF, 0, 0, kGestures, {0x1003, 0, 0}, controller (1, {1, 0x55, 2})},
        {"none after the last output's", 0x513A, 0xFFFF, 0, 0, kGestures, {0x1003, 1, 0}, kNoItem},
        {"previous: back to output 0", 0x5139, 0xFFFF, 0, 0, kGestures, {0x1003, 1, 0}, controller (0, {1, 7, 0})},
        {"another section has no controller", 0x1138, 0xFFFF, 0, 0, {0x4800000000000000ull, 0}, {}, kNoItem},
        {"one output's controller asked by number", 0x1138, 1, 0, 0, {}, {}, controller (1, {1, 0x55, 2})},
        {"destination 0 of output 0", 0x605, 0, 0, 0, {}, {}, destination},
        {"no destination 1", 0x605, 0, 0, 1, {}, {}, kNoItem},
        {"output count", 0x328, 129, 5, 0, {}, {}, outputCount},
        {"the device's own property follows 135", 0x328, 135, 2, 0, {}, {}, ownProperty},
        {"nothing follows the last own property", 0x328, 300, 2, 0, {}, {}, kNoItem},
        {"ids 7 to 127 are none", 0x128, 7, 0, 0, {}, {}, kNoItem},
    };
    for (const Row& row : rows)
        EXPECT_EQ (Hex (AskItem (row.kind, row.p1, row.p2, row.p3, row.section, row.controller)), Hex (row.item))
            << row.what;
}

// Walks the properties as a remote peer would, feeding the id from each reply into the next
// request, until a reply without an item ends the walk.
TEST_F (ServedDeviceInfo, thePropertiesWalkFromTheFirstThroughTheNumbersToTheOwnOnes)
{
    std::vector<std::uint16_t> ids;
    CPG::CCPContainerMessage first;
    // With p2 1 the request asks for the first property, so the id in p1 is 0.
    first.AddSM_GetDeviceInfoRequest (kAsker, device->GetDeviceID(), 1, 0x328, 0, 1, 0, 0, {}, {}, {});
    auto replies = Ask<CPG::CCPMessage_SM_GetDeviceInfoReply> (first);
    // A description of 0 marks the end. The limit of 20 stops a walk that never ends, and is above
    // the 15 ids expected.
    while (replies.size() == 1 && replies[0]->GetDescription() != 0 && ids.size() < 20)
    {
        ids.push_back (replies[0]->GetNumber (1));
        if (ids.back() == 2)
        {
            EXPECT_EQ (replies[0]->GetText (1), device->GetPathName());
        }
        if (ids.back() == 135)
        {
            EXPECT_EQ (replies[0]->GetData64(), 1u) << "duplicate mode";
        }
        CPG::CCPContainerMessage next;
        next.AddSM_GetDeviceInfoRequest (kAsker, device->GetDeviceID(), 1, 0x328, ids.back(), 2, 0, 0, {}, {}, {});
        // This call frees the containers the old replies point into, which is why the id was
        // copied to ids beforehand.
        replies = Ask<CPG::CCPMessage_SM_GetDeviceInfoReply> (next);
    }
    // The numbers jump from 6 to 128, and the device's own property 300 comes after the built-in
    // ones.
    EXPECT_EQ (ids, (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6, 128, 129, 130, 131, 132, 133, 134, 135, 300}));
}

TEST_F (ServedDeviceInfo, theIdentityNamesAnOutputOrInputByItsPath)
{
    chai->CHAILock();
    ASSERT_NE (device->AddInput ("Mirror", 0, {}), nullptr);
    chai->CHAIUnlock();
    const std::string path = device->GetPathName().GetText();
    struct Row
    {
        std::uint16_t p1, p2;
        std::string name;
    };
    // p2 chooses what p1 counts: 1 for outputs and 2 for inputs. There is no output 5, so that row
    // gets the device's path alone, and p2 0 gives the full name whatever p1 says about an output.
    const Row rows[] = {
        {1, 1, path + "/Roll"},
        {0, 2, path + "/Mirror"},
        {5, 1, path},
        {1, 0, device->GetFullName (1).GetText()},
    };
    for (const Row& row : rows)
    {
        CPG::CCPContainerMessage request;
        request.AddSM_GetDeviceInfoRequest (kAsker, device->GetDeviceID(), 2, 0x302, row.p1, row.p2, 0, 0, {}, {}, {});
        const auto replies = Ask<CPG::CCPMessage_SM_GetDeviceInfoReply> (request);
        ASSERT_EQ (replies.size(), 1u);
        EXPECT_EQ (replies[0]->GetText (1).GetText(), row.name) << row.p1 << "," << row.p2;
    }
}

namespace
{
const char* const kRanges[] = {"Low", "Mid", "High"};
const CPNS::SelectorItem kWaves[] = {{"Sine", 10}, {"Saw", 20}, {"Square", 30}};

// An input in the gesture section with a modifier over an index list, a selector and a text parameter.
class ServedParameterInfo : public ServedDeviceInfo
{
protected:
    // Adds three lists and four parameters to the device with the gesture outputs. The lists get
    // the fixed numbers 12, 13 and 14, which the requests and the expected bytes repeat.
    void SetUp() override
    {
        ServedDeviceInfo::SetUp();
        CPNS::IInput* input = device->AddInput ("Synth", 0, kGestures);
        ASSERT_NE (input, nullptr);
        chai->CHAILock();
        CPCHAI::CIndexList* ranges = CPCHAI::CIndexList::CreateFromTexts (chai, 3, kRanges, 12);
        CPCHAI::CSelectorItemList* waves = CPCHAI::CSelectorItemList::CreateFromItems (chai, 3, kWaves, 13);
        // Each text is 60 characters long, 59 times 'a' and a letter from 'A' to 'T', so it is
        // told apart by its last character alone.
        for (int i = 0; i < 20; ++i)
            longTexts[i] = std::string (59, 'a') + (char)('A' + i);
        // The pointers stay valid because the strings are finished by now and, as an array in the
        // fixture, are not moved.
        for (int i = 0; i < 20; ++i)
            longPointers[i] = longTexts[i].c_str();
        CPCHAI::CIndexList* longList = CPCHAI::CIndexList::CreateFromTexts (chai, 20, longPointers, 14);
        chai->CHAIUnlock();
        ASSERT_TRUE (ranges != nullptr && waves != nullptr && longList != nullptr);
        CPNS::IParameter* cutoff =
            input->CreateModifierParameter ("Cutoff", 5, ranges, 100, "Hz", "lin", "c", 200, 1, 2, 3);
        ASSERT_NE (cutoff, nullptr);
        // Three different values are stored for data type 3 so that a test can tell which of them
        // a reply returns.
        EXPECT_EQ (
            cutoff->AddSupportedDataType (3, CPNS::Value (7, false), CPNS::Value (8, false), CPNS::Value (9, true)),
            0u);
        // Without an index list the parameter has 0 indexes, while "Cutoff" has one for each of
        // the three entries of list 12. The count is part of the parameter's id.
        ASSERT_NE (input->CreateSelectorParameter ("Wave", 7, nullptr, waves, 4, 5, 6), nullptr);
        ASSERT_NE (input->CreateTextParameter ("Patch", 9, nullptr, 7, 8, 9), nullptr);
        // Uses the list that is too long for one reply, and therefore needs the texts held by the
        // fixture.
        ASSERT_NE (input->CreateTextParameter ("Notes", 10, longList, 0, 0, 0), nullptr);
        // The parameters hold the selector item list; the index lists stay the application's until shutdown.
        chai->CHAILock();
        waves->Release();
        chai->CHAIUnlock();
    }

    // Always asks within the gesture section. The default 0xFFFF leaves the input open, while 0
    // limits the search to the first one.
    std::vector<std::uint8_t> AskParameter (std::uint16_t kind, const CPNS::ParameterID& parameter,
                                            std::uint16_t p1 = 0xFFFF, std::uint16_t p2 = 0)
    {
        CPG::CCPContainerMessage request;
        request.AddSM_GetDeviceInfoRequest (kAsker, device->GetDeviceID(), 0x4343, kind, p1, p2, 0, 0, kGestures,
                                            parameter, {});
        if (Ask<CPG::CCPMessage_SM_GetDeviceInfoReply> (request).size() != 1)
            return {};
        const auto items = RawItems (manager);
        return items.size() == 1 ? items[0] : std::vector<std::uint8_t>();
    }

    std::string longTexts[20];
    const char* longPointers[20] = {};
};

CPNS::ParameterID Parameter (int kind, int number, int indexes)
{
    // The numbers are set in the order in which they stand on the wire. "Cutoff" is (1, 5, 3):
    // kind 1, number 5 and 3 indexes.
    CPNS::ParameterID id;
    id.SetFromWireOrder ((std::uint16_t)kind, 0, (std::uint16_t)number, (std::uint16_t)indexes);
    return id;
}
} // namespace

TEST_F (ServedParameterInfo, parametersAreListedByKindWithTheirListsAndAttributes)
{
    // Index list 12, value A 100, value B 200, attributes 1 to 3, then the three texts.
    const auto cutoff = Bytes ({0, 0, 0x18, 0x0F, 0x7E, 0x18}) + Text ("Cutoff") +
                        Bytes ({0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x03, 0x00}) + kGesturesWire +
                        Bytes ({12, 0, 100, 0, 200, 0, 1, 0, 2, 0, 3, 0}) + Text ("Hz") + Text ("lin") + Bytes ({0}) +
                        Text ("c") + Bytes ({0});
    // No index list, the last item's position 2, attributes 4 to 6, selector item list 13.
    const auto wave = Bytes ({0, 0, 0x19, 0x01, 0x7E, 0x18}) + Text ("Wave") + Bytes ({0, 0}) +
                      Bytes ({0x02, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00}) + kGesturesWire +
                      Bytes ({0, 0, 2, 0, 4, 0, 5, 0, 6, 0, 13, 0, 0, 0});
    // The text parameter has neither kind of list, so both list numbers are 0 and just the
    // attributes 7 to 9 are filled in.
    const auto patch = Bytes ({0, 0, 0x1A, 0x01, 0x1E, 0x18}) + Text ("Patch") + Bytes ({0}) +
                       Bytes ({0x04, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00}) + kGesturesWire +
                       Bytes ({0, 0, 7, 0, 8, 0, 9, 0, 0, 0});
    struct Row
    {
        const char* what;
        std::uint16_t kind;
        CPNS::ParameterID given;
        std::uint16_t input;
        std::vector<std::uint8_t> item;
    };
    // The four kinds asked for here find the first parameter, the one after, the one before and
    // the given one itself. The parameters stand in the order modifier, selector, text, so
    // stepping forward from (2, 7, 0) gives "Patch" and back gives "Cutoff". An exact request does
    // not fall back to a neighbour: number 8 gives no item.
    const Row rows[] = {
        {"first of the section", 0x1131, {}, 0xFFFF, cutoff},
        {"after the modifier", 0x3133, Parameter (1, 5, 3), 0xFFFF, wave},
        {"after the selector", 0x3133, Parameter (2, 7, 0), 0xFFFF, patch},
        {"before the selector", 0x3132, Parameter (2, 7, 0), 0xFFFF, cutoff},
        {"none before the first", 0x3132, Parameter (1, 5, 3), 0xFFFF, kNoItem},
        {"exactly the selector of input 0", 0x2034, Parameter (2, 7, 0), 0, wave},
        {"an absent one exactly", 0x2034, Parameter (2, 8, 0), 0xFFFF, kNoItem},
        {"an input number with bit 0x8000", 0x1131, {}, 0x8000, kNoItem},
    };
    for (const Row& row : rows)
        EXPECT_EQ (Hex (AskParameter (row.kind, row.given, row.input)), Hex (row.item)) << row.what;

    CPG::CCPContainerMessage request;
    // p1 3 names the data type. The section can stay empty here because the parameter id alone
    // finds "Cutoff".
    request.AddSM_GetDeviceInfoRequest (kAsker, device->GetDeviceID(), 1, 0x2336, 3, 1, 0, 0, {}, Parameter (1, 5, 3),
                                        {});
    const auto replies = Ask<CPG::CCPMessage_SM_GetDeviceInfoReply> (request);
    ASSERT_EQ (replies.size(), 1u);
    EXPECT_EQ (replies[0]->GetDescription(), 0xF00001Eu) << "the values of supported data type 3";
    EXPECT_EQ (replies[0]->GetParameterID(), Parameter (1, 5, 3));
    // The third value given to AddSupportedDataType, so the order of the three was kept.
    EXPECT_EQ (replies[0]->GetVal3(), CPNS::Value (9, true));
}

// Asks for single entries and for whole lists, first for lists that parameters use and then for
// lists the CHAI made itself, and at the end for a list that does not fit into one reply.
TEST_F (ServedParameterInfo, listEntriesAreAnsweredOneOrAsManyAsFit)
{
    // List 12 from its second entry; all of it from the first.
    const auto mid = Bytes ({0, 0, 0x21, 0x01, 0x06, 0x00}) + Text ("Mid") + Bytes ({0, 0, 0, 12, 0, 2, 0});
    // The numbers before the texts are list 12, first entry 1 and 3 entries. Texts of odd length
    // get a zero byte after them, while "High" needs none.
    const auto ranges = Bytes ({0, 0, 0x23, 0x00, 0x06, 0x80, 12, 0, 1, 0, 3, 0}) + Text ("Low") + Bytes ({0}) +
                        Text ("Mid") + Bytes ({0}) + Text ("High");
    // Selector item list 13: entry 1 with its value 20; all items with their values as indexes.
    const auto saw =
        Bytes ({0, 0, 0x1F, 0x01, 0x0E, 0x00}) + Text ("Saw") + Bytes ({0, 0, 0, 13, 0, 1, 0, 20, 0, 0, 0});
    const auto waves = Bytes ({0, 0, 0x22, 0x00, 0x06, 0xC0, 13, 0, 0, 0, 3, 0, 10, 0, 20, 0, 30, 0, 3, 0}) +
                       Text ("Sine") + Text ("Saw") + Bytes ({0}) + Text ("Square");
    // Lists made through the CHAI are answered by their ids whether or not a parameter shows them.
    auto* chaiRanges = dynamic_cast<CPCHAI::CIndexList*> (chai->CreateIndexList (3, kRanges));
    auto* chaiWaves = dynamic_cast<CPCHAI::CSelectorItemList*> (chai->CreateSelectorItemList (3, kWaves));
    ASSERT_TRUE (chaiRanges != nullptr && chaiWaves != nullptr);
    // The expected items write the list id as one byte followed by a zero, so the cast is right as
    // long as the id is below 256.
    const auto chaiRangesId = (std::uint8_t)chaiRanges->GetListID();
    const auto chaiWavesId = (std::uint8_t)chaiWaves->GetListID();
    const auto chaiMid =
        Bytes ({0, 0, 0x21, 0x01, 0x06, 0x00}) + Text ("Mid") + Bytes ({0, 0, 0, chaiRangesId, 0, 2, 0});
    const auto chaiSaw =
        Bytes ({0, 0, 0x1F, 0x01, 0x0E, 0x00}) + Text ("Saw") + Bytes ({0, 0, 0, chaiWavesId, 0, 1, 0, 20, 0, 0, 0});
    struct Row
    {
        const char* what;
        std::uint16_t kind, p1, p2, p4;
        std::vector<std::uint8_t> item;
    };
    // An index list is named in p1 with its entry in p2, counted from 1, so entry 4 of three texts
    // gives no item. A selector item list is named in p4 with its entry in p1, counted from 0, so
    // 1 is "Saw". List 99 was not made by anybody and gives no item either.
    const Row rows[] = {
        {"one index-list text", 0x33C, 12, 2, 0, mid},
        {"every index-list text", 0x33F, 12, 1, 0, ranges},
        {"past the end of the list", 0x33F, 12, 4, 0, kNoItem},
        {"a list no parameter uses", 0x33C, 99, 1, 0, kNoItem},
        {"one selector item", 0x937, 1, 0, 13, saw},
        {"every selector item", 0x940, 0, 0, 13, waves},
        {"a text of a CHAI list no parameter uses", 0x33C, chaiRangesId, 2, 0, chaiMid},
        {"an item of a CHAI list no parameter uses", 0x937, 1, 0, chaiWavesId, chaiSaw},
    };
    for (const Row& row : rows)
    {
        CPG::CCPContainerMessage request;
        request.AddSM_GetDeviceInfoRequest (kAsker, device->GetDeviceID(), 1, row.kind, row.p1, row.p2, 0, row.p4, {},
                                            {}, {});
        ASSERT_EQ (Ask<CPG::CCPMessage_SM_GetDeviceInfoReply> (request).size(), 1u) << row.what;
        const auto items = RawItems (manager);
        ASSERT_EQ (items.size(), 1u) << row.what;
        EXPECT_EQ (Hex (items[0]), Hex (row.item)) << row.what;
    }

    // 62 bytes a text after 30 of reply: the 17th would pass 1024 bytes.
    CPG::CCPContainerMessage request;
    // Starts at the first of the 20 texts of list 14. Sixteen of them take 30 + 16 * 62 = 1022
    // bytes, and one more would make 1084.
    request.AddSM_GetDeviceInfoRequest (kAsker, device->GetDeviceID(), 1, 0x33F, 14, 1, 0, 0, {}, {}, {});
    const auto replies = Ask<CPG::CCPMessage_SM_GetDeviceInfoReply> (request);
    ASSERT_EQ (replies.size(), 1u);
    ASSERT_EQ (replies[0]->GetTextArrayCount(), 16u);
    CPNS::UTF8String last;
    // Items count from 0, so 15 is the last of the sixteen. Its text ends in 'P', which shows that
    // the list was cut at the end and not in the middle.
    ASSERT_TRUE (replies[0]->GetTextArrayItem (15, last));
    EXPECT_EQ (last.GetText(), longTexts[15]);
}

namespace
{
// The first two are played by the fixture's peer and answer. The third is not given to the peer,
// so it stays unreachable.
const CPNS::DeviceID kFirst (0x5151, 1, 1, 0);
const CPNS::DeviceID kSecond (0x5151, 2, 1, 0);
const CPNS::DeviceID kSilent (0x5151, 3, 1, 0);

// A device sending to a silent device and to two that answer, and a sub-device sending to both of them.
class ConnectedDevicesWalk : public ServedRequests
{
protected:
    void SetUp() override
    {
        ServedRequests::SetUp();
        chai->CHAILock();
        CPCHAI::COutput* a = device->CreateOutput ("A", 0);
        CPCHAI::COutput* b = device->CreateOutput ("B", 0);
        sub = dynamic_cast<CPCHAI::CBaseLocalDevice*> (device->AddSubDevice (1, 0, 0, "Sub"));
        ASSERT_TRUE (a != nullptr && b != nullptr && sub != nullptr);
        CPCHAI::COutput* c = sub->CreateOutput ("C", 0);
        ASSERT_NE (c, nullptr);
        // The order of these calls is the order the walks report. The first device is a
        // destination of both A and B, which lets the tests see that it is reported once, and the
        // sub-device has the two in reverse order.
        a->AddDestination (CPNS::Endpoint (kSilent, 0));
        a->AddDestination (CPNS::Endpoint (kFirst, 0));
        b->AddDestination (CPNS::Endpoint (kFirst, 1));
        b->AddDestination (CPNS::Endpoint (kSecond, 0));
        c->AddDestination (CPNS::Endpoint (kSecond, 2));
        c->AddDestination (CPNS::Endpoint (kFirst, 3));
        chai->CHAIUnlock();
        // A walk reports reachable devices only, so it must not start before both tables have
        // found their two.
        ASSERT_TRUE (WaitUntil (
            [&]
            {
                chai->OnProcess();
                // Taken after the pass and not around it, since the tables are read outside the
                // CHAI's own work here.
                CPG::CMACMutexLock lock (chai->GetMutex());
                return device->GetDestinationTable().CountReachable() == 2 &&
                       sub->GetDestinationTable().CountReachable() == 2;
            }));
    }

    struct Answer
    {
        // Who answered, then 1 with a connected device or 0 with an empty id for the end of the
        // walk.
        CPNS::DeviceID from;
        std::uint16_t value;
        CPNS::DeviceID connected;
        bool operator== (const Answer& o) const
        {
            return from == o.from && value == o.value && connected == o.connected;
        }
    };

    // Every 0x9209 the asker got, in order.
    std::vector<Answer> Answers()
    {
        std::vector<Answer> answers;
        ForEachReceivedMessage (
            manager,
            [&] (const CPG::CCPContainerMessage& c, const CPG::CCPMessage_Generic& m)
            {
                // The signal type carries other signals too, so its number is checked as well as
                // its class.
                const auto* s = dynamic_cast<const CPG::CCPMessage_SM_Signal*> (&m);
                if (s != nullptr && s->GetSignal() == 0x9209)
                    answers.push_back ({c.GetSource().deviceID, s->GetArgument (1), s->GetEndpoint().deviceID});
            });
        return answers;
    }
    // An empty list has not ended, and the check must come first because back() needs an element.
    bool Ended (const std::vector<Answer>& answers) { return ! answers.empty() && answers.back().value == 0; }

    // Asks and runs passes until the final answer.
    std::vector<Answer> Walk (std::uint16_t withSubDevices)
    {
        manager.ClearLog();
        CPG::CCPContainerMessage query;
        // The first argument decides whether the sub-devices are walked as well: 0 for the device
        // alone, 1 to include them.
        query.AddSM_SignalToDevice (0, kAsker, device->GetDeviceID(), 0x5208, withSubDevices, 0, 0, 0, {}, {});
        EXPECT_TRUE (script.SendContainer (query));
        std::vector<Answer> answers;
        WaitUntil (
            [&]
            {
                chai->OnProcess();
                Step (*chai, clock, 1);
                answers = Answers();
                return Ended (answers);
            });
        // When the wait runs out, the answers so far are returned and the caller's comparison with
        // the full list fails.
        return answers;
    }

    CPCHAI::CBaseLocalDevice* sub = nullptr;
    // Lists just the two devices that answer. It is built with the fixture, before SetUp adds the
    // destinations they belong to.
    CPMGR::CRemotePeer peer{script, {kFirst, kSecond}};
};
} // namespace

TEST_F (ConnectedDevicesWalk, reportsEachReachableDeviceOnceAPerDeviceAndEndsWithAZero)
{
    const CPNS::DeviceID root = device->GetDeviceID();
    const CPNS::DeviceID module = sub->GetDeviceID();
    // Taken before the walks, as the CHAI may have other tasks running. The count at the end must
    // be back at this number.
    const std::uint32_t tasks = chai->GetTaskManager().GetTaskCount();
    // The silent device before them in the table does not hide them.
    EXPECT_EQ (Walk (0), (std::vector<Answer>{{root, 1, kFirst}, {root, 1, kSecond}, {root, 0, {}}}));
    // Reporting once holds for one sending device, not for the whole walk: both devices come again
    // under the sub-device, in the order of its output. The single closing 0 comes from the root.
    EXPECT_EQ (Walk (1),
               (std::vector<Answer>{
                   {root, 1, kFirst}, {root, 1, kSecond}, {module, 1, kSecond}, {module, 1, kFirst}, {root, 0, {}}}));
    Step (*chai, clock, 60);
    EXPECT_EQ (chai->GetTaskManager().GetTaskCount(), tasks) << "the walks ended";
}

namespace
{
struct ConnectedRecorder : CPNS::IRemoteDevice_NotificationHandler,
                           CPNS::IRemoteDevice_ConnectedDevicesNotificationHandler
{
    void OnRemoteDevice_Ready (CPNS::IRemoteDevice*, bool) override { ready = true; }
    void OnRemoteDevice_ConnectedDevice (CPNS::IAsync*, bool ok, const CPNS::DeviceID&,
                                         const CPNS::Endpoint& connected) override
    {
        // The answer that is not ok carries no device and marks the end of the query.
        if (ok)
            devices.push_back (connected.deviceID);
        else
            ended = true;
    }
    bool ready = false;
    bool ended = false;
    std::vector<CPNS::DeviceID> devices;
};
} // namespace

// Asks through a proxy in the same CHAI. The recorder must see the two reachable devices and then
// the end, just as the remote asker does.
TEST_F (ConnectedDevicesWalk, theStacksOwnQueryReadsTheWalkOverTheLoopBack)
{
    ConnectedRecorder recorder;
    CPNS::IRemoteDevice* proxy = ReadyProxy (recorder, [&] { return recorder.ready; });
    ASSERT_NE (proxy, nullptr);
    ASSERT_NE (proxy->QueryConnectedDevices (0, &recorder, nullptr), nullptr);
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            chai->OnProcess();
            Step (*chai, clock, 1);
            return recorder.ended;
        }));
    EXPECT_EQ (recorder.devices, (std::vector<CPNS::DeviceID>{kFirst, kSecond}));
    proxy->Release();
}

// Runs the walk's task pass by pass and removes the sub-device after its first answer. The walk
// must not go on with a device that is gone, but still has to send the closing 0.
TEST_F (ConnectedDevicesWalk, aSubDeviceRemovedWhileTheWalkStandsAtItEndsTheWalkThere)
{
    const CPNS::DeviceID root = device->GetDeviceID();
    // Copied now because the expected answers need the id after the sub-device has been removed.
    const CPNS::DeviceID module = sub->GetDeviceID();
    manager.ClearLog();
    chai->CHAILock();
    // The task is made directly and the CHAI lock is held until the last pass, so no other pass
    // can move the walk on in between.
    ASSERT_NE (CPCHAI::CTaskProcessSIGConnectedDevices::Create (*device, kAsker, true), nullptr);
    const auto now = (std::uint32_t)clock.NowMs();
    // One answer a pass: the root's two, then the sub-device's first.
    for (std::uint32_t pass = 0; pass < 3; ++pass)
        chai->GetTaskManager().ProcessTasks (now + pass);
    EXPECT_TRUE (chai->RemoveLocalDevice (sub));
    // The pointer no longer refers to a device of the CHAI.
    sub = nullptr;
    // This pass would have reported kFirst for the sub-device. It sends the root's 0 instead.
    chai->GetTaskManager().ProcessTasks (now + 3);
    chai->CHAIUnlock();
    std::vector<Answer> answers;
    // The frames reach the manager's log some time after the passes, so the answers are waited
    // for.
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            answers = Answers();
            return Ended (answers);
        }));
    EXPECT_EQ (answers,
               (std::vector<Answer>{{root, 1, kFirst}, {root, 1, kSecond}, {module, 1, kSecond}, {root, 0, {}}}));
}

namespace
{
// Keeps the application's own setup-data kinds: takes every request (or none) and answers when told.
struct OwnSetupData : CPNS::IBaseLocalDevice_SnapshotDataHandler
{
    bool OnBaseLocalDevice_CollectSnapshotData (CPNS::IBaseLocalDevice*, std::uint16_t transactionId, std::uint16_t,
                                                std::uint32_t, std::uint32_t, std::uint16_t) override
    {
        // The id is what the application has to quote when it replies later. Returning true takes
        // the request on, and false refuses it at once.
        asked.push_back (transactionId);
        return takes;
    }
    bool OnBaseLocalDevice_RestoreSnapshotData (CPNS::IBaseLocalDevice*, std::uint16_t transactionId, std::uint16_t,
                                                std::uint32_t, std::uint32_t, std::uint16_t, bool,
                                                const std::uint8_t*) override
    {
        asked.push_back (transactionId);
        return takes;
    }
    bool takes = true;
    std::vector<std::uint16_t> asked;
};
} // namespace

// Goes through the three ways such a request can end: a reply from the application, silence until
// the time-out, and refusal. Collect and restore have their own status codes for the last two.
TEST_F (ServedRequests, theApplicationsOwnSetupDataIsAnsweredWhenItRepliesOrByTheTimeOut)
{
    OwnSetupData own;
    device->SetSnapshotDataHandler (&own);
    // The device shows this capability bit just while a handler is set, as the last check of the
    // test confirms.
    EXPECT_NE (device->GetOwnDeviceCapabilities() & 0x8000000, 0u);
    // Sends one request of kind 2 and returns as soon as the handler was asked. Both logs are
    // cleared first, so asked[0] is the id of this request.
    auto send = [&] (bool collect)
    {
        manager.ClearLog();
        own.asked.clear();
        const auto block = DisdBlock (0);
        CPG::CCPContainerMessage request;
        if (collect)
            request.AddSM_D_CollectSetupDataRequest (0, kAsker, device->GetDeviceID(), 0x81, 2, 0xABCD, 0, 512);
        else
            request.AddSM_D_RestoreSetupDataRequest (0, kAsker, device->GetDeviceID(), 0x82, 2, 0xABCD, 0,
                                                     (std::uint16_t)block.size(), true, block.data());
        EXPECT_TRUE (script.SendContainer (request));
        EXPECT_TRUE (WaitUntil (
            [&]
            {
                chai->OnProcess();
                return own.asked.size() == 1;
            }));
    };
    send (true);
    EXPECT_TRUE (Replies<CPG::CCPMessage_SM_D_CollectSetupDataReply>().empty()) << "the application answers later";
    const std::uint8_t data[] = {1, 2, 3, 4, 5};
    chai->CHAILock();
    // The id is known but belongs to a collect, so the call returns 9 and leaves the request open
    // for the right reply below.
    EXPECT_EQ (device->ReplyRestoreSnapshotData (own.asked[0], 0, 0), 9u) << "a collect is no restore";
    EXPECT_EQ (device->ReplyCollectSnapshotData (own.asked[0], 64, 5, 5, true, data), 0u);
    // The first reply used up the request, so the same id is refused from then on.
    EXPECT_EQ (device->ReplyCollectSnapshotData (own.asked[0], 64, 5, 5, true, data), 9u) << "answered once";
    chai->CHAIUnlock();
    const auto* collected = AwaitReply<CPG::CCPMessage_SM_D_CollectSetupDataReply>();
    ASSERT_NE (collected, nullptr);
    EXPECT_EQ (collected->GetStatus(), 0);
    EXPECT_EQ (collected->GetKind(), 2);
    EXPECT_EQ (collected->GetReference(), 0xABCDu);
    EXPECT_EQ (collected->GetData(), std::vector<std::uint8_t> (data, data + 5));

    // Taken and never answered: the time-out answers.
    send (true);
    // The clock moves with each round of the wait until the request times out. An unanswered
    // collect ends with status 2 and an unanswered restore with 28.
    collected = AwaitReply<CPG::CCPMessage_SM_D_CollectSetupDataReply>();
    ASSERT_NE (collected, nullptr);
    EXPECT_EQ (collected->GetStatus(), 2);
    send (false);
    const auto* restored = AwaitReply<CPG::CCPMessage_SM_D_RestoreSetupDataReply>();
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->GetStatus(), 28);

    // Refused at once.
    own.takes = false;
    // A refusal gives the same codes as a request the device cannot serve itself: 1 for a collect
    // and 7 for a restore.
    send (true);
    collected = AwaitReply<CPG::CCPMessage_SM_D_CollectSetupDataReply>();
    ASSERT_NE (collected, nullptr);
    EXPECT_EQ (collected->GetStatus(), 1);
    send (false);
    restored = AwaitReply<CPG::CCPMessage_SM_D_RestoreSetupDataReply>();
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->GetStatus(), 7);
    // The handler is a local object, so the device must let go of it before the test returns.
    device->SetSnapshotDataHandler (nullptr);
    EXPECT_EQ (device->GetOwnDeviceCapabilities() & 0x8000000, 0u);
}

// Switching the time-outs off does not leave a request open for ever. The request still ends after
// 60 seconds, with the same status 2 and a warning that names the task.
TEST_F (ServedRequests, withoutTimeOutsAnUnansweredRequestIsAnsweredAfterSixtySecondsWithAWarning)
{
    OwnSetupData own;
    device->SetSnapshotDataHandler (&own);
    chai->SetAsyncTimeouts (false);
    manager.ClearLog();
    CPG::CCPContainerMessage request;
    request.AddSM_D_CollectSetupDataRequest (0, kAsker, device->GetDeviceID(), 0x81, 2, 0xABCD, 0, 512);
    ASSERT_TRUE (script.SendContainer (request));
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            chai->OnProcess();
            return own.asked.size() == 1;
        }));
    chai->OnProcess(); // the first tick, with the clock where it stands
    // Tells whether the task for this request still exists. The lookup hands out a reference,
    // which has to be given back or it would keep the task alive; the pointer is then compared
    // with null and not used further.
    auto pending = [&]
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        CPG::CBaseTask* task = chai->GetTaskManager().FindByTransactionID (own.asked[0]);
        if (task != nullptr)
            task->ReleaseReference();
        return task != nullptr;
    };
    // A pass whether the scheduler is due or not.
    auto after = [&] (std::uint64_t ms)
    {
        // Moves the clock by the exact number of milliseconds and runs one pass, so the edge at 60
        // 000 ms can be hit precisely.
        clock.AdvanceMs (ms);
        chai->OnProcess();
    };
    after (51); // past the first-send delay: the 60 s count from here
    after (60000);
    EXPECT_TRUE (pending()) << "60 000 ms is not yet too long";

    // At 60 001 ms the limit is passed and the task is gone after this one pass.
    after (1);
    EXPECT_FALSE (pending());
    const auto* collected = AwaitReply<CPG::CCPMessage_SM_D_CollectSetupDataReply>();
    ASSERT_NE (collected, nullptr);
    EXPECT_EQ (collected->GetStatus(), 2);
    // The asker's own transaction id comes back, not the one given to the application, which the
    // warning below shows.
    EXPECT_EQ (collected->GetTransactionId(), 0x81);
    // The watchdog's "is running for" notes share the code.
    std::vector<std::string> warnings;
    ForEachReceivedMessage (manager,
                            [&] (const CPG::CCPContainerMessage&, const CPG::CCPMessage_Generic& m)
                            {
                                // The text is checked as well as the code, so the other notes with
                                // code 0x3002 are not counted.
                                if (const auto* w = dynamic_cast<const CPG::CCPMessage_HM_Warning*> (&m))
                                    if (w->GetWarningCode() == 0x3002 &&
                                        std::string (w->GetText().GetText()).find ("no Reply") != std::string::npos)
                                        warnings.push_back (w->GetText().GetText());
                            });
    // "0x", four digits and the closing zero take 7 bytes. The id has 16 bits, so it never needs
    // more digits.
    char id[8];
    std::snprintf (id, sizeof id, "0x%04x", (unsigned)own.asked[0]);
    // Exactly one, so the warning is not repeated by the passes that AwaitReply ran afterwards.
    ASSERT_EQ (warnings.size(), 1u);
    EXPECT_EQ (warnings[0], std::string ("The task CTaskProcessSMCollectSnapshotData (TID:") + id +
                                ") has no Reply for its Request after 60 seconds.");
    // Removed before the local handler goes out of scope.
    device->SetSnapshotDataHandler (nullptr);
}
