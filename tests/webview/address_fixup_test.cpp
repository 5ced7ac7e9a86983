// SPDX-License-Identifier: MIT
#include "webview/web_view.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how typed text becomes the address the engine gets, mostly as tables of input and
// expected output, one for each rule: text without a scheme gets http, a scheme passes unchanged,
// an absolute path becomes a file URL, and invalid UTF-8 is escaped byte by byte. The rows do not
// depend on each other, so they can stand in any order.
struct Case {
    std::string typed;
    std::string engineGets;
};

TEST(FixUpAddress, AddressWithoutSchemeOpensAsHttp)
{
    const Case cases[] = {
        {"example.com", "http://example.com"},
        {"example.com/a?b#c", "http://example.com/a?b#c"},
        {"URL", "http://URL"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"[::1]:8080/x", "http://[::1]:8080/x"},
        // A host and a port look like a scheme and its rest; digits up to the host's end decide.
        {"localhost:8080", "http://localhost:8080"},
        {"localhost:8080/x", "http://localhost:8080/x"},
        {"localhost:8080?q", "http://localhost:8080?q"},
        {"localhost:8080#f", "http://localhost:8080#f"},
        {"user@host:22", "http://user@host:22"},
        {"./a.html", "http://./a.html"},
        {"страница.рф", "http://страница.рф"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure, since the expectation line is the same for all of them.
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(webview::FixUpAddress(c.typed), c.engineGets);
    }
}

TEST(FixUpAddress, AddressWithSchemeGoesUnchanged)
{
    // "localhost:" has no digit after its colon, so it counts as a scheme, while "localhost:8080"
    // in the test above does not.
    const std::string cases[] = {
        "about:blank", "http://x", "HTTPS://x", "file:///x", "data:text/html,<title>t</title>",
        "javascript:void(0)", "view-source:http://x", "svn+ssh://host/r", "mailto:someone@example.com",
        // Not a port: letters follow the digits, so the part before the colon is a scheme.
        "localhost:80abc", "a:", "localhost:",
    };
    for (const std::string& typed : cases) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(webview::FixUpAddress(typed), typed);
    }
}

TEST(FixUpAddress, AbsolutePathOpensAsPercentEncodedFileUrl)
{
    // A path is taken literally: ? becomes %3F and # becomes %23, or they would start a query or a
    // fragment and the URL would name another file.
    const Case cases[] = {
        {"/tmp/a.html", "file:///tmp/a.html"},
        {"/tmp/a b.html", "file:///tmp/a%20b.html"},
        {"/tmp/100%.html", "file:///tmp/100%25.html"},
        {"/tmp/what?#.html", "file:///tmp/what%3F%23.html"},
        {"/tmp/файл.html", "file:///tmp/%D1%84%D0%B0%D0%B9%D0%BB.html"},
        {"/tmp/a-b_c.~d+e(1),f;g=h@i:j!$&'*", "file:///tmp/a-b_c.~d+e(1),f;g=h@i:j!$&'*"},
        {"/", "file:///"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(webview::FixUpAddress(c.typed), c.engineGets);
    }
}

TEST(FixUpAddress, BytesThatAreNotUtf8ReachTheEnginePercentEncoded)
{
    // Only invalid bytes change. \xD1\x84 is a whole character and stays, though a file path has
    // it escaped; \xED\xA0\x80 encodes a surrogate, which UTF-8 forbids, so its three bytes are
    // escaped one by one.
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xE9.example/", "http://caf%E9.example/"},
        {"127.0.0.1:80/\xC0\xAF/\xED\xA0\x80", "http://127.0.0.1:80/%C0%AF/%ED%A0%80"},
        {"http://x/\xFF\xFEok", "http://x/%FF%FEok"},
        {"http://x/\xD1\x84\xEF\x9E\x80", "http://x/\xD1\x84\xEF\x9E\x80"},
        {"/tmp/\xE9", "file:///tmp/%E9"},
    };
    for (const auto& [typed, engineGets] : cases) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(webview::FixUpAddress(typed), engineGets);
    }
}

TEST(FixUpAddress, EmptyAddressStaysEmpty)
{
    EXPECT_EQ(webview::FixUpAddress(""), "");
}

} // namespace
