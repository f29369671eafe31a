#pragma once

#include "chordplex/core/CHAIObject.h"
#include "chordplex/core/DestinationDeviceTable.h"
#include "chordplex/core/DeviceInfoSearch.h"
#include "chordplex/core/DeviceKindFactory.h"
#include "chordplex/core/HandlerCollection.h"
#include "chordplex/core/IBaseLocalDevice.h"
#include "chordplex/core/InputCollection.h"
#include "chordplex/core/InternalSnapshotData.h"
#include "chordplex/core/OutputCollection.h"
#include "chordplex/core/PipeCollection.h"
#include "chordplex/core/PortWalk.h"
#include "chordplex/core/SectionNameCollection.h"
#include "chordplex/core/SmartConnect.h"
#include "chordplex/core/WatchList.h"
#include "chordplex/runtime/DeclarationWords.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/Enums.h"
#include "chordplex/runtime/PList.h"
#include "chordplex/runtime/UTF8String.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace CPG
{
class CCPMessage_Generic;
}

namespace CPNS
{
class IBaseLocalDevice_NotificationHandler;
class IBaseLocalDevice_SignalNotificationHandler;
class IBaseLocalDevice_SnapshotDataHandler;
class IController;
class IInput;
class IOutput;
} // namespace CPNS

