/*
 * Declares the messages by which the two sides report devices, exchange clock times, signal flow
 * control and serve the tray. One-way notices derive from CCPMessage_Generic, with 6 bytes of
 * header; most questions and answers derive from CCPMessage_Generic_Reply_Request, whose 18 bytes
 * add a device ID and a transaction ID. A sender fills a message through its constructor, while a
 * receiver starts from the default constructor and lets Deserialize set the members. GetSize,
 * Serialize and Deserialize describe one layout three times and must be changed together.
 */
#pragma once

// The local-manager family: a CHAI and its network manager on the same machine,
// and the manager's tray. Two dozen small classes share this pair.

#include "chordplex/runtime/CPMessage_Generic.h"
#include "chordplex/runtime/CPMessage_Generic_Reply_Request.h"
#include "chordplex/runtime/DeclarationWords.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/TransportInterface.h"
#include "chordplex/runtime/UTF8String.h"

#include <vector>

namespace CPG
{
// A forward declaration is enough for the reference below and spares users of this header the
// registry's own header.
class CMessageRegistry;

// Adds every readable class of this family.
void RegisterLMMessages (CMessageRegistry& registry);

// All classes: any thread, no lock; a container owns them once added.

class CCPMessage_LM_RootDeviceDuplicateResolutionRequest : public CCPMessage_Generic
{
public:
    // Kind 0x01 of family 0x42, with the request bit 0x00040000.
    static constexpr std::uint32_t messageCode = 0x10044201;
    CCPMessage_LM_RootDeviceDuplicateResolutionRequest() noexcept : CCPMessage_Generic (messageCode) {}
    // The flag comes in as 8 bits but is kept and sent as 16, so a message built here has a zero
    // upper byte. A received one may hold any 16-bit value.
    CCPMessage_LM_RootDeviceDuplicateResolutionRequest (const CPNS::DeviceID& device, std::uint8_t flag) noexcept
        : CCPMessage_Generic (messageCode), m_Device (device), m_Flag (flag)
    {
    }
    // 6 bytes of header, 10 of device ID and 2 of flag.
    std::uint32_t GetSize() const override { return 18; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    const CPNS::DeviceID& GetDeviceId() const noexcept { return m_Device; }
    std::uint16_t GetFlag() const noexcept { return m_Flag; }

private:
    CPNS::DeviceID m_Device;
    std::uint16_t m_Flag = 0;
};

// Answers the duplicate resolution request, but without a transaction ID: the requested device is
// sent back so that the asker can match the answer to its question.
class CCPMessage_LM_RootDeviceDuplicateResolutionReply : public CCPMessage_Generic
{
public:
    // Has the reply bit 0x00020000 and its own kind, 0x02, rather than the request's 0x01.
    static constexpr std::uint32_t messageCode = 0x10024202;
    CCPMessage_LM_RootDeviceDuplicateResolutionReply() noexcept : CCPMessage_Generic (messageCode) {}
    CCPMessage_LM_RootDeviceDuplicateResolutionReply (const CPNS::DeviceID& requested, const CPNS::DeviceID& resolved,
                                                      std::uint16_t result) noexcept
        : CCPMessage_Generic (messageCode), m_Requested (requested), m_Resolved (resolved), m_Result (result)
    {
    }
    // Two device IDs instead of one: 6 + 10 + 10 + 2.
    std::uint32_t GetSize() const override { return 28; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    const CPNS::DeviceID& GetRequested() const noexcept { return m_Requested; }
    const CPNS::DeviceID& GetResolved() const noexcept { return m_Resolved; }
    std::uint16_t GetResult() const noexcept { return m_Result; }

private:
    CPNS::DeviceID m_Requested;
    CPNS::DeviceID m_Resolved;
    std::uint16_t m_Result = 0;
};

// Announces a device or a change to one. Both cases have the same body, so a receiver must look at
// the message code to tell them apart.
class CCPMessage_LM_DeviceDeclaredOrModified : public CCPMessage_Generic
{
public:
    // Neither the request nor the reply bit is set: these are notices that expect no matching
    // answer.
    static constexpr std::uint32_t declaredCode = 0x10004203;
    static constexpr std::uint32_t modifiedCode = 0x10004204;
    static constexpr std::uint8_t kindDeclared = 0x03;
    static constexpr std::uint8_t kindModified = 0x04;
    CCPMessage_LM_DeviceDeclaredOrModified() noexcept : CCPMessage_Generic (declaredCode) {}
    // The kind becomes the low byte of the code: 0x04 gives 0x10004204. Pass only kindDeclared or
    // kindModified; 0x05, for example, would produce the code of CCPMessage_LM_DeviceRemoved over
    // a different body.
    CCPMessage_LM_DeviceDeclaredOrModified (std::uint8_t kind, const CPNS::DeviceID& device,
                                            const CPNS::DeviceID& parent, const CDeclarationWords& words,
                                            bool identityChanged, const CPNS::UTF8String& name)
        : CCPMessage_Generic (0x10004200u | kind), m_Device (device), m_Parent (parent), m_Words (words),
          m_IdentityChanged (identityChanged), m_Name (name)
    {
    }
    // Not a constant, as the name has no fixed length.
    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    const CPNS::DeviceID& GetDeviceId() const noexcept { return m_Device; }
    const CPNS::DeviceID& GetParent() const noexcept { return m_Parent; }
    const CDeclarationWords& GetWords() const noexcept { return m_Words; }
    bool GetIdentityChanged() const noexcept { return m_IdentityChanged; }
    const CPNS::UTF8String& GetName() const noexcept { return m_Name; }

private:
    CPNS::DeviceID m_Device;
    CPNS::DeviceID m_Parent;
    // The empty braces give the words a defined starting value, so a default-built message does
    // not send leftover memory.
    CDeclarationWords m_Words{};
    bool m_IdentityChanged = false;
    CPNS::UTF8String m_Name;
};

// Reports that a device is gone. The ID is the whole body, so a receiver needs its own records for
// anything else about the device.
class CCPMessage_LM_DeviceRemoved : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10004205;
    CCPMessage_LM_DeviceRemoved() noexcept : CCPMessage_Generic (messageCode) {}
    explicit CCPMessage_LM_DeviceRemoved (const CPNS::DeviceID& device) noexcept
        : CCPMessage_Generic (messageCode), m_Device (device)
    {
    }
    // 6 bytes of header and 10 of device ID.
    std::uint32_t GetSize() const override { return 16; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    const CPNS::DeviceID& GetDeviceId() const noexcept { return m_Device; }

private:
    CPNS::DeviceID m_Device;
};

// Tells that a device now goes by another ID. Records kept under the previous ID have to be moved
// to the new one, as the message holds nothing else to find them by.
class CCPMessage_LM_DeviceIdentityChanged : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10004206;
    CCPMessage_LM_DeviceIdentityChanged() noexcept : CCPMessage_Generic (messageCode) {}
    CCPMessage_LM_DeviceIdentityChanged (const CPNS::DeviceID& previous, const CPNS::DeviceID& next) noexcept
        : CCPMessage_Generic (messageCode), m_Previous (previous), m_Next (next)
    {
    }
    // Header and two device IDs: 6 + 10 + 10.
    std::uint32_t GetSize() const override { return 26; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    const CPNS::DeviceID& GetPrevious() const noexcept { return m_Previous; }
    const CPNS::DeviceID& GetNew() const noexcept { return m_Next; }

private:
    CPNS::DeviceID m_Previous;
    CPNS::DeviceID m_Next;
};

// Names a device that could not be reached, together with a reason number that is passed on
// unchanged and not interpreted here.
class CCPMessage_LM_DeviceLostOrNotFound : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10004207;
    CCPMessage_LM_DeviceLostOrNotFound() noexcept : CCPMessage_Generic (messageCode) {}
    CCPMessage_LM_DeviceLostOrNotFound (const CPNS::DeviceID& device, std::uint16_t reason) noexcept
        : CCPMessage_Generic (messageCode), m_Device (device), m_Reason (reason)
    {
    }
    // The same 18 bytes as the duplicate resolution request, 6 + 10 + 2, so the size does not tell
    // the two apart; the code does.
    std::uint32_t GetSize() const override { return 18; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    const CPNS::DeviceID& GetDeviceId() const noexcept { return m_Device; }
    std::uint16_t GetReason() const noexcept { return m_Reason; }

private:
    CPNS::DeviceID m_Device;
    std::uint16_t m_Reason = 0;
};

// Declares a device below another one. Besides its parent it names the root, so the receiver need
// not climb the chain of parents to find it.
class CCPMessage_LM_SubDeviceDeclared : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10004208;
    CCPMessage_LM_SubDeviceDeclared() noexcept : CCPMessage_Generic (messageCode) {}
    CCPMessage_LM_SubDeviceDeclared (const CPNS::DeviceID& device, const CPNS::DeviceID& parent,
                                     const CPNS::DeviceID& root, const CDeclarationWords& words, bool identityChanged,
                                     const CPNS::UTF8String& name)
        : CCPMessage_Generic (messageCode), m_Device (device), m_Parent (parent), m_Root (root), m_Words (words),
          m_IdentityChanged (identityChanged), m_Name (name)
    {
    }
    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    const CPNS::DeviceID& GetDeviceId() const noexcept { return m_Device; }
    const CPNS::DeviceID& GetParent() const noexcept { return m_Parent; }
    const CPNS::DeviceID& GetRoot() const noexcept { return m_Root; }
    const CDeclarationWords& GetWords() const noexcept { return m_Words; }
    bool GetIdentityChanged() const noexcept { return m_IdentityChanged; }
    const CPNS::UTF8String& GetName() const noexcept { return m_Name; }

private:
    // The three IDs are sent in the order device, parent, root, with nothing between them.
    CPNS::DeviceID m_Device;
    CPNS::DeviceID m_Parent;
    CPNS::DeviceID m_Root;
    CDeclarationWords m_Words{};
    bool m_IdentityChanged = false;
    CPNS::UTF8String m_Name;
};

// Header-only requests keep the request/reply base's three operations.
class CCPMessage_LM_GetVNMInfoRequest : public CCPMessage_Generic_Reply_Request
{
public:
    // Shares kind 0x20 with its reply; only the bits 0x00040000 and 0x00020000 separate the two
    // codes.
    static constexpr std::uint32_t messageCode = 0x10044220;
    CCPMessage_LM_GetVNMInfoRequest() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    // The transaction ID is the caller's choice. It lets the answer be matched to this request, so
    // two open requests should not use the same one.
    CCPMessage_LM_GetVNMInfoRequest (std::uint16_t transactionId, const CPNS::DeviceID& device) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device)
    {
    }
};

// Answers with a version, the machine's name and six extra bytes. The name lies between the fixed
// fields, so the place of the extra bytes depends on its length.
class CCPMessage_LM_GetVNMInfoReply : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x10024220;
    CCPMessage_LM_GetVNMInfoReply() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    // Null is allowed for extra6 and leaves six zeros.
    CCPMessage_LM_GetVNMInfoReply (std::uint16_t transactionId, const CPNS::DeviceID& device, std::uint16_t version,
                                   const CPNS::UTF8String& machineName, const std::uint8_t* extra6);
    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    // The six trailing bytes are optional: without them they read as 0.
    bool Deserialize (CWireReader& reader) override;
    std::uint16_t GetVersion() const noexcept { return m_Version; }
    const CPNS::UTF8String& GetMachineName() const noexcept { return m_MachineName; }
    // Points to six bytes inside the message: it is valid only while the message lives, and the
    // length is not passed along.
    const std::uint8_t* GetExtra() const noexcept { return m_Extra; }

private:
    std::uint16_t m_Version = 0;
    CPNS::UTF8String m_MachineName;
    std::uint8_t m_Extra[6] = {};
};

