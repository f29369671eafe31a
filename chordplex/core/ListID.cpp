/*
 * Ties a list reference's lifetime to its collection entry and formats its five identifying
 * numbers as text.
 */
#include "chordplex/core/ListID.h"

#include "chordplex/core/ListIDCollection.h"

#include <cstdio>

namespace CPCHAI
{

CListID::CListID (CCHAICore* core, std::uint16_t brand, std::uint16_t model, std::uint32_t dupNumber,
                  std::uint16_t kind, std::uint16_t listID, CListIDCollection* collection)
    : CCHAIObject (kObjectType, core, kDestructionLevel, this), m_Brand (brand), m_Model (model),
      m_DupNumber (dupNumber), m_Kind (kind), m_ListID (listID), m_Collection (collection)
{
}

CListID::~CListID()
{
    // The lock comes before the test because CListIDCollection::Clear may set the pointer to null
    // under the same lock.
    LockCHAI();
    if (m_Collection != nullptr)
        m_Collection->Remove (this);
    UnlockCHAI();
}

CPNS::UTF8String CListID::ToText() const
{
    // The text takes 40 characters plus the terminator, so 64 is enough.
    char text[64];
    std::snprintf (text, sizeof text, "[0x%04x,0x%04x,0x%08x,0x%04x,0x%04x]", (unsigned)m_Brand, (unsigned)m_Model,
                   (unsigned)m_DupNumber, (unsigned)m_Kind, (unsigned)m_ListID);
    return CPNS::UTF8String (text);
}

} // namespace CPCHAI
