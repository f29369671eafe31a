/*
 * Checks the byte layout of a container in both directions and the limits on its size.
 * Hand-written byte vectors are compared with what SerializeToBlob produces, then attached, read
 * and written again, cut short at each length, and joined by malformed variants. Reading takes two
 * steps that must run in order: AttachBlob parses the header, and DeserializeMessages then creates
 * the message objects. The later tests build containers close to the limit of 1420 bytes and
 * follow blobs through changes, forwarding and reference counting.
 */
#include "WireTestSupport.h"

#include "chordplex/runtime/CPMessage_APP_Generic.h"
#include "chordplex/runtime/CPMessages_LM.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace CPG;
using namespace wiretest;
using CPNS::DeviceID;
using CPNS::Endpoint;

namespace
{
// An application message whose whole size is `size` (at least 8).
CCPMessage_APP_Generic* App (std::uint32_t size, std::uint8_t kind = 1)
{
    // The kind fills the low byte of the code, so App (13, 5) gets 0x10003705. The caller owns the
    // new message until AddMessage accepts it.
    auto* message = new CCPMessage_APP_Generic (0x10003700u | kind);
    // The 8 bytes are the code (4), the size (2) and the payload length (2). A size below 8 would
    // wrap in the cast: 7 would ask for a payload of 65535 bytes.
    message->SetPayloadLength ((std::uint16_t) (size - 8));
    // The value depends on the position, so a payload that was shifted or cut would not compare
    // equal. Index 21 holds 21 * 7 + 1 = 148.
    for (std::uint16_t i = 0; i < message->GetPayloadLength(); ++i)
        message->GetWritablePayload()[i] = (std::uint8_t) (i * 7 + 1);
    return message;
}

// Attaches a heap copy of exactly these bytes, as the link hands them over.
bool Attach (CCPContainerMessage& container, const Bytes& bytes)
{
    return container.AttachBlob (MakeBlob (bytes));
}

// Hand-written containers. `essential` is where the last message ends: only
// its trailing padding may be missing.
struct Vector
{
    const char* name;
    Bytes bytes;
    // In the fitness reply the message ends at byte 55 while the vector has 56 bytes. Cutting off
    // the last one still leaves a readable container, so the truncation test has to stop at this
    // value and not at bytes.size().
    std::size_t essential;
};

const Vector& EmptyNcm()
{
    // The smallest layout: 2 bytes, the header word in little-endian order and a 4-byte message
    // count. This header word carries no groups, source or destination lists. The static is built
    // on first use and lives on, so references and pointers to it stay valid.
    static const Vector v{"0x10D0, empty", Hex ("00 01 d0 10  00 00 00 00"), 8};
    return v;
}

const Vector& EmptyLm()
{
    // Adds a 12-byte source and two 2-byte list counts, recording destinations first, in front of
    // the message count: 4 + 12 + 2 + 2 + 4 = 24.
    static const Vector v{"0x4248, empty",
                          Hex ("00 01 48 42  00 00 00 00 00 00 00 00 00 00 00 00  00 00  00 00  00 00 00 00"), 24};
    return v;
}

const Vector& ServiceOneDestination()
{
    // The groups follow the header word and precede the source. An endpoint is written as 2, 2, 4,
    // 2 and 2 bytes, so the third number 0x00030004 appears as 04 00 03 00.
    static const Vector v{"0x23C4, groups, source, one destination",
                          Hex ("00 01 c4 23  05 00 00 00"
                               "01 00 02 00 04 00 03 00 00 00 07 00"
                               "00 00"
                               "01 00  10 00 20 00 03 00 00 00 01 00 00 00"
                               "00 00 00 00"),
                          40};
    return v;
}

const Vector& LmReplyWithMessage()
{
    // The message size 0x13 is 19: code 4, size 2, the 0x1234 as 34 12, a 10-byte device and one
    // byte 0x2a. It starts at 36 and ends at 55, followed by one byte of padding.
    static const Vector v{"0x4244, fitness reply",
                          Hex ("00 01 44 42  00 00 00 00 00 00 00 00 00 00 00 00"
                               "00 00  01 00  11 00 22 00 33 00 00 00 00 00 00 00"
                               "01 00 00 00"
                               "f5 42 02 10 13 00  34 12  11 00 22 00 33 00 00 00 00 00  2a  00"),
                          55};
    return v;
}

const Vector& OutputWithTime()
{
    // The time block lies between the destinations and the message count. Its options word is 2
    // for system time alone, so the 8 time bytes follow at once with no song position before them.
    static const Vector v{"0x37A4, system time, application message",
                          Hex ("00 01 a4 37  01 00 00 00"
                               "01 00 02 00 03 00 00 00 00 00 05 00"
                               "00 00  01 00  0a 00 0b 00 0c 00 00 00 00 00 02 00"
                               "02 00 00 00  88 77 66 55 44 33 22 11"
                               "01 00 00 00"
                               "01 37 00 10 0a 00 02 00 ab cd  00 00"),
                          62};
    return v;
}

const Vector& LmTwoMessages()
{
    // No destination lists here, so the count is at 16 and the first message at 20. That one is 7
    // bytes long and padded to 28. The second ends at 35 without its padding, which a reader must
    // accept.
    static const Vector v{"0x42D8, two one-byte messages",
                          Hex ("00 01 d8 42  00 00 00 00 00 00 00 00 00 00 00 00"
                               "02 00 00 00"
                               "30 42 00 10 07 00 01  00"
                               "f6 42 00 10 07 00 09"),
                          35};
    return v;
}

const std::vector<const Vector*>& AllVectors()
{
    // Holds pointers to the function-local statics, which exist for the rest of the program, so
    // nothing is copied and the loops can use them freely.
    static const std::vector<const Vector*> all{&EmptyNcm(),           &EmptyLm(),        &ServiceOneDestination(),
                                                &LmReplyWithMessage(), &OutputWithTime(), &LmTwoMessages()};
    return all;
}
} // namespace

