/*
 * Checks the wire form of the CHAI information message in both directions. Payloads are written
 * out as bytes, received into a message, compared field by field and framed again to see that the
 * same bytes come out. In the type word the low nibble is the information type, bits 0x10, 0x20
 * and 0x40 announce text, block A and block B, and the high byte is the kind of extra at the end.
 * A reply has to hold the parts its word announces.
 */
#include "AppMessageTestSupport.h"

#include "chordplex/core/AppCHAIInformationMessage.h"

using namespace AppMessageTest;
using CPCHAI::CAppCHAIInformationMessage;

namespace
{
class CHAIInformationMessage : public WithCore
{
};

// Machine 0x0A0B0C0D, kind 0, version 0x1206, manager 0x0019, then the type word, index 3, request 0x0042.
Bytes Header (std::uint16_t typeAndParts)
{
    // Multi-byte fields go out low byte first, so 0x0112 is stored as 0x12, 0x01.
    return {0x0D,
            0x0C,
            0x0B,
            0x0A,
            0x00,
            0x00,
            0x06,
            0x12,
            0x19,
            0x00,
            (std::uint8_t)typeAndParts,
            (std::uint8_t) (typeAndParts >> 8),
            0x03,
            0x00,
            0x42,
            0x00};
}

// Gives bytes that rise by one from first, so a shifted field shows up as a different value. The
// cast wraps after 0xFF: Counting (160, 0x90) reaches 0x00 at index 112.
Bytes Counting (std::size_t count, std::uint8_t first)
{
    Bytes bytes (count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = (std::uint8_t) (first + i);
    return bytes;
}
} // namespace

// Only the type word and the request ID are set here. The machine ID has to come from the core,
// while manager version and index stay zero.
TEST_F (CHAIInformationMessage, aRequestIsTheHeaderWithTheLocalIdentity)
{
    Ref<CAppCHAIInformationMessage> request (CAppCHAIInformationMessage::Create (core));
    ASSERT_TRUE (request);
    request->SetTypeAndParts (1);
    request->SetRequestID (0x0042);
    const Framed framed = Frame (*request.get());
    EXPECT_EQ (framed.kindByte, 0x07) << "not flow-counted";
    const std::uint32_t machine = core->GetMachineID();
    const Bytes expected = {(std::uint8_t)machine,
                            (std::uint8_t) (machine >> 8),
                            (std::uint8_t) (machine >> 16),
                            (std::uint8_t) (machine >> 24),
                            0x00,
                            0x00,
                            0x06,
                            0x12,
                            0x00,
                            0x00,
                            0x01,
                            0x00,
                            0x00,
                            0x00,
                            0x42,
                            0x00};
    EXPECT_EQ (framed.payload, expected);
}

// Framing a received message must give back the exact payload, padding and foreign machine ID
// included, so the local identity may not replace the one received.
TEST_F (CHAIInformationMessage, repliesRoundTripWithTheirPartsAndEveryShortageIsRefused)
{
    struct Case
    {
        const char* name;
        Bytes payload;
        // Shortest length still accepted. It equals the full payload except for statistics, where
        // block B may lack its tail: 248 bytes in full, 16 + 72 + 96 = 184 at least.
        std::size_t minimum;
    };
    const Case cases[] = {
        // Type 2: five text bytes padded to offset 24, then extra kind 1 (last, reserved, age 0x1234, hooks 2).
        {"registry entry",
         Concat ({Header (0x0112),
                  {0x05, 0x00, '3', '2', '7', '7', '0', 0x00},
                  {0x01, 0x00, 0x00, 0x00, 0x34, 0x12, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}}),
         36},
        {"task", Concat ({Header (0x0213), {0x02, 0x00, 'T', 'k'}, {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00}}),
         28},
        {"thread", Concat ({Header (0x0314), {0x00, 0x00, 0x00, 0x00}, {0x01, 0x00, 0x00, 0x00}, Counting (24, 1)}),
         48},
        {"name", Concat ({Header (0x0030), {0x03, 0x00, 'V', 'I', 'M', 0x00, 0x00, 0x00}, Counting (72, 0x20)}), 96},
        {"statistics", Concat ({Header (0x0061), Counting (72, 0x40), Counting (160, 0x90)}),
         16 + 72 + CAppCHAIInformationMessage::kBlockBRequired},
        {"reset", Header (0x0005), 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        Ref<CAppCHAIInformationMessage> received = Receive<CAppCHAIInformationMessage> (core, c.payload);
        ASSERT_TRUE (received);
        EXPECT_EQ (received->GetMachineID(), 0x0A0B0C0Du);
        EXPECT_EQ (received->GetVNMVersion(), 0x0019);
        EXPECT_EQ (received->GetIndex(), 3);
        EXPECT_EQ (received->GetRequestID(), 0x0042);
        const Framed framed = Frame (*received.get());
        EXPECT_EQ (framed.payload, c.payload);
        EXPECT_EQ (framed.reportedSize, c.payload.size());
        ExpectCutsRefusedBelow<CAppCHAIInformationMessage> (core, c.payload, c.minimum);
    }
}

// 0x0112 splits into type 2, text (0x0010) and extra kind 1. The length prefix of 5 keeps the
// padding byte out of the text.
TEST_F (CHAIInformationMessage, partsAreReadIntoTheirFields)
{
    const Bytes payload = Concat ({Header (0x0112),
                                   {0x05, 0x00, 'h', 'e', 'l', 'l', 'o', 0x00},
                                   {0x01, 0x00, 0x00, 0x00, 0x34, 0x12, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}});
    Ref<CAppCHAIInformationMessage> m = Receive<CAppCHAIInformationMessage> (core, payload);
    ASSERT_TRUE (m);
    EXPECT_TRUE (m->IsReply());
    EXPECT_EQ (m->GetInformationType(), 2);
    EXPECT_EQ (m->GetExtraKind(), 1);
    EXPECT_EQ (m->GetText(), "hello");
    EXPECT_EQ (m->GetExtra().lastEntry, 1);
    EXPECT_EQ (m->GetExtra().age, 0x1234u);
    EXPECT_EQ (m->GetExtra().hookCounter, 2u);
}

// Block B is accepted from 96 bytes on, and its tail counts as a whole: even with 159 of 160
// bytes, statistics 12 to 19 read zero. The source bytes run from 1 to 160, so no zero can come
// from the payload itself.
TEST_F (CHAIInformationMessage, blockBWithItsTailMissingReadsTheMissingStatisticsAsZero)
{
    const Bytes whole = Concat ({Header (0x0040), Counting (160, 1)});
    for (std::size_t blockBytes : {96u, 100u, 159u})
    {
        Ref<CAppCHAIInformationMessage> m = Receive<CAppCHAIInformationMessage> (core, Prefix (whole, 16 + blockBytes));
        ASSERT_TRUE (m) << blockBytes;
        EXPECT_NE (m->GetBlockB().statistics[11], 0u) << blockBytes;
        for (int i = 12; i < 20; ++i)
            EXPECT_EQ (m->GetBlockB().statistics[i], 0u) << blockBytes << " statistic " << i;
    }
    EXPECT_FALSE (Receive<CAppCHAIInformationMessage> (core, Prefix (whole, 16 + 95)));
}

// Block A has no shorter form: it takes 72 bytes, so a payload of 16 + 40 = 56 is refused.
TEST_F (CHAIInformationMessage, aShortBlockAIsRefusedNotReadPast)
{
    // Older managers send 40 bytes of block A.
    EXPECT_FALSE (Receive<CAppCHAIInformationMessage> (core, Concat ({Header (0x0020), Counting (40, 1)})));
}

// The size follows the type word, not what has been set: under 0x0061 the text set before adds
// nothing.
TEST_F (CHAIInformationMessage, aBuiltReplyReportsTheSizeOfItsParts)
{
    Ref<CAppCHAIInformationMessage> reply (CAppCHAIInformationMessage::Create (core));
    reply->SetTypeAndParts (0x0112);
    reply->SetText ("12345");
    // 16 header bytes, 2 for the length and 5 of text make 23, padded to 24; extra kind 1 adds 12.
    EXPECT_EQ (Frame (*reply.get()).payload.size(), 36u);
    reply->SetTypeAndParts (0x0061);
    EXPECT_EQ (Frame (*reply.get()).payload.size(), 16u + 72 + 160);
    reply->SetTypeAndParts (0x0314);
    reply->SetText ("CHAI Thread");
    EXPECT_EQ (Frame (*reply.get()).payload.size(), 16u + 16 + 28) << "18 + 11 rounds up to 32";
}
