#pragma once

#include "chordplex/runtime/PList.h"

#include <atomic>
#include <cstdint>

namespace CPG
{

// The serialised bytes of one container, shared by reference count between a
// container, the message link's queue and whoever sends it.
class CCPContainerMessageBlob : public CPListLinks<CCPContainerMessageBlob>
{
public:
    // One reference, no bytes.
    CCPContainerMessageBlob() noexcept = default;
    CCPContainerMessageBlob (const CCPContainerMessageBlob&) = delete;
    CCPContainerMessageBlob& operator= (const CCPContainerMessageBlob&) = delete;

    // Any thread; lock-free. Return the new count.
    std::uint32_t AddRef() noexcept;
    // Deletes the blob when the count reaches 0; do not touch it afterwards.
    std::uint32_t Release() noexcept;

    // Owner's thread; no lock. False for 0 bytes or when memory is exhausted.
    bool Allocate (std::uint32_t length) noexcept;
    bool Assign (const std::uint8_t* bytes, std::uint32_t length) noexcept;
    // A new blob with one reference and a copy of the bytes, or null.
    CCPContainerMessageBlob* Clone() const noexcept;
    void FreeBytes() noexcept;

    std::uint8_t* GetBytes() const noexcept { return m_Bytes; }
    std::uint32_t GetLength() const noexcept { return m_Length; }

private:
    ~CCPContainerMessageBlob() { FreeBytes(); }

    std::atomic<std::uint32_t> m_RefCount{1};
    std::uint32_t m_Length = 0;
    std::uint8_t* m_Bytes = nullptr;
};

} // namespace CPG
