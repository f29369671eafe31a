#pragma once

#include <cstdint>

namespace CPG
{

class CCPContainerMessageBlob;
class IMessageLinkCHAINotificationHandler;

// Results of the message link.
enum : std::uint32_t
{
    kLinkResult_Done = 0,
    kLinkResult_NotInitialised = 513, // also: the reader thread could not be prepared
    kLinkResult_NotConnected = 514,
    kLinkResult_NoEvent = 515,
    kLinkResult_AlreadyConnected = 516,
    kLinkResult_NoSocket = 517,
    kLinkResult_ConnectFailed = 518,
    kLinkResult_NoBlob = 519,
    kLinkResult_PayloadTooLong = 521,
    kLinkResult_WriteFailed = 525,
    kLinkResult_QueueEmpty = 526
};

// Carries serialised containers between a CHAI and the local network manager.
class IMessageLinkCHAI
{
public:
    virtual ~IMessageLinkCHAI() = default;

    // The blob stays the caller's.
    virtual std::uint32_t Send (const CCPContainerMessageBlob* blob) = 0;
    // The caller gets the queue's reference to the blob.
    virtual std::uint32_t Receive (CCPContainerMessageBlob*& blob) = 0;
    // Queues a blob as if received; the link adds its own reference.
    virtual std::uint32_t PushReceived (CCPContainerMessageBlob* blob) = 0;
    virtual bool IsMsgReceivedFromVNM() const = 0;
    virtual std::uint16_t GetReceiveQueueSize() const = 0;
    virtual std::uint32_t Connect() = 0;
    virtual std::uint32_t Disconnect() = 0;
    virtual bool IsConnected() const = 0;
    virtual void RegisterNotificationHandler (IMessageLinkCHAINotificationHandler* handler) = 0;
    virtual void DoIdle() {}
    virtual std::uint32_t GetFromVNMCount (bool reset) = 0;
    virtual std::uint32_t GetToVNMCount (bool reset) = 0;
    virtual std::uint32_t GetFromVNMSize (bool reset) = 0;
    virtual std::uint32_t GetToVNMSize (bool reset) = 0;
};

} // namespace CPG
