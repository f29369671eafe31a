/*
 * Declares the container in which messages travel, one object used in two ways. To send, a header
 * word is set first, then destinations, time and messages, and the result is taken out as a blob;
 * the many factories do those steps for one kind of message each. To receive, a blob is attached
 * and its messages are read or merely walked. Header word, source, lists and time are held once
 * per container, so they apply to all messages in it, and the cached size and blob depend on
 * changes going through the container's own methods.
 */
#pragma once

#include "chordplex/runtime/CPContainerMessageBlob.h"
#include "chordplex/runtime/CPMessage_Generic.h"
#include "chordplex/runtime/DeclarationWords.h"
#include "chordplex/runtime/DestinationList.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/PList.h"

#include <cstddef>
#include <cstdint>

namespace CPNS
{
// Declared only, as they are used here by reference or pointer; code that reads a returned message
// has to include that message's own header.
class UTF8String;
class SectionID;
class ParameterID;
class ControllerID;
} // namespace CPNS

namespace CPCHAI
{
class CControllerAssignment;
}

namespace CPG
{
class CTransportAddress;
class CTransportInterface;
class CCPMessage_Generic_Reply;
class CCPMessage_APP_Generic;
class CCPMessage_Diag_Timing;
class CCPMessage_HM_Warning;
class CCPMessage_NCM_WhereIsDeviceIDRequest;
class CCPMessage_NCM_WhereIsDeviceIDReply;
class CCPMessage_NCM_Ping;
class CCPMessage_NCM_NetworkModified;
class CCPMessage_NCM_Duplicate_CheckDeviceExists;
class CCPMessage_NCM_Duplicate_DeviceExists;
class CCPMessage_NCM_Duplicate_Restart;
class CCPMessage_NCM_Duplicate_Fixed_Mismatch;
class CCPMessage_NCM_DevicePresenceRequest;
class CCPMessage_NCM_DevicePresenceReply;
class CCPMessage_LM_RootDeviceDuplicateResolutionRequest;
class CCPMessage_LM_RootDeviceDuplicateResolutionReply;
class CCPMessage_LM_DeviceDeclaredOrModified;
class CCPMessage_LM_DeviceRemoved;
class CCPMessage_LM_DeviceIdentityChanged;
class CCPMessage_LM_DeviceLostOrNotFound;
class CCPMessage_LM_SubDeviceDeclared;
class CCPMessage_LM_GetVNMInfoRequest;
class CCPMessage_LM_GetVNMInfoReply;
class CCPMessage_LM_GlobalSynchronizedClock;
class CCPMessage_LM_NetworkModified;
class CCPMessage_LM_TransportFlowControl;
class CCPMessage_LM_SetGlobalClockTime;
class CCPMessage_LM_SetFitness;
class CCPMessage_LM_VNMTray_GetInterfacesRequest;
class CCPMessage_LM_VNMTray_GetInterfacesReply;
class CCPMessage_LM_VNMTray_AddEthernetInterfaceRequest;
class CCPMessage_LM_VNMTray_AddEthernetInterfaceReply;
class CCPMessage_LM_VNMTray_RemEthernetInterfaceRequest;
class CCPMessage_LM_VNMTray_ResetStatistics;
class CCPMessage_LM_VNMTray_GetStatisticsRequest;
class CCPMessage_LM_VNMTray_GetStatisticsReply;
class CCPMessage_LM_VNMTray_GetFitnessRequest;
class CCPMessage_LM_VNMTray_GetFitnessReply;
class CCPMessage_LM_VNMTray_SetTCPIPPort;
class CCPMessage_SM_ServiceDevice;
class CCPMessage_SM_DeviceDeclarationXXX;
class CCPMessage_SM_DeviceIdentityChanged;
class CCPMessage_SM_DeviceDiscarded;
class CCPMessage_SM_GetDeviceInfoRequest;
class CCPMessage_SM_GetDeviceInfoReply;
class CCPMessage_SM_DeviceEnumerationFindFirstRequest;
class CCPMessage_SM_DeviceEnumerationFindLastRequest;
class CCPMessage_SM_DeviceEnumerationFindNextRequest;
class CCPMessage_SM_DeviceEnumerationFindPreviousRequest;
class CCPMessage_SM_DeviceEnumerationReply;
class CCPMessage_SM_DeviceEnumerationDoneReply;
class CCPMessage_SM_Remote_Destination;
class CCPMessage_SM_Remote_GenericChange;
class CCPMessage_SM_B_RecordingControl;
class CCPMessage_SM_D_RecordingControl;
class CCPMessage_SM_D_CollectSetupDataRequest;
class CCPMessage_SM_D_CollectSetupDataReply;
class CCPMessage_SM_D_RestoreSetupDataRequest;
class CCPMessage_SM_D_RestoreSetupDataReply;
class CCPMessage_SM_Signal;
class CCPMessage_SM_AssignController;
class CCPMessage_SM_MachineInformationRequest;
class CCPMessage_SM_MachineInformationReply;
class CCPMessage_SM_MachineNeighbourhoodRequest;
class CCPMessage_SM_MachineNeighbourhoodReply;
class CCPMessage_SM_Learn;
class CCPMessage_SM_SmartConnectWire;
class CCPMessage_SM_SetGlobalClockTime;
class CDeviceDeclarationData;

// The unit of transmission: a header saying which class of messages it
// carries, from where, to whom and when, then the messages, each on a 4-byte
// boundary. A serialised container never exceeds maxSize bytes.
//
// A container is used by one thread at a time (its owner's, or the CHAI
// thread under the API lock); it takes no lock of its own.
class CCPContainerMessage
{
public:
    // The limit applies to the padded total, header and lists included. Reservations and messages
    // are refused when the unpadded sum would reach 1420, while single endpoints and time values
    // may fill it exactly.
    static constexpr std::uint32_t maxSize = 1420;
    // Takes the first 16 bits of a serialised container, ahead of the header word.
    static constexpr std::uint16_t formatWord = 0x0100;

