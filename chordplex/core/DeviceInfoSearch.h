#pragma once

#include "chordplex/runtime/ControllerID.h"
#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/SectionID.h"

#include <cstdint>

namespace CPCHAI
{

class CBaseLocalDevice;
class CTaskProcessSMGetDeviceInfo;

// How a local device finds what a device-information request asks about: a
// controller of its outputs, a parameter of its inputs, a value list one of
// its parameters uses. Each answers through the served task and returns true
// when it did. Modes: 1 first, 2 next after the given one, 3 previous, 4 last,
// 5 exactly the given one. API lock held.
class CDeviceInfoSearch
{
public:
    // Output 0xFFFF searches the outputs of that section, moving on from one
    // output to the next (or previous) when it has nothing more to offer.
    static bool Controller (CBaseLocalDevice& device, CTaskProcessSMGetDeviceInfo& task, std::uint32_t mode,
                            const CPNS::SectionID& section, std::uint16_t output, const CPNS::ControllerID& given);
    // The same over the inputs and their parameters.
    static bool Parameter (CBaseLocalDevice& device, CTaskProcessSMGetDeviceInfo& task, std::uint32_t mode,
                           const CPNS::SectionID& section, std::uint16_t input, const CPNS::ParameterID& given);
    // The texts of an index list from entry first - 1 (entry 0 for 0), all that fit when more is set.
    static bool IndexList (CBaseLocalDevice& device, CTaskProcessSMGetDeviceInfo& task, std::uint16_t list,
                           std::uint16_t first, bool more);
    // The items of a selector item list from entry first.
    static bool SelectorItemList (CBaseLocalDevice& device, CTaskProcessSMGetDeviceInfo& task, std::uint16_t list,
                                  std::uint16_t first, bool more);
    // List type 1: the three values of the modifier parameter's supported data type.
    static bool ParameterList (CBaseLocalDevice& device, CTaskProcessSMGetDeviceInfo& task,
                               const CPNS::ParameterID& parameter, std::uint16_t listType, std::uint16_t dataType);
};

} // namespace CPCHAI
