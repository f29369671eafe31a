/*
 * Gives a local device one reference-counted object per receiving port, joining four handler
 * lists, a source list, the parameters and the endpoint of a clock source. The application comes
 * in through the IInput overrides, received traffic through OnAppMessage, OnRecordingCopy and
 * OnInternalControl. Both sides work on the same members, which is why the API lock matters.
 * CInputCollection builds the inputs, gives them their ids and drives ageing and parameter
 * flushing for all of them.
 */
#pragma once

#include "chordplex/core/CHAIObject.h"
#include "chordplex/core/HandlerCollection.h"
#include "chordplex/core/IInput.h"
#include "chordplex/core/SourceCollection.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/Enums.h"
#include "chordplex/runtime/SectionID.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{
// Named without their definitions, since the class handles them just as pointers; code that calls
// a handler has to include the header that defines it.
class IInput_NotificationHandler;
class IInput_ClockListenerControlNotificationHandler;
class IInput_ParameterNotificationHandler;
} // namespace CPNS

namespace CPCHAI
{

class CAppInternalControlMessage;
class CBaseAppMessage;
class CBaseLocalDevice;
class CEndpointRefArray;
class CIndexList;
class CSelectorItemList;
class CParameter;

// The receiving port of a local device: it keeps the sources that talk to
// it, hands their messages to the application or to its parameters, answers
// their internal control and follows a clock source. The CHAI thread calls
// the receive side with the API lock held; the interface takes it.
class CInput : public CCHAIObject, public virtual CPNS::IInput
{
public:
    static constexpr std::uint16_t kObjectType = 4;
    // The largest 16-bit value, which no input made by CInputCollection can have, because ids
    // there stop at 32766.
    static constexpr std::uint16_t kNoID = 0xFFFF;
    // Automatic numbering begins in the upper half of the 16-bit range, which leaves 0x0000 to
    // 0x7FFF out of its way.
    static constexpr std::uint16_t kFirstAutoNumber = 0x8000;
    // The four 0x37 headers differ in the low byte alone (0xC4, 0x00, 0x44 and 0x84), so telling
    // them apart takes the whole value, not just the high byte.
    static constexpr std::uint16_t kConnectReplyHeader = 0x37C4;
    static constexpr std::uint16_t kSourceHeader = 0x3700;
    // The same with its destination list, for one source.
    static constexpr std::uint16_t kAddressedHeader = 0x3744;
    static constexpr std::uint16_t kRelayHeader = 0x3784;
    static constexpr std::uint16_t kRemoteDestinationCommand = 771;
    static constexpr std::uint32_t kSignalToDeviceBit = 0x1000;
    static constexpr std::uint16_t kSignalHeader = 0x2300;

    enum CapabilityBit : std::uint32_t
    {
        kModifierParameters = CPNS::Enums::IOC_ModifierParameters,
        kSelectorParameters = CPNS::Enums::IOC_SelectorParameters,
        kTextParameters = CPNS::Enums::IOC_TextParameters,
        kClockListener = CPNS::Enums::IOC_Clock,
        kHidden = CPNS::Enums::IOC_Hidden,
        // Joins IOC_Clock with IOC_ClockCapable, whereas kClockListener is IOC_Clock alone, so the
        // two are not interchangeable as masks.
        kClockListenerSet = CPNS::Enums::IOC_Clock | CPNS::Enums::IOC_ClockCapable,
        kRecording = CPNS::Enums::IOC_Recording
    };

    // The values are set by hand and have gaps, so a new result must not renumber the others. The
    // enum is unscoped, which lets a method that returns std::uint32_t return one of them without
    // a cast.
    enum Result : std::uint32_t
    {
        kOk = 0,
        kNotSent = 1,
        kNeedsCapability = 7,
        kNoRoutingBit = 20,
        kNoSource = 21,
        kTooMany = 23
    };

    // The id must be the slot the input is about to take in its collection, because
    // CInputCollection::Find uses it as an index. The device is kept as a reference, so it has to
    // outlive the input.
    CInput (CBaseLocalDevice& device, CEndpointRefArray& table, const char* name, std::uint32_t capabilities,
            const CPNS::SectionID& section, std::uint16_t id);
    ~CInput() override;

