// SPDX-License-Identifier: MIT
// What the real program keeps from one run to the next: logins (cookies) in the user's data
// folder, private to the user, shared by programs that run at the same time.

#include "journey.h"
#include "tests/support/as_nobody.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace {

using namespace journey;
using testsupport::LoopbackServer;

// A page with a cookie set tells "/done" once it has loaded, so the engine has taken the cookie.
constexpr const char* kDone = "<script>fetch('/done');</script>";

class KeptStateTest : public JourneyTest {
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        // The programs started from here inherit these, so the test's state stays in its folder.
        ::setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (folder_ / "cache").c_str(), 1);
        WriteUrlFile("");
        // "/login?NAME" logs NAME in with a cookie that lasts an hour; "/who" tells "/seen" which
        // logins the page sees.
        server_.Handle("/login", [](const LoopbackServer::Request& request) {
            LoopbackServer::Reply reply{LoopbackServer::PageWithTitle("Logged in", kDone)};
            reply.headers.emplace_back("Set-Cookie", "login-" + request.query + "=yes; Max-Age=3600; Path=/");
            return reply;
        });
        server_.SetPage("/who", LoopbackServer::PageWithTitle("Who",
            "<script>fetch('/seen?' + document.cookie.split('; ').sort().join(','));</script>"));
    }

    std::filesystem::path DataFolder() const { return folder_ / "data" / "lunvard"; }
    std::filesystem::path CacheFolder() const { return folder_ / "cache" / "lunvard"; }

    // "Выход" from the "Файл" menu, and the program's end with status 0.
    void ExitThroughTheFileMenu(desktop::Program& program, const MainWindow& window) const
    {
        desktop::ClickAt(window.Id(), 20, window.Top() / 2);
        const std::optional<std::string> menu = program.WaitForWindowBesides(window.Id(), 10s);
        ASSERT_TRUE(menu) << "the file menu did not open";
        const desktop::Geometry m = desktop::AbsoluteGeometry(*menu);
        desktop::ClickAt(*menu, m.width / 2, m.height - 12);
        ASSERT_EQ(program.WaitForExit(kDeadline), 0);
    }

    // Which logins a fresh program's page sees, as it told the server.
    void ExpectANewStartToSee(const std::string& seen)
    {
        auto program = Launch();
        const auto window = WaitForMainWindow(*program);
        ASSERT_TRUE(window);
        window->Open(server_.HostAndPath("/who"));
        EXPECT_TRUE(server_.WaitForRequest("/seen?" + seen, kDeadline)) << testing::PrintToString(server_.Requests());
        ExitThroughTheFileMenu(*program, *window);
    }
};

std::string Mode(const std::filesystem::path& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return "missing";
    char octal[8];
    std::snprintf(octal, sizeof octal, "%o", status.st_mode & 07777);
    return octal;
}

TEST_F(KeptStateTest, LoginSurvivesExitAndANewStartAndIsPrivateToTheUser)
{
    {
        auto program = Launch();
        const auto window = WaitForMainWindow(*program);
        ASSERT_TRUE(window);
        window->Open(server_.HostAndPath("/login?a"));
        ASSERT_TRUE(server_.WaitForRequest("/done", kDeadline));
        ExitThroughTheFileMenu(*program, *window);
    }
    ExpectANewStartToSee("login-a=yes");

    EXPECT_EQ(Mode(DataFolder()), "700");
    EXPECT_EQ(Mode(CacheFolder()), "700");
    EXPECT_EQ(Mode(DataFolder() / "cookies.sqlite"), "600");
    for (const auto& entry : std::filesystem::directory_iterator(DataFolder())) {
        if (entry.path().filename().string().starts_with("cookies.sqlite")) {
            SCOPED_TRACE(entry.path().string());
            EXPECT_EQ(Mode(entry.path()), "600");
        }
    }
    // Another user can neither list the folders nor read the cookies.
    if (!testsupport::CanRunAsNobody())
        GTEST_SKIP() << "no user to try the rights with";
    std::filesystem::permissions(folder_, std::filesystem::perms(0755));
    const std::string others = testsupport::AsNobody([&]() -> std::string {
        for (const auto& path : {DataFolder(), CacheFolder(), DataFolder() / "cookies.sqlite"}) {
            const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (opened >= 0) {
                ::close(opened);
                return path.string() + " opens for another user";
            }
        }
        return "";
    });
    EXPECT_EQ(others, "");
}