// Uses one container throughout, with Clear between the cases, so it also shows that nothing but
// the source survives from one case to the next.
TEST (ContainerMessage, serialisesTheHandWrittenVectors)
{
    CCPContainerMessage c;

    c.SetHeaderWord (0x10D0);
    EXPECT_EQ (c.GetConsolidatedSize(), 8u);
    EXPECT_EQ (BlobBytes (c.SerializeToBlob()), EmptyNcm().bytes);

    c.Clear();
    c.SetHeaderWord (0x4248);
    EXPECT_EQ (BlobBytes (c.SerializeToBlob()), EmptyLm().bytes);

    c.Clear();
    c.SetHeaderWord (0x23C4);
    c.SetCHAIGroups (5);
    c.SetSource (Endpoint (1, 2, 0x00030004, 0, 7));
    EXPECT_EQ (c.AddSingleTarget (Endpoint (0x10, 0x20, 3, 1, 0)), 0u);
    // 4 for the start, 4 groups, 12 source, 2 for the recording count, 2 plus 12 for the
    // destination and 4 for the message count make 40.
    EXPECT_EQ (c.GetConsolidatedSize(), 40u);
    EXPECT_EQ (BlobBytes (c.SerializeToBlob()), ServiceOneDestination().bytes);

    c.Clear();
    // Clear keeps the source, and the previous case had set one. Without this line the 12 zero
    // bytes that the vector expects would hold the old endpoint.
    c.SetSource (Endpoint());
    // No header word is set here because the factory sets 0x4244 and the target itself. The value
    // 42 is the byte 0x2a in the vector.
    ASSERT_NE (c.AddLM_VNMTray_GetFitnessReply (0x1234, DeviceID (0x11, 0x22, 0x33, 0), 42), nullptr);
    EXPECT_EQ (BlobBytes (c.SerializeToBlob()), LmReplyWithMessage().bytes);

    c.Clear();
    c.SetHeaderWord (0x3784);
    c.SetCHAIGroups (1);
    c.SetSource (Endpoint (1, 2, 3, 0, 5));
    c.AddSingleTarget (Endpoint (10, 11, 12, 0, 2));
    EXPECT_EQ (c.SetTimeStampSystemTime (0x1122334455667788ull), 0u);
    // Setting a time changes the header word from 0x3784 to 0x37A4: the bit 0x20 announces the
    // time block to the reader.
    EXPECT_EQ (c.GetHeaderWord(), 0x37A4);
    auto* app = App (10);
    // The two payload bytes are overwritten before the message is added, replacing the pattern
    // from App with the ab cd of the vector.
    app->GetWritablePayload()[0] = 0xAB;
    app->GetWritablePayload()[1] = 0xCD;
    EXPECT_EQ (c.AddMessage (app), 0u);
    EXPECT_EQ (BlobBytes (c.SerializeToBlob()), OutputWithTime().bytes);

    // A 7-byte message takes 8: the next one starts on the grid.
    c.Clear();
    c.SetSource (Endpoint());
    c.SetHeaderWord (0x42D8);
    ASSERT_EQ (c.AddMessage (new CCPMessage_LM_TransportFlowControl (1)), 0u);
    ASSERT_EQ (c.AddMessage (new CCPMessage_LM_SetFitness (9)), 0u);
    // 20 bytes before the messages, then 8 for each of them. The writer pads the last message too,
    // which gives 36 where the vector has 35.
    EXPECT_EQ (c.GetConsolidatedSize(), 36u);
    Bytes expected = LmTwoMessages().bytes;
    // Supplies the padding byte the vector leaves out, so that the comparison covers the full
    // output of the writer.
    expected.push_back (0);
    EXPECT_EQ (BlobBytes (c.SerializeToBlob()), expected);
}