namespace CPCHAI
{

class CAppInternalControlMessage;
class CBaseAppMessage;
class CController;
class CDeviceManager;
class CIndexList;
class CSelectorItemList;
class CTaskProcessSMGetDeviceInfo;

// What every device the CHAI hosts shares: its identity, capability words,
// names, sub-devices, properties, section names and declaration on the
// network. The device kinds derive from it. Stack operations run on the CHAI
// thread or a caller holding the API lock.
class CBaseLocalDevice : public CCHAIObject,
                         public virtual CPNS::IBaseLocalDevice,
                         public CPG::CPListLinks<CBaseLocalDevice>
{
public:
    enum DeclarationState : std::uint32_t
    {
        kUndeclared = 0,
        kDeclaring = 1,
        kDeclared = 2
    };
    enum CapabilityBit : std::uint32_t
    {
        kCapabilityBit0 = CPNS::Enums::DC_Bit0,
        kHasPluggedPort = CPNS::Enums::DC_HasPluggedPort,
        kHasSubDevices = CPNS::Enums::DC_HasSubDevices,
        kHasOutputs = CPNS::Enums::DC_HasOutputs,
        kMidiToNetwork = CPNS::Enums::DC_MIDIToNetwork,
        kNetworkToMidi = CPNS::Enums::DC_NetworkToMIDI,
        kCHAIBrand = CPNS::Enums::DC_CHAIDevice,
        kServesOwnSetupData = CPNS::Enums::DC_SnapshotDataHandler,
        kMergedFromMarkedSubDevice = CPNS::Enums::DC_MIDIToNetwork | CPNS::Enums::DC_NetworkToMIDI |
                                     CPNS::Enums::DC_SharedDisplay | CPNS::Enums::DC_VirtualMIDILink,
        kPortLeftOut = CPNS::Enums::IOC_Hidden,
        kPortPlugged = CPNS::Enums::IOC_Plugged
    };
    static constexpr std::uint32_t kExtendedDuplicateChangeable = CPNS::Enums::EDC_DuplicateChangeable;
    static constexpr std::uint32_t kResultBadProperty = 37;
    static constexpr std::uint32_t kResultWrongKind = 17;
    static constexpr std::uint32_t kResultNoMemory = 22;
    static constexpr std::uint32_t kResultNoRoutingBit = 20;
    static constexpr std::uint16_t kProbeInfoKind = 0x0101;
    // Service-device codes: the probes of reachable and of waiting destination
    // devices, and their answers.
    static constexpr std::uint16_t kServiceAskReachable = 1;
    static constexpr std::uint16_t kServiceAskWaiting = 2;
    static constexpr std::uint16_t kServicePresent = 3;
    static constexpr std::uint16_t kServiceNotASource = 4;

    CBaseLocalDevice (std::uint16_t objectType, CDeviceManager& manager);
    ~CBaseLocalDevice() override;

    // Stores the identity and capabilities and registers the device in the
    // CHAI's handle registry; false when that fails.
    bool Init (std::uint16_t model, std::uint32_t duplicateNumber, std::uint16_t module, std::uint32_t duplicateMode,
               std::uint32_t capabilities, std::uint32_t extendedCapabilities, const char* name);

    // IBaseLocalDevice, in its order. Each kind gives its own view.
    CPNS::ILocalDevice* ToLocalDevice() override { return nullptr; }
    CPNS::IMIDI2CPLocalDevice* ToMIDI2CPLocalDevice() override { return nullptr; }
    CPNS::ICP2MIDILocalDevice* ToCP2MIDILocalDevice() override { return nullptr; }
    CPNS::IHybridMIDILocalDevice* ToHybridMIDILocalDevice() override { return nullptr; }
    CPNS::IVMIDILinkInLocalDevice* ToVMIDILinkInLocalDevice() override { return nullptr; }
    CPNS::IVMIDILinkOutLocalDevice* ToVMIDILinkOutLocalDevice() override { return nullptr; }
    CPNS::IVMIDILinkHybridLocalDevice* ToVMIDILinkHybridLocalDevice() override { return nullptr; }
    CPNS::ISharedDisplayLocalDevice* ToSharedDisplayLocalDevice() override { return nullptr; }
    CPNS::ISharedDisplayClientLocalDevice* ToSharedDisplayClientLocalDevice() override { return nullptr; }
    CPNS::ICHAI* GetCHAI() override;
    void SetPeriodicPortWork (bool enabled) override;
    void SetSectionName (const CPNS::SectionID& section, const CPNS::UTF8String& name) override;
    CPNS::UTF8String GetSectionName (const CPNS::SectionID& section) override;
    void SetConsumptionHold (bool hold) override;
    CPNS::ILocalDevice* AddSubDevice (std::uint16_t module, std::uint8_t capabilities,
                                      std::uint32_t extendedCapabilities, const char* name) override;
    CPNS::IMIDI2CPLocalDevice* AddMIDI2CPSubDevice (std::uint16_t module, std::uint8_t capabilities,
                                                    std::uint32_t extendedCapabilities, const char* name) override;
    CPNS::ICP2MIDILocalDevice* AddCP2MIDISubDevice (std::uint16_t module, std::uint8_t capabilities,
                                                    std::uint32_t extendedCapabilities, const char* name) override;
    CPNS::IHybridMIDILocalDevice* AddHybridMIDISubDevice (std::uint16_t module, std::uint8_t capabilities,
                                                          std::uint32_t extendedCapabilities,
                                                          const char* name) override;
    CPNS::IVMIDILinkOutLocalDevice* AddVMIDILinkOutSubDevice (std::uint16_t module, const char* name) override;
    CPNS::IVMIDILinkInLocalDevice* AddVMIDILinkInSubDevice (std::uint16_t module, const char* name) override;
    CPNS::IVMIDILinkHybridLocalDevice* AddVMIDILinkHybridSubDevice (std::uint16_t module, const char* name) override;
    CPNS::ISharedDisplayLocalDevice* AddSharedDisplaySubDevice (std::uint16_t module, std::uint8_t capabilities,
                                                                std::uint32_t extendedCapabilities,
                                                                const char* name) override;
    CPNS::ISharedDisplayClientLocalDevice* AddSharedDisplayClientSubDevice (std::uint16_t module,
                                                                            std::uint8_t capabilities,
                                                                            std::uint32_t extendedCapabilities,
                                                                            const char* name) override;
    CPNS::IBaseLocalDevice* GetFirstSubDevice() override;
    CPNS::IBaseLocalDevice* GetNextSiblingDevice() override;
    CPNS::IBaseLocalDevice* GetParentDevice() override;
    std::uint32_t GetDeviceCapabilities() override;
    std::uint32_t GetOutputCapabilities() override;
    std::uint32_t GetInputCapabilities() override;
    std::uint32_t GetOwnDeviceCapabilities() override;
    std::uint32_t GetOwnOutputCapabilities() override;
    std::uint32_t GetOwnInputCapabilities() override;
    std::uint32_t GetExtendedDeviceCapabilities() override;
    void RegisterNotificationHandler (CPNS::IBaseLocalDevice_NotificationHandler* handler) override;
    void UnregisterNotificationHandler (CPNS::IBaseLocalDevice_NotificationHandler* handler) override;
    void SetSnapshotDataHandler (CPNS::IBaseLocalDevice_SnapshotDataHandler* handler) override;
    void SetSmartConnectWireHandler (CPNS::IBaseLocalDevice_SmartConnectWireHandler* handler) override;
    void SetSmartConnectHandler (CPNS::IBaseLocalDevice_SmartConnectHandler* handler) override;
    CPNS::DeviceID GetDeviceID() override { return m_Identity; }
    std::uint32_t SetExtendedDevCaps (std::uint32_t capabilities) override;
    std::uint32_t GetExtendedDevCaps() override { return m_ExtendedCapabilities; }
    CPNS::DeviceID GetParentDeviceID() override;
    bool IsSelfOrAncestor (CPNS::IBaseLocalDevice* device) override;
    CPNS::UTF8String GetBrandName() override;
    CPNS::UTF8String GetName() override;
    void SetDisplayName (const CPNS::UTF8String& name) override;
    CPNS::UTF8String GetDisplayName() override;
    CPNS::UTF8String GetFullName (std::uint32_t kind) override;
    CPNS::UTF8String GetPathName() override;
    CPNS::Enums::DuplicateModes GetDuplicateMode() override { return m_DuplicateMode; }
    // API lock held.
    void SetDuplicateMode (CPNS::Enums::DuplicateModes mode) noexcept { m_DuplicateMode = mode; }
    void SetCapabilityBit0 (bool set) override;
    std::uint32_t AddTextProperty (std::uint16_t id, const CPNS::UTF8String& text) override;
    std::uint32_t AddDataProperty (std::uint16_t id, const void* data) override;
    CPNS::IOutput* AddOutput (std::uint32_t capabilities, const char* name, const CPNS::SectionID& section) override;
    void RemoveAllOutputs() override;
    std::uint16_t GetOutputCount() override;
    CPNS::IOutput* GetFirstOutput() override;
    CPNS::IOutput* GetLastOutput() override;
    CPNS::IOutput* GetPreviousOutput (std::uint16_t number) override;
    CPNS::IOutput* GetNextOutput (std::uint16_t number) override;
    CPNS::IOutput* FindOutput (std::uint16_t number) override;
    std::uint32_t FlushOutputs() override;
    CPNS::IInput* AddInput (std::uint32_t capabilities, const char* name, const CPNS::SectionID& section) override;
    void RemoveAllInputs() override;
    std::uint16_t GetInputCount() override;
    CPNS::IInput* GetFirstInput() override;
    CPNS::IInput* GetLastInput() override;
    CPNS::IInput* GetPreviousInput (std::uint16_t number) override;
    CPNS::IInput* GetNextInput (std::uint16_t number) override;
    CPNS::IInput* FindInput (std::uint16_t number) override;
    CPNS::IController* AddOutputWithController (std::uint32_t capabilities, const char* name,
                                                const CPNS::SectionID& section, std::uint32_t kind,
                                                std::uint32_t defaultKind, std::uint16_t defaultNumber,
                                                std::uint16_t userValue) override;
    void ResetAllControllers() override;
    void StopLearn() override;
    bool IsLearning() override;
    CPNS::IPipe* AddPipe (bool synapse) override;
    void RemoveAllPipes() override;
    std::uint16_t GetPipeCount() override;
    CPNS::IPipe* GetFirstPipe() override;
    CPNS::IPipe* GetNextPipe (std::uint16_t number) override;
    CPNS::IPipe* FindPipe (std::uint16_t number) override;
    void RegisterSignalNotificationHandler (CPNS::IBaseLocalDevice_SignalNotificationHandler* handler) override;
    void UnregisterSignalNotificationHandler (CPNS::IBaseLocalDevice_SignalNotificationHandler* handler) override;
    std::uint32_t SendSignal (const CPNS::DeviceID& target, std::uint16_t code, std::uint16_t v1, std::uint16_t v2,
                              std::uint16_t v3, std::uint16_t v4, const CPNS::UTF8String& text,
                              const CPNS::Endpoint& endpoint) override;
    std::uint32_t BroadcastSignal (std::uint16_t code, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                                   std::uint16_t v4, const CPNS::UTF8String& text,
                                   const CPNS::Endpoint& endpoint) override;
    void SetSmartConnectKeepAlive (std::uint8_t keepAlive) override;
    std::uint32_t SmartConnectStart (const CPNS::DeviceID& peer, std::uint16_t count, const CPNS::SectionID* sections,
                                     std::uint16_t& exchange) override;
    std::uint32_t SmartConnectRequestEndpoint (std::uint16_t exchange, const CPNS::SectionID& section,
                                               std::uint32_t value) override;
    std::uint32_t SmartConnectRequestParameter (std::uint16_t exchange, const CPNS::SectionID& section,
                                                const CPNS::ControllerID& controller, std::uint16_t v1,
                                                std::uint16_t v2, std::uint16_t v3, std::uint16_t v4) override;
    std::uint32_t SmartConnectSendSectionNotice (std::uint16_t exchange, const CPNS::SectionID& section) override;
    std::uint32_t SmartConnectSendSectionValue (std::uint16_t exchange, const CPNS::SectionID& section,
                                                std::uint16_t value) override;
    std::uint32_t SmartConnectReplyEndpoint (std::uint16_t exchange, const CPNS::SectionID& section,
                                             const CPNS::Endpoint& endpoint) override;
    std::uint32_t SmartConnectReplyParameter (std::uint16_t exchange, const CPNS::SectionID& section,
                                              const CPNS::Endpoint& endpoint, const CPNS::ParameterID& parameter,
                                              std::uint16_t w1, std::uint16_t w2, std::uint16_t w3,
                                              const CPNS::UTF8String& text, std::uint16_t value) override;
    std::uint32_t SmartConnectEnd (std::uint16_t exchange, std::uint16_t reason) override;
    // Takes the lock, which the CHAI thread holds while the outputs change.
    std::uint32_t GetInternalSnapshotDataSize() override;
    std::uint32_t ReplyCollectSnapshotData (std::uint16_t transactionId, std::uint8_t blockFormat,
                                            std::uint32_t nextOffset, std::uint16_t length, bool lastBlock,
                                            const std::uint8_t* bytes) override;
    std::uint32_t ReplyRestoreSnapshotData (std::uint16_t transactionId, std::uint8_t status,
                                            std::uint32_t offset) override;
    std::uint32_t ReplyToRequest (std::uint16_t transactionId) override;

    // The stack's own operations.
    const CPNS::DeviceID& GetIdentity() const noexcept { return m_Identity; }
    bool IsRoot() const noexcept { return m_Identity.moduleID == 0; }
    CBaseLocalDevice* GetParent() const noexcept { return m_Parent; }
    CBaseLocalDevice* GetRoot() const noexcept { return m_Root; }
    void SetParent (CBaseLocalDevice* parent) noexcept;
    const std::vector<CBaseLocalDevice*>& GetSubDevices() const noexcept { return m_SubDevices; }
    void AppendSubDevice (CBaseLocalDevice* device);
    void RemoveSubDevice (CBaseLocalDevice* device) noexcept;
    std::uint32_t GetDeclarationState() const noexcept { return m_DeclarationState; }
    const CPNS::UTF8String& GetNameText() const noexcept { return m_Name; }
    // The eight words a declaration carries, groups last.
    CPG::CDeclarationWords GetDeclarationWords() const;
    void NotifyHandlers (std::uint32_t code);
    // A signal the device does not answer itself, to its signal handlers.
    void NotifySignalHandlers (std::uint16_t code, const std::uint16_t (&arguments)[4], const CPNS::UTF8String& text,
                               const CPNS::Endpoint& endpoint, const CPNS::DeviceID& sender);
    void UpdateCapabilities();
    void ChangeDuplicateNumber (std::uint32_t number) noexcept { m_Identity.dupNumber = number; }
    void ClearCollections();
    // A value list of this CHAI changed: each of this device's inputs is told.
    void IndexListChanged (CIndexList& list);
    void SelectorItemListChanged (CSelectorItemList& list, std::uint16_t size);

    // Declaration on the network.
    void DeclareRoot();
    void MarkDeclared (bool identityChanged);
    void SendDeclaration (bool identityChanged);
    void SendModification();
    void SetDeclarationState (std::uint32_t state, std::uint32_t code);
    void ProcessChange();
    void OnTick (std::uint32_t nowMs, bool firstPhase, bool secondPhase);
    void ProcessPendingChange();
    bool IsChangePending() const noexcept { return (m_StateFlags & (kChangePending | kParametersPending)) != 0; }
    // A port change to announce to watchers after the debounce.
    void DestinationChanged_();
    void SourceChanged_();
    void CtrlAssignChanged_();
    // A new watcher of the CHAI hears of the destinations and assignments already in place.
    void AnnounceToWatchers();
    // Some input parameter holds a value change for the pending-change pass.
    void ParametersPending_();

    // Inputs and watchers, API lock held.
    CPNS::IInput* AddInput (const char* name, std::uint32_t capabilities, const CPNS::SectionID& section);
    CInputCollection& GetInputs() noexcept { return m_Inputs; }
    CWatchList& GetWatchList() noexcept { return m_WatchList; }
    // API lock held. The smart-connect exchange and the handlers it tells.
    SmartConnect& GetSmartConnect() noexcept { return m_SmartConnect; }
    CPNS::IBaseLocalDevice_SmartConnectHandler* GetSmartConnectHandler() const noexcept
    {
        return m_SmartConnectHandler;
    }
    CPNS::IBaseLocalDevice_SmartConnectWireHandler* GetSmartConnectWireHandler() const noexcept
    {
        return m_SmartConnectWireHandler;
    }
    // Watch notice of kind 4 (change code 1) to the CHAI's watchers and to this device's own.
    void NotifySmartConnectWatchers();
    // Application messages routed by input number (0xFFFF every input).
    void OnAppMessage (std::uint16_t number, CBaseAppMessage& message);
    void OnRecordingCopy (std::uint16_t number, CBaseAppMessage& message);
    void OnInternalControl (std::uint16_t number, CAppInternalControlMessage& message);

    // Service traffic and reachability: each kind's ports and service handling take them.
    virtual void OnServiceRequest (const CPNS::DeviceID& sender, const CPG::CCPMessage_Generic& message);
    virtual void OnServiceMessage (const CPNS::DeviceID& sender, const CPG::CCPMessage_Generic& message);
    virtual void MarkEndpointReachable (const CPNS::Endpoint& endpoint, bool forced, bool flag);
    virtual void MarkEndpointUnreachable (const CPNS::Endpoint& endpoint);

    // API lock held. The device's outputs and the remote devices they send to.
    COutput* CreateOutput (const char* name, std::uint32_t capabilities, const CPNS::SectionID& section = {});
    // An output took these capabilities: one that is neither plugged nor internal makes this a device with outputs.
    void OutputCapabilitiesSet (std::uint32_t capabilities) noexcept;
    COutputCollection& GetOutputs() noexcept { return m_Outputs; }
    // API lock held. The port a step over the outputs or inputs lands on, or null.
    COutput* WalkOutputs (CPortWalk::Step step, std::uint16_t number) const;
    CInput* WalkInputs (CPortWalk::Step step, std::uint16_t number) const;
    CPipeCollection& GetPipes() noexcept { return m_Pipes; }
    // A GetDeviceInfo request whose answer makes the target reachable.
    void SendReachabilityProbe (const CPNS::DeviceID& target);
    CDestinationDeviceTable& GetDestinationTable() noexcept { return m_DestinationTable; }
    // API lock held. At most one controller of a device learns at a time.
    CController* GetLearningController() const noexcept { return m_LearningController; }
    std::uint32_t GetLearnStartMs() const noexcept { return m_LearnStartMs; }
    void SetLearningController (CController* controller, std::uint32_t nowMs) noexcept
    {
        m_LearningController = controller;
        m_LearnStartMs = nowMs;
    }
    // An application message addressed to this device (CHAI thread).
    virtual void OnApplicationMessage (const CBaseAppMessage& message, std::uint16_t number);

    // Setup data, asked by the served tasks: true when the request was taken (answered now or later).
    bool OnCollectSnapshotDataRequest (std::uint16_t transactionId, std::uint16_t kind, std::uint32_t reference,
                                       std::uint32_t offset, std::uint16_t longest);
    bool OnRestoreSnapshotDataRequest (std::uint16_t transactionId, std::uint16_t kind, std::uint32_t reference,
                                       std::uint32_t offset, std::uint16_t length, bool last,
                                       const std::uint8_t* block);

    // Device-information answers given through the served task: true when the device answered (or will).
    // CHAI thread, API lock held.
    bool GetPropertyInfo (CTaskProcessSMGetDeviceInfo& task, std::uint16_t requestType, std::uint16_t id);
    bool GetControllerInfo (CTaskProcessSMGetDeviceInfo& task, std::uint32_t mode, const CPNS::SectionID& section,
                            std::uint16_t output, const CPNS::ControllerID& controller)
    {
        return CDeviceInfoSearch::Controller (*this, task, mode, section, output, controller);
    }
    bool GetParameterInfo (CTaskProcessSMGetDeviceInfo& task, std::uint32_t mode, const CPNS::SectionID& section,
                           std::uint16_t input, const CPNS::ParameterID& parameter)
    {
        return CDeviceInfoSearch::Parameter (*this, task, mode, section, input, parameter);
    }
    bool GetIndexListInfo (CTaskProcessSMGetDeviceInfo& task, std::uint16_t list, std::uint16_t first, bool more)
    {
        return CDeviceInfoSearch::IndexList (*this, task, list, first, more);
    }
    bool GetSelectorItemListInfo (CTaskProcessSMGetDeviceInfo& task, std::uint16_t list, std::uint16_t first, bool more)
    {
        return CDeviceInfoSearch::SelectorItemList (*this, task, list, first, more);
    }
    bool GetParameterListInfo (CTaskProcessSMGetDeviceInfo& task, const CPNS::ParameterID& parameter,
                               std::uint16_t listType, std::uint16_t dataType)
    {
        return CDeviceInfoSearch::ParameterList (*this, task, parameter, listType, dataType);
    }

protected:
    // The outputs' destination records, 19 bytes each, in output order, and their restore (0 or its error).
    virtual std::vector<std::uint8_t> GetDestinationRecords() { return m_Outputs.WriteSetupRecords (0xFFFF); }
    virtual std::uint8_t RestoreDestinationRecords (const std::vector<std::uint8_t>& records)
    {
        return (std::uint8_t)m_Outputs.RestoreSetupRecords (records.data(), (std::uint32_t)records.size());
    }

protected:
    CDeviceManager& GetManager() const noexcept { return m_Manager; }
    // Every output was released: a kind that keeps one of them lets it go. API lock held.
    virtual void OnOutputsRemoved() {}

private:
    enum StateFlag : std::uint8_t
    {
        kPeriodicPortWork = 0x01,
        kChangePending = 0x02,
        kDestinationsChanged = 0x04,
        kSourcesChanged = 0x08,
        kAssignmentsChanged = 0x10,
        kParametersPending = 0x20
    };

    struct PropertyInfo
    {
        std::uint16_t id = 0;
        std::uint16_t kind = 0; // 0 data, 1 text
        PropertyInfo* next = nullptr;
        const void* data = nullptr;
        CPNS::UTF8String text;
    };

    CCHAICore& Core() const noexcept;
    // One service-device message to every remote device in that state of the destination table.
    void SendServiceProbe (std::uint32_t state, std::uint16_t code);
    std::uint32_t ReadLocked (const std::uint32_t& word) const;
    PropertyInfo* FindProperty (std::uint16_t id) const noexcept;
    bool AppendProperty (PropertyInfo* property) noexcept;
    void RecordPortChange (std::uint8_t flag);
    // A watch notice to the CHAI's watchers and to this device's own.
    template <typename Notice> void NotifyWatchers (Notice&& notice);
    void SetCapabilityBit (std::uint32_t bit, bool set) noexcept;
    // Under the lock; 18 for an exchange other than the one there is.
    template <typename Operation> std::uint32_t OnExchange (std::uint16_t exchange, Operation&& operation);
    CPNS::UTF8String NameWithDuplicate (const CPNS::UTF8String& base) const;
    // A sub-device of a kind above the core, listed as this device's; null when it cannot be made.
    CBaseLocalDevice* AddKindSubDevice (CDeviceKindFactory::Kind kind, std::uint16_t module, std::uint32_t capabilities,
                                        std::uint32_t extendedCapabilities, const char* name);

    CDeviceManager& m_Manager;
    CPNS::DeviceID m_Identity;
    CPNS::Enums::DuplicateModes m_DuplicateMode = CPNS::Enums::DM_RaiseNumber;
    std::uint32_t m_DeclarationState = kUndeclared;
    CPNS::UTF8String m_Name;
    CPNS::UTF8String m_DisplayName;
    std::uint32_t m_OwnDeviceCapabilities = 0;
    std::uint32_t m_DeviceCapabilities = 0;
    std::uint32_t m_OwnOutputCapabilities = 0;
    std::uint32_t m_OutputCapabilities = 0;
    std::uint32_t m_OwnInputCapabilities = 0;
    std::uint32_t m_InputCapabilities = 0;
    std::uint32_t m_ExtendedCapabilities = 0;
    std::vector<CBaseLocalDevice*> m_SubDevices;
    SectionNameCollection m_SectionNames;
    CHandlerCollection<CPNS::IBaseLocalDevice_NotificationHandler*> m_Handlers;
    CHandlerCollection<CPNS::IBaseLocalDevice_SignalNotificationHandler*> m_SignalHandlers;
    CBaseLocalDevice* m_Parent = nullptr;
    CBaseLocalDevice* m_Root = nullptr;
    std::uint32_t m_LastPortChangeMs = 0;
    CController* m_LearningController = nullptr;
    std::uint32_t m_LearnStartMs = 0;
    // Outputs go before the table they refer to.
    CDestinationDeviceTable m_DestinationTable;
    COutputCollection m_Outputs;
    CPipeCollection m_Pipes;
    // Atomic: the periodic-port-work bit is switched without the lock while the CHAI thread changes the others.
    std::atomic<std::uint8_t> m_StateFlags{kChangePending};
    PropertyInfo* m_Properties = nullptr;
    CInputCollection m_Inputs;
    CWatchList m_WatchList;
    CInternalSnapshotData m_Snapshot;
    CPNS::IBaseLocalDevice_SmartConnectWireHandler* m_SmartConnectWireHandler = nullptr;
    CPNS::IBaseLocalDevice_SmartConnectHandler* m_SmartConnectHandler = nullptr;
    SmartConnect m_SmartConnect{*this};
    CPNS::IBaseLocalDevice_SnapshotDataHandler* m_SnapshotHandler = nullptr;
};

} // namespace CPCHAI
