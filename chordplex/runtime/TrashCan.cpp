/*
 * Maps 32-bit handles to reference-counted items in a tree keyed by handle. Register gives an item
 * its handle and back pointer, the acquiring lookups turn a handle into a held item, and TakeOut
 * undoes the registration for both removal methods and DestroyAll. One mutex covers the tree, so
 * no removal can come between finding an item and adding the reference to it.
 */
#include "chordplex/runtime/TrashCan.h"

#include "chordplex/runtime/MACMutexLock.h"
#include "platform/posix/MonotonicClock.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>

namespace CPG
{

namespace
{
// Shared by every registry of the process; registries never hand out the
// same handle twice at once, but two registries may use the same value.
std::atomic<std::uint32_t> nextHandle{0};

std::uint32_t following (std::uint32_t handle)
{
    // Steps past 0 on the wrap: 0xFFFFFFFF is followed by 1.
    return handle == 0xFFFFFFFFu ? 1u : handle + 1u;
}
} // namespace

CTrashCan::CTrashCan() noexcept : m_Mutex ("TrashCanMtx") {}

CTrashCan::~CTrashCan()
{
    DestroyAll();
}

bool CTrashCan::Register (CTrashCanItem* item)
{
    // An item already in a registry keeps its place there; inserting it again
    // would tie its tree links into two places.
    if (item == nullptr || item->m_TrashCan != nullptr)
        return false;

    CMACMutexLock lock (m_Mutex);
    item->m_CreationTime = static_cast<std::uint32_t> (vimo::posix::monotonicMilliseconds());

    std::uint32_t candidate = nextHandle.load (std::memory_order_relaxed);
    // After a wrap a long-lived item may still hold the next number, so the search goes on until a
    // free one turns up.
    while (m_Items.Find (candidate) != nullptr)
    {
        candidate = following (candidate);
        nextHandle.store (candidate, std::memory_order_relaxed);
    }

    // The tree takes its key from the item, so the handle must be set before Insert and stay
    // unchanged until the item is removed.
    item->m_Handle = candidate;
    if (m_Items.Insert (item) == nullptr)
    {
        item->m_Handle = 0;
        return false;
    }
    item->m_TrashCan = this;
    if (m_Items.GetCount() > m_MaxCount)
        m_MaxCount = m_Items.GetCount();
    nextHandle.store (candidate + 1u, std::memory_order_relaxed); // wraps to 0
    return true;
}

void CTrashCan::TakeOut (CTrashCanItem* item)
{
    // Only this very item: an unregistered one has handle 0 like the first
    // item registered.
    if (m_Items.Find (item->m_Handle) == item)
        m_Items.Remove (item->m_Handle);
    // Cleared last because the lookup above needs the handle. With no back pointer left, the
    // item's destructor won't call Remove again.
    item->m_TrashCan = nullptr;
    item->m_Handle = 0;
}

void CTrashCan::Remove (CTrashCanItem* item)
{
    if (item == nullptr)
        return;
    CMACMutexLock lock (m_Mutex);
    if (item->m_TrashCan == this)
        TakeOut (item);
}

void CTrashCan::RemoveAndDelete (CTrashCanItem* item)
{
    if (item == nullptr)
        return;
    CMACMutexLock lock (m_Mutex);
    if (item->m_TrashCan == this)
        TakeOut (item);
    // Deleted even when it was not in this registry.
    delete item;
}

CTrashCanItem* CTrashCan::FindAndAcquire (std::uint32_t handle)
{
    CMACMutexLock lock (m_Mutex);
    CTrashCanItem* item = m_Items.Find (handle);
    // An item whose last reference is gone stays in the tree until its Release gets this mutex.
    // AcquireLive refuses it, and the held mutex keeps it from being deleted meanwhile.
    return item != nullptr && item->AcquireLive() ? item : nullptr;
}

CTrashCanItem* CTrashCan::FindAndAcquireTyped (std::uint32_t handle, std::uint16_t objectType)
{
    CMACMutexLock lock (m_Mutex);
    CTrashCanItem* item = m_Items.Find (handle);
    if (item == nullptr || item->m_ObjectType != objectType)
        return nullptr;
    return item->AcquireLive() ? item : nullptr;
}

CTrashCanItem* CTrashCan::GetNthAndAcquire (std::uint32_t index)
{
    CMACMutexLock lock (m_Mutex);
    if (index >= m_Items.GetCount())
        return nullptr;
    // Walks the tree from its first item, so the cost grows with the index.
    CTrashCanItem* item = m_Items.GetNext (nullptr);
    for (std::uint32_t i = 0; item != nullptr && i < index; ++i)
        item = m_Items.GetNext (item);
    return item != nullptr && item->AcquireLive() ? item : nullptr;
}

CTrashCanItem* CTrashCan::FindNextOfType (std::uint16_t objectType, const CTrashCanItem* after) const
{
    for (CTrashCanItem* item = m_Items.GetNext (after); item != nullptr; item = m_Items.GetNext (item))
        if (item->m_ObjectType == objectType)
            return item;
    return nullptr;
}

std::uint32_t CTrashCan::GetCount()
{
    CMACMutexLock lock (m_Mutex);
    return m_Items.GetCount();
}

std::uint32_t CTrashCan::GetMaxCount()
{
    CMACMutexLock lock (m_Mutex);
    return m_MaxCount;
}

void CTrashCan::Dump (CPNS::UTF8String& text)
{
    CMACMutexLock lock (m_Mutex);
    char line[128];
    std::snprintf (line, sizeof line, "#Objects: %d\n#Max Objects: %d\n", static_cast<int> (m_Items.GetCount()),
                   static_cast<int> (m_MaxCount));
    text += line;
    text += "Object list dump\n";
    for (const CTrashCanItem* item = m_Items.GetNext (nullptr); item != nullptr; item = m_Items.GetNext (item))
    {
        // %p takes no zero padding; the address is printed as a number instead.
        std::snprintf (line, sizeof line, "    [0x%08" PRIxPTR "]%04x (ID%u)(HC%u)\r\n",
                       reinterpret_cast<std::uintptr_t> (item), static_cast<unsigned> (item->m_ObjectType),
                       static_cast<unsigned> (item->m_Handle), static_cast<unsigned> (item->GetHookCounter()));
        text += line;
    }
}

void CTrashCan::DestroyAll()
{
    CMACMutexLock lock (m_Mutex);
    // One pass per level, so an item of level 200 goes before one of level 5 wherever they stand
    // in the tree. Reference counts are not asked.
    for (int level = 255; level >= 0; --level)
    {
        CTrashCanItem* item = m_Items.GetNext (nullptr);
        while (item != nullptr)
        {
            CTrashCanItem* next = m_Items.GetNext (item);
            if (item->m_DestructionLevel != level)
            {
                item = next;
                continue;
            }
            const bool hasNext = next != nullptr;
            // The next item is remembered by handle, since its pointer may dangle once this item's
            // destructor has run. Handle 0 is valid, hence the separate hasNext.
            const std::uint32_t nextHandleValue = hasNext ? next->m_Handle : 0;
            TakeOut (item);
            delete item;
            // A destructor may have released (and so removed) the next item too.
            if (! hasNext)
                break;
            item = m_Items.Find (nextHandleValue);
            // The remembered item is gone, so the pass starts over; items of other levels are
            // skipped again.
            if (item == nullptr)
                item = m_Items.GetNext (nullptr);
        }
    }
}

} // namespace CPG
