// What a performer feels: the time from a hand frame reaching the Leap handler
// to its values leaving the real ports, and how much that time varies.
//
// The road is the application's own: frames injected into the LeapHandler (as
// the device thread would), the gesture queue, the "Gesture Handler" thread,
// the MIDI port into a recording output, the OSC port to a loopback UDP
// socket read here, and the ChordPlex port through the real stack to the test
// network manager, which reads the frames back. Every frame moves every streaming gesture, so each frame
// sends one value per mapped gesture; a first run, on this thread alone,
// learns which value each frame sends, and the timed run must deliver exactly
// those, in order, or the run fails (and the binary with it).

#include "engine/AccessPoints.h"
#include "engine/GestureHandler.h"
#include "engine/GestureQueue.h"
#include "engine/LeapHandler.h"
#include "engine/MidiOutputPort.h"
#include "engine/OscOutputListener.h"
#include "engine/OscOutputPort.h"
#include "engine/VimoDocument.h"

#include "AssignedChordPlexPort.h"
#include "BenchPeers.h"
#include "SweepFrames.h"

#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPContainerMessageBlob.h"
#include "chordplex/runtime/CPMessage_APP_Generic.h"
#include "chordplex/runtime/MACMutexLock.h"
#include "platform/leap/Frame.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace vimo;

