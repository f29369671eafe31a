/*
 * Remembers, for each index of an input's parameter, the value last set and whether handlers still
 * have to hear of it. SetValueState records the value and marks the input pending; FlushPending
 * later turns pending slots into handler calls, so several changes to an index before a flush
 * become one call. AllocateStates has to run before values can be recorded. Refreshes go another
 * way, out to the input's sources through SendRefresh.
 */
#include "chordplex/core/Parameter.h"

#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/DeviceManager.h"
#include "chordplex/core/IIndexList.h"
#include "chordplex/core/IInput_ParameterNotificationHandler.h"
#include "chordplex/core/Input.h"
#include "chordplex/runtime/MACMutexLock.h"

#include <new>

namespace CPCHAI
{

// The index count is read once here, so a list that changes size later neither moves the range nor
// outgrows the arrays.
CParameter::CParameter (CInput& input, std::uint32_t kind, const char* name, std::uint16_t number,
                        CPNS::IIndexList* indexes, std::uint16_t attribute1, std::uint16_t attribute2,
                        std::uint16_t attribute3)
    : CCHAIObject (kObjectType, input.GetCore(), 0, nullptr), m_Kind (kind), m_InputID (input.GetInputID()),
      m_Number (number), m_IndexCount (indexes != nullptr ? indexes->GetSize() : 0), m_Input (input),
      m_IndexList (indexes), m_Name (name != nullptr ? name : ""), m_Attributes{attribute1, attribute2, attribute3}
{
}

CParameter::~CParameter() = default;

bool CParameter::AllocateStates()
{
    const std::size_t slots = m_IndexList != nullptr ? m_IndexCount : 1;
    // An empty list leaves both arrays null and counts as success; SlotFor then gives -1 for every
    // index.
    if (slots == 0)
        return true;
    m_Values.reset (new (std::nothrow) std::uint16_t[slots]());
    m_States.reset (new (std::nothrow) std::uint8_t[slots]());
    return m_Values != nullptr && m_States != nullptr;
}

CPNS::IInput* CParameter::GetInput()
{
    return &m_Input;
}

CPNS::ParameterID CParameter::IDForIndex (std::uint16_t index) const
{
    CPNS::ParameterID id;
    id.SetFromWireOrder ((std::uint16_t)m_Kind, m_InputID, m_Number, index);
    return id;
}

// Without a list any index is covered, though SlotFor has a slot just for 0 and 0xFFFF. With a
// list of 4, index 4 passes and 5 does not.
bool CParameter::CoversIndex (std::uint16_t index) const noexcept
{
    if (index == kAllIndexes || m_IndexList == nullptr)
        return true;
    return (index == 0 ? 1 : index) <= m_IndexCount;
}

// With a list, indexes 0 and 1 share slot 0 and index 4 is slot 3. IndexForSlot turns slot 0 back
// into 1, so handlers are not told 0 for a parameter with a list.
int CParameter::SlotFor (std::uint16_t index) const noexcept
{
    if (m_Values == nullptr)
        return -1;
    if (m_IndexList == nullptr)
        return index == 0 || index == kAllIndexes ? 0 : -1;
    const std::uint16_t i = index == 0 ? 1 : index;
    return i <= m_IndexCount ? i - 1 : -1;
}

std::uint16_t CParameter::IndexForSlot (int slot) const noexcept
{
    return m_IndexList == nullptr ? 0 : (std::uint16_t) (slot + 1);
}

std::uint16_t CParameter::GetRecordedValue (std::uint16_t index) const noexcept
{
    const int slot = SlotFor (index);
    return slot < 0 ? 0 : m_Values[slot];
}

void CParameter::Record (int slot, std::uint16_t value, bool always) noexcept
{
    // A first value counts as a change even when it is 0, because kKnown is not set yet.
    const bool changed = (m_States[slot] & kKnown) == 0 || m_Values[slot] != value;
    m_Values[slot] = value;
    m_States[slot] |= kKnown;
    if (changed || always)
        m_States[slot] |= kPending;
}

void CParameter::SetValueState (std::uint16_t index, std::uint16_t value)
{
    LockCHAI();
    if (index == kAllIndexes && m_Values != nullptr)
    {
        const int slots = m_IndexList != nullptr ? m_IndexCount : 1;
        // Setting all indexes marks each slot pending even if its value stays the same, unlike
        // setting a single index.
        for (int s = 0; s < slots; ++s)
            Record (s, value, true);
        m_Input.MarkParametersPending();
    }
    else if (const int slot = SlotFor (index); slot >= 0)
    {
        // The input is told just when the slot goes from not pending to pending: 5 then 7 before a
        // flush marks it once, and another 7 after the flush not at all.
        const bool wasPending = (m_States[slot] & kPending) != 0;
        Record (slot, value, false);
        if (! wasPending && (m_States[slot] & kPending) != 0)
            m_Input.MarkParametersPending();
    }
    UnlockCHAI();
}

bool CParameter::HasPending() const noexcept
{
    const int slots = m_IndexList != nullptr ? m_IndexCount : 1;
    for (int s = 0; m_States != nullptr && s < slots; ++s)
        if ((m_States[s] & kPending) != 0)
            return true;
    return false;
}

void CParameter::FlushPending()
{
    const int slots = m_IndexList != nullptr ? m_IndexCount : 1;
    for (int s = 0; m_States != nullptr && s < slots; ++s)
    {
        if ((m_States[s] & kPending) == 0)
            continue;
        // Cleared before the handlers run, so a new value set from inside a handler makes the slot
        // pending again instead of being lost.
        m_States[s] &= (std::uint8_t)~kPending;
        const std::uint16_t index = IndexForSlot (s);
        m_Input.ForEachParameterHandler ([this, index] (CPNS::IInput_ParameterNotificationHandler* h)
                                         { h->OnInput_ParameterValue (this, index); });
    }
}

void CParameter::RefreshAll()
{
    const int slots = m_IndexList != nullptr ? m_IndexCount : 1;
    for (int s = 0; s < slots; ++s)
    {
        const std::uint16_t index = IndexForSlot (s);
        m_Input.ForEachParameterHandler ([this, index] (CPNS::IInput_ParameterNotificationHandler* h)
                                         { h->OnInput_ParameterValue (this, index); });
    }
}

std::uint32_t CParameter::SendRefresh (CBaseAppMessage* message, std::uint16_t index, std::uint16_t attributes)
{
    // A null message yields kNotSent, yet the learn pick below can still go out.
    const std::uint32_t result = message != nullptr ? m_Input.SendToSources (message) : CInput::kNotSent;
    if ((attributes & kLearnPickAttribute) != 0 && GetCore()->GetDeviceManager().GetNetworkLearnCountDown() != 0)
        BroadcastLearnPick (index);
    return result;
}

// The text is the input's full name, a bar and the parameter name, with the index in brackets
// unless it is 0, as in Input|Cutoff[3].
void CParameter::BroadcastLearnPick (std::uint16_t index)
{
    CPNS::UTF8String text = m_Input.GetFullName();
    text += "|";
    text += m_Name;
    if (index != 0)
    {
        text += "[";
        text.AppendDecimal (index);
        text += "]";
    }
    m_Input.GetDevice().BroadcastSignal (kLearnPickSignal, m_InputID, (std::uint16_t)m_Kind, m_Number, index, text,
                                         CPNS::Endpoint());
}

// A kind that does not override one of these three refreshes answers kResultWrongKind for it.
std::uint32_t CParameter::RefreshCurrentModifierValue (std::uint16_t, const CPNS::Value&, const CPNS::UTF8String&,
                                                       std::uint16_t)
{
    return kResultWrongKind;
}

std::uint32_t CParameter::RefreshCurrentSelectorValue (std::uint16_t, std::uint16_t, std::uint16_t)
{
    return kResultWrongKind;
}

std::uint32_t CParameter::RefreshCurrentTextValue (std::uint16_t, const CPNS::UTF8String&, std::uint16_t)
{
    return kResultWrongKind;
}

} // namespace CPCHAI
