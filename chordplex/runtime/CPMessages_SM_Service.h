/*
 * Declares the message classes and the function that registers them. A message to be sent is
 * filled by its constructor, and by SetData() or SetResult() where the class has one, then
 * measured with GetSize() and written with Serialize(). A received one starts from the default
 * constructor and is filled by Deserialize(). Plain messages build on a base of 6 bytes; the setup
 * data messages build on one of 18, which also carries a transaction id and a device. The sizes
 * given here must match what Serialize() writes, because the reading side requires them up front.
 */
#pragma once

// Service messages by which one device acts on another: remote destinations
// and changes, recording, setup data, signals, servicing, controller
// assignment, learn and smart-connect wiring.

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
// A declaration is enough, as the registry is only passed by reference.
class CMessageRegistry;

// Has to be called on a registry before that registry can make these messages from their codes.
void RegisterSMServiceMessages (CMessageRegistry& registry);

// All classes: any thread, no lock; a container owns them once added.

class CCPMessage_SM_Remote_Destination : public CCPMessage_Generic
{
public:
    // The low 16 bits repeat the class byte 0x23 and the number 0x51 used for registration, so a
    // change here needs the same change there.
    static constexpr std::uint32_t messageCode = 0x10002351;
    // Leaves the fields at their defaults, for an object that Deserialize() is to fill.
    CCPMessage_SM_Remote_Destination() noexcept : CCPMessage_Generic (messageCode) {}
    // The disabled flags travel in a byte of their own.
    CCPMessage_SM_Remote_Destination (std::uint16_t command, std::uint16_t port, const CPNS::Endpoint& first,
                                      const CPNS::Endpoint& second) noexcept
        : CCPMessage_Generic (messageCode), m_Command (command), m_Port (port), m_First (first), m_Second (second)
    {
    }
    // The base of 6, two 16-bit numbers, two endpoints of 12 and the flags byte: 6 + 4 + 24 + 1 =
    // 35.
    std::uint32_t GetSize() const override { return 35; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    std::uint16_t GetCommand() const noexcept { return m_Command; }
    std::uint16_t GetPort() const noexcept { return m_Port; }
    const CPNS::Endpoint& GetFirst() const noexcept { return m_First; }
    const CPNS::Endpoint& GetSecond() const noexcept { return m_Second; }

private:
    std::uint16_t m_Command = 0;
    std::uint16_t m_Port = 0;
    // The disabled member of each endpoint is gathered into the flags byte on writing and set from
    // it again on reading.
    CPNS::Endpoint m_First;
    CPNS::Endpoint m_Second;
};

// Carries two 32-bit numbers, a name and a flag. The flag follows the name, so its place on the
// wire depends on the name's length.
class CCPMessage_SM_Remote_GenericChange : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10002352;
    CCPMessage_SM_Remote_GenericChange() noexcept : CCPMessage_Generic (messageCode) {}
    CCPMessage_SM_Remote_GenericChange (const CPNS::UTF8String& name, std::uint8_t flag, std::uint32_t value,
                                        std::uint32_t groups)
        : CCPMessage_Generic (messageCode), m_Value (value), m_Groups (groups), m_Name (name), m_Flag (flag)
    {
    }
    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    std::uint32_t GetValue() const noexcept { return m_Value; }
    std::uint32_t GetCHAIGroups() const noexcept { return m_Groups; }
    const CPNS::UTF8String& GetName() const noexcept { return m_Name; }
    std::uint8_t GetFlag() const noexcept { return m_Flag; }

private:
    // Declared in wire order, apart from two zero bytes that go out ahead of the value.
    std::uint32_t m_Value = 0;
    std::uint32_t m_Groups = 0;
    CPNS::UTF8String m_Name;
    std::uint8_t m_Flag = 0;
};

// A single 16-bit command after the base, 6 + 2 = 8 bytes. CCPMessage_SM_ServiceDevice has the
// same layout, so only the code tells them apart.
class CCPMessage_SM_B_RecordingControl : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10002360;
    CCPMessage_SM_B_RecordingControl() noexcept : CCPMessage_Generic (messageCode) {}
    explicit CCPMessage_SM_B_RecordingControl (std::uint16_t command) noexcept
        : CCPMessage_Generic (messageCode), m_Command (command)
    {
    }
    std::uint32_t GetSize() const override { return 8; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    std::uint16_t GetCommand() const noexcept { return m_Command; }

private:
    std::uint16_t m_Command = 0;
};