    // The header word decides which parts exist in the bytes as well as what the caller may add,
    // so changing a bit can change the size. A word of 0 stands for not set, and the time setters
    // and AddMessage then refuse.
    enum HeaderBits : std::uint16_t
    {
        // Required, with hasAddressing, before a destination list can be reserved.
        toDestinations = 0x0004,
        // Bars reserving destinations, yet leaves both lists, with their counts, in the serialised
        // form if hasAddressing is set and sourceOnly clear.
        noReservation = 0x0008,
        // With hasAddressing, the source is written and both lists are left out, counts included.
        sourceOnly = 0x0010,
        timeBlock = 0x0020,
        // A 4-byte groups word follows the header word.
        hasGroups = 0x0100,
        // Adds the source endpoint and pads the addressing part to a 4-byte boundary.
        hasAddressing = 0x0200,
        // Permission for a time block, not its presence: 0x0400 alone adds no bytes, 0x0420 adds
        // at least 4.
        mayHaveTime = 0x0400
    };

    // Kept in the first byte of the time block, followed by three zero bytes. The first two bits
    // say which values follow; with both, the song position comes before the system time.
    enum TimeOptions : std::uint8_t
    {
        songPositionPresent = 0x01,
        systemTimePresent = 0x02,
        // Carries its meaning in the bit itself and adds no value; setting it on a container
        // without time values still creates the 4-byte options word, where mayHaveTime allows one.
        timeStampFlag = 0x80
    };

    // Codes of the destination, time and message methods. Anything but ok means that the step was
    // refused, and AddMessage then has not taken its message.
    enum Result : std::uint32_t
    {
        ok = 0,
        // The header word is still 0. Reserving a list tests the size first, so full can hide this
        // code.
        headerNotSet = 2,
        destinationsNotAllowed = 5,
        // Given by AddMessage for a null message.
        noData = 6,
        // The size was allowed but the list could not be reserved.
        outOfMemory = 22,
        // Also returned when a list has no room for another endpoint, even if the container itself
        // has space left.
        full = 255
    };

    // Starts out as after Clear, with no header word, so one is needed before a message or a time
    // can be added.
    CCPContainerMessage();
    ~CCPContainerMessage();
    // Not copyable: the container owns its messages and holds counted blob references, and a
    // member-wise copy would release both twice.
    CCPContainerMessage (const CCPContainerMessage&) = delete;
    CCPContainerMessage& operator= (const CCPContainerMessage&) = delete;

    // Owner's thread; no lock (as every method below). Deletes every message
    // and releases every blob; the source is kept.
    void Clear();