TEST (ContainerMessage, parsesTheVectorsBackAndWritesThemAgain)
{
    for (const Vector* v : AllVectors())
    {
        SCOPED_TRACE (v->name);
        CCPContainerMessage c;
        ASSERT_TRUE (Attach (c, v->bytes));
        ASSERT_TRUE (c.DeserializeMessages());
        // The left side counts the objects created and the right side is the number taken from the
        // header. They agree only when all announced messages were read.
        EXPECT_EQ (c.GetMessages().GetCount(), c.GetMessageCount());
        Bytes padded = v->bytes;
        // Rounds up to a multiple of four: 35 becomes (35 + 3) & ~3 = 36, while 56 and 64 stay as
        // they are. A container written again always gets the padding that its input may have
        // lacked.
        padded.resize ((padded.size() + 3) & ~(std::size_t)3, 0);
        EXPECT_EQ (BlobBytes (c.SerializeToBlob()), padded);
    }

    CCPContainerMessage c;
    ASSERT_TRUE (Attach (c, OutputWithTime().bytes));
    EXPECT_EQ (c.GetHeaderWord(), 0x37A4);
    EXPECT_EQ (c.GetCHAIGroups(), 1u);
    EXPECT_EQ (c.GetSource(), Endpoint (1, 2, 3, 0, 5));
    EXPECT_EQ (c.GetRecordingDestinations().GetCount(), 0);
    ASSERT_EQ (c.GetDestinations().GetCount(), 1);
    EXPECT_EQ (c.GetDestinations()[0], Endpoint (10, 11, 12, 0, 2));
    EXPECT_TRUE (c.GetDestinations().ContainsDeviceID (DeviceID (10, 11, 12, 0)));
    EXPECT_EQ (c.GetTimeOptions(), CCPContainerMessage::systemTimePresent);
    EXPECT_EQ (c.GetSystemTime(), 0x1122334455667788ull);
    ASSERT_TRUE (c.DeserializeMessages());
    // The object type is chosen from the code in the bytes, here 0x10003701, so the cast succeeds
    // only if the reader created an application message.
    auto* app = dynamic_cast<CCPMessage_APP_Generic*> (c.GetMessages().GetFirst());
    ASSERT_NE (app, nullptr);
    EXPECT_EQ (app->GetCode(), 0x10003701u);
    ASSERT_EQ (app->GetPayloadLength(), 2);
    EXPECT_EQ (app->GetPayload()[0], 0xAB);
    EXPECT_EQ (app->GetPayload()[1], 0xCD);
    // Null for a message that was read, so code that wants to change a payload has to build a
    // message of its own.
    EXPECT_EQ (app->GetWritablePayload(), nullptr) << "a received payload is not copied";

    // Without a source part, the source is not left over from the previous blob.
    ASSERT_TRUE (Attach (c, EmptyNcm().bytes));
    EXPECT_TRUE (c.GetSource().IsNull());

    // The iterator sees the raw messages without creating them.
    ASSERT_TRUE (Attach (c, LmTwoMessages().bytes));
    // Needs just the attached blob: DeserializeMessages has not been called for it. Positions are
    // counted from the start of the blob.
    CCPContainerMessage::MessageIterator it (c);
    ASSERT_TRUE (it.IsValid());
    EXPECT_EQ (it.GetCode(), 0x10004230u);
    EXPECT_EQ (it.GetPosition(), 20u);
    it.Next();
    ASSERT_TRUE (it.IsValid());
    EXPECT_EQ (it.GetCode(), 0x100042F6u);
    // The first message starts at 20 and is 7 bytes long. The iterator rounds its end from 27 up
    // to 28, whereas GetSize below reports 7 without the padding.
    EXPECT_EQ (it.GetPosition(), 28u);
    EXPECT_EQ (it.GetSize(), 7);
    it.Next();
    EXPECT_FALSE (it.IsValid());
}

