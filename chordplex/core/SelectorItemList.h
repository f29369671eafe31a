#pragma once

#include "chordplex/core/CHAIObject.h"
#include "chordplex/core/ISelectorItemList.h"
#include "chordplex/core/ValueListChain.h"

#include <cstdint>

namespace CPNS
{
class ISelectorItemList_Provider;
}

namespace CPCHAI
{

class IValueListListener;

// (text, value) entries, from the application's array or from its provider,
// numbered by the CHAI and kept in the CHAI's chain of lists. Accessors take
// no lock; the chain and the listener are the API lock's.
class CSelectorItemList : public CCHAIObject, public CPNS::ISelectorItemList, public CValueListChain<CSelectorItemList>
{
public:
    static constexpr std::uint16_t kObjectType = 10;
    static constexpr std::uint32_t kResultNotProvided = 7;
    static constexpr std::int16_t kUnknown = -1;
    static constexpr std::uint32_t kWrapMode = 2;

    static CSelectorItemList* CreateFromItems (CCHAICore* core, std::uint16_t size, const CPNS::SelectorItem* items,
                                               std::uint16_t listID);
    static CSelectorItemList* CreateWithProvider (CCHAICore* core, std::uint16_t size,
                                                  CPNS::ISelectorItemList_Provider* provider, std::uint16_t listID);

    std::uint16_t GetSize() const override { return m_Size; }
    bool FindValue (std::uint16_t value, CPNS::UTF8String& text) const override;
    bool GetItem (std::uint16_t index, CPNS::UTF8String& text, std::uint16_t& value) const override;
    std::uint32_t NotifyContentChanged (std::uint16_t size) override;

    // The entry with that value and its position scaled to 0-65535.
    bool FindValue (std::uint16_t value, CPNS::UTF8String& text, std::uint16_t& position) const;
    bool IsFirstValue (std::int16_t value);
    bool IsLastValue (std::int16_t value);
    // From the entry whose value is current, one entry back, none or one
    // forward; past an end it wraps in mode 2 and stops otherwise.
    bool StepValue (std::uint32_t mode, std::uint16_t current, std::int16_t step, CPNS::UTF8String& text,
                    std::uint16_t& value) const;

    std::uint16_t GetListID() const noexcept { return m_ListID; }
    void Clear() noexcept;
    void SetListener (IValueListListener* listener) noexcept { m_Listener = listener; }

private:
    CSelectorItemList (CCHAICore* core, std::uint16_t size, const CPNS::SelectorItem* items,
                       CPNS::ISelectorItemList_Provider* provider, std::uint16_t listID);

    bool FindIndex (std::uint16_t value, CPNS::UTF8String& text, std::uint16_t& index) const;
    void LearnEnds();

    std::uint16_t m_Size;
    const CPNS::SelectorItem* m_Items;
    CPNS::ISelectorItemList_Provider* m_Provider;
    std::uint16_t m_ListID;
    std::int16_t m_FirstValue;
    std::int16_t m_LastValue;
    IValueListListener* m_Listener = nullptr;
};

} // namespace CPCHAI
