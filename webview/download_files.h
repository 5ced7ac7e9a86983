// SPDX-License-Identifier: MIT
#pragma once

// The files of a download, whichever side fetches it (the engine or the shell): a hidden
// temporary file in the download folder, written whole, then given the first free name.

#include <functional>
#include <string>
#include <string_view>

namespace webview {

// Claims names a download must not take in a folder, given the folder and the name.
using ReservedName = std::function<bool(const std::string& folder, const std::string& name)>;

// A new, empty, hidden file ".NAME.XXXXXX.part" in `folder`, made with mode 0666 less the umask
// like any file the user's programs make; its path in `path` and its descriptor, or -1 with the
// cause in `cause`.
int MakeTemporary(const std::string& folder, const std::string& name, std::string& path, std::string& cause);

// Writes all of `bytes`, again after a signal broke the write off; 0, or the errno of the failure.
int WriteAll(int fd, std::string_view bytes);

// Flushes the whole temporary file and links it under the first name in `folder` that no file
// there has, ignoring case, and that `reserved` does not claim; never replaces a file. The
// path it got, or empty with the cause in `cause`.
std::string MoveIntoPlace(const std::string& temporary, const std::string& folder, const std::string& name,
                          const ReservedName& reserved, std::string& cause);

// The temporary files of downloads still under way, removed when the program ends, by a normal
// exit or by SIGTERM, SIGINT or SIGHUP (which then end it as they would have).
void KeepTrackOf(const std::string& temporary);
void ForgetAbout(const std::string& temporary);

} // namespace webview
