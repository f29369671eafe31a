/*
 * Creates, numbers and releases a device's pipes and passes the device's events on to them. A
 * number is turned into a vector index by subtraction, which works only while pipes are appended
 * in order and removed all at once.
 */
#include "chordplex/core/PipeCollection.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/Pipe.h"
#include "chordplex/core/RegisteredInCore.h"

#include <new>

namespace CPCHAI
{

CPipeCollection::~CPipeCollection()
{
    RemoveAll();
}

CPipe* CPipeCollection::AddPipe (CBaseLocalDevice& device, CDestinationDeviceTable& destinations, bool synapse)
{
    // The last pipe allowed has index 0x7FFD and gets 0x8001, the lowest pipe number.
    if (m_Pipes.size() >= kMaxPipes)
        return nullptr;
    CPipe* pipe =
        RegisteredInCore (new (std::nothrow) CPipe (device, destinations, m_Sources, synapse), device.GetCore());
    if (pipe == nullptr)
        return nullptr;
    // Taken from the size before the append: the first pipe gets 0xFFFE, the second 0xFFFD.
    pipe->SetID ((std::uint16_t) (kFirstID - m_Pipes.size()));
    m_Pipes.push_back (pipe);
    return pipe;
}

void CPipeCollection::RemoveAll()
{
    std::vector<CPipe*> pipes;
    // Emptied first, so a lookup made while the pipes close finds none of them. Close comes before
    // Release, which may destroy the pipe.
    pipes.swap (m_Pipes);
    for (CPipe* pipe : pipes)
    {
        pipe->Close();
        pipe->Release();
    }
}

CPipe* CPipeCollection::Find (std::uint16_t id) const noexcept
{
    if (id <= CPipe::kNumberBit || id > kFirstID)
        return nullptr;
    // 0xFFFC gives index 2, which exists only from three pipes on.
    const std::size_t index = kFirstID - id;
    return index < m_Pipes.size() ? m_Pipes[index] : nullptr;
}

CPipe* CPipeCollection::GetNext (std::uint16_t id) const noexcept
{
    // An unknown number ends the walk, and so does the step below 0x8001, which Find refuses.
    return Find (id) != nullptr ? Find ((std::uint16_t) (id - 1)) : nullptr;
}

void CPipeCollection::OnTick (bool secondPhase)
{
    for (CPipe* pipe : m_Pipes)
        pipe->OnTick (secondPhase);
}

bool CPipeCollection::HasSource (const CPNS::DeviceID& id) const
{
    for (CPipe* pipe : m_Pipes)
        if (pipe->HasSource (id))
            return true;
    return false;
}

void CPipeCollection::OnPeerDeviceLost (const CPNS::DeviceID& id)
{
    for (CPipe* pipe : m_Pipes)
        pipe->OnPeerDeviceLost (id);
}

void CPipeCollection::OnPeerDeviceReachable (const CPNS::DeviceID& id)
{
    for (CPipe* pipe : m_Pipes)
        pipe->OnPeerDeviceReachable (id);
}

void CPipeCollection::OnPeerDuplicateNumberChanged (const CPNS::DeviceID& id, std::uint32_t duplicateNumber)
{
    for (CPipe* pipe : m_Pipes)
        pipe->OnPeerDuplicateNumberChanged (id, duplicateNumber);
}

} // namespace CPCHAI
