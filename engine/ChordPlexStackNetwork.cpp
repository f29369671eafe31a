#include "engine/ChordPlexStackNetwork.h"

#include "chordplex/core/ICHAI.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/runtime/SectionID.h"

namespace vimo
{

namespace
{
// Kind 4 with every section bit: the one section of the device and its outputs.
const CPNS::SectionID gestureSection (0x4FFFFFFFFFFFFFFFull, 0);

constexpr std::uint16_t deviceModel = 1;
constexpr std::uint32_t raiseDuplicateNumber = 1; // a second instance takes the next free number
constexpr std::uint32_t deviceExtendedCapabilities = 0x800000;
} // namespace

ChordPlexStackNetwork::ChordPlexStackNetwork (CHAIMaker m) : maker (std::move (m))
{
    if (! maker)
        maker = [] { return CPNS::CreateCHAI(); };
}

ChordPlexStackNetwork::~ChordPlexStackNetwork()
{
    shutdown();
}

bool ChordPlexStackNetwork::publish (Events& e)
{
    events = &e;
    chai = maker();
    if (chai == nullptr)
        return false;

    chai->SetApplicationName (deviceName);
    device = chai->AddLocalDevice (deviceModel, 0, raiseDuplicateNumber, 0, deviceExtendedCapabilities, deviceName);
    if (device != nullptr)
    {
        device->SetDisplayName (CPNS::UTF8String (deviceName));
        device->SetSectionName (gestureSection, CPNS::UTF8String (sectionName));
    }

    // Without a manager the CHAI keeps retrying by itself.
    chai->Connect();
    return true;
}

void ChordPlexStackNetwork::shutdown()
{
    if (chai == nullptr)
        return;
    auto* ending = chai;
    chai = nullptr;
    device = nullptr;
    ending->Shutdown();
}

std::uint32_t ChordPlexStackNetwork::sendValue (GestureId, std::uint16_t)
{
    return noDestination;
}

std::uint32_t ChordPlexStackNetwork::learn (GestureId)
{
    return unassigned;
}

void ChordPlexStackNetwork::stopLearn() {}

bool ChordPlexStackNetwork::isLearning()
{
    return false;
}

ChordPlexDestination ChordPlexStackNetwork::getDestination (GestureId)
{
    return {};
}

void ChordPlexStackNetwork::addDestination (GestureId, const ChordPlexDestination&) {}

void ChordPlexStackNetwork::removeAllDestinations (GestureId) {}

ChordPlexAssignment ChordPlexStackNetwork::getAssignment (GestureId)
{
    return {};
}

void ChordPlexStackNetwork::assign (GestureId, const ChordPlexAssignment&) {}

void ChordPlexStackNetwork::resetAssignment (GestureId) {}

} // namespace vimo
