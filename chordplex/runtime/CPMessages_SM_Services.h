/*
 * Carries service commands between devices as typed wire messages. Each message class ties its
 * fields to a message code and a Serialize and Deserialize pair; an object is built either filled
 * through its value constructor, or empty under its code for Deserialize to fill. Setup data moves
 * in blocks: a collect request names an offset and a longest block, and its reply brings the
 * bytes, the next offset and a last-block mark. Restoring sends blocks the other way, with a reply
 * that carries a status. Those four classes get their transaction id and device from a shared
 * base. GetSize has to change together with Serialize whenever a field is added.
 */
#pragma once

// Service messages by which one device acts on another: remote destinations
// and generic changes, recording control, setup data collected and restored
// in blocks, signals, device service, controller assignment, learn and wiring.

#include "chordplex/runtime/CPMessage_Generic.h"
#include "chordplex/runtime/CPMessage_Generic_Reply_Request.h"
#include "chordplex/runtime/ControllerAssignment.h"
#include "chordplex/runtime/ControllerID.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/UTF8String.h"

#include <vector>

namespace CPG
{
// A forward declaration is enough because the registry is only taken by reference here, which
// spares includers its header.
class CMessageRegistry;

void RegisterSMServiceMessages (CMessageRegistry& registry);

// All classes: any thread, no lock; a container owns them once added.

class CCPMessage_SM_Remote_Destination : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10002351;
    CCPMessage_SM_Remote_Destination() noexcept : CCPMessage_Generic (messageCode) {}
    // The disabled flags travel with the endpoints.
    CCPMessage_SM_Remote_Destination (std::uint16_t command, std::uint16_t portNumber, const CPNS::Endpoint& first, const CPNS::Endpoint& second) noexcept
        : CCPMessage_Generic (messageCode), m_Command (command), m_Port (portNumber), m_First (first), m_Second (second)
    {
    }

    // The size is constant, so an endpoint left at its default counts for as many bytes as one
    // that is set.
    std::uint32_t GetSize() const override { return 35; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    std::uint16_t GetCommand() const noexcept { return m_Command; }
    std::uint16_t GetPortNumber() const noexcept { return m_Port; }
    const CPNS::Endpoint& GetFirst() const noexcept { return m_First; }
    const CPNS::Endpoint& GetSecond() const noexcept { return m_Second; }

private:
    std::uint16_t m_Command = 0;
    std::uint16_t m_Port = 0;
    CPNS::Endpoint m_First;
    CPNS::Endpoint m_Second;
};

// A change identified by name, with a flag, a value and a group mask. Unlike the remote
// destination message, its size depends on its content.
class CCPMessage_SM_Remote_GenericChange : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10002352;
    CCPMessage_SM_Remote_GenericChange() noexcept : CCPMessage_Generic (messageCode) {}
    // The value and the groups are neighbouring 32-bit arguments, so swapping them still compiles.
    // The initialisers follow the order in which the members are declared, not the order of the
    // parameters.
    CCPMessage_SM_Remote_GenericChange (const CPNS::UTF8String& name, std::uint8_t flag, std::uint32_t value, std::uint32_t chaiGroups)
        : CCPMessage_Generic (messageCode), m_Value (value), m_Groups (chaiGroups), m_Name (name), m_Flag (flag)
    {
    }

    // Cannot be a constant, because the name varies in length.
    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    const CPNS::UTF8String& GetName() const noexcept { return m_Name; }
    std::uint8_t GetFlag() const noexcept { return m_Flag; }
    std::uint32_t GetValue() const noexcept { return m_Value; }
    std::uint32_t GetCHAIGroups() const noexcept { return m_Groups; }

private:
    std::uint32_t m_Value = 0;
    // Starts at 0, a mask that CHAIGroupsMatch accepts against any other.
    std::uint32_t m_Groups = 0;
    CPNS::UTF8String m_Name;
    std::uint8_t m_Flag = 0;
};

// Carries a command alone. The SM_D variant below adds an argument and has its own code, so the
// two layouts are told apart by code and not by length.
class CCPMessage_SM_B_RecordingControl : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10002360;
    CCPMessage_SM_B_RecordingControl() noexcept : CCPMessage_Generic (messageCode) {}
    // Explicit, so that a bare 16-bit number never turns into a message by accident.
    explicit CCPMessage_SM_B_RecordingControl (std::uint16_t command) noexcept : CCPMessage_Generic (messageCode), m_Command (command) {}

    std::uint32_t GetSize() const override { return 8; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    std::uint16_t GetCommand() const noexcept { return m_Command; }

private:
    std::uint16_t m_Command = 0;
};

