/*
 * Declares the device that draws on another device's shared display. Create builds it and opens
 * its pipe, SearchDisplays asks for a display, and the pipe callbacks then deliver the definition,
 * the client text and the loss of the connection. The drawing calls send controls the other way,
 * and the fields cache what the getters return.
 */
#pragma once

#include "chordplex/core/HandlerCollection.h"
#include "chordplex/devices/ISharedDisplayClientLocalDevice.h"
#include "chordplex/devices/SharedDisplayDevice.h"

#include <cstdint>

namespace CPCHAI
{

class CCHAICore;

// A device that searches for a shared display and, once one connected to its
// pipe, writes on it and hears its definition and client text.
class CSharedDisplayClientLocalDevice : public CSharedDisplayDevice, public CPNS::ISharedDisplayClientLocalDevice
{
public:
    // Passed to the base constructor as this device's type; it differs from the display's 260.
    static constexpr std::uint16_t kObjectType = 261;

    // Any thread; null when the device cannot be made.
    static CSharedDisplayClientLocalDevice* Create (CCHAICore* core, std::uint16_t model, std::uint32_t duplicateNumber,
                                                    std::uint16_t module, std::uint32_t duplicateMode,
                                                    std::uint32_t capabilities, std::uint32_t extendedCapabilities,
                                                    const char* name);

    // The pipe is still null after construction; Create opens it as a separate step because that
    // step can fail.
    explicit CSharedDisplayClientLocalDevice (CDeviceManager& manager) : CSharedDisplayDevice (kObjectType, manager) {}
    ~CSharedDisplayClientLocalDevice() override;

    // ISharedDisplayClientLocalDevice.
    operator CPNS::IBaseLocalDevice*() override { return this; }
    CPNS::ISharedDisplayClientLocalDevice* ToSharedDisplayClientLocalDevice() override { return this; }
    // This overload would hide the base class's registration methods of the same name, so the
    // using declarations below bring them back.
    void RegisterNotificationHandler (CPNS::ISharedDisplayClientLocalDevice_NotificationHandler* handler) override;
    void UnregisterNotificationHandler (CPNS::ISharedDisplayClientLocalDevice_NotificationHandler* handler) override;
    using CBaseLocalDevice::RegisterNotificationHandler;
    using CBaseLocalDevice::UnregisterNotificationHandler;
    void SearchDisplays() override;
    void Disconnect() override;
    void Clear() override;
    void WriteText (std::uint16_t x, std::uint16_t y, const char* text) override;
    void SetCursor (std::uint16_t x, std::uint16_t y, std::uint8_t cursor) override;
    // The size is 0 until the first definition arrives, and it keeps its last value after a
    // disconnection.
    std::uint16_t GetWidth() override;
    std::uint16_t GetHeight() override;
    std::uint16_t GetCursorX() override;
    std::uint16_t GetCursorY() override;

    // CHAI thread, API lock held.
    void OnPipe_PeerChange (CPNS::IPipe* pipe, const CPNS::Endpoint& peer, bool connected) override;
    void OnPipe_Message (CPNS::IPipe* pipe, CPNS::IBaseMessage* message) override;

private:
    // Defined in the .cpp file, so it can be used only there. It takes no lock itself; its callers
    // are the pipe callbacks, which run with the lock held.
    template <typename Call> void Tell (Call&& call);
    std::uint16_t ReadLocked (const std::uint16_t& value) const;

    CHandlerCollection<CPNS::ISharedDisplayClientLocalDevice_NotificationHandler*> m_Handlers;
    std::uint16_t m_Width = 0;
    std::uint16_t m_Height = 0;
    // The last position given to SetCursor; nothing received from the display changes it.
    std::uint16_t m_CursorX = 0;
    std::uint16_t m_CursorY = 0;
};

} // namespace CPCHAI
