// SPDX-License-Identifier: MIT
#pragma once

#include "page_requests.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class wxWindow;

namespace webview {

// Turns on the engine's web-content sandbox; must run before the first web view exists.
void EnableSandbox();

// How much memory, in MiB, a web process may take before the engine ends it and its pages say
// so, on a machine with `physicalMiB` of memory: a quarter of it, at least 1 GiB and at most 4 GiB.
std::uint64_t WebProcessMemoryLimit(std::uint64_t physicalMiB);
// Sets that limit for every web process instead; must run before the first web view exists.
void LimitWebProcessMemory(std::uint64_t mebibytes);
// Chooses how the engine draws pages, and must run first in the program, before any thread that
// could read the environment: where no GPU can be opened, the engine's GL compositing would run
// on a software rasteriser, which costs start-up time and about 50 MiB and draws nothing better,
// so pages are drawn without it, and without the renderer that would share GPU buffers with the
// web process. A choice the user made in the environment is kept.
void ChooseCompositing();

// Whether this process can open a GPU for rendering: a render node in `dri` it may read and write.
bool GpuRenderNodeUsable(const char* dri = "/dev/dri");

// Whether the engine can be created at all on this machine.
bool EngineAvailable();

// What the engine is handed for a typed address: no scheme means http, an absolute path a local
// file, anything with a scheme goes unchanged; bytes that are not UTF-8 go percent-encoded.
std::string FixUpAddress(std::string_view typed);

// The page display as the window uses it: open an address, read where it is.
class WebView {
public:
    // Throws std::runtime_error when the engine cannot be created.
    WebView(wxWindow* parent, int id, int left, int top, int width, int height);
    ~WebView();

    wxWindow* Window() const;
    // The engine's view, for the engine boundary's own code.
    void* NativeView() const;
    void Navigate(const std::string& address);
    // Both read as empty text before any document.
    std::string LocationName() const;
    std::string LocationURL() const;

    // Asks the page whether it may close, which a page with a before-unload handler asks the
    // person; `agreed` runs once it may. When the person stays, nothing follows.
    void AskToClose(std::function<void()> agreed);

    // How far the page has loaded, from 0 to 1, as the engine estimates it; 0 once it is done.
    void OnLoadProgress(std::function<void(double fraction)> report);

    // Where the page's requests for new windows and downloads go; until this is called, new
    // windows are refused and downloads cancelled.
    void ServePageRequests(PageHooks hooks);
    // Called when the page shown goes to another address by itself (a link, a redirect, a
    // script, the engine's own back and forward); Navigate is no such move.
    void FollowLocation(std::function<void()> moved);

    // A page's element going full screen (requestFullscreen) and leaving it again (Esc, or the
    // page itself). Once served, what the window shows meanwhile is the window's business; until
    // then the engine makes the whole window full screen itself.
    void ServePageFullScreen(std::function<void()> entered, std::function<void()> left);
    // Asks the page to leave its full screen, as Esc would; the page says so through `left`.
    void LeavePageFullScreen();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace webview