class CCPMessage_SM_D_RecordingControl : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10002361;
    CCPMessage_SM_D_RecordingControl() noexcept : CCPMessage_Generic (messageCode) {}
    CCPMessage_SM_D_RecordingControl (std::uint16_t command, std::uint16_t argument) noexcept
        : CCPMessage_Generic (messageCode), m_Command (command), m_Argument (argument)
    {
    }

    // Two bytes more than the SM_B variant, which accounts for the extra 16-bit argument: 8 + 2 =
    // 10.
    std::uint32_t GetSize() const override { return 10; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    std::uint16_t GetCommand() const noexcept { return m_Command; }
    std::uint16_t GetArgument() const noexcept { return m_Argument; }

private:
    std::uint16_t m_Command = 0;
    std::uint16_t m_Argument = 0;
};

// Asks for one block of setup data. The request code and the code of its reply share the low 16
// bits, 0x2370, and differ above them, so a change to one should be checked against the other.
class CCPMessage_SM_D_CollectSetupDataRequest : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x10042370;
    // Transaction id 0 and a default device are placeholders until Deserialize fills the message.
    CCPMessage_SM_D_CollectSetupDataRequest() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_D_CollectSetupDataRequest (std::uint16_t transactionId, const CPNS::DeviceID& device, std::uint16_t dataKind, std::uint32_t reference,
                                             std::uint32_t offset, std::uint16_t longestBlock) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_Reference (reference), m_Offset (offset), m_DataKind (dataKind),
          m_LongestBlock (longestBlock)
    {
    }

    // The four fields declared here take 4 + 4 + 2 + 2 = 12 bytes, which leaves 18 for what the
    // base classes contribute.
    std::uint32_t GetSize() const override { return 30; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    // This is 16 bits wide here but 8 bits in the collect reply and in the restore request. A kind
    // above 255 could not be repeated there unchanged: 0x0101 would narrow to 0x01.
    std::uint16_t GetDataKind() const noexcept { return m_DataKind; }
    std::uint32_t GetReference() const noexcept { return m_Reference; }
    // Where the wanted block starts. The reply's GetNextOffset supplies the offset to ask for
    // after it.
    std::uint32_t GetOffset() const noexcept { return m_Offset; }
    // Stored as given, with no range check in the constructor. Whoever answers has to apply it
    // when choosing the length for the reply's SetData.
    std::uint16_t GetLongestBlock() const noexcept { return m_LongestBlock; }

private:
    std::uint32_t m_Reference = 0;
    std::uint32_t m_Offset = 0;
    std::uint16_t m_DataKind = 0;
    std::uint16_t m_LongestBlock = 0;
};

// Answers a collect request with at most one block. The constructor sets only the transaction and
// the device; status, position and bytes come from SetData.
class CCPMessage_SM_D_CollectSetupDataReply : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x10022370;
    // Size of the message with an empty block; GetSize adds the bytes of the block to it.
    static constexpr std::uint32_t fixedSize = 32;
    // The values are explicit and one byte wide because they are kept in a byte field of the
    // message; renumbering them would change what the other side reads. SetData takes a plain
    // byte, so the type does not keep unlisted values out.
    enum Status : std::uint8_t
    {
        blockFollows = 0,
        notServed = 1,
        cancelled = 2
    };
    static constexpr std::uint8_t internalFormat = 64;

    CCPMessage_SM_D_CollectSetupDataReply() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_D_CollectSetupDataReply (std::uint16_t transactionId, const CPNS::DeviceID& device) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device)
    {
    }

    // Follows the stored block, so SetData must come before the size is used: 32 while empty, 32 +
    // 512 = 544 with a 512-byte block.
    std::uint32_t GetSize() const override { return fixedSize + (std::uint32_t) m_Block.size(); }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    // A zero length stores no bytes; false when memory runs out.
    bool SetData (std::uint8_t status, std::uint8_t blockFormat, std::uint8_t dataKind, std::uint32_t reference, std::uint32_t nextOffset,
                  std::uint16_t length, bool lastBlock, const std::uint8_t* bytes);

    std::uint8_t GetStatus() const noexcept { return m_Status; }
    std::uint8_t GetBlockFormat() const noexcept { return m_Format; }
    std::uint8_t GetDataKind() const noexcept { return m_DataKind; }
    bool IsLastBlock() const noexcept { return m_Last != 0; }
    std::uint32_t GetReference() const noexcept { return m_Reference; }
    std::uint32_t GetNextOffset() const noexcept { return m_NextOffset; }
    // The cast loses nothing for a block stored by SetData, whose length parameter is 16 bits as
    // well.
    std::uint16_t GetLength() const noexcept { return (std::uint16_t) m_Block.size(); }
    // Null for an empty block, so check the length or the pointer before reading. The message
    // keeps ownership: the pointer goes stale once the block is replaced or the message is
    // destroyed.
    const std::uint8_t* GetBytes() const noexcept { return m_Block.empty() ? nullptr : m_Block.data(); }

