/*
 * Checks the local manager messages in three ways: fields read back through getters, serialised
 * bytes against hand-written hex, and which byte strings Parse accepts or refuses. On the wire a
 * message opens with six bytes, a four-byte code and a two-byte size, low byte first. The messages
 * checked through ExpectHeader follow this with a two-byte transaction id and a ten-byte device
 * id, so their own fields start at offset 18. The lengths in the first test add up from these
 * parts, and the hex strings in the other two spell them out, so a layout change has to be made in
 * all three places.
 */
#include "WireTestSupport.h"

#include "chordplex/runtime/CPMessage_Generic_Reply.h"
#include "chordplex/runtime/CPMessages_LM.h"

#include <gtest/gtest.h>

using namespace CPG;
using namespace wiretest;
using CPNS::DeviceID;
using CPNS::UTF8String;

namespace
{
// Eight different values, so two words that change places are noticed. The last has its top bit
// set, which a detour through a narrower type would lose.
const CDeclarationWords words{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x80000001};

// Takes the common base, so one check serves requests and replies. EXPECT rather than ASSERT lets
// both values be reported and the caller go on to the message's own fields.
void ExpectHeader (const CCPMessage_Generic_Reply_Request& m, std::uint16_t transactionId, const DeviceID& device)
{
    EXPECT_EQ (m.GetTransactionId(), transactionId);
    EXPECT_EQ (m.GetDeviceId(), device);
}

// nameUnits counts UTF-16 units without the terminator: 3 for u"en0", 4 for u"en10". The address
// counts up from first, so 0x20 gives 0x20 to 0x25 and a shifted or reversed address cannot match.
CTransportInterface Interface (const char16_t* name, std::uint16_t nameUnits, std::uint8_t first)
{
    CTransportInterface item;
    item.kind = CTransportInterface::kindEthernet;
    item.info = 9;
    for (int i = 0; i < 6; ++i)
        item.address[i] = (std::uint8_t) (first + i);
    item.SetName (name, nameUnits);
    item.SetDescription (u"wired", 5);
    return item;
}
} // namespace

