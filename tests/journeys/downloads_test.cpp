// SPDX-License-Identifier: MIT
// Downloads in the real program: what is left in the download folder when the program ends while
// a download is still coming in.

#include "journey.h"
#include "tests/support/raw_http_server.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

using namespace journey;

// Answers every request with a large file named `name` of which it sends the start, then nothing
// more: the download stays under way until the server goes.
testsupport::RawHttpServer StalledServer(const std::string& name)
{
    return testsupport::RawHttpServer(
        [name](std::string_view) {
            return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                   "Content-Disposition: attachment; filename=\"" + name + "\"\r\n"
                   "Content-Length: 100000000\r\n\r\n" + std::string(256 * 1024, 's');
        },
        testsupport::RawHttpServer::AfterAnswer::HoldOpen);
}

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
        testsupport::RawHttpServer stalled = StalledServer(c.served);
        auto program = Launch();
        const auto window = WaitForMainWindow(*program);
        ASSERT_TRUE(window);
        window->Open(stalled.HostAndPath("/big"));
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