// Both clocks of a run are the wall clock, the one the kernel stamps
// datagrams with on arrival.
std::int64_t wallNs() noexcept
{
    timespec ts{};
    ::clock_gettime (CLOCK_REALTIME, &ts);
    return (std::int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

// Steady pacing: each period counts from the last one's due time, not from
// when the sleep ended.
void sleepUntilNext (timespec& due, long periodNs) noexcept
{
    due.tv_nsec += periodNs;
    if (due.tv_nsec >= 1000000000L)
    {
        due.tv_nsec -= 1000000000L;
        ++due.tv_sec;
    }
    ::clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
}

constexpr int maxStreaming = 18; // a hand is open or closed: 9 values a hand stream at once

// The left hand's nine streaming gestures, then the right hand's.
GestureId streamingGesture (int index)
{
    static const GestureId kinds[9] = {gesturePositionX, gesturePositionY, gesturePositionZ,
                                       gestureDistanceX, gestureDistanceY, gestureDistanceZ,
                                       gesturePitch,     gestureRoll,      gestureYaw};
    return (index < 9 ? handLeft : handRight) | opennessOpen | kinds[index % 9];
}

// One value that left a port: when, for which mapped gesture, which value.
struct Arrival
{
    std::int64_t ns = 0;
    int gesture = -1;
    double value = 0.0;
};

// Arrivals recorded by one writer thread, read once the run is over.
class ArrivalLog
{
public:
    explicit ArrivalLog (std::size_t capacity) : entries (capacity) {}

    void add (const Arrival& a) noexcept
    {
        const auto n = count.load (std::memory_order_relaxed);
        if (n >= entries.size())
        {
            overflowed = true;
            return;
        }
        entries[n] = a;
        count.store (n + 1, std::memory_order_release);
    }

    std::size_t size() const noexcept { return count.load (std::memory_order_acquire); }
    const Arrival& operator[] (std::size_t i) const noexcept { return entries[i]; }

    std::atomic<bool> overflowed{false};

private:
    std::vector<Arrival> entries;
    std::atomic<std::size_t> count{0};
};

// The virtual MIDI output: stamps each controller pair as its second (most
// significant) message arrives. Controller i carries gesture i, i + 32 its
// least significant part.
class RecordingSink : public MidiOutputSink
{
public:
    explicit RecordingSink (ArrivalLog& logToUse) : log (logToUse) {}

    void sendMessageNow (const juce::MidiMessage& m) override
    {
        const auto ns = wallNs();
        if (! m.isController())
            return log.add ({ns, -1, 0.0});
        const int cc = m.getControllerNumber();
        if (cc >= 32 && cc < 32 + maxStreaming)
            leastSignificant[(size_t)(cc - 32)] = m.getControllerValue();
        else if (cc < maxStreaming)
            log.add ({ns, cc, (double)((m.getControllerValue() << 7) | leastSignificant[(size_t)cc])});
        else
            log.add ({ns, -1, 0.0});
    }

private:
    ArrivalLog& log;
    std::array<int, maxStreaming> leastSignificant{};
};

class RecordingMidiSystem : public MidiDeviceSystem
{
public:
    explicit RecordingMidiSystem (ArrivalLog& logToUse) : log (logToUse) {}

    juce::Array<Device> getAvailableDevices() override { return {}; }
    std::unique_ptr<MidiOutputSink> openDevice (const juce::String&) override { return nullptr; }
    std::unique_ptr<MidiOutputSink> createVirtualOutput (const juce::String&) override
    {
        return std::make_unique<RecordingSink> (log);
    }

private:
    ArrivalLog& log;
};

// Registered before the ports: stamps the moment each frame's first gesture
// (the left hand's presence) reaches the "Gesture Handler" thread, which
// splits a latency into the thread's wake-up and the ports' work.
class WakeProbe : public GestureProcessor
{
public:
    explicit WakeProbe (std::size_t capacity) : stamps (capacity) {}

    void processGesture (GestureId id, double) override
    {
        if (id == (handLeft | opennessOpen | gesturePresence) && count < stamps.size())
            stamps[count++] = wallNs();
    }
    void gestureStopped (GestureId) override {}

    std::vector<std::int64_t> stamps;
    std::size_t count = 0; // read once the handler has stopped
};

// A loopback socket read on its own thread; each datagram is stamped by the
// kernel as it arrives, so the reader's own wake-up does not count. Datagrams
// the socket had to drop for want of room are counted apart.
class OscReceiver
{
public:
    OscReceiver (ArrivalLog& logToUse, std::map<std::string, int, std::less<>> pathsToUse)
        : log (logToUse), paths (std::move (pathsToUse))
    {
        fd = ::socket (AF_INET, SOCK_DGRAM, 0);
        const int on = 1, room = 4 * 1024 * 1024;
        ::setsockopt (fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof (on));
        ::setsockopt (fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof (on));
        ::setsockopt (fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof (room));
        timeval tv{0, 50000};
        ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof (tv));
        port = bench::bindToLoopback (fd);
        reader = std::thread ([this] { read(); });
    }

    ~OscReceiver()
    {
        running = false;
        reader.join();
        ::close (fd);
    }

    int port = 0;
    std::atomic<std::uint32_t> droppedBySocket{0};

private:
    void read()
    {
        char buffer[2048];
        alignas (cmsghdr) char control[256];
        while (running)
        {
            iovec io{buffer, sizeof (buffer)};
            msghdr msg{};
            msg.msg_iov = &io;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof (control);
            const auto size = ::recvmsg (fd, &msg, 0);
            if (size <= 0)
                continue;

            std::int64_t ns = 0;
            for (auto* c = CMSG_FIRSTHDR (&msg); c != nullptr; c = CMSG_NXTHDR (&msg, c))
            {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS)
                {
                    timespec ts{};
                    std::memcpy (&ts, CMSG_DATA (c), sizeof (ts));
                    ns = (std::int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
                }
                else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL)
                {
                    std::uint32_t dropped = 0;
                    std::memcpy (&dropped, CMSG_DATA (c), sizeof (dropped));
                    droppedBySocket = dropped;
                }
            }
            const auto arrival = decode (buffer, (std::size_t)size, ns != 0 ? ns : wallNs());
            ++received;
            if (received == dropAt)
                continue;
            if (received == holdAt)
            {
                held = arrival;
                continue;
            }
            log.add (arrival);
            if (holdAt > 0 && received == holdAt + heldFor)
                log.add (held);
        }
    }

    // "#bundle", time tag, element size, then the message: address, ",f", float.
    Arrival decode (const char* data, std::size_t size, std::int64_t ns) const
    {
        constexpr std::size_t addressAt = 20;
        if (size < addressAt + 12 || std::memcmp (data, "#bundle", 8) != 0)
            return {ns, -1, 0.0};
        const auto addressLength = ::strnlen (data + addressAt, size - addressAt);
        const auto tagsAt = addressAt + (addressLength + 4) / 4 * 4;
        if (tagsAt + 8 > size || std::memcmp (data + tagsAt, ",f\0\0", 4) != 0)
            return {ns, -1, 0.0};
        const auto found = paths.find (std::string_view (data + addressAt, addressLength));
        std::uint32_t bits;
        std::memcpy (&bits, data + tagsAt + 4, 4);
        bits = ntohl (bits);
        float value;
        std::memcpy (&value, &bits, 4);
        return {ns, found != paths.end() ? found->second : -1, (double)value};
    }

    // To show the run failing: VIMO_BENCH_DROP_DATAGRAM=n loses the n-th
    // datagram, VIMO_BENCH_HOLD_DATAGRAM=n lets the next 40 pass it.
    static long fromEnvironment (const char* name)
    {
        const char* text = std::getenv (name);
        return text != nullptr ? std::atol (text) : 0;
    }
    const long dropAt = fromEnvironment ("VIMO_BENCH_DROP_DATAGRAM");
    const long holdAt = fromEnvironment ("VIMO_BENCH_HOLD_DATAGRAM");
    static constexpr long heldFor = 40; // more than two frames of 18 values
    long received = 0;
    Arrival held;

    ArrivalLog& log;
    const std::map<std::string, int, std::less<>> paths;
    int fd = -1;
    std::atomic<bool> running{true};
    std::thread reader;
};

