/*
 * Connects an input's selector parameter to its item list in both directions. Receive turns an
 * incoming value, be it proportional, relative or absolute, into a list entry and tells the
 * owner's handlers. RefreshCurrentSelectorValue takes a current value, looks up its text and
 * position and sends them out. The list is held by reference count for the parameter's whole life.
 */
#include "chordplex/core/SelectorParameter.h"

#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/AppSelectorMessage.h"
#include "chordplex/core/IInput_ParameterNotificationHandler.h"
#include "chordplex/core/Input.h"
#include "chordplex/core/SelectorItemList.h"

#include <new>

namespace CPCHAI
{

CSelectorParameter::CSelectorParameter (CInput& input, const char* name, std::uint16_t number,
                                        CPNS::IIndexList* indexes, CSelectorItemList& items, std::uint16_t attribute1,
                                        std::uint16_t attribute2, std::uint16_t attribute3)
    : CParameter (input, kindSelector, name, number, indexes, attribute1, attribute2, attribute3), m_Items (items)
{
    m_Items.Acquire();
}

CSelectorParameter::~CSelectorParameter()
{
    m_Items.Release();
}

CSelectorParameter* CSelectorParameter::Create (CInput& input, const char* name, std::uint16_t number,
                                                CPNS::IIndexList* indexes, CPNS::ISelectorItemList* items,
                                                std::uint16_t attribute1, std::uint16_t attribute2,
                                                std::uint16_t attribute3)
{
    // A null pointer and a list of another class both give null here, so Create refuses them.
    auto* list = dynamic_cast<CSelectorItemList*> (items);
    if (list == nullptr)
        return nullptr;
    return Finished (new (std::nothrow)
                         CSelectorParameter (input, name, number, indexes, *list, attribute1, attribute2, attribute3));
}

CPNS::ISelectorItemList* CSelectorParameter::GetSelectorItemList()
{
    return &m_Items;
}

void CSelectorParameter::Receive (CBaseAppMessage& message)
{
    auto* selector = dynamic_cast<CAppSelectorMessage*> (&message);
    if (selector == nullptr || ! CoversIndex (selector->GetIndex()))
        return;
    CPNS::UTF8String text;
    std::uint16_t value = 0;
    bool found = false;
    const std::uint16_t size = m_Items.GetSize();
    if (selector->GetProportionalValue())
    {
        // Spreads 0-65535 over the entries: with 4 of them, 32768 gives 4 * 32768 / 65536 = 2 and
        // 65535 gives 3, so the result stays below size.
        const auto position = (std::uint16_t) ((std::uint32_t)size * selector->GetValue() / 65536u);
        found = size != 0 && m_Items.GetItem (position, text, value);
    }
    else if (selector->GetRelativeMode() != 0)
        found = m_Items.StepValue (selector->GetRelativeMode(), GetRecordedValue (selector->GetIndex()),
                                   (std::int16_t)selector->GetValue(), text, value);
    else
    {
        value = selector->GetValue();
        found = m_Items.FindValue (value, text);
    }
    // Handlers also hear of a value that isn't in the list, with null for value and text.
    // Otherwise the pointers refer to locals and hold only during the call.
    GetOwner().ForEachParameterHandler (
        [&] (CPNS::IInput_ParameterNotificationHandler* h)
        { h->OnInput_SelectorParameter (this, found ? &value : nullptr, found ? &text : nullptr, selector); });
}

std::uint32_t CSelectorParameter::RefreshCurrentSelectorValue (std::uint16_t index, std::uint16_t value,
                                                               std::uint16_t attributes)
{
    LockCHAI();
    CPNS::UTF8String text;
    std::uint16_t position = 0;
    // A value without an entry is still sent, with empty text and position 0.
    if (! m_Items.FindValue (value, text, position))
    {
        text = CPNS::UTF8String();
        position = 0;
    }
    // The message carries the extended flags, while SendRefresh gets the caller's own attributes.
    // The first of 3 distinct entries adds RVA_BelowMaximum alone, the middle one adds both flags,
    // and so does a value that isn't in the list.
    std::uint16_t sent = attributes;
    if (! m_Items.IsFirstValue ((std::int16_t)value))
        sent |= CPNS::Enums::RVA_AboveMinimum;
    if (! m_Items.IsLastValue ((std::int16_t)value))
        sent |= CPNS::Enums::RVA_BelowMaximum;
    const std::uint32_t result = SendRefresh (CAppInternalControlMessage::CreateRefreshCurrentSelectorParameterValue (
                                                  GetCore(), IDForIndex (index), value, text, sent, position),
                                              index, attributes);
    UnlockCHAI();
    return result;
}

} // namespace CPCHAI
