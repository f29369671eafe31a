/*
 * Exercises the TCP link against a test manager in the same process, over real sockets. Outgoing
 * blobs are framed on the caller's thread; a reader thread cuts incoming bytes into blobs, queues
 * them and signals the owner's event. When a connection ends, the handler is told once, mostly
 * from that reader thread, so the tests poll with a deadline before they look at results. Init
 * comes before Connect, and a link can be connected again after a close. The last tests cover the
 * reader thread's own start and end.
 */
#include "chordplex/runtime/CPContainerMessageBlob.h"
#include "chordplex/runtime/MACEvent.h"
#include "chordplex/runtime/MessageLinkCHAINotificationHandler.h"
#include "chordplex/runtime/TCPIPMessageLinkCHAI.h"
#include "chordplex/runtime/ThreadManager.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

using CPG::CCPContainerMessageBlob;
using CPG::CTCPIPMessageLinkCHAI;
using CPMGR::CTestNetworkManager;
using CPMGR::SFrameFaults;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

namespace
{
constexpr auto kPatience = 5s; // only reached when something is broken

// Each byte is 31 more than the one before, modulo 256, so Payload (3, 1) is 1, 32, 63. The tag's
// first two bytes differ by 64, so no payload can contain the tag by accident, and different seeds
// tell frames of equal size apart.
Bytes Payload (std::size_t size, std::uint8_t seed)
{
    Bytes bytes (size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = (std::uint8_t) (seed + i * 31);
    return bytes;
}

// Holds one reference, released on scope exit.
struct BlobRef
{
    // Takes over the caller's reference and adds none, so the caller must not release it as well.
    explicit BlobRef (CCPContainerMessageBlob* b = nullptr) : blob (b) {}
    ~BlobRef()
    {
        if (blob != nullptr)
            blob->Release();
    }
    // A copy would release the same reference twice. Of can still return by value, because its
    // result is built directly in the caller's variable.
    BlobRef (const BlobRef&) = delete;
    BlobRef& operator= (const BlobRef&) = delete;

    // The new blob's first reference passes to the BlobRef. Empty input leaves the blob without an
    // assigned payload.
    static BlobRef Of (const Bytes& bytes)
    {
        auto* blob = new CCPContainerMessageBlob();
        if (! bytes.empty())
            blob->Assign (bytes.data(), (std::uint32_t)bytes.size());
        return BlobRef (blob);
    }

    CCPContainerMessageBlob* blob;
};

// Notices may come from the reader thread while the test thread asks for the count, so both go
// through the mutex.
class ClosedCounter : public CPG::IMessageLinkCHAINotificationHandler
{
public:
    void OnLinkClosed (CPG::IMessageLinkCHAI*) override
    {
        std::lock_guard<std::mutex> lock (mutex);
        ++count;
        // Written under the same lock as count: a test that has seen the new count may read it
        // without locking until the next close.
        thread = std::this_thread::get_id();
    }

    int Count()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return count;
    }

    // Returns true for more notices than expected as well, so a test that needs exactly one
    // compares Count afterwards.
    bool WaitFor (int expected)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (Count() < expected && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (1ms);
        return Count() >= expected;
    }

    std::mutex mutex;
    int count = 0;
    std::thread::id thread;
};

class LinkTest : public ::testing::Test
{
protected:
    // Leaves the link initialised but not connected, so that tests can look at that state or make
    // the manager refuse first.
    void SetUp() override
    {
        ASSERT_TRUE (manager.Start());
        link.RegisterNotificationHandler (&closed);
        ASSERT_EQ (link.Init (&event, manager.GetPort(), "CHAI TCPIPLink", nullptr), 0u);
    }

    // The number is the manager's total since it started, not the connections open now: a second
    // connect in the same test passes 2. Refused attempts don't add to it.
    void ConnectLink (std::uint64_t expectedConnections = 1)
    {
        ASSERT_EQ (link.Connect(), 0u);
        ASSERT_TRUE (manager.WaitForAccepted (expectedConnections, kPatience));
    }