// Like the B form with a 16-bit argument behind the command, which makes 10 bytes. The B form's 8
// bytes are too short to be read as this one.
class CCPMessage_SM_D_RecordingControl : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10002361;
    CCPMessage_SM_D_RecordingControl() noexcept : CCPMessage_Generic (messageCode) {}
    CCPMessage_SM_D_RecordingControl (std::uint16_t command, std::uint16_t argument) noexcept
        : CCPMessage_Generic (messageCode), m_Command (command), m_Argument (argument)
    {
    }
    std::uint32_t GetSize() const override { return 10; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    std::uint16_t GetCommand() const noexcept { return m_Command; }
    std::uint16_t GetArgument() const noexcept { return m_Argument; }

private:
    std::uint16_t m_Command = 0;
    std::uint16_t m_Argument = 0;
};

// Asks for setup data from an offset on. The reply brings a next offset and a last mark, so data
// longer than one block can be fetched in several rounds.
class CCPMessage_SM_D_CollectSetupDataRequest : public CCPMessage_Generic_Reply_Request
{
public:
    // Request and reply both end in 0x2370. The byte above tells them apart: 0x04 in a request and
    // 0x02 in a reply, as in the restore pair.
    static constexpr std::uint32_t messageCode = 0x10042370;
    // Starts with transaction 0 and a default device, which stand until the base part is read.
    CCPMessage_SM_D_CollectSetupDataRequest() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_D_CollectSetupDataRequest (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                             std::uint16_t kind, std::uint32_t reference, std::uint32_t offset,
                                             std::uint16_t longest) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_Kind (kind), m_Reference (reference),
          m_Offset (offset), m_Longest (longest)
    {
    }
    // The base of 18 plus 2 + 4 + 4 + 2 for the fields below.
    std::uint32_t GetSize() const override { return 30; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    std::uint16_t GetKind() const noexcept { return m_Kind; }
    std::uint32_t GetReference() const noexcept { return m_Reference; }
    std::uint32_t GetOffset() const noexcept { return m_Offset; }
    std::uint16_t GetLongestBlock() const noexcept { return m_Longest; }

private:
    // 16 bits here but 8 in the reply, so only a kind up to 255 can be equal in both.
    std::uint16_t m_Kind = 0;
    std::uint32_t m_Reference = 0;
    std::uint32_t m_Offset = 0;
    // Only carried along: neither message class compares a block with it, so keeping to it is up
    // to the code that answers.
    std::uint16_t m_Longest = 0;
};

// Filled in two steps. The constructor takes what identifies the exchange; SetData() adds the
// rest, because copying the block can fail and it has a result to say so.
class CCPMessage_SM_D_CollectSetupDataReply : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x10022370;
    CCPMessage_SM_D_CollectSetupDataReply() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_D_CollectSetupDataReply (std::uint16_t transactionId, const CPNS::DeviceID& device) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device)
    {
    }
    // Grows with the block, so it has to be asked after SetData(): 100 bytes of data give 132.
    std::uint32_t GetSize() const override { return 32u + (std::uint32_t)m_Data.size(); }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    // False when memory runs out.
    bool SetData (std::uint8_t status, std::uint8_t format, std::uint8_t kind, std::uint32_t reference,
                  std::uint32_t nextOffset, std::uint16_t length, bool lastBlock, const std::uint8_t* bytes);
    std::uint8_t GetStatus() const noexcept { return m_Status; }
    std::uint8_t GetFormat() const noexcept { return m_Format; }
    std::uint8_t GetKind() const noexcept { return m_Kind; }
    bool IsLastBlock() const noexcept { return m_Last != 0; }
    std::uint32_t GetReference() const noexcept { return m_Reference; }
    std::uint32_t GetNextOffset() const noexcept { return m_NextOffset; }
    const std::vector<std::uint8_t>& GetData() const noexcept { return m_Data; }

