/*
 * Turns the service messages and signals a local device receives into changes of its outputs,
 * controllers, recording and identity, or into answers to the sender. OnServiceMessage picks the
 * message type by kind and acts at once or hands over to OnRemoteDestination, OnGenericChange or
 * OnSignal, which switches again on the signal code. Remote destinations and controller lookups go
 * through VisibleOutput, so they cannot touch a hidden output. The handler keeps no state but the
 * device reference: the learning controller and its start time live in the device, where
 * OnLearnPick reads them and StopLearn clears them.
 */
#include "chordplex/core/DeviceServiceHandler.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/CHAIDevice.h"
#include "chordplex/core/Controller.h"
#include "chordplex/core/DeviceManager.h"
#include "chordplex/core/IBaseLocalDevice_SmartConnectWireHandler.h"
#include "chordplex/core/Output.h"
#include "chordplex/core/TaskProcessSIGConnectedDevices.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"

namespace CPCHAI
{
namespace
{
// Tested as a bit, so output numbers from 0x8000 up are refused before the collection is asked.
constexpr std::uint16_t kNumberOutOfRange = 0x8000;
constexpr std::uint16_t kEveryOutput = 0xFFFF;
// Set in the commands OnOutputCommand knows (0x104, 0x301, 0x702 and so on) and clear in the
// whole-device ones (5, 6, 0x85, 0x86).
constexpr std::uint16_t kOneOutputBit = 0x100;

bool IsHidden (const COutput& output)
{
    // Either bit alone is enough to hide the output.
    return (output.GetCapabilities() & (COutput::kHidden | COutput::kInternal)) != 0;
}

// Values of GetKind that OnServiceMessage handles; a kind not listed here is left to the caller.
enum Kind : std::uint8_t
{
    kServiceDevice = 0x90,
    kAssignController = 0x91,
    kLearn = 0x92,
    kSmartConnectWire = 0x93,
    kRemoteDestination = 0x51,
    kGenericChange = 0x52,
    kRecordingBroadcast = 0x60,
    kRecordingDevice = 0x61,
    kSignal = 0x80,
    kSignalBroadcast = 0x81
};

// The device's visible outputs only: a hidden output's destinations are the device's own business.
void RemoveAllOfDevice (CBaseLocalDevice& device, bool recording, bool subDevices)
{
    COutputCollection& outputs = device.GetOutputs();
    for (std::uint16_t i = 0; i < outputs.GetCount(); ++i)
    {
        COutput* output = outputs.Get (i);
        if (IsHidden (*output))
            continue;
        if (recording)
            output->RemoveAllRecordingDestinations();
        else
            output->RemoveAllDestinations();
    }
    // The recursion passes true on, so sub-devices of sub-devices are cleared as well.
    if (subDevices)
        for (CBaseLocalDevice* sub : device.GetSubDevices())
            RemoveAllOfDevice (*sub, recording, true);
}
} // namespace

// Null for a number out of range, for one without an output and for a hidden output alike, so
// callers need only one test.
COutput* CDeviceServiceHandler::VisibleOutput (std::uint16_t number) const
{
    if ((number & kNumberOutOfRange) != 0)
        return nullptr;
    COutput* output = m_Device.GetOutputs().Get (number);
    return output != nullptr && ! IsHidden (*output) ? output : nullptr;
}

// The ID carries its output number, so only that one output is searched; a controller on a hidden
// output is not found.
CController* CDeviceServiceHandler::FindController (const CPNS::ControllerID& id) const
{
    COutput* output = VisibleOutput (id.outputNumber);
    return output != nullptr ? output->FindController (id) : nullptr;
}

// A known kind counts as handled even when the cast fails or the command in it is ignored. Signals
// differ: there a failed cast returns false.
bool CDeviceServiceHandler::OnServiceMessage (const CPNS::DeviceID& sender, const CPG::CCPMessage_Generic& message)
{
    switch (message.GetKind())
    {
        case kServiceDevice:
            if (const auto* service = dynamic_cast<const CPG::CCPMessage_SM_ServiceDevice*> (&message))
            {
                using D = CBaseLocalDevice;
                const std::uint16_t code = service->GetService();
                // Sends one service code back to the sender alone; nothing is sent when the
                // message cannot be built or the target cannot be added.
                auto answer = [&] (std::uint16_t with)
                {
                    CPG::CCPContainerMessage reply;
                    if (reply.AddSM_ServiceDevice (m_Device.GetCore()->GetCHAIGroups(), m_Device.GetIdentity(), with) !=
                            nullptr &&
                        reply.AddSingleTarget (sender) == 0)
                        m_Device.GetCore()->GetPort().Send (reply);
                };
                // These two codes are the ones `answer` sends, here arriving at the device that
                // asked. They only mark the endpoint, so an answer is not answered in turn and two
                // devices cannot keep each other busy.
                if (code == D::kServicePresent || code == D::kServiceNotASource)
                    m_Device.GetCore()->GetDeviceManager().MarkEndpointReachable (CPNS::Endpoint (sender, 0),
                                                                                  code == D::kServiceNotASource);
                else if (code == D::kServiceAskWaiting && ! sender.IsNull())
                    answer (D::kServicePresent);
                // A sender that sends to us but is no source of our inputs or pipes lost its connect: it
                // should send it again.
                else if (code == D::kServiceAskReachable && ! sender.IsNull() &&
                         ! m_Device.GetInputs().HasSourceDevice (sender) && ! m_Device.GetPipes().HasSource (sender))
                    answer (D::kServiceNotASource);
            }
            return true;
        case kAssignController:
            if (const auto* assign = dynamic_cast<const CPG::CCPMessage_SM_AssignController*> (&message))
                if (CController* controller = FindController (assign->GetController()))
                {
                    // Assigned before the notification, so the new assignment is already in place
                    // when handlers hear of it.
                    controller->Assign (assign->GetAssignment());
                    controller->GetOwner().NotifyControllerAssignmentChange (controller, assign->GetName());
                }
            return true;
        case kLearn:
            if (const auto* learn = dynamic_cast<const CPG::CCPMessage_SM_Learn*> (&message))
            {
                // Command 0 ends whatever learn the device has, without looking at the controller
                // ID; other commands need a controller that can be found.
                if (learn->GetCommand() == 0)
                    StopLearn (m_Device);
                // While another controller of the device learns, the learn moves to this one.
                else if (CController* controller = FindController (learn->GetController()))
                    controller->Learn();
            }
            return true;
        case kSmartConnectWire:
            if (const auto* wire = dynamic_cast<const CPG::CCPMessage_SM_SmartConnectWire*> (&message))
                if (CPNS::IBaseLocalDevice_SmartConnectWireHandler* handler = m_Device.GetSmartConnectWireHandler())
                {
                    // Start and Stop enclose the handler call alone, so the record measures the
                    // time spent in the callback.
                    CPG::CTimingStatistics& record = m_Device.GetCore()->GetCerbere().GetCallbackRecord();
                    record.Start();
                    handler->OnSmartConnectWire_Request (&m_Device, SmartConnect::kExchange, wire->GetDeviceId());
                    record.Stop();
                }
            return true;
        case kRemoteDestination:
            if (const auto* remote = dynamic_cast<const CPG::CCPMessage_SM_Remote_Destination*> (&message))
                OnRemoteDestination (*remote);
            return true;
        case kGenericChange:
            if (const auto* change = dynamic_cast<const CPG::CCPMessage_SM_Remote_GenericChange*> (&message))
                OnGenericChange (*change);
            return true;
        case kRecordingBroadcast:
            // 1 turns recording on and 2 turns it off; other commands change nothing.
            if (const auto* recording = dynamic_cast<const CPG::CCPMessage_SM_B_RecordingControl*> (&message))
                if (recording->GetCommand() == 1 || recording->GetCommand() == 2)
                    m_Device.GetOutputs().SetRecordingAll (recording->GetCommand() == 1);
            return true;
        case kRecordingDevice:
            if (const auto* recording = dynamic_cast<const CPG::CCPMessage_SM_D_RecordingControl*> (&message))
            {
                const std::uint16_t command = recording->GetCommand();
                // 1 and 2 act on all outputs, while 5 and 6 are the same pair for the one output
                // named by the argument: command 5 with argument 3 turns recording on for output
                // 3. The output comes straight from the collection here, so a hidden one is
                // reached too.
                if (command == 1 || command == 2)
                    m_Device.GetOutputs().SetRecordingAll (command == 1);
                else if ((command & 0x4) != 0 && (recording->GetArgument() & kNumberOutOfRange) == 0)
                    if (COutput* output = m_Device.GetOutputs().Get (recording->GetArgument()))
                    {
                        if (command == 5 || command == 6)
                            output->SetRecording (command == 5);
                    }
            }
            return true;
        case kSignal:
        case kSignalBroadcast:
            if (const auto* signal = dynamic_cast<const CPG::CCPMessage_SM_Signal*> (&message))
                return OnSignal (sender, *signal);
            return false;
        default:
            return false;
    }
}

// Bit 0x80 selects the recording destinations: 0x301 adds a normal destination, 0x381 a recording
// one. Only the two replace commands read the second endpoint, and an unknown command is ignored.
void CDeviceServiceHandler::OnOutputCommand (COutput& output, const CPG::CCPMessage_SM_Remote_Destination& message)
{
    const CPNS::Endpoint& first = message.GetFirst();
    switch (message.GetCommand())
    {
        case 0x104:
            output.RemoveAllDestinations();
            break;
        case 0x184:
            output.RemoveAllRecordingDestinations();
            break;
        case 0x301:
            output.AddDestination (first);
            break;
        case 0x303:
            output.RemoveDestination (first);
            break;
        case 0x381:
            output.AddRecordingDestination (first);
            break;
        case 0x383:
            output.RemoveRecordingDestination (first);
            break;
        case 0x702:
            output.ReplaceDestination (first, message.GetSecond());
            break;
        case 0x782:
            output.ReplaceRecordingDestination (first, message.GetSecond());
            break;
        default:
            break;
    }
}

void CDeviceServiceHandler::OnRemoteDestination (const CPG::CCPMessage_SM_Remote_Destination& message)
{
    const std::uint16_t command = message.GetCommand();
    if ((command & kOneOutputBit) != 0)
    {
        // Must be tested before VisibleOutput: 0xFFFF also has the 0x8000 bit and would come back
        // as null.
        if (message.GetPort() == kEveryOutput)
        {
            for (std::uint16_t i = 0; i < m_Device.GetOutputs().GetCount(); ++i)
                if (COutput* output = VisibleOutput (i))
                    OnOutputCommand (*output, message);
        }
        else if (COutput* output = VisibleOutput (message.GetPort()))
            OnOutputCommand (*output, message);
        return;
    }
    // 5 and 0x85 stop at this device, 6 and 0x86 include its sub-devices; the 0x80 bit again means
    // recording destinations.
    if (command == 5 || command == 6)
        RemoveAllOfDevice (m_Device, false, command == 6);
    else if (command == 0x85 || command == 0x86)
        RemoveAllOfDevice (m_Device, true, command == 0x86);
}

void CDeviceServiceHandler::OnGenericChange (const CPG::CCPMessage_SM_Remote_GenericChange& message)
{
    // Each part of the request is applied only when the device's extended capabilities allow that
    // change; a part not allowed is skipped and the others still count.
    enum : std::uint32_t
    {
        kNameChangeable = CPNS::Enums::EDC_DisplayNameChangeable,
        kDuplicateChangeable = CPNS::Enums::EDC_DuplicateChangeable,
        kGroupsChangeable = CPNS::Enums::EDC_CHAIGroupsChangeable
    };
    constexpr std::uint8_t kModeUnchanged = 255;
    CCHAICore& core = *m_Device.GetCore();
    const std::uint32_t extended = m_Device.GetExtendedDevCaps();
    bool changed = false;
    if ((extended & kNameChangeable) != 0 && message.GetName() != m_Device.GetDisplayName())
    {
        m_Device.SetDisplayName (message.GetName());
        m_Device.NotifyHandlers (6);
        changed = true;
    }
    if ((extended & kDuplicateChangeable) != 0)
    {
        // A copy, because the removal message and the sub-device call below need the old identity.
        const CPNS::DeviceID previous = m_Device.GetIdentity();
        const CPNS::DeviceID renumbered (previous.brandID, previous.modelID, message.GetValue(), previous.moduleID);
        // A number another device of ours has would make the two one: it is not taken.
        if (message.GetValue() != previous.dupNumber && ! core.GetDeviceManager().HasDevice (renumbered))
        {
            // The removal goes out under the old identity before the number changes. Sub-devices
            // are undeclared by that same identity, so this too comes before
            // ChangeDuplicateNumber.
            CPG::CCPContainerMessage removed;
            if (removed.AddLM_DeviceRemoved (previous) != nullptr)
                core.GetPort().Send (removed);
            core.GetDeviceManager().UndeclareSubDevices (previous);
            core.GetDeviceManager().ChangeDuplicateNumber (m_Device, message.GetValue());
            // Back to undeclared, since the declaration made so far was for the old identity;
            // RedeclareDevices follows at the end.
            m_Device.SetDeclarationState (CBaseLocalDevice::kUndeclared, 0);
            changed = true;
        }
        // Checked apart from the number, so the mode can change even when the number was refused.
        // A change of mode alone does not lead to a redeclaration.
        if (message.GetFlag() != kModeUnchanged && message.GetFlag() != m_Device.GetDuplicateMode())
        {
            m_Device.SetDuplicateMode ((CPNS::Enums::DuplicateModes)message.GetFlag());
            m_Device.NotifyHandlers (7);
        }
    }
    // The groups belong to the core, not to this device, so the comparison and the change are both
    // made there. This path returns without reaching RedeclareDevices below.
    if ((extended & kGroupsChangeable) != 0 && message.GetCHAIGroups() != core.GetCHAIGroups())
    {
        core.SetNetworkValue (message.GetCHAIGroups());
        return;
    }
    if (changed)
        core.RedeclareDevices();
}

bool CDeviceServiceHandler::OnSignal (const CPNS::DeviceID& sender, const CPG::CCPMessage_SM_Signal& signal)
{
    COutputCollection& outputs = m_Device.GetOutputs();
    const std::uint16_t code = signal.GetSignal();
    // The message counts its arguments from 1, the array from 0: arguments[0] is GetArgument (1).
    const std::uint16_t arguments[4] = {signal.GetArgument (1), signal.GetArgument (2), signal.GetArgument (3),
                                        signal.GetArgument (4)};
    // Taken before the check for the CHAI's own device, so watchers can register with that device
    // as well.
    if (code == kWatchRegistration)
    {
        m_Device.GetWatchList().AddWatcher (sender, signal.GetArgument (1));
        return true;
    }
    // Whatever else is addressed to the CHAI's own device is the CHAI's, even the
    // queries a device answers itself; a broadcast reaches that device like any other.
    if (signal.GetKind() == kSignal && CCHAIDevice::IsCHAIDeviceIdentity (m_Device.GetIdentity()))
    {
        m_Device.GetCore()->GetCHAIDevice().OnSignal (code, arguments, signal.GetText(), signal.GetEndpoint(), sender);
        return true;
    }
    switch (code)
    {
        case kLearnPick:
            OnLearnPick (sender, signal);
            return true;
        case kLearnCancel:
            // StopLearn returns early when no controller of this device is learning, so the
            // network learn is cleared here for that case too.
            m_Device.GetCore()->GetDeviceManager().SetNetworkLearn (false, {});
            StopLearn (m_Device);
            return true;
        case kConsumptionReportRequest:
            m_Device.GetCore()->GetFlowControl().RequestConsumptionReport (m_Device.GetIdentity());
            return true;
        case kOutputQuery:
        {
            const std::uint16_t number = signal.GetArgument (1);
            COutput* output = (number & kNumberOutOfRange) == 0 ? outputs.Get (number) : nullptr;
            // An output that does not exist gets no answer, whereas a hidden one is answered with
            // a count of 0.
            if (output == nullptr)
                return true;
            const std::uint16_t mask = signal.GetArgument (2);
            std::uint32_t count = 0;
            // Mask bit 1 counts destinations and bit 2 recording destinations: with two of the
            // first and one of the second, mask 3 gives 3 and mask 2 gives 1.
            if (! IsHidden (*output))
                count = ((mask & 1) != 0 ? output->GetDestinationNumber() : 0u) +
                        ((mask & 2) != 0 ? output->GetRecordingDestinationNumber() : 0u);
            m_Device.SendSignal (sender, kOutputQueryAnswer, number, mask, (std::uint16_t)count, 0, {}, {});
            return true;
        }
        case kConnectedDevicesQuery:
            CTaskProcessSIGConnectedDevices::Create (m_Device, sender, signal.GetArgument (1) != 0);
            return true;
        case kFreeOutputQuery:
            for (std::uint16_t i = 0; i < outputs.GetCount(); ++i)
            {
                COutput* output = outputs.Get (i);
                // Argument 1 is a capability mask of which one shared bit is enough. The first
                // match in index order is answered and ends the search; without a match nothing is
                // sent.
                if (output->HasReachableDestination() && (output->GetCapabilities() & signal.GetArgument (1)) != 0)
                {
                    m_Device.SendSignal (sender, kFreeOutputAnswer, signal.GetArgument (1), i, 0, 0, {}, {});
                    break;
                }
            }
            return true;
        default:
            break;
    }
    if (code >= kSnapshotMode1Stop && code <= kSnapshotMode2Start &&
        (m_Device.GetOwnDeviceCapabilities() & CBaseLocalDevice::kCHAIBrand) != 0)
    {
        // The four codes are two pairs, and the low bit tells start from stop: 0x2053 lies above
        // 0x2051, so it is mode 2, and it is odd, so it starts.
        const std::uint32_t mode = code <= kSnapshotMode1Start ? 1 : 2;
        if ((code & 1) != 0)
            m_Device.GetCore()->OnSnapshotModeStart (mode);
        else
            m_Device.GetCore()->OnSnapshotModeStop (mode);
    }
    // Reached by codes not finished above, and also by the snapshot codes, which the device's
    // handlers get after the core has acted.
    m_Device.NotifySignalHandlers (code, arguments, signal.GetText(), signal.GetEndpoint(), sender);
    return true;
}

void CDeviceServiceHandler::OnLearnPick (const CPNS::DeviceID& sender, const CPG::CCPMessage_SM_Signal& signal)
{
    CController* controller = m_Device.GetLearningController();
    if (controller == nullptr)
        return;
    const std::uint32_t now = m_Device.GetCore()->NowMs();
    // The unsigned difference stays right when the millisecond counter wraps: start 0xFFFFFF00 and
    // now 0x100 give 512, which passes. A pick at exactly 500 ms is still ignored.
    if ((std::uint32_t) (now - m_Device.GetLearnStartMs()) <= kLearnPickAfterMs)
        return; // too soon: the pick belongs to an earlier learn
    const std::uint32_t kind = signal.GetArgument (2);
    // The kind is moved up 12 bits to meet the controller's kind mask, so kind 1 tests bit 0x1000.
    // Kind 0 matches no controller.
    if ((controller->GetKind() & (kind << 12)) == 0)
        return;
    COutput& output = controller->GetOwner();
    // Cleared first, so the picked endpoint replaces the output's former destinations instead of
    // joining them.
    output.RemoveAllDestinations();
    output.AddDestination (CPNS::Endpoint (sender, signal.GetArgument (1)));
    const CControllerAssignment assignment (kind, signal.GetArgument (3), signal.GetArgument (4), 0, 0, 0);
    controller->Assign (assignment);
    output.NotifyControllerAssignmentChange (controller, signal.GetText());
    // Last, so handlers hear of the new assignment before they hear that the learn has ended.
    StopLearn (m_Device);
}

void CDeviceServiceHandler::StopLearn (CBaseLocalDevice& device)
{
    CController* controller = device.GetLearningController();
    // Cleared before the broadcast and the callbacks, so a handler that calls StopLearn again
    // finds no learning controller and returns. With none learning, nothing is sent or notified.
    device.SetLearningController (nullptr, 0);
    if (controller == nullptr)
        return;
    // Holds a reference until the last line, so the device outlives the calls between even if a
    // handler gives up its own.
    device.Acquire();
    device.BroadcastSignal (CController::kLearnSignal, 0, 0, 0, 0, {}, CPNS::Endpoint (device.GetIdentity(), 0));
    device.GetCore()->GetDeviceManager().SetNetworkLearn (false, {});
    controller->GetOwner().NotifyControllerLearnChange (controller, false);
    device.Release();
}

} // namespace CPCHAI
