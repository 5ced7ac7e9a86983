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

void CompletionIndex::Build(const std::vector<std::string>& entries, const std::atomic<bool>* stop)
{
    auto goOn = [stop] {
        if (stop && stop->load(std::memory_order_relaxed))
            throw Stopped{};
    };
    folded_.clear();
    // Room for later insertions, as the list has.
    folded_.reserve(entries.size() + entries.size() / 8);
    byFold_.reserve(entries.size() + entries.size() / 8);
    for (const std::string& entry : entries) {
        if (folded_.size() % 4096 == 0)
            goOn();
        folded_.push_back(FoldCaseHead(entry, kFoldHead, folding_));
    }
    byFold_.resize(entries.size());
    std::iota(byFold_.begin(), byFold_.end(), std::size_t{0});
    std::sort(byFold_.begin(), byFold_.end(), [&](std::size_t a, std::size_t b) {
        goOn();
        return FoldOrder(a, b);
    });
    built_ = true;
}

void CompletionIndex::BuildUnless(const std::vector<std::string>& entries, const std::atomic<bool>& stop)
{
    Build(entries, &stop);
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
    // Every entry is looked at, so the count is kept per block of entries, and only a block that
    // a new entry splits is searched.
    constexpr std::size_t kBlock = 4096;
    auto before = [&oldBefore](std::size_t i) {
        return static_cast<std::size_t>(std::upper_bound(oldBefore.begin(), oldBefore.end(), i) - oldBefore.begin());
    };
    std::vector<std::size_t> blockBefore(folded_.size() / kBlock + 1);
    std::vector<bool> split(blockBefore.size());
    for (std::size_t b = 0; b < blockBefore.size(); ++b) {
        blockBefore[b] = before(b * kBlock);
        split[b] = before(b * kBlock + kBlock - 1) != blockBefore[b];
    }
    auto moved = [&](std::size_t i) {
        const std::size_t b = i / kBlock;
        return i + (split[b] ? before(i) : blockBefore[b]);
    };
    // Each is moved once, from the end, into the room the new ones make.
    std::size_t old = folded_.size();
    folded_.resize(old + indices.size());
    for (std::size_t j = indices.size(); j-- > 0;) {
        for (; old > oldBefore[j]; --old)
            folded_[old + j] = std::move(folded_[old - 1]);
        folded_[indices[j]] = FoldCaseHead(entries[indices[j]], kFoldHead, folding_);
    }
    for (std::size_t& i : byFold_)
        i = moved(i);
    std::vector<std::size_t> fresh = indices;
    std::sort(fresh.begin(), fresh.end(), [this](std::size_t a, std::size_t b) { return FoldOrder(a, b); });
    // Merged from the end in place: the few new ones are placed by a binary search each.
    std::size_t kept = byFold_.size();
    byFold_.resize(kept + fresh.size());
    for (std::size_t j = fresh.size(); j-- > 0;) {
        const auto place = std::upper_bound(byFold_.begin(), byFold_.begin() + static_cast<std::ptrdiff_t>(kept), fresh[j],
            [this](std::size_t a, std::size_t b) { return FoldOrder(a, b); });
        const auto from = static_cast<std::size_t>(place - byFold_.begin());
        std::move_backward(place, byFold_.begin() + static_cast<std::ptrdiff_t>(kept),
            byFold_.begin() + static_cast<std::ptrdiff_t>(kept + j + 1));
        byFold_[from + j] = fresh[j];
        kept = from;
    }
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
