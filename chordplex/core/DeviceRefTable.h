#pragma once

#include "chordplex/core/ItemArray.h"
#include "chordplex/runtime/DeviceID.h"

#include <cstdint>
#include <memory>
#include <new>

namespace CPCHAI
{

// A local device's shared table of remote DeviceIDs with reference counts,
// growing two entries at a time; list items refer to entries by index. An
// entry at count 0 is free and holds the null identity. Entry has `id` and
// `references`; a free entry is reset to Entry{}. Owner's lock (the API lock).
template <typename Entry> class CDeviceRefTable
{
public:
    static constexpr std::uint16_t kStep = 2;
    static constexpr std::uint16_t kNoIndex = 0xFFFF;

    // API lock held (all of them). The entry's index, or kNoIndex when the
    // table cannot grow; created is set when the DeviceID was not there.
    std::uint16_t AddReference (const CPNS::DeviceID& id, bool& created)
    {
        created = false;
        std::uint16_t freeSlot = kNoIndex;
        for (std::uint16_t i = 0; i < m_Count; ++i)
        {
            Entry& entry = m_Entries[i];
            if (entry.references != 0 && entry.id == id)
            {
                if (entry.references != 0xFFFF)
                    ++entry.references;
                return i;
            }
            if (entry.references == 0 && freeSlot == kNoIndex)
                freeSlot = i;
        }
        if (freeSlot == kNoIndex)
        {
            const std::uint16_t old = m_Count;
            if (old > kNoIndex - kStep - 1)
                return kNoIndex;
            Resize ((std::uint16_t) (old + kStep));
            if (m_Count == old)
                return kNoIndex;
            freeSlot = old;
        }
        m_Entries[freeSlot] = Entry{};
        m_Entries[freeSlot].id = id;
        m_Entries[freeSlot].references = 1;
        created = true;
        return freeSlot;
    }

    // Never drops a referenced entry: shrinking stops at the last one in use.
    void Resize (std::uint16_t count)
    {
        std::uint16_t lastUsed = 0;
        for (std::uint16_t i = 0; i < m_Count; ++i)
            if (m_Entries[i].references != 0)
                lastUsed = (std::uint16_t) (i + 1);
        if (count < lastUsed)
            count = lastUsed;
        if (count == m_Count)
            return;
        if (ReallocateItems (m_Entries, m_Count, count))
            m_Count = count;
    }

    // One reference less; true when the entry became free. When no entry is
    // referenced any more the table shrinks back to its first step.
    bool ReleaseAt (std::uint16_t index)
    {
        if (index >= m_Count || m_Entries[index].references == 0)
            return false;
        if (--m_Entries[index].references != 0)
            return false;
        m_Entries[index] = Entry{};
        for (std::uint16_t i = 0; i < m_Count; ++i)
            if (m_Entries[i].references != 0)
                return true;
        Resize (kStep);
        return true;
    }

    bool Release (const CPNS::DeviceID& id)
    {
        bool freed = false;
        for (std::uint16_t i = 0; i < m_Count; ++i)
            if (m_Entries[i].references != 0 && m_Entries[i].id == id)
                freed = ReleaseAt (i) || freed;
        return freed;
    }

    // Null when out of range or free.
    const Entry* GetEntry (std::uint16_t index) const noexcept
    {
        return index < m_Count && m_Entries[index].references != 0 ? &m_Entries[index] : nullptr;
    }
    Entry* GetEntry (std::uint16_t index) noexcept
    {
        return index < m_Count && m_Entries[index].references != 0 ? &m_Entries[index] : nullptr;
    }
    std::uint16_t GetCount() const noexcept { return m_Count; }

    // Every entry in use.
    template <typename F> void ForEachUsed (F&& f)
    {
        for (std::uint16_t i = 0; i < m_Count; ++i)
            if (m_Entries[i].references != 0)
                f (m_Entries[i]);
    }

private:
    std::unique_ptr<Entry[]> m_Entries;
    std::uint16_t m_Count = 0;
};

} // namespace CPCHAI
