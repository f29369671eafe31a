/*
 * Checks how MidiOutputDevices finds, opens, closes and retries its two outputs: a device chosen
 * by name and a virtual output of its own. A scripted MIDI system stands in for the real one;
 * tests plug devices in and out through its shared state and read back what was sent. Most tests
 * call refreshOutputs() themselves, so each scan happens at a known moment, and two run the real
 * scanning thread together with the message loop. Printed messages are captured because their
 * number and wording are part of the behaviour.
 */
#include "engine/MidiOutputDevices.h"
#include "engine/JuceMidiDeviceSystem.h"

#include "MidiTestDevices.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace
{
using vimo::MidiOutputDevices;
using vimo::test::ScriptedMidiSystem;
using Log = std::vector<std::string>;

// Keeps each reported device list until a test asks for it.
class RecordingPortListener : public vimo::MidiPortListener
{
public:
    void midiOutputDevicesChanged (const juce::StringArray& names) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        lists.push_back (names);
    }

    // Empties the store as it reads, so each check sees only the reports since the last one. The
    // clear() matters because a moved-from vector has no guaranteed content.
    std::vector<juce::StringArray> take()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto result = std::move (lists);
        lists.clear();
        return result;
    }

private:
    std::mutex mutex;
    std::vector<juce::StringArray> lists;
};

// Captures what the devices write to the standard output.
class CapturedStdout
{
public:
    // The buffer has to be declared before the saved pointer, since members are built in that
    // order and this initialiser already uses it. Only text written through std::cout is caught.
    CapturedStdout() : previous (std::cout.rdbuf (buffer.rdbuf())) {}
    ~CapturedStdout() { std::cout.rdbuf (previous); }
    std::string text() const { return buffer.str(); }

private:
    std::ostringstream buffer;
    std::streambuf* previous;
};

// Devices on top of a scripted system. Tests create the output capture before it, so that the
// capture outlasts the devices and also takes in what they print at the end.
struct Fixture
{
    explicit Fixture (const juce::String& virtualName = "VIMO")
        : state (std::make_shared<ScriptedMidiSystem::State>()),
          devices (virtualName, std::make_unique<ScriptedMidiSystem> (state))
    {
        devices.setPortListener (&listener);
    }

    void plug (const juce::String& name, const juce::String& id)
    {
        // The scan may run on the devices' own thread, so the list is changed only under the
        // state's lock.
        const std::lock_guard<std::mutex> lock (state->mutex);
        state->devices.add ({name, id});
    }

    void unplug (const juce::String& id)
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        state->devices.removeIf ([&] (auto& d) { return d.identifier == id; });
    }

    // Controller 7 with value 63 on channel 1, which is b0 07 3f in the logs.
    void send() { devices.sendToOutputs (juce::MidiMessage::controllerEvent (1, 7, 63)); }

    // Shared with the scripted system, which the devices own: this copy lets the test reach the
    // state afterwards. The listener is declared before the devices, so it is still there when
    // they are destroyed.
    std::shared_ptr<ScriptedMidiSystem::State> state;
    RecordingPortListener listener;
    MidiOutputDevices devices;
};

// The virtual output gets every message whatever is selected, after the named device if one is
// open. "0" is looked up as a name and not as an index, so it opens nothing.
TEST (MidiOutputDevices, NamedDeviceOpensOnlyWhenListedAndVirtualOutputAlwaysGets)
{
    struct Case
    {
        const char* selected;
        Log expected;
    };
    const Case cases[] = {
        {"Null Device", {"virtual:VIMO: b0 07 3f"}},
        {"Absent Synth", {"virtual:VIMO: b0 07 3f"}},
        {"0", {"virtual:VIMO: b0 07 3f"}},
        {"Synth", {"synth-1: b0 07 3f", "virtual:VIMO: b0 07 3f"}},
    };

    for (const auto& c : cases)
    {
        CapturedStdout out;
        Fixture f;
        f.plug ("Synth", "synth-1");
        f.devices.setOutputName (c.selected);
        f.send();
        EXPECT_EQ (f.state->takeLog(), c.expected) << c.selected;

        // The first update always reports the list, "Null Device" first.
        auto lists = f.listener.take();
        // Choosing a name scans at once, and the send that follows does not scan, so exactly one
        // list is expected.
        ASSERT_EQ (lists.size(), 1u) << c.selected;
        EXPECT_EQ (lists[0], juce::StringArray ({"Null Device", "Synth"}));
        EXPECT_EQ (out.text(), "created output VIMO\n");
    }
}