private:
    std::uint32_t m_Reference = 0;
    std::uint32_t m_NextOffset = 0;
    std::vector<std::uint8_t> m_Block;
    // A reply that never got its data reads as notServed, not as blockFollows, whose value is 0.
    std::uint8_t m_Status = notServed;
    std::uint8_t m_Format = 0;
    std::uint8_t m_DataKind = 0;
    std::uint8_t m_Last = 0;
};

// Brings one block back to a device. It has no status or format field, unlike the collect reply,
// and it gives the block's own offset where that reply gives the next one.
class CCPMessage_SM_D_RestoreSetupDataRequest : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x10042371;
    static constexpr std::uint32_t fixedSize = 30;
    // Longer data has to be split: 2500 bytes need three requests of 1024, 1024 and 452 bytes, at
    // offsets 0, 1024 and 2048, the third marked as last. The collect reply declares no such
    // limit, so a block collected in one piece may need splitting before it is restored.
    static constexpr std::uint16_t maxBlock = 1024;

    CCPMessage_SM_D_RestoreSetupDataRequest() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_D_RestoreSetupDataRequest (std::uint16_t transactionId, const CPNS::DeviceID& device) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device)
    {
    }

    // Ranges from 30 with no block to 30 + 1024 = 1054 with the longest one allowed.
    std::uint32_t GetSize() const override { return fixedSize + (std::uint32_t) m_Block.size(); }
    bool Serialize (CWireWriter& writer) const override;
    // Blocks above 1024 bytes are refused here too: a sender may not make them.
    bool Deserialize (CWireReader& reader) override;

    // Refuses a length above 1024, leaving no block; false also when memory runs out.
    bool SetData (std::uint8_t dataKind, std::uint32_t reference, std::uint32_t offset, std::uint16_t length, bool lastBlock, const std::uint8_t* bytes);

    std::uint8_t GetDataKind() const noexcept { return m_DataKind; }
    bool IsLastBlock() const noexcept { return m_Last != 0; }
    std::uint32_t GetReference() const noexcept { return m_Reference; }
    std::uint32_t GetOffset() const noexcept { return m_Offset; }
    std::uint16_t GetLength() const noexcept { return (std::uint16_t) m_Block.size(); }
    // Points into the message's own storage, under the same terms as in the collect reply: null
    // when empty, and valid only while the block stays as it is.
    const std::uint8_t* GetBytes() const noexcept { return m_Block.empty() ? nullptr : m_Block.data(); }

private:
    std::uint32_t m_Reference = 0;
    std::uint32_t m_Offset = 0;
    std::vector<std::uint8_t> m_Block;
    std::uint8_t m_DataKind = 0;
    std::uint8_t m_Last = 0;
};

// Reports the outcome of one restore request. Its code shares the low 16 bits, 0x2371, with that
// request.
class CCPMessage_SM_D_RestoreSetupDataReply : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x10022371;
    CCPMessage_SM_D_RestoreSetupDataReply() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_D_RestoreSetupDataReply (std::uint16_t transactionId, const CPNS::DeviceID& device) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device)
    {
    }

    std::uint32_t GetSize() const override { return 29; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    // Only copies plain numbers, so it cannot fail and returns nothing, unlike the SetData
    // methods. The reference and offset are the same pair the restore request carries, which lets
    // an answer be tied to its block.
    void SetResult (std::uint8_t status, std::uint32_t reference, std::uint32_t offset) noexcept;
    std::uint8_t GetStatus() const noexcept { return m_Status; }
    std::uint32_t GetReference() const noexcept { return m_Reference; }
    std::uint32_t GetOffset() const noexcept { return m_Offset; }

private:
    std::uint32_t m_Reference = 0;
    std::uint32_t m_Offset = 0;
    std::uint8_t m_Status = 0;
};

