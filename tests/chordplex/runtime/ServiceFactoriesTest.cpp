#include "WireTestSupport.h"

#include "chordplex/runtime/CPMessages_SM_Declaration.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoRequest.h"
#include "chordplex/runtime/CPMessages_SM_Enumeration.h"
#include "chordplex/runtime/CPMessages_SM_Machine.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"

#include <gtest/gtest.h>

using namespace CPG;
using namespace wiretest;
using CPNS::ControllerID;
using CPNS::DeviceID;
using CPNS::Endpoint;
using CPNS::UTF8String;

namespace
{
const DeviceID source (0x11, 0x12, 0x13, 0);
const DeviceID target (0x21, 0x22, 0x23, 0);
const DeviceID device (0x31, 0x32, 0x33, 1);
const CDeclarationWords words { 1, 2, 3, 4, 5, 6, 7, 0x80000005 };
const UTF8String name ("name");
constexpr std::uint32_t groups = 0x80000003;

struct FactoryCase
{
    const char* factory;
    std::function<CCPMessage_Generic*(CCPContainerMessage&)> add;
    std::uint16_t headerWord;
    std::uint32_t code;
    std::uint32_t groups;
    // The DeviceID expected in the source endpoint; null: none set.
    DeviceID source;
    bool hasTarget;
};
} // namespace