    // Waits until `count` frames in all have been queued by the reader.
    bool WaitForQueued (std::uint32_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        // Passing false reads the counter without clearing it. It counts frames ever queued, so
        // taking blobs out does not lower it, but a test that clears it starts again from 1.
        while (link.GetFromVNMCount (false) < count)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // The event only cuts the wait short. A signal that was consumed elsewhere costs at
            // most 10 ms, since the counter decides.
            event.WaitFor (10);
        }
        return true;
    }

    template <typename Condition> static bool WaitUntil (Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (1ms);
        }
        return true;
    }

    // Empties the queue in order and stops at the first non-zero result. It doesn't wait for
    // frames still on their way, so call WaitForQueued first.
    std::vector<Bytes> TakeAll()
    {
        std::vector<Bytes> payloads;
        CCPContainerMessageBlob* blob = nullptr;
        while (link.Receive (blob) == 0)
        {
            // Releases the blob at the end of each round, after its bytes have been copied.
            BlobRef held (blob);
            payloads.emplace_back (blob->GetBytes(), blob->GetBytes() + blob->GetLength());
        }
        return payloads;
    }

    // The link is declared last and so destroyed first, while the event, the handler and the
    // manager it works with still exist.
    CTestNetworkManager manager;
    CPG::CMACEvent event{false, "LinkTestOwner"};
    ClosedCounter closed;
    CTCPIPMessageLinkCHAI link;
};
} // namespace

TEST_F (LinkTest, framesTravelBothWaysAndAreCountedExactly)
{
    ConnectLink();
    const Bytes out = Payload (100, 1);
    const BlobRef blob = BlobRef::Of (out);
    ASSERT_EQ (link.Send (blob.blob), 0u);
    ASSERT_TRUE (manager.WaitForGoodFrames (1, kPatience));
    const auto log = manager.GetReceivedFrames();
    ASSERT_EQ (log.size(), 1u);
    EXPECT_EQ (log[0].frame.payload, out);

    const Bytes in = Payload (33, 9);
    ASSERT_TRUE (manager.SendPayload (in));
    ASSERT_TRUE (WaitForQueued (1));
    EXPECT_TRUE (link.IsMsgReceivedFromVNM());
    EXPECT_EQ (TakeAll(), std::vector<Bytes>{in});

    // The two size counters measure different things: sent bytes include the 12 bytes of framing,
    // 100 + 12 = 112, while received bytes are payload alone. Passing true returns the old value
    // and then clears it, as the last two lines show.
    EXPECT_EQ (link.GetToVNMCount (false), 1u);
    EXPECT_EQ (link.GetToVNMSize (false), 112u);
    EXPECT_EQ (link.GetFromVNMCount (false), 1u);
    EXPECT_EQ (link.GetFromVNMSize (false), 33u);
    EXPECT_EQ (link.GetToVNMCount (true), 1u);
    EXPECT_EQ (link.GetToVNMCount (false), 0u);
}

TEST_F (LinkTest, splitAndCoalescedFramesArriveInOrder)
{
    ConnectLink();
    std::vector<Bytes> sent;
    // Sizes run through the whole accepted range: 1 for i = 0, 1481 for i = 40, 18 for i = 41 and
    // 1498 for i = 81. The last is more than Send would take, as the receiving side accepts
    // payloads up to 1500 bytes.
    for (int i = 0; i < 120; ++i)
        sent.push_back (Payload (1 + (i * 37) % 1500, (std::uint8_t)i));

    // One byte per write, then every frame in a single write, then odd splits of a coalesced run.
    manager.SetWriteChunkSize (1);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE (manager.SendPayload (sent[i]));
    manager.SetWriteChunkSize (0);
    ASSERT_TRUE (manager.SendPayloads ({sent.begin() + 10, sent.begin() + 60}));
    // Writes of 997 bytes ignore the frame borders, so headers, payloads and check values get cut
    // at changing places.
    manager.SetWriteChunkSize (997);
    ASSERT_TRUE (manager.SendPayloads ({sent.begin() + 60, sent.end()}));

    ASSERT_TRUE (WaitForQueued (120));
    EXPECT_EQ (TakeAll(), sent);
    std::uint32_t bytes = 0;
    for (const auto& payload : sent)
        bytes += (std::uint32_t)payload.size();
    EXPECT_EQ (link.GetFromVNMCount (false), 120u);
    EXPECT_EQ (link.GetFromVNMSize (false), bytes);
}