// A frame the manager parsed, read as the peer device would: one arrival per
// modifier message, whose gesture the input it is addressed to tells. The
// stack's own traffic (not addressed to the peer) is no arrival. Runs on the
// manager's reader thread, the log's one writer; the stamp is taken before
// the frame is read, so the reading does not count.
void logChordPlexFrame (const CPMGR::SReceivedFrame& frame, CPCHAI::CComputerCHAI& chai,
                        const std::map<std::uint16_t, int>& gestureOfInput, ArrivalLog& log)
{
    const auto ns = wallNs();
    if (! frame.frame.checkMatched || frame.frame.payload.empty())
        return log.add ({ns, -1, 0.0});
    auto* blob = new CPG::CCPContainerMessageBlob();
    blob->Assign (frame.frame.payload.data(), (std::uint32_t)frame.frame.payload.size());
    CPG::CCPContainerMessage container;
    if (! container.AttachBlob (blob) || ! container.DeserializeMessages())
        return log.add ({ns, -1, 0.0});
    const CPG::CDestinationList& destinations = container.GetDestinations();
    if (destinations.GetCount() == 0 || ! (destinations[0].deviceID == bench::AssignedChordPlexPort::peerDevice()))
        return;

    for (auto* m = container.GetMessages().GetFirst(); m != nullptr;
         m = CPG::CPList<CPG::CCPMessage_Generic>::GetNext (m))
    {
        // Outputs also tell their peers they connected.
        const auto* app = dynamic_cast<const CPG::CCPMessage_APP_Generic*> (m);
        if (app == nullptr || (app->GetKind() & 0x3F) != CPCHAI::CAppModifierMessage::kKind)
            continue;
        const auto found = gestureOfInput.find (destinations[0].inoutID);
        if (destinations.GetCount() != 1 || found == gestureOfInput.end())
        {
            log.add ({ns, -1, 0.0});
            continue;
        }
        const CPG::CMACMutexLock lock (chai.GetMutex());
        auto* modifier = CPCHAI::CAppModifierMessage::CreateFromPayload (
            &chai, app->GetPayload(), app->GetPayload() + app->GetPayloadLength(), false, false);
        if (modifier == nullptr)
        {
            log.add ({ns, -1, 0.0});
            continue;
        }
        log.add ({ns, found->second, (double)modifier->GetRawValue()});
        modifier->Release();
    }
}

enum class Wire
{
    osc,
    midi,
    chordPlex
};