    // IInput; each takes the API lock.
    CPNS::IBaseLocalDevice* GetLocalDevice() override;
    void RegisterNotificationHandler (CPNS::IInput_NotificationHandler* handler) override;
    void UnregisterNotificationHandler (CPNS::IInput_NotificationHandler* handler) override;
    void RegisterRecordingNotificationHandler (CPNS::IInput_NotificationHandler* handler) override;
    void UnregisterRecordingNotificationHandler (CPNS::IInput_NotificationHandler* handler) override;
    void RegisterClockListenerHandler (CPNS::IInput_ClockListenerControlNotificationHandler* handler) override;
    void UnregisterClockListenerHandler (CPNS::IInput_ClockListenerControlNotificationHandler* handler) override;
    void RegisterParameterHandler (CPNS::IInput_ParameterNotificationHandler* handler) override;
    void UnregisterParameterHandler (CPNS::IInput_ParameterNotificationHandler* handler) override;
    std::uint16_t GetInputID() override { return m_ID; }
    // Replaces the whole set; to add one flag, combine it with GetCapabilities first. Setting
    // kHidden takes the input out of the collection's capability union and source count, though
    // its sources are still found by HasSourceDevice and HasSourceEndpoint.
    void SetCapabilities (std::uint32_t capabilities) override { m_Capabilities = capabilities; }
    std::uint32_t GetCapabilities() override { return m_Capabilities; }
    void SetName (const char* name) override;
    CPNS::UTF8String GetName() override;
    CPNS::UTF8String GetFullName() override;
    // CInputCollection::Create compares new pairs with the value stored here, so a change also
    // changes which pairs and automatic indexes are free.
    void SetSectionID (const CPNS::SectionID& section) override { m_Section = section; }
    CPNS::SectionID GetSectionID() override { return m_Section; }
    bool HasCapability (std::uint32_t mask) override;
    CPNS::Endpoint GetEndpoint() override;
    CPNS::IParameter* CreateModifierParameter (const char* name, std::uint16_t number, CPNS::IIndexList* indexes,
                                               std::uint16_t valueA, const char* text1, const char* text2,
                                               const char* text3, std::uint16_t valueB, std::uint16_t attribute1,
                                               std::uint16_t attribute2, std::uint16_t attribute3) override;
    CPNS::IParameter* CreateSelectorParameter (const char* name, std::uint16_t number, CPNS::IIndexList* indexes,
                                               CPNS::ISelectorItemList* items, std::uint16_t attribute1,
                                               std::uint16_t attribute2, std::uint16_t attribute3) override;
    CPNS::IParameter* CreateTextParameter (const char* name, std::uint16_t number, CPNS::IIndexList* indexes,
                                           std::uint16_t attribute1, std::uint16_t attribute2,
                                           std::uint16_t attribute3) override;
    // Unlike the other three Create methods, it takes neither a number nor an index list from the
    // caller.
    CPNS::IParameter* CreateAutoTextParameter (const char* name, std::uint16_t attribute) override;
    void RemoveAllParameters() override;
    std::uint32_t SendRefreshParameterDefinition() override;
    bool HasSource() override;
    std::uint32_t SendSignal (std::uint32_t flags, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                              std::uint16_t v4, const char* text, const CPNS::Endpoint& endpoint) override;
    std::uint32_t SendDataConsumed() override;
    std::uint32_t SetClockResolution (std::uint8_t resolution) override;

