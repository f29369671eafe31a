#pragma once

#include "chordplex/runtime/RTAATree.h"

#include <atomic>
#include <cstdint>

namespace CPG
{

class CTrashCan;

// A reference-counted stack object, findable by handle in its CHAI's registry.
// The last Release deletes it on the releasing thread.
class CTrashCanItem : public CRTAATreeLinks<CTrashCanItem>
{
public:
    CTrashCanItem (std::uint16_t objectType, std::uint8_t destructionLevel) noexcept;
    // Takes itself out of its registry if still in one (takes "TrashCanMtx").
    virtual ~CTrashCanItem();

    CTrashCanItem (const CTrashCanItem&) = delete;
    CTrashCanItem& operator= (const CTrashCanItem&) = delete;

    // Any thread; no lock.
    std::uint32_t Acquire() noexcept;
    // Any thread; the last reference unregisters (takes "TrashCanMtx") and
    // deletes the item. Returns the references left. A release with none
    // left is ignored.
    std::uint32_t Release();
    // Any thread; takes "TrashCanMtx" when registered.
    void Unregister();
    // Any thread; takes the registry's "TrashCanMtx".
    bool RegisterIn (CTrashCan* trashCan);

    std::uint32_t GetHandle() const noexcept { return m_Handle; }
    std::uint32_t GetHookCounter() const noexcept { return m_HookCounter.load (std::memory_order_acquire); }
    std::uint32_t GetCreationTime() const noexcept { return m_CreationTime; }
    std::uint16_t GetObjectType() const noexcept { return m_ObjectType; }
    std::uint8_t GetDestructionLevel() const noexcept { return m_DestructionLevel; }
    CTrashCan* GetTrashCan() const noexcept { return m_TrashCan; }
    std::uint8_t GetFlags() const noexcept { return m_Flags; }
    void SetFlags (std::uint8_t flags) noexcept { m_Flags = flags; }

    std::uint32_t GetAATreeKey() const noexcept { return m_Handle; }

protected:
    // For the object layer's destruction notifications.
    void SetHookCounter (std::uint32_t count) noexcept { m_HookCounter.store (count, std::memory_order_release); }

private:
    friend class CTrashCan;

    // Adds a reference only while one is still held, so a dying item is never
    // handed out again. Caller holds "TrashCanMtx".
    bool AcquireLive() noexcept;

    CTrashCan* m_TrashCan = nullptr;
    std::uint32_t m_Handle = 0;
    std::atomic<std::uint32_t> m_HookCounter{1};
    std::uint32_t m_CreationTime = 0;
    std::uint16_t m_ObjectType;
    std::uint8_t m_Flags = 0;
    std::uint8_t m_DestructionLevel;
};

} // namespace CPG
