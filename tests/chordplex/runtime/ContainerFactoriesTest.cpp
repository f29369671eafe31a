/*
 * Checks the container factories that build one message and set the header around it in the same
 * call. Two tables pair a factory call with the header word, groups, code and destination it
 * should leave behind, and the second adds the source. A loop runs each row on a fresh container,
 * inspects the result, then attaches the serialised blob to a second container and reads the
 * message back. The remaining tests cover what the tables can't express: refused calls, a
 * caller-chosen header word, and what a refusal leaves in the container.
 */
#include "WireTestSupport.h"

#include "chordplex/runtime/CPMessage_APP_Generic.h"
#include "chordplex/runtime/CPMessage_Diag_Timing.h"
#include "chordplex/runtime/CPMessage_Generic_Reply.h"
#include "chordplex/runtime/CPMessage_HM_Warning.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoRequest.h"
#include "chordplex/runtime/CPMessages_LM.h"
#include "chordplex/runtime/CPMessages_NCM.h"
#include "chordplex/runtime/CPMessages_SM_Declaration.h"
#include "chordplex/runtime/CPMessages_SM_Enumeration.h"
#include "chordplex/runtime/CPMessages_SM_Machine.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"

#include <gtest/gtest.h>

using namespace CPG;
using namespace wiretest;
using CPNS::DeviceID;
using CPNS::Endpoint;
using CPNS::UTF8String;

namespace
{
// The two devices differ in their first three numbers, so a factory that mixed up its two device
// arguments would put the wrong one into the destination or source and fail the comparison.
const DeviceID target (0x21, 0x22, 0x23, 0);
const DeviceID device (0x31, 0x32, 0x33, 1);
// Value-initialised, so its words are zero. The LM rows expect groups 0, while the declaration row
// further down uses words of its own to show a non-zero group mask arriving in the header.
const CDeclarationWords words{};
const UTF8String name ("name");

// One row of the first table. The defaults on the last two members let a row stop after its code
// when it expects groups 0 and no destination. A row with a destination has to spell out the 0 for
// the groups first, as in "0, true".
struct FactoryCase
{
    const char* factory;
    // Takes the container by reference because the checks that follow look at the header the
    // factory changed, not just at the returned message.
    std::function<CCPMessage_Generic*(CCPContainerMessage&)> add;
    std::uint16_t headerWord;
    // Bits 8 to 15 match the high byte of the header word in the same row, for example 0x42 in
    // both 0x10044201 and 0x42C8. Request codes carry the bit 0x00040000 and reply codes
    // 0x00020000.
    std::uint32_t code;
    std::uint32_t groups = 0;
    // True where the factory puts the target device into the destination list. Passing a device is
    // not enough: AddNCM_WhereIsDeviceIDReply receives target as well, yet the container is
    // expected to have no destination.
    bool hasTarget = false;
};
} // namespace