TEST_F (LinkTest, eachBadFrameIsDroppedAndTheFramesAfterItStillArrive)
{
    ConnectLink();
    const Bytes good = Payload (20, 3);
    struct Fault
    {
        const char* name;
        SFrameFaults faults;
    };
    // Each entry spoils one thing: the check value, the length field, or the bytes ahead of the
    // frame. The garbage holds the tag's second and third bytes without the first, which must not
    // count as a start.
    std::vector<Fault> faultsList{
        {"garbage", {false, std::nullopt, {0x00, 0xEB, 0xAF, 0x55, 0x12}}},
        {"bad check", {true, std::nullopt, {}}},
        {"length 0", {false, 0u, {}}},
        {"length 1501", {false, 1501u, {}}},
        {"length 0xFFFFFFFF", {false, 0xFFFFFFFFu, {}}},
    };

    std::vector<Bytes> expected;
    for (std::size_t i = 0; i < faultsList.size(); ++i)
    {
        SCOPED_TRACE (faultsList[i].name);
        const bool garbageOnly = ! faultsList[i].faults.garbageBefore.empty();
        ASSERT_TRUE (manager.SendPayload (Payload (16, 0xA0), faultsList[i].faults));
        if (garbageOnly)
            expected.push_back (Payload (16, 0xA0)); // garbage ahead of a good frame only costs the garbage
        // A good frame follows each fault at once, so a parser that trusted a bad length would
        // swallow it and the lists would differ.
        const Bytes next = Payload (10 + i, (std::uint8_t)i);
        ASSERT_TRUE (manager.SendPayload (next));
        expected.push_back (next);
    }
    // Garbage that ends in the tag's first byte must not swallow the frame behind it.
    ASSERT_TRUE (manager.SendPayload (good, {false, std::nullopt, {0x11, 0xAB}}));
    expected.push_back (good);

    ASSERT_TRUE (WaitForQueued ((std::uint32_t)expected.size()));
    EXPECT_EQ (TakeAll(), expected);
    EXPECT_EQ (link.GetFromVNMCount (false), expected.size());
    // One bad check and three bad lengths. Skipped garbage is not a dropped frame, and the
    // accepted frames are counted separately.
    EXPECT_EQ (link.GetDroppedFrameCount(), 4u);
}

TEST_F (LinkTest, sendRefusesWhatItCannotFrame)
{
    const BlobRef small = BlobRef::Of (Payload (8, 1));
    CTCPIPMessageLinkCHAI uninitialised;
    CCPContainerMessageBlob* none = nullptr;
    // Without Init the three calls give 513 whatever their arguments; a null event makes Init
    // itself fail with 515.
    EXPECT_EQ (uninitialised.Send (small.blob), 513u);
    EXPECT_EQ (uninitialised.Receive (none), 513u);
    EXPECT_EQ (uninitialised.Connect(), 513u);
    EXPECT_EQ (uninitialised.Init (nullptr, 1, "x", nullptr), 515u);

    // The fixture's link is initialised but not connected. Send needs a connection and gives 514,
    // while Receive only looks at the queue and gives 526 for an empty one, leaving the pointer
    // null.
    EXPECT_EQ (link.Send (small.blob), 514u);
    EXPECT_EQ (link.Receive (none), 526u);
    EXPECT_EQ (none, nullptr);

    ConnectLink();
    EXPECT_EQ (link.Connect(), 516u);
    EXPECT_EQ (link.Send (nullptr), 519u);

    // The limit is on the whole frame: 1488 + 12 = 1500 still fits, 1489 + 12 = 1501 does not. The
    // counters below show that refused sends add nothing.
    const BlobRef largest = BlobRef::Of (Payload (1488, 2));
    const BlobRef tooLarge = BlobRef::Of (Payload (1489, 3));
    EXPECT_EQ (link.Send (tooLarge.blob), 521u);
    EXPECT_EQ (link.Send (largest.blob), 0u);
    EXPECT_EQ (link.GetToVNMCount (false), 1u);
    EXPECT_EQ (link.GetToVNMSize (false), 1500u);

    // Only the 1488-byte frame reached the manager.
    EXPECT_EQ (link.Send (small.blob), 0u);
    ASSERT_TRUE (manager.WaitForGoodFrames (2, kPatience));
    const auto log = manager.GetReceivedFrames();
    ASSERT_EQ (log.size(), 2u);
    EXPECT_EQ (log[0].frame.lengthField, 1488u);
    EXPECT_EQ (manager.GetBadFrameCount(), 0u);
}