// Cuts each vector at 0 up to essential - 1 bytes. Whichever step notices the missing bytes, the
// two together must not report success.
TEST (ContainerMessage, everyTruncationOfEveryVectorFails)
{
    for (const Vector* v : AllVectors())
        for (std::size_t length = 0; length < v->essential; ++length)
        {
            CCPContainerMessage c;
            // The && keeps DeserializeMessages from running on a container whose header was
            // refused. The copy made by Attach has exactly the shortened length, with no further
            // vector bytes behind it.
            const bool parsed = Attach (c, Bytes (v->bytes.begin(), v->bytes.begin() + (std::ptrdiff_t)length)) &&
                                c.DeserializeMessages();
            EXPECT_FALSE (parsed) << v->name << " cut to " << length;
        }
}

// Each row is broken in one place, and headerParses records which step has to notice it: false for
// AttachBlob, true for DeserializeMessages.
TEST (ContainerMessage, malformedContainersAreRefused)
{
    // The start of a container up to the source, 16 bytes. lmEmptyLists adds both list counts, so
    // the rows built on it begin with the message count at 20.
    const std::string lmSource = "00 01 48 42  01 00 02 00 03 00 00 00 00 00 00 00";
    const std::string lmEmptyLists = lmSource + "00 00  00 00";
    const std::string reply = "f5 42 02 10 13 00  34 12  11 00 22 00 33 00 00 00 00 00  2a  00";
    // In the time row, options 3 announce a song position and a system time, 12 bytes, but 8
    // follow. Size 5 is less than the 6 bytes that code and size take themselves. Size 9 is one
    // more than the 8 bytes present. The row with 0x12 gives a fitness reply 18 bytes where it
    // needs 19, although more bytes follow in the blob.
    const struct
    {
        const char* fault;
        Bytes bytes;
        bool headerParses;
    } rows[] = {
        {"three bytes", Hex ("00 01 d0"), false},
        {"groups cut off", Hex ("00 01 c4 23  05 00"), false},
        {"source cut off", Hex ("00 01 48 42  01 00 02 00 03"), false},
        {"65535 recording destinations", Hex (lmSource + "ff ff  00 00  00 00 00 00"), false},
        {"65535 destinations", Hex (lmSource + "00 00  ff ff  00 00 00 00"), false},
        {"recording count promises two, one present",
         Hex (lmSource + "02 00  01 00 02 00 03 00 00 00 00 00 00 00  00 00  00 00 00 00"), false},
        {"time block past the end",
         Hex ("00 01 a4 37  00 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00  00 00 00 00  03 00 00 00  01 00 00 00 00 "
              "00 00 00"),
         false},
        {"no message count", Hex (lmEmptyLists), false},
        {"message size 0", Hex (lmEmptyLists + "01 00 00 00  f6 42 00 10 00 00 01 00"), true},
        {"message size 5", Hex (lmEmptyLists + "01 00 00 00  f6 42 00 10 05 00 01 00"), true},
        {"message size past the end", Hex (lmEmptyLists + "01 00 00 00  f6 42 00 10 09 00 01 00"), true},
        {"reader needs more than the size",
         Hex (lmEmptyLists +
              "01 00 00 00  f5 42 02 10 12 00  34 12  11 00 22 00 33 00 00 00 00 00  2a 00  00 00 00 00"),
         true},
        {"count larger than the messages", Hex (lmEmptyLists + "02 00 00 00" + reply), true},
        {"unknown class", Hex (lmEmptyLists + "01 00 00 00  01 99 00 10 08 00 00 00"), true},
        {"unknown kind", Hex (lmEmptyLists + "01 00 00 00  99 42 00 10 08 00 00 00"), true},
        {"request/reply code with neither bit",
         Hex (lmEmptyLists + "01 00 00 00  20 42 00 10 12 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"), true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.fault);
        CCPContainerMessage c;
        const bool attached = Attach (c, row.bytes);
        EXPECT_EQ (attached, row.headerParses);
        if (! attached)
        {
            EXPECT_EQ (c.GetHeaderWord(), 0) << "a failed parse leaves the container cleared";
            // There are no messages to read after a refused header, so the checks below apply to
            // the rows that attach.
            continue;
        }
        EXPECT_FALSE (c.DeserializeMessages());
        // Calling again must not succeed by continuing behind the bad message or by finding the
        // part that was read earlier.
        EXPECT_FALSE (c.DeserializeMessages()) << "a failed read stays failed";
    }
}

