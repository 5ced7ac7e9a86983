// SPDX-License-Identifier: MIT
#include "tests/support/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

// Answers HTTP with whatever bytes the callback returns, from a thread of its own. The constructor
// opens a loopback listener and only then starts the thread, which takes connections one after
// another, reads a request head, sends the answer and closes or keeps the connection. The
// destructor wakes and joins that thread before it closes the descriptors the two share.
RawHttpServer::RawHttpServer(std::function<std::string(std::string_view path)> answer, AfterAnswer after)
    : answer_(std::move(answer))
    , after_(after)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port left at zero makes bind pick a free one, which getsockname reads back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(listener_, 8);
    thread_ = std::thread([this] { Serve(); });
}

RawHttpServer::~RawHttpServer()
{
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    for (int connection : held_)
        ::close(connection);
}

void RawHttpServer::Serve()
{
    for (int accepted = 0; accepted < 8; ++accepted) {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0)
            return;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::read(connection, buffer, sizeof buffer);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        // "GET /path HTTP/1.1": the path runs from the first space to the second.
        const std::size_t start = request.find(' ') + 1;
        // With no space in the request, find gives npos and start wraps to 0, so the path is all
        // that was read.
        const std::string_view path = std::string_view(request).substr(start, request.find(' ', start) - start);
        const std::string answer = answer_(path);
        for (std::size_t sent = 0; sent < answer.size();) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error; SIGPIPE would end the
            // whole test program.
            const ssize_t n = ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        if (after_ == AfterAnswer::Close) {
            ::close(connection);
        } else {
            std::lock_guard lock(mutex_);
            held_.push_back(connection);
        }
    }
}

} // namespace testsupport