private:
    // A reply sent without SetData() carries 1 here, whereas the status of
    // CCPMessage_SM_D_RestoreSetupDataReply starts at 0.
    std::uint8_t m_Status = 1;
    std::uint8_t m_Format = 0;
    std::uint8_t m_Kind = 0;
    // Kept as the byte from the wire. SetData() stores 0 or 1, but a received value may be any, so
    // IsLastBlock() takes everything except 0 as true.
    std::uint8_t m_Last = 0;
    std::uint32_t m_Reference = 0;
    std::uint32_t m_NextOffset = 0;
    // Owned by the message: both SetData() and Deserialize() copy into it, so the source bytes may
    // go away afterwards.
    std::vector<std::uint8_t> m_Data;
};

// Sends one block of setup data back to a device. Its offset says where the block belongs, and the
// reply carries a reference and an offset too, so an answer can be matched to its block.
class CCPMessage_SM_D_RestoreSetupDataRequest : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x10042371;
    // Inclusive, so the longest request is 30 + 1024 = 1054 bytes. The collect reply has no such
    // limit and is bound only by its 16-bit length.
    static constexpr std::uint16_t maxBlock = 1024;
    CCPMessage_SM_D_RestoreSetupDataRequest() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_D_RestoreSetupDataRequest (std::uint16_t transactionId, const CPNS::DeviceID& device) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device)
    {
    }
    // 30 is the base of 18 and 12 bytes of fields; an empty block is allowed and gives just that.
    std::uint32_t GetSize() const override { return 30u + (std::uint32_t)m_Data.size(); }
    bool Serialize (CWireWriter& writer) const override;
    // A block above 1024 bytes is refused like a short one.
    bool Deserialize (CWireReader& reader) override;
    // False for more than 1024 bytes (the request then holds no block) or when memory runs out.
    bool SetData (std::uint8_t kind, std::uint32_t reference, std::uint32_t offset, std::uint16_t length,
                  bool lastBlock, const std::uint8_t* bytes);
    std::uint8_t GetKind() const noexcept { return m_Kind; }
    bool IsLastBlock() const noexcept { return m_Last != 0; }
    std::uint32_t GetReference() const noexcept { return m_Reference; }
    std::uint32_t GetOffset() const noexcept { return m_Offset; }
    const std::vector<std::uint8_t>& GetData() const noexcept { return m_Data; }

private:
    std::uint32_t m_Reference = 0;
    std::uint32_t m_Offset = 0;
    std::uint8_t m_Kind = 0;
    std::uint8_t m_Last = 0;
    std::vector<std::uint8_t> m_Data;
};

// Answers a restore request with a status and no data, so its size is fixed and filling it cannot
// fail.
class CCPMessage_SM_D_RestoreSetupDataReply : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x10022371;
    CCPMessage_SM_D_RestoreSetupDataReply() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_D_RestoreSetupDataReply (std::uint16_t transactionId, const CPNS::DeviceID& device) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device)
    {
    }
    // The base of 18, two zero bytes, two 32-bit numbers and the status: 18 + 2 + 8 + 1 = 29.
    std::uint32_t GetSize() const override { return 29; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    // Sets all three together, so a status is not left beside the reference or offset of an
    // earlier block.
    void SetResult (std::uint8_t status, std::uint32_t reference, std::uint32_t offset) noexcept
    {
        m_Status = status;
        m_Reference = reference;
        m_Offset = offset;
    }
    std::uint8_t GetStatus() const noexcept { return m_Status; }
    std::uint32_t GetReference() const noexcept { return m_Reference; }
    std::uint32_t GetOffset() const noexcept { return m_Offset; }

private:
    std::uint32_t m_Reference = 0;
    std::uint32_t m_Offset = 0;
    std::uint8_t m_Status = 0;
};

