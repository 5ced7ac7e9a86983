// SPDX-License-Identifier: MIT
#include "download_indicator.h"
#include "webview/page_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the rules a web page's requests pass through before they reach the user: names for
// downloads, server headers, address schemes, ports, the error page and the progress text. Most
// tests walk a local table of inputs and expected results, and SCOPED_TRACE puts the row's text
// into a failure message. The checks are EXPECT rather than ASSERT, so one bad row does not stop
// the rows after it. The tests share no state and can run in any order.
struct Case {
    std::string in;
    std::string out;
};

// Only what follows the last slash or backslash counts, and leading dots go too, so ".bashrc"
// becomes "bashrc". When nothing is left, as with "a/b/" or "...", the result is "download". ASCII
// controls are dropped, while direction marks and the controls U+0085 and U+009B each become an
// underscore.
TEST(PlainFileName, KeepsOnlyAPlainNameInTheFolder)
{
    const Case cases[] = {
        {"report.bin", "report.bin"},
        {"../../x.sh", "x.sh"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\win.ini", "win.ini"},
        {"a/b/", "download"},
        {".bashrc", "bashrc"},
        {"...", "download"},
        {"..", "download"},
        {"", "download"},
        {"  spaced name  ", "spaced name"},
        {"tab\there\nnew\x7f.txt", "tabherenew.txt"},
        {"\x1b[31mred.txt", "[31mred.txt"},
        {"отчёт.pdf", "отчёт.pdf"},
        {std::string(300, 'a'), std::string(200, 'a')},
        // 199 ASCII bytes and a two-byte character: cut before the character, not inside it.
        {std::string(199, 'a') + "ё", std::string(199, 'a')},
        // A right-to-left override would show this as "report_exe.pdf".
        {"report\u202Efdp.exe", "report_fdp.exe"},
        {"a\u2067b\u200Fc\u061Cd.txt", "a_b_c_d.txt"},
        {"c1\u0085\u009B.txt", "c1__.txt"},
        // Decomposed accents are composed.
        {"re\u0301sume\u0301.pdf", "r\u00E9sum\u00E9.pdf"},
        {"bad\xFF\xC3.bin", "bad\uFFFD\uFFFD.bin"},
        {"name. . ", "name"},
        // The cut never leaves a trailing space or dot.
        {std::string(199, 'a') + " b", std::string(199, 'a')},
        {std::string(198, 'a') + ".. x", std::string(198, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const std::string once = webview::PlainFileName(c.in);
        EXPECT_EQ(once, c.out);
        // The limit counts UTF-8 bytes, not characters, so a Cyrillic name reaches it with about
        // half as many letters.
        EXPECT_LE(once.size(), 200u);
        // A second pass finds nothing left to do only if trimming also follows the cut. For 198
        // letters plus ".. x", the first 200 bytes end in two dots; left there, they would be
        // removed by the next call and the name would change.
        EXPECT_EQ(webview::PlainFileName(once), once) << "applied twice it changed";
    }
}

// The lowest free number is taken and the requested spelling is kept. Case is ignored beyond
// ASCII: "straße.txt" collides with "STRASSE.TXT". In the last row "BASE.INI" is reserved and
// "BASE (1).INI" collides with "base (1).ini", which leaves "BASE (2).INI".
TEST(FreeName, SkipsNamesTakenIgnoringCaseAndReservedOnes)
{
    struct Free {
        std::string name;
        std::vector<std::string> present;
        std::string out;
    };
    // Stands for names that are refused even when the folder is empty. It matches two exact
    // spellings, so the numbered variants pass it.
    const auto urlFile = [](const std::string& name) { return name == "base.ini" || name == "BASE.INI"; };
    const Free cases[] = {
        {"report.bin", {}, "report.bin"},
        {"report.bin", {"Report.BIN"}, "report (1).bin"},
        {"report.bin", {"REPORT.BIN", "report (1).BIN"}, "report (2).bin"},
        {"stra\u00DFe.txt", {"STRASSE.TXT"}, "stra\u00DFe (1).txt"},
        {"\u041E\u0442\u0447\u0451\u0442.pdf", {"\u043E\u0442\u0447\u0451\u0442.pdf"}, "\u041E\u0442\u0447\u0451\u0442 (1).pdf"},
        {"base.ini", {}, "base (1).ini"},
        {"BASE.INI", {"base (1).ini"}, "BASE (2).INI"},
    };
    for (const Free& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(webview::FreeName(c.name, c.present, urlFile), c.out);
    }
}

// The name is returned with its folder parts, and a separate function reports that they are there.
// Decoding comes before that check, so "%2F" counts as a slash. The "filename*" form wins over
// plain "filename" even when it stands first, and a parameter called "name" is ignored by both
// functions.
TEST(DispositionName, ReadsTheServersFileNameAndSeesFolders)
{
    struct Header {
        std::string header;
        std::string name;
        bool folder;
    };
    const Header cases[] = {
        {"attachment; filename=\"report.bin\"", "report.bin", false},
        {"attachment; filename=report.bin", "report.bin", false},
        {"attachment;filename = \"a b.txt\" ; size=3", "a b.txt", false},
        {"attachment; filename=\"../../x.sh\"", "../../x.sh", true},
        {"attachment; filename=\"..\\\\x.bat\"", "..\\x.bat", true},
        {"attachment; filename*=UTF-8''d%2Fx.bin", "d/x.bin", true},
        {"attachment; filename*=UTF-8''%D0%BE%D1%82.txt; filename=\"fallback.txt\"", "от.txt", false},
        {"attachment; name=\"a/b\"", "", false},
        {"inline", "", false},
    };
    for (const Header& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(webview::DispositionName(c.header), c.name);
        EXPECT_EQ(webview::DispositionNameHoldsAFolder(c.header), c.folder);
    }
}

TEST(NumberedName, PutsTheNumberBeforeTheLastExtension)
{
    struct Numbered {
        std::string name;
        int n;
        std::string out;
    };
    const Numbered cases[] = {
        {"report.bin", 0, "report.bin"},
        {"report.bin", 1, "report (1).bin"},
        {"report.bin", 12, "report (12).bin"},
        {"archive.tar.gz", 1, "archive.tar (1).gz"},
        {"README", 2, "README (2)"},
        {".hidden", 1, ".hidden (1)"},
    };
    for (const Numbered& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.n));
        EXPECT_EQ(webview::NumberedName(c.name, c.n), c.out);
    }
}

// A scheme comes back in lower case, or empty when the address has no colon or starts with a
// digit. An empty scheme counts as not shown by the engine.
TEST(EngineShowsScheme, WebAndLocalSchemesStayOthersGoToTheDesktop)
{
    struct Scheme {
        std::string address;
        std::string scheme;
        bool shown;
    };
    const Scheme cases[] = {
        {"http://x", "http", true},
        {"HTTPS://x", "https", true},
        {"file:///tmp/a", "file", true},
        {"about:blank", "about", true},
        {"data:text/html,x", "data", true},
        {"blob:http://x/1", "blob", true},
        {"mailto:a@b.c", "mailto", false},
        {"tel:+123", "tel", false},
        {"irc://x", "irc", false},
        {"x-custom+v1.2:go", "x-custom+v1.2", false},
        {"no scheme", "", false},
        {"1http://x", "", false},
    };
    for (const Scheme& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(webview::SchemeOf(c.address), c.scheme);
        EXPECT_EQ(webview::EngineShowsScheme(webview::SchemeOf(c.address)), c.shown);
    }
}

TEST(IsBlockedPort, BlocksThePortsOfOtherProtocolsOnly)
{
    for (int port : {1, 21, 22, 25, 6000, 6666, 10080})
        EXPECT_TRUE(webview::IsBlockedPort(port)) << port;
    // 6664 and 6670 lie on either side of the blocked 6666 and catch a range that is drawn too
    // wide. -1 and 0 also give false, so false does not mean that the number is a usable port.
    for (int port : {-1, 0, 80, 443, 8080, 3000, 6664, 6670, 65535})
        EXPECT_FALSE(webview::IsBlockedPort(port)) << port;
}

// Ampersands that already belong to an entity are escaped again, so text must pass through once
// only. Both kinds of quote are replaced, which lets the result stand in an attribute quoted
// either way.
TEST(ErrorPage, TextIsEscapedForElementsAndQuotedAttributesAlike)
{
    const struct {
        const char* text;
        const char* html;
    } cases[] = {
        {"plain text", "plain text"},
        {"<b>&amp;</b>", "&lt;b&gt;&amp;amp;&lt;/b&gt;"},
        {"a=\"1\" b='2'", "a=&quot;1&quot; b=&#39;2&#39;"},
        {"страница ✓", "страница ✓"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(webview::EscapeHtml(c.text), c.html);
    }
}

// Each UTF-8 byte of such a character is written as a percent escape: U+202E is E2 80 AE and shows
// as "%E2%80%AE".
TEST(ErrorPage, ShowsControlsInTheAddressEscapedSoTheyCannotHideOrTurnItsText)
{
    const std::pair<std::string, std::string> cases[] = {
        {"http://x/\u202Etxt.exe", "http://x/%E2%80%AEtxt.exe"},
        {"http://x/a\u2067b\u2069\u200Fc\u061C", "http://x/a%E2%81%A7b%E2%81%A9%E2%80%8Fc%D8%9C"},
        {"http://java\tscript:x\x01\x7F", "http://java%09script:x%01%7F"},
        {"http://x/\u0085\u009B", "http://x/%C2%85%C2%9B"},
        // What is only unusual stays as it is: letters of any script, and bytes that are not UTF-8.
        {"http://\u0430pple.com/\u0444?\u05D0", "http://\u0430pple.com/\u0444?\u05D0"},
        {"http://x/\xFF\xE2\x80", "http://x/\xFF\xE2\x80"},
    };
    for (const auto& [address, shown] : cases) {
        SCOPED_TRACE(address);
        const std::string html = webview::ErrorPageHtml(address, "cause");
        // The surrounding tags are part of the searched text, so the whole element must match.
        // None of these addresses holds a character that HTML escaping changes, so the expected
        // text can be used as it is.
        EXPECT_NE(html.find("<title>Cannot open " + shown + "</title>"), std::string::npos) << html;
        EXPECT_NE(html.find("<code>" + shown + "</code>"), std::string::npos) << html;
    }
}

TEST(ErrorPage, NamesTheAddressAndTheCauseAsText)
{
    const std::string html = webview::ErrorPageHtml("http://x/<script>\"", "A & B");
    EXPECT_NE(html.find("<title>Cannot open http://x/&lt;script&gt;&quot;</title>"), std::string::npos) << html;
    EXPECT_NE(html.find("A &amp; B"), std::string::npos);
    // Searches the whole page, so a bare script tag in the page's own markup would fail this too.
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(webview::FailureText(webview::LoadFailure::Certificate, "it has expired").find("it has expired"),
              std::string::npos);
    EXPECT_NE(webview::FailureText(webview::LoadFailure::Other, "Boom").find("(Boom)"), std::string::npos);
}

// Sizes use steps of 1024: 512 of 2048 bytes gives 25 % of 2.0 KB, and 3 shifted left by 20 gives
// 3.0 MB. A total of 0 means the size is unknown, so no percentage is shown. A saved file is named
// by its full path, since its final name may differ from the requested one.
TEST(DownloadText, SaysProgressPlaceAndCause)
{
    using State = webview::DownloadReport::State;
    struct Report {
        webview::DownloadReport report;
        std::string text;
    };
    const Report cases[] = {
        {{1, State::Asking, "base.ini", "", 0, 0, ""}, "Save base.ini? The page asked for it without a click."},
        {{1, State::Running, "a.bin", "", 512, 2048, ""}, "Downloading a.bin: 25 % of 2.0 KB"},
        {{1, State::Running, "a.bin", "", 3 << 20, 0, ""}, "Downloading a.bin: 3.0 MB so far"},
        {{1, State::Saved, "a.bin", "/home/u/Downloads/a (1).bin", 9, 9, ""}, "Saved /home/u/Downloads/a (1).bin"},
        {{1, State::Failed, "a.bin", "", 9, 99, "Connection lost"},
         "Download of a.bin failed: Connection lost. Nothing was saved."},
    };
    for (const Report& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DownloadText(c.report), c.text);
    }
}

} // namespace
