// SPDX-License-Identifier: MIT
// Downloads in the real program: what is left in the download folder when the program ends while
// a download is still coming in.

#include "journey.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using namespace journey;

// Answers every request with a large file of which it sends the start, then nothing more: the
// download stays under way until the server goes.
class StalledServer {
public:
    explicit StalledServer(std::string name) : name_(std::move(name))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
    ~StalledServer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
        std::lock_guard lock(mutex_);
        for (int connection : connections_)
            ::close(connection);
    }
    std::string HostAndPath() const { return "127.0.0.1:" + std::to_string(port_) + "/big"; }

private:
    void Serve()
    {
        for (int accepted = 0; accepted < 8; ++accepted) {
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0)
                return;
            {
                std::lock_guard lock(mutex_);
                connections_.push_back(connection);
            }
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::read(connection, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                       "Content-Disposition: attachment; filename=\"" + name_ + "\"\r\n"
                                       "Content-Length: 100000000\r\n\r\n" + std::string(256 * 1024, 's');
            for (std::size_t sent = 0; sent < answer.size();) {
                const ssize_t n = ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
        }
    }

    std::string name_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<int> connections_;
};

std::vector<std::string> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST_F(JourneyTest, DownloadUnderWayWhenTheProgramEndsLeavesNoTemporaryFile)
{
    struct Case {
        std::string served; // a name with a folder is fetched by the shell, a plain one by the engine
        std::string end;
    };
    const Case cases[] = {
        {"d/big.bin", "SIGTERM"}, {"d/big.bin", "Выход"}, {"big.bin", "SIGTERM"}, {"big.bin", "Выход"},
    };
    const auto downloads = folder_ / "Downloads";
    std::filesystem::create_directories(folder_ / "config");
    std::ofstream(folder_ / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads.string() << "\"\n";
    ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    WriteUrlFile("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.served + " then " + c.end);
        std::filesystem::remove_all(downloads);
        std::filesystem::create_directories(downloads);
        StalledServer stalled(c.served);
        auto program = Launch();
        const auto window = WaitForMainWindow(*program);
        ASSERT_TRUE(window);
        window->Open(stalled.HostAndPath());
        // The hidden temporary file has the start of the file in it.
        ASSERT_TRUE(desktop::WaitUntil([&] {
            for (const std::string& name : FilesIn(downloads)) {
                std::error_code error;
                if (name.rfind(".big.bin.", 0) == 0 && std::filesystem::file_size(downloads / name, error) > 0)
                    return true;
            }
            return false;
        }, kDeadline)) << "no download under way";
        if (c.end == "SIGTERM") {
            program->Kill(SIGTERM);
            EXPECT_EQ(program->WaitForExit(kDeadline), 128 + SIGTERM);
        } else {
            // "Файл" is the first caption of the menu bar; "Выход" the last item of its menu.
            desktop::ClickAt(window->Id(), 20, window->Top() / 2);
            const std::optional<std::string> menu = program->WaitForWindowBesides(window->Id(), 10s);
            ASSERT_TRUE(menu);
            const desktop::Geometry m = desktop::AbsoluteGeometry(*menu);
            desktop::ClickAt(*menu, m.width / 2, m.height - 12);
            EXPECT_EQ(program->WaitForExit(kDeadline), 0);
        }
        // The engine's own processes may take a moment longer to let go of their file.
        EXPECT_TRUE(desktop::WaitUntil([&] { return FilesIn(downloads).empty(); }, 10s))
            << testing::PrintToString(FilesIn(downloads));
    }
    ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace

int main(int argc, char** argv)
{
    return journey::RunAll(argc, argv);
}