TEST_F (LinkTest, connectFailsCleanlyWhenTheManagerRefuses)
{
    ASSERT_TRUE (manager.SetRefuseConnections (true));
    EXPECT_EQ (link.Connect(), 518u);
    EXPECT_FALSE (link.IsConnected());
    // An attempt that never became a connection has nothing to close, so the handler stays quiet.
    EXPECT_EQ (closed.Count(), 0);

    // The same link connects after the refusal without another Init.
    ASSERT_TRUE (manager.SetRefuseConnections (false));
    ConnectLink();
    EXPECT_TRUE (link.IsConnected());
}

TEST_F (LinkTest, linkClosedIsToldExactlyOnceHoweverTheConnectionEnds)
{
    enum class Ending
    {
        RemoteClose,
        CloseMidFrame,
        Reset,
        LocalDisconnect
    };
    const std::pair<const char*, Ending> endings[] = {{"remote close", Ending::RemoteClose},
                                                      {"close mid-frame", Ending::CloseMidFrame},
                                                      {"reset", Ending::Reset},
                                                      {"local disconnect", Ending::LocalDisconnect}};
    int expectedCloses = 0;
    std::uint64_t connections = 0;
    // One link goes through all the endings in turn, so each round also shows that the previous
    // one left it fit to connect again.
    for (const auto& [name, ending] : endings)
    {
        SCOPED_TRACE (name);
        ConnectLink (++connections);
        const Bytes queued = Payload (12, 5);
        ASSERT_TRUE (manager.SendPayload (queued));
        // The frame has to be queued before the connection ends, or the queue checks below would
        // depend on timing.
        ASSERT_TRUE (WaitForQueued (1));

        switch (ending)
        {
            case Ending::RemoteClose:
                manager.CloseConnection();
                break;
            case Ending::CloseMidFrame:
                // The connection closes with a frame half read; that frame must neither reach the
                // queue nor cost a second notice.
                manager.SendPartialFrameAndClose (Payload (200, 1), 100);
                break;
            case Ending::Reset:
                manager.ResetConnection();
                break;
            case Ending::LocalDisconnect:
                EXPECT_EQ (link.Disconnect(), 0u);
                break;
        }
        ++expectedCloses;
        ASSERT_TRUE (closed.WaitFor (expectedCloses));
        EXPECT_FALSE (link.IsConnected());

        if (ending != Ending::LocalDisconnect)
        {
            // Told from the reader thread; what was queued stays until the owner takes it.
            EXPECT_NE (closed.thread, std::this_thread::get_id());
            EXPECT_EQ (link.GetReceiveQueueSize(), 1u);
            // After a remote end the first Disconnect throws away what is still queued. The next
            // one finds nothing to do, and both return 0 without telling the handler again.
            EXPECT_EQ (link.Disconnect(), 0u);
        }
        EXPECT_EQ (link.GetReceiveQueueSize(), 0u);
        EXPECT_EQ (link.Disconnect(), 0u);
        EXPECT_EQ (closed.Count(), expectedCloses);
        // Clears the counter, as WaitForQueued (1) in the next round would otherwise pass before
        // its frame had arrived.
        link.GetFromVNMCount (true);
    }
}

