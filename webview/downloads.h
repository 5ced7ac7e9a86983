// SPDX-License-Identifier: MIT
#pragma once

// Inside the engine boundary only: downloads, the engine's and the shell's own, from their start to
// their end, and which of them the user asked for.

#include "download_files.h"
#include "page_requests.h"
#include "view_state.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace webview::detail {

// One download, engine's or ours, from its start to its end.
struct Job {
    std::function<void(const DownloadReport&)> report;
    ReservedName reserved;
    DownloadReport state;
    std::string folder;
    std::string temporary; // in the download folder, hidden
    bool ended = false;
    // What the strip's buttons do: go on with a download that asks, stop one that asks or runs.
    std::function<void()> go;
    std::function<void()> stop;
    // Why the browser stopped the download itself, told instead of a cancellation.
    std::string stopCause;
    guint silence = 0; // the timeout that stops a download nothing arrives for
    guint progress = 0; // the timer that reads how far an engine's download has got
    // An engine's download waiting for an answer comes in meanwhile: whether it has all come, and
    // the watch that stops it when it grows past what may wait.
    bool whole = false;
    gulong growth = 0;
};

std::string DownloadFolder();
// Gives the job its id and the window's hooks; it is unended until End.
void Begin(Job* job, const PageHooks& hooks);
void Report(Job* job);
void Watch(Job* job);
void Fail(Job* job, const std::string& cause);
void Finish(Job* job);
int OpenTemporary(Job* job);
// Holds a download until the user answers; false when too many wait already, and it was
// discarded (by `discard`) with that cause.
bool Ask(Job* job, std::function<void()> go, std::function<void()> discard);

// Whether the user asked for the response the engine decides on: it is the address the user
// opened, or came a moment after a click; and the addresses opened so.
enum class Asked { No, Opened, Clicked };
Asked AskedFor(ViewState* state, WebKitResponsePolicyDecision* decision);
void RememberAsked(ViewState* state, const std::string& address);
// Whether a download may be saved unasked for the user's latest click, which it then has used.
bool TakeClick(ViewState* state);
void OnGesture(ViewState* state);
gboolean OnViewInput(GtkWidget*, GdkEvent*, ViewState* state);

// Answers the downloads of every view of the context from now on.
void ServeDownloads(WebKitWebContext* context);

} // namespace webview::detail