// Each row holds a name, a message built by Make, a check of its getters and the message's length
// in bytes. The lengths are literal numbers, so a field that changes its width makes its row
// disagree even if writer and reader change together.
TEST (LocalManagerMessages, roundTripEveryClassFieldByField)
{
    const std::uint8_t extra[6] = {1, 2, 3, 4, 5, 6};
    const std::uint8_t mac[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    const CTransportInterface interfaces[2] = {Interface (u"en0", 3, 0x10), Interface (u"en10", 4, 0x20)};

    CheckMessageCases ({
        {"RootDeviceDuplicateResolutionRequest",
         Make<CCPMessage_LM_RootDeviceDuplicateResolutionRequest> (Dev (1), (std::uint8_t)1),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_LM_RootDeviceDuplicateResolutionRequest> (m);
             EXPECT_EQ (r.GetDeviceId(), Dev (1));
             EXPECT_EQ (r.GetFlag(), 1);
         },
         18},
        {"RootDeviceDuplicateResolutionReply",
         Make<CCPMessage_LM_RootDeviceDuplicateResolutionReply> (Dev (1), Dev (2), (std::uint16_t)3),
         [] (auto& m)
         {
             // 28 bytes are 6 of header, 10 for each device and 2 for the result. The two devices
             // differ, so getters that mix them up fail.
             auto& r = As<CCPMessage_LM_RootDeviceDuplicateResolutionReply> (m);
             EXPECT_EQ (r.GetRequested(), Dev (1));
             EXPECT_EQ (r.GetResolved(), Dev (2));
             EXPECT_EQ (r.GetResult(), 3);
         },
         28},
        {"DeviceModified",
         Make<CCPMessage_LM_DeviceDeclaredOrModified> (CCPMessage_LM_DeviceDeclaredOrModified::kindModified, Dev (3),
                                                       Dev (4), words, true, UTF8String ("VIMO")),
         [] (auto& m)
         {
             // 68 is the 64 bytes of a declaration with an empty name, spelled out in
             // bytesMatchTheLayouts, plus the 4 characters of this name. Text travels with a
             // length in front and no terminator.
             auto& r = As<CCPMessage_LM_DeviceDeclaredOrModified> (m);
             EXPECT_EQ (r.GetCode(), CCPMessage_LM_DeviceDeclaredOrModified::modifiedCode);
             EXPECT_EQ (r.GetDeviceId(), Dev (3));
             EXPECT_EQ (r.GetParent(), Dev (4));
             EXPECT_EQ (r.GetWords(), words);
             EXPECT_TRUE (r.GetIdentityChanged());
             EXPECT_STREQ (r.GetName().GetText(), "VIMO");
         },
         68},
        {"DeviceRemoved", Make<CCPMessage_LM_DeviceRemoved> (Dev (5)),
         [] (auto& m) { EXPECT_EQ (As<CCPMessage_LM_DeviceRemoved> (m).GetDeviceId(), Dev (5)); }, 16},
        {"DeviceIdentityChanged", Make<CCPMessage_LM_DeviceIdentityChanged> (Dev (6), Dev (7)),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_LM_DeviceIdentityChanged> (m);
             EXPECT_EQ (r.GetPrevious(), Dev (6));
             EXPECT_EQ (r.GetNew(), Dev (7));
         },
         26},
        {"DeviceLostOrNotFound", Make<CCPMessage_LM_DeviceLostOrNotFound> (Dev (8), (std::uint16_t)17),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_LM_DeviceLostOrNotFound> (m);
             EXPECT_EQ (r.GetDeviceId(), Dev (8));
             EXPECT_EQ (r.GetReason(), 17);
         },
         18},
        {"SubDeviceDeclared",
         Make<CCPMessage_LM_SubDeviceDeclared> (Dev (9), Dev (10), Dev (11), words, false, UTF8String ("Pad")),
         [] (auto& m)
         {
             // 75 is 6 + 3 * 10 for the devices + 32 for the words + 2 for the flag + 2 for the
             // name's length + 3 characters. With three devices the words start at offset 36,
             // already a multiple of four, so the two zero bytes that DeviceDeclaredOrModified has
             // before its words do not appear.
             auto& r = As<CCPMessage_LM_SubDeviceDeclared> (m);
             EXPECT_EQ (r.GetDeviceId(), Dev (9));
             EXPECT_EQ (r.GetParent(), Dev (10));
             EXPECT_EQ (r.GetRoot(), Dev (11));
             EXPECT_EQ (r.GetWords(), words);
             EXPECT_FALSE (r.GetIdentityChanged());
             EXPECT_STREQ (r.GetName().GetText(), "Pad");
         },
         75},
        {"GetVNMInfoRequest", Make<CCPMessage_LM_GetVNMInfoRequest> ((std::uint16_t)0x1234, Dev (12)),
         [] (auto& m) { ExpectHeader (As<CCPMessage_LM_GetVNMInfoRequest> (m), 0x1234, Dev (12)); }, 18},
        {"GetVNMInfoReply",
         Make<CCPMessage_LM_GetVNMInfoReply> ((std::uint16_t)7, Dev (13), (std::uint16_t)0x1206, UTF8String ("studio"),
                                              extra),
         [] (auto& m)
         {
             // 34 is 18 + 2 for the version + 2 for the name's length + 6 characters + the 6 extra
             // bytes. The second number, 28, is the length without those extra bytes, a form the
             // reader also accepts.
             auto& r = As<CCPMessage_LM_GetVNMInfoReply> (m);
             ExpectHeader (r, 7, Dev (13));
             EXPECT_EQ (r.GetVersion(), 0x1206);
             EXPECT_STREQ (r.GetMachineName().GetText(), "studio");
             // GetExtra gives a bare pointer, so the six bytes are copied into Bytes to compare
             // contents, not addresses. The parentheses around the expected value keep the macro
             // from splitting it at its commas.
             EXPECT_EQ (Bytes (r.GetExtra(), r.GetExtra() + 6), (Bytes{1, 2, 3, 4, 5, 6}));
         },
         34, 28},
        {"GlobalSynchronizedClock",
         Make<CCPMessage_LM_GlobalSynchronizedClock> (0x0102030405060708ull, 0x1112131415161718ull, 0xCAFEu, true,
                                                      false),
         [] (auto& m)
         {
             // Every byte of the two times is different, so a wrong byte order or an exchange of
             // the two shows. Restart and reset are given opposite values for the same reason.
             auto& r = As<CCPMessage_LM_GlobalSynchronizedClock> (m);
             EXPECT_EQ (r.GetTime(), 0x0102030405060708ull);
             EXPECT_EQ (r.GetSecondTime(), 0x1112131415161718ull);
             EXPECT_EQ (r.GetClockWord(), 0xCAFEu);
             EXPECT_TRUE (r.GetRestart());
             EXPECT_FALSE (r.GetReset());
         },
         30},
        {"NetworkModified", Make<CCPMessage_LM_NetworkModified>(), [] (auto&) {}, 6},
        {"TransportFlowControl", Make<CCPMessage_LM_TransportFlowControl> ((std::uint8_t)1),
         [] (auto& m) { EXPECT_EQ (As<CCPMessage_LM_TransportFlowControl> (m).GetState(), 1); }, 7},
        {"VNMTray_GetInterfacesRequest",
         Make<CCPMessage_LM_VNMTray_GetInterfacesRequest> ((std::uint16_t)2, Dev (14), (std::uint8_t)0x5A),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_LM_VNMTray_GetInterfacesRequest> (m);
             ExpectHeader (r, 2, Dev (14));
             EXPECT_EQ (r.GetSelector(), 0x5A);
         },
         19},
        {"VNMTray_GetInterfacesReply",
         Make<CCPMessage_LM_VNMTray_GetInterfacesReply> ((std::uint16_t)3, Dev (15), interfaces, (std::uint16_t)2),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_LM_VNMTray_GetInterfacesReply> (m);
             ExpectHeader (r, 3, Dev (15));
             // ASSERT, because the next line indexes the second item. That item is the one
             // examined since it can only be found if the first, with its variable-length texts,
             // was stepped over correctly.
             ASSERT_EQ (r.GetInterfaces().size(), 2u);
             const auto& second = r.GetInterfaces()[1];
             EXPECT_EQ (second.kind, 1);
             EXPECT_EQ (second.info, 9);
             // The second interface's address starts at 0x20, so its sixth byte is 0x20 + 5 =
             // 0x25. In the row's length each interface takes 12 fixed bytes (kind and info, six
             // of address, two counts of two bytes) plus two bytes per unit: 3 + 5 units make 16,
             // 4 + 5 make 18.
             EXPECT_EQ (second.address[5], 0x25);
             EXPECT_EQ (std::u16string (second.name, second.nameCount), u"en10");
             EXPECT_EQ (std::u16string (second.description, second.descriptionCount), u"wired");
         },
         20 + (12 + 16) + (12 + 18)},
        {"VNMTray_AddEthernetInterfaceRequest",
         Make<CCPMessage_LM_VNMTray_AddEthernetInterfaceRequest> ((std::uint16_t)4, Dev (16), UTF8String ("en1"), true),
         [] (auto& m)
         {
             // 24 is 18 + 2 for the name's length + 3 characters + 1 for the flag. The flag comes
             // after the text, so its offset moves with the name.
             auto& r = As<CCPMessage_LM_VNMTray_AddEthernetInterfaceRequest> (m);
             ExpectHeader (r, 4, Dev (16));
             EXPECT_STREQ (r.GetName().GetText(), "en1");
             EXPECT_TRUE (r.IsFlagSet());
         },
         24},
        {"VNMTray_AddEthernetInterfaceReply",
         Make<CCPMessage_LM_VNMTray_AddEthernetInterfaceReply> ((std::uint16_t)5, Dev (17), true, mac),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_LM_VNMTray_AddEthernetInterfaceReply> (m);
             ExpectHeader (r, 5, Dev (17));
             EXPECT_TRUE (r.WasAdded());
             EXPECT_EQ (r.GetAddress()[0], 0xA0);
             EXPECT_EQ (r.GetAddress()[5], 0xA5);
         },
         25},
        {"VNMTray_RemEthernetInterfaceRequest",
         Make<CCPMessage_LM_VNMTray_RemEthernetInterfaceRequest> ((std::uint16_t)6, Dev (18), UTF8String ("en2"),
                                                                  false),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_LM_VNMTray_RemEthernetInterfaceRequest> (m);
             ExpectHeader (r, 6, Dev (18));
             EXPECT_STREQ (r.GetName().GetText(), "en2");
             EXPECT_FALSE (r.IsFlagSet());
         },
         24},
        {"VNMTray_RemEthernetInterfaceReply",
         Make<CCPMessage_Generic_Reply> (0x4200u, (std::uint8_t)0xF2, (std::uint16_t)8, Dev (19), (std::uint8_t)0x42),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_Generic_Reply> (m);
             // The full code is put together from the two constructor arguments and the reply
             // bits: 0x10020000 + 0x4200 + 0xF2 = 0x100242F2.
             EXPECT_EQ (r.GetCode(), 0x100242F2u);
             ExpectHeader (r, 8, Dev (19));
             EXPECT_EQ (r.GetStatus(), 0x42);
         },
         19},
        {"VNMTray_ResetStatistics", Make<CCPMessage_LM_VNMTray_ResetStatistics>(), [] (auto&) {}, 6},
        {"VNMTray_GetStatisticsRequest", Make<CCPMessage_LM_VNMTray_GetStatisticsRequest> ((std::uint16_t)9, Dev (20)),
         [] (auto& m) { ExpectHeader (As<CCPMessage_LM_VNMTray_GetStatisticsRequest> (m), 9, Dev (20)); }, 18},
        {"VNMTray_GetStatisticsReply", Make<CCPMessage_LM_VNMTray_GetStatisticsReply> ((std::uint16_t)10, Dev (21)),
         [] (auto& m)
         {
             // The constructor is given no text and supplies this one itself. Five entries of 9
             // characters and a last one of 8, without a closing semicolon, make the 53 in the
             // row's length.
             auto& r = As<CCPMessage_LM_VNMTray_GetStatisticsReply> (m);
             ExpectHeader (r, 10, Dev (21));
             EXPECT_STREQ (r.GetText().GetText(), "stats0;5;stats1;4;stats2;3;stats3;2;stats4;1;stats5;0");
         },
         20 + 53},
        {"VNMTray_GetFitnessRequest", Make<CCPMessage_LM_VNMTray_GetFitnessRequest> ((std::uint16_t)11, Dev (22)),
         [] (auto& m) { ExpectHeader (As<CCPMessage_LM_VNMTray_GetFitnessRequest> (m), 11, Dev (22)); }, 18},
        {"VNMTray_GetFitnessReply",
         Make<CCPMessage_LM_VNMTray_GetFitnessReply> ((std::uint16_t)12, Dev (23), (std::uint8_t)77),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_LM_VNMTray_GetFitnessReply> (m);
             ExpectHeader (r, 12, Dev (23));
             EXPECT_EQ (r.GetFitness(), 77);
         },
         19},
        {"SetFitness", Make<CCPMessage_LM_SetFitness> ((std::uint8_t)200),
         [] (auto& m) { EXPECT_EQ (As<CCPMessage_LM_SetFitness> (m).GetFitness(), 200); }, 7},
        {"VNMTray_SetTCPIPPort", Make<CCPMessage_LM_VNMTray_SetTCPIPPort> ((std::uint16_t)40987),
         [] (auto& m) { EXPECT_EQ (As<CCPMessage_LM_VNMTray_SetTCPIPPort> (m).GetPort(), 40987); }, 8},
    });
}