// One class serves two message codes with the same fields. The code held by the base is the only
// record of whether the signal is addressed or broadcast.
class CCPMessage_SM_Signal : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t addressedCode = 0x10002380;
    static constexpr std::uint32_t broadcastCode = 0x10002381;

    // An empty signal starts under the addressed code, so IsBroadcast is false on it.
    CCPMessage_SM_Signal() noexcept : CCPMessage_Generic (addressedCode) {}
    // The flag only selects the code; the endpoint is stored for a broadcast too. The signal code
    // and the four arguments are all 16 bits, so the compiler will not notice a changed order.
    CCPMessage_SM_Signal (bool addressed, std::uint16_t signalCode, std::uint16_t argument1, std::uint16_t argument2, std::uint16_t argument3,
                          std::uint16_t argument4, const CPNS::UTF8String& text, const CPNS::Endpoint& endpoint)
        : CCPMessage_Generic (addressed ? addressedCode : broadcastCode), m_SignalCode (signalCode), m_Arguments { argument1, argument2, argument3, argument4 },
          m_Endpoint (endpoint), m_Text (text)
    {
    }

    // Depends on the length of the text, hence no constant.
    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    // Derived from the code instead of a flag of its own, so the two cannot disagree.
    bool IsBroadcast() const noexcept { return GetCode() == broadcastCode; }
    std::uint16_t GetSignalCode() const noexcept { return m_SignalCode; }
    // index 1 to 4; 0 for any other.
    std::uint16_t GetArgument (int index) const noexcept { return index >= 1 && index <= 4 ? m_Arguments[index - 1] : 0; }
    const CPNS::Endpoint& GetEndpoint() const noexcept { return m_Endpoint; }
    const CPNS::UTF8String& GetText() const noexcept { return m_Text; }

private:
    std::uint16_t m_SignalCode = 0;
    // Zero-based storage for arguments numbered from 1: GetArgument (4) reads m_Arguments[3],
    // while 0 and 5 fall outside the range and give 0.
    std::uint16_t m_Arguments[4] = {};
    CPNS::Endpoint m_Endpoint;
    CPNS::UTF8String m_Text;
};

class CCPMessage_SM_ServiceDevice : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10002390;
    CCPMessage_SM_ServiceDevice() noexcept : CCPMessage_Generic (messageCode) {}
    explicit CCPMessage_SM_ServiceDevice (std::uint16_t serviceCode) noexcept : CCPMessage_Generic (messageCode), m_Service (serviceCode) {}

    std::uint32_t GetSize() const override { return 8; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    std::uint16_t GetServiceCode() const noexcept { return m_Service; }

private:
    std::uint16_t m_Service = 0;
};

// Binds a controller to an assignment under a name. All three are copied into the message, so the
// caller's objects may change afterwards.
class CCPMessage_SM_AssignController : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10002391;
    CCPMessage_SM_AssignController() noexcept : CCPMessage_Generic (messageCode) {}
    CCPMessage_SM_AssignController (const CPNS::ControllerID& controller, const CPCHAI::CControllerAssignment& assignment, const CPNS::UTF8String& name)
        : CCPMessage_Generic (messageCode), m_Controller (controller), m_Assignment (assignment), m_Name (name)
    {
    }

    // The controller and the assignment have fixed wire sizes, 6 and 12 bytes by their kWireSize;
    // the name makes the total vary.
    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    const CPNS::ControllerID& GetControllerID() const noexcept { return m_Controller; }
    const CPCHAI::CControllerAssignment& GetAssignment() const noexcept { return m_Assignment; }
    const CPNS::UTF8String& GetName() const noexcept { return m_Name; }

private:
    CPNS::ControllerID m_Controller;
    // Its kind and available values are 32-bit fields that travel as 16 bits, so values above
    // 0xFFFF do not survive the trip.
    CPCHAI::CControllerAssignment m_Assignment;
    CPNS::UTF8String m_Name;
};

class CCPMessage_SM_Learn : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10002392;
    CCPMessage_SM_Learn() noexcept : CCPMessage_Generic (messageCode) {}
    CCPMessage_SM_Learn (std::uint16_t learnCommand, const CPNS::ControllerID& controller) noexcept
        : CCPMessage_Generic (messageCode), m_Controller (controller), m_Command (learnCommand)
    {
    }

    // The 8 bytes of a message with one 16-bit field, plus the 6 of a ControllerID, make 14.
    std::uint32_t GetSize() const override { return 14; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    std::uint16_t GetCommand() const noexcept { return m_Command; }
    const CPNS::ControllerID& GetControllerID() const noexcept { return m_Controller; }

private:
    // Declared ahead of the command, so it is initialised first although the constructor takes it
    // second; keep the initialiser list in this order.
    CPNS::ControllerID m_Controller;
    std::uint16_t m_Command = 0;
};

class CCPMessage_SM_SmartConnectWire : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10002393;
    CCPMessage_SM_SmartConnectWire() noexcept : CCPMessage_Generic (messageCode) {}
    // Explicit, so a DeviceID passed by mistake is not silently wrapped in a message.
    explicit CCPMessage_SM_SmartConnectWire (const CPNS::DeviceID& device) noexcept : CCPMessage_Generic (messageCode), m_Device (device) {}

    // Constant, because a device id takes the same room whatever it holds.
    std::uint32_t GetSize() const override { return 16; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    const CPNS::DeviceID& GetDevice() const noexcept { return m_Device; }

private:
    CPNS::DeviceID m_Device;
};

} // namespace CPG
