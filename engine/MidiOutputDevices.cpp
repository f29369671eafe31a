/*
 * Keeps the chosen device and the virtual output open by comparing the system's device list with
 * the previous one at each update. Updates run on the message thread; the background thread posts
 * them and waits in short steps, so that it can still leave while stop() occupies the message
 * thread. Senders share the outputs lock, and outputs are swapped or closed under the exclusive
 * one.
 */
#include "engine/MidiOutputDevices.h"

#include <iostream>

namespace vimo
{

// Owned jointly by the waiting thread and the posted callback, since the thread may leave before
// the callback has run.
struct MidiOutputDevices::Pending
{
    juce::WaitableEvent done;
    std::atomic<bool> changed{false};
};

MidiOutputDevices::MidiOutputDevices (const juce::String& name, std::unique_ptr<MidiDeviceSystem> s)
    : juce::Thread ("MIDI Output"), system (std::move (s)), virtualOutputName (name),
      liveness (std::make_shared<std::atomic<MidiOutputDevices*>> (this))
{
    jassert (system != nullptr);
}

MidiOutputDevices::~MidiOutputDevices()
{
    stop();
}

void MidiOutputDevices::start()
{
    // stop() clears this pointer, so it must be set again before the thread posts its first
    // update.
    liveness->store (this);
    startThread();
}

bool MidiOutputDevices::stop()
{
    // An update the thread posted may still be queued, or the thread may be
    // waiting for it right now while we hold the message thread: turn the
    // update into a no-op first, so the thread can leave without it.
    signalThreadShouldExit();
    liveness->store (nullptr);
    notify();
    const bool ended = stopThread (500);

    // Taken only after the wait for the thread: the thread reads the device names under this lock
    // and could not end while we held it.
    const juce::ScopedWriteLock sl (outputsLock);
    selectedDevice.reset();
    virtualOutput.reset();
    return ended;
}

void MidiOutputDevices::run()
{
    while (! threadShouldExit())
    {
        refreshOutputs();
        wait (refreshIntervalMs);
    }
}

void MidiOutputDevices::setOutputName (const juce::String& name)
{
    bool changed = false;
    {
        // Held across the update, which takes the lock again; that works because it is re-entrant
        // for its writer. Closing first means the device is reopened even when the name is
        // unchanged.
        const juce::ScopedWriteLock sl (outputsLock);
        selectedDevice.reset();
        selectedName = name;
        changed = updateOutputs();
    }

    if (auto* listener = portListener.load(); changed && listener != nullptr)
        listener->midiOutputDevicesChanged (getDeviceNames());
}

void MidiOutputDevices::refreshOutputs()
{
    bool changed = false;

    // Posting and then waiting here would block the very thread that has to run the update.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        changed = updateOutputs();
    }
    else
    {
        auto pending = std::make_shared<Pending>();
        // The callback holds its own reference to the pointer, so it can look at it even after
        // this object is gone.
        auto target = liveness;
        const bool posted = juce::MessageManager::callAsync (
            [pending, target]
            {
                if (auto* self = target->load())
                    pending->changed = self->updateOutputs();
                // Signalled even when the update was dropped, so the waiting thread is released
                // either way.
                pending->done.signal();
            });
        // An update that was not posted will never signal, so there is nothing to wait for.
        if (! posted)
            return;

        // Never wait for the message thread unconditionally: stop() may be
        // running on it, waiting for this thread.
        while (! pending->done.wait (20))
            if (threadShouldExit())
                return;
        changed = pending->changed;
    }

    if (auto* listener = portListener.load(); changed && listener != nullptr)
        listener->midiOutputDevicesChanged (getDeviceNames());
}

bool MidiOutputDevices::updateOutputs()
{
    const auto oldNames = getDeviceNames();
    const auto newDevices = system->getAvailableDevices();
    // The placeholder takes index 0, so name i belongs to device i - 1.
    juce::StringArray newNames (noDeviceName);
    for (const auto& d : newDevices)
        newNames.add (d.name);

    MidiOutputSink* dev = nullptr;
    MidiOutputSink* virt = nullptr;
    std::unique_ptr<MidiOutputSink> openedDevice, createdVirtual;
    juce::String identifierToOpen;
    bool removed = false;
    int added = 0;
    {
        const juce::ScopedWriteLock sl (outputsLock);
        deviceNames = newNames;
        devices = newDevices;

        dev = selectedDevice.get();
        virt = virtualOutput.get();

        // Each old name cancels one equal new name, so duplicates are counted. From A, A to A, B
        // one A is missing and B is left over: removed is true and added is 1. On the first update
        // the old list is empty, so the placeholder itself counts as added.
        auto appeared = newNames;
        for (const auto& name : oldNames)
        {
            const int index = appeared.indexOf (name);
            if (index >= 0)
            {
                appeared.remove (index);
            }
            else
            {
                removed = true;
                if (dev != nullptr && name == selectedName)
                    dev = nullptr;
            }
        }
        added = appeared.size();

        int selected = -1;
        for (int i = deviceNames.size(); --i >= 0;)
            if (deviceNames[i] == selectedName)
            {
                selected = i;
                break;
            }

        // Index 0 is the placeholder and -1 means not found, so neither opens anything. A device
        // that is still open is left alone.
        if (dev == nullptr && selected > 0 && selected - 1 < devices.size())
            identifierToOpen = devices.getReference (selected - 1).identifier;
    }

    // Opening can take a while; senders keep the shared lock meanwhile. Only
    // the message thread changes the outputs, so nothing moves under us.
    if (identifierToOpen.isNotEmpty())
    {
        openedDevice = system->openDevice (identifierToOpen);
        dev = openedDevice.get();
    }

    if (virt == nullptr && virtualOutputName.isNotEmpty())
    {
        createdVirtual = system->createVirtualOutput (virtualOutputName);
        if (createdVirtual != nullptr)
        {
            std::cout << "created output " << virtualOutputName << std::endl;
            reportedVirtualFailure = false;
        }
        else if (! reportedVirtualFailure)
        {
            // Retried at every update; said once until it works.
            std::cout << "couldn't create output " << std::endl;
            reportedVirtualFailure = true;
        }
    }

    {
        const juce::ScopedWriteLock sl (outputsLock);
        // They differ when a device was just opened or the old one vanished; an unchanged device
        // is not touched. The swap destroys the old sink under the exclusive lock, so no sender
        // can be using it.
        if (dev != selectedDevice.get())
            selectedDevice = std::move (openedDevice); // null when it vanished
        if (createdVirtual != nullptr)
            virtualOutput = std::move (createdVirtual);
    }

    // Reports changes of the list only, not whether an output was opened or closed.
    return added > 0 || removed;
}

void MidiOutputDevices::sendToOutputs (const juce::MidiMessage& message)
{
    // Held during both sends, so neither sink can be closed in the middle of a message.
    const juce::ScopedReadLock sl (outputsLock);
    if (selectedDevice != nullptr)
        selectedDevice->sendMessageNow (message);
    if (virtualOutput != nullptr)
        virtualOutput->sendMessageNow (message);
}

juce::StringArray MidiOutputDevices::getDeviceNames() const
{
    const juce::ScopedReadLock sl (outputsLock);
    return deviceNames;
}

bool MidiOutputDevices::isDeviceOpen() const
{
    const juce::ScopedReadLock sl (outputsLock);
    return selectedDevice != nullptr;
}

bool MidiOutputDevices::isVirtualOutputOpen() const
{
    const juce::ScopedReadLock sl (outputsLock);
    return virtualOutput != nullptr;
}

} // namespace vimo