TEST_F (LinkTest, aManagerThatStopsReadingCostsOneBoundedSendAndTheConnection)
{
    ConnectLink();
    // With nobody reading, the socket buffers fill up. Sends succeed until then, and the one that
    // finds no room must give up instead of blocking.
    manager.SetReading (false);
    const BlobRef blob = BlobRef::Of (Payload (1488, 7));

    std::uint32_t result = 0;
    auto slowest = std::chrono::steady_clock::duration::zero();
    // The upper limit only keeps the loop finite: 200000 frames of 1500 bytes are 300 MB, far
    // beyond what the buffers should hold.
    for (int i = 0; i < 200000 && result == 0; ++i)
    {
        const auto before = std::chrono::steady_clock::now();
        result = link.Send (blob.blob);
        slowest = std::max (slowest, std::chrono::steady_clock::now() - before);
    }
    EXPECT_EQ (result, 525u);
    EXPECT_LT (slowest, 2s); // bounded near 200 ms; this only catches a sender held for good

    // The failed send ends the connection as well, because a frame that is partly written would
    // leave the manager unable to find the next one by its length. Later sends then fail at once
    // with 514.
    ASSERT_TRUE (closed.WaitFor (1));
    EXPECT_FALSE (link.IsConnected());
    EXPECT_EQ (link.Send (blob.blob), 514u);

    // The link can be made again.
    ConnectLink (2);
    // Reading is still switched off, but a single frame fits in the new connection's buffers.
    EXPECT_EQ (link.Send (blob.blob), 0u);
}

TEST_F (LinkTest, framesBeyondTheQueueLimitAreDroppedNotStored)
{
    ConnectLink();
    const std::uint32_t limit = CTCPIPMessageLinkCHAI::kMaxQueuedBlobs;
    std::vector<Bytes> batch;
    for (std::uint32_t i = 0; i < limit + 50; ++i)
        batch.push_back (Payload (4, (std::uint8_t)i));
    ASSERT_TRUE (manager.SendPayloads (batch));
    ASSERT_TRUE (WaitForQueued (limit));
    // All 50 surplus frames must have been dropped before one blob is taken. Otherwise a late one
    // would fill the free place and the marker would be dropped instead.
    ASSERT_TRUE (WaitUntil ([&] { return link.GetDroppedFrameCount() == 50; }));
    EXPECT_EQ (link.GetReceiveQueueSize(), limit);

    // Once one is taken, the next frame is queued again; the 50 in between were dropped.
    CCPContainerMessageBlob* first = nullptr;
    ASSERT_EQ (link.Receive (first), 0u);
    BlobRef held (first);
    const Bytes marker = Payload (9, 0x77);
    ASSERT_TRUE (manager.SendPayload (marker));
    // Dropped frames don't raise this counter, so the marker is number limit + 1.
    ASSERT_TRUE (WaitForQueued (limit + 1));

    const auto queued = TakeAll();
    ASSERT_EQ (queued.size(), limit);
    // With the first frame taken, the queue holds batch[1] to batch[limit - 1] and then the
    // marker. If the limit were 4, index 2 would be batch[3] and index 3 the marker.
    EXPECT_EQ (queued[limit - 2], batch[limit - 1]);
    EXPECT_EQ (queued.back(), marker);
    EXPECT_EQ (link.GetHighestQueueDepth(), limit);
}

