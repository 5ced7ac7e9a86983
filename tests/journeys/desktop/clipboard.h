// SPDX-License-Identifier: MIT
#pragma once

// The CLIPBOARD selection.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace desktop {

// The text a program offers as the clipboard (CLIPBOARD, as UTF-8), or nullopt when nobody
// answers within the deadline.
std::optional<std::string> ClipboardText(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

// Leaves the clipboard without an owner, so a later read tells whether a copy happened.
void ClearClipboard();

// Offers text as the clipboard from this process, as another program of the person's would,
// so that ctrl+v pastes it; answers requests on a thread of its own until destroyed.
class ClipboardOwner {
public:
    ClipboardOwner();
    ~ClipboardOwner();
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // Takes the clipboard with this text; false when the X server did not hand it over.
    bool Offer(const std::string& text);
    // How many times a program has fetched the text so far.
    std::uint64_t Served() const;
    // Waits until the text has been fetched more than `after` times.
    bool WaitForServed(std::uint64_t after, std::chrono::milliseconds timeout) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace desktop