// Sends two 64-bit times, a clock word and two flags in one message, so a receiver gets values
// that belong together.
class CCPMessage_LM_GlobalSynchronizedClock : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10004221;
    CCPMessage_LM_GlobalSynchronizedClock() noexcept : CCPMessage_Generic (messageCode) {}
    CCPMessage_LM_GlobalSynchronizedClock (std::uint64_t time, std::uint64_t secondTime, std::uint32_t clockWord,
                                           bool restart, bool reset) noexcept
        : CCPMessage_Generic (messageCode), m_Time (time), m_SecondTime (secondTime), m_ClockWord (clockWord),
          m_Restart (restart), m_Reset (reset)
    {
    }
    // 6 bytes of header, 2 of filler, twice 8 for the times, 4 for the clock word and 1 for each
    // flag.
    std::uint32_t GetSize() const override { return 30; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    std::uint64_t GetTime() const noexcept { return m_Time; }
    std::uint64_t GetSecondTime() const noexcept { return m_SecondTime; }
    std::uint32_t GetClockWord() const noexcept { return m_ClockWord; }
    bool GetRestart() const noexcept { return m_Restart; }
    bool GetReset() const noexcept { return m_Reset; }

private:
    std::uint64_t m_Time = 0;
    std::uint64_t m_SecondTime = 0;
    std::uint32_t m_ClockWord = 0;
    // Sent as a single byte, 0 or 1; on reading, every other non-zero value counts as true as
    // well.
    bool m_Restart = false;
    bool m_Reset = false;
};

