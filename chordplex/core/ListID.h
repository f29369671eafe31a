#pragma once

#include "chordplex/core/CHAIObject.h"
#include "chordplex/core/IListID.h"

#include <cstdint>

namespace CPCHAI
{

class CListIDCollection;

// A reference to a value list of a remote device, kept in the CHAI's
// collection while someone holds it. Accessors take no lock.
class CListID : public CCHAIObject, public CPNS::IListID
{
public:
    static constexpr std::uint16_t kObjectType = 0x800B;
    static constexpr std::uint8_t kDestructionLevel = 10;
    enum Kind : std::uint16_t
    {
        indexList = 1,
        selectorItemList = 2
    };

    CListID (CCHAICore* core, std::uint16_t brand, std::uint16_t model, std::uint32_t dupNumber, std::uint16_t kind,
             std::uint16_t listID, CListIDCollection* collection);
    // The destroying thread; takes the API lock to leave the collection.
    ~CListID() override;

    bool IsEmpty() const override { return m_Brand == 0; }
    CPNS::UTF8String ToText() const override;

    bool Names (std::uint16_t brand, std::uint16_t model, std::uint32_t dupNumber, std::uint16_t kind,
                std::uint16_t listID) const noexcept
    {
        return m_Brand == brand && m_Model == model && m_DupNumber == dupNumber && m_Kind == kind && m_ListID == listID;
    }
    std::uint16_t GetKind() const noexcept { return m_Kind; }
    std::uint16_t GetListID() const noexcept { return m_ListID; }
    // API lock held: the collection forgets it, or drops it when cleared.
    void SetCollection (CListIDCollection* collection) noexcept { m_Collection = collection; }

private:
    std::uint16_t m_Brand;
    std::uint16_t m_Model;
    std::uint32_t m_DupNumber;
    std::uint16_t m_Kind;
    std::uint16_t m_ListID;
    CListIDCollection* m_Collection;
};

} // namespace CPCHAI