#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
// Not built under the address and thread sanitizers, which put their own allocator in place of the
// one that mallinfo2 reports on.
TEST_F (LinkTest, aHundredThousandBadFramesLeaveMemoryFlat)
{
    ConnectLink();
    const std::vector<Bytes> batch (1000, Payload (100, 1));
    const SFrameFaults badCheck{true, std::nullopt, {}};

    // Warm up, so that buffers that stay anyway are counted before.
    ASSERT_TRUE (manager.SendPayloads (batch, badCheck));
    // The good frame marks the end of the batch: frames are handled in order, so once it is queued
    // the 1000 bad ones before it are done with.
    ASSERT_TRUE (manager.SendPayload (Payload (5, 5)));
    ASSERT_TRUE (WaitForQueued (1));
    TakeAll();
    const std::size_t before = mallinfo2().uordblks;

    // 100 rounds of 1000 frames. Each has a valid length, so room is allocated before the check
    // fails, and that room has to be freed every time.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (manager.SendPayloads (batch, badCheck));
    ASSERT_TRUE (manager.SendPayload (Payload (5, 6)));
    ASSERT_TRUE (WaitForQueued (2));
    TakeAll();

    const std::size_t after = mallinfo2().uordblks;
    EXPECT_EQ (link.GetFromVNMCount (false), 2u);
    // Keeping every bad payload would take more than 10 MB.
    EXPECT_LT (after, before + 512 * 1024);
}
#endif

TEST_F (LinkTest, sendingWhileTheConnectionEndsNeverTouchesAFreedSocket)
{
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    const BlobRef blob = BlobRef::Of (Payload (64, 1));
    ConnectLink();

    std::thread sender (
        [&]
        {
            while (! stop)
            {
                const std::uint32_t result = link.Send (blob.blob);
                // While the connection comes and goes, a send may succeed, find no connection
                // (514) or lose it halfway (525). Any other result counts as unexpected.
                if (result != 0 && result != 514 && result != 525)
                    ++unexpected;
            }
        });
    for (std::uint64_t round = 1; round <= 20; ++round)
    {
        // Odd rounds end the connection from this side and even rounds from the manager's, while
        // the sender keeps using the link from its own thread.
        if (round % 2 == 0)
            manager.ResetConnection();
        else
            link.Disconnect();
        // The notice of this round must be in before the next connection is made, so that the
        // count stays equal to the round.
        ASSERT_TRUE (closed.WaitFor ((int)round));
        link.Disconnect();
        // Round 1 replaces the first connection, so it waits for the second accept.
        ConnectLink (round + 1);
    }
    stop = true;
    sender.join();
    EXPECT_EQ (unexpected.load(), 0);
    // The 21st connection, made in the last round, is still open and has not been reported.
    EXPECT_EQ (closed.Count(), 20);
}

TEST_F (LinkTest, pushedBlobsQueueBehindReceivedOnesWithTheirOwnReference)
{
    ConnectLink();
    ASSERT_TRUE (manager.SendPayload (Payload (3, 1)));
    ASSERT_TRUE (WaitForQueued (1));
    event.WaitFor (0); // consume the reader's signal

    const BlobRef pushed = BlobRef::Of (Payload (6, 2));
    // The queue takes a reference of its own, so the one in pushed stays with the test. A null
    // blob is refused and leaves the queue at two entries.
    EXPECT_EQ (link.PushReceived (pushed.blob), 0u);
    EXPECT_EQ (link.PushReceived (nullptr), 519u);
    // Pushing must wake the owner just as a received frame does; the earlier signal was used up
    // above, so this one comes from the push.
    EXPECT_TRUE (event.WaitFor (0));
    EXPECT_EQ (link.GetReceiveQueueSize(), 2u);
    EXPECT_EQ (link.GetFromVNMCount (false), 1u); // only frames from the manager count

    EXPECT_EQ (TakeAll(), (std::vector<Bytes>{Payload (3, 1), Payload (6, 2)}));
    EXPECT_EQ (pushed.blob->GetLength(), 6u); // still ours after the queue let go
}

namespace
{
// An owner that reacts to the close from inside the notification.
class ReconnectingOwner : public CPG::IMessageLinkCHAINotificationHandler
{
public:
    void OnLinkClosed (CPG::IMessageLinkCHAI* closedLink) override
    {
        // Runs on the reader thread when the manager closes, so Disconnect can't wait for that
        // thread to finish here and has to return all the same.
        disconnectResult = closedLink->Disconnect();
        connectResult = closedLink->Connect();
        // Raised last: a test that sees the new number can rely on both results having been
        // stored.
        ++calls;
    }