TEST (MidiOutputDevices, UnpluggedDeviceClosesAndReopensWhenPluggedAgain)
{
    CapturedStdout out;
    Fixture f;
    f.plug ("Synth", "synth-1");
    f.devices.setOutputName ("Synth");
    // Discards the list reported when the name was chosen, so that the next check sees only the
    // refresh.
    f.listener.take();

    f.devices.refreshOutputs(); // nothing changed: no report
    EXPECT_TRUE (f.listener.take().empty());

    f.unplug ("synth-1");
    f.devices.refreshOutputs();
    EXPECT_FALSE (f.devices.isDeviceOpen());
    auto lists = f.listener.take();
    ASSERT_EQ (lists.size(), 1u);
    EXPECT_EQ (lists[0], juce::StringArray ("Null Device"));
    f.send();
    EXPECT_EQ (f.state->takeLog(), Log ({"virtual:VIMO: b0 07 3f"}));

    // The device returns under another identifier. The selection is kept by name, so it opens
    // again without being chosen anew.
    f.plug ("Synth", "synth-2");
    f.devices.refreshOutputs();
    EXPECT_TRUE (f.devices.isDeviceOpen());
    EXPECT_EQ (f.listener.take().size(), 1u);
    f.send();
    EXPECT_EQ (f.state->takeLog(), Log ({"synth-2: b0 07 3f", "virtual:VIMO: b0 07 3f"}));
}

// The scan goes through the whole list and the last match wins.
TEST (MidiOutputDevices, OfTwoDevicesWithOneNameTheLaterOpens)
{
    CapturedStdout out;
    Fixture f;
    f.plug ("Synth", "synth-a");
    f.plug ("Synth", "synth-b");
    f.devices.setOutputName ("Synth");
    f.send();
    EXPECT_EQ (f.state->takeLog().front(), "synth-b: b0 07 3f");
}

// Choosing the current name again works as a manual reset: the port is closed and opened within
// the call. An empty name closes it and opens none.
TEST (MidiOutputDevices, SameNameAgainClosesAndReopensAtOnce)
{
    CapturedStdout out;
    Fixture f;
    f.plug ("Synth", "synth-1");
    f.devices.setOutputName ("Synth");
    f.devices.setOutputName ("Synth");
    EXPECT_EQ (f.state->opens, 2);
    EXPECT_TRUE (f.devices.isDeviceOpen());

    f.devices.setOutputName ("");
    EXPECT_FALSE (f.devices.isDeviceOpen());
}

// A failed opening keeps the selection, so the next scan tries again without help from the user.
TEST (MidiOutputDevices, DeviceThatFailsToOpenIsRetriedAtNextUpdate)
{
    CapturedStdout out;
    Fixture f;
    f.plug ("Synth", "synth-1");
    f.state->unopenable.add ("synth-1");
    f.devices.setOutputName ("Synth");
    EXPECT_FALSE (f.devices.isDeviceOpen());

    f.state->unopenable.clear();
    f.devices.refreshOutputs();
    EXPECT_TRUE (f.devices.isDeviceOpen());
}

// Said when the failure starts and again only after a success; retried at
// every scan, so a sequencer that appears later is still used.
TEST (MidiOutputDevices, MissingVirtualOutputIsSaidOncePerFailureAndRetried)
{
    // Follows the real interval, so the loop makes as many scans as the thread would in 20
    // seconds, each of them a failed attempt.
    constexpr int scansIn20Seconds = 20000 / MidiOutputDevices::refreshIntervalMs;
    CapturedStdout out;
    Fixture f;
    f.state->virtualFails = true;
    for (int i = 0; i < scansIn20Seconds; ++i)
        f.devices.refreshOutputs();
    EXPECT_FALSE (f.devices.isVirtualOutputOpen());
    EXPECT_EQ (out.text(), "couldn't create output \n");

    f.send(); // neither output: dropped quietly
    EXPECT_TRUE (f.state->takeLog().empty());

    f.state->virtualFails = false;
    f.devices.refreshOutputs();
    f.devices.refreshOutputs();
    EXPECT_TRUE (f.devices.isVirtualOutputOpen());
    // Two scans but one creation: an output that is open is left alone. The failure message above
    // carries an empty name, hence the blank before its line end.
    EXPECT_EQ (f.state->virtualCreations, 1);
    EXPECT_EQ (out.text(), "couldn't create output \ncreated output VIMO\n");

    // Closed by a stop, then failing again: one more line for the new failure.
    EXPECT_TRUE (f.devices.stop());
    f.state->virtualFails = true;
    for (int i = 0; i < scansIn20Seconds; ++i)
        f.devices.refreshOutputs();
    EXPECT_EQ (out.text(), "couldn't create output \ncreated output VIMO\ncouldn't create output \n");
}