    std::uint16_t GetHeaderWord() const noexcept { return m_HeaderWord; }
    // Needed before lists, time and messages. Changing the word later is allowed and changes the
    // layout, but parts already stored are not checked again against the new bits or the limit.
    void SetHeaderWord (std::uint16_t word) noexcept;
    std::uint32_t GetCHAIGroups() const noexcept { return m_CHAIGroups; }
    // Stored whatever the header word says, and written only if hasGroups is set.
    void SetCHAIGroups (std::uint32_t groups) noexcept;
    const CPNS::Endpoint& GetSource() const noexcept { return m_Source; }
    // May be set at any point, since an endpoint is of fixed size; it survives Clear, so a reused
    // container keeps its source until AttachBlob replaces it.
    void SetSource (const CPNS::Endpoint& source) noexcept;
    // Replaces the source's device, keeping its inoutID.
    void SetSourceDeviceID (const CPNS::DeviceID& id) noexcept;

    // Destinations: 255 when they would not fit, 2 without a header word, 5
    // when the header word does not allow them.
    std::uint32_t InitializeDestinations (std::uint16_t count);
    std::uint32_t AddDestination (const CPNS::Endpoint& endpoint);
    // Held to the same rules as the ordinary destinations and sharing the same size limit; in the
    // bytes this list comes first.
    std::uint32_t InitializeRecordingDestinations (std::uint16_t count);
    std::uint32_t AddRecordingDestination (const CPNS::Endpoint& endpoint);
    // Works as InitializeDestinations (1) followed by AddDestination, with inoutID 0 when only a
    // device is given.
    std::uint32_t AddSingleTarget (const CPNS::DeviceID& id);
    std::uint32_t AddSingleTarget (const CPNS::Endpoint& endpoint);
    std::uint32_t InsertTarget (const CPNS::DeviceID& id);
    const CDestinationList& GetDestinations() const noexcept { return m_Destinations; }
    const CDestinationList& GetRecordingDestinations() const noexcept { return m_RecordingDestinations; }

    // Turns the time block on as a side effect and keeps a system time set earlier. Position 0 is
    // a value like any other: presence is told by the option bit, not by the number.
    std::uint32_t SetTimeStampSongPosition (std::uint32_t position);
    std::uint32_t SetTimeStampSystemTime (std::uint64_t time);
    // False clears the flag but leaves the time block in place.
    std::uint32_t SetTimeStampFlag (bool flag);
    std::uint8_t GetTimeOptions() const noexcept { return m_TimeOptions; }
    // Reads 0 both for an absent position and for position 0, so GetTimeOptions has to be asked
    // first.
    std::uint32_t GetSongPosition() const noexcept { return m_SongPosition; }
    std::uint64_t GetSystemTime() const noexcept { return m_SystemTime; }

    // Takes ownership on success (0); a refused message stays the caller's.
    std::uint32_t AddMessage (CCPMessage_Generic* message);
    // Empty for a received container until DeserializeMessages has run, even though
    // GetMessageCount already gives the header's count.
    const CPList<CCPMessage_Generic>& GetMessages() const noexcept { return m_Messages; }
    // The count written by the sender (read from the header for a received container).
    std::uint16_t GetMessageCount() const noexcept { return m_MessageCount; }

    // Recomputed only after a change, which is why the two cache members are mutable. The result
    // covers header and padded messages; for a received container whose messages have not been
    // created it is the header's size alone.
    std::uint32_t GetConsolidatedSize() const;

    // Sending thread (under the API lock on the send path). A new blob holding
    // exactly the serialised container, or null.
    CCPContainerMessageBlob* SerializeToBlob() const;
    // A blob reference for the caller, who releases it.
    CCPContainerMessageBlob* GetBlob();
    // Needed after a message already in the container was altered through its own pointer: the
    // container does not see such a change, and would otherwise go on using the cached size and
    // bytes.
    void InvalidateBlob();

    // CHAI thread. Parses a received blob's header, taking over the caller's
    // reference (also on failure). False leaves the container cleared.
    bool AttachBlob (CCPContainerMessageBlob* blob);
    // Creates and reads the attached blob's messages; true when all were read.
    // Messages may point into the blob: valid until the next Clear.
    bool DeserializeMessages();

    // Walks the raw messages of the attached blob without creating them.
    class MessageIterator
    {
    public:
        // Points into the attached blob without holding a reference, so the container must not be
        // cleared or attached anew while the iterator is in use.
        explicit MessageIterator (const CCPContainerMessage& container) noexcept;
        bool IsValid() const noexcept { return m_Valid; }
        void Next() noexcept;
        // Offset from the start of the blob, not from the first message.
        std::size_t GetPosition() const noexcept { return m_Position; }
        // Code and size are from the last message that loaded; ask IsValid first, since they are
        // not reset at the end of the walk.
        std::uint32_t GetCode() const noexcept { return m_Code; }
        // Size from the message's own header, without the padding that Next adds.
        std::uint16_t GetSize() const noexcept { return m_Size; }

