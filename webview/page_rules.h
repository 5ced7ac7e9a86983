// SPDX-License-Identifier: MIT
#pragma once

// The rules behind the answers to a page's requests, as functions of their inputs: what a
// downloaded file is called, which addresses the engine shows itself, what an error page says.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace webview {

// The name a server suggests, reduced to a plain file name: only the part after the last "/" or
// "\", no C0 control characters, C1 controls and bidirectional controls (a right-to-left
// override would show "exe.txt" for "txt.exe") replaced by "_", bytes that are not UTF-8 by
// U+FFFD, in NFC, no leading dots or spaces, no trailing spaces or dots, at most 200 bytes of
// whole characters; "download" when nothing is left. Applied twice it gives the same name.
std::string PlainFileName(std::string_view suggested);

// Whether two file names are the same ignoring case (full Unicode case folding).
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// The name a download takes in a folder holding `present`: the first NumberedName(name, n) that
// equals none of them ignoring case and that `reserved` does not claim.
std::string FreeName(std::string_view name, const std::vector<std::string>& present,
                     const std::function<bool(const std::string&)>& reserved);

// The file name a Content-Disposition header gives (filename*= or filename=, quotes and a
// charset prefix taken off, percent escapes of filename*= decoded); empty when it gives none.
std::string DispositionName(std::string_view header);
// Whether that name holds a folder separator ("/" or "\").
bool DispositionNameHoldsAFolder(std::string_view header);

// The n-th candidate name for a file: n = 0 is the name itself, then "report (1).bin",
// "report (2).bin"; the number goes before the last extension ("a.tar (1).gz" stays simple:
// "archive.tar.gz" gives "archive.tar (1).gz").
std::string NumberedName(std::string_view name, int n);

// The scheme of an address, lower-cased, without the ":"; empty when it has none.
std::string SchemeOf(std::string_view address);

// Whether the engine shows addresses of this scheme itself; any other (mailto:, tel:, ...) is
// for the desktop's application for that scheme.
bool EngineShowsScheme(std::string_view scheme);

// The ports web pages are never fetched from, because other protocols listen there (the "bad
// ports" of the fetch standard, which the engine blocks silently).
bool IsBlockedPort(int port);

// Why a load failed, as far as the shell tells causes apart.
enum class LoadFailure {
    Refused,
    HostNotFound,
    TimedOut,
    BlockedPort,
    TooManyRedirects,
    Certificate,
    ProcessCrashed,
    ProcessOutOfMemory,
    // Ended by the shell because a page in the same process no longer answered.
    ProcessEnded,
    // Not a failure of the load: an address that would run a script in the page shown.
    ScriptAddress,
    Other,
};

// The cause in plain words. detail is the engine's own text (or, for a certificate, what is
// wrong with it), added where it tells the user more.
std::string FailureText(LoadFailure failure, std::string_view detail);

// Text as it stands in HTML, in an element or a quoted attribute: never markup.
std::string EscapeHtml(std::string_view text);

// A complete HTML page naming the address and the cause; both are shown as text, never as markup,
// and the address's control characters (C0, C1, direction controls) as percent-escapes.
std::string ErrorPageHtml(std::string_view address, std::string_view cause);

} // namespace webview
