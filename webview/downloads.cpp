// SPDX-License-Identifier: MIT
#include "downloads.h"

#include "c_callback.h"
#include "page_rules.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <utility>

namespace webview {

namespace detail {

namespace {

std::uint64_t NextDownloadId()
{
    static std::uint64_t last = 0;
    return ++last;
}

// The downloads that have not ended, by id, for the user's answers.
std::map<std::uint64_t, Job*>& Unended()
{
    static std::map<std::uint64_t, Job*> jobs;
    return jobs;
}

// A download that receives nothing for this long is stopped: a server that stalls would keep it
// at the same percentage for ever.
constexpr guint kSilenceSeconds = 60;

// Downloads nobody has answered yet come in meanwhile into their hidden temporary, as one held
// unread would keep a connection the engine allows its server only a few of. These bound what a
// page may so write without the user: at most this many wait at once, each at most this large.
constexpr std::size_t kMostWaiting = 4;
constexpr std::uint64_t kMostWaitingBytes = std::uint64_t{64} << 20;

// Stops the download as the browser's own choice, for `cause`.
void StopFor(Job* job, const std::string& cause)
{
    if (job->stopCause.empty())
        job->stopCause = cause;
    if (job->stop) {
        const auto stop = std::move(job->stop);
        job->stop = nullptr;
        stop();
    }
}

gboolean OnSilence(gpointer data)
{
    auto* job = static_cast<Job*>(data);
    job->silence = 0;
    StopFor(job, "nothing arrived for " + std::to_string(kSilenceSeconds) + " seconds");
    return G_SOURCE_REMOVE;
}

void Unwatch(Job* job)
{
    if (job->silence != 0)
        g_source_remove(job->silence);
    job->silence = 0;
    if (job->progress != 0)
        g_source_remove(job->progress);
    job->progress = 0;
}

void RemoveTemporary(Job* job)
{
    if (job->temporary.empty())
        return;
    ::unlink(job->temporary.c_str());
    ::unlink((job->temporary + ".wkdownload").c_str());
    ForgetAbout(job->temporary);
    job->temporary.clear();
}

void End(Job* job, DownloadReport::State state, const std::string& cause)
{
    Unwatch(job);
    job->ended = true;
    job->go = nullptr;
    job->stop = nullptr;
    Unended().erase(job->state.id);
    job->state.state = state;
    job->state.cause = cause;
    Report(job);
}

// Where a download comes from is known only while the engine decides on its response: the
// user opened the address, or clicked a moment before, or neither (a frame, a script).
constexpr auto kGestureLasts = std::chrono::seconds(5);

bool RecentGesture(const ViewState* state)
{
    return state->lastGesture && std::chrono::steady_clock::now() - *state->lastGesture < kGestureLasts;
}

bool TakeAsked(ViewState* state, const std::string& address)
{
    const auto it = std::find(state->asked.begin(), state->asked.end(), address);
    if (it == state->asked.end())
        return false;
    state->asked.erase(it);
    return true;
}

// --- The engine's downloads ------------------------------------------------------------------

// The engine tells of every 8 KiB it writes, a wake-up of the main loop each; the strip changes at
// most at each percent, so how far a download has got is read a few times a second instead.
constexpr guint kProgressMilliseconds = 250;
gboolean OnProgressTick(gpointer download);

// Gives the engine a temporary file of ours in the download folder to write to; false when the
// download failed for want of it.
bool StartWriting(WebKitDownload* download, Job* job)
{
    if (job->ended)
        return false;
    // The temporary name is made and owned here, so the engine writes only over a file of ours.
    const int fd = OpenTemporary(job);
    if (fd < 0) {
        webkit_download_cancel(download);
        return false;
    }
    ::close(fd);
    gchar* uri = g_filename_to_uri(job->temporary.c_str(), nullptr, nullptr);
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    Watch(job);
    // Removed with the job, which goes before the download does.
    job->progress = g_timeout_add(kProgressMilliseconds, Caught<OnProgressTick>, download);
    return true;
}

void Run(WebKitDownload* download, Job* job)
{
    job->state.state = DownloadReport::State::Running;
    job->go = nullptr;
    job->stop = [download] { webkit_download_cancel(download); };
    Report(job);
}

std::string WaitingBound()
{
    return "it was not asked for with a click and is over the " + std::to_string(kMostWaitingBytes >> 20) +
           " MB that may wait for an answer";
}

// Each piece, while the user has not answered: the whole file checked at once, unlike the
// progress a few times a second, as the engine can write fast.
void OnWaitingData(WebKitDownload* download, guint64, Job* job)
{
    if (!job->ended && webkit_download_get_received_data_length(download) > kMostWaitingBytes)
        StopFor(job, WaitingBound());
}

// The user's "Save": a download that has come whole is saved now, one still coming goes on.
void Keep(WebKitDownload* download, Job* job)
{
    if (job->growth != 0)
        g_signal_handler_disconnect(download, job->growth);
    job->growth = 0;
    if (!job->whole) {
        Run(download, job);
        return;
    }
    Finish(job);
    // Held since it ended, for this answer; the job may go with it.
    g_object_unref(download);
}

void Discard(WebKitDownload* download, Job* job)
{
    const bool whole = job->whole;
    if (job->stopCause.empty())
        job->stopCause = "it was not asked for with a click and was discarded";
    if (!whole)
        webkit_download_cancel(download);
    Fail(job, job->stopCause);
    if (whole)
        g_object_unref(download);
}

gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, Job* job)
{
    if (job->ended || !job->temporary.empty())
        return TRUE;
    job->folder = DownloadFolder();
    job->state.name = PlainFileName(suggested ? suggested : "");
    WebKitURIResponse* response = webkit_download_get_response(download);
    const gchar* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
    ViewState* state = StateOf(webkit_download_get_web_view(download));
    if (state && ((uri && TakeAsked(state, uri)) || TakeClick(state))) {
        if (StartWriting(download, job))
            Run(download, job);
        return TRUE;
    }
    if (!Ask(job, [download, job] { Keep(download, job); }, [download, job] { Discard(download, job); }))
        return TRUE;
    const std::uint64_t promised = response ? webkit_uri_response_get_content_length(response) : 0;
    if (promised > kMostWaitingBytes) {
        StopFor(job, WaitingBound());
        return TRUE;
    }
    if (StartWriting(download, job))
        job->growth = g_signal_connect(download, "received-data", G_CALLBACK(Caught<OnWaitingData>), job);
    return TRUE;
}

void ReadProgress(WebKitDownload* download, Job* job)
{
    const std::uint64_t received = webkit_download_get_received_data_length(download);
    if (job->ended || received == job->state.received)
        return;
    Watch(job);
    WebKitURIResponse* response = webkit_download_get_response(download);
    const std::uint64_t total = response ? webkit_uri_response_get_content_length(response) : 0;
    // Shown at each percent when the size is known, else at each 256 KiB.
    const auto step = [&](std::uint64_t bytes) { return total ? bytes * 100 / total : bytes >> 18; };
    const bool changed = step(received) != step(job->state.received) || total != job->state.total;
    job->state.received = received;
    job->state.total = total;
    // A line that asks shows no progress.
    if (changed && job->state.state == DownloadReport::State::Running)
        Report(job);
}

gboolean OnProgressTick(gpointer download)
{
    ReadProgress(WEBKIT_DOWNLOAD(download), static_cast<Job*>(g_object_get_data(G_OBJECT(download), kStateKey)));
    return G_SOURCE_CONTINUE;
}

void OnDownloadFailed(WebKitDownload*, GError* error, Job* job)
{
    Fail(job, g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)
                  ? "the download was cancelled"
                  : error->message);
}

void OnDownloadFinished(WebKitDownload* download, Job* job)
{
    if (job->ended)
        return;
    // The engine ends a download whose connection closed early as if it were whole.
    WebKitURIResponse* response = webkit_download_get_response(download);
    const std::uint64_t promised = response ? webkit_uri_response_get_content_length(response) : 0;
    const std::uint64_t received = webkit_download_get_received_data_length(download);
    if (promised > 0 && received < promised) {
        Fail(job, "the connection was broken off after " + std::to_string(received) + " of " +
                      std::to_string(promised) + " bytes");
        return;
    }
    if (job->state.state == DownloadReport::State::Asking) {
        // The engine lets go of a download that ended; this one still waits for its answer.
        g_object_ref(download);
        job->whole = true;
        Unwatch(job);
        return;
    }
    Finish(job);
}

void DeleteJob(gpointer job)
{
    auto* j = static_cast<Job*>(job);
    // A download dropped unfinished leaves nothing behind.
    Unwatch(j);
    if (!j->ended) {
        RemoveTemporary(j);
        Unended().erase(j->state.id);
    }
    delete j;
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer)
{
    ViewState* state = StateOf(webkit_download_get_web_view(download));
    // Nobody would see it: a download without a window to show it in is refused.
    if (state == nullptr || !state->hooks.download) {
        webkit_download_cancel(download);
        return;
    }
    auto* job = new Job;
    Begin(job, state->hooks);
    g_object_set_data_full(G_OBJECT(download), kStateKey, job, DeleteJob);
    g_signal_connect(download, "decide-destination", G_CALLBACK(Caught<OnDecideDestination>), job);
    g_signal_connect(download, "failed", G_CALLBACK(Caught<OnDownloadFailed>), job);
    g_signal_connect(download, "finished", G_CALLBACK(Caught<OnDownloadFinished>), job);
}

} // namespace

