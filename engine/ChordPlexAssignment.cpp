/*
 * Field-by-field tests on the assignment value, with no shared state.
 */
#include "engine/ChordPlexAssignment.h"

namespace vimo
{

ChordPlexAssignment::ChordPlexAssignment (std::uint32_t msgtype_, std::uint32_t msgnum_, std::uint32_t msgindex_,
                                          std::uint32_t availablevalues_, std::uint32_t valuedown_,
                                          std::uint32_t valueup_) noexcept
    : msgtype (msgtype_), msgnum (msgnum_), msgindex (msgindex_), availablevalues (availablevalues_),
      valuedown (valuedown_), valueup (valueup_)
{
}

bool ChordPlexAssignment::isEmpty() const noexcept
{
    // A single nonzero field makes it count as an assignment, even with msgtype 0.
    return msgtype == 0 && msgnum == 0 && msgindex == 0 && availablevalues == 0 && valuedown == 0 && valueup == 0;
}

bool ChordPlexAssignment::operator== (const ChordPlexAssignment& other) const noexcept
{
    // The output port assigns to the network only when this reports a difference, so a field added
    // to the class must be compared here and in isEmpty.
    return msgtype == other.msgtype && msgnum == other.msgnum && msgindex == other.msgindex &&
           availablevalues == other.availablevalues && valuedown == other.valuedown && valueup == other.valueup;
}

} // namespace vimo
