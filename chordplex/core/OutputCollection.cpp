/*
 * Creates a device's outputs and runs operations over them in id order. Create appends, so an
 * output's id is also its position in m_Outputs, which Get and FindNextMatching rely on. The bulk
 * operations loop over that vector and differ in which outputs they pass over, going by the hidden
 * and internal capability bits. WriteSetupRecords and RestoreSetupRecords carry destinations to
 * and from setup data and must agree on one layout.
 */
#include "chordplex/core/OutputCollection.h"

#include "chordplex/core/Output.h"
#include "chordplex/runtime/CapabilityMasks.h"

#include <new>

namespace CPCHAI
{
namespace
{
constexpr std::uint32_t kHiddenMask = COutput::kHidden | COutput::kInternal;
constexpr std::uint8_t kRecordVersion = 1;

// Setup records are little-endian, unlike the wire.
void PutLE (std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    // Low byte first: 0x1234 in 2 bytes gives 0x34, 0x12. Bytes above the given count are dropped.
    for (int i = 0; i < bytes; ++i)
        out.push_back ((std::uint8_t) (value >> (8 * i)));
}

std::uint32_t GetLE (const std::uint8_t* at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

bool IsHidden (const COutput& output)
{
    return (output.GetCapabilities() & kHiddenMask) != 0;
}

bool IsInternal (const COutput& output)
{
    return (output.GetCapabilities() & COutput::kInternal) != 0;
}

bool Matching (const COutput& output, std::uint32_t include, std::uint32_t exclude)
{
    return ! IsInternal (output) && CPNS::CapabilitiesMatch (output.GetCapabilities(), include, exclude);
}
} // namespace

COutputCollection::~COutputCollection()
{
    ReleaseAll();
}

COutput* COutputCollection::Create (CBaseLocalDevice& device, CDestinationDeviceTable& table, const char* name,
                                    std::uint32_t capabilities, const CPNS::SectionID& section)
{
    if (m_Outputs.size() > kMaxOutputs)
        return nullptr;
    const std::uint64_t id = section.GetID() != 0 ? section.GetID() : kDefaultSection;
    std::uint16_t index = section.GetIndex();
    if (section.GetID() == 0 || index == CPNS::SectionID::kAnyIndex)
    {
        // Starting from -1 gives the first output of a section index 0. With indexes 0, 1 and 4
        // taken the new one gets 5, as gaps are not filled.
        int highest = -1;
        for (const COutput* o : m_Outputs)
            if (o->GetSectionID().GetID() == id && o->GetSectionID().GetIndex() > highest)
                highest = o->GetSectionID().GetIndex();
        index = (std::uint16_t) (highest + 1);
    }
    // GetCount() is read before the output joins the vector, so the id equals the position it will
    // be stored at; Get depends on that.
    auto* output = new (std::nothrow) COutput (device, table, GetCount(), capabilities, name);
    if (output == nullptr)
        return nullptr;
    output->SetSectionID (CPNS::SectionID (id, index));
    if (! output->Init())
    {
        delete output;
        return nullptr;
    }
    // Growing the vector can throw. The caller gets null instead, and the output, already
    // initialised, is given up through Release.
    try
    {
        m_Outputs.push_back (output);
    }
    catch (const std::bad_alloc&)
    {
        output->Release();
        return nullptr;
    }
    return output;
}

// Goes by the hidden bit alone: an internal output without that bit still adds its capabilities.
std::uint32_t COutputCollection::GetCapabilityUnion() const
{
    std::uint32_t capabilities = 0;
    for (const COutput* output : m_Outputs)
        if ((output->GetCapabilities() & COutput::kHidden) == 0)
            capabilities |= output->GetCapabilities();
    return capabilities;
}

// hasControllers is raised but never cleared, so the caller sets it to false first and can carry
// it over several calls. Hidden outputs do count in this overload.
std::uint16_t COutputCollection::CountAllDestinations (std::uint32_t mask, bool skipInternal,
                                                       bool& hasControllers) const
{
    std::uint32_t count = 0;
    for (COutput* output : m_Outputs)
    {
        if (skipInternal && IsInternal (*output))
            continue;
        if ((mask & 1) != 0)
        {
            count += output->GetDestinationNumber();
            hasControllers = hasControllers || output->GetFirstController() != nullptr;
        }
        if ((mask & 2) != 0)
            count += output->GetRecordingDestinationNumber();
    }
    // The sum is kept in 32 bits and capped rather than wrapped: 70000 destinations report as
    // 65535, where a bare cast would give 4464.
    return (std::uint16_t) (count > 0xFFFF ? 0xFFFF : count);
}

std::uint16_t COutputCollection::CountAllDestinations (std::uint32_t mask, bool skipInternal) const
{
    std::uint32_t count = 0;
    for (COutput* output : m_Outputs)
    {
        if ((output->GetCapabilities() & COutput::kHidden) != 0 || (skipInternal && IsInternal (*output)))
            continue;
        if ((mask & 1) != 0)
            count += output->GetDestinationNumber();
        if ((mask & 2) != 0)
            count += output->GetRecordingDestinationNumber();
    }
    return (std::uint16_t) (count > 0xFFFF ? 0xFFFF : count);
}

std::uint16_t COutputCollection::CountDestinations() const
{
    std::uint32_t count = 0;
    for (COutput* output : m_Outputs)
        if (! IsHidden (*output))
            count += output->GetDestinationNumber() + output->GetRecordingDestinationNumber();
    return (std::uint16_t) (count > 0xFFFF ? 0xFFFF : count);
}

void COutputCollection::SetRecordingAll (bool on)
{
    for (COutput* output : m_Outputs)
        output->SetRecording (on);
}

// Stops at the first output whose Flush returns non-zero and hands that result back; later outputs
// are not flushed.
std::uint32_t COutputCollection::FlushAll()
{
    for (COutput* output : m_Outputs)
        if (const std::uint32_t result = output->Flush(); result != 0)
            return result;
    return 0;
}

bool COutputCollection::MarkEndpointUnreachable (const CPNS::Endpoint& e)
{
    bool any = false;
    for (COutput* output : m_Outputs)
    {
        output->Flush();
        // The call stands left of ||, so it runs for every output even once any is true; swapping
        // the operands would skip the rest after the first match.
        any = output->NotifyReachability (e, false) || any;
    }
    return any;
}

bool COutputCollection::MarkEndpointReachable (const CPNS::Endpoint& e, bool reconnect)
{
    bool any = false;
    for (COutput* output : m_Outputs)
    {
        output->Flush();
        output->InvalidateContainer();
        // The notice carries the device with an inout of 0, while Reconnect gets the full
        // endpoint. The result is kept per output so that one match does not reconnect the outputs
        // that follow.
        const bool matched = output->NotifyReachability (CPNS::Endpoint (e.deviceID, 0), true);
        if (matched && reconnect)
            output->Reconnect (e);
        any = matched || any;
    }
    return any;
}

void COutputCollection::RemoveAllDestinations (bool destinations, bool recording)
{
    for (COutput* output : m_Outputs)
    {
        if (IsInternal (*output))
            continue;
        if (destinations)
            output->RemoveAllDestinations();
        if (recording)
            output->RemoveAllRecordingDestinations();
    }
}

void COutputCollection::RemoveDestinationsOfDevice (const CPNS::Endpoint& e)
{
    for (COutput* output : m_Outputs)
        if (! IsInternal (*output))
            output->RemoveDestinationsOfDevice (e);
}

void COutputCollection::NotifyControllersChanged()
{
    for (COutput* output : m_Outputs)
        output->NotifyControllersChanged();
}

void COutputCollection::RemoveExpiredDestinations()
{
    for (COutput* output : m_Outputs)
        output->RemoveExpiredDestinations();
}

void COutputCollection::UpdateFlowControlState()
{
    for (COutput* output : m_Outputs)
        output->UpdateFlowControlState();
}

void COutputCollection::ReconnectAll()
{
    for (COutput* output : m_Outputs)
        output->Reconnect ({});
}

void COutputCollection::RenumberDestinations (const CPNS::DeviceID& d, std::uint32_t n)
{
    for (COutput* output : m_Outputs)
        output->RenumberDestinations (d, n);
}

// room is a budget of records shared by all outputs. With room 3 and a first output holding two
// destinations and two recording ones, both destinations and one recording destination are
// written, then the loop ends.
std::vector<std::uint8_t> COutputCollection::WriteSetupRecords (std::uint16_t room) const
{
    std::vector<std::uint8_t> records;
    // Layout by offset: 4 header bytes, output id at 4, kind at 6, brand at 7, model at 9, dup
    // number at 11, module at 15, inout at 17, 19 bytes in all. A change here needs the same
    // change in RestoreSetupRecords and kRecordSize.
    auto write = [&] (const COutput& output, std::uint8_t recording, const CPNS::Endpoint& e)
    {
        for (std::uint8_t byte : {0x80, 0x10, 0x00, (int)kRecordVersion})
            records.push_back (byte);
        PutLE (records, output.GetOutputID(), 2);
        records.push_back (recording);
        PutLE (records, e.deviceID.brandID, 2);
        PutLE (records, e.deviceID.modelID, 2);
        PutLE (records, e.deviceID.dupNumber, 4);
        PutLE (records, e.deviceID.moduleID, 2);
        PutLE (records, e.inoutID, 2);
        --room;
    };
    for (COutput* output : m_Outputs)
    {
        if (IsHidden (*output))
            continue;
        for (std::uint16_t i = 0; i < output->GetDestinationNumber() && room > 0; ++i)
            write (*output, 0, output->GetDestination (i));
        for (std::uint16_t i = 0; i < output->GetRecordingDestinationNumber() && room > 0; ++i)
            write (*output, 1, output->GetRecordingDestination (i));
        if (room == 0)
            break;
    }
    return records;
}

std::uint32_t COutputCollection::RestoreSetupRecords (const std::uint8_t* records, std::uint32_t length)
{
    // Only whole records are accepted: 38 bytes are two records, 20 are refused. Null with length
    // 0 passes and restores nothing.
    if (length % kRecordSize != 0 || (records == nullptr && length != 0))
        return kBadLength;
    for (std::uint32_t offset = 0; offset < length; offset += kRecordSize)
    {
        const std::uint8_t* record = records + offset;
        const std::uint16_t id = (std::uint16_t)GetLE (record + 4, 2);
        const std::uint8_t kind = record[6];
        const CPNS::Endpoint e (CPNS::DeviceID ((std::uint16_t)GetLE (record + 7, 2),
                                                (std::uint16_t)GetLE (record + 9, 2), GetLE (record + 11, 4),
                                                (std::uint16_t)GetLE (record + 15, 2)),
                                (std::uint16_t)GetLE (record + 17, 2));
        // Checks run record by record, so when the third record fails the first two have already
        // been applied.
        if (record[3] != kRecordVersion)
            return kBadVersion;
        if (id >= GetCount())
            return kBadOutputID;
        if (kind > 1)
            return kBadKind;
        // A record for an internal output is passed over rather than refused, and the records
        // after it still load.
        COutput* output = Get (id);
        if (id >= 0x8000 || output == nullptr || IsInternal (*output))
            continue;
        if (kind == 1)
            output->AddRecordingDestination (e);
        else
            output->AddDestination (e);
    }
    return kRestored;
}

std::uint32_t COutputCollection::CountMatching (std::uint32_t include, std::uint32_t exclude) const
{
    std::uint32_t count = 0;
    for (const COutput* output : m_Outputs)
        count += Matching (*output, include, exclude) ? 1 : 0;
    return count;
}

COutput* COutputCollection::FindFirstMatching (std::uint32_t include, std::uint32_t exclude) const
{
    return FindNextMatching (nullptr, include, exclude);
}

// Null starts at id 0, as FindFirstMatching does. Otherwise output must belong to this collection,
// because just its id is used to find the place to go on from.
COutput* COutputCollection::FindNextMatching (const COutput* output, std::uint32_t include, std::uint32_t exclude) const
{
    // Ids are dense: the one after `output` is at its id + 1.
    for (std::size_t id = output != nullptr ? output->GetOutputID() + 1u : 0u; id < m_Outputs.size(); ++id)
        if (Matching (*m_Outputs[id], include, exclude))
            return m_Outputs[id];
    return nullptr;
}

void COutputCollection::FreeHandlers() noexcept
{
    for (COutput* output : m_Outputs)
        output->FreeHandlers();
}

void COutputCollection::ReleaseAll()
{
    std::vector<COutput*> outputs;
    // The vector is emptied before the first Release, so a call back into the collection meanwhile
    // finds no half-released outputs, and the destructor has nothing left to do after an explicit
    // ReleaseAll.
    outputs.swap (m_Outputs);
    for (COutput* output : outputs)
        output->Release();
}

} // namespace CPCHAI
