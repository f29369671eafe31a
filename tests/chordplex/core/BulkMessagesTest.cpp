/*
 * Pins the byte layout and the size limits of the sysex and data transfer messages. Each layout
 * test fills a message, frames it through a container, compares the payload byte for byte, then
 * feeds the same bytes back through Receive and tries each shorter cut. The other tests work at
 * the edges: 255 bytes for a sysex block, 1024 for the transfer buffer, and reads that run past
 * the block.
 */
#include "AppMessageTestSupport.h"

#include "chordplex/core/AppDataTransferMessage.h"
#include "chordplex/core/AppMIDISysex.h"

using namespace AppMessageTest;
using CPCHAI::CAppDataTransferMessage;
using CPCHAI::CAppMIDISysex;

namespace
{
class BulkMessages : public WithCore
{
};
} // namespace

TEST_F (BulkMessages, sysexBytesRoundTripAndCutsFollowTheLayout)
{
    struct Case
    {
        const char* name;
        std::uint8_t last;
        Bytes data;
        Bytes payload;
    };
    // A payload is the last-block flag, a size byte and the data, so three data bytes give 01 03
    // F0 01 F7. The 255-byte row is the largest that the size byte can announce.
    const Case cases[] = {
        {"empty", 0, {}, {0x00, 0x00}},
        {"last block", 1, {0xF0, 0x01, 0xF7}, {0x01, 0x03, 0xF0, 0x01, 0xF7}},
        {"full block", 0, Bytes (255, 0x11), Concat ({{0x00, 0xFF}, Bytes (255, 0x11)})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        Ref<CAppMIDISysex> built (CAppMIDISysex::Create (core));
        ASSERT_EQ (built->SetBlock (c.last, (std::uint32_t)c.data.size(), c.data.data()), 0u);
        EXPECT_EQ (Frame (*built.get()).payload, c.payload);

        Ref<CAppMIDISysex> received = Receive<CAppMIDISysex> (core, c.payload, false, true);
        ASSERT_TRUE (received);
        EXPECT_EQ (received->IsLastBlock(), c.last != 0);
        EXPECT_EQ (Bytes (received->GetData(), received->GetData() + received->GetDataSize()), c.data);
        EXPECT_EQ (received->GetReceivedSize(), c.payload.size());
        // With the whole size as minimum, each shorter cut must be refused: for the empty block,
        // lengths 0 and 1 fail and 2 is taken.
        ExpectCutsRefusedBelow<CAppMIDISysex> (core, c.payload, c.payload.size());
    }
}

TEST_F (BulkMessages, sysexBlockOverTheSizeByteIsRefusedAndTheBlockKept)
{
    Ref<CAppMIDISysex> m (CAppMIDISysex::Create (core));
    const Bytes kept = {0xF0, 0x7E};
    const Bytes tooLong (256, 0x22);
    ASSERT_EQ (m->SetBlock (1, 2, kept.data()), 0u);
    EXPECT_EQ (m->SetBlock (0, 256, tooLong.data()), 11u);
    // A null pointer is refused here because the size is 3; the block set first must survive both
    // refusals.
    EXPECT_EQ (m->SetBlock (0, 3, nullptr), 6u);
    EXPECT_EQ (Frame (*m.get()).payload, (Bytes{0x01, 0x02, 0xF0, 0x7E}));
}

TEST_F (BulkMessages, dataTransferBytesRoundTripAndCutsFollowTheLayout)
{
    Ref<CAppDataTransferMessage> built (CAppDataTransferMessage::Create (core));
    const Bytes data = {0xAA, 0xBB, 0xCC};
    built->SetNumber (0x0102);
    ASSERT_EQ (built->WriteSendBuffer (0, 3, data.data()), 0u);
    // Both words go low byte first: number 0x0102 becomes 02 01 and length 3 becomes 03 00.
    const Bytes payload = {0x02, 0x01, 0x03, 0x00, 0xAA, 0xBB, 0xCC};
    EXPECT_EQ (Frame (*built.get()).payload, payload);

    Ref<CAppDataTransferMessage> received = Receive<CAppDataTransferMessage> (core, payload, false, true);
    ASSERT_TRUE (received);
    EXPECT_EQ (received->GetNumber(), 0x0102);
    EXPECT_EQ (received->GetReceiveBufferLength(), 3);
    EXPECT_EQ (received->GetReceivedSize(), 7);
    EXPECT_EQ (Frame (*received.get()).payload, payload);
    ExpectCutsRefusedBelow<CAppDataTransferMessage> (core, payload, payload.size());

    EXPECT_EQ (Frame (*Ref<CAppDataTransferMessage> (CAppDataTransferMessage::Create (core)).get()).payload,
               (Bytes{0, 0, 0, 0}))
        << "an empty block is the two words";
}

TEST_F (BulkMessages, aReceivedBlockOverTheBufferIsDropped)
{
    Bytes payload = Concat ({{0x01, 0x00, 0x01, 0x04}, Bytes (1025, 0x33)}); // announces 1025 bytes, holds them
    EXPECT_FALSE (Receive<CAppDataTransferMessage> (core, payload));
    // The length word drops from 0x0401 to 0x0400. The vector still holds 1025 data bytes, so one
    // byte left over after the block does not cause a refusal.
    payload[2] = 0x00; // 1024
    EXPECT_TRUE (Receive<CAppDataTransferMessage> (core, payload));
}

TEST_F (BulkMessages, writesPastTheSendBufferAreRefusedAndTheLengthIsTheFurthestEnd)
{
    const Bytes block (300, 0x44);
    Ref<CAppDataTransferMessage> m (CAppDataTransferMessage::Create (core));
    EXPECT_EQ (m->GetSendBufferLength(), 1024u);
    EXPECT_EQ (m->WriteSendBuffer (1000, 25, block.data()), 11u);
    // In 32 bits 0xFFFFFFFF + 2 is 1, which would pass a plain check of the end against 1024.
    EXPECT_EQ (m->WriteSendBuffer (0xFFFFFFFFu, 2, block.data()), 11u) << "the end does not wrap";
    EXPECT_EQ (m->GetReceiveBufferLength(), 0) << "a refused write changes nothing";
    EXPECT_EQ (m->WriteSendBuffer (0, 200, block.data()), 0u);
    // This write ends at 110, inside the 200 bytes already written, so the length must not shrink.
    EXPECT_EQ (m->WriteSendBuffer (100, 10, block.data()), 0u);
    EXPECT_EQ (m->GetReceiveBufferLength(), 200);
    EXPECT_EQ (m->WriteSendBuffer (1000, 24, block.data()), 0u);
    EXPECT_EQ (m->GetReceiveBufferLength(), 1024);
}

TEST_F (BulkMessages, readsStopAtTheBlockLength)
{
    Bytes payload = Concat ({{0x00, 0x00, 200, 0x00}, Bytes (200, 0)});
    for (int i = 0; i < 200; ++i)
        payload[4 + i] = (std::uint8_t)i;
    Ref<CAppDataTransferMessage> m = Receive<CAppDataTransferMessage> (core, payload);
    ASSERT_TRUE (m);
    std::uint8_t buffer[100] = {};
    // Only 200 - 150 = 50 of the 100 bytes asked for exist; byte i holds the value i, so the copy
    // runs from 150 to 199.
    EXPECT_EQ (m->ReadReceiveBuffer (150, 100, buffer), 50);
    EXPECT_EQ (buffer[0], 150);
    EXPECT_EQ (buffer[49], 199);
    EXPECT_EQ (m->ReadReceiveBuffer (200, 10, buffer), 0);
    EXPECT_EQ (m->ReadReceiveBuffer (0, 10, nullptr), 0);
}
