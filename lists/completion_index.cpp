// SPDX-License-Identifier: MIT
#include "lists/completion_index.h"

#include "lists/case_fold.h"

#include <algorithm>
#include <numeric>

namespace lists {

namespace {

// Bytes of each entry's fold that the index keeps: more than any address one types needs to tell
// entries apart, and little enough that a 50 MB entry costs what a short one does.
constexpr std::size_t kFoldHead = 1024;

} // namespace

void CompletionIndex::Reset()
{
    built_ = false;
    folded_.clear();
    folded_.shrink_to_fit();
    byFold_.clear();
    byFold_.shrink_to_fit();
}

bool CompletionIndex::FoldOrder(std::size_t a, std::size_t b) const
{
    int order = folded_[a].compare(folded_[b]);
    return order < 0 || (order == 0 && a < b);
}

void CompletionIndex::Build(const std::vector<std::string>& entries)
{
    folded_.clear();
    folded_.reserve(entries.size());
    for (const std::string& entry : entries)
        folded_.push_back(FoldCaseHead(entry, kFoldHead, folding_));
    byFold_.resize(entries.size());
    std::iota(byFold_.begin(), byFold_.end(), std::size_t{0});
    std::sort(byFold_.begin(), byFold_.end(), [this](std::size_t a, std::size_t b) { return FoldOrder(a, b); });
    built_ = true;
}

void CompletionIndex::Prepare(const std::vector<std::string>& entries)
{
    if (!built_)
        Build(entries);
}

void CompletionIndex::Rebuild(const std::vector<std::string>& entries)
{
    if (built_)
        Build(entries);
}

void CompletionIndex::Inserted(const std::vector<std::string>& entries, std::size_t index)
{
    if (!built_)
        return;
    for (std::size_t& i : byFold_) {
        if (i >= index)
            ++i;
    }
    folded_.insert(folded_.begin() + static_cast<std::ptrdiff_t>(index), FoldCaseHead(entries[index], kFoldHead, folding_));
    auto place = std::lower_bound(byFold_.begin(), byFold_.end(), index,
                                  [this](std::size_t a, std::size_t b) { return FoldOrder(a, b); });
    byFold_.insert(place, index);
}

void CompletionIndex::InsertedAt(const std::vector<std::string>& entries, const std::vector<std::size_t>& indices)
{
    if (!built_ || indices.empty())
        return;
    // The new entry indices[j] has indices[j] - j of the old entries before it; an old entry moves
    // up by the number of new ones placed before it.
    std::vector<std::size_t> oldBefore(indices.size());
    for (std::size_t j = 0; j < indices.size(); ++j)
        oldBefore[j] = indices[j] - j;
    auto moved = [&oldBefore](std::size_t i) {
        return i + static_cast<std::size_t>(std::upper_bound(oldBefore.begin(), oldBefore.end(), i) - oldBefore.begin());
    };
    std::vector<std::string> folded;
    folded.reserve(entries.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (next < indices.size() && indices[next] == i) {
            folded.push_back(FoldCaseHead(entries[i], kFoldHead, folding_));
            ++next;
        } else {
            folded.push_back(std::move(folded_[i - next]));
        }
    }
    folded_ = std::move(folded);
    for (std::size_t& i : byFold_)
        i = moved(i);
    std::vector<std::size_t> fresh = indices;
    std::sort(fresh.begin(), fresh.end(), [this](std::size_t a, std::size_t b) { return FoldOrder(a, b); });
    std::vector<std::size_t> merged(byFold_.size() + fresh.size());
    std::merge(byFold_.begin(), byFold_.end(), fresh.begin(), fresh.end(), merged.begin(),
        [this](std::size_t a, std::size_t b) { return FoldOrder(a, b); });
    byFold_ = std::move(merged);
}

void CompletionIndex::Removed(std::size_t index)
{
    if (!built_)
        return;
    byFold_.erase(std::lower_bound(byFold_.begin(), byFold_.end(), index,
                                   [this](std::size_t a, std::size_t b) { return FoldOrder(a, b); }));
    for (std::size_t& i : byFold_) {
        if (i > index)
            --i;
    }
    folded_.erase(folded_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::optional<Completion> CompletionIndex::Find(const std::vector<std::string>& entries, std::string_view typed)
{
    Prepare(entries);
    const std::string foldedTyped = FoldCase(typed, folding_);
    // The kept heads are compared with as much of the typed fold as they can hold.
    const std::string_view key = std::string_view(foldedTyped).substr(0, kFoldHead);
    auto head = [this, &key](std::size_t i) { return std::string_view(folded_[i]).substr(0, key.size()); };
    // Heads that begin with the key form one run in fold order.
    auto first = std::lower_bound(byFold_.begin(), byFold_.end(), key,
                                  [&head](std::size_t i, std::string_view t) { return head(i) < t; });
    auto last = std::upper_bound(first, byFold_.end(), key,
                                 [&head](std::string_view t, std::size_t i) { return t < head(i); });

    std::optional<Completion> best;
    for (auto it = first; it != last; ++it) {
        if (best && *it >= best->index)
            continue;
        // The fold may begin with the typed fold and still split a letter ("stras" in "straße");
        // this folds the entry only as far as the typed text reaches.
        if (auto matched = FoldedPrefixLength(entries[*it], foldedTyped, folding_))
            best = Completion{*it, *matched};
    }
    return best;
}

} // namespace lists
