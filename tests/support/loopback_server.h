// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// A page server on 127.0.0.1 with a port of its own, running on its own thread from construction
// to destruction. Every path is a page whose title is TitleFor(path) unless a handler claims it,
// and every request is logged so a test can wait for the engine to reach the server.
//
//   LoopbackServer server;
//   server.SetPump([] { wxTheApp->Yield(true); }); // when waiting on the toolkit's thread
//   web.Navigate(server.Url("/a"));
//   ASSERT_TRUE(server.WaitForRequest("/a", 30s));
//
// "/loaded-probe?TAG" serves a page whose load event requests "/loaded?TAG", so a test or a
// benchmark can wait for WaitForLoad("TAG") instead of guessing when a page has been shown.
class LoopbackServer {
public:
    struct Request {
        std::string path;  // percent-decoded
        std::string query; // raw, without the "?"; empty when there is none
        std::string authorization; // the Authorization header; empty when there is none
        std::string method = "GET";
        std::multimap<std::string, std::string> headers = {}; // names as the client sent them
        // The value of a header, its name in any case; empty when it was not sent.
        std::string Header(std::string_view name) const;
    };
    struct Reply {
        std::string body;
        std::string contentType = "text/html; charset=utf-8";
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers = {};
    };
    // Runs on a server thread; it may block (to hold a page back) but should end eventually.
    using Handler = std::function<Reply(const Request&)>;

    // Throws std::runtime_error when no port can be bound.
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const;
    // "127.0.0.1:PORT" followed by path: an address as a user would type it, without a scheme.
    std::string HostAndPath(std::string_view path = "/") const;
    // "http://127.0.0.1:PORT" followed by path.
    std::string Url(std::string_view path = "/") const;
    // The probe page for tag; its load event requests "/loaded?" + tag.
    std::string ProbeUrl(std::string_view tag) const;

    // The title of the default page at path: "Page " and the path without its leading "/",
    // ASCII letters upper-cased ("/a" gives "Page A"); the root "/" gives "Root".
    static std::string TitleFor(std::string_view path);
    // A complete HTML page with that title.
    static std::string PageWithTitle(std::string_view title, std::string_view bodyHtml = "");

    // Serves path (exact, without query) from handler from now on, replacing any earlier one.
    void Handle(std::string path, Handler handler);
    // Shorthand for a fixed HTML page.
    void SetPage(std::string path, std::string html);

    // Requests so far, in order of arrival: the path, plus "?" and the query when there is one.
    std::vector<std::string> Requests() const;
    // How many requests matched: a pattern with "?" matches path and query exactly, one without
    // matches the path whatever the query.
    std::size_t RequestCount(std::string_view pattern) const;
    // The engine sends nothing while the toolkit's thread is blocked, so a test that waits on
    // that thread passes its event pump here; WaitForRequest then runs it over and over, on the
    // waiting thread, instead of sleeping.
    void SetPump(std::function<void()> pump);
    // Waits until at least count requests have matched pattern; false when the deadline passes.
    bool WaitForRequest(std::string_view pattern, std::chrono::milliseconds timeout,
                        std::size_t count = 1) const;
    // Waits for the probe page for tag to report its load event.
    bool WaitForLoad(std::string_view tag, std::chrono::milliseconds timeout) const;

private:
    struct Engine;

    Reply Serve(const Request& request);
    std::size_t CountLocked(std::string_view pattern) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::string> log_;
    std::map<std::string, Handler, std::less<>> handlers_;
    std::function<void()> pump_; // touched by the waiting thread only
    std::unique_ptr<Engine> engine_;
    int port_ = 0;
};

} // namespace testsupport