TEST (ServiceFactories, everyFactorySetsItsHeaderWordGroupsSourceAndTarget)
{
    const std::uint8_t block[8] = { 'D', 'I', 'S', 'D', 8, 0, 0, 0 };
    const CDeviceDeclarationData record;
    const CPCHAI::CControllerAssignment assignment (1, 2, 3, 4, 5, 6);
    const CTransportAddress address;
    const Endpoint e (device, 3);
    const FactoryCase cases[] = {
        { "AddSM_ServiceDevice", [] (auto& c) { return c.AddSM_ServiceDevice (groups, source, 1); }, 0x23C4, 0x10002390, groups, source, false },
        { "AddSM_DeviceDeclaration 0xF0", [] (auto& c) { return c.AddSM_DeviceDeclaration (0xF0, device, target, words, name, name); }, 0x23D4, 0x100023F0, 0x80000005, device, false },
        { "AddSM_DeviceDeclaration 0xF1", [] (auto& c) { return c.AddSM_DeviceDeclaration (0xF1, device, target, words, name, name); }, 0x23D4, 0x100023F1, 0x80000005, device, false },
        { "AddSM_DeviceDeclaration 0xF4", [] (auto& c) { return c.AddSM_DeviceDeclaration (0xF4, device, target, words, name, name); }, 0x23D4, 0x100023F4, 0x80000005, device, false },
        { "AddSM_DeviceIdentityChanged", [] (auto& c) { return c.AddSM_DeviceIdentityChanged (target, device); }, 0x23D4, 0x100023F3, 0, device, false },
        { "AddSM_DeviceDiscarded", [] (auto& c) { return c.AddSM_DeviceDiscarded (device, 2); }, 0x23D4, 0x100023F2, 0, device, false },
        { "AddSM_GetDeviceInfoRequest", [] (auto& c) { return c.AddSM_GetDeviceInfoRequest (source, target, 1, 0x0302, 0, 0, 0, 0, {}, {}, {}); }, 0x2384, 0x10042301, 0, source, true },
        { "AddSM_GetDeviceInfoReply", [] (auto& c) { return c.AddSM_GetDeviceInfoReply (source, target, 1, source); }, 0x2344, 0x10022301, 0, source, true },
        { "AddSM_DeviceEnumerationFindFirstRequest", [&] (auto& c) { return c.AddSM_DeviceEnumerationFindFirstRequest (groups, source, 1, device, record, true, true, false, false, false, 1); }, 0x2340, 0x10042310, groups, source, false },
        { "AddSM_DeviceEnumerationFindLastRequest", [&] (auto& c) { return c.AddSM_DeviceEnumerationFindLastRequest (groups, source, 1, device, record, true, true, false, false, false, 1); }, 0x2340, 0x10042311, groups, source, false },
        { "AddSM_DeviceEnumerationFindNextRequest", [&] (auto& c) { return c.AddSM_DeviceEnumerationFindNextRequest (source, 1, device, record, 1); }, 0x2340, 0x10042312, 0, source, false },
        { "AddSM_DeviceEnumerationFindPreviousRequest", [&] (auto& c) { return c.AddSM_DeviceEnumerationFindPreviousRequest (source, 1, device, record, 1); }, 0x2340, 0x10042313, 0, source, false },
        { "AddSM_DeviceEnumerationReply", [&] (auto& c) { return c.AddSM_DeviceEnumerationReply (source, target, 1, device, words, device, target, name, name, record); }, 0x2344, 0x10022314, 0, source, true },
        { "AddSM_DeviceEnumerationDoneReply", [] (auto& c) { return c.AddSM_DeviceEnumerationDoneReply (target, 1, device, 0); }, 0x2344, 0x10022315, 0, {}, true },
        { "AddSM_Remote_Destination", [&] (auto& c) { return c.AddSM_Remote_Destination (groups, source, target, 0x0104, 1, e, Endpoint()); }, 0x2344, 0x10002351, groups, source, true },
        { "AddSM_Remote_GenericChange", [] (auto& c) { return c.AddSM_Remote_GenericChange (groups, target, name, 1, 2, 3); }, 0x2344, 0x10002352, groups, {}, true },
        { "AddSM_B_RecordingControl", [] (auto& c) { return c.AddSM_B_RecordingControl (groups, source, 1); }, 0x23D4, 0x10002360, groups, source, false },
        { "AddSM_D_RecordingControl", [] (auto& c) { return c.AddSM_D_RecordingControl (groups, source, target, 5, 1); }, 0x23C4, 0x10002361, groups, source, true },
        { "AddSM_D_CollectSetupDataRequest", [] (auto& c) { return c.AddSM_D_CollectSetupDataRequest (groups, source, target, 1, target, 1, 7, 0, 1024); }, 0x2344, 0x10042370, groups, source, true },
        { "AddSM_D_CollectSetupDataReply", [&] (auto& c) { return c.AddSM_D_CollectSetupDataReply (source, target, 1, source, 0, 64, 1, 7, 8, 8, true, block); }, 0x2344, 0x10022370, 0, source, true },
        { "AddSM_D_RestoreSetupDataRequest", [&] (auto& c) { return c.AddSM_D_RestoreSetupDataRequest (groups, source, target, 1, target, 1, 7, 0, 8, true, block); }, 0x2344, 0x10042371, groups, source, true },
        { "AddSM_D_RestoreSetupDataReply", [] (auto& c) { return c.AddSM_D_RestoreSetupDataReply (source, target, 1, source, 0, 7, 8); }, 0x2344, 0x10022371, 0, source, true },
        { "AddSM_SignalToDevice", [&] (auto& c) { return c.AddSM_SignalToDevice (groups, source, target, 0x2031, 1, 2, 3, 4, name, e); }, 0x2344, 0x10002380, groups, source, true },
        { "AddSM_SignalBroadcast", [&] (auto& c) { return c.AddSM_SignalBroadcast (groups, source, 0x3030, 1, 2, 3, 4, name, e); }, 0x2354, 0x10002381, groups, source, false },
        { "AddSM_AssignController", [&] (auto& c) { return c.AddSM_AssignController (target, ControllerID (1, 2, 3), assignment, name); }, 0x2344, 0x10002391, 0, {}, true },
        { "AddSM_MachineInformationRequest", [&] (auto& c) { return c.AddSM_MachineInformationRequest (source, 1, device, 2, 3, address); }, 0x2340, 0x10042320, 0, source, false },
        { "AddSM_MachineInformationReply", [&] (auto& c) { return c.AddSM_MachineInformationReply (target, 1, device, 0x0008, address); }, 0x2344, 0x10022320, 0, {}, true },
        { "AddSM_MachineNeighbourhoodRequest", [] (auto& c) { return c.AddSM_MachineNeighbourhoodRequest (source, 1, device, 0); }, 0x23D0, 0x10042331, 0, source, false },
        { "AddSM_MachineNeighbourhoodReply", [&] (auto& c) { return c.AddSM_MachineNeighbourhoodReply (target, 1, device, address); }, 0x23C4, 0x10022331, 0, {}, true },
        { "AddSM_Learn", [] (auto& c) { return c.AddSM_Learn (target, 1, ControllerID (1, 2, 3)); }, 0x2344, 0x10002392, 0, {}, true },
        { "AddSM_SmartConnectWire", [] (auto& c) { return c.AddSM_SmartConnectWire (target, device); }, 0x2344, 0x10002393, 0, {}, true },
        { "AddSM_SetGlobalClockTime", [] (auto& c) { return c.AddSM_SetGlobalClockTime (5); }, 0x23C4, 0x10002340, 0, {}, false },
    };

    for (const FactoryCase& row : cases)
    {
        SCOPED_TRACE (row.factory);
        CCPContainerMessage c;
        c.SetCHAIGroups (0xFFFF); // a factory sets the groups, whatever was there
        CCPMessage_Generic* message = row.add (c);
        ASSERT_NE (message, nullptr);
        EXPECT_EQ (c.GetHeaderWord(), row.headerWord);
        EXPECT_EQ (c.GetCHAIGroups(), row.groups);
        EXPECT_EQ (c.GetSource().deviceID, row.source);
        EXPECT_EQ (message->GetCode(), row.code);
        EXPECT_EQ (c.GetMessages().GetFirst(), message);
        ASSERT_EQ (c.GetDestinations().GetCount(), row.hasTarget ? 1 : 0);
        if (row.hasTarget)
        {
            EXPECT_EQ (c.GetDestinations()[0], Endpoint (target, 0));
        }

        CCPContainerMessage received;
        ASSERT_TRUE (received.AttachBlob (c.GetBlob()));
        if (row.code == CCPMessage_SM_SetGlobalClockTime::messageCode)
        {
            EXPECT_FALSE (received.DeserializeMessages()) << "written, never read";
            continue;
        }
        ASSERT_TRUE (received.DeserializeMessages());
        EXPECT_EQ (received.GetHeaderWord(), row.headerWord);
        EXPECT_EQ (received.GetSource().deviceID, row.source);
        ASSERT_EQ (received.GetMessages().GetCount(), 1u);
        EXPECT_EQ (received.GetMessages().GetFirst()->GetCode(), row.code);
    }
}

