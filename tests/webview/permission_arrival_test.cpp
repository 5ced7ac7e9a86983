// SPDX-License-Identifier: MIT
// What becomes of a page's permission request, given the questions waiting and this visit's
// answers: no window or engine needed.
#include "webview/permission_requests.h"

#include <gtest/gtest.h>

namespace {

using webview::Arrival;
using webview::QuestionKey;

const QuestionKey kWhere{"http://127.0.0.1:8000 wants to know your location.", "WebKitGeolocationPermissionRequest"};
const QuestionKey kNotify{"http://127.0.0.1:8000 wants to show notifications.", "WebKitNotificationPermissionRequest"};
// Two requests the page cannot tell apart by their question are still two kinds.
const QuestionKey kOtherA{"This page wants to do something that needs your permission.", "A"};
const QuestionKey kOtherB{"This page wants to do something that needs your permission.", "B"};

// Frames of as many other sites as it takes to fill the queue.
std::vector<QuestionKey> FramesOfOtherSites(std::size_t count)
{
    std::vector<QuestionKey> keys;
    for (std::size_t i = 0; i < count; ++i)
        keys.push_back({"site" + std::to_string(i) + ".test wants to use its cookies and data on this site.", "S"});
    return keys;
}

TEST(PermissionArrival, TheSameQuestionJoinsOrIsAnsweredAndNoPageFillsAnEndlessQueue)
{
    const struct {
        const char* name;
        QuestionKey asked;
        std::vector<QuestionKey> waiting;
        std::vector<QuestionKey> answered;
        Arrival expected;
    } cases[] = {
        {"nothing waits", kWhere, {}, {}, Arrival::Asks},
        {"the same question is shown", kWhere, {kWhere}, {}, Arrival::JoinsWaiting},
        {"the same question waits behind another", kWhere, {kNotify, kWhere}, {}, Arrival::JoinsWaiting},
        {"another question is shown", kNotify, {kWhere}, {}, Arrival::Asks},
        {"answered on this visit", kWhere, {}, {kWhere}, Arrival::AnsweredAlready},
        {"answered, and asked again while the same waits", kWhere, {kWhere}, {kWhere}, Arrival::JoinsWaiting},
        {"another kind that reads alike", kOtherB, {kOtherA}, {}, Arrival::Asks},
        {"one below the bound", kWhere, FramesOfOtherSites(webview::kMostWaiting - 1), {}, Arrival::Asks},
        {"at the bound", kWhere, FramesOfOtherSites(webview::kMostWaiting), {}, Arrival::TooMany},
        {"at the bound, a question that waits", kWhere,
         [] { auto keys = FramesOfOtherSites(webview::kMostWaiting - 1); keys.push_back(kWhere); return keys; }(), {},
         Arrival::JoinsWaiting},
        {"at the bound, answered already", kWhere, FramesOfOtherSites(webview::kMostWaiting), {kWhere},
         Arrival::AnsweredAlready},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(webview::ArrivalOf(c.asked, c.waiting, c.answered), c.expected);
    }
}

} // namespace
