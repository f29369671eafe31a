#pragma once

#include "chordplex/core/TaskGetDeviceInfo.h"

#include <cstdint>

namespace CPNS
{
class IListID;
class IRemoteDevice_ControllerInfoNotificationHandler;
class IRemoteDevice_IndexListNotificationHandler;
class IRemoteDevice_ParameterInfoNotificationHandler;
class IRemoteDevice_ParameterListNotificationHandler;
class IRemoteDevice_SelectorItemsNotificationHandler;
} // namespace CPNS

namespace CPCHAI
{

// What a remote device says of its parameters, controllers and value lists: a parameter or controller
// description found by a lookup mode (1 first, 2 next, 3 previous, 4 last, 5 the one named), a parameter's
// values, selector items or index-list texts, one or an array of them. Each factory sets one handler;
// null for a mode outside 1..5. CHAI thread or API lock held.
class CTaskDeviceInfoGetPerfMsgInfo : public CPG::CTaskGetDeviceInfo
{
public:
    static constexpr std::uint16_t kType = 0x2003;
    static constexpr std::uint32_t kModifierWord = 0x187E0F18;
    static constexpr std::uint32_t kSelectorWord = 0x187E0119;
    static constexpr std::uint32_t kTextWord = 0x181E011A;
    static constexpr std::uint32_t kControllerWord = 0x307E0120;
    static constexpr std::uint32_t kParameterListWord = 0xF00001E;
    static constexpr std::uint32_t kListItemWord = 0xE011F;
    static constexpr std::uint32_t kIndexedTextsWord = 0xC0060022;
    static constexpr std::uint32_t kTextItemWord = 0x60121;
    static constexpr std::uint32_t kTextsWord = 0x80060023;

    static CTaskDeviceInfoGetPerfMsgInfo*
    CreateParameterInfo (CRemoteDevice& device, std::uint32_t mode, const CPNS::SectionID& section, std::uint16_t value,
                         const CPNS::ParameterID& parameter,
                         CPNS::IRemoteDevice_ParameterInfoNotificationHandler* handler, void* userPointer);
    static CTaskDeviceInfoGetPerfMsgInfo*
    CreateControllerInfo (CRemoteDevice& device, std::uint32_t mode, const CPNS::SectionID& section,
                          std::uint16_t value, const CPNS::ControllerID& controller,
                          CPNS::IRemoteDevice_ControllerInfoNotificationHandler* handler, void* userPointer);
    static CTaskDeviceInfoGetPerfMsgInfo*
    CreateParameterList (CRemoteDevice& device, const CPNS::ParameterID& parameter, std::uint16_t first,
                         std::uint16_t second, CPNS::IRemoteDevice_ParameterListNotificationHandler* handler,
                         void* userPointer);
    // all: every item from the first index in one reply, else the one item.
    static CTaskDeviceInfoGetPerfMsgInfo*
    CreateSelectorItems (CRemoteDevice& device, std::uint16_t list, std::uint16_t first, bool all,
                         CPNS::IRemoteDevice_SelectorItemsNotificationHandler* handler, void* userPointer);
    static CTaskDeviceInfoGetPerfMsgInfo*
    CreateIndexListTexts (CRemoteDevice& device, std::uint16_t list, std::uint16_t first, bool all,
                          CPNS::IRemoteDevice_IndexListNotificationHandler* handler, void* userPointer);

protected:
    bool OnGetDeviceInfoReply (const CPG::CCPMessage_SM_GetDeviceInfoReply* reply) override;
    void OnTaskCancel (bool notify) override;

private:
    // Exactly one is set.
    struct Handlers
    {
        CPNS::IRemoteDevice_ParameterInfoNotificationHandler* parameterInfo = nullptr;
        CPNS::IRemoteDevice_ControllerInfoNotificationHandler* controller = nullptr;
        CPNS::IRemoteDevice_ParameterListNotificationHandler* parameterList = nullptr;
        CPNS::IRemoteDevice_SelectorItemsNotificationHandler* selectorItems = nullptr;
        CPNS::IRemoteDevice_IndexListNotificationHandler* indexList = nullptr;
    };

    CTaskDeviceInfoGetPerfMsgInfo (CRemoteDevice& device, const Request& request) noexcept;
    // Null for a request without a kind (a lookup mode outside 1..5).
    static CTaskDeviceInfoGetPerfMsgInfo* Make (CRemoteDevice& device, const Request& request, const Handlers& handlers,
                                                void* userPointer);
    // Each item of an array reply, status 2 and 3 on the last.
    template <typename F> void ForEachItem (std::size_t count, F&& tell);
    // The reply, or null for the failure of each kind of question.
    void TellParameterInfo (const CPG::CCPMessage_SM_GetDeviceInfoReply* reply);
    void TellController (const CPG::CCPMessage_SM_GetDeviceInfoReply* reply);
    void TellParameterList (const CPG::CCPMessage_SM_GetDeviceInfoReply* reply);
    void TellSelectorItems (const CPG::CCPMessage_SM_GetDeviceInfoReply* reply);
    void TellIndexListTexts (const CPG::CCPMessage_SM_GetDeviceInfoReply* reply);
    // The reference of the device's list; held for one call. Null for list number 0.
    CPNS::IListID* List (std::uint16_t kind, std::uint16_t number);
    void Forget() noexcept { m_Handlers = {}; }
    template <typename F> void Call (F&& f);

    CRemoteDevice& m_Device;
    Handlers m_Handlers;
};

} // namespace CPCHAI
