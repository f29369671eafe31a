#pragma once

#include "chordplex/core/BaseTaskProcess.h"
#include "chordplex/runtime/ControllerID.h"
#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/SectionID.h"
#include "chordplex/runtime/UTF8String.h"

#include <initializer_list>

namespace CPG
{
class CCPMessage_SM_GetDeviceInfoRequest;
class CCPMessage_SM_GetDeviceInfoReply;
} // namespace CPG

namespace CPNS
{
class Value;
}

namespace CPCHAI
{

// A device-information request served by a local device. Ports, names and
// destinations are answered at once; properties, parameters, controllers and
// lists are handed to the device, which answers through the Reply operations
// now or later. A kind nobody answers gets a reply without an item at once.
// CHAI thread or API lock held throughout.
class CTaskProcessSMGetDeviceInfo : public CBaseTaskProcess
{
public:
    static constexpr std::uint16_t kType = 0x3101;
    enum ReplyResult : std::uint32_t
    {
        kSent = 0,
        kItemDidNotFit = 8, // sent with the items before it
        kOtherKind = 10     // nothing sent, the task still waits
    };

    // The task while it waits for its answer, else null.
    static CTaskProcessSMGetDeviceInfo* Create (CBaseLocalDevice& device, const CPNS::DeviceID& requester,
                                                const CPG::CCPMessage_SM_GetDeviceInfoRequest& request);

    std::uint16_t GetInfoKind() const noexcept { return m_Kind; }

    // Deferred answers; each returns a ReplyResult.
    std::uint32_t ReplyPropertyText (std::uint16_t id, const CPNS::UTF8String& text);
    std::uint32_t ReplyPropertyData (std::uint16_t id, std::uint64_t data);
    std::uint32_t ReplyModifierParameter (const CPNS::SectionID& section, const CPNS::ParameterID& parameter,
                                          const CPNS::UTF8String& name, std::uint16_t v1, std::uint16_t v2,
                                          const CPNS::UTF8String& t2, const CPNS::UTF8String& t3,
                                          const CPNS::UTF8String& t4, std::uint16_t v3, std::uint16_t v4,
                                          std::uint16_t v5, std::uint16_t v6);
    std::uint32_t ReplySelectorParameter (const CPNS::SectionID& section, const CPNS::ParameterID& parameter,
                                          const CPNS::UTF8String& name, std::uint16_t v1, std::uint16_t v2,
                                          std::uint16_t v6, std::uint16_t v3, std::uint16_t v4, std::uint16_t v5);
    std::uint32_t ReplyTextParameter (const CPNS::SectionID& section, const CPNS::ParameterID& parameter,
                                      const CPNS::UTF8String& name, std::uint16_t v1, std::uint16_t v2,
                                      std::uint16_t v3, std::uint16_t v4);
    std::uint32_t ReplyParameterList (const CPNS::Value& v1, const CPNS::Value& v2, const CPNS::Value& v3);
    std::uint32_t ReplyControllerInfo (const CPNS::SectionID& section, const CPNS::ControllerID& controller,
                                       const CPNS::UTF8String& name, std::uint16_t v1, std::uint16_t v2,
                                       std::uint16_t v3, std::uint16_t v4, std::uint16_t v5, std::uint16_t v6);
    // The array kinds send on the last item, or on the first that does not fit.
    std::uint32_t ReplySelectorItem (std::uint16_t value, const CPNS::UTF8String& text, bool last);
    std::uint32_t ReplyIndexListItem (const CPNS::UTF8String& text, bool last);

protected:
    // Sends what the reply holds.
    void OnTaskCancel (bool notify) override;

private:
    CTaskProcessSMGetDeviceInfo (CBaseLocalDevice& device, const CPNS::DeviceID& requester,
                                 const CPG::CCPMessage_SM_GetDeviceInfoRequest& request) noexcept;
    void AnswerAtOnce (const CPG::CCPMessage_SM_GetDeviceInfoRequest& request);
    // Whether the device took the request (it answered, or will).
    bool HandToDevice (const CPG::CCPMessage_SM_GetDeviceInfoRequest& request);
    bool Accepts (std::initializer_list<std::uint16_t> kinds) const noexcept;
    std::uint32_t SendItem();
    // Fills the item and sends it when the task serves one of the kinds.
    template <typename Fill> std::uint32_t Answer (std::initializer_list<std::uint16_t> kinds, Fill&& fill);
    std::uint32_t AppendArrayItem (bool appended, bool last);

    CPG::CCPMessage_SM_GetDeviceInfoReply* m_Item = nullptr;
    std::uint16_t m_Kind;
    // The list and first index of the list kinds.
    std::uint16_t m_List = 0;
    std::uint16_t m_FirstIndex = 0;
    bool m_ArrayBegun = false;
    CPNS::ParameterID m_Parameter;
};

} // namespace CPCHAI
