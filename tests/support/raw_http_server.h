// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

// An HTTP server on 127.0.0.1 that writes its answers byte by byte, for what a library server will
// not do: promise more than it sends, then break the connection off or fall silent. It serves up to
// eight connections, one request each, on a thread of its own.
class RawHttpServer {
public:
    enum class AfterAnswer { Close, HoldOpen };
    // `answer` gets the request's path and returns every byte of the answer, head included.
    RawHttpServer(std::function<std::string(std::string_view path)> answer, AfterAnswer after);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    std::string HostAndPath(std::string_view path) const { return "127.0.0.1:" + std::to_string(port_) + std::string(path); }
    std::string Url(std::string_view path) const { return "http://" + HostAndPath(path); }

private:
    void Serve();

    std::function<std::string(std::string_view)> answer_;
    AfterAnswer after_;
    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<int> held_; // connections held open, closed when the server goes
    std::thread thread_;
};

} // namespace testsupport