// A new factory gets its coverage by adding a row here. The expected numbers are written as
// literals rather than taken from the message classes, so a changed constant in a class shows up
// as a failure.
TEST (ContainerFactories, everyFactorySetsItsHeaderWordGroupsAndTarget)
{
    // Six bytes, handed over as an array by the GetVNMInfoReply and AddEthernetInterfaceReply
    // rows. Those lambdas capture by reference, which is fine because the rows run inside this
    // function.
    const std::uint8_t six[6] = {1, 2, 3, 4, 5, 6};
    const Endpoint source (0x41, 0x42, 0x43, 0, 9);
    // The two AddHM_Warning rows differ in the first argument: false gives header word 0x6354 and
    // true gives 0x6358, with the same message code. Both pass 6 as the second argument and expect
    // it back as the groups. In this table, the rows expecting a destination all use header word
    // 0x4244.
    const FactoryCase cases[] = {
        {"AddDiag_Timing", [] (auto& c) { return c.AddDiag_Timing(); }, 0x5B44, 0x10045B01},
        {"AddHM_Warning",
         [&] (auto& c) { return c.AddHM_Warning (false, 6, source, 1, 2, UTF8String ("t"), UTF8String ("x")); }, 0x6354,
         0x10006301, 6},
        {"AddHM_Warning source only",
         [&] (auto& c) { return c.AddHM_Warning (true, 6, source, 1, 2, UTF8String ("t"), UTF8String ("x")); }, 0x6358,
         0x10006301, 6},
        {"AddNCM_WhereIsDeviceIDRequest", [] (auto& c) { return c.AddNCM_WhereIsDeviceIDRequest (1, device); }, 0x10D0,
         0x10041001},
        {"AddNCM_WhereIsDeviceIDReply", [] (auto& c) { return c.AddNCM_WhereIsDeviceIDReply (1, device, target); },
         0x10C0, 0x10021001},
        {"AddNCM_Ping", [] (auto& c) { return c.AddNCM_Ping (1, CTransportAddress(), 2, 3); }, 0x10D0, 0x10001002},
        {"AddNCM_NetworkModified",
         [] (auto& c) { return c.AddNCM_NetworkModified (CTransportAddress(), true, false, false); }, 0x10D0,
         0x10001003},
        {"AddNCM_Duplicate_CheckDeviceExists",
         [] (auto& c) { return c.AddNCM_Duplicate_CheckDeviceExists (device, 1); }, 0x10D0, 0x10001012},
        {"AddNCM_Duplicate_DeviceExists", [] (auto& c) { return c.AddNCM_Duplicate_DeviceExists (device, 1); }, 0x10D0,
         0x10001013},
        {"AddNCM_Duplicate_Restart", [] (auto& c) { return c.AddNCM_Duplicate_Restart (device); }, 0x10D0, 0x10001014},
        {"AddNCM_Duplicate_Fixed_Mismatch", [] (auto& c) { return c.AddNCM_Duplicate_Fixed_Mismatch (device); }, 0x10D0,
         0x10001015},
        {"AddNCM_DevicePresenceRequest", [] (auto& c) { return c.AddNCM_DevicePresenceRequest (device); }, 0x10D0,
         0x10041020},
        {"AddNCM_DevicePresenceReply", [] (auto& c) { return c.AddNCM_DevicePresenceReply (device, true); }, 0x10C0,
         0x10021021},
        {"AddLM_RootDeviceDuplicateResolutionRequest",
         [] (auto& c) { return c.AddLM_RootDeviceDuplicateResolutionRequest (device, 1); }, 0x42C8, 0x10044201},
        {"AddLM_RootDeviceDuplicateResolutionReply",
         [] (auto& c) { return c.AddLM_RootDeviceDuplicateResolutionReply (device, target, 1); }, 0x42C8, 0x10024202},
        {"AddLM_DeviceDeclared", [] (auto& c) { return c.AddLM_DeviceDeclared (device, target, words, false, name); },
         0x42C8, 0x10004203},
        {"AddLM_DeviceModified", [] (auto& c) { return c.AddLM_DeviceModified (device, target, words, false, name); },
         0x42C8, 0x10004204},
        {"AddLM_DeviceRemoved", [] (auto& c) { return c.AddLM_DeviceRemoved (device); }, 0x42C8, 0x10004205},
        {"AddLM_DeviceIdentityChanged", [] (auto& c) { return c.AddLM_DeviceIdentityChanged (device, target); }, 0x42C8,
         0x10004206},
        {"AddLM_DeviceLostOrNotFound", [] (auto& c) { return c.AddLM_DeviceLostOrNotFound (device, 3); }, 0x42C8,
         0x10004207},
        {"AddLM_DeviceLostOrNotFoundSourceOnly",
         [] (auto& c) { return c.AddLM_DeviceLostOrNotFoundSourceOnly (device, 3); }, 0x42D8, 0x10004207},
        {"AddLM_SubDeviceDeclared",
         [] (auto& c) { return c.AddLM_SubDeviceDeclared (device, target, target, words, false, name); }, 0x42C8,
         0x10004208},
        {"AddLM_GlobalSynchronizedClock",
         [] (auto& c) { return c.AddLM_GlobalSynchronizedClock (1, 2, 3, false, false); }, 0x42D8, 0x10004221},
        {"AddLM_NetworkModified", [] (auto& c) { return c.AddLM_NetworkModified(); }, 0x42D8, 0x10004222},
        {"AddLM_TransportFlowControl", [] (auto& c) { return c.AddLM_TransportFlowControl (1); }, 0x42D8, 0x10004230},
        {"AddLM_SetGlobalClockTime", [] (auto& c) { return c.AddLM_SetGlobalClockTime (5); }, 0x42C8, 0x10004240},
        {"AddLM_GetVNMInfoRequest", [] (auto& c) { return c.AddLM_GetVNMInfoRequest (1, device); }, 0x4248, 0x10044220},
        {"AddLM_GetVNMInfoReply", [&] (auto& c) { return c.AddLM_GetVNMInfoReply (1, target, 0x1206, name, six); },
         0x4244, 0x10024220, 0, true},
        {"AddLM_SetFitness", [] (auto& c) { return c.AddLM_SetFitness (4); }, 0x4248, 0x100042F6},
        {"AddLM_VNMTray_GetInterfacesRequest",
         [] (auto& c) { return c.AddLM_VNMTray_GetInterfacesRequest (1, device, 0); }, 0x4248, 0x100442F0},
        {"AddLM_VNMTray_GetInterfacesReply",
         [] (auto& c) { return c.AddLM_VNMTray_GetInterfacesReply (1, target, nullptr, 0); }, 0x4244, 0x100242F0, 0,
         true},
        {"AddLM_VNMTray_AddEthernetInterfaceRequest",
         [] (auto& c) { return c.AddLM_VNMTray_AddEthernetInterfaceRequest (1, device, name, true); }, 0x4248,
         0x100442F1},
        {"AddLM_VNMTray_AddEthernetInterfaceReply",
         [&] (auto& c) { return c.AddLM_VNMTray_AddEthernetInterfaceReply (1, target, true, six); }, 0x4244, 0x100242F1,
         0, true},
        {"AddLM_VNMTray_RemEthernetInterfaceRequest",
         [] (auto& c) { return c.AddLM_VNMTray_RemEthernetInterfaceRequest (1, device, name, false); }, 0x4248,
         0x100442F2},
        {"AddLM_VNMTray_RemEthernetInterfaceReply",
         [] (auto& c) { return c.AddLM_VNMTray_RemEthernetInterfaceReply (1, target, 0); }, 0x4244, 0x100242F2, 0,
         true},
        {"AddLM_VNMTray_ResetStatistics", [] (auto& c) { return c.AddLM_VNMTray_ResetStatistics(); }, 0x4248,
         0x100042F3},
        {"AddLM_VNMTray_GetStatisticsRequest",
         [] (auto& c) { return c.AddLM_VNMTray_GetStatisticsRequest (1, device); }, 0x4248, 0x100442F4},
        {"AddLM_VNMTray_GetStatisticsReply", [] (auto& c) { return c.AddLM_VNMTray_GetStatisticsReply (1, target); },
         0x4244, 0x100242F4, 0, true},
        {"AddLM_VNMTray_GetFitnessRequest", [] (auto& c) { return c.AddLM_VNMTray_GetFitnessRequest (1, device); },
         0x4248, 0x100442F5},
        {"AddLM_VNMTray_GetFitnessReply", [] (auto& c) { return c.AddLM_VNMTray_GetFitnessReply (1, target, 3); },
         0x4244, 0x100242F5, 0, true},
        {"AddLM_VNMTray_SetTCPIPPort", [] (auto& c) { return c.AddLM_VNMTray_SetTCPIPPort (40987); }, 0x4248,
         0x100042F7},
    };

    for (const FactoryCase& row : cases)
    {
        // Adds the factory name to failures reported in this pass of the loop. Without it a
        // failure would show a line number shared by all rows.
        SCOPED_TRACE (row.factory);
        // A new container for each row, so that header word, destinations and messages from the
        // previous factory cannot satisfy the checks of this one.
        CCPContainerMessage c;
        c.SetCHAIGroups (0xFFFF); // a factory sets the groups, whatever was there
        CCPMessage_Generic* message = row.add (c);
        // ASSERT leaves the whole test function, so rows after a null result are not run. It has
        // to stop here because the pointer is dereferenced below.
        ASSERT_NE (message, nullptr);
        EXPECT_EQ (c.GetHeaderWord(), row.headerWord);
        EXPECT_EQ (c.GetCHAIGroups(), row.groups);
        EXPECT_EQ (message->GetCode(), row.code);
        // Compares addresses, not contents: the returned pointer is the object in the container's
        // own list, so a caller can still fill in the message through it after the factory
        // returns.
        EXPECT_EQ (c.GetMessages().GetFirst(), message);
        // Checked with ASSERT so that index 0 below is read only when there is an entry. For rows
        // without a target this also proves that the factory left the list empty.
        ASSERT_EQ (c.GetDestinations().GetCount(), row.hasTarget ? 1 : 0);
        if (row.hasTarget)
        {
            // The factory receives a bare device, and the destination it makes from it has 0 as
            // its last number.
            EXPECT_EQ (c.GetDestinations()[0], Endpoint (target, 0));
        }

        // What a factory builds is read back as the same message under the same header.
        CCPContainerMessage received;
        // Attaching parses the header part alone. The messages are created in the separate
        // DeserializeMessages call, which is why the two results are checked one after the other.
        ASSERT_TRUE (received.AttachBlob (c.GetBlob()));
        // Attaching this container succeeds, but its message code is refused when read. The row
        // therefore expects false and skips the remaining checks, which need a message in the
        // list.
        if (row.code == CCPMessage_LM_SetGlobalClockTime::messageCode)
        {
            EXPECT_FALSE (received.DeserializeMessages()) << "written, never read";
            continue;
        }
        ASSERT_TRUE (received.DeserializeMessages());
        EXPECT_EQ (received.GetHeaderWord(), row.headerWord);
        // The count is asserted before GetFirst is dereferenced, and it also shows that the one
        // message was not split or doubled on the way.
        ASSERT_EQ (received.GetMessages().GetCount(), 1u);
        EXPECT_EQ (received.GetMessages().GetFirst()->GetCode(), row.code);
    }
}