// Compares with literal bytes, which catches what a round trip cannot: a writer and a reader that
// agree with each other on a wrong layout.
TEST (LocalManagerMessages, bytesMatchTheLayouts)
{
    // Declared with an empty name: 64 bytes, the name's length at offset 62.
    const CCPMessage_LM_DeviceDeclaredOrModified declared (0x03, DeviceID (0x0102, 0x0304, 0x00060005, 0), DeviceID(),
                                                           {1, 2, 3, 4, 5, 6, 7, 8}, true, UTF8String());
    // The size 40 00 is 64. A device id is written as 2, 2, 4 and 2 bytes, so 0x00060005 becomes
    // 05 00 06 00, and an empty id is ten zeros. The two zeros after the parent bring the words
    // from offset 26 to 28, a multiple of four.
    EXPECT_EQ (Serialise (declared), Hex ("03 42 00 10  40 00"
                                          "02 01 04 03 05 00 06 00 00 00"
                                          "00 00 00 00 00 00 00 00 00 00"
                                          "00 00"
                                          "01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00"
                                          "05 00 00 00 06 00 00 00 07 00 00 00 08 00 00 00"
                                          "01 00  00 00"));

    // The flag is given as a byte and widened: 0x101 arrives as 1.
    const unsigned wideFlag = 0x101;
    const CCPMessage_LM_RootDeviceDuplicateResolutionRequest resolution (DeviceID (1, 2, 3, 0), (std::uint8_t)wideFlag);
    EXPECT_EQ (Serialise (resolution), Hex ("01 42 04 10 12 00  01 00 02 00 03 00 00 00 00 00  01 00"));

    const CCPMessage_LM_GlobalSynchronizedClock clock (0x8877665544332211ull, 2, 0xA1B2C3D4, false, true);
    // Two zero bytes after the header put the times at offsets 8 and 16 and the clock word at 24.
    // Here restart is clear and reset set, the reverse of the round trip's values.
    EXPECT_EQ (Serialise (clock),
               Hex ("21 42 00 10 1e 00  00 00  11 22 33 44 55 66 77 88  02 00 00 00 00 00 00 00  d4 c3 b2 a1  00 01"));

    const CCPMessage_LM_VNMTray_AddEthernetInterfaceRequest add (0x0201, DeviceID (5, 6, 7, 8), UTF8String ("eth"),
                                                                 true);
    // Transaction id 0x0201 goes out as 01 02. The text is its length, 03 00, then the three
    // characters, with the flag right behind them.
    EXPECT_EQ (Serialise (add), Hex ("f1 42 04 10 18 00  01 02  05 00 06 00 07 00 00 00 08 00  03 00 65 74 68  01"));

    const CCPMessage_LM_SetGlobalClockTime setTime (0x0000010203040506ull);
    // Has the same two zero bytes before the time as the clock message, so the size is 6 + 2 + 8 =
    // 16.
    EXPECT_EQ (Serialise (setTime), Hex ("40 42 00 10 10 00  00 00  06 05 04 03 02 01 00 00"));
}

