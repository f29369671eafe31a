#include "chordplex/core/OutputClock.h"

#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/CHAIPort.h"
#include "chordplex/core/FlowControl.h"
#include "chordplex/core/Input.h"
#include "chordplex/core/Output.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/MACMutexLock.h"

namespace CPCHAI
{
namespace
{
constexpr std::uint16_t kSignalRoutingBit = 0x1000;
constexpr std::uint16_t kAnyPosition = 0xFFFF;
constexpr std::uint16_t kTicksPerStep = 24;
} // namespace

bool COutputClock::ListenerHears (std::uint8_t listener, std::uint8_t own, std::uint16_t p) noexcept
{
    if (listener == 0 || own == 0)
        return false;
    if (listener % own != 0 && own % listener != 0)
        return p % own == 0;
    return listener >= own || p % (own / listener) == 0;
}

std::uint32_t COutputClock::Fill (CPG::CCPContainerMessage& container, std::uint16_t header, bool includeWaiting)
{
    CCHAICore& core = *m_Output.GetCore();
    const std::uint32_t filled = m_Output.GetDestinations().FillContainer (container, header, m_Output.GetEndpoint(),
                                                                           core.GetCHAIGroups(), includeWaiting);
    if (filled == kTooMany)
        core.GetHealthMonitor().WarnTooManyDestinations (false, m_Output.GetDevice().GetIdentity(),
                                                         m_Output.GetOutputID());
    return filled;
}

std::uint32_t COutputClock::SendSignal (std::uint32_t code, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                                        std::uint16_t v4, const char* text, const CPNS::Endpoint& endpoint)
{
    if ((code & kSignalRoutingBit) == 0)
        return kNoRoutingBit;
    CCHAICore& core = *m_Output.GetCore();
    CPG::CMACMutexLock lock (core.GetMutex());
    CPG::CCPContainerMessage container;
    const std::uint32_t filled = Fill (container, kSignalHeader, false);
    if (filled == kNoDestination)
        return kNoDestination;
    if (container.AddSM_Signal ((std::uint16_t)code, v1, v2, v3, v4, text != nullptr ? text : "", endpoint) ==
            nullptr ||
        ! core.GetPort().Send (container))
        return kNotSent;
    return filled;
}

std::uint32_t COutputClock::SetClockDefinition (std::uint16_t clockID, std::uint8_t resolution)
{
    CPG::CMACMutexLock lock (m_Output.GetCore()->GetMutex());
    if ((m_Output.GetCapabilities() & kClockGenerator) == 0)
        return kNeedsCapability;
    if (resolution == 0)
        return kOutOfRange;
    m_ClockID = clockID;
    m_Resolution = resolution;
    SendClockDefinition();
    return kOk;
}

void COutputClock::SendClockDefinition()
{
    CCHAICore& core = *m_Output.GetCore();
    CPG::CMACMutexLock lock (core.GetMutex());
    if ((m_Output.GetCapabilities() & kClockGenerator) == 0)
        return;
    CPG::CCPContainerMessage container;
    const std::uint32_t filled = Fill (container, kControlHeader, true);
    if (filled != kOk)
        return;
    CAppInternalControlMessage* message =
        CAppInternalControlMessage::CreateClockDefinition (&core, m_ClockID, m_Resolution);
    if (message == nullptr)
        return;
    std::uint16_t size = 0;
    if (message->SerializeTo (container, size))
        core.GetPort().Send (container);
    message->Release();
}

std::uint32_t COutputClock::SendClockSync (std::uint16_t position)
{
    CCHAICore& core = *m_Output.GetCore();
    CPG::CMACMutexLock lock (core.GetMutex());
    if ((m_Output.GetCapabilities() & kClockGenerator) == 0)
        return kNeedsCapability;
    CDestinationCollection& destinations = m_Output.GetDestinations();
    const std::uint16_t reachable = destinations.CountActive (false);
    if (reachable == 0)
        return kNoDestination;
    const auto range = (std::uint16_t) (m_Resolution * kTicksPerStep);
    if (position != kAnyPosition && range < position)
        return kOutOfRange;
    CPG::CCPContainerMessage container;
    container.SetHeaderWord (kSyncHeader);
    container.SetCHAIGroups (core.GetCHAIGroups());
    container.SetSource (m_Output.GetEndpoint());
    if (container.InitializeDestinations (reachable) != 0)
        return kTooMany;
    for (std::uint16_t i = 0; i < destinations.GetCount(); ++i)
    {
        const CDestinationItem* item = nullptr;
        const CPNS::Endpoint e = destinations.Get (i, item);
        if (item == nullptr || e.IsNull() || e.disabled || container.GetDestinations().GetCount() >= reachable)
            continue;
        if (ListenerHears (item->clockResolution, m_Resolution, position))
            container.AddDestination (e);
    }
    CAppInternalControlMessage* message =
        CAppInternalControlMessage::CreateClockSync (&core, m_ClockID, range, position);
    if (message == nullptr)
        return kNotSent;
    const std::uint32_t flow = core.GetFlowControl().CheckOutgoing (container, message);
    if (flow == CFlowControl::kAccepted || flow == CFlowControl::kAcceptedOverCapacity)
        core.GetPort().Send (container);
    message->Release();
    return kOk;
}

COutputClock::~COutputClock()
{
    if (m_Listener != nullptr)
        m_Listener->UnregisterObjectNotificationHandler (this);
}

std::uint32_t COutputClock::SetClockListener (CInput* input)
{
    CPG::CMACMutexLock lock (m_Output.GetCore()->GetMutex());
    if (input != nullptr && (input->GetCapabilities() & kClockCapable) == 0)
        return kNeedsCapability;
    if (input == m_Listener)
        return kOk;
    if (m_Listener != nullptr)
        m_Listener->UnregisterObjectNotificationHandler (this);
    m_Listener = input;
    if (m_Listener != nullptr)
        m_Listener->RegisterObjectNotificationHandler (this);
    return kOk;
}

void COutputClock::OnObject_Destroyed (CPNS::IHookedObject*)
{
    // Only the listener registers us; it goes down with its device.
    m_Listener = nullptr;
}

std::uint32_t COutputClock::SendControl (CAppInternalControlMessage* message)
{
    CCHAICore& core = *m_Output.GetCore();
    if (message == nullptr)
        return kNotSent;
    CPG::CCPContainerMessage container;
    std::uint32_t result = Fill (container, kControlHeader, true);
    if (result == kOk)
    {
        const std::uint32_t flow = core.GetFlowControl().CheckOutgoing (container, message);
        const bool accepted = flow == CFlowControl::kAccepted || flow == CFlowControl::kAcceptedOverCapacity;
        result = accepted && core.GetPort().Send (container) ? kOk : kNotSent;
    }
    message->Release();
    return result;
}

std::uint32_t COutputClock::SendClockCommand (std::uint32_t command)
{
    CPG::CMACMutexLock lock (m_Output.GetCore()->GetMutex());
    if ((m_Output.GetCapabilities() & (kClockGenerator | kClockCapable)) == 0)
        return kNeedsCapability;
    const std::uint32_t result =
        SendControl (CAppInternalControlMessage::CreateClockCommand (m_Output.GetCore(), command, false));
    return result == kTooMany ? kOk : result;
}

std::uint32_t COutputClock::SendClockPosition (std::uint32_t code, std::uint8_t flag, std::uint32_t position)
{
    CPG::CMACMutexLock lock (m_Output.GetCore()->GetMutex());
    if ((m_Output.GetCapabilities() & (kClockGenerator | kClockCapable)) == 0)
        return kNeedsCapability;
    if (m_Listener != nullptr)
        m_Listener->OnClockPosition (m_Output.GetEndpoint(), code, position);
    const std::uint8_t relay = (m_Output.GetCapabilities() & kClockGenerator) == 0 ? flag : 0;
    const std::uint32_t result = SendControl (
        CAppInternalControlMessage::CreateClockSetPosition (m_Output.GetCore(), code, relay, position, false));
    return result == kTooMany ? kOk : result;
}

std::uint32_t COutputClock::QueryCurrentParameterValues()
{
    CPG::CMACMutexLock lock (m_Output.GetCore()->GetMutex());
    return SendControl (CAppInternalControlMessage::CreateQueryCurrentParameterValues (m_Output.GetCore()));
}

void COutputClock::OnClockPosition (const CAppInternalControlMessage& message)
{
    const std::uint32_t code = message.GetWord (2) & 0xFF;
    const std::uint32_t position = message.GetD0();
    // A relay tells the listener on its way out; one this output may not send still reaches the listener.
    if (message.IsRelayed() && SendClockPosition (code, 0, position) != kNeedsCapability)
        return;
    if (m_Listener != nullptr)
        m_Listener->OnClockPosition (m_Output.GetEndpoint(), code, position);
}

} // namespace CPCHAI
