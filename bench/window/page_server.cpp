// SPDX-License-Identifier: MIT
// Serves the loopback server's titled pages until its standard input closes. Prints the port
// first and then every request, one a line, so that a script can tell when a page was asked for.
#include "tests/support/loopback_server.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

int main()
{
    testsupport::LoopbackServer server;
    std::printf("%d\n", server.Port());
    std::fflush(stdout);
    std::thread reporter([&] {
        std::size_t seen = 0;
        for (;;) {
            const auto requests = server.Requests();
            for (; seen < requests.size(); ++seen)
                std::printf("%s\n", requests[seen].c_str());
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    reporter.detach();
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