// Parse answers null for bytes it refuses, so accepted cases assert a message before using it. The
// casts are to references and throw if the message is of another class, which fails the test.
TEST (LocalManagerMessages, readersTakeTheLenientAndRefuseTheMalformed)
{
    // Clock flags other than 0 count as set.
    auto clock =
        Parse (Hex ("21 42 00 10 1e 00  00 00  01 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00  02 80"));
    ASSERT_NE (clock, nullptr);
    EXPECT_TRUE (dynamic_cast<CCPMessage_LM_GlobalSynchronizedClock&> (*clock).GetRestart());
    EXPECT_TRUE (dynamic_cast<CCPMessage_LM_GlobalSynchronizedClock&> (*clock).GetReset());

    // A manager info reply that ends right after its text leaves the six bytes zero.
    auto info = Parse (Hex ("20 42 02 10 1c 00  01 00  01 00 02 00 03 00 00 00 00 00  06 12  04 00 6d 61 63 31"));
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (Bytes (dynamic_cast<CCPMessage_LM_GetVNMInfoReply&> (*info).GetExtra(),
                      dynamic_cast<CCPMessage_LM_GetVNMInfoReply&> (*info).GetExtra() + 6),
               Bytes (6, 0));

    // A machine name of 0 to 3 bytes without the six bytes after it still makes a reply; a cut text does not.
    const struct
    {
        const char* body;
        bool accepted;
        const char* name;
    } shortReplies[] = {
        {"06 12  00 00", true, ""},
        {"06 12  03 00 61 62 63", true, "abc"},
        {"06 12  01 00 61  01 02 03 04 05 06", true, "a"},
        {"06 12  03 00 61 62", false, ""},
        {"06 12  00", false, ""},
    };
    for (const auto& row : shortReplies)
    {
        // The size field stays 00 00 and rows are still accepted, so the outcome here depends on
        // the bytes present, not on the announced size.
        auto reply = Parse (Hex (std::string ("20 42 02 10 00 00  01 00  01 00 02 00 03 00 00 00 00 00  ") + row.body));
        ASSERT_EQ (reply != nullptr, row.accepted) << row.body;
        if (reply != nullptr)
        {
            EXPECT_EQ (dynamic_cast<CCPMessage_LM_GetVNMInfoReply&> (*reply).GetMachineName(), row.name) << row.body;
        }
    }

    const std::string interfacesHeader = "f0 42 02 10 00 00  01 00  01 00 02 00 03 00 00 00 00 00";
    // 18 bytes of header plus one leave the two-byte item count cut in half. One byte more makes a
    // count of zero, which is a valid reply with an empty list.
    EXPECT_EQ (Parse (Hex (interfacesHeader + "00")), nullptr) << "19 bytes";
    auto none = Parse (Hex (interfacesHeader + "00 00"));
    ASSERT_NE (none, nullptr);
    EXPECT_TRUE (dynamic_cast<CCPMessage_LM_VNMTray_GetInterfacesReply&> (*none).GetInterfaces().empty());

    const struct
    {
        const char* fault;
        std::string body;
        std::size_t filler;
    } refused[] = {
        {"item of kind 2", "01 00  02 00 00 00 00 00 00 00  00 00  00 00", 0},
        {"name of 129 units", "01 00  01 00 00 00 00 00 00 00  81 00", 129 * 2 + 2},
        {"count beyond the bytes left", "ff ff  01 00 00 00 00 00 00 00  00 00  00 00", 0},
        {"name count past the end", "01 00  01 00 00 00 00 00 00 00  05 00 41 00  00 00", 0},
    };
    for (const auto& row : refused)
    {
        // The filler is appended as plain 0x41 bytes to keep long bodies out of the table. In the
        // last row the name claims 5 units, 10 bytes, while only 4 bytes remain.
        Bytes bytes = Hex (interfacesHeader + row.body);
        bytes.insert (bytes.end(), row.filler, 0x41);
        EXPECT_EQ (Parse (bytes), nullptr) << row.fault;
    }

    // A text announcing 0xFFFF bytes can never be held, whatever follows.
    Bytes huge = Hex ("f4 42 02 10 00 00  01 00  01 00 02 00 03 00 00 00 00 00  ff ff");
    // All 65535 announced bytes really follow, so missing data is not the reason for the refusal.
    // With the 20 bytes in front the message would be 65555 long, more than its two-byte size
    // field can express.
    huge.insert (huge.end(), 0xFFFF, 'x');
    EXPECT_EQ (Parse (huge), nullptr);
}