    // CHAI thread, API lock held.
    void OnAppMessage (CBaseAppMessage& message);
    void OnRecordingCopy (CBaseAppMessage& message);
    void OnInternalControl (CAppInternalControlMessage& message);
    // A clock command or position for the clock-listener handlers (a local output hands its own over directly).
    void OnClockPosition (const CPNS::Endpoint& source, std::uint32_t code, std::uint32_t position);
    // One ageing step of the source list; sources silent for five steps go.
    void ExpireSources();
    // Sends one message to every source, the input's endpoint as sender.
    // Takes the message's reference in every case.
    std::uint32_t SendToSources (CBaseAppMessage* message);
    // A value list of this CHAI changed: the sources hear of it when a parameter shows it.
    void IndexListChanged (CIndexList& list);
    void SelectorItemListChanged (CSelectorItemList& list, std::uint16_t size);
    void FlushPendingParameters();
    void MarkParametersPending();
    // Drops every registered handler; nothing is told from then on.
    void FreeHandlers() noexcept;
    // Looks at bit 0 alone; other bits in m_PendingFlags do not affect the answer.
    bool HasPendingParameters() const noexcept { return (m_PendingFlags & 1) != 0; }

    CBaseLocalDevice& GetDevice() const noexcept { return m_Device; }
    // A reference to the live list, not a copy, so hold the API lock for as long as it is being
    // walked.
    const CSourceCollection& GetSources() const noexcept { return m_Sources; }
    const CPNS::Endpoint& GetClockSource() const noexcept { return m_ClockSource; }
    std::uint8_t GetClockResolution() const noexcept { return m_ClockResolution; }
    bool IsHidden() const noexcept { return (m_Capabilities & kHidden) != 0; }
    CParameter* GetFirstParameter() const noexcept { return m_Parameters; }
    // The callable is passed on as an lvalue rather than forwarded, because one object has to
    // serve several handlers and may gather a result across the calls.
    template <typename F> void ForEachParameterHandler (F&& f) { m_ParameterHandlers.ForEach (TimingRecord(), f); }

private:
    CPG::CTimingStatistics* TimingRecord() const noexcept;
    // T is deduced from both the list and the handler, so a handler of another interface does not
    // compile. The two IInput_NotificationHandler lists share a type, so there the compiler cannot
    // notice a mix-up.
    template <typename T> void RegisterFlagged (CHandlerCollection<T>& handlers, T handler, std::uint32_t bits);
    template <typename T> void UnregisterFlagged (CHandlerCollection<T>& handlers, T handler, std::uint32_t bits);
    void NoteSource (const CPNS::Endpoint& source);
    void TellSourceChange (const CPNS::Endpoint& source, std::uint32_t cause);
    CParameter* FindParameter (std::uint32_t kind, std::uint16_t number, std::uint16_t index) const noexcept;
    CParameter* Append (CParameter* parameter, std::uint32_t capability);
    std::uint32_t SendTo (CBaseAppMessage* message, const CPNS::Endpoint& destination, std::uint16_t header);
    void OnClockDefinition (CAppInternalControlMessage& message);
    void OnClockSync (const CAppInternalControlMessage& message);
    // A listener's clock control passed on to the clock source.
    void RelayToClockSource (CBaseAppMessage* message);

    // Same element type as m_RecordingHandlers but a separate list with its own register and
    // unregister methods.
    CHandlerCollection<CPNS::IInput_NotificationHandler*> m_Handlers;
    CHandlerCollection<CPNS::IInput_NotificationHandler*> m_RecordingHandlers;
    CHandlerCollection<CPNS::IInput_ClockListenerControlNotificationHandler*> m_ClockHandlers;
    CHandlerCollection<CPNS::IInput_ParameterNotificationHandler*> m_ParameterHandlers;
    CBaseLocalDevice& m_Device;
    // Null while the input has no parameters; GetFirstParameter hands it out as the starting point
    // for a walk.
    CParameter* m_Parameters = nullptr;
    CPNS::CombinedEnums<CPNS::Enums::InOutCapabilities, unsigned int> m_Capabilities;
    CSourceCollection m_Sources;
    CPNS::SectionID m_Section;
    CPNS::UTF8String m_Name;
    // Equal to the input's position in its collection, so it must stay unchanged for the input's
    // lifetime.
    std::uint16_t m_ID;
    std::uint16_t m_NextAutoNumber = kFirstAutoNumber;
    std::uint8_t m_ClockResolution = 1;
    std::uint8_t m_PendingFlags = 0;
    CPNS::Endpoint m_ClockSource;
};

} // namespace CPCHAI
