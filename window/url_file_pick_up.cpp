// SPDX-License-Identifier: MIT
#include "url_file_pick_up.h"

#include <string>

#include "lists/url_file.h"

UrlFilePickUp::UrlFilePickUp(lists::AddressList& list)
    : list_(list)
    , still_(static_cast<int>(lists::url_file::kStillFor.count()), false, [this] { Look(); })
    , gap_(static_cast<int>(lists::AddressList::kTakeInGap.count()), false, [this] {
        gap_.SetEnabled(false);
        Look();
    })
{
    watch_ = std::make_unique<platform::FolderWatch>(".", [this](const std::string& name) {
        if (name.empty() || lists::url_file::IsNameOfTheFile(name))
            Look();
    });
}

void UrlFilePickUp::Look()
{
    ++looks_;
    const bool joined = list_.TakeInFile() > 0;
    const bool awaits = list_.AwaitsStillFile();
    // A look every kStillFor until the gap has passed would bring nothing: another program
    // appending without pause would wake the loop fifty times a second for three take-ins.
    gap_.SetEnabled(awaits && joined);
    still_.SetEnabled(awaits && !joined);
    // Meanwhile a timer looks at the file, and a notice of each write would wake the loop for
    // nothing: an append each 10 ms would cost 100 turns a second.
    watch_->Hold(awaits);
}