// A bare signal without a body: the base's size, Serialize and Deserialize already fit, so none is
// overridden. What has changed must be learned by other means.
class CCPMessage_LM_NetworkModified : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10004222;
    CCPMessage_LM_NetworkModified() noexcept : CCPMessage_Generic (messageCode) {}
};

// One byte of body; the four classes below share this shape.
class CCPMessage_LM_TransportFlowControl : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10004230;
    CCPMessage_LM_TransportFlowControl() noexcept : CCPMessage_Generic (messageCode) {}
    explicit CCPMessage_LM_TransportFlowControl (std::uint8_t state) noexcept
        : CCPMessage_Generic (messageCode), m_State (state)
    {
    }
    // The smallest message with a body here: 6 bytes of header and the state.
    std::uint32_t GetSize() const override { return 7; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    // Non-zero: the network manager takes no more data for now.
    std::uint8_t GetState() const noexcept { return m_State; }

private:
    // Starts at 0, the state in which data may flow.
    std::uint8_t m_State = 0;
};

// Sets a time, where CCPMessage_LM_GlobalSynchronizedClock reports two of them with flags. It
// holds the time alone, so restart and reset cannot be expressed with it.
class CCPMessage_LM_SetGlobalClockTime : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10004240;
    CCPMessage_LM_SetGlobalClockTime() noexcept : CCPMessage_Generic (messageCode) {}
    explicit CCPMessage_LM_SetGlobalClockTime (std::uint64_t time) noexcept
        : CCPMessage_Generic (messageCode), m_Time (time)
    {
    }
    // 6 bytes of header, 2 of filler and 8 of time.
    std::uint32_t GetSize() const override { return 16; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    std::uint64_t GetTime() const noexcept { return m_Time; }

private:
    std::uint64_t m_Time = 0;
};

