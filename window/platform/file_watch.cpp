// SPDX-License-Identifier: MIT
#include "platform/file_watch.h"

#include "platform/error_box.h"

#include <glib-unix.h>
#include <set>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

FolderWatch::FolderWatch(const std::string& folder, std::function<void(const std::string& name)> onChange)
    : onChange_(std::move(onChange))
{
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        return;
    // A save that renames its new file into place ends with a move; one that writes in place, or an
    // editor's, with the closing of a file opened for writing.
    if (::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    Hold(false);
}

void FolderWatch::Hold(bool held)
{
    if (held && source_ != 0) {
        g_source_remove(source_);
        source_ = 0;
    } else if (!held && source_ == 0 && fd_ >= 0) {
        // Below the toolkit's drawing, so that a file another program writes without pause never
        // keeps the window from being drawn.
        source_ = g_unix_fd_add_full(G_PRIORITY_DEFAULT_IDLE, fd_, G_IO_IN,
            reinterpret_cast<GUnixFDSourceFunc>(&FolderWatch::OnReadable), this, nullptr);
    }
}

FolderWatch::~FolderWatch()
{
    if (source_ != 0)
        g_source_remove(source_);
    if (fd_ >= 0)
        ::close(fd_);
}

int FolderWatch::OnReadable(int fd, unsigned, void* data)
{
    auto& self = *static_cast<FolderWatch*>(data);
    std::set<std::string> names;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_Q_OVERFLOW)
                names.insert(std::string());
            else if (event->len > 0)
                names.insert(event->name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    // The loop must go on whatever a handler throws; the error box shows it, as for any event.
    try {
        for (const std::string& name : names)
            self.onChange_(name);
    } catch (...) {
        ShowCurrentException();
    }
    // A handler that held the watch has removed this source already.
    return G_SOURCE_CONTINUE;
}

} // namespace platform