// The engine objects of one run, wired as the application wires them.
struct Road
{
    Road (Wire wire, int gestures, ArrivalLog& log, int oscPort, GestureProcessor* probe = nullptr)
    {
        AccessPoints::reset();
        AccessPoints::setDocument (&document);
        AccessPoints::setGestureQueue (&queue);

        document.setOscHostname ("127.0.0.1");
        document.setOscPortNumber (oscPort);
        document.setOscEnabled (true);
        document.setOscDecimation (0);
        document.setMidiDecimation (0);
        document.setSmoothing (0);
        for (int i = 0; i < gestures && wire != Wire::chordPlex; ++i)
        {
            const auto id = streamingGesture (i);
            GestureConfig c ((int)getGestureHand (id), (int)getGestureOpenness (id), (int)getGestureType (id));
            c.rest = 101; // the hands never leave; no rest traffic either way
            if (wire == Wire::osc)
            {
                c.channel = GestureConfig::oscChannel;
            }
            else
            {
                c.channel = 1;
                c.resolution = 1;
                c.midicc = i;
                c.midicc2 = i + 32;
            }
            document.gestureConfigChanged (c);
        }

        std::ostringstream quiet; // the MIDI port announces its virtual output
        auto* previous = std::cout.rdbuf (quiet.rdbuf());
        midi = std::make_unique<MidiOutputPort> ("VIMO", std::make_unique<RecordingMidiSystem> (log));
        osc = std::make_unique<OscOutputPort>();
        for (auto* port : std::initializer_list<DocumentListener*>{midi.get(), osc.get()})
        {
            port->documentChanged (&document);
            port->activeGesturesChanged (&document, document.computeActiveGestures());
        }
        std::cout.rdbuf (previous);
        queue.addProcessor (probe);
        queue.addProcessor (midi.get());
        queue.addProcessor (osc.get());
        if (wire == Wire::chordPlex)
        {
            std::vector<GestureId> ids;
            std::map<std::uint16_t, int> gestureOfInput;
            for (int i = 0; i < gestures; ++i)
            {
                ids.push_back (streamingGesture (i));
                gestureOfInput[bench::AssignedChordPlexPort::peerInput (getGestureSlot (ids.back()))] = i;
            }
            chordPlex = std::make_unique<bench::AssignedChordPlexPort> (document, ids);
            chordPlex->manager.SetFrameHandler ([&log, gestureOfInput, chai = chordPlex->chai] (
                                                    CPMGR::CTestNetworkManager&, const CPMGR::SReceivedFrame& frame)
                                                { logChordPlexFrame (frame, *chai, gestureOfInput, log); });
            queue.addProcessor (chordPlex->port.get());
        }
        leap = std::make_unique<LeapHandler> (&queue, nullptr);
        queue.processPending(); // hands the first, empty list back
    }

    ~Road()
    {
        queue.disable();
        handler.stop();
        leap->stop();
        midi->stop();
        leap.reset();
        if (chordPlex != nullptr)
            chordPlex->manager.SetFrameHandler ({}); // reads with the CHAI, which goes first
        chordPlex.reset();
        osc.reset();
        midi.reset();
        AccessPoints::reset();
    }

    void inject (const Leap::Frame& frame) { leap->getController().injectFrame (frame); }

    VimoDocument document;
    GestureQueue queue;
    GestureHandler handler{queue};
    std::unique_ptr<MidiOutputPort> midi;
    std::unique_ptr<OscOutputPort> osc;
    std::unique_ptr<LeapHandler> leap;
    std::unique_ptr<bench::AssignedChordPlexPort> chordPlex;
};

// What each mapped gesture must send, frame by frame.
struct Expected
{
    struct Value
    {
        int frame;
        double value;
    };
    std::vector<std::vector<Value>> perGesture;
    std::size_t total = 0;
};

class ExpectingListener : public OscOutputListener, public ChordPlexOutputListener
{
public:
    explicit ExpectingListener (Expected& e) : expected (e), last (e.perGesture.size(), DataOutputProcessor::unsetValue)
    {
    }

    // The port tells of repeated values too, which it does not send again.
    void handleOscOutput (GestureId id, double value) override { expect (id, value, (double)(float)value); }

    // Told only of the values it sent.
    void handleChordPlexOutput (GestureId id, unsigned value) override { expect (id, value, value); }