TEST (ServiceFactories, addressedSignalsGoIntoTheCallersContainer)
{
    CCPContainerMessage c;
    EXPECT_EQ (c.AddSM_Signal (0x2050, 0, 0, 0, 0, name, Endpoint()), nullptr) << "no header word set";
    c.SetHeaderWord (0x23C4);
    c.SetCHAIGroups (9);
    CCPMessage_SM_Signal* signal = c.AddSM_Signal (0x2050, 1, 2, 3, 4, name, Endpoint());
    ASSERT_NE (signal, nullptr);
    EXPECT_EQ (signal->GetCode(), CCPMessage_SM_Signal::addressedCode);
    EXPECT_EQ (c.GetHeaderWord(), 0x23C4);
    EXPECT_EQ (c.GetCHAIGroups(), 9u);
}

TEST (ServiceFactories, aRequestIsAddressedToItsTargetWithoutItsInputOutputNumber)
{
    CCPContainerMessage c;
    c.SetSource (Endpoint (DeviceID (9, 9, 9, 9), 7));
    ASSERT_NE (c.AddSM_GetDeviceInfoRequest (source, target, 1, 0x0101, 0, 0, 0, 0, {}, {}, {}), nullptr);
    EXPECT_EQ (c.GetSource(), Endpoint (source, 7)) << "the source keeps its input/output number";
    EXPECT_EQ (c.GetDestinations()[0], Endpoint (target, 0));
    EXPECT_EQ (c.GetMessages().GetCount(), 1u);
}

TEST (ServiceFactories, setupDataThatCannotBeStoredOrDoesNotFitIsRefused)
{
    // A restore block over 1024 bytes is not sent; the header word stays set.
    const std::vector<std::uint8_t> big (1025, 1);
    CCPContainerMessage restore;
    EXPECT_EQ (restore.AddSM_D_RestoreSetupDataRequest (0, source, target, 1, target, 1, 0, 0, 1025, false, big.data()), nullptr);
    EXPECT_EQ (restore.GetHeaderWord(), 0x2344);
    EXPECT_EQ (restore.GetMessages().GetCount(), 0u);

    // A collect reply that would pass the container's limit.
    const std::vector<std::uint8_t> huge (1400, 2);
    CCPContainerMessage collect;
    EXPECT_EQ (collect.AddSM_D_CollectSetupDataReply (source, target, 1, source, 0, 64, 1, 0, 0, (std::uint16_t) huge.size(), true, huge.data()), nullptr);
    EXPECT_EQ (collect.GetMessages().GetCount(), 0u);

    // A reply filled after it was added: invalidating brings the size up to date.
    CCPContainerMessage info;
    CCPMessage_SM_GetDeviceInfoReply* reply = info.AddSM_GetDeviceInfoReply (source, target, 1, source);
    ASSERT_NE (reply, nullptr);
    const std::uint32_t before = info.GetConsolidatedSize();
    reply->SetName (1, "a longer name than before");
    info.InvalidateBlob();
    EXPECT_EQ (info.GetConsolidatedSize(), before + 32) << "24 bytes empty, 56 with the name";
    CCPContainerMessage received;
    ASSERT_TRUE (received.AttachBlob (info.GetBlob()));
    ASSERT_TRUE (received.DeserializeMessages());
    UTF8String text = dynamic_cast<const CCPMessage_SM_GetDeviceInfoReply*> (received.GetMessages().GetFirst())->GetText (1);
    EXPECT_STREQ (text.GetText(), "a longer name than before");
}
