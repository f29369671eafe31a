/*
 * Serves (text, value) entries from either a fixed array or a provider that is asked on demand.
 * GetItem hides the difference, and the searches and StepValue build on it. Because asking a
 * provider is a callback, its first and last values are fetched together when first needed and
 * kept until NotifyContentChanged drops them.
 */
#include "chordplex/core/SelectorItemList.h"

#include "chordplex/core/ISelectorItemList_Provider.h"
#include "chordplex/core/IValueListListener.h"
#include "chordplex/core/RegisteredInCore.h"

#include <new>

namespace CPCHAI
{

// Array lists read their ends straight from the array, so only provider lists start with kUnknown.
CSelectorItemList::CSelectorItemList (CCHAICore* core, std::uint16_t size, const CPNS::SelectorItem* items,
                                      CPNS::ISelectorItemList_Provider* provider, std::uint16_t listID)
    : CCHAIObject (kObjectType, core, 0, this), m_Size (size), m_Items (items), m_Provider (provider),
      m_ListID (listID), m_FirstValue (provider != nullptr ? kUnknown : 0),
      m_LastValue (provider != nullptr ? kUnknown : 0)
{
}

CSelectorItemList* CSelectorItemList::CreateFromItems (CCHAICore* core, std::uint16_t size,
                                                       const CPNS::SelectorItem* items, std::uint16_t listID)
{
    if (items == nullptr)
        return nullptr;
    return RegisteredInCore (new (std::nothrow) CSelectorItemList (core, size, items, nullptr, listID), core);
}

CSelectorItemList* CSelectorItemList::CreateWithProvider (CCHAICore* core, std::uint16_t size,
                                                          CPNS::ISelectorItemList_Provider* provider,
                                                          std::uint16_t listID)
{
    if (provider == nullptr)
        return nullptr;
    return RegisteredInCore (new (std::nothrow) CSelectorItemList (core, size, nullptr, provider, listID), core);
}

bool CSelectorItemList::GetItem (std::uint16_t index, CPNS::UTF8String& text, std::uint16_t& value) const
{
    if (index >= m_Size)
        return false;
    if (m_Items != nullptr)
    {
        text.Assign (m_Items[index].text);
        value = m_Items[index].value;
    }
    else if (m_Provider != nullptr)
    {
        // The callback takes a non-const list, hence the cast. The result is true whatever the
        // provider does.
        m_Provider->OnSelectorItemList_GetItem (const_cast<CSelectorItemList*> (this), index, text, value);
    }
    return true;
}

bool CSelectorItemList::FindIndex (std::uint16_t value, CPNS::UTF8String& text, std::uint16_t& index) const
{
    // A linear walk in which the first entry wins if several share the value. A provider gets one
    // callback per entry visited, and the outputs stay untouched on a miss.
    for (std::uint16_t i = 0; i < m_Size; ++i)
    {
        std::uint16_t entry = 0;
        CPNS::UTF8String entryText;
        if (GetItem (i, entryText, entry) && entry == value)
        {
            text = std::move (entryText);
            index = i;
            return true;
        }
    }
    return false;
}

bool CSelectorItemList::FindValue (std::uint16_t value, CPNS::UTF8String& text) const
{
    std::uint16_t index = 0;
    return FindIndex (value, text, index);
}

bool CSelectorItemList::FindValue (std::uint16_t value, CPNS::UTF8String& text, std::uint16_t& position) const
{
    std::uint16_t index = 0;
    if (! FindIndex (value, text, index))
        return false;
    // Index 2 of 4 gives 2 * 65535 / 4 = 32767. The product of two 16-bit numbers fits in 32 bits,
    // and a miss, including one in an empty list, has returned before the division.
    position = (std::uint16_t) ((std::uint32_t)index * 65535u / m_Size);
    return true;
}

std::uint32_t CSelectorItemList::NotifyContentChanged (std::uint16_t size)
{
    if (m_Provider == nullptr)
        return kResultNotProvided;
    LockCHAI();
    m_Size = size;
    // The ends kept from the old content no longer hold.
    m_FirstValue = kUnknown;
    m_LastValue = kUnknown;
    if (m_Listener != nullptr)
        m_Listener->SelectorItemListChanged (this, size);
    UnlockCHAI();
    return 0;
}

void CSelectorItemList::LearnEnds()
{
    // Both ends are fetched together, so one that differs from kUnknown shows that the fetch was
    // done. The size test also keeps m_Size - 1 from going below 0.
    if (m_Items != nullptr || m_Size == 0 || m_FirstValue != kUnknown || m_LastValue != kUnknown)
        return;
    CPNS::UTF8String text;
    std::uint16_t first = 0, last = 0;
    GetItem (0, text, first);
    GetItem ((std::uint16_t) (m_Size - 1), text, last);
    m_FirstValue = (std::int16_t)first;
    m_LastValue = (std::int16_t)last;
}

bool CSelectorItemList::IsFirstValue (std::int16_t value)
{
    if (m_Size == 0)
        return false;
    if (m_Items != nullptr)
        return value == (std::int16_t)m_Items[0].value;
    LearnEnds();
    return value == m_FirstValue;
}

bool CSelectorItemList::IsLastValue (std::int16_t value)
{
    if (m_Size == 0)
        return false;
    if (m_Items != nullptr)
        return value == (std::int16_t)m_Items[m_Size - 1].value;
    LearnEnds();
    return value == m_LastValue;
}

bool CSelectorItemList::StepValue (std::uint32_t mode, std::uint16_t current, std::int16_t step, CPNS::UTF8String& text,
                                   std::uint16_t& value) const
{
    std::uint16_t index = 0;
    CPNS::UTF8String found;
    if (! FindIndex (current, found, index))
        return false;
    // Only the sign of step counts. In a list of 5, stepping forward from index 4 gives target 5,
    // which becomes 0 in mode 2 and 4 otherwise. Signed 32-bit arithmetic lets a step back from
    // index 0 show up as -1.
    std::int32_t target = index + (step < 0 ? -1 : step > 0 ? 1 : 0);
    const std::int32_t last = m_Size - 1;
    if (target < 0)
        target = mode == kWrapMode ? last : 0;
    else if (target > last)
        target = mode == kWrapMode ? 0 : last;
    return GetItem ((std::uint16_t)target, text, value);
}

void CSelectorItemList::Clear() noexcept
{
    // With size 0 each lookup fails before it reaches the array or the provider, and the null
    // provider makes NotifyContentChanged return 7. Neither source is freed here.
    m_Size = 0;
    m_Items = nullptr;
    m_Provider = nullptr;
}

} // namespace CPCHAI
