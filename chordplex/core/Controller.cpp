/*
 * Sends an output's controller values and keeps the assignment that decides which message carries
 * them. The send calls meet in Send, which picks a modifier or selector message by the assignment
 * kind and passes it to the output. Assign and ResetAssignment replace the whole record and then
 * tell the output and its device. Learn makes this the device's learning controller, either by
 * taking over from another controller or by opening a network learn.
 */
#include "chordplex/core/Controller.h"

#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/AppSelectorMessage.h"
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/Output.h"
#include "chordplex/runtime/MACMutexLock.h"

namespace CPCHAI
{

// The record a controller hands out with GetAssignment: four fields of 32, 16, 16 and 32 bits, then two of 16.
static_assert (sizeof (CControllerAssignment) == 16, "a controller assignment is 16 bytes");

CController::CController (COutput& output, const char* name, std::uint32_t kind, std::uint32_t defaultKind,
                          std::uint16_t defaultNumber, std::uint16_t userValue, std::uint16_t index)
    : CCHAIObject (kObjectType, output.GetCore(), 0, this), m_Output (output), m_Name (name != nullptr ? name : ""),
      m_Kind (kind), m_DefaultKind (defaultKind), m_DefaultNumber (defaultNumber), m_UserValue (userValue),
      m_ID ((std::uint16_t)kind, output.GetOutputID(), index)
{
    // ResetAssignment builds the same record from the saved defaults, so the two expressions must
    // stay alike.
    m_Assignment = CControllerAssignment (defaultKind, defaultNumber, 0, 3, defaultKind == kSelector ? 1 : 0xFFFF, 0);
}

CController::~CController()
{
    // The rest of the chain goes with this one.
    if (m_Next != nullptr)
        m_Next->Release();
}

CPNS::IOutput* CController::GetOutput()
{
    return &m_Output;
}

// Call with the core's mutex held and after m_Assignment is written, so that the output and the
// device act on the new record.
void CController::AssignmentChanged()
{
    m_Output.MarkAssignmentsChanged();
    m_Output.GetDevice().CtrlAssignChanged_();
}

void CController::Assign (const CControllerAssignment& assignment)
{
    CPG::CMACMutexLock lock (GetCore()->GetMutex());
    m_Assignment = assignment;
    AssignmentChanged();
}

void CController::ResetAssignment()
{
    CPG::CMACMutexLock lock (GetCore()->GetMutex());
    m_Assignment =
        CControllerAssignment (m_DefaultKind, m_DefaultNumber, 0, 3, m_DefaultKind == kSelector ? 1 : 0xFFFF, 0);
    AssignmentChanged();
}

std::uint32_t CController::Learn()
{
    CPG::CMACMutexLock lock (GetCore()->GetMutex());
    // The extra reference keeps this controller alive until the last notification has returned;
    // each way out below must give it back.
    Acquire();
    CBaseLocalDevice& device = m_Output.GetDevice();
    CCHAICore& core = *GetCore();
    if (CController* previous = device.GetLearningController(); previous != nullptr && previous != this)
    {
        // A learn of this device moves on to this controller; the network heard of it already.
        previous->GetOwner().NotifyControllerLearnChange (previous, false);
    }
    else
    {
        // A learn under way, this controller's own included, is not restarted: the pick
        // window it opened stays as it was.
        if (core.GetDeviceManager().GetNetworkLearnCountDown() != 0)
        {
            // A running countdown ends the call with 31 and leaves the device's learning
            // controller as it was.
            Release();
            return kResultLearning;
        }
        const CPNS::Endpoint endpoint = m_Output.GetEndpoint();
        device.BroadcastSignal (kLearnSignal, 1, 0, 0, 0, {}, endpoint);
        core.GetDeviceManager().SetNetworkLearn (true, endpoint);
    }
    // The device is updated before the output is told, so a handler that asks for the learning
    // controller finds this one.
    device.SetLearningController (this, core.NowMs());
    m_Output.NotifyControllerLearnChange (this, true);
    Release();
    return 0;
}

std::uint32_t CController::Send (std::uint16_t value, std::uint32_t mode, const Automation& automation)
{
    CPG::CMACMutexLock lock (GetCore()->GetMutex());
    // Only modes 1 and 2 reach the message as its relative argument. Mode 2 gives 2, while mode 3
    // gives 0 and is handled in the selector branch.
    const std::uint16_t relative = (mode == 1 || mode == 2) ? (std::uint16_t)mode : 0;
    CPNS::IBaseMessage* message = nullptr;
    if (m_Assignment.kind == kModifier)
    {
        CPNS::IModifierMessage* modifier =
            GetCore()->CreateModifierMessage (m_Assignment.number, m_Assignment.index, value, relative);
        if (modifier != nullptr)
        {
            // Without this flag the message keeps the automation fields it was created with.
            if (automation.set)
            {
                modifier->SetAutomationWTE (automation.writeEnable);
                modifier->SetAutomationTouch (automation.touch);
                modifier->SetAutomationState ((std::uint16_t)automation.state);
            }
        }
        message = modifier;
    }
    else if (m_Assignment.kind == kSelector)
    {
        CPNS::ISelectorMessage* selector =
            GetCore()->CreateSelectorMessage (m_Assignment.number, m_Assignment.index, value, relative);
        if (selector != nullptr)
        {
            if (mode == kProportionalMode)
                selector->SetProportionalValue();
            if (automation.set)
            {
                selector->SetAutomationWTE (automation.writeEnable);
                selector->SetAutomationTouch (automation.touch);
                selector->SetAutomationState ((std::uint16_t)automation.state);
            }
        }
        message = selector;
    }
    else
        return kResultNotAssigned;
    if (message == nullptr)
        return COutput::kOutOfMemory;
    const std::uint32_t result = m_Output.Send (message);
    // This gives back the reference from the create call, whatever the output answered.
    message->Release();
    return result;
}

std::uint32_t CController::SendValue (std::uint16_t value, std::uint32_t mode)
{
    return Send (value, mode, {});
}

std::uint32_t CController::SendValueEx (std::uint16_t value, std::uint32_t mode, bool writeEnable, bool touch,
                                        std::uint32_t automationState)
{
    return Send (value, mode, {true, writeEnable, touch, automationState});
}

std::uint32_t CController::SendValueDown()
{
    // Goes out with mode 0 and no automation fields; with no assignment the answer is 17, as for
    // any send.
    return Send (m_Assignment.valueDown, 0, {});
}

std::uint32_t CController::SendValueUp()
{
    return Send (m_Assignment.valueUp, 0, {});
}

} // namespace CPCHAI
