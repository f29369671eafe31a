#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace CPCHAI
{

// A local device's internal setup data in "DISD" blocks: the outputs'
// destination records, 19 bytes each, collected and restored block by block.
// Each block is "DISD", the u32 total and the bytes from the block's offset.
// The buffer lives from an offset-0 block to the last block or an error.
// CHAI thread or API lock held.
class CInternalSnapshotData
{
public:
    static constexpr std::uint32_t kRecordSize = 19;
    static constexpr std::uint32_t kHeaderSize = 8;
    static constexpr std::uint8_t kBlockFormat = 64;
    // An announced total above this is refused before anything is allocated.
    static constexpr std::uint32_t kLongestTotal = 1u << 20;

    enum Status : std::uint8_t
    {
        kOk = 0,
        kNotServed = 1, // collect: no block fits; restore: no "DISD" letters
        kBadRecordLength = 5,
        kRefused = 7,
        kBeyondTotal = 19,
        kShortBlock = 26
    };

    struct Collected
    {
        std::uint8_t status = kOk;
        bool empty = false; // the offset lay past the end: a reply without data
        std::vector<std::uint8_t> block;
        std::uint32_t nextOffset = 0;
        bool last = false;
    };
    struct Restored
    {
        std::uint8_t status = kOk;
        std::uint32_t endOffset = 0;
    };

    using RecordSource = std::function<std::vector<std::uint8_t>()>;
    // Hands the whole data to the outputs: 0 or their error.
    using RecordSink = std::function<std::uint8_t (const std::vector<std::uint8_t>&)>;

    // At offset 0 the records are read afresh; longest is the longest block the asker takes.
    Collected Collect (std::uint32_t offset, std::uint16_t longest, const RecordSource& records);
    Restored Restore (std::uint32_t offset, const std::uint8_t* block, std::uint16_t length, bool last,
                      const RecordSink& records);
    void Free() noexcept;
    bool IsOpen() const noexcept { return m_Open; }

private:
    std::vector<std::uint8_t> m_Buffer;
    std::uint32_t m_Size = 0;
    bool m_Open = false;
};

} // namespace CPCHAI