    // 99 is none of the results checked in the tests, so it shows a call that never returned.
    std::atomic<std::uint32_t> disconnectResult{99};
    std::atomic<std::uint32_t> connectResult{99};
    std::atomic<int> calls{0};
};
} // namespace

TEST_F (LinkTest, theOwnerMayDisconnectButNotReconnectFromTheCloseNotification)
{
    ReconnectingOwner owner;
    link.RegisterNotificationHandler (&owner);
    ConnectLink();
    ASSERT_TRUE (manager.SendPayload (Payload (3, 1)));
    ASSERT_TRUE (WaitForQueued (1));
    manager.CloseConnection();

    ASSERT_TRUE (WaitUntil ([&] { return owner.calls.load() == 1; }));
    EXPECT_EQ (owner.disconnectResult.load(), 0u);
    // Starting a new run from the notice is refused, since the old reader is still inside the
    // handler. The Disconnect before it was accepted and has already emptied the queue.
    EXPECT_EQ (owner.connectResult.load(), 513u);
    EXPECT_EQ (link.GetReceiveQueueSize(), 0u);
    EXPECT_FALSE (link.IsConnected());

    // From the owner's own thread all is possible again.
    ConnectLink (2);
    EXPECT_TRUE (link.IsConnected());
    // This Disconnect causes the second notice and returns after it. It must also come before the
    // end of the test, because owner is destroyed before the link that points to it.
    EXPECT_EQ (link.Disconnect(), 0u);
    EXPECT_EQ (owner.calls.load(), 2);
}

namespace
{
// Holds every close notice until the test lets it go.
class GatedOwner : public CPG::IMessageLinkCHAINotificationHandler
{
public:
    void OnLinkClosed (CPG::IMessageLinkCHAI*) override
    {
        std::unique_lock<std::mutex> lock (mutex);
        ++entered;
        changed.notify_all();
        // Each notice needs a release of its own: the first waits for released to reach 1, the
        // second for 2. The wait gives up the mutex, so WaitEntered and Release can get in while
        // the notice is held.
        changed.wait (lock, [this] { return released >= entered; });
    }

    bool WaitEntered (int count)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, kPatience, [&] { return entered >= count; });
    }

    void Release()
    {
        std::lock_guard<std::mutex> lock (mutex);
        ++released;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    int released = 0;
};
} // namespace

TEST_F (LinkTest, aReconnectDuringTheCloseNoticeLeavesTheNextRunWaitedFor)
{
    GatedOwner owner;
    link.RegisterNotificationHandler (&owner);
    ConnectLink();
    manager.CloseConnection();
    // From here the first reader is held inside its notice, with its connection already gone.
    ASSERT_TRUE (owner.WaitEntered (1));

    // Connecting while the first notice still runs: the new run starts once it is over.
    std::atomic<std::uint32_t> connectResult{99};
    // Connect is expected to block until the notice is over, so it needs a thread of its own;
    // calling it here would leave nobody to release the gate.
    std::thread connecting ([&] { connectResult = link.Connect(); });
    // Room for a Connect that does not wait to reach the manager; one that waits never does.
    for (int i = 0; i < 50 && manager.GetAcceptedCount() < 2; ++i)
        std::this_thread::sleep_for (2ms);
    owner.Release();
    connecting.join();
    ASSERT_EQ (connectResult.load(), 0u);
    ASSERT_TRUE (manager.WaitForAccepted (2, kPatience));

    // The second connection ends by itself too; Disconnect must wait for its notice.
    manager.CloseConnection();
    // The second run is now held in its notice in the same way. A link that had mixed up the two
    // runs would take it for finished and let Disconnect return early.
    ASSERT_TRUE (owner.WaitEntered (2));
    std::atomic<bool> disconnected{false};
    std::thread disconnecting (
        [&]
        {
            link.Disconnect();
            disconnected = true;
        });
    // Room for a Disconnect that does not wait to come back; one that waits never does.
    for (int i = 0; i < 50 && ! disconnected.load(); ++i)
        std::this_thread::sleep_for (2ms);
    // Read before the gate opens, since Disconnect may rightly return once it has.
    const bool returnedDuringNotice = disconnected.load();
    owner.Release();
    disconnecting.join();
    EXPECT_FALSE (returnedDuringNotice);
    EXPECT_FALSE (link.IsConnected());
    // The reader's run is over and the helper threads are joined, so the number can be read
    // without the lock. Disconnect added no third notice.
    EXPECT_EQ (owner.entered, 2);
}

