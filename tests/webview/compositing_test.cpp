// SPDX-License-Identifier: MIT
// Whether the machine has a GPU the engine could composite on is read from its render nodes.
#include "tests/support/as_nobody.h"
#include "tests/support/files.h"
#include "webview/web_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Node {
    std::string name;
    ::mode_t mode;
};

TEST(GpuRenderNode, OnlyARenderNodeThisProcessMayOpenForReadingAndWritingCounts)
{
    struct Case {
        const char* name;
        bool folder;
        std::vector<Node> nodes;
        bool usable;
    };
    const Case cases[] = {
        {"no folder of devices", false, {}, false},
        {"an empty folder", true, {}, false},
        {"a card node only", true, {{"card0", 0666}}, false},
        {"a render node", true, {{"card0", 0666}, {"renderD128", 0666}}, true},
        {"a render node that may only be read", true, {{"renderD128", 0444}}, false},
        {"a render node the user may not open", true, {{"renderD128", 0000}}, false},
        {"one render node of two the user may open", true, {{"renderD128", 0000}, {"renderD129", 0666}}, true},
    };
    if (!testsupport::CanRunAsNobody())
        GTEST_SKIP() << "no user nobody to check rights with";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::TemporaryFolder temporary;
        const std::filesystem::path& top = temporary.path();
        // The folder above the devices is open to everyone, so only the nodes' own rights decide.
        ::chmod(top.c_str(), 0755);
        const std::filesystem::path dri = top / "dri";
        if (c.folder) {
            std::filesystem::create_directory(dri);
            ::chmod(dri.c_str(), 0755);
        }
        for (const Node& node : c.nodes) {
            std::ofstream(dri / node.name).put('\0');
            ::chmod((dri / node.name).c_str(), node.mode);
        }
        // Rights are checked as a user they apply to.
        EXPECT_EQ(testsupport::AsNobody([&] {
            return webview::GpuRenderNodeUsable(dri.c_str()) == c.usable ? std::string() : "the other answer";
        }), "");
    }
}

// Where no GPU can be opened the engine draws without compositing and without the renderer that
// would share GPU buffers with its web process; what the user set for either is kept. Each case
// runs in a process of its own, as the choice is made once, from the environment the program got.
TEST(Compositing, WithoutAGpuBothEngineSwitchesGoOffUnlessTheUserSetThem)
{
    struct Case {
        const char* name;
        const char* compositingBefore;
        const char* rendererBefore;
        std::string compositingAfter;
        std::string rendererAfter;
    };
    const Case cases[] = {
        {"nothing set", nullptr, nullptr, "1", "1"},
        {"compositing kept on", "0", nullptr, "0", "(unset)"},
        {"the renderer kept on", nullptr, "0", "1", "0"},
    };
    if (webview::GpuRenderNodeUsable())
        GTEST_SKIP() << "this machine has a GPU the engine composites on";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto put = [](const char* name, const char* value) {
                value ? ::setenv(name, value, 1) : ::unsetenv(name);
            };
            put("WEBKIT_DISABLE_COMPOSITING_MODE", c.compositingBefore);
            put("WEBKIT_DISABLE_DMABUF_RENDERER", c.rendererBefore);
            webview::ChooseCompositing();
            auto read = [](const char* name) {
                const char* value = std::getenv(name);
                return std::string(value ? value : "(unset)");
            };
            const std::string answer = read("WEBKIT_DISABLE_COMPOSITING_MODE") + " " + read("WEBKIT_DISABLE_DMABUF_RENDERER");
            const bool written = ::write(pipeEnds[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
            ::_exit(written ? 0 : 1);
        }
        ::close(pipeEnds[1]);
        std::string answer;
        char buffer[64];
        for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(got));
        ::close(pipeEnds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(answer, c.compositingAfter + " " + c.rendererAfter);
    }
}

} // namespace
