/*
 * Checks the process-wide slots that hand out the current document, the gesture queue and optional
 * hooks. The two threaded tests park one thread inside a ScopedDocumentReader while another calls
 * exchangeDocument, with atomic flags to order the steps. The swap may finish only after the
 * readers are gone, and the old pointer then comes back to the caller.
 */
#include "engine/AccessPoints.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vimo;

namespace
{
struct AccessPointsTest : testing::Test
{
    // The slots outlive each test and would otherwise keep pointing at its dead local
    // placeholders.
    void TearDown() override { AccessPoints::reset(); }
};

// Stands in for a document: the access points never dereference it.
struct Placeholder
{
    int tag;
};
// The cast pointer serves only as an address to compare; following it would be undefined
// behaviour.
VimoDocument* asDocument (Placeholder& p)
{
    return reinterpret_cast<VimoDocument*> (&p);
}
} // namespace

TEST_F (AccessPointsTest, emptyUntilFilledAndAfterReset)
{
    EXPECT_EQ (AccessPoints::getDocument(), nullptr);
    EXPECT_EQ (AccessPoints::getGestureQueue(), nullptr);

    Placeholder doc{1};
    AccessPoints::setDocument (asDocument (doc));
    EXPECT_EQ (AccessPoints::getDocument(), asDocument (doc));
    AccessPoints::reset();
    EXPECT_EQ (AccessPoints::getDocument(), nullptr);
}

TEST_F (AccessPointsTest, documentSwapWaitsForReaderAndOldDocumentOutlivesIt)
{
    Placeholder first{1}, second{2};
    AccessPoints::setDocument (asDocument (first));

    std::atomic<bool> readerHasDocument{false}, releaseReader{false}, swapped{false};
    std::atomic<VimoDocument*> seenByReader{nullptr};

    std::thread reader (
        [&]
        {
            const ScopedDocumentReader document;
            seenByReader = document.get();
            readerHasDocument = true;
            while (! releaseReader)
                std::this_thread::yield();
            // Still the document it fetched, although a swap is pending.
            EXPECT_EQ (AccessPoints::getDocument(), asDocument (first));
            EXPECT_FALSE (swapped.load());
        });

    while (! readerHasDocument)
        std::this_thread::yield();

    VimoDocument* old = nullptr;
    std::thread messageThread (
        [&]
        {
            old = AccessPoints::exchangeDocument (asDocument (second));
            swapped = true;
        });

    // Gives the swap time to go through if nothing holds it back. The reader stays until
    // releaseReader is set, so slow scheduling cannot make the check below fail.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (swapped.load()) << "the swap must wait for the reader";
    releaseReader = true;
    reader.join();
    // Joining makes the plain pointer old readable here without a race.
    messageThread.join();

    EXPECT_TRUE (swapped.load());
    EXPECT_EQ (seenByReader.load(), asDocument (first));
    EXPECT_EQ (old, asDocument (first));
    EXPECT_EQ (AccessPoints::getDocument(), asDocument (second));
}

TEST_F (AccessPointsTest, readerMayReadAgainWhileWriterWaits)
{
    Placeholder first{1}, second{2};
    AccessPoints::setDocument (asDocument (first));

    std::atomic<bool> writerStarted{false};
    // Declared outside the block because it can be joined only after both readers are gone;
    // joining inside would wait forever for a swap that waits for them.
    std::thread writer;
    {
        const ScopedDocumentReader outer;
        writer = std::thread (
            [&]
            {
                writerStarted = true;
                AccessPoints::exchangeDocument (asDocument (second));
            });
        while (! writerStarted)
            std::this_thread::yield();
        // The flag shows only that the thread runs; the pause gives it time to reach the lock and
        // wait there.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        const ScopedDocumentReader inner; // must not deadlock against the waiting writer
        EXPECT_EQ (inner.get(), asDocument (first));
    }
    writer.join();
    EXPECT_EQ (AccessPoints::getDocument(), asDocument (second));
}

TEST_F (AccessPointsTest, hooksRunOnlyOnceInstalled)
{
    // With no hook installed both calls must do nothing rather than call an empty function.
    AccessPoints::refreshCommandStatus();
    AccessPoints::swipeDetected (0x30);

    int refreshes = 0, lastSwipe = 0;
    AccessPoints::setCommandStatusHook ([&] { ++refreshes; });
    AccessPoints::setSwipeHook ([&] (int d) { lastSwipe = d; });
    AccessPoints::refreshCommandStatus();
    AccessPoints::swipeDetected (0x40);
    EXPECT_EQ (refreshes, 1);
    EXPECT_EQ (lastSwipe, 0x40);
}
