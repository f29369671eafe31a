/*
 * Checks the byte layout of text messages by building one, comparing its payload, and reading the
 * same bytes back. Password texts travel with their bits mirrored but read plain on both ends.
 * Other cases cover counts that exceed the data and the mirroring itself.
 */
#include "AppMessageTestSupport.h"

#include "chordplex/core/AppTextMessage.h"

using namespace AppMessageTest;
using CPCHAI::CAppTextMessage;

namespace
{
class TextMessage : public WithCore
{
};

const Bytes kWords = {0x00, 0x80, 0x05, 0x00}; // password, number 5
} // namespace

TEST_F (TextMessage, bytesRoundTripAndCutsFollowTheLayout)
{
    struct Case
    {
        const char* name;
        bool password;
        const char* text;
        Bytes payload;
    };
    // A payload is 4 bytes of flag and number, 16 zero bytes, a two-byte count with the low byte
    // first, then the text: 22 bytes when empty, 24 for "Hi".
    const Case cases[] = {
        {"empty", false, "", Concat ({{0x00, 0x00, 0x05, 0x00}, Bytes (16, 0), {0x00, 0x00}})},
        {"plain", false, "Hi", Concat ({{0x00, 0x00, 0x05, 0x00}, Bytes (16, 0), {0x02, 0x00, 'H', 'i'}})},
        // 0x01 travels as 0x40; 0x41 is its own mirror.
        {"password", true, "\x01\x41", Concat ({kWords, Bytes (16, 0), {0x02, 0x00, 0x40, 0x41}})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        Ref<CAppTextMessage> built (CAppTextMessage::Create (core));
        built->SetNumber (5);
        // Has to precede SetValue, because changing the flag does not convert a text already
        // stored.
        built->SetPassword (c.password);
        built->SetValue (c.text);
        EXPECT_EQ (Frame (*built.get()).payload, c.payload);
        EXPECT_EQ (built->GetValue(), c.text);

        Ref<CAppTextMessage> received = Receive<CAppTextMessage> (core, c.payload, false, true);
        ASSERT_TRUE (received);
        EXPECT_EQ (received->GetValue(), c.text) << "a received password reads plain";
        EXPECT_EQ (received->GetReceivedSize(), c.payload.size());
        EXPECT_EQ (Frame (*received.get()).payload, c.payload) << "stored bytes travel on as they came";

        ExpectCutsRefusedBelow<CAppTextMessage> (core, c.payload, c.payload.size());
    }
}

TEST_F (TextMessage, aCountBeyondTheBytesLeftIsRefused)
{
    // The count says 5 but only 4 bytes follow.
    const Bytes payload = Concat ({Bytes (20, 0), {0x05, 0x00, 'a', 'b', 'c', 'd'}});
    EXPECT_FALSE (Receive<CAppTextMessage> (core, payload));
    const Bytes huge = Concat ({Bytes (20, 0), {0xFF, 0xFF, 'a'}});
    EXPECT_FALSE (Receive<CAppTextMessage> (core, huge));
}

TEST_F (TextMessage, passwordSetAfterTheTextReadsTheMirroredForm)
{
    Ref<CAppTextMessage> m (CAppTextMessage::Create (core));
    m->SetValue ("A\x01");
    // Only the flag changes, so the stored 0x01 is now read as mirrored and comes out as 0x40.
    m->SetPassword (true);
    EXPECT_EQ (m->GetValue(), "A\x40");
    m->SetValue (nullptr);
    EXPECT_EQ (m->GetValue(), "");
}

TEST_F (TextMessage, mirroringIsItsOwnInverseAndAByteThatMirrorsToZeroEndsTheText)
{
    // Mirroring swaps the low seven bits end for end: 1100001 (0x61) becomes 1000011 (0x43). Bit 7
    // is lost, so the round trip holds only for bytes below 0x80.
    const CPNS::UTF8String plain ("Secret 42!");
    EXPECT_EQ (CPCHAI::ReverseTextBits (CPCHAI::ReverseTextBits (plain)), plain);
    // 'a' (0x61) mirrors to 'C' (0x43); 0x80 to nothing.
    EXPECT_EQ (CPCHAI::ReverseTextBits ("a\x80z"), "C");
    EXPECT_EQ (CPCHAI::ReverseTextBits (""), "");
}
