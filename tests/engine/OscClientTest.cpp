/*
 * Checks the packets that OscBundleWriter builds and the way OscClient reaches its destination. A
 * packet is built first, and its data and size are handed to a connected client, whose datagram a
 * local receiver decodes. A client needs configure before connect, and connect takes the current
 * time in milliseconds, so tests choose the time themselves. Name lookups finish in the
 * background, and tests pump messages until a result or an alert appears.
 */
#include "engine/OscClient.h"
#include "engine/OscBundleWriter.h"

#include "OscTestReceiver.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace
{
using vimo::OscBundleWriter;
using vimo::OscClient;

std::vector<unsigned char> bytesOf (const OscBundleWriter& w)
{
    return {w.data(), w.data() + w.size()};
}

// The element size 12 is 4 bytes each for the padded address, the type tag and the float. The
// 16-byte header, the size field, the type tag and the float make 28; /left/open/posx takes 15
// characters and a terminator, so 28 + 16 = 44.
TEST (OscBundleWriter, ImmediateBundleWithOneFloatMessageIsByteExact)
{
    OscBundleWriter w;
    ASSERT_TRUE (w.build ("/a", 2, 0.5f));
    const std::vector<unsigned char> expected = {
        '#',  'b', 'u', 'n', 'd', 'l', 'e', 0, //
        0,    0,   0,   0,   0,   0,   0,   1, // time tag: immediately
        0,    0,   0,   12,                    // element size
        '/',  'a', 0,   0,                     //
        ',',  'f', 0,   0,                     //
        0x3f, 0,   0,   0,                     // 0.5f big-endian
    };
    EXPECT_EQ (bytesOf (w), expected);

    // 28 bytes plus the address and its terminator, padded to four.
    ASSERT_TRUE (w.build ("/left/open/posx", 15, -1.0f));
    EXPECT_EQ (w.size(), 44u);
}

// 995 characters and a terminator take 996 bytes, which with the fixed 28 fill 1024 exactly. One
// more character would pad to 1000 and need 1028. A refused build sets the size to 0, so an
// earlier packet is not mistaken for the new one.
TEST (OscBundleWriter, AddressLongerThanBufferAllowsIsRefusedWithoutThrowing)
{
    const std::string longest (OscBundleWriter::maxAddressLength, 'a');
    const std::string tooLong (OscBundleWriter::maxAddressLength + 1, 'a');
    OscBundleWriter w;
    EXPECT_EQ (OscBundleWriter::maxAddressLength, 995u);
    ASSERT_TRUE (w.build (longest.c_str(), longest.size(), 1.0f));
    EXPECT_EQ (w.size(), 1024u);
    EXPECT_FALSE (w.build (tooLong.c_str(), tooLong.size(), 1.0f));
    EXPECT_EQ (w.size(), 0u);
    EXPECT_FALSE (w.build ("", 0, 1.0f));
}

struct Alerts
{
    void operator() (const juce::String& title, const juce::String& message)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        seen.push_back ((title + "|" + message).toStdString());
    }

    size_t count()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return seen.size();
    }

    std::mutex mutex;
    std::vector<std::string> seen;
};

TEST (OscClient, LocalhostIsSentTo127001AndDecodedByAnotherImplementation)
{
    vimo::test::OscTestReceiver receiver;
    OscClient client;
    client.configure ("localhost", receiver.getPort());
    EXPECT_EQ (client.getHost(), "127.0.0.1");
    ASSERT_TRUE (client.connect (1000));

    OscBundleWriter w;
    ASSERT_TRUE (w.build ("/left/open/posx", 15, 0.25f));
    client.send (w.data(), w.size());

    const auto messages = receiver.receive();
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].path, "/left/open/posx");
    EXPECT_EQ (messages[0].types, "f");
    EXPECT_EQ (messages[0].value, 0.25f);
    EXPECT_TRUE (messages[0].inImmediateBundle);
}

TEST (OscClient, EmptyHostOrPortZeroSendsNothingAndSaysNothing)
{
    auto alerts = std::make_shared<Alerts>();
    for (auto [host, port] : {std::pair<const char*, int>{"", 9000}, {"127.0.0.1", 0}})
    {
        OscClient client;
        client.setAlertHandler ([alerts] (auto& t, auto& m) { (*alerts) (t, m); });
        client.configure (host, port);
        EXPECT_FALSE (client.connect (1000));
    }
    EXPECT_EQ (alerts->count(), 0u);
}

