#pragma once

#include "chordplex/runtime/MessageLinkCHAI.h"

#include <atomic>
#include <cstdint>

namespace CPG
{

// What every message link keeps: the owner's handler and the traffic counters.
class CBaseMessageLinkCHAI : public IMessageLinkCHAI
{
public:
    // Owner's thread, before Connect.
    void RegisterNotificationHandler (IMessageLinkCHAINotificationHandler* handler) override;

    // Any thread; no lock. With reset the counter starts again from 0.
    std::uint32_t GetFromVNMCount (bool reset) override { return Read (m_FramesReceived, reset); }
    std::uint32_t GetToVNMCount (bool reset) override { return Read (m_FramesSent, reset); }
    std::uint32_t GetFromVNMSize (bool reset) override { return Read (m_PayloadBytesReceived, reset); }
    std::uint32_t GetToVNMSize (bool reset) override { return Read (m_FrameBytesSent, reset); }

protected:
    static std::uint32_t Read (std::atomic<std::uint32_t>& counter, bool reset) noexcept
    {
        return reset ? counter.exchange (0) : counter.load();
    }

    IMessageLinkCHAINotificationHandler* GetNotificationHandler() const noexcept { return m_Handler.load(); }

    std::atomic<bool> m_Initialised{false};
    // Written by the reader (received) and the sender (sent), read by anyone.
    std::atomic<std::uint32_t> m_FramesReceived{0};
    std::atomic<std::uint32_t> m_FramesSent{0};
    std::atomic<std::uint32_t> m_PayloadBytesReceived{0};
    std::atomic<std::uint32_t> m_FrameBytesSent{0};

private:
    std::atomic<IMessageLinkCHAINotificationHandler*> m_Handler{nullptr};
};

} // namespace CPG