// One class for two codes. The form is chosen at construction and shows in the code alone, not in
// the fields.
class CCPMessage_SM_Signal : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t addressedCode = 0x10002380;
    static constexpr std::uint32_t broadcastCode = 0x10002381;
    // Starts with the addressed code, also when the object is made for the broadcast number.
    CCPMessage_SM_Signal() noexcept : CCPMessage_Generic (addressedCode) {}
    // `addressed` does no more than pick the code. The endpoint is stored and written in either
    // case, so both forms have the same size.
    CCPMessage_SM_Signal (bool addressed, std::uint16_t signal, std::uint16_t a1, std::uint16_t a2, std::uint16_t a3,
                          std::uint16_t a4, const CPNS::UTF8String& text, const CPNS::Endpoint& endpoint)
        : CCPMessage_Generic (addressed ? addressedCode : broadcastCode),
          m_Signal (signal), m_Arguments{a1, a2, a3, a4}, m_Endpoint (endpoint), m_Text (text)
    {
    }
    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    std::uint16_t GetSignal() const noexcept { return m_Signal; }
    // Arguments 1 to 4.
    std::uint16_t GetArgument (int n) const noexcept { return n >= 1 && n <= 4 ? m_Arguments[n - 1] : 0; }
    const CPNS::Endpoint& GetEndpoint() const noexcept { return m_Endpoint; }
    const CPNS::UTF8String& GetText() const noexcept { return m_Text; }

private:
    std::uint16_t m_Signal = 0;
    // Always four on the wire, with no count. GetArgument (1) reads element 0 and GetArgument (4)
    // element 3; a number outside that range gives 0 and does not touch the array.
    std::uint16_t m_Arguments[4] = {};
    CPNS::Endpoint m_Endpoint;
    CPNS::UTF8String m_Text;
};

// Carries one 16-bit service number, passed on as it is; no value is refused here.
class CCPMessage_SM_ServiceDevice : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10002390;
    CCPMessage_SM_ServiceDevice() noexcept : CCPMessage_Generic (messageCode) {}
    explicit CCPMessage_SM_ServiceDevice (std::uint16_t service) noexcept
        : CCPMessage_Generic (messageCode), m_Service (service)
    {
    }
    std::uint32_t GetSize() const override { return 8; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    std::uint16_t GetService() const noexcept { return m_Service; }

private:
    std::uint16_t m_Service = 0;
};

// The fixed parts come first and the name last, so the controller and the assignment keep their
// places whatever the name's length.
class CCPMessage_SM_AssignController : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10002391;
    CCPMessage_SM_AssignController() noexcept : CCPMessage_Generic (messageCode) {}
    CCPMessage_SM_AssignController (const CPNS::ControllerID& controller,
                                    const CPCHAI::CControllerAssignment& assignment, const CPNS::UTF8String& name)
        : CCPMessage_Generic (messageCode), m_Controller (controller), m_Assignment (assignment), m_Name (name)
    {
    }
    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    const CPNS::ControllerID& GetController() const noexcept { return m_Controller; }
    const CPCHAI::CControllerAssignment& GetAssignment() const noexcept { return m_Assignment; }
    const CPNS::UTF8String& GetName() const noexcept { return m_Name; }

private:
    CPNS::ControllerID m_Controller;
    CPCHAI::CControllerAssignment m_Assignment;
    CPNS::UTF8String m_Name;
};

// Names a controller and a command for it. The members follow the wire order, the constructor's
// arguments do not.
class CCPMessage_SM_Learn : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10002392;
    CCPMessage_SM_Learn() noexcept : CCPMessage_Generic (messageCode) {}
    CCPMessage_SM_Learn (std::uint16_t command, const CPNS::ControllerID& controller) noexcept
        : CCPMessage_Generic (messageCode), m_Controller (controller), m_Command (command)
    {
    }
    // The base of 6, a controller of 6 and the command of 2.
    std::uint32_t GetSize() const override { return 14; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    const CPNS::ControllerID& GetController() const noexcept { return m_Controller; }
    std::uint16_t GetCommand() const noexcept { return m_Command; }

private:
    CPNS::ControllerID m_Controller;
    std::uint16_t m_Command = 0;
};

// Carries nothing but a device id of 10 bytes, which with the base of 6 makes 16.
class CCPMessage_SM_SmartConnectWire : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10002393;
    CCPMessage_SM_SmartConnectWire() noexcept : CCPMessage_Generic (messageCode) {}
    explicit CCPMessage_SM_SmartConnectWire (const CPNS::DeviceID& device) noexcept
        : CCPMessage_Generic (messageCode), m_Device (device)
    {
    }
    std::uint32_t GetSize() const override { return 16; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    const CPNS::DeviceID& GetDeviceId() const noexcept { return m_Device; }

private:
    CPNS::DeviceID m_Device;
};

} // namespace CPG