TEST (ContainerMessage, readingStopsAtAnUnknownCodeKeepingWhatWasRead)
{
    // Three messages are announced. The middle one has a valid size of 8 but the unknown code
    // 0x10005501, so a reader could step over it to the valid third one. It must not.
    const Bytes bytes = Hex ("00 01 48 42  00 00 00 00 00 00 00 00 00 00 00 00  00 00  00 00  03 00 00 00"
                             "f6 42 00 10 07 00 01  00"
                             "01 55 00 10 08 00 00 00"
                             "f6 42 00 10 07 00 02  00");
    CCPContainerMessage c;
    ASSERT_TRUE (Attach (c, bytes));
    EXPECT_FALSE (c.DeserializeMessages());
    // A caller that ignores the false result would still find the first message here, so the list
    // alone does not tell whether reading was complete.
    ASSERT_EQ (c.GetMessages().GetCount(), 1u);
    EXPECT_EQ (c.GetMessages().GetFirst()->GetCode(), CCPMessage_LM_SetFitness::messageCode);
}

TEST (ContainerMessage, messagesAreMeasuredAgainstTheLimit)
{
    // 8 bytes of header and a 1392-byte message make 1400.
    CCPContainerMessage c;
    c.SetHeaderWord (0x10D0);
    // App (1392) counts its own 8 leading bytes, so the total is 8 + 1392 = 1400 and no padding is
    // needed.
    ASSERT_EQ (c.AddMessage (App (1392)), 0u);
    ASSERT_EQ (c.GetConsolidatedSize(), 1400u);

    // Held in a unique_ptr because the refusal leaves it with the test. The messages that are
    // accepted go in as raw pointers, since the container takes those over.
    std::unique_ptr<CCPMessage_APP_Generic> twenty (App (20));
    EXPECT_EQ (c.AddMessage (twenty.get()), 255u) << "a refused message stays the caller's";
    // The check uses the end without padding and must stay below 1420: 1400 + 20 is refused, 1400
    // + 19 = 1419 is accepted. Padding then brings the reported size to 1420.
    ASSERT_EQ (c.AddMessage (App (19)), 0u);
    EXPECT_EQ (c.GetConsolidatedSize(), 1420u);
    EXPECT_EQ (BlobBytes (c.SerializeToBlob()).size(), 1420u);

    // Texts are measured in 32 bits: a huge message is refused, never wrapped.
    CCPContainerMessage empty;
    empty.SetHeaderWord (0x10D0);
    // With the 8 header bytes the total is 65543. Kept in 16 bits that would become 7 and look
    // small enough to fit.
    std::unique_ptr<CCPMessage_APP_Generic> huge (App (0xFFFF));
    EXPECT_EQ (empty.AddMessage (huge.get()), 255u);

    CCPContainerMessage noHeader;
    std::unique_ptr<CCPMessage_APP_Generic> small (App (12));
    // 2 is the result for a missing header word, and 255 above is the one for a lack of room. The
    // time stamps below need a header word too.
    EXPECT_EQ (noHeader.AddMessage (small.get()), 2u);
    EXPECT_EQ (noHeader.SetTimeStampSongPosition (1), 2u);
    EXPECT_EQ (noHeader.SetTimeStampFlag (true), 2u);
}