// Asks the manager for its interfaces. The selector is passed through as a plain byte; nothing
// here limits its values.
class CCPMessage_LM_VNMTray_GetInterfacesRequest : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x100442F0;
    CCPMessage_LM_VNMTray_GetInterfacesRequest() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_LM_VNMTray_GetInterfacesRequest (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                                std::uint8_t selector) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_Selector (selector)
    {
    }
    // The 18-byte request/reply header and the selector.
    std::uint32_t GetSize() const override { return 19; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    std::uint8_t GetSelector() const noexcept { return m_Selector; }

private:
    std::uint8_t m_Selector = 0;
};

// Returns the interfaces as a 16-bit count followed by the items, whose sizes may differ. An empty
// list is valid and takes 20 bytes.
class CCPMessage_LM_VNMTray_GetInterfacesReply : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x100242F0;
    CCPMessage_LM_VNMTray_GetInterfacesReply() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    // The 16-bit count limits a reply to 65535 interfaces, as many as the count field on the wire
    // can state.
    CCPMessage_LM_VNMTray_GetInterfacesReply (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                              const CTransportInterface* interfaces, std::uint16_t count);
    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    // The count is checked against the bytes left before any item is made.
    bool Deserialize (CWireReader& reader) override;
    // Refers to the list inside the message, so copy it if it has to outlive the message.
    const std::vector<CTransportInterface>& GetInterfaces() const noexcept { return m_Interfaces; }

