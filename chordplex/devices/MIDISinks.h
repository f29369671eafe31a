#pragma once

#include "chordplex/core/HandlerCollection.h"
#include "chordplex/devices/ICP2MIDILocalDevice_NotificationHandler.h"
#include "chordplex/runtime/Endpoint.h"

#include <cstdint>

namespace CPG
{
class CTimingStatistics;
}

namespace CPNS
{
class IBaseLocalDevice;
class IBaseMessage;
} // namespace CPNS

namespace CPCHAI
{

// The ChordPlex-to-MIDI half of a MIDI device: the registered sinks and what
// reaches them. Messages on the system input (id 0) and the channel inputs
// (ids 1-16) become MIDI bytes built on the stack; while a sysex of several
// blocks arrives, other messages make no MIDI, so that they cannot land inside
// it. Caller holds the device's CHAI lock for every operation.
class CMIDISinks
{
public:
    static constexpr std::uint16_t kSystemInput = 0;
    static constexpr std::uint16_t kLastChannelInput = 16;
    static constexpr std::uint32_t kSuppressionLimitMs = 5000;

    // The device is what sinks are told; the record times their calls (may be null).
    CMIDISinks (CPNS::IBaseLocalDevice* device, CPG::CTimingStatistics* record) noexcept;

    // Null clears every sink; a sink registered twice is called twice.
    void Register (CPNS::ICP2MIDILocalDevice_NotificationHandler* sink) { m_Sinks.Register (sink); }
    void Unregister (CPNS::ICP2MIDILocalDevice_NotificationHandler* sink) { m_Sinks.Unregister (sink); }
    void Clear() noexcept { m_Sinks.Clear(); }
    bool IsEmpty() const noexcept { return m_Sinks.IsEmpty(); }

    void OnMessage (std::uint16_t inputID, CPNS::IBaseMessage& message, bool recordingCopy, std::uint32_t nowMs);
    // The last source of an input left: a channel input's notes and controllers are reset.
    void OnSourceLeft (std::uint16_t inputID);
    void OnClockTick();
    // 1 start, 2 stop, 3 continue; others make nothing.
    void OnClockCommand (std::uint32_t command);
    // In quarters of a song-position unit; beyond 14 bits makes nothing.
    void OnClockPosition (std::uint32_t position);
    // All notes off and reset all controllers on the 16 channels.
    void Silence();
    // Every 250 ms: active sensing when asked for, and the end of a
    // suppression whose last block never came.
    void OnSensingTick (bool sendSensing, std::uint32_t nowMs);
    bool IsSuppressed() const noexcept { return m_SuppressedSinceMs != 0; }

private:
    void Send (const std::uint8_t* bytes, std::uint32_t size, const CPNS::Endpoint& source);
    void SendSilence (std::uint8_t channel);

    CHandlerCollection<CPNS::ICP2MIDILocalDevice_NotificationHandler*> m_Sinks;
    CPNS::IBaseLocalDevice* m_Device;
    CPG::CTimingStatistics* m_Record;
    std::uint32_t m_SuppressedSinceMs = 0;
};

} // namespace CPCHAI
