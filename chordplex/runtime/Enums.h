#pragma once

#include <cstdint>
#include <type_traits>

namespace CPNS
{

// The named values of the stack's capability words, operation codes and
// message fields. Each enum has the width of the word it travels in, so any
// value of that width (also one that names nothing, as received) fits.
// Any thread; no locks.
namespace Enums
{

// The operation code of a destination change told to an output's handlers.
enum ODCOperations : std::uint32_t
{
    ODC_Added = 0,
    ODC_Removed = 1,
    ODC_Unreachable = 2,
    ODC_ReachableAgain = 3,
    ODC_ExpiredAndRemoved = 4,
    // Told with the null Endpoint.
    ODC_NoDestinationLeft = 5,
    ODC_ConnectReply = 6,
    // Added to the code when the destination is a recording destination.
    ODC_RecordingDestination = 0x1000
};

// Capability bits of an input or an output.
enum InOutCapabilities : std::uint32_t
{
    IOC_Plugged = 0x1,
    IOC_ModifierParameters = 0x4,
    IOC_SelectorParameters = 0x8,
    IOC_TextParameters = 0x20,
    // An output that generates a clock; an input that listens to one.
    IOC_Clock = 0x8000,
    // Left out of the device's capability union and of its counts.
    IOC_Hidden = 0x10000,
    IOC_ClockCapable = 0x80000,
    // An input with a recording handler.
    IOC_Recording = 0x100000,
    // An input that acknowledges what it consumed, announced in its connect reply.
    IOC_FlowCapable = 0x200000,
    // Skipped by the device's bulk operations and capability searches; also hidden.
    IOC_Internal = 0x1000000,
    IOC_ConnectFlagZero = 0x2000000,
    IOC_SingleDestination = 0x4000000,
    IOC_DataConsumedToDevice = 0x40000000
};

// Device capability bits: bits 0 to 7 are the creator's, the others the stack's.
enum DeviceCapabilities : std::uint32_t
{
    DC_Bit0 = 0x1,
    // Set at creation from the extended-capability class (EDC_Class2, EDC_Class1, class 0).
    DC_Class2 = 0x8000,
    DC_Class1 = 0x10000,
    DC_Class0 = 0x20000,
    DC_VirtualMIDILink = 0x40000,
    DC_HasPluggedPort = 0x80000,
    DC_SmartConnectHandler = 0x400000,
    DC_SmartConnectWireHandler = 0x800000,
    DC_SharedDisplay = 0x1000000,
    DC_HasSubDevices = 0x2000000,
    DC_HasOutputs = 0x4000000,
    DC_SnapshotDataHandler = 0x8000000,
    DC_MIDIToNetwork = 0x20000000,
    DC_NetworkToMIDI = 0x40000000,
    // The CHAI's own device, whose brand word is 1.
    DC_CHAIDevice = 0x80000000u
};

enum ExtendedDeviceCapabilities : std::uint32_t
{
    EDC_FlowControlCapacity = 0x2,
    // What the network may change.
    EDC_DisplayNameChangeable = 0x4,
    EDC_DuplicateChangeable = 0x8,
    EDC_CHAIGroupsChangeable = 0x10,
    EDC_MIDIToNetwork = 0x800000,
    EDC_NetworkToMIDI = 0x1000000,
    // The class of the device is the field under EDC_ClassMask.
    EDC_Class1 = 0x2000000,
    EDC_Class2 = 0x4000000,
    EDC_ClassMask = 0xE000000
};

// What a device's creation does when its DeviceID is taken; any non-zero mode raises the number.
enum DuplicateModes : std::uint32_t
{
    DM_RefuseTaken = 0,
    DM_RaiseNumber = 1
};

// Attribute bits of a parameter's current-value refresh.
enum RefreshValueAttributes : std::uint16_t
{
    RVA_AboveMinimum = 0x20,
    RVA_BelowMaximum = 0x40,
    // The refresh picks the parameter for a network learn under way.
    RVA_LearnPick = 0x8000
};

// A performance message's transaction word; the stack names no mode and keeps the value as given.
enum TransactionModes : std::uint16_t
{
};

// A performance message's source type word, kept as given.
enum PerformanceMessageSources : std::uint16_t
{
    PMS_Default = 0,
    // A MIDI controller value of 14 bits: coarse and fine controller.
    PMS_FourteenBit = 1
};

// The two bits of a performance message's automation state.
enum PerformanceMessageAutomationStates : std::uint16_t
{
    PMAS_State0 = 0,
    PMAS_State1 = 1,
    PMAS_State2 = 2,
    PMAS_State3 = 3
};

// An event message's gate word, kept as given.
enum EventGateModes : std::uint16_t
{
    EGM_Off = 2,
    EGM_On = 16
};

// Bits 11 and 12 of an event message's wave setting, in place.
enum EventWaveBoundaries : std::uint16_t
{
    EWB_Boundaries0 = 0x0000,
    EWB_Boundaries1 = 0x0800,
    EWB_Boundaries2 = 0x1000,
    EWB_Boundaries3 = 0x1800
};

} // namespace Enums

// A word of OR-ed bits of E, held as a T; it converts from an E and from a
// T and back to a T, so it travels and compares as the plain word does.
// Its | and & with a bit of E, a plain integer or another enum's value take
// that as a T (members, so that they win over the built-in operators).
template <typename E, typename T> class CombinedEnums
{
public:
    constexpr CombinedEnums() noexcept = default;
    constexpr CombinedEnums (E bits) noexcept : m_Value (static_cast<T> (bits)) {}
    constexpr CombinedEnums (T value) noexcept : m_Value (value) {}

    constexpr operator T() const noexcept { return m_Value; }

    constexpr CombinedEnums operator| (CombinedEnums other) const noexcept { return T (m_Value | other.m_Value); }
    template <typename I, std::enable_if_t<std::is_integral_v<I> || std::is_enum_v<I>, int> = 0>
    constexpr CombinedEnums operator| (I value) const noexcept
    {
        return T (m_Value | static_cast<T> (value));
    }
    constexpr CombinedEnums operator& (CombinedEnums other) const noexcept { return T (m_Value & other.m_Value); }
    template <typename I, std::enable_if_t<std::is_integral_v<I> || std::is_enum_v<I>, int> = 0>
    constexpr CombinedEnums operator& (I value) const noexcept
    {
        return T (m_Value & static_cast<T> (value));
    }
    CombinedEnums& operator|= (CombinedEnums other) noexcept { return *this = *this | other; }
    CombinedEnums& operator&= (CombinedEnums other) noexcept { return *this = *this & other; }

private:
    T m_Value = 0;
};

} // namespace CPNS
