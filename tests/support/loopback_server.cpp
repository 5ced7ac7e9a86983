// SPDX-License-Identifier: MIT
#include "loopback_server.h"

#include <algorithm>
#include <cctype>

#include <httplib.h>

#include "webview/page_rules.h"

#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

using webview::EscapeHtml;

std::string QueryOf(const std::string& target)
{
    const auto mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

// The probe's script reports through fetch so the report is one more logged request.
constexpr std::string_view kProbeBody =
    "<script>window.addEventListener('load', function () {"
    " fetch('/loaded?' + location.search.substring(1), {cache: 'no-store'}); });</script>";

} // namespace

// The header only declares this type, so code that includes it does not pull in httplib.
struct LoopbackServer::Engine {
    httplib::Server http;
    std::thread thread;
};

LoopbackServer::LoopbackServer() : engine_(std::make_unique<Engine>())
{
    auto& http = engine_->http;
    // One request per connection: an idle kept-alive connection would hold the destructor up for
    // the whole keep-alive timeout.
    http.set_keep_alive_max_count(1);
    // Runs on httplib's threads, not on the one that built the server, so it reaches the log and
    // the handlers only through Serve, which locks.
    const auto answer = [this](const httplib::Request& in, httplib::Response& out) {
        // httplib decodes the path, while the query is cut from the raw target: "/a%3Cb?x=%20"
        // gives the path "/a<b" and the query "x=%20".
        Request request{in.path, QueryOf(in.target), in.get_header_value("Authorization"), in.method};
        request.headers.insert(in.headers.begin(), in.headers.end());
        const Reply reply = Serve(request);
        out.status = reply.status;
        // The reply's own headers go in first, so a handler that sets Cache-Control keeps its
        // value.
        for (const auto& [name, value] : reply.headers)
            out.set_header(name, value);
        // The engine must ask again on every visit, or request counts would depend on its cache.
        if (!out.has_header("Cache-Control"))
            out.set_header("Cache-Control", "no-store");
        out.set_content(reply.body, reply.contentType);
    };
    http.Get(".*", answer);
    http.Post(".*", answer);

    // Binding here, before the thread starts, means port_ is final before the first request can be
    // served and before a caller can build a URL.
    port_ = http.bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("The loopback server could not bind a port on 127.0.0.1");
    engine_->thread = std::thread([this] { engine_->http.listen_after_bind(); });
    // stop() only reaches a server that is already listening, so the destructor needs this.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!http.is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            http.stop();
            engine_->thread.detach();
            throw std::runtime_error("The loopback server did not start listening");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoopbackServer::~LoopbackServer()
{
    // Stopping first makes listen_after_bind return, so the join can end. A handler that still
    // holds its page back delays this, which is why handlers have to end eventually.
    engine_->http.stop();
    engine_->thread.join();
}

int LoopbackServer::Port() const
{
    return port_;
}

std::string LoopbackServer::HostAndPath(std::string_view path) const
{
    return "127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string LoopbackServer::Url(std::string_view path) const
{
    return "http://" + HostAndPath(path);
}

std::string LoopbackServer::ProbeUrl(std::string_view tag) const
{
    return Url("/loaded-probe?" + std::string(tag));
}

std::string LoopbackServer::TitleFor(std::string_view path)
{
    if (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    if (path.empty())
        return "Root";
    std::string title = "Page ";
    // Works byte by byte and shifts only a to z, so the bytes of a multi-byte UTF-8 character pass
    // through unchanged.
    for (char c : path)
        title += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return title;
}

// The title is escaped here but bodyHtml goes in as it is, so callers pass a plain title and
// escape any text in the body themselves.
std::string LoopbackServer::PageWithTitle(std::string_view title, std::string_view bodyHtml)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + EscapeHtml(title) +
           "</title></head><body>" + std::string(bodyHtml) + "</body></html>\n";
}

void LoopbackServer::Handle(std::string path, Handler handler)
{
    // Serve looks handlers up on another thread. A request that has already copied the earlier
    // handler still finishes with it.
    std::lock_guard lock(mutex_);
    handlers_[std::move(path)] = std::move(handler);
}

void LoopbackServer::SetPage(std::string path, std::string html)
{
    Handle(std::move(path), [html = std::move(html)](const Request&) { return Reply{html}; });
}

std::string LoopbackServer::Request::Header(std::string_view name) const
{
    // Names are compared in lower case. The size check comes first because std::equal would
    // otherwise read past a shorter name. When a header was sent more than once, the first match
    // is returned.
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return value;
    }
    return {};
}

LoopbackServer::Reply LoopbackServer::Serve(const Request& request)
{
    // A copy, so that Handle can replace the entry while this handler is still running without the
    // lock.
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // An empty query leaves no mark in the log: "/a?" is logged as "/a".
        log_.push_back(request.query.empty() ? request.path : request.path + "?" + request.query);
        if (const auto found = handlers_.find(request.path); found != handlers_.end())
            handler = found->second;
    }
    arrived_.notify_all();
    // The handler runs unlocked: it may hold its page back while other requests go on.
    if (handler)
        return handler(request);
    // Escaped for the heading only. PageWithTitle escapes its title itself, so it gets the plain
    // one; escaping twice would show "&lt;" as text.
    const std::string title = EscapeHtml(TitleFor(request.path));
    const std::string_view body = request.path == "/loaded-probe" ? kProbeBody : "";
    return Reply{PageWithTitle(TitleFor(request.path), "<h1>" + title + "</h1>" + std::string(body))};
}