private:
    std::vector<CTransportInterface> m_Interfaces;
};

// Shared layout of the two Ethernet-interface requests: a name and a flag.
class CCPMessage_LM_VNMTray_EthernetInterfaceRequest : public CCPMessage_Generic_Reply_Request
{
public:
    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    const CPNS::UTF8String& GetName() const noexcept { return m_Name; }
    bool IsFlagSet() const noexcept { return m_Flag; }

protected:
    // Protected, so that only the add and remove requests, which supply their own code, can be
    // created. All of the wire code stays in this base.
    CCPMessage_LM_VNMTray_EthernetInterfaceRequest (std::uint32_t code, std::uint16_t transactionId,
                                                    const CPNS::DeviceID& device, const CPNS::UTF8String& name,
                                                    bool flag)
        : CCPMessage_Generic_Reply_Request (code, transactionId, device), m_Name (name), m_Flag (flag)
    {
    }

private:
    CPNS::UTF8String m_Name;
    bool m_Flag = false;
};

// Adds nothing to the shared layout but its code. The default form starts with an empty name and a
// cleared flag.
class CCPMessage_LM_VNMTray_AddEthernetInterfaceRequest : public CCPMessage_LM_VNMTray_EthernetInterfaceRequest
{
public:
    // Kind 0xF1, shared with the reply that returns the result and address.
    static constexpr std::uint32_t messageCode = 0x100442F1;
    CCPMessage_LM_VNMTray_AddEthernetInterfaceRequest()
        : CCPMessage_LM_VNMTray_EthernetInterfaceRequest (messageCode, 0, {}, {}, false)
    {
    }
    CCPMessage_LM_VNMTray_AddEthernetInterfaceRequest (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                                       const CPNS::UTF8String& name, bool flag)
        : CCPMessage_LM_VNMTray_EthernetInterfaceRequest (messageCode, transactionId, device, name, flag)
    {
    }
};

// Differs from the add request only in kind 0xF2. Mixing up the two classes would still give valid
// bytes, but ask for the opposite.
class CCPMessage_LM_VNMTray_RemEthernetInterfaceRequest : public CCPMessage_LM_VNMTray_EthernetInterfaceRequest
{
public:
    static constexpr std::uint32_t messageCode = 0x100442F2;
    CCPMessage_LM_VNMTray_RemEthernetInterfaceRequest()
        : CCPMessage_LM_VNMTray_EthernetInterfaceRequest (messageCode, 0, {}, {}, false)
    {
    }
    CCPMessage_LM_VNMTray_RemEthernetInterfaceRequest (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                                       const CPNS::UTF8String& name, bool flag)
        : CCPMessage_LM_VNMTray_EthernetInterfaceRequest (messageCode, transactionId, device, name, flag)
    {
    }
};

// Tells whether the interface was added and, if so, gives its six-byte address.
class CCPMessage_LM_VNMTray_AddEthernetInterfaceReply : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x100242F1;
    CCPMessage_LM_VNMTray_AddEthernetInterfaceReply() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {})
    {
    }
    // The address is kept only for an added interface.
    CCPMessage_LM_VNMTray_AddEthernetInterfaceReply (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                                     bool added, const std::uint8_t* address6) noexcept;
    // 18 bytes of header, 1 of result and 6 of address, whether or not an interface was added.
    std::uint32_t GetSize() const override { return 25; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    // Only exactly 1 counts as added. A received 2 gives false here, although GetResult still
    // returns it.
    bool WasAdded() const noexcept { return m_Result == 1; }
    std::uint8_t GetResult() const noexcept { return m_Result; }
    // Six bytes owned by the message. Test WasAdded first, since a refused interface leaves them
    // at zero in a reply built here.
    const std::uint8_t* GetAddress() const noexcept { return m_Address; }

private:
    std::uint8_t m_Result = 0;
    std::uint8_t m_Address[6] = {};
};

