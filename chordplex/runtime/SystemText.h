#pragma once

#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPG
{

// "Linux" style system name and version in one word, as peers show it
// ("debian12", or uname's "Linux6.1.0" without os-release). Any thread.
CPNS::UTF8String GetOSVersionText();

// The text of a 16-bit protocol version number ("RC3.0(1)", "1.2(6)", "V?").
// Any thread.
CPNS::UTF8String VersionToText (std::uint16_t version);

} // namespace CPG