    int frame = 0;

private:
    // `sent` is the value as the wire carries it.
    void expect (GestureId id, double value, double sent)
    {
        for (int g = 0; g < (int)expected.perGesture.size(); ++g)
        {
            if (streamingGesture (g) != id)
                continue;
            if (last[(size_t)g] != value)
            {
                expected.perGesture[(size_t)g].push_back ({frame, sent});
                ++expected.total;
            }
            last[(size_t)g] = value;
        }
    }

    Expected& expected;
    std::vector<double> last;
};

// Plays the frames once through the same road on this thread alone.
Expected learnExpected (Wire wire, int gestures, const std::vector<Leap::Frame>& frames)
{
    Expected expected;
    expected.perGesture.resize ((size_t)gestures);
    bench::LoopbackDrain drain;
    ArrivalLog midiLog (frames.size() * (size_t)gestures + 64);
    Road road (wire, gestures, midiLog, drain.port);
    ExpectingListener listener (expected);
    if (wire == Wire::osc)
        road.osc->addListener (&listener);
    if (wire == Wire::chordPlex)
        road.chordPlex->port->addListener (&listener);

    std::size_t seen = 0;
    for (int k = 0; k < (int)frames.size(); ++k)
    {
        listener.frame = k;
        road.inject (frames[(size_t)k]);
        road.queue.processPending();
        for (; wire == Wire::midi && seen < midiLog.size(); ++seen)
            if (midiLog[seen].gesture >= 0)
            {
                expected.perGesture[(size_t)midiLog[seen].gesture].push_back ({k, midiLog[seen].value});
                ++expected.total;
            }
    }
    road.osc->removeListener (&listener);
    if (wire == Wire::chordPlex)
        road.chordPlex->port->removeListener (&listener);
    return expected;
}

double percentile (std::vector<double>& v, double p)
{
    if (v.empty())
        return 0.0;
    const auto at = (std::size_t)std::min ((double)(v.size() - 1), std::floor (p * (double)v.size()));
    std::nth_element (v.begin(), v.begin() + (std::ptrdiff_t)at, v.end());
    return v[at];
}

// Matches the arrivals against the expected values, gesture by gesture, in
// arrival order: a value that arrives ahead of its turn leaves the ones it
// passed as missing; one of those arriving later is out of order, one never
// arriving is lost. Returns an empty text, or what went wrong.
std::string analyse (const ArrivalLog& log, const Expected& expected, const std::vector<std::int64_t>& frameNs,
                     std::vector<double>& latencyUs, std::vector<double>& jitterUs)
{
    constexpr std::size_t reach = 64; // the sweep's values repeat, but never this close
    const auto gestures = expected.perGesture.size();
    std::vector<std::size_t> next (gestures, 0);
    std::vector<std::vector<std::size_t>> missing (gestures);
    std::vector<double> lastLatency (gestures, -1.0);
    const auto nameOf = [] (std::size_t g) { return getGestureName (streamingGesture ((int)g)).toStdString(); };

    for (std::size_t i = 0; i < log.size(); ++i)
    {
        const auto& a = log[i];
        if (a.gesture < 0 || a.gesture >= (int)gestures)
            return "a value arrived for no mapped gesture";
        const auto g = (size_t)a.gesture;
        const auto& list = expected.perGesture[g];

        for (const auto m : missing[g])
            if (m + reach >= next[g] && list[m].value == a.value)
                return "a value of " + nameOf (g) + " from frame " + std::to_string (list[m].frame) +
                       " arrived out of order";

        auto k = next[g];
        while (k < list.size() && k < next[g] + reach && list[k].value != a.value)
            ++k;
        if (k == list.size() || list[k].value != a.value)
            return "a value of " + nameOf (g) + " that no frame sent next: " + std::to_string (a.value);
        for (auto m = next[g]; m < k; ++m)
            missing[g].push_back (m);
        next[g] = k + 1;

        const double latency = (double)(a.ns - frameNs[(size_t)list[k].frame]) / 1000.0;
        latencyUs.push_back (latency);
        if (lastLatency[g] >= 0.0)
            jitterUs.push_back (std::abs (latency - lastLatency[g]));
        lastLatency[g] = latency;
    }

    for (std::size_t g = 0; g < gestures; ++g)
    {
        const auto& list = expected.perGesture[g];
        for (auto m = next[g]; m < list.size(); ++m)
            missing[g].push_back (m);
        if (! missing[g].empty())
            return "lost " + std::to_string (missing[g].size()) + " value(s) of " + nameOf (g) +
                   ", the first from frame " + std::to_string (list[missing[g].front()].frame);
    }
    return {};
}