// Separates the refusals by their results: 2 without a header word, 5 when the header word does
// not take that list, and 255 when there is no room in the blob or in the reservation.
TEST (ContainerMessage, destinationReservationsFollowTheHeaderWordAndTheLimit)
{
    CCPContainerMessage c;
    EXPECT_EQ (c.InitializeDestinations (1), 2u);
    c.SetHeaderWord (0x42C8);
    EXPECT_EQ (c.InitializeDestinations (1), 5u);
    c.SetHeaderWord (0x2354);
    EXPECT_EQ (c.InitializeRecordingDestinations (1), 5u);

    c.SetHeaderWord (0x4244);
    // Reserves two places and AddDestination uses them up. The third call fails although the
    // container is far from the size limit, so the count given here is binding.
    EXPECT_EQ (c.InitializeDestinations (2), 0u);
    EXPECT_EQ (c.AddDestination (Endpoint (1, 1, 1, 0, 1)), 0u);
    EXPECT_EQ (c.AddDestination (Endpoint (1, 1, 1, 0, 2)), 0u);
    EXPECT_EQ (c.AddDestination (Endpoint (1, 1, 1, 0, 3)), 255u) << "reserved room exhausted";

    // 24 + 1384 = 1408: one more endpoint would reach 1420.
    CCPContainerMessage nearlyFull;
    nearlyFull.SetHeaderWord (0x4244);
    ASSERT_EQ (nearlyFull.AddMessage (App (1384)), 0u);
    // One endpoint takes 12 bytes, and 1408 + 12 = 1420 is no longer below the limit, so even a
    // reservation for one is refused.
    ASSERT_EQ (nearlyFull.GetConsolidatedSize(), 1408u);
    EXPECT_EQ (nearlyFull.InitializeDestinations (1), 255u);
    nearlyFull.SetHeaderWord (0x42C8);
    EXPECT_EQ (nearlyFull.InitializeDestinations (1), 255u) << "the limit comes before the header word";

    // Room reserved early cannot be filled past the limit once messages are in.
    CCPContainerMessage late;
    late.SetHeaderWord (0x4244);
    ASSERT_EQ (late.InitializeDestinations (2), 0u);
    ASSERT_EQ (late.AddDestination (Endpoint (1, 1, 1, 0, 1)), 0u);
    ASSERT_EQ (late.AddMessage (App (1376)), 0u);
    // 24 + 12 + 1376 = 1412. The reserved but unused second place is not part of the size, which
    // is why AddDestination has to measure again: 1412 + 12 = 1424.
    ASSERT_EQ (late.GetConsolidatedSize(), 1412u);
    EXPECT_EQ (late.AddDestination (Endpoint (1, 1, 1, 0, 2)), 255u);
    EXPECT_EQ (late.GetDestinations().GetCount(), 1);

    // The same for a time block.
    CCPContainerMessage timed;
    timed.SetHeaderWord (0x3784);
    ASSERT_EQ (timed.AddMessage (App (1388)), 0u);
    ASSERT_EQ (timed.GetConsolidatedSize(), 1416u);
    // The block would need 4 bytes of options and 4 of song position, and 1416 + 8 = 1424 is too
    // much. The checks below show that the header word did not gain its time bit and that no block
    // is written.
    EXPECT_EQ (timed.SetTimeStampSongPosition (9), 255u);
    EXPECT_EQ (timed.GetHeaderWord(), 0x3784);
    EXPECT_EQ (BlobBytes (timed.SerializeToBlob()).size(), 1416u);
}