    private:
        // Run by the constructor and by Next, so that validity is settled before the caller looks
        // at the message.
        void Load() noexcept;

        const std::uint8_t* m_Data = nullptr;
        std::size_t m_Length = 0;
        std::size_t m_Position = 0;
        std::uint16_t m_Visited = 0;
        std::uint16_t m_Count = 0;
        std::uint32_t m_Code = 0;
        std::uint16_t m_Size = 0;
        bool m_Valid = false;
    };

    // Factories, on the building thread: each sets the header word, groups,
    // source and target for its message, creates it and adds it; null when
    // refused (the header stays set).
    CCPMessage_APP_Generic* AddAPP_Generic (std::uint32_t classWord, std::uint8_t kind, std::uint16_t payloadLength);
    // As with the other factories, the pointer is lent: the message belongs to the container and
    // is deleted with it, so callers may fill it but must not delete it.
    CCPMessage_Diag_Timing* AddDiag_Timing();
    CCPMessage_HM_Warning* AddHM_Warning (bool sourceOnlyWord, std::uint32_t groups, const CPNS::Endpoint& source,
                                          std::uint16_t warningCode, std::uint16_t level, const CPNS::UTF8String& title,
                                          const CPNS::UTF8String& text);

    // The transaction number is passed in by the caller, for request and reply alike; the
    // container itself keeps no record with which to match them.
    CCPMessage_NCM_WhereIsDeviceIDRequest* AddNCM_WhereIsDeviceIDRequest (std::uint16_t transactionId,
                                                                          const CPNS::DeviceID& device);
    CCPMessage_NCM_WhereIsDeviceIDReply* AddNCM_WhereIsDeviceIDReply (std::uint16_t transactionId,
                                                                      const CPNS::DeviceID& device,
                                                                      const CPNS::DeviceID& second);
    CCPMessage_NCM_Ping* AddNCM_Ping (std::uint8_t byteValue, const CTransportAddress& address, std::uint64_t value64,
                                      std::uint32_t value32);
    CCPMessage_NCM_NetworkModified* AddNCM_NetworkModified (const CTransportAddress& address, bool flag0, bool flag1,
                                                            bool flag2);
    CCPMessage_NCM_Duplicate_CheckDeviceExists* AddNCM_Duplicate_CheckDeviceExists (const CPNS::DeviceID& device,
                                                                                    std::uint8_t flag);
    CCPMessage_NCM_Duplicate_DeviceExists* AddNCM_Duplicate_DeviceExists (const CPNS::DeviceID& device,
                                                                          std::uint32_t value);
    CCPMessage_NCM_Duplicate_Restart* AddNCM_Duplicate_Restart (const CPNS::DeviceID& device);
    CCPMessage_NCM_Duplicate_Fixed_Mismatch* AddNCM_Duplicate_Fixed_Mismatch (const CPNS::DeviceID& device);
    CCPMessage_NCM_DevicePresenceRequest* AddNCM_DevicePresenceRequest (const CPNS::DeviceID& device);
    CCPMessage_NCM_DevicePresenceReply* AddNCM_DevicePresenceReply (const CPNS::DeviceID& device, bool present);

