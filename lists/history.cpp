// SPDX-License-Identifier: MIT
#include "lists/history.h"

#include "lists/error.h"

namespace lists {

// Keeps opened addresses in a list with a cursor; steps move the cursor before At checks the
// range, so ask CanStepBack or CanStepForward first.
void History::Start()
{
    entries_.clear();
}

void History::RecordVisit(std::string address)
{
    entries_.push_back(std::move(address));
    ++HistoryIndex_;
}

const std::string& History::StepBack()
{
    --HistoryIndex_;
    return At(HistoryIndex_);
}

const std::string& History::StepForward()
{
    ++HistoryIndex_;
    return At(HistoryIndex_);
}

bool History::CanStepBack() const
{
    return HistoryIndex_ >= 1;
}

bool History::CanStepForward() const
{
    // Count() is signed, so an empty list gives -1 here instead of wrapping, and a cursor of -1
    // cannot step.
    return HistoryIndex_ < Count() - 1;
}

const std::string& History::At(int index) const
{
    if (index < 0 || index >= Count())
        throw Error("List index out of bounds (" + std::to_string(index) + ")");
    return entries_[static_cast<std::size_t>(index)];
}

int History::Count() const
{
    return static_cast<int>(entries_.size());
}

} // namespace lists
