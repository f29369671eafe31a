/*
 * Keeps one heap buffer of bytes alive while an atomic reference count is above zero. Allocate and
 * Assign replace the old buffer, and Clone builds an independent copy with its own count. Only the
 * count is atomic, so the buffer needs a single owner while it changes.
 */
#include "chordplex/runtime/CPContainerMessageBlob.h"

#include <cstring>
#include <new>

namespace CPG
{

std::uint32_t CCPContainerMessageBlob::AddRef() noexcept
{
    return m_RefCount.fetch_add (1, std::memory_order_relaxed) + 1;
}

std::uint32_t CCPContainerMessageBlob::Release() noexcept
{
    // The release half publishes this thread's writes; the acquire half lets the last holder see
    // them before deleting.
    const std::uint32_t remaining = m_RefCount.fetch_sub (1, std::memory_order_acq_rel) - 1;
    if (remaining == 0)
        delete this;
    return remaining;
}

bool CCPContainerMessageBlob::Allocate (std::uint32_t length) noexcept
{
    FreeBytes();
    if (length == 0)
        return false;
    m_Bytes = new (std::nothrow) std::uint8_t[length];
    if (m_Bytes == nullptr)
        return false;
    m_Length = length;
    return true;
}

bool CCPContainerMessageBlob::Assign (const std::uint8_t* bytes, std::uint32_t length) noexcept
{
    // The source must not lie inside this blob, because Allocate frees the old buffer before the
    // copy.
    if (bytes == nullptr || ! Allocate (length))
        return false;
    std::memcpy (m_Bytes, bytes, length);
    return true;
}

CCPContainerMessageBlob* CCPContainerMessageBlob::Clone() const noexcept
{
    auto* copy = new (std::nothrow) CCPContainerMessageBlob();
    if (copy == nullptr)
        return nullptr;
    if (m_Length > 0 && ! copy->Assign (m_Bytes, m_Length))
    {
        copy->Release();
        return nullptr;
    }
    return copy;
}

void CCPContainerMessageBlob::FreeBytes() noexcept
{
    delete[] m_Bytes;
    m_Bytes = nullptr;
    m_Length = 0;
}

} // namespace CPG
