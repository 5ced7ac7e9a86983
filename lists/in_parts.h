// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace lists {

// How many threads share a large piece of work: at most `most`, and no more than the machine has.
inline std::size_t PartsFor(std::size_t most)
{
    return std::min<std::size_t>(most, std::max(1u, std::thread::hardware_concurrency()));
}

// Runs work(k) for every k below `parts`, each on a thread of its own but the first, which runs on
// the calling thread; when no more threads can be started, the calling thread does the parts left.
// The first exception a part threw is thrown again once every part has ended.
template <typename Work>
void InParts(std::size_t parts, const Work& work)
{
    std::vector<std::exception_ptr> failed(parts);
    auto run = [&](std::size_t k) {
        try {
            work(k);
        } catch (...) {
            failed[k] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    try {
        for (std::size_t k = 1; k < parts; ++k)
            helpers.emplace_back(run, k);
    } catch (const std::system_error&) {
        for (std::size_t k = helpers.size() + 1; k < parts; ++k)
            run(k);
    }
    if (parts > 0)
        run(0);
    for (std::thread& helper : helpers)
        helper.join();
    for (const std::exception_ptr& failure : failed) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

} // namespace lists