std::vector<std::string> LoopbackServer::Requests() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

// The caller must hold mutex_. Locking here would lock it twice, since RequestCount and
// WaitForRequest already hold it.
std::size_t LoopbackServer::CountLocked(std::string_view pattern) const
{
    const bool withQuery = pattern.find('?') != std::string_view::npos;
    std::size_t count = 0;
    // For the pattern "/a" the entry "/a?x=1" is cut to "/a" and counts; an entry without "?" is
    // compared whole, because substr takes npos as "to the end".
    for (const std::string& entry : log_) {
        const std::string_view seen =
            withQuery ? std::string_view(entry) : std::string_view(entry).substr(0, entry.find('?'));
        count += seen == pattern;
    }
    return count;
}

std::size_t LoopbackServer::RequestCount(std::string_view pattern) const
{
    std::lock_guard lock(mutex_);
    return CountLocked(pattern);
}

void LoopbackServer::SetPump(std::function<void()> pump)
{
    pump_ = std::move(pump);
}

bool LoopbackServer::WaitForRequest(std::string_view pattern, std::chrono::milliseconds timeout,
                                    std::size_t count) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    const auto arrived = [&] { return CountLocked(pattern) >= count; };
    // The wait gives the mutex up while it sleeps, so Serve can log, and looks at the count once
    // more at the deadline.
    if (!pump_)
        return arrived_.wait_until(lock, deadline, arrived);
    // The log is checked before the clock, so a request already logged succeeds even with a
    // timeout of zero.
    while (!arrived()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // The pump may itself cause requests, and Serve needs the mutex to log them; holding it
        // here could block both sides.
        lock.unlock();
        pump_();
        lock.lock();
        // Rests for up to 2 ms between pump runs instead of spinning, and ends early when a
        // request arrives.
        arrived_.wait_for(lock, std::chrono::milliseconds(2), arrived);
    }
    return true;
}

bool LoopbackServer::WaitForLoad(std::string_view tag, std::chrono::milliseconds timeout) const
{
    // The probe's script copies its page's query as it stands: for the tag "t1",
    // "/loaded-probe?t1" leads to "/loaded?t1". The match is on the raw query, so a tag should
    // hold only characters that a URL leaves unencoded.
    return WaitForRequest("/loaded?" + std::string(tag), timeout);
}

} // namespace testsupport