// Covers what a holder of a blob may rely on: its bytes do not follow later changes to the
// container, and it stays alive as long as references are counted on it.
TEST (ContainerMessage, blobsAreCopiesAndFollowChanges)
{
    CCPContainerMessage c;
    c.SetHeaderWord (0x10D0);
    CCPContainerMessageBlob* first = c.GetBlob();
    CCPContainerMessageBlob* second = c.GetBlob();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    // Each call returns a separate object with equal contents, so two receivers do not share one
    // buffer.
    EXPECT_NE (first, second);
    EXPECT_EQ (BlobBytes (first), BlobBytes (second));

    // A change after a blob was taken must not send the old bytes.
    BlobBytes (c.GetBlob());
    ASSERT_EQ (c.AddMessage (App (12)), 0u);
    // 8 + 12 = 20. The blob taken before had 8 bytes, so a result kept from that call would show
    // up here.
    EXPECT_EQ (BlobBytes (c.GetBlob()).size(), 20u);

    // Received bytes are forwarded as they came.
    CCPContainerMessage received;
    ASSERT_TRUE (Attach (received, LmTwoMessages().bytes));
    // Gives 35 bytes, without the padding that writing the messages anew would add. Forwarding
    // therefore does not pass through the message objects.
    EXPECT_EQ (BlobBytes (received.GetBlob()), LmTwoMessages().bytes);

    auto* blob = new CCPContainerMessageBlob();
    EXPECT_FALSE (blob->Allocate (0));
    // A new blob starts with one reference held by its creator, so AddRef returns 2. The second
    // Release returns 0, and the pointer is not used after that.
    EXPECT_EQ (blob->AddRef(), 2u);
    EXPECT_EQ (blob->Release(), 1u);
    EXPECT_EQ (blob->Release(), 0u);
}

