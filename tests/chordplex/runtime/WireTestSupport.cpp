/*
 * Puts each message of a table through writing, parsing, checking and writing again, then feeds
 * the parser each prefix too short to be accepted.
 */
#include "WireTestSupport.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace wiretest
{

void CheckMessageCases (const std::vector<MessageCase>& cases)
{
    for (const MessageCase& row : cases)
    {
        SCOPED_TRACE (row.name);
        const auto built = row.make();
        // A fatal assertion returns from the whole function, so the rows after a broken one are
        // not run.
        ASSERT_NE (built, nullptr);
        const Bytes bytes = Serialise (*built);
        ASSERT_EQ (bytes.size(), row.size);
        EXPECT_EQ (built->GetSize(), row.size);
        // The size is a 16-bit little-endian field right after the four-byte code: bytes 0x10 0x01
        // give 0x110, or 272.
        EXPECT_EQ (bytes[4] | bytes[5] << 8, (int)row.size) << "size field";

        const auto parsed = Parse (bytes);
        ASSERT_NE (parsed, nullptr);
        EXPECT_EQ (typeid (*parsed), typeid (*built));
        EXPECT_EQ (parsed->GetCode(), built->GetCode());
        EXPECT_EQ (parsed->GetWireSize(), row.size);
        row.check (*parsed);
        EXPECT_EQ (Serialise (*parsed), bytes);

        const std::size_t shortest = row.shortestAccepted != 0 ? row.shortestAccepted : row.size;
        for (std::size_t length = 0; length < shortest; ++length)
            EXPECT_EQ (Parse (Bytes (bytes.begin(), bytes.begin() + (std::ptrdiff_t)length)), nullptr)
                << "accepted " << length << " bytes";
    }
}

} // namespace wiretest