// --- Downloads -------------------------------------------------------------------------------

std::string DownloadFolder()
{
    const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (folder != nullptr && *folder != '\0') {
        if (g_file_test(folder, G_FILE_TEST_IS_DIR) || g_mkdir_with_parents(folder, 0755) == 0)
            return folder;
    }
    return g_get_home_dir();
}

void Begin(Job* job, const PageHooks& hooks)
{
    job->report = hooks.download;
    job->reserved = hooks.reservedName;
    job->state.id = NextDownloadId();
    Unended()[job->state.id] = job;
}

void Report(Job* job)
{
    if (!job->report)
        return;
    // The download goes on whatever showing it throws.
    try {
        job->report(job->state);
    } catch (...) {
        ShowAfterCallback(std::current_exception());
    }
}

// Starts the time of silence anew: called as the download starts and whenever data arrives.
void Watch(Job* job)
{
    if (job->silence != 0)
        g_source_remove(job->silence);
    job->silence = g_timeout_add_seconds(kSilenceSeconds, Caught<OnSilence>, job);
}

void Fail(Job* job, const std::string& cause)
{
    if (job->ended)
        return;
    RemoveTemporary(job);
    End(job, DownloadReport::State::Failed, job->stopCause.empty() ? cause : job->stopCause);
}