    CCPMessage_LM_RootDeviceDuplicateResolutionRequest*
    AddLM_RootDeviceDuplicateResolutionRequest (const CPNS::DeviceID& device, std::uint8_t flag);
    CCPMessage_LM_RootDeviceDuplicateResolutionReply*
    AddLM_RootDeviceDuplicateResolutionReply (const CPNS::DeviceID& requested, const CPNS::DeviceID& resolved,
                                              std::uint16_t result);
    CCPMessage_LM_DeviceDeclaredOrModified* AddLM_DeviceDeclared (const CPNS::DeviceID& device,
                                                                  const CPNS::DeviceID& parent,
                                                                  const CDeclarationWords& words, bool identityChanged,
                                                                  const CPNS::UTF8String& name);
    // Same message class and arguments as AddLM_DeviceDeclared, so the compiler does not notice
    // when one is called for the other.
    CCPMessage_LM_DeviceDeclaredOrModified* AddLM_DeviceModified (const CPNS::DeviceID& device,
                                                                  const CPNS::DeviceID& parent,
                                                                  const CDeclarationWords& words, bool identityChanged,
                                                                  const CPNS::UTF8String& name);
    CCPMessage_LM_DeviceRemoved* AddLM_DeviceRemoved (const CPNS::DeviceID& device);
    // Previous comes before next, and both are of one type, so swapped arguments compile and
    // reverse the change.
    CCPMessage_LM_DeviceIdentityChanged* AddLM_DeviceIdentityChanged (const CPNS::DeviceID& previous,
                                                                      const CPNS::DeviceID& next);
    CCPMessage_LM_DeviceLostOrNotFound* AddLM_DeviceLostOrNotFound (const CPNS::DeviceID& device, std::uint16_t reason);
    CCPMessage_LM_DeviceLostOrNotFound* AddLM_DeviceLostOrNotFoundSourceOnly (const CPNS::DeviceID& device,
                                                                              std::uint16_t reason);
    CCPMessage_LM_SubDeviceDeclared* AddLM_SubDeviceDeclared (const CPNS::DeviceID& device,
                                                              const CPNS::DeviceID& parent, const CPNS::DeviceID& root,
                                                              const CDeclarationWords& words, bool identityChanged,
                                                              const CPNS::UTF8String& name);
    CCPMessage_LM_GlobalSynchronizedClock* AddLM_GlobalSynchronizedClock (std::uint64_t time, std::uint64_t secondTime,
                                                                          std::uint32_t clockWord, bool restart,
                                                                          bool reset);
    CCPMessage_LM_NetworkModified* AddLM_NetworkModified();
    CCPMessage_LM_TransportFlowControl* AddLM_TransportFlowControl (std::uint8_t state);
    CCPMessage_LM_SetGlobalClockTime* AddLM_SetGlobalClockTime (std::uint64_t time);
    CCPMessage_LM_GetVNMInfoRequest* AddLM_GetVNMInfoRequest (std::uint16_t transactionId,
                                                              const CPNS::DeviceID& device);
    // Replies go to the device named in their header.
    CCPMessage_LM_GetVNMInfoReply* AddLM_GetVNMInfoReply (std::uint16_t transactionId, const CPNS::DeviceID& target,
                                                          std::uint16_t version, const CPNS::UTF8String& machineName,
                                                          const std::uint8_t* extra6);
    CCPMessage_LM_SetFitness* AddLM_SetFitness (std::uint8_t fitness);
    CCPMessage_LM_VNMTray_GetInterfacesRequest* AddLM_VNMTray_GetInterfacesRequest (std::uint16_t transactionId,
                                                                                    const CPNS::DeviceID& device,
                                                                                    std::uint8_t selector);
    // However many interfaces are passed, the reply has to fit one container; a refusal gives
    // null.
    CCPMessage_LM_VNMTray_GetInterfacesReply* AddLM_VNMTray_GetInterfacesReply (std::uint16_t transactionId,
                                                                                const CPNS::DeviceID& target,
                                                                                const CTransportInterface* interfaces,
                                                                                std::uint16_t count);
    CCPMessage_LM_VNMTray_AddEthernetInterfaceRequest*
    AddLM_VNMTray_AddEthernetInterfaceRequest (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                               const CPNS::UTF8String& name, bool flag);
    CCPMessage_LM_VNMTray_AddEthernetInterfaceReply*
    AddLM_VNMTray_AddEthernetInterfaceReply (std::uint16_t transactionId, const CPNS::DeviceID& target, bool added,
                                             const std::uint8_t* address6);
    CCPMessage_LM_VNMTray_RemEthernetInterfaceRequest*
    AddLM_VNMTray_RemEthernetInterfaceRequest (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                               const CPNS::UTF8String& name, bool flag);
    // Has no reply class of its own: the factory returns the general CCPMessage_Generic_Reply.
    CCPMessage_Generic_Reply* AddLM_VNMTray_RemEthernetInterfaceReply (std::uint16_t transactionId,
                                                                       const CPNS::DeviceID& target,
                                                                       std::uint8_t status);
    CCPMessage_LM_VNMTray_ResetStatistics* AddLM_VNMTray_ResetStatistics();
    CCPMessage_LM_VNMTray_GetStatisticsRequest* AddLM_VNMTray_GetStatisticsRequest (std::uint16_t transactionId,
                                                                                    const CPNS::DeviceID& device);
    // The signature carries no figures; whatever is filled in through the returned pointer must be
    // there before GetBlob caches the bytes.
    CCPMessage_LM_VNMTray_GetStatisticsReply* AddLM_VNMTray_GetStatisticsReply (std::uint16_t transactionId,
                                                                                const CPNS::DeviceID& target);
    CCPMessage_LM_VNMTray_GetFitnessRequest* AddLM_VNMTray_GetFitnessRequest (std::uint16_t transactionId,
                                                                              const CPNS::DeviceID& device);
    CCPMessage_LM_VNMTray_GetFitnessReply*
    AddLM_VNMTray_GetFitnessReply (std::uint16_t transactionId, const CPNS::DeviceID& target, std::uint8_t fitness);
    CCPMessage_LM_VNMTray_SetTCPIPPort* AddLM_VNMTray_SetTCPIPPort (std::uint16_t port);

