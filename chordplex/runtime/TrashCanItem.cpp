/*
 * Counts an item's references without a lock and ties the end of its life to the registry: the
 * Release that takes the count to 0 unregisters the item and then deletes it.
 */
#include "chordplex/runtime/TrashCanItem.h"

#include "chordplex/runtime/TrashCan.h"

namespace CPG
{

CTrashCanItem::CTrashCanItem (std::uint16_t objectType, std::uint8_t destructionLevel) noexcept
    : m_ObjectType (objectType), m_DestructionLevel (destructionLevel)
{
}

CTrashCanItem::~CTrashCanItem()
{
    // An item deleted behind the registry's back must not stay findable.
    Unregister();
}

std::uint32_t CTrashCanItem::Acquire() noexcept
{
    return m_HookCounter.fetch_add (1, std::memory_order_acq_rel) + 1;
}

std::uint32_t CTrashCanItem::Release()
{
    std::uint32_t count = m_HookCounter.load (std::memory_order_acquire);
    do
    {
        // A plain subtraction would wrap 0 to 0xFFFFFFFF. A failed exchange reloads count, and it
        // is tested again.
        if (count == 0)
            return 0;
    } while (! m_HookCounter.compare_exchange_weak (count, count - 1, std::memory_order_acq_rel));

    if (count - 1 != 0)
        return count - 1;
    // Out of the registry first, so no lookup can reach the item while its destructors run.
    Unregister();
    delete this;
    return 0;
}

bool CTrashCanItem::AcquireLive() noexcept
{
    std::uint32_t count = m_HookCounter.load (std::memory_order_acquire);
    do
    {
        if (count == 0)
            return false;
    } while (! m_HookCounter.compare_exchange_weak (count, count + 1, std::memory_order_acq_rel));
    return true;
}

void CTrashCanItem::Unregister()
{
    if (m_TrashCan != nullptr)
        m_TrashCan->Remove (this);
    m_TrashCan = nullptr;
    m_Handle = 0;
}

bool CTrashCanItem::RegisterIn (CTrashCan* trashCan)
{
    // The flags are cleared even when the item is already registered; being in any registry counts
    // as success.
    m_Flags = 0;
    if (m_TrashCan != nullptr)
        return true;
    return trashCan != nullptr && trashCan->Register (this);
}

} // namespace CPG