// Four failed attempts give two alerts: the second connect for the same port stays quiet, and
// configure allows the message again.
TEST (OscClient, PortOutsideRangeFailsOncePerConfiguration)
{
    auto alerts = std::make_shared<Alerts>();
    OscClient client;
    client.setAlertHandler ([alerts] (auto& t, auto& m) { (*alerts) (t, m); });
    for (int port : {-1, 65536})
    {
        client.configure ("127.0.0.1", port);
        EXPECT_FALSE (client.connect (1000));
        EXPECT_FALSE (client.connect (1001));
    }
    ASSERT_EQ (alerts->count(), 2u);
    EXPECT_EQ (alerts->seen[0], "OSC client setup failed|Failed to configure an OSC client for host '127.0.0.1' and "
                                "port '-1'.\n\nPlease make sure that these are valid and that no other software is "
                                "already using them.");
}

// The hundred attempts run from 1000 to 1099 and share one lookup. The retry interval counts from
// the first attempt: one millisecond short of it starts nothing, and reaching it starts the second
// lookup, which fails without a new alert.
TEST (OscClient, UnresolvableHostIsLookedUpOncePerConfigurationAndRetriedLater)
{
    auto alerts = std::make_shared<Alerts>();
    // The resolver holds its own shared_ptr, so a lookup still running when the test ends has a
    // live counter.
    auto lookups = std::make_shared<std::atomic<int>> (0);
    OscClient client;
    client.setAlertHandler ([alerts] (auto& t, auto& m) { (*alerts) (t, m); });
    client.setResolver (
        [lookups] (const juce::String&, in_addr&)
        {
            ++*lookups;
            return false;
        });

    client.configure ("no.such.host", 9000);
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE (client.connect (1000 + i)); // never waits for the lookup
    ASSERT_TRUE (vimo::test::pumpMessagesUntil ([&] { return alerts->count() == 1; }));
    EXPECT_EQ (lookups->load(), 1);

    EXPECT_FALSE (client.connect (1000 + OscClient::resolveRetryMs - 1));
    EXPECT_FALSE (client.connect (1000 + OscClient::resolveRetryMs));
    ASSERT_TRUE (vimo::test::pumpMessagesUntil ([&] { return lookups->load() == 2; }));
    vimo::test::pumpMessages (10);
    EXPECT_EQ (alerts->count(), 1u); // said once per configuration

    // Setting the same host and port again still counts as a new configuration.
    client.configure ("no.such.host", 9000);
    client.connect (1000);
    ASSERT_TRUE (vimo::test::pumpMessagesUntil ([&] { return alerts->count() == 2; }));
}

TEST (OscClient, ResolvedNameConnectsOnALaterSend)
{
    vimo::test::OscTestReceiver receiver;
    OscClient client;
    client.setResolver ([] (const juce::String&, in_addr& a) { return inet_pton (AF_INET, "127.0.0.1", &a) == 1; });
    client.configure ("synth.local", receiver.getPort());
    EXPECT_FALSE (client.connect (1000));
    // The time stays at 1001, so success comes from the finished lookup and not from the retry
    // interval.
    ASSERT_TRUE (vimo::test::pumpMessagesUntil ([&] { return client.connect (1001); }));
}

// A UDP send to a closed local port succeeds at first, and the refusal is reported on a later
// call. The client must keep its socket through that error, so that a receiver started later can
// still be reached.
TEST (OscClient, RefusedDatagramKeepsTheSocket)
{
    int port = 0;
    {
        vimo::test::OscTestReceiver gone; // a port nobody listens on any more
        port = gone.getPort();
    }
    OscClient client;
    client.configure ("127.0.0.1", port);
    ASSERT_TRUE (client.connect (1000));
    OscBundleWriter w;
    ASSERT_TRUE (w.build ("/x", 2, 1.0f));
    for (int i = 0; i < 3; ++i)
        client.send (w.data(), w.size()); // the second one sees ECONNREFUSED
    EXPECT_TRUE (client.isConnected());
}

} // namespace
