#pragma once

#include "chordplex/runtime/MACMutex.h"
#include "chordplex/runtime/RTAATree.h"
#include "chordplex/runtime/TrashCanItem.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPG
{

// One CHAI's handle registry: every object it hands out, by 32-bit handle.
// All operations but FindNextOfType take "TrashCanMtx"; take it inside the
// CHAI's API lock, never around it.
class CTrashCan
{
public:
    CTrashCan() noexcept;
    // Destroys every item left; no other thread may use them any more.
    ~CTrashCan();

    CTrashCan (const CTrashCan&) = delete;
    CTrashCan& operator= (const CTrashCan&) = delete;

    // Any thread; takes "TrashCanMtx". False for an item already in a registry.
    bool Register (CTrashCanItem* item);
    // Any thread; takes "TrashCanMtx". The item is not deleted.
    void Remove (CTrashCanItem* item);
    // Any thread; takes "TrashCanMtx".
    void RemoveAndDelete (CTrashCanItem* item);
    // Any thread; takes "TrashCanMtx". A live item with one reference added, or null.
    CTrashCanItem* FindAndAcquire (std::uint32_t handle);
    CTrashCanItem* FindAndAcquireTyped (std::uint32_t handle, std::uint16_t objectType);
    CTrashCanItem* GetNthAndAcquire (std::uint32_t index);
    // Caller holds "TrashCanMtx"; no reference added.
    CTrashCanItem* FindNextOfType (std::uint16_t objectType, const CTrashCanItem* after) const;
    // Any thread; takes "TrashCanMtx".
    std::uint32_t GetCount();
    std::uint32_t GetMaxCount();
    void Dump (CPNS::UTF8String& text);
    // Any thread; takes "TrashCanMtx". Highest destruction level first.
    void DestroyAll();

    CMACMutex& GetMutex() noexcept { return m_Mutex; }

private:
    void TakeOut (CTrashCanItem* item);

    CRTAATree<std::uint32_t, CTrashCanItem> m_Items;
    CMACMutex m_Mutex;
    std::uint32_t m_MaxCount = 0;
};

} // namespace CPG