// Covers results the table has no column for: the source of a warning, how an application code is
// put together, and factories that return null.
TEST (ContainerFactories, warningsCarryTheirSourceAndAppMessagesTheirCode)
{
    CCPContainerMessage c;
    const Endpoint source (1, 2, 3, 0, 4);
    // Groups 0 and an empty second text are accepted. The source given here differs from the
    // container's initial one, so finding it below shows that the factory stored it.
    ASSERT_NE (c.AddHM_Warning (false, 0, source, 0x7100, 0x2000, UTF8String ("Too many destination"), UTF8String()),
               nullptr);
    EXPECT_EQ (c.GetSource(), source);

    CCPContainerMessage app;
    // This factory does not choose a header word itself, so the caller must set one first. The
    // same call order is needed for AddSM_Signal.
    EXPECT_EQ (app.AddAPP_Generic (0x3700, 0x05, 4), nullptr) << "no header word set";
    app.SetHeaderWord (0x3784);
    EXPECT_EQ (app.AddAPP_Generic (0x3700, 0x05, 0), nullptr) << "length 0";
    // The low byte of the first argument does not reach the code: 0x37FF with 0x45 gives
    // 0x10003745, where 0x37 comes from the first argument and 0x45 from the second.
    CCPMessage_APP_Generic* message = app.AddAPP_Generic (0x37FF, 0x45, 4);
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->GetCode(), 0x10003745u);
    EXPECT_EQ (message->GetPayloadLength(), 4);
    // Three calls were made and one message is present, so the two that returned null added
    // nothing.
    EXPECT_EQ (app.GetMessages().GetCount(), 1u);

    // The timing record travels alone.
    CCPContainerMessage diag;
    // Set before the factory runs, so that the last check can tell a source that was left alone
    // from one that was overwritten.
    diag.SetSource (Endpoint (5, 5, 5, 0, 0));
    ASSERT_NE (diag.AddDiag_Timing(), nullptr);
    // The second call on the same container returns null and the first record stays, which the
    // count of 1 below confirms.
    EXPECT_EQ (diag.AddDiag_Timing(), nullptr);
    EXPECT_EQ (diag.GetMessages().GetCount(), 1u);
    EXPECT_EQ (diag.GetSource(), Endpoint (5, 5, 5, 0, 0)) << "no source of its own";
}