// Fills in each optional header part at once, so that a part written in the wrong place or with
// the wrong length would shift those behind it.
TEST (ContainerMessage, roundTripOfEveryHeaderPart)
{
    CCPContainerMessage c;
    c.SetHeaderWord (0x3784);
    // Has the highest and the two lowest bits set, which would reveal a sign or width error in the
    // 32-bit groups.
    c.SetCHAIGroups (0x80000003);
    c.SetSource (Endpoint (7, 8, 0x12345678, 2, 9));
    ASSERT_EQ (c.InitializeRecordingDestinations (2), 0u);
    ASSERT_EQ (c.AddRecordingDestination (Endpoint (1, 2, 3, 0, 4)), 0u);
    ASSERT_EQ (c.AddRecordingDestination (Endpoint (5, 6, 7, 0, 8)), 0u);
    ASSERT_EQ (c.InitializeDestinations (1), 0u);
    // Adds a destination from a bare device. It needs the place reserved in the line before and
    // comes back with 0 as its last number.
    ASSERT_EQ (c.InsertTarget (DeviceID (9, 9, 9, 9)), 0u);
    ASSERT_EQ (c.SetTimeStampSongPosition (0xABCDEF01), 0u);
    ASSERT_EQ (c.SetTimeStampSystemTime (0x0102030405060708ull), 0u);
    // The three time calls add up in one options value: 1 for the song position, 2 for the system
    // time and 0x80 for the flag make the 0x83 checked below.
    ASSERT_EQ (c.SetTimeStampFlag (true), 0u);
    ASSERT_EQ (c.AddMessage (App (13, 5)), 0u);
    // Sizes 13 and 30 are not multiples of four, so both messages need padding, to 16 and 32. The
    // different kinds 5 and 6 let the checks tell which message came first.
    ASSERT_EQ (c.AddMessage (App (30, 6)), 0u);

    const Bytes bytes = BlobBytes (c.GetBlob());
    // The predicted size has to match the bytes written: 80 for the header parts with 16 of time
    // block, plus 16 and 32, gives 128.
    ASSERT_EQ (bytes.size(), c.GetConsolidatedSize());
    CCPContainerMessage r;
    ASSERT_TRUE (Attach (r, bytes));
    ASSERT_TRUE (r.DeserializeMessages());
    EXPECT_EQ (r.GetHeaderWord(), 0x37A4);
    EXPECT_EQ (r.GetCHAIGroups(), 0x80000003u);
    EXPECT_EQ (r.GetSource(), Endpoint (7, 8, 0x12345678, 2, 9));
    ASSERT_EQ (r.GetRecordingDestinations().GetCount(), 2);
    EXPECT_EQ (r.GetRecordingDestinations()[1], Endpoint (5, 6, 7, 0, 8));
    ASSERT_EQ (r.GetDestinations().GetCount(), 1);
    EXPECT_EQ (r.GetDestinations()[0], Endpoint (9, 9, 9, 9, 0));
    EXPECT_EQ (r.GetTimeOptions(), 0x83);
    EXPECT_EQ (r.GetSongPosition(), 0xABCDEF01u);
    EXPECT_EQ (r.GetSystemTime(), 0x0102030405060708ull);
    ASSERT_EQ (r.GetMessages().GetCount(), 2u);
    const auto* second =
        dynamic_cast<const CCPMessage_APP_Generic*> (CPList<CCPMessage_Generic>::GetNext (r.GetMessages().GetFirst()));
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->GetKind(), 6);
    // 30 - 8 = 22, so the 2 bytes of padding behind the message are not counted as payload. The
    // last index is 21.
    EXPECT_EQ (second->GetPayloadLength(), 22);
    EXPECT_EQ (second->GetPayload()[21], (std::uint8_t) (21 * 7 + 1));
    // Equal without any rounding here, because these bytes came from the writer and already
    // include the final padding.
    EXPECT_EQ (BlobBytes (r.SerializeToBlob()), bytes);

    // Clear keeps the source and drops the rest.
    r.Clear();
    // Code that reuses a container for another sender has to set the source again after Clear.
    EXPECT_EQ (r.GetSource(), Endpoint (7, 8, 0x12345678, 2, 9));
    EXPECT_EQ (r.GetHeaderWord(), 0);
    EXPECT_TRUE (r.GetMessages().IsEmpty());
    EXPECT_EQ (r.GetDestinations().GetCount(), 0);
}