    // Service messages: `source` is the sending device, `target` the one device
    // addressed; request and reply headers carry their own DeviceID.
    CCPMessage_SM_ServiceDevice* AddSM_ServiceDevice (std::uint32_t groups, const CPNS::DeviceID& source,
                                                      std::uint16_t service);
    // Groups from the declaration's groups word; the declared device is the source.
    CCPMessage_SM_DeviceDeclarationXXX* AddSM_DeviceDeclaration (std::uint8_t kind, const CPNS::DeviceID& device,
                                                                 const CPNS::DeviceID& parent,
                                                                 const CDeclarationWords& words,
                                                                 const CPNS::UTF8String& name,
                                                                 const CPNS::UTF8String& machineName);
    CCPMessage_SM_DeviceIdentityChanged* AddSM_DeviceIdentityChanged (const CPNS::DeviceID& previous,
                                                                      const CPNS::DeviceID& next);
    CCPMessage_SM_DeviceDiscarded* AddSM_DeviceDiscarded (const CPNS::DeviceID& device, std::uint16_t reason);
    CCPMessage_SM_GetDeviceInfoRequest*
    AddSM_GetDeviceInfoRequest (const CPNS::DeviceID& source, const CPNS::DeviceID& target, std::uint16_t transactionId,
                                std::uint16_t kind, std::uint16_t a1, std::uint16_t a2, std::uint16_t a3,
                                std::uint16_t a4, const CPNS::SectionID& section, const CPNS::ParameterID& parameter,
                                const CPNS::ControllerID& controller);
    // The caller fills the reply with one of its builders before the container is sent.
    CCPMessage_SM_GetDeviceInfoReply*
    AddSM_GetDeviceInfoReply (const CPNS::DeviceID& source, const CPNS::DeviceID& target, std::uint16_t transactionId);
    // FindFirst and FindLast are given groups and a filter, FindNext and FindPrevious a record of
    // the same type and no groups. The container keeps no place in an enumeration, so a caller has
    // to hold on to the record itself.
    CCPMessage_SM_DeviceEnumerationFindFirstRequest* AddSM_DeviceEnumerationFindFirstRequest (
        std::uint32_t groups, const CPNS::DeviceID& source, std::uint16_t transactionId, const CPNS::DeviceID& device,
        const CDeviceDeclarationData& filter, bool f0, bool f1, bool f2, bool f3, bool f4);
    CCPMessage_SM_DeviceEnumerationFindLastRequest* AddSM_DeviceEnumerationFindLastRequest (
        std::uint32_t groups, const CPNS::DeviceID& source, std::uint16_t transactionId, const CPNS::DeviceID& device,
        const CDeviceDeclarationData& filter, bool f0, bool f1, bool f2, bool f3, bool f4);
    CCPMessage_SM_DeviceEnumerationFindNextRequest*
    AddSM_DeviceEnumerationFindNextRequest (const CPNS::DeviceID& source, std::uint16_t transactionId,
                                            const CPNS::DeviceID& device, const CDeviceDeclarationData& record);
    CCPMessage_SM_DeviceEnumerationFindPreviousRequest*
    AddSM_DeviceEnumerationFindPreviousRequest (const CPNS::DeviceID& source, std::uint16_t transactionId,
                                                const CPNS::DeviceID& device, const CDeviceDeclarationData& record);
    CCPMessage_SM_DeviceEnumerationReply* AddSM_DeviceEnumerationReply (
        const CPNS::DeviceID& source, const CPNS::DeviceID& target, std::uint16_t transactionId,
        const CDeclarationWords& words, const CPNS::DeviceID& found, const CPNS::DeviceID& parent,
        const CPNS::UTF8String& name, const CPNS::UTF8String& machineName, const CDeviceDeclarationData& record);
    // Unlike AddSM_DeviceEnumerationReply it has no source argument and no device record, just a
    // result byte.
    CCPMessage_SM_DeviceEnumerationDoneReply*
    AddSM_DeviceEnumerationDoneReply (const CPNS::DeviceID& target, std::uint16_t transactionId, std::uint8_t result);
    CCPMessage_SM_Remote_Destination* AddSM_Remote_Destination (std::uint32_t groups, const CPNS::DeviceID& source,
                                                                const CPNS::DeviceID& target, std::uint16_t command,
                                                                std::uint16_t port, const CPNS::Endpoint& first,
                                                                const CPNS::Endpoint& second);
    CCPMessage_SM_Remote_GenericChange* AddSM_Remote_GenericChange (std::uint32_t groups, const CPNS::DeviceID& target,
                                                                    const CPNS::UTF8String& name, std::uint8_t flag,
                                                                    std::uint32_t value, std::uint32_t chaiGroups);
    CCPMessage_SM_B_RecordingControl* AddSM_B_RecordingControl (std::uint32_t groups, const CPNS::DeviceID& source,
                                                                std::uint16_t command);
    CCPMessage_SM_D_RecordingControl* AddSM_D_RecordingControl (std::uint32_t groups, const CPNS::DeviceID& source,
                                                                const CPNS::DeviceID& target, std::uint16_t command,
                                                                std::uint16_t argument);
    CCPMessage_SM_D_CollectSetupDataRequest*
    AddSM_D_CollectSetupDataRequest (std::uint32_t groups, const CPNS::DeviceID& source, const CPNS::DeviceID& target,
                                     std::uint16_t transactionId, std::uint16_t kind, std::uint32_t reference,
                                     std::uint32_t offset, std::uint16_t longest);
    CCPMessage_SM_D_CollectSetupDataReply*
    AddSM_D_CollectSetupDataReply (const CPNS::DeviceID& source, const CPNS::DeviceID& target,
                                   std::uint16_t transactionId, std::uint8_t status, std::uint8_t format,
                                   std::uint8_t kind, std::uint32_t reference, std::uint32_t nextOffset,
                                   std::uint16_t length, bool lastBlock, const std::uint8_t* bytes);
    // A container is limited to maxSize bytes, so data longer than one block needs several
    // requests; offset and lastBlock place each block.
    CCPMessage_SM_D_RestoreSetupDataRequest*
    AddSM_D_RestoreSetupDataRequest (std::uint32_t groups, const CPNS::DeviceID& source, const CPNS::DeviceID& target,
                                     std::uint16_t transactionId, std::uint8_t kind, std::uint32_t reference,
                                     std::uint32_t offset, std::uint16_t length, bool lastBlock,
                                     const std::uint8_t* bytes);
    CCPMessage_SM_D_RestoreSetupDataReply* AddSM_D_RestoreSetupDataReply (const CPNS::DeviceID& source,
                                                                          const CPNS::DeviceID& target,
                                                                          std::uint16_t transactionId,
                                                                          std::uint8_t status, std::uint32_t reference,
                                                                          std::uint32_t offset);
    // Under the header word the caller set.
    CCPMessage_SM_Signal* AddSM_Signal (std::uint16_t signal, std::uint16_t a1, std::uint16_t a2, std::uint16_t a3,
                                        std::uint16_t a4, const CPNS::UTF8String& text, const CPNS::Endpoint& endpoint);
    // Sets its own header word, unlike AddSM_Signal, so a word set by the caller beforehand is
    // replaced.
    CCPMessage_SM_Signal* AddSM_SignalToDevice (std::uint32_t groups, const CPNS::DeviceID& source,
                                                const CPNS::DeviceID& target, std::uint16_t signal, std::uint16_t a1,
                                                std::uint16_t a2, std::uint16_t a3, std::uint16_t a4,
                                                const CPNS::UTF8String& text, const CPNS::Endpoint& endpoint);
    // Takes groups and source but no target, so no single destination device can be named.
    CCPMessage_SM_Signal* AddSM_SignalBroadcast (std::uint32_t groups, const CPNS::DeviceID& source,
                                                 std::uint16_t signal, std::uint16_t a1, std::uint16_t a2,
                                                 std::uint16_t a3, std::uint16_t a4, const CPNS::UTF8String& text,
                                                 const CPNS::Endpoint& endpoint);
    CCPMessage_SM_AssignController* AddSM_AssignController (const CPNS::DeviceID& target,
                                                            const CPNS::ControllerID& controller,
                                                            const CPCHAI::CControllerAssignment& assignment,
                                                            const CPNS::UTF8String& name);
    CCPMessage_SM_MachineInformationRequest* AddSM_MachineInformationRequest (const CPNS::DeviceID& source,
                                                                              std::uint16_t transactionId,
                                                                              const CPNS::DeviceID& device,
                                                                              std::uint16_t kind);
    CCPMessage_SM_MachineInformationReply* AddSM_MachineInformationReply (const CPNS::DeviceID& target,
                                                                          std::uint16_t transactionId,
                                                                          std::uint16_t format,
                                                                          const CTransportAddress& first);
    CCPMessage_SM_MachineNeighbourhoodRequest* AddSM_MachineNeighbourhoodRequest (const CPNS::DeviceID& source,
                                                                                  std::uint16_t transactionId,
                                                                                  const CPNS::DeviceID& device,
                                                                                  std::uint8_t request);
    CCPMessage_SM_MachineNeighbourhoodReply* AddSM_MachineNeighbourhoodReply (const CPNS::DeviceID& target,
                                                                              std::uint16_t transactionId,
                                                                              const CTransportAddress& own);
    CCPMessage_SM_Learn* AddSM_Learn (const CPNS::DeviceID& target, std::uint16_t command,
                                      const CPNS::ControllerID& controller);
    // Both arguments are DeviceIDs: the first is addressed, the second is content, and a swap
    // compiles.
    CCPMessage_SM_SmartConnectWire* AddSM_SmartConnectWire (const CPNS::DeviceID& target, const CPNS::DeviceID& device);
    // Separate from AddLM_SetGlobalClockTime, which takes the same argument but returns another
    // message class.
    CCPMessage_SM_SetGlobalClockTime* AddSM_SetGlobalClockTime (std::uint64_t time);

private:
    // Has to follow each change to header, lists, time or messages; a setter that left it out
    // would go on sending the old bytes.
    void Changed() noexcept;
    // Leaves m_MessagesStart and the read state alone, so Clear resets them itself.
    void ReleaseBlobs() noexcept;
    void DeleteMessages() noexcept;
    // Fills the members directly as it reads, so after a false return they may be half set and
    // AttachBlob clears them.
    bool ParseHeader (const std::uint8_t* bytes, std::size_t length);
    // Expects an attached blob and a start position, both tested by DeserializeMessages
    // beforehand.
    bool ReadMessages();
    std::uint32_t ReserveList (CDestinationList& list, std::uint16_t count);
    std::uint32_t AddToList (CDestinationList& list, const CPNS::Endpoint& endpoint);
    // With setFlag false the time stamp flag stays as it is, so setting a position or time does
    // not clear it.
    std::uint32_t SetTime (std::uint8_t option, std::uint32_t position, std::uint64_t time, bool setFlag, bool flag);