void frameToWire (benchmark::State& state, Wire wire)
{
    juce::MessageManager::getInstance();
    const int gestures = (int)state.range (0);
    const int fps = (int)state.range (1); // 0: as fast as the road takes them
    const int frameCount = fps == 110 ? 220 : 2000;

    std::vector<Leap::Frame> frames;
    for (int k = 0; k < frameCount; ++k)
        frames.push_back (bench::sweepFrame (k));
    const auto expected = learnExpected (wire, gestures, frames);
    if (expected.total < (std::size_t) (gestures * (frameCount - 1)))
        return bench::failRun (state, "the sweep does not move every mapped gesture every frame");

    std::map<std::string, int, std::less<>> paths;
    for (int g = 0; g < gestures; ++g)
        paths[getDefaultOscPath (streamingGesture (g)).toStdString()] = g;

    for (auto _ : state)
    {
        ArrivalLog log (expected.total + 1024);
        OscReceiver receiver (log, paths);
        std::vector<std::int64_t> frameNs ((size_t)frameCount);
        WakeProbe probe ((size_t)frameCount);
        {
            Road road (wire, gestures, log, receiver.port, &probe);
            road.handler.start();
            std::this_thread::sleep_for (std::chrono::milliseconds (20)); // the handler is waiting

            timespec due{};
            ::clock_gettime (CLOCK_MONOTONIC, &due);
            const long periodNs = fps > 0 ? 1000000000L / fps : 0;
            for (int k = 0; k < frameCount; ++k)
            {
                if (periodNs > 0)
                    sleepUntilNext (due, periodNs);
                frameNs[(size_t)k] = wallNs();
                road.inject (frames[(size_t)k]);
            }

            // The queue hands a batch over only at the end of a frame, so the
            // hands are held still (the last frame again, which sends nothing
            // new) until every value is out, or none came for 200 ms.
            using steady = std::chrono::steady_clock;
            const auto pause = std::chrono::nanoseconds (std::max (periodNs, 1000000L));
            for (auto quietSince = steady::now();
                 log.size() < expected.total && steady::now() - quietSince < std::chrono::milliseconds (200);)
            {
                const auto seen = log.size();
                std::this_thread::sleep_for (pause);
                road.inject (frames.back());
                if (log.size() != seen)
                    quietSince = steady::now();
            }
        }

        std::vector<double> latencyUs, jitterUs;
        auto fault = analyse (log, expected, frameNs, latencyUs, jitterUs);
        if (log.overflowed)
            fault = "more values arrived than the frames sent";
        if (! fault.empty() && receiver.droppedBySocket > 0)
            fault += " (the receiving socket dropped " + std::to_string (receiver.droppedBySocket.load()) +
                     " for want of room)";
        if (! fault.empty())
            return bench::failRun (state, fault);

        std::vector<double> wakeUs;
        for (std::size_t k = 0; k < probe.count; ++k)
            wakeUs.push_back ((double)(probe.stamps[k] - frameNs[k]) / 1000.0);

        const double lastArrivalUs = latencyUs.empty() ? 0.0 : (double)(log[log.size() - 1].ns - frameNs[0]) / 1000.0;
        state.counters["values"] = (double)log.size();
        state.counters["lost"] = 0.0;
        state.counters["lat_p50_us"] = percentile (latencyUs, 0.50);
        state.counters["lat_p99_us"] = percentile (latencyUs, 0.99);
        state.counters["lat_max_us"] = percentile (latencyUs, 1.0);
        state.counters["jit_p50_us"] = percentile (jitterUs, 0.50);
        state.counters["jit_p99_us"] = percentile (jitterUs, 0.99);
        state.counters["jit_max_us"] = percentile (jitterUs, 1.0);
        state.counters["wake_p50_us"] = percentile (wakeUs, 0.50);
        state.counters["wake_p99_us"] = percentile (wakeUs, 0.99);
        state.counters["wake_max_us"] = percentile (wakeUs, 1.0);
        state.counters["frames/s"] = lastArrivalUs > 0.0 ? (double)frameCount / lastArrivalUs * 1e6 : 0.0;
        state.counters["load1"] = bench::loadAverage1();
        state.SetIterationTime (lastArrivalUs / 1e6);
    }
}

