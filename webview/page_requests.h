// SPDX-License-Identifier: MIT
#pragma once

// What a page asks of the browser beyond showing itself: a window of its own, a download. The
// engine's side is answered here; the window side says, through PageHooks, where new windows
// go and how downloads are shown.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class wxWindow;

namespace webview {

class PageView;

// The requesting view of a new window, handed to the window side to build a PageView from.
struct PageOpening {
    void* requester = nullptr; // the engine's view that asked
};

// A download as the user follows it. One that no click asked for (a frame's, a script's) waits
// in Asking until the user saves or discards it; meanwhile it comes in only under a hidden name.
struct DownloadReport {
    enum class State { Asking, Running, Saved, Failed };
    std::uint64_t id = 0;   // which download, unique in the run
    State state = State::Running;
    std::string name;       // the plain file name asked for
    std::string path;       // where it was saved (Saved)
    std::uint64_t received = 0;
    std::uint64_t total = 0; // 0 when the server gave no size
    std::string cause;      // why it failed (Failed)
};

struct PageHooks {
    // Builds the page window for a request and returns its view, or nullptr to refuse it.
    std::function<PageView*(const PageOpening&)> openWindow;
    std::function<void(const DownloadReport&)> download;
    // A request of a page the browser refused, in a sentence the user reads.
    std::function<void(const std::string&)> refused;
    // Claims the names a download must not take in a folder, such as the URL file's in the
    // browser's working folder.
    std::function<bool(const std::string& folder, const std::string& name)> reservedName;
};

// The user's answers in the download strip: SaveDownload lets a download that asks go on;
// StopDownload discards one that asks and cancels one under way, leaving no file. A download
// that has ended is left alone.
void SaveDownload(std::uint64_t id);
void StopDownload(std::uint64_t id);

// A page window's view: the engine's view created as the related view of its requester, so the
// page and its opener can reach each other. It is shown once the engine says it is ready.
class PageView {
public:
    struct Size {
        int width = 0; // 0 when the page gave none
        int height = 0;
    };

    PageView(wxWindow* parent, const PageOpening& opening);
    ~PageView();
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    wxWindow* Window() const;
    std::string Title() const;
    std::string Url() const;
    // The engine's view, for the engine boundary's own code.
    void* NativeView() const;
    // Asks the page whether its window may close; `agreed` runs once it may (see WebView).
    void AskToClose(std::function<void()> agreed);

    // Set by the window side before the engine gets the view back.
    std::function<void(Size)> OnReadyToShow;
    // The page's title changed, or its address, which stands for the title while it has none.
    std::function<void()> OnTitleChanged;
    // The page closed its window itself.
    std::function<void()> OnCloseRequested;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace webview