    // The header word and groups of a factory's table row.
    void Prepare (std::uint16_t headerWord, std::uint32_t groups) noexcept;
    template <typename Message> Message* Adopt (Message* message);

    // Owns the messages; popping only unlinks them, so DeleteMessages deletes each one itself.
    CPList<CCPMessage_Generic> m_Messages;
    CDestinationList m_Destinations;
    CDestinationList m_RecordingDestinations;
    CPNS::Endpoint m_Source;
    std::uint64_t m_SystemTime = 0;
    std::uint32_t m_SongPosition = 0;
    // Cached bytes of the present contents, or null; holds one reference.
    CCPContainerMessageBlob* m_Blob = nullptr;
    // The received blob that parsed messages may point into; kept until Clear.
    CCPContainerMessageBlob* m_Attached = nullptr;
    // Offset of the first message in m_Attached; 0 when there is nothing to read.
    std::size_t m_MessagesStart = 0;
    // Valid only while m_SizeStale is false.
    mutable std::uint32_t m_Size = 0;
    std::uint32_t m_CHAIGroups = 0;
    std::uint16_t m_HeaderWord = 0;
    std::uint16_t m_MessageCount = 0;
    std::uint8_t m_TimeOptions = 0;
    // Starts true so that the first GetConsolidatedSize computes the size instead of returning the
    // initial 0.
    mutable bool m_SizeStale = true;
    // Reading the attached messages is done once: not yet, all read, or failed.
    enum class ReadState : std::uint8_t
    {
        notRead,
        read,
        // Kept apart from notRead: otherwise a second call would find any messages read before the
        // failure and report success.
        failed
    };
    ReadState m_ReadState = ReadState::notRead;
};

} // namespace CPG
