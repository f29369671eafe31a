#pragma once

#include "chordplex/runtime/TimingStatistics.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace CPCHAI
{

// The application's handlers of one interface, in registration order. Used
// slots come first; empty ones only at the end. No lock of its own: every
// owner guards it with the CHAI's API lock.
template <typename T> class CHandlerCollection
{
public:
    static constexpr std::uint16_t kMaxSlots = 0xFFFF;

    CHandlerCollection() noexcept = default;
    ~CHandlerCollection() { Clear(); }
    CHandlerCollection (const CHandlerCollection&) = delete;
    CHandlerCollection& operator= (const CHandlerCollection&) = delete;

    // Null empties the collection. The same handler twice is stored twice.
    // A registration that finds no memory, or no slot left, is dropped.
    void Register (T handler)
    {
        if (handler == nullptr)
        {
            Clear();
            return;
        }
        if (m_Count != 0 && m_Items[m_Count - 1] == nullptr)
        {
            std::uint16_t slot = 0;
            for (std::uint16_t i = (std::uint16_t) (m_Count - 1); i > 0; --i)
            {
                if (m_Items[i - 1] != nullptr)
                {
                    slot = i;
                    break;
                }
            }
            m_Items[slot] = handler;
            return;
        }
        if (m_Count == kMaxSlots)
            return;
        T* grown = new (std::nothrow) T[m_Count + 1];
        if (grown == nullptr)
            return;
        for (std::uint16_t i = 0; i < m_Count; ++i)
            grown[i] = m_Items[i];
        grown[m_Count] = handler;
        delete[] m_Items;
        m_Items = grown;
        ++m_Count;
    }

    // Null empties the collection; otherwise the first slot holding the
    // handler goes and the later ones move down.
    void Unregister (T handler) noexcept
    {
        if (handler == nullptr)
        {
            Clear();
            return;
        }
        for (std::uint16_t i = 0; i < m_Count; ++i)
        {
            if (m_Items[i] != handler)
                continue;
            for (std::uint16_t j = i; j + 1 < m_Count; ++j)
                m_Items[j] = m_Items[j + 1];
            m_Items[m_Count - 1] = nullptr;
            return;
        }
    }

    void Clear() noexcept
    {
        delete[] m_Items;
        m_Items = nullptr;
        m_Count = 0;
    }

    // Calls f (handler) slot by slot, re-reading the slots for each so that a
    // handler may change the collection; stops at the first empty slot. Each
    // call is timed in the record when there is one.
    template <typename F> void ForEach (CPG::CTimingStatistics* record, F&& f)
    {
        for (std::uint16_t i = 0; i < m_Count; ++i)
        {
            T handler = m_Items[i];
            if (handler == nullptr)
                break;
            if (record != nullptr)
                record->Start();
            f (handler);
            if (record != nullptr)
                record->Stop();
        }
    }

    bool Contains (T handler) const noexcept
    {
        for (std::uint16_t i = 0; i < m_Count; ++i)
            if (m_Items[i] == handler)
                return handler != nullptr;
        return false;
    }

    bool IsEmpty() const noexcept { return m_Count == 0 || m_Items[0] == nullptr; }
    std::uint16_t GetSlotCount() const noexcept { return m_Count; }
    T GetSlot (std::uint16_t index) const noexcept { return index < m_Count ? m_Items[index] : nullptr; }

private:
    T* m_Items = nullptr;
    std::uint16_t m_Count = 0;
};

} // namespace CPCHAI