// An empty name switches the virtual output off, which is not a failure and so is not announced.
TEST (MidiOutputDevices, EmptyVirtualNameCreatesNothingAndSaysNothing)
{
    CapturedStdout out;
    Fixture f ("");
    f.devices.refreshOutputs();
    EXPECT_EQ (f.state->virtualCreations, 0);
    EXPECT_EQ (out.text(), "");
}

// The device thread scans, but the listener is called from the message loop. Nothing would arrive
// if this thread didn't pump.
TEST (MidiOutputDevices, ThreadReportsListFromTheMessageThreadAndStops)
{
    CapturedStdout out;
    Fixture f;
    f.plug ("Synth", "synth-1");
    f.devices.start();
    std::vector<juce::StringArray> lists;
    EXPECT_TRUE (vimo::test::pumpMessagesUntil (
        [&]
        {
            // take() empties the listener, so the results are gathered here over the rounds of
            // pumping. The count after the stop shows that an unchanged list was not reported
            // twice.
            auto more = f.listener.take();
            lists.insert (lists.end(), more.begin(), more.end());
            return ! lists.empty();
        }));
    EXPECT_TRUE (f.devices.stop());
    ASSERT_EQ (lists.size(), 1u);
    EXPECT_EQ (lists[0], juce::StringArray ({"Null Device", "Synth"}));
}

// The test thread is the message thread, and the scanning thread waits for an update that only
// this thread can run. A stop that simply waited for the other thread would leave both waiting for
// each other.
TEST (MidiOutputDevices, StopOnMessageThreadDoesNotDeadlockWithPendingUpdate)
{
    CapturedStdout out;
    Fixture f;
    f.devices.start();
    // Not pumping: the thread's update is queued and the thread waits for it.
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_TRUE (f.devices.stop());

    // The stale update runs later and must leave the stopped devices alone.
    vimo::test::pumpMessages (20);
    // Neither a report nor an open virtual output: the late update must not bring the devices back
    // to life.
    EXPECT_TRUE (f.listener.take().empty());
    EXPECT_FALSE (f.devices.isVirtualOutputOpen());
}

} // namespace

namespace
{
// Captures what the process writes to file descriptor 2, where the MIDI
// library prints its own errors.
class CapturedStderr
{
public:
    // Works on the descriptor, because a C library writes there directly and swapping a C++ stream
    // buffer would miss it. dup() keeps the real target so that it can be put back.
    CapturedStderr() : file (std::tmpfile()), saved (::dup (2))
    {
        // Text buffered before the switch belongs to the old target, so it is flushed first;
        // restore() does the same in the other direction.
        std::fflush (stderr);
        ::dup2 (::fileno (file), 2);
    }
    ~CapturedStderr()
    {
        restore();
        std::fclose (file);
    }

    std::string text()
    {
        // Ends the capture and flushes it into the file before reading. Anything printed after the
        // first call is no longer caught.
        restore();
        std::rewind (file);
        std::string result;
        // Held as int because EOF lies outside the range of a byte; in a char it could be mistaken
        // for a real one.
        for (int c; (c = std::fgetc (file)) != EOF;)
            result += (char)c;
        return result;
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush (stderr);
        ::dup2 (saved, 2);
        ::close (saved);
        // Marks the work as done, since both text() and the destructor come through here and the
        // descriptor must not be closed twice.
        saved = -1;
    }

    std::FILE* file;
    int saved;
};

// Without a MIDI system the framework is not asked, so the library prints
// nothing of its own however often the devices scan; they carry on with the
// "Null Device" alone and say once that the virtual output is missing.
TEST (MidiOutputDevices, FrameworkDevicesWithoutMidiSystemScanQuietly)
{
    CapturedStdout out;
    CapturedStderr errors;
    {
        // The path names the device file whose presence tells whether MIDI is available. The inner
        // block destroys the devices before the checks, so output from their shutdown is captured
        // as well.
        MidiOutputDevices devices ("VIMO", std::make_unique<vimo::JuceMidiDeviceSystem> ("/nonexistent/snd/seq"));
        devices.setOutputName ("Null Device");
        for (int i = 0; i < 4; ++i)
            devices.refreshOutputs();
        // With no output open the message is dropped without a word, which the empty error text
        // below confirms.
        devices.sendToOutputs (juce::MidiMessage::controllerEvent (1, 7, 63));
        EXPECT_EQ (devices.getDeviceNames(), juce::StringArray ("Null Device"));
        EXPECT_FALSE (devices.isVirtualOutputOpen());
        EXPECT_TRUE (devices.stop());
    }
    EXPECT_EQ (errors.text(), "");
    EXPECT_EQ (out.text(), "couldn't create output \n");
    EXPECT_FALSE (vimo::JuceMidiDeviceSystem::isMidiAvailable ("/nonexistent/snd/seq"));
}
} // namespace
