#pragma once

#include "tools/cpmanager/TestNetworkManager.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// Expected device-information replies written out byte by byte.
namespace DeviceInfoTest
{

constexpr std::uint32_t kReplyCode = 0x10022301;

inline std::vector<std::uint8_t> Bytes (std::initializer_list<int> values)
{
    std::vector<std::uint8_t> bytes;
    for (int v : values)
        bytes.push_back ((std::uint8_t)v);
    return bytes;
}

// A text as it stands on the wire: its u16 length, then its bytes.
inline std::vector<std::uint8_t> Text (const char* text)
{
    const std::size_t n = std::strlen (text);
    std::vector<std::uint8_t> bytes = {(std::uint8_t)n, (std::uint8_t) (n >> 8)};
    for (std::size_t i = 0; i < n; ++i)
        bytes.push_back ((std::uint8_t)text[i]);
    return bytes;
}

inline std::vector<std::uint8_t> operator+ (std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    for (std::uint8_t byte : b)
        a.push_back (byte);
    return a;
}

// "00 1f ..." so that a failure shows where two byte strings part.
inline std::string Hex (const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes)
    {
        text += digits[b >> 4];
        text += digits[b & 15];
        text += ' ';
    }
    return text;
}

// The section 0x4FFFFFFFFFFFFFFF, index 0.
inline const std::vector<std::uint8_t> kGesturesWire =
    Bytes ({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x4F, 0x00, 0x00});
// The reserved bytes and a description word with no field: a reply without item.
inline const std::vector<std::uint8_t> kNoItem = Bytes ({0, 0, 0, 0, 0, 0});

// The wire bytes from offset 18 (after the header) of every device-information
// reply the manager received, or only of those with that transaction id.
inline std::vector<std::vector<std::uint8_t>> RawItems (const CPMGR::CTestNetworkManager& manager, int transaction = -1)
{
    std::vector<std::vector<std::uint8_t>> items;
    for (const auto& frame : manager.GetReceivedFrames())
    {
        const std::vector<std::uint8_t>& p = frame.frame.payload;
        for (std::size_t at = 0; at + 18 <= p.size(); at += 4)
        {
            const std::uint32_t code = p[at] | p[at + 1] << 8 | p[at + 2] << 16 | (std::uint32_t)p[at + 3] << 24;
            const std::size_t size = p[at + 4] | p[at + 5] << 8;
            const int id = p[at + 6] | p[at + 7] << 8;
            if (code == kReplyCode && size >= 18 && at + size <= p.size() && (transaction < 0 || id == transaction))
                items.emplace_back (p.begin() + (std::ptrdiff_t) (at + 18), p.begin() + (std::ptrdiff_t) (at + size));
        }
    }
    return items;
}

} // namespace DeviceInfoTest
