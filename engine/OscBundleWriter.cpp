/*
 * Checks an address and serialises it with its value into the reused buffer; size() is 0 after a
 * refused address.
 */
#include "engine/OscBundleWriter.h"

#include <osc/OscOutboundPacketStream.h>

#include <cstring>

namespace vimo
{

bool OscBundleWriter::build (const char* address, std::size_t addressLength, float value) noexcept
{
    packetSize = 0;
    // The stream reads the address up to its terminator, so an embedded zero would cut it short.
    // At 995 bytes, the padded address takes 996 and the other fields 28, exactly 1024.
    if (address == nullptr || addressLength == 0 || addressLength > maxAddressLength ||
        std::memchr (address, 0, addressLength) != nullptr)
        return false;

    try
    {
        osc::OutboundPacketStream stream (buffer, bufferSize);
        stream << osc::BeginBundleImmediate << osc::BeginMessage (address) << value << osc::EndMessage
               << osc::EndBundle;
        packetSize = stream.Size();
        return stream.IsReady();
    }
    catch (...)
    {
        // oscpack reports every problem by throwing; a value must never end
        // the program.
        packetSize = 0;
        return false;
    }
}

} // namespace vimo
