// SPDX-License-Identifier: MIT
// Whether the machine has a GPU the engine could composite on is read from its render nodes.
#include "tests/support/as_nobody.h"
#include "tests/support/files.h"
#include "webview/web_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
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

} // namespace
