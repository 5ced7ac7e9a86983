// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace testsupport {

// Another program that rewrites base.ini in place without the lock, about 400 times a second: it
// cuts the file to nothing, writes the first part of its content, pauses a millisecond and writes
// the rest.
class InPlaceRewriter {
public:
    InPlaceRewriter(std::string bytes, std::size_t cut)
        : thread_([this, bytes = std::move(bytes), cut] { Run(bytes, cut); })
    {
    }
    ~InPlaceRewriter() { Stop(); }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    int Writes() const { return writes_; }
    // The longest time the file was less than whole: a file that held still longer than the wait
    // would be taken for finished, so a stalled writer explains a half line taken in.
    std::chrono::steady_clock::duration LongestUnfinished() const { return longest_; }

private:
    void Run(const std::string& bytes, std::size_t cut)
    {
        using Clock = std::chrono::steady_clock;
        while (!stop_) {
            const auto start = Clock::now();
            const int fd = ::open("base.ini", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, bytes.data(), cut) != static_cast<ssize_t>(cut))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const bool written = ::write(fd, bytes.data() + cut, bytes.size() - cut) == static_cast<ssize_t>(bytes.size() - cut);
            ::close(fd);
            if (!written)
                break;
            longest_ = std::max(longest_.load(), Clock::now() - start);
            ++writes_;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> writes_{0};
    std::atomic<std::chrono::steady_clock::duration> longest_{};
    std::thread thread_;
};

} // namespace testsupport