// Fixes the order inside a factory: the header word is changed first and the message is added
// afterwards. A caller that gets null must not assume that the container is as it was before the
// call.
TEST (ContainerFactories, aRefusedMessageLeavesTheHeaderSetAndNothingAdded)
{
    CCPContainerMessage c;
    // Needed before AddMessage, which refuses a container without a header word. It is also
    // different from 0x42C8, the word the factory sets, so the change is visible afterwards.
    c.SetHeaderWord (0x4244);
    auto* filler = new CCPMessage_APP_Generic();
    // The message has 8 bytes in front of its payload, so it takes 1348. With the 24 bytes this
    // header needs, the container stands at 1372, and 48 more would reach the limit of 1420. The
    // declaration does not fit into what is left.
    filler->SetPayloadLength (1340);
    // From here the container holds the filler, so the test does not delete it.
    ASSERT_EQ (c.AddMessage (filler), 0u);
    EXPECT_EQ (c.AddLM_DeviceDeclared (device, target, words, false, name), nullptr);
    // 0x42C8 instead of 0x4244: the refused call still replaced the header word. The count of 1 on
    // the next line is the filler.
    EXPECT_EQ (c.GetHeaderWord(), 0x42C8);
    EXPECT_EQ (c.GetMessages().GetCount(), 1u);
}

