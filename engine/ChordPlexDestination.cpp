/*
 * Field-by-field tests on the destination value, with no shared state.
 */
#include "engine/ChordPlexDestination.h"

namespace vimo
{

ChordPlexDestination::ChordPlexDestination (std::uint32_t brandid_, std::uint32_t modelid_, std::uint32_t dupnumber_,
                                            std::uint32_t moduleid_, std::uint32_t inoutid_) noexcept
    : brandid (brandid_), modelid (modelid_), dupnumber (dupnumber_), moduleid (moduleid_), inoutid (inoutid_)
{
}

bool ChordPlexDestination::isEmpty() const noexcept
{
    return brandid == 0 && modelid == 0 && dupnumber == 0 && moduleid == 0 && inoutid == 0;
}

bool ChordPlexDestination::operator== (const ChordPlexDestination& other) const noexcept
{
    // The output port also uses this to tell whether a removed destination is the stored one;
    // leaving a field out could clear a successor that differs only there.
    return brandid == other.brandid && modelid == other.modelid && dupnumber == other.dupnumber &&
           moduleid == other.moduleid && inoutid == other.inoutid;
}

} // namespace vimo
