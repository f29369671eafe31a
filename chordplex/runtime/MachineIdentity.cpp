/*
 * Supplies the machine's identifier and the network manager's port. GetMachineID takes the stored
 * identifier or, if there is none, folds 16 random bytes into a new one and puts it in the store
 * within the same update. The port getter gives a constant, while both setters write to the
 * preferences.
 */
#include "chordplex/runtime/MachineIdentity.h"

#include "chordplex/runtime/Preferences.h"
#include "platform/posix/MonotonicClock.h"
#include "platform/posix/PreferencesStore.h"
#include "platform/posix/RandomBytes.h"

#include <unistd.h>

namespace CPG
{

namespace
{
constexpr std::uint16_t kNetworkManagerPort = 40987;
const char* const kMachineIdKey = "CPVNM\\MachineID";

std::uint32_t newMachineId()
{
    std::uint8_t uuid[16]{};
    // The fold gives 0 when all four byte sums are multiples of 256; new bytes are then drawn.
    for (;;)
    {
        if (! vimo::posix::fillRandomBytes (uuid, sizeof uuid))
        {
            // No kernel randomness: clock and process still differ per run.
            const std::uint64_t seed = vimo::posix::monotonicNanoseconds() ^ (std::uint64_t (::getpid()) << 32);
            // The 8 seed bytes are used twice; the XOR with i * 37 makes the two halves differ.
            for (int i = 0; i < 16; ++i)
                uuid[i] = static_cast<std::uint8_t> (seed >> ((i % 8) * 8)) ^ static_cast<std::uint8_t> (i * 37);
        }
        // 0 means "no identifier" in the store.
        if (const std::uint32_t id = FoldUUIDToMachineID (uuid))
            return id;
    }
}
} // namespace

std::uint32_t FoldUUIDToMachineID (const std::uint8_t (&uuid)[16]) noexcept
{
    std::uint32_t id = 0;
    for (int k = 0; k < 4; ++k)
    {
        // Bytes 200, 100, 0 and 10 add up to 310, kept as 54; for k = 1 that lands in the result
        // as 0x3600.
        const auto sum = static_cast<std::uint8_t> (uuid[k] + uuid[k + 4] + uuid[k + 8] + uuid[k + 12]);
        id |= std::uint32_t (sum) << (8 * k);
    }
    return id;
}

std::uint32_t GetMachineID()
{
    using vimo::posix::PreferenceMap;
    using vimo::posix::PreferenceValue;

    // Read, create and store under the store's one exclusive lock, so that
    // programs starting together agree on a single identifier.
    std::uint32_t id = 0;
    vimo::posix::PreferencesStore store (vimo::posix::PreferencesStore::defaultFolder());
    const bool stored = store.update (
        [&id] (PreferenceMap& values)
        {
            // An entry of another kind or with the value 0 counts as missing and is overwritten.
            const auto found = values.find (kMachineIdKey);
            if (found != values.end() && found->second.kind == PreferenceValue::Kind::integer &&
                found->second.number != 0)
            {
                id = static_cast<std::uint32_t> (found->second.number);
                return false;
            }
            id = newMachineId();
            PreferenceValue value;
            value.kind = PreferenceValue::Kind::integer;
            value.width = 4;
            // Identifiers from 2^31 up are stored as negative numbers, 0xFFFFFFFF as -1; the cast
            // on reading restores the same bits.
            value.number = static_cast<std::int32_t> (id);
            values[kMachineIdKey] = value;
            return true;
        });
    // An id that is still 0 was never set by the lambda; one it did choose is kept even when
    // saving failed.
    if (! stored && id == 0)
        id = newMachineId(); // store unusable: at least this run has one
    return id;
}

bool SetMachineID (std::uint32_t machineId)
{
    return PrefSetInt32 (L"CPVNM", L"MachineID", static_cast<std::int32_t> (machineId));
}

bool GetTCPIPPort (std::uint16_t& port)
{
    port = kNetworkManagerPort;
    return true;
}

bool SetTCPIPPort (std::uint16_t port)
{
    // Ports above 32767 are stored as negative numbers with the same 16 bits: 40987 becomes
    // -24549.
    return PrefSetInt16 (L"CPVNM", L"TCPIPPort", static_cast<std::int16_t> (port));
}

} // namespace CPG