// A one-way order without a body or transaction ID, so the sender gets no confirmation through
// this class.
class CCPMessage_LM_VNMTray_ResetStatistics : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x100042F3;
    CCPMessage_LM_VNMTray_ResetStatistics() noexcept : CCPMessage_Generic (messageCode) {}
};

// Needs no body: the header already names the device and the transaction the answer must quote.
class CCPMessage_LM_VNMTray_GetStatisticsRequest : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x100442F4;
    CCPMessage_LM_VNMTray_GetStatisticsRequest() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_LM_VNMTray_GetStatisticsRequest (std::uint16_t transactionId, const CPNS::DeviceID& device) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device)
    {
    }
};

// Returns the statistics as one text instead of separate numbers, so new entries need no change to
// the wire layout.
class CCPMessage_LM_VNMTray_GetStatisticsReply : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x100242F4;
    // Six pairs, from stats0 with 5 down to stats5 with 0. The transaction constructor puts this
    // text in place until SetText replaces it.
    static constexpr const char* initialText = "stats0;5;stats1;4;stats2;3;stats3;2;stats4;1;stats5;0";
    // Does not use initialText, as the text is expected to come from Deserialize.
    CCPMessage_LM_VNMTray_GetStatisticsReply() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_LM_VNMTray_GetStatisticsReply (std::uint16_t transactionId, const CPNS::DeviceID& device);
    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    // name;value pairs separated by ";".
    const CPNS::UTF8String& GetText() const noexcept { return m_Text; }
    // Replaces the whole text and does not check the pairs; GetSize follows the new length at once
    // because nothing is cached.
    void SetText (const CPNS::UTF8String& text) { m_Text = text; }

private:
    CPNS::UTF8String m_Text;
};

// The question to which CCPMessage_LM_VNMTray_GetFitnessReply is the answer, under the same kind
// 0xF5.
class CCPMessage_LM_VNMTray_GetFitnessRequest : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x100442F5;
    CCPMessage_LM_VNMTray_GetFitnessRequest() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_LM_VNMTray_GetFitnessRequest (std::uint16_t transactionId, const CPNS::DeviceID& device) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device)
    {
    }
};

// Returns the current fitness as one byte. The request's transaction ID has to be given to the
// constructor for the asker to recognise the answer.
class CCPMessage_LM_VNMTray_GetFitnessReply : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x100242F5;
    CCPMessage_LM_VNMTray_GetFitnessReply() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_LM_VNMTray_GetFitnessReply (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                           std::uint8_t fitness) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_Fitness (fitness)
    {
    }
    // The 18-byte header and the fitness; CCPMessage_LM_SetFitness needs only 7 because it has the
    // short header.
    std::uint32_t GetSize() const override { return 19; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    std::uint8_t GetFitness() const noexcept { return m_Fitness; }

private:
    std::uint8_t m_Fitness = 0;
};

// Sets the value that the fitness reply reports. It has the one-way header, so neither a device
// nor a transaction is named.
class CCPMessage_LM_SetFitness : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x100042F6;
    CCPMessage_LM_SetFitness() noexcept : CCPMessage_Generic (messageCode) {}
    explicit CCPMessage_LM_SetFitness (std::uint8_t fitness) noexcept
        : CCPMessage_Generic (messageCode), m_Fitness (fitness)
    {
    }
    std::uint32_t GetSize() const override { return 7; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    std::uint8_t GetFitness() const noexcept { return m_Fitness; }

private:
    // The full range 0 to 255 is sent as it stands, without a check.
    std::uint8_t m_Fitness = 0;
};

// Hands over a port number, one way. Port 0 is also the default-built value and is not rejected
// here.
class CCPMessage_LM_VNMTray_SetTCPIPPort : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x100042F7;
    CCPMessage_LM_VNMTray_SetTCPIPPort() noexcept : CCPMessage_Generic (messageCode) {}
    explicit CCPMessage_LM_VNMTray_SetTCPIPPort (std::uint16_t port) noexcept
        : CCPMessage_Generic (messageCode), m_Port (port)
    {
    }
    // 6 bytes of header and 2 of port.
    std::uint32_t GetSize() const override { return 8; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    std::uint16_t GetPort() const noexcept { return m_Port; }

private:
    std::uint16_t m_Port = 0;
};

} // namespace CPG
