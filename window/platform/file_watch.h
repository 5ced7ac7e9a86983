// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

namespace platform {

// Tells when a file in a folder has been written or put in place by a rename, from the kernel's
// notices read in the toolkit's main loop: nothing polls, and nothing runs while nothing happens.
class FolderWatch {
public:
    // `onChange` gets the file's name within the folder, once for each batch of notices; an empty
    // name when the kernel dropped notices, so that any file may have changed. A folder that
    // cannot be watched tells nothing.
    FolderWatch(const std::string& folder, std::function<void(const std::string& name)> onChange);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // While held, the notices wait in the kernel and do not wake the loop: for one who looks at
    // the files anyway, say on a timer, each would be a turn of the loop for nothing. Released,
    // what came meanwhile is told in one batch.
    void Hold(bool held);

private:
    static int OnReadable(int fd, unsigned condition, void* self);

    int fd_ = -1;
    unsigned source_ = 0;
    std::function<void(const std::string&)> onChange_;
};

} // namespace platform
