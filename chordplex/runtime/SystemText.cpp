/*
 * Builds two short display texts, one for the host system and one for a protocol version number,
 * and returns each as a UTF8String.
 */
#include "chordplex/runtime/SystemText.h"

#include "platform/posix/SystemVersion.h"

#include <string>

namespace CPG
{

CPNS::UTF8String GetOSVersionText()
{
    const std::string text = vimo::posix::systemVersionText();
    return CPNS::UTF8String (text.c_str());
}

CPNS::UTF8String VersionToText (std::uint16_t version)
{
    // 5 gives "RC2.0(11)" and 24 gives "RC2.0(30)"; numbers below 5 or above 4614 end as "V?".
    const unsigned v = version;
    std::string text;
    if (v >= 5 && v <= 24)
        text = "RC2.0(" + std::to_string (v + 6) + ")";
    else if (v == 25)
        text = "RC3.0(1)";
    else if (v >= 26 && v <= 255)
        text = "RC3.0(" + std::to_string ((v - 30) % 256) + ")";
    else if (v >= 256 && v <= 4352)
        text = "1.0(" + std::to_string ((v - 255) % 256) + ")";
    else if (v >= 4353 && v <= 4614)
        text = "1.2(6)";
    else
        text = "V?";
    return CPNS::UTF8String (text.c_str());
}

} // namespace CPG