TEST_F(KeptStateTest, EverythingTheEngineKeepsIsPrivateToTheUser)
{
    // The rights of what the engine makes are kept by a default ACL, which some file systems lack.
    if (::getxattr(folder_.c_str(), "system.posix_acl_default", nullptr, 0) < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP))
        GTEST_SKIP() << "the file system of " << folder_ << " has no ACLs";
    // A page that keeps something in its local storage and loads a script the cache may keep.
    server_.Handle("/kept.js", [](const LoopbackServer::Request&) {
        return LoopbackServer::Reply{"var kept = '" + std::string(20000, 'k') + "';", "text/javascript", 200,
                                     {{"Cache-Control", "max-age=3600"}}};
    });
    server_.SetPage("/store", LoopbackServer::PageWithTitle("Store",
        "<script src=\"/kept.js\"></script>"
        "<script>localStorage.setItem('kept', kept); fetch('/done');</script>"));
    // What an earlier version made with the usual rights.
    std::filesystem::create_directories(DataFolder() / "localstorage");
    std::ofstream(DataFolder() / "localstorage" / "old.localstorage") << "old";
    std::filesystem::permissions(DataFolder() / "localstorage", std::filesystem::perms(0755));
    std::filesystem::permissions(DataFolder() / "localstorage" / "old.localstorage", std::filesystem::perms(0644));
    {
        auto program = Launch();
        const auto window = WaitForMainWindow(*program);
        ASSERT_TRUE(window);
        window->Open(server_.HostAndPath("/store"));
        ASSERT_TRUE(server_.WaitForRequest("/done", kDeadline));
        ExitThroughTheFileMenu(*program, *window);
    }

    for (const auto& folder : {DataFolder(), CacheFolder()}) {
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            SCOPED_TRACE(entry.path().string());
            if (entry.is_directory()) {
                EXPECT_EQ(Mode(entry.path()), "700");
            } else if (!entry.is_symlink()) {
                EXPECT_EQ(Mode(entry.path()), "600");
                files += entry.path().filename().string().starts_with("cookies.sqlite") ? 0 : 1;
            }
        }
        EXPECT_GT(files, 0u) << folder << " holds nothing of the page";
    }
}

TEST_F(KeptStateTest, TwoProgramsLoggingInAtOnceKeepBothLogins)
{
    auto first = Launch();
    auto firstWindow = WaitForMainWindow(*first);
    ASSERT_TRUE(firstWindow);
    auto second = Launch();
    std::optional<MainWindow> secondWindow;
    ASSERT_TRUE(desktop::WaitUntil([&] {
        for (const auto& w : second->VisibleWindows())
            if (desktop::WindowName(w) == "Lunvard")
                secondWindow = MainWindow(w);
        return secondWindow.has_value();
    }, kDeadline));
    // Both start centred; they move apart so that each can be clicked.
    desktop::Run("xdotool windowmove " + secondWindow->Id() + " 0 0");
    desktop::Run("xdotool windowmove " + firstWindow->Id() + " 640 520");
    ASSERT_TRUE(desktop::WaitUntil([&] { return desktop::OuterGeometry(secondWindow->Id()).x == 0; }, 10s));
    ASSERT_TRUE(firstWindow->Measure() && secondWindow->Measure());

    // Neither login is answered before both are asked for, so the two cookies reach the shared
    // store at the same moment.
    server_.Handle("/login", [this](const LoopbackServer::Request& request) {
        server_.WaitForRequest("/login", kDeadline, 2);
        LoopbackServer::Reply reply{LoopbackServer::PageWithTitle("Logged in", kDone)};
        reply.headers.emplace_back("Set-Cookie", "login-" + request.query + "=yes; Max-Age=3600; Path=/");
        return reply;
    });
    firstWindow->Open(server_.HostAndPath("/login?a"));
    secondWindow->Open(server_.HostAndPath("/login?b"));
    ASSERT_TRUE(server_.WaitForRequest("/login", kDeadline, 2));
    ASSERT_TRUE(server_.WaitForRequest("/done", kDeadline, 2));
    ExitThroughTheFileMenu(*first, *firstWindow);
    ExitThroughTheFileMenu(*second, *secondWindow);

    ExpectANewStartToSee("login-a=yes,login-b=yes");
}

} // namespace

int main(int argc, char** argv)
{
    return journey::RunAll(argc, argv);
}
