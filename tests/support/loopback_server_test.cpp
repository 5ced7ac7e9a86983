// SPDX-License-Identifier: MIT
#include "tests/support/loopback_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

using namespace std::chrono_literals;
using testsupport::LoopbackServer;

namespace {

// Checks the loopback server through real HTTP requests from an httplib client: default pages, the
// request log and its two ways of matching, waiting with and without a pump, and handlers. Each
// test builds its own server, so its log starts empty and its counts do not depend on the other
// tests.
TEST(LoopbackServer, EveryPathIsAPageTitledAfterThePath)
{
    LoopbackServer server;
    httplib::Client client("127.0.0.1", server.Port());
    const struct {
        std::string path;
        std::string title;
    } cases[] = {
        {"/a", "Page A"},
        {"/x/y-1", "Page X/Y-1"},
        {"/", "Root"},
        {"/a%3Cb", "Page A&lt;B"},
        {"/%D1%8F", "Page я"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto reply = client.Get(c.path);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_NE(reply->body.find("<title>" + c.title + "</title>"), std::string::npos) << reply->body;
        EXPECT_EQ(reply->get_header_value("Cache-Control"), "no-store");
    }
}

TEST(LoopbackServer, LogMatchesByPathOrByPathAndQuery)
{
    LoopbackServer server;
    httplib::Client client("127.0.0.1", server.Port());
    // Each Get returns only after its reply, so the four requests arrive one after another and the
    // order of the log is fixed.
    for (const char* target : {"/a", "/a?x=1", "/b", "/a?x=2"})
        ASSERT_TRUE(client.Get(target));
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/a", "/a?x=1", "/b", "/a?x=2"}));
    // "/a", "/a?x=1" and "/a?x=2" all match the bare path; with a query in the pattern only the
    // identical entry does.
    EXPECT_EQ(server.RequestCount("/a"), 3u);
    EXPECT_EQ(server.RequestCount("/a?x=1"), 1u);
    EXPECT_EQ(server.RequestCount("/a?x=3"), 0u);
    EXPECT_EQ(server.RequestCount("/c"), 0u);
}

TEST(LoopbackServer, WaitForRequestWakesOnArrivalAndGivesUpAtTheDeadline)
{
    LoopbackServer server;
    // Nothing asks for the path yet, so this runs through the whole timeout.
    EXPECT_FALSE(server.WaitForRequest("/late", 50ms));
    std::thread visitor([&] {
        // The delay lets the wait below normally begin before the request is sent, so that it has
        // to be woken by the arrival.
        std::this_thread::sleep_for(100ms);
        httplib::Client("127.0.0.1", server.Port()).Get("/late");
    });
    EXPECT_TRUE(server.WaitForRequest("/late", 30s));
    // The log holds one "/late" by now, so a count of 2 is not reached.
    EXPECT_FALSE(server.WaitForRequest("/late", 50ms, 2));
    // The visitor uses the server's port, so it has to end before the server goes.
    visitor.join();
}

TEST(LoopbackServer, WaitForRequestRunsThePumpUntilTheRequestArrives)
{
    LoopbackServer server;
    // A plain int is enough: the pump runs on the waiting thread, which is this one.
    int pumped = 0;
    // Stands in for an event loop that has to run before anything is sent.
    server.SetPump([&] {
        // Get blocks inside the pump until the reply comes, which works only because
        // WaitForRequest releases its mutex around the pump.
        if (++pumped == 3)
            httplib::Client("127.0.0.1", server.Port()).Get("/sent-by-the-loop");
    });
    EXPECT_TRUE(server.WaitForRequest("/sent-by-the-loop", 30s));
    EXPECT_GE(pumped, 3);
    // The counter is past 3, so the pump sends nothing more and the deadline has to end the loop.
    EXPECT_FALSE(server.WaitForRequest("/never", 50ms));
}

TEST(LoopbackServer, HandlerTakesOverItsPathOnly)
{
    LoopbackServer server;
    server.Handle("/gone", [](const LoopbackServer::Request& request) {
        // The values follow the order of Reply's fields: body, content type, status, headers.
        return LoopbackServer::Reply{"gone " + request.query, "text/plain", 410, {{"X-Test", "yes"}}};
    });
    server.SetPage("/fixed", LoopbackServer::PageWithTitle("Fixed"));
    httplib::Client client("127.0.0.1", server.Port());

    const auto gone = client.Get("/gone?q=1");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 410);
    EXPECT_EQ(gone->body, "gone q=1");
    EXPECT_EQ(gone->get_header_value("X-Test"), "yes");

    const auto fixed = client.Get("/fixed");
    ASSERT_TRUE(fixed);
    EXPECT_NE(fixed->body.find("<title>Fixed</title>"), std::string::npos);

    // Handlers are found by the whole path, so a path below "/gone" still gets the default page.
    const auto other = client.Get("/gone/below");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
    // "/gone?q=1" counts here and "/gone/below" does not, as the path must match whole.
    EXPECT_EQ(server.RequestCount("/gone"), 1u) << "handled requests are logged too";
}

} // namespace