// The floor under every figure above: a bare juce::Thread woken by notify,
// as the queue wakes the "Gesture Handler" thread, at the same rates, with no
// work on either side. What the road's wake_* figures add to this is ours.
class WokenThread : public juce::Thread
{
public:
    explicit WokenThread (std::size_t capacity) : juce::Thread ("Woken"), stamps (capacity) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            wait (100);
            // Notifications that came while it was late share one wake-up.
            const auto ns = wallNs();
            for (const int last = posted.load(); count <= last && count < (int)stamps.size(); ++count)
                stamps[(size_t)count] = ns;
        }
    }

    std::atomic<int> posted{-1}; // the last notification sent
    std::vector<std::int64_t> stamps;
    int count = 0; // read once the thread has stopped
};

void threadWakeFloor (benchmark::State& state)
{
    const int fps = (int)state.range (0);
    const int wakes = fps == 110 ? 220 : 2000;
    for (auto _ : state)
    {
        WokenThread thread ((size_t)wakes);
        std::vector<std::int64_t> notifiedNs ((size_t)wakes);
        thread.startThread();
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        timespec due{};
        ::clock_gettime (CLOCK_MONOTONIC, &due);
        const long periodNs = 1000000000L / fps;
        for (int k = 0; k < wakes; ++k)
        {
            sleepUntilNext (due, periodNs);
            notifiedNs[(size_t)k] = wallNs();
            thread.posted = k;
            thread.notify();
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        thread.stopThread (1000);
        if (thread.count != wakes)
            return bench::failRun (state, "the thread never woke for a notification");

        std::vector<double> wakeUs;
        for (std::size_t k = 0; k < (size_t)wakes; ++k)
            wakeUs.push_back ((double)(thread.stamps[k] - notifiedNs[k]) / 1000.0);
        state.counters["wake_p50_us"] = percentile (wakeUs, 0.50);
        state.counters["wake_p99_us"] = percentile (wakeUs, 0.99);
        state.counters["wake_max_us"] = percentile (wakeUs, 1.0);
        state.counters["load1"] = bench::loadAverage1();
        state.SetIterationTime ((double)wakes / fps);
    }
}
BENCHMARK (threadWakeFloor)
    ->Arg (110)
    ->Arg (2000)
    ->ArgName ("fps")
    ->Iterations (1)
    ->Repetitions (3)
    ->DisplayAggregatesOnly (true)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

// gestures (1, 6, 18) x frames a second (the device's 110, 2000, 0 = as fast as possible).
void registerArguments (benchmark::internal::Benchmark* b)
{
    b->ArgsProduct ({{1, 6, maxStreaming}, {110, 2000, 0}})
        ->ArgNames ({"gestures", "fps"})
        ->Iterations (1)
        ->Repetitions (3)
        ->DisplayAggregatesOnly (true)
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond);
}

// Jitter: the change of one gesture's latency from one of its values to the
// next, which is how much its inter-arrival times stray from the frames'.
void frameToOscDatagram (benchmark::State& state)
{
    frameToWire (state, Wire::osc);
}
BENCHMARK (frameToOscDatagram)->Apply (registerArguments);

void frameToMidiSink (benchmark::State& state)
{
    frameToWire (state, Wire::midi);
}
BENCHMARK (frameToMidiSink)->Apply (registerArguments);

// Up to the frame the test manager parsed, stamped as its reader takes it.
void frameToChordPlexFrame (benchmark::State& state)
{
    frameToWire (state, Wire::chordPlex);
}
BENCHMARK (frameToChordPlexFrame)->Apply (registerArguments);

} // namespace