// Same scheme as the first table, with a source column added, since many of these factories also
// write the sending device into the container.
TEST (ContainerFactories, everyServiceFactorySetsItsHeaderWordGroupsSourceAndTarget)
{
    const DeviceID source (0x51, 0x52, 0x53, 2);
    // A default DeviceID. In the source column it marks the factories that leave the container's
    // source device alone.
    const DeviceID none;
    const UTF8String text ("t");
    // The last word is the one expected back as the groups in the AddSM_DeviceDeclaration row.
    // That factory has no groups parameter; it takes 0x0C from these words.
    const CDeclarationWords declared{0, 0, 0, 0, 0, 0, 0, 0x0000000C};
    const CDeviceDeclarationData record;
    const CPCHAI::CControllerAssignment assignment (1, 2, 3, 4, 5, 6);
    const std::uint8_t block[8] = {'D', 'I', 'S', 'D', 8, 0, 0, 0};
    // Unlike FactoryCase this has no default values, because nearly each row needs a source, and a
    // forgotten one would otherwise pass for the null device.
    struct Row
    {
        const char* factory;
        std::function<CCPMessage_Generic*(CCPContainerMessage&)> add;
        std::uint16_t headerWord;
        std::uint32_t code;
        std::uint32_t groups;
        DeviceID sourceDevice;
        bool hasTarget;
    };
    // AddSM_DeviceIdentityChanged takes device and target but expects target as the source and no
    // destination, so its second argument becomes the sender. The rows that pass 7, 5 or 3 first
    // expect the same number as groups. Factories without such a parameter expect 0, apart from
    // the declaration described above.
    const Row rows[] = {
        {"AddSM_ServiceDevice", [&] (auto& c) { return c.AddSM_ServiceDevice (3, source, 1); }, 0x23C4, 0x10002390, 3,
         source, false},
        {"AddSM_DeviceDeclaration",
         [&] (auto& c) { return c.AddSM_DeviceDeclaration (0xF1, device, none, declared, text, text); }, 0x23D4,
         0x100023F1, 0x0C, device, false},
        {"AddSM_DeviceIdentityChanged", [&] (auto& c) { return c.AddSM_DeviceIdentityChanged (device, target); },
         0x23D4, 0x100023F3, 0, target, false},
        {"AddSM_DeviceDiscarded", [&] (auto& c) { return c.AddSM_DeviceDiscarded (device, 2); }, 0x23D4, 0x100023F2, 0,
         device, false},
        {"AddSM_GetDeviceInfoRequest",
         [&] (auto& c) {
             // The second argument becomes the destination and the first the source. The expected
             // groups are 0, which means the factory overwrites the 0xFFFF set in the loop.
             return c.AddSM_GetDeviceInfoRequest (source, target, 1, 0x0302, 0, 0, 0, 0, {}, CPNS::ParameterID (0), {});
         },
         0x2384, 0x10042301, 0, source, true},
        {"AddSM_GetDeviceInfoReply", [&] (auto& c) { return c.AddSM_GetDeviceInfoReply (source, target, 1); }, 0x2344,
         0x10022301, 0, source, true},
        {"AddSM_DeviceEnumerationFindFirstRequest",
         [&] (auto& c) {
             // The leading 5 is the groups value. The FindNext and FindPrevious factories have no
             // such parameter and their rows expect 0.
             return c.AddSM_DeviceEnumerationFindFirstRequest (5, source, 1, device, record, true, true, false, false,
                                                               false);
         },
         0x2340, 0x10042310, 5, source, false},
        {"AddSM_DeviceEnumerationFindLastRequest",
         [&] (auto& c) {
             return c.AddSM_DeviceEnumerationFindLastRequest (5, source, 1, device, record, true, true, false, false,
                                                              false);
         },
         0x2340, 0x10042311, 5, source, false},
        {"AddSM_DeviceEnumerationFindNextRequest",
         [&] (auto& c) { return c.AddSM_DeviceEnumerationFindNextRequest (source, 1, device, record); }, 0x2340,
         0x10042312, 0, source, false},
        {"AddSM_DeviceEnumerationFindPreviousRequest",
         [&] (auto& c) { return c.AddSM_DeviceEnumerationFindPreviousRequest (source, 1, device, record); }, 0x2340,
         0x10042313, 0, source, false},
        {"AddSM_DeviceEnumerationReply",
         [&] (auto& c)
         { return c.AddSM_DeviceEnumerationReply (source, target, 1, words, device, none, text, text, record); },
         0x2344, 0x10022314, 0, source, true},
        {"AddSM_DeviceEnumerationDoneReply",
         [&] (auto& c) { return c.AddSM_DeviceEnumerationDoneReply (target, 1, 0); }, 0x2344, 0x10022315, 0, none,
         true},
        {"AddSM_Remote_Destination",
         [&] (auto& c) { return c.AddSM_Remote_Destination (7, source, target, 0x0301, 1, Endpoint(), Endpoint()); },
         0x2344, 0x10002351, 7, source, true},
        {"AddSM_Remote_GenericChange",
         [&] (auto& c) { return c.AddSM_Remote_GenericChange (7, target, text, 0, 1, 2); }, 0x2344, 0x10002352, 7, none,
         true},
        {"AddSM_B_RecordingControl", [&] (auto& c) { return c.AddSM_B_RecordingControl (7, source, 1); }, 0x23D4,
         0x10002360, 7, source, false},
        {"AddSM_D_RecordingControl", [&] (auto& c) { return c.AddSM_D_RecordingControl (7, source, target, 5, 1); },
         0x23C4, 0x10002361, 7, source, true},
        {"AddSM_D_CollectSetupDataRequest",
         [&] (auto& c) { return c.AddSM_D_CollectSetupDataRequest (7, source, target, 1, 1, 2, 0, 1024); }, 0x2344,
         0x10042370, 7, source, true},
        {"AddSM_D_CollectSetupDataReply",
         [&] (auto& c) { return c.AddSM_D_CollectSetupDataReply (source, target, 1, 0, 64, 1, 2, 8, 8, true, block); },
         0x2344, 0x10022370, 0, source, true},
        {"AddSM_D_RestoreSetupDataRequest",
         [&] (auto& c) { return c.AddSM_D_RestoreSetupDataRequest (7, source, target, 1, 1, 2, 0, 8, true, block); },
         0x2344, 0x10042371, 7, source, true},
        {"AddSM_D_RestoreSetupDataReply",
         [&] (auto& c) { return c.AddSM_D_RestoreSetupDataReply (source, target, 1, 0, 2, 8); }, 0x2344, 0x10022371, 0,
         source, true},
        {"AddSM_SignalToDevice",
         [&] (auto& c) { return c.AddSM_SignalToDevice (7, source, target, 0x2031, 0, 0, 0, 0, text, Endpoint()); },
         0x2344, 0x10002380, 7, source, true},
        {"AddSM_SignalBroadcast",
         [&] (auto& c) { return c.AddSM_SignalBroadcast (7, source, 0x2050, 0, 0, 0, 0, text, Endpoint()); }, 0x2354,
         0x10002381, 7, source, false},
        {"AddSM_AssignController",
         [&] (auto& c) { return c.AddSM_AssignController (target, CPNS::ControllerID(), assignment, text); }, 0x2344,
         0x10002391, 0, none, true},
        {"AddSM_MachineInformationRequest",
         [&] (auto& c) { return c.AddSM_MachineInformationRequest (source, 1, device, 3); }, 0x2340, 0x10042320, 0,
         source, false},
        {"AddSM_MachineInformationReply",
         [&] (auto& c) { return c.AddSM_MachineInformationReply (target, 1, 0x0008, CTransportAddress()); }, 0x2344,
         0x10022320, 0, none, true},
        {"AddSM_MachineNeighbourhoodRequest",
         [&] (auto& c) { return c.AddSM_MachineNeighbourhoodRequest (source, 1, device, 0); }, 0x23D0, 0x10042331, 0,
         source, false},
        {"AddSM_MachineNeighbourhoodReply",
         [&] (auto& c) { return c.AddSM_MachineNeighbourhoodReply (target, 1, CTransportAddress()); }, 0x23C4,
         0x10022331, 0, none, true},
        {"AddSM_Learn", [&] (auto& c) { return c.AddSM_Learn (target, 1, CPNS::ControllerID()); }, 0x2344, 0x10002392,
         0, none, true},
        {"AddSM_SmartConnectWire", [&] (auto& c) { return c.AddSM_SmartConnectWire (target, device); }, 0x2344,
         0x10002393, 0, none, true},
        {"AddSM_SetGlobalClockTime", [&] (auto& c) { return c.AddSM_SetGlobalClockTime (9); }, 0x23C4, 0x10002340, 0,
         none, false},
    };

    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.factory);
        CCPContainerMessage c;
        // A value that no row expects, so a factory that forgot to write the groups would leave
        // 0xFFFF behind and fail.
        c.SetCHAIGroups (0xFFFF);
        // A null device with last number 4. The factories replace the device and must keep the 4:
        // AddSM_ServiceDevice ends with the source device and 4, while a row with a null source
        // ends with exactly what is set here.
        c.SetSource (Endpoint (DeviceID(), 4));
        CCPMessage_Generic* message = row.add (c);
        ASSERT_NE (message, nullptr);
        EXPECT_EQ (c.GetHeaderWord(), row.headerWord);
        EXPECT_EQ (c.GetCHAIGroups(), row.groups);
        EXPECT_EQ (message->GetCode(), row.code);
        EXPECT_EQ (c.GetSource(), Endpoint (row.sourceDevice, 4)) << "the source keeps its inoutID";
        ASSERT_EQ (c.GetDestinations().GetCount(), row.hasTarget ? 1 : 0);
        if (row.hasTarget)
        {
            EXPECT_EQ (c.GetDestinations()[0], Endpoint (target, 0));
        }

        CCPContainerMessage received;
        ASSERT_TRUE (received.AttachBlob (c.GetBlob()));
        // As with the LM message of the same purpose, the clock message is written but not
        // accepted when read. The header still attaches, so only the second step is expected to
        // fail.
        const bool readable = row.code != CCPMessage_SM_SetGlobalClockTime::messageCode;
        EXPECT_EQ (received.DeserializeMessages(), readable);
        if (readable)
        {
            ASSERT_EQ (received.GetMessages().GetCount(), 1u);
            EXPECT_EQ (received.GetMessages().GetFirst()->GetCode(), row.code);
        }
    }

    // A signal travels under the header word its caller chose.
    CCPContainerMessage c;
    // Returns null on the new container because no header word has been set yet. The same
    // arguments succeed three lines later, once it has one.
    EXPECT_EQ (c.AddSM_Signal (1, 0, 0, 0, 0, text, Endpoint()), nullptr);
    c.SetHeaderWord (0x3784);
    c.SetCHAIGroups (9);
    // This one keeps both the header word and the groups of 9 that the caller set, unlike the
    // factories in the table, which overwrite them. The message gets code 0x10002380, the same as
    // AddSM_SignalToDevice.
    ASSERT_NE (c.AddSM_Signal (1, 0, 0, 0, 0, text, Endpoint()), nullptr);
    EXPECT_EQ (c.GetHeaderWord(), 0x3784);
    EXPECT_EQ (c.GetCHAIGroups(), 9u);
    EXPECT_EQ (c.GetMessages().GetFirst()->GetCode(), 0x10002380u);
}

// Repeats one row on a container whose source and groups were never touched, with 0x0101 in place
// of 0x0302, so the result does not depend on the values the loop puts in first.
TEST (ContainerFactories, getDeviceInfoRequestAddressesItsTarget)
{
    CCPContainerMessage c;
    ASSERT_NE (c.AddSM_GetDeviceInfoRequest (device, target, 1, 0x0101, 0, 0, 0, 0, {}, CPNS::ParameterID (0), {}),
               nullptr);
    EXPECT_EQ (c.GetHeaderWord(), 0x2384);
    // Stops the test before the index below if the factory did not add its target.
    ASSERT_EQ (c.GetDestinations().GetCount(), 1);
    EXPECT_EQ (c.GetDestinations()[0], Endpoint (target, 0));
    EXPECT_EQ (c.GetMessages().GetCount(), 1u);
}
