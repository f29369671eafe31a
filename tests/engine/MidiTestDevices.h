/*
 * Records MIDI traffic as text, so that tests can compare it without a real device. The test, the
 * system and its sinks hold one State through a shared_ptr, so the log stays readable even after
 * the system is destroyed. A test fills in the device list or the failure settings before outputs
 * are opened, and later empties the log with takeLog. The system and its sinks take the mutex
 * around their use of that state.
 */
#pragma once

#include "engine/MidiDeviceSystem.h"

#include <mutex>
#include <vector>

namespace vimo::test
{

// A MIDI system whose device list, failures and traffic a test scripts and
// reads back. Every sink appends "<sink>: <hex bytes>" to one shared log.
class ScriptedMidiSystem : public MidiDeviceSystem
{
public:
    struct State
    {
        std::mutex mutex;
        juce::Array<Device> devices;
        juce::StringArray unopenable; // identifiers
        bool virtualFails = false;
        int opens = 0;
        int virtualCreations = 0;
        std::vector<std::string> log;

        std::vector<std::string> takeLog()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // A moved-from vector has no guaranteed contents, so the clear makes sure that the
            // next call starts empty.
            auto result = std::move (log);
            log.clear();
            return result;
        }
    };

    explicit ScriptedMidiSystem (std::shared_ptr<State> s) : state (std::move (s)) {}

    juce::Array<Device> getAvailableDevices() override
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        return state->devices;
    }

    std::unique_ptr<MidiOutputSink> openDevice (const juce::String& identifier) override
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        // A refused open returns null and is not counted in opens.
        if (state->unopenable.contains (identifier))
            return nullptr;
        ++state->opens;
        return std::make_unique<Sink> (state, identifier);
    }

    std::unique_ptr<MidiOutputSink> createVirtualOutput (const juce::String& name) override
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        if (state->virtualFails)
            return nullptr;
        ++state->virtualCreations;
        return std::make_unique<Sink> (state, "virtual:" + name);
    }

private:
    class Sink : public MidiOutputSink
    {
    public:
        Sink (std::shared_ptr<State> s, juce::String n) : state (std::move (s)), name (std::move (n)) {}

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            juce::String line = name + ":";
            // Each byte gets two digits, so 7 becomes 07 and a line reads like "synth-1: b0 07
            // 3f".
            for (int i = 0; i < message.getRawDataSize(); ++i)
                line << " " << juce::String::toHexString (message.getRawData()[i]).paddedLeft ('0', 2);
            const std::lock_guard<std::mutex> lock (state->mutex);
            state->log.push_back (line.toStdString());
        }

    private:
        std::shared_ptr<State> state;
        juce::String name;
    };

    std::shared_ptr<State> state;
};

} // namespace vimo::test