TEST (LinkReaderThread, runsUnderItsNameOnlyWhileConnected)
{
    CTestNetworkManager manager;
    ASSERT_TRUE (manager.Start());
    CPG::CThreadManager threads;
    CPG::CMACEvent event{false, "owner"};
    CTCPIPMessageLinkCHAI link;
    ASSERT_EQ (link.Init (&event, manager.GetPort(), "CHAI TCPIPLink", &threads), 0u);
    EXPECT_EQ (threads.GetCount(), 0u);

    ASSERT_EQ (link.Connect(), 0u);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // The reader registers itself after it has started, which may be a little later than the
    // return of Connect.
    while (threads.GetCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (1ms);
    ASSERT_EQ (threads.GetCount(), 1u);
    EXPECT_STREQ (threads.GetThread (0)->GetName(), "CHAI TCPIPLink");

    link.Disconnect();
    // No polling here: Disconnect returns after the reader has left the list.
    EXPECT_EQ (threads.GetCount(), 0u);
}

// In a child process whose address space leaves no room for a thread's stack:
// 0 when Connect then fails cleanly.
int ConnectWithNoRoomForTheReader (std::uint16_t port)
{
    CPG::CMACEvent event{false, "owner"};
    CTCPIPMessageLinkCHAI link;
    ClosedCounter closed;
    link.RegisterNotificationHandler (&closed);
    if (link.Init (&event, port, "CHAI TCPIPLink", nullptr) != 0)
        return 10;
    long pages = 0;
    if (std::FILE* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose (statm);
    }
    // The first number in statm is the address space in pages. With 50000 pages of 4096 bytes the
    // limit is 204800000 + 1048576 bytes, and the spare 1 MB is too little for a thread stack of
    // the usual default size.
    const rlim_t room = (rlim_t)pages * (rlim_t)sysconf (_SC_PAGESIZE) + (1u << 20);
    const rlimit limit{room, room};
    if (pages == 0 || setrlimit (RLIMIT_AS, &limit) != 0)
        return 11;
    // Stacks the process keeps for reuse would still let a thread start: use them up.
    for (int i = 0; i < 4096; ++i)
    {
        pthread_t parked;
        // The parked threads never return, so their stacks stay in use. The first failure shows
        // that no further thread can start, which is the state Connect has to face.
        if (pthread_create (
                &parked, nullptr,
                [] (void*) -> void*
                {
                    ::pause();
                    return nullptr;
                },
                nullptr) != 0)
            break;
    }
    const std::uint32_t result = link.Connect();
    // The socket may well have connected before the thread failed, so the link has to undo that,
    // and without a close notice. The codes 10 and 11 mean that the set-up failed, 12 that Connect
    // misbehaved.
    return result == CPG::kLinkResult_NotInitialised && ! link.IsConnected() && closed.Count() == 0 ? 0 : 12;
}

TEST (LinkReaderThread, aReaderThatCannotStartLeavesTheLinkDisconnected)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own memory and fork rules leave no room for this trick";
#endif
    CTestNetworkManager manager;
    ASSERT_TRUE (manager.Start());
    const std::uint16_t port = manager.GetPort();
    // The call runs in a child process, so the memory limit and the parked threads end with it and
    // don't touch the test runner. _Exit leaves at once, without running destructors or exit
    // handlers in a process that has no memory to spare.
    EXPECT_EXIT (std::_Exit (ConnectWithNoRoomForTheReader (port)), ::testing::ExitedWithCode (0), "");
}