void Finish(Job* job)
{
    if (job->ended)
        return;
    std::string cause;
    job->state.path = MoveIntoPlace(job->temporary, job->folder, job->state.name, job->reserved, cause);
    if (job->state.path.empty()) {
        Fail(job, cause);
        return;
    }
    ForgetAbout(job->temporary);
    job->temporary.clear();
    End(job, DownloadReport::State::Saved, "");
}

// Makes the hidden temporary file of the download in the download folder; its descriptor, or -1
// when the download failed for want of it.
int OpenTemporary(Job* job)
{
    std::string cause;
    const int fd = MakeTemporary(job->folder, job->state.name, job->temporary, cause);
    if (fd < 0) {
        Fail(job, cause);
        return -1;
    }
    KeepTrackOf(job->temporary);
    return fd;
}

Asked AskedFor(ViewState* state, WebKitResponsePolicyDecision* decision)
{
    // The first answer for the page after the user opened an address is that address's (after its
    // redirects); a frame's answer is never the page's main resource.
    if (webkit_response_policy_decision_is_main_frame_main_resource(decision) && state->userOpened) {
        state->userOpened = false;
        return Asked::Opened;
    }
    return RecentGesture(state) ? Asked::Clicked : Asked::No;
}

bool TakeClick(ViewState* state)
{
    if (!RecentGesture(state) || state->gestureSpent)
        return false;
    state->gestureSpent = true;
    return true;
}

void RememberAsked(ViewState* state, const std::string& address)
{
    state->asked.push_back(address);
    if (state->asked.size() > 16)
        state->asked.erase(state->asked.begin());
}

void OnGesture(ViewState* state)
{
    state->lastGesture = std::chrono::steady_clock::now();
    state->gestureSpent = false;
}

gboolean OnViewInput(GtkWidget*, GdkEvent*, ViewState* state)
{
    OnGesture(state);
    return FALSE;
}

// Holds a download until the user answers in the strip: `go` starts it, `stop` discards it.
bool Ask(Job* job, std::function<void()> go, std::function<void()> discard)
{
    const auto waiting = std::count_if(Unended().begin(), Unended().end(), [](const auto& unended) {
        return unended.second->state.state == DownloadReport::State::Asking;
    });
    if (static_cast<std::size_t>(waiting) >= kMostWaiting) {
        job->stopCause = "it was not asked for with a click and " + std::to_string(kMostWaiting) +
                         " others already wait for an answer";
        discard();
        return false;
    }
    job->state.state = DownloadReport::State::Asking;
    job->go = std::move(go);
    job->stop = std::move(discard);
    Report(job);
    return true;
}

void ServeDownloads(WebKitWebContext* context)
{
    // Every view of the program shares the one context, which reports downloads of them all.
    static const bool connected = [context] {
        g_signal_connect(context, "download-started", G_CALLBACK(Caught<OnDownloadStarted>), nullptr);
        return true;
    }();
    (void)connected;
}

} // namespace detail

namespace {

// Each of a download's answers is given once: it is taken from the download before it runs.
void Answer(std::uint64_t id, std::function<void()> detail::Job::*answer)
{
    const auto it = detail::Unended().find(id);
    if (it != detail::Unended().end() && it->second->*answer) {
        const auto run = std::move(it->second->*answer);
        it->second->*answer = nullptr;
        run();
    }
}

} // namespace

void SaveDownload(std::uint64_t id)
{
    Answer(id, &detail::Job::go);
}

void StopDownload(std::uint64_t id)
{
    Answer(id, &detail::Job::stop);
}

} // namespace webview
