#pragma once

namespace CHAITest
{
// Set on one thread, its nothrow allocations fail: the stack's way of meeting
// an exhausted heap. The replacement allocation operators are in CHAIPortTest.cpp.
extern thread_local bool failNothrowAllocations;
} // namespace CHAITest
