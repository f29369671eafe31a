/*
 * Checks the wire reader and writer on small buffers. Values are stored low byte first, and
 * alignment counts from the start offset given to the cursor, not from the buffer's own beginning.
 * The reader needs the same offset as the writer to skip the same padding. A cursor that has
 * failed once refuses later steps, even those that would fit.
 */
#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

#include <gtest/gtest.h>

#include <vector>

using CPG::CWireReader;
using CPG::CWireWriter;

TEST (WireCursor, writesLittleEndianAndAlignsToTheContainerGrid)
{
    std::uint8_t buffer[16] = {};
    CWireWriter w (buffer, sizeof buffer, 1); // the message starts one byte into the grid
    EXPECT_TRUE (w.WriteU16 (0x0201));
    EXPECT_TRUE (w.Align (4)); // absolute 3 -> 4
    EXPECT_TRUE (w.WriteU32 (0x06050403));
    EXPECT_TRUE (w.WriteU8 (0xFF));
    // Four bytes and one more bring the cursor to absolute 9, so one zero byte of padding leads to
    // 10, which is position 9 in the buffer.
    EXPECT_TRUE (w.Align (2));
    EXPECT_EQ (w.Position(), 9u);

    const std::vector<std::uint8_t> expected{0x01, 0x02, 0x00, 0x03, 0x04, 0x05, 0x06, 0xFF, 0x00};
    EXPECT_EQ (std::vector<std::uint8_t> (buffer, buffer + 9), expected);

    CWireReader r (buffer, 9, 1);
    std::uint16_t a = 0;
    std::uint32_t b = 0;
    std::uint8_t c = 0;
    EXPECT_TRUE (r.ReadU16 (a) && r.Align (4) && r.ReadU32 (b) && r.ReadU8 (c) && r.Align (2));
    EXPECT_EQ (a, 0x0201);
    EXPECT_EQ (b, 0x06050403u);
    EXPECT_EQ (c, 0xFF);
    EXPECT_TRUE (r.AtEnd());
}

TEST (WireCursor, failuresAreStickyAndNeverReadPastTheEnd)
{
    const std::uint8_t bytes[] = {1, 2, 3};
    CWireReader r (bytes, sizeof bytes);
    std::uint32_t big = 0xDEADBEEF;
    EXPECT_FALSE (r.ReadU32 (big));
    EXPECT_EQ (big, 0xDEADBEEFu) << "a failed read leaves the target alone";
    std::uint8_t small = 0;
    EXPECT_FALSE (r.ReadU8 (small)) << "failure is sticky";
    EXPECT_FALSE (r.Ok());
    EXPECT_EQ (r.Remaining(), 0u);

    CWireReader needy (bytes, sizeof bytes);
    EXPECT_TRUE (needy.Require (3));
    EXPECT_EQ (needy.Position(), 0u) << "Require reads nothing";
    EXPECT_FALSE (needy.Require (4));
    EXPECT_FALSE (needy.Ok());

    CWireReader s (bytes, sizeof bytes);
    CWireReader part (nullptr, 0);
    EXPECT_FALSE (s.Split (4, part));
    CWireReader t (bytes, sizeof bytes);
    EXPECT_TRUE (t.Split (2, part));
    // The part covers bytes 1 and 2 and the parent has already moved past them, so the part's
    // failure leaves the parent able to read 3.
    EXPECT_FALSE (part.Skip (3));
    EXPECT_TRUE (t.ReadU8 (small));
    EXPECT_EQ (small, 3);

    std::uint8_t out[2];
    CWireWriter w (out, sizeof out);
    EXPECT_FALSE (w.WriteU32 (1));
    // One byte would fit, but the failed four-byte write has already spoiled this writer.
    EXPECT_FALSE (w.WriteU8 (1));
    CWireWriter p (out, sizeof out);
    EXPECT_TRUE (p.WriteU8 (1));
    EXPECT_FALSE (p.PatchU16 (0, 7)) << "cannot patch bytes not yet written";
}
