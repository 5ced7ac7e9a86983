// SPDX-License-Identifier: MIT
// The files of a download without a window: their mode, their writing, their removal when the
// program ends.

#include "webview/download_files.h"

#include "tests/support/files.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The tests call the download helpers directly, in a temporary folder that each test gets afresh.
// One follows a file from its creation through the write to its final name and reads the mode from
// the disk at both ends, one breaks up a large write with signals, and one forks children that end
// with a temporary still on record. The umask and the SIGUSR1 handler belong to the whole process,
// so the tests that change them put the old ones back.
class DownloadFiles : public testing::Test {
protected:
    // A path that cannot be read gives 0, which equals neither expected mode, so a missing file
    // fails the comparison.
    static mode_t ModeOf(const std::string& path)
    {
        struct stat info{};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    // Must stay declared before folder_, which is initialised from it.
    testsupport::TemporaryFolder temporary_;
    const std::string folder_ = temporary_.path().string();
};

TEST_F(DownloadFiles, TemporaryAndSavedFileGetTheModeOfAnyNewFileOfTheUser)
{
    for (const mode_t mask : {022, 077}) {
        SCOPED_TRACE(mask);
        // Put back right after the creation, before the first assertion that could leave the test.
        const mode_t before = ::umask(mask);
        std::string path, cause;
        const int fd = webview::MakeTemporary(folder_, "report.pdf", path, cause);
        ::umask(before);
        ASSERT_GE(fd, 0) << cause;
        EXPECT_EQ(std::filesystem::path(path).filename().string().rfind(".report.pdf.", 0), 0u) << path;
        EXPECT_EQ(webview::WriteAll(fd, "bytes"), 0);
        ::close(fd);
        // With mask 022 this is 0644, with 077 it is 0600.
        EXPECT_EQ(ModeOf(path), 0666 & ~mask);
        const std::string saved = webview::MoveIntoPlace(path, folder_, "report.pdf", {}, cause);
        ASSERT_FALSE(saved.empty()) << cause;
        EXPECT_EQ(ModeOf(saved), 0666 & ~mask);
        std::filesystem::remove(saved);
    }
}

void Interrupted(int) {}

TEST_F(DownloadFiles, WriteAllGoesOnWhenASignalBreaksAWriteOff)
{
    // A handler without SA_RESTART makes a write blocked on a full pipe return EINTR.
    struct sigaction action{};
    action.sa_handler = Interrupted;
    struct sigaction old{};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    // 4 MiB is far more than a pipe buffers, so WriteAll blocks until the loop below reads.
    const std::string bytes(4 << 20, 'd');
    std::atomic<int> result{-1};
    std::atomic<bool> done{false};
    pthread_t writer{};
    std::thread thread([&] {
        writer = ::pthread_self();
        result = webview::WriteAll(pipe[1], bytes);
        done = true;
    });
    while (writer == pthread_t{})
        std::this_thread::yield();
    std::string read;
    char buffer[65536];
    int signals = 0;
    while (read.size() < bytes.size() && !done) {
        // The first signal ends a write that wrote a part; the next finds one that wrote nothing yet.
        for (int i = 0; i < 2; ++i) {
            ::pthread_kill(writer, SIGUSR1);
            ++signals;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        read.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[1]);
    thread.join();
    // The write end is closed by now, so read returns 0 once the rest of the bytes is out.
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        read.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    ::sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(result.load(), 0) << std::strerror(result.load()) << " after " << signals << " signals";
    EXPECT_EQ(read.size(), bytes.size());
}

// A child that keeps a temporary of an unfinished download and then ends as `end` says.
int ChildLeavingATemporary(const std::string& temporary, int signal)
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::ofstream(temporary) << "half";
        webview::KeepTrackOf(temporary);
        if (signal == 0)
            std::exit(0);
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        // Raised from an idle callback, the signal comes only once the main loop runs.
        g_idle_add([](gpointer number) { ::raise(GPOINTER_TO_INT(number)); return G_SOURCE_REMOVE; },
                   GINT_TO_POINTER(signal));
        g_main_loop_run(loop);
        // Reached only if the loop returns; status 3 then fails the check for a death by signal.
        std::_Exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST_F(DownloadFiles, TemporariesOfUnfinishedDownloadsGoWhenTheProgramEnds)
{
    for (const int signal : {0, SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const std::string temporary = folder_ + "/.big.bin.abcdef.part";
        const int status = ChildLeavingATemporary(temporary, signal);
        if (signal == 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else {
            // It still ends as the signal would have ended it.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        }
        EXPECT_FALSE(std::filesystem::exists(temporary));
    }
}

} // namespace
