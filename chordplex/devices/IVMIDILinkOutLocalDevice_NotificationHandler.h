#pragma once

namespace CPNS
{

class IBaseLocalDevice;

// What a virtual MIDI link's output side tells the application. CHAI
// thread, API lock held.
class IVMIDILinkOutLocalDevice_NotificationHandler
{
public:
    virtual ~IVMIDILinkOutLocalDevice_NotificationHandler() = default;

    virtual void OnVMIDILinkOut_ConnectionChange (IBaseLocalDevice* device, bool connected) = 0;
    virtual void OnVMIDILinkOut_DataConsumed (IBaseLocalDevice* device) = 0;
};

} // namespace CPNS
