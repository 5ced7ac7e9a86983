// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>

#include "lists/address_list.h"
#include "platform/file_watch.h"
#include "platform/timer.h"

// What another program saves to the URL file joins the address list, the drop-down and the
// completion without a save: the folder watch tells of a change, and timers look again while the
// list has more to do. The loop is woken only for a look that can bring something.
class UrlFilePickUp {
public:
    // Watches the working folder, where the URL file is.
    explicit UrlFilePickUp(lists::AddressList& list);
    UrlFilePickUp(const UrlFilePickUp&) = delete;
    UrlFilePickUp& operator=(const UrlFilePickUp&) = delete;

    // How often the list has been asked to look at the file, for the benchmark and the tests.
    std::size_t Looks() const { return looks_; }

private:
    void Look();

    lists::AddressList& list_;
    std::size_t looks_ = 0;
    // A file another program has just changed is looked at again until it has held still.
    platform::Timer still_;
    // After a take-in nothing joins until the list's gap between two take-ins has passed.
    platform::Timer gap_;
    std::unique_ptr<platform::FolderWatch> watch_;
};
