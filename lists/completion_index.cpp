// SPDX-License-Identifier: MIT
#include "lists/completion_index.h"

#include "lists/case_fold.h"

#include <algorithm>
#include <limits>
#include <new>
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
    heads_.clear();
    heads_.shrink_to_fit();
    folded_.clear();
    folded_.shrink_to_fit();
    byFold_.clear();
    byFold_.shrink_to_fit();
}

CompletionIndex::Head CompletionIndex::HeadOf(std::string_view entry)
{
    const std::string fold = FoldCaseHead(entry, kFoldHead, folding_);
    if (entry.substr(0, fold.size()) == fold)
        return {Head::kOwn, static_cast<std::uint32_t>(fold.size())};
    // Offsets of 32 bits keep the index small; heads past 4 GB are more than memory holds anyway.
    if (heads_.size() + fold.size() >= Head::kOwn)
        throw std::bad_alloc();
    const Head head{static_cast<std::uint32_t>(heads_.size()), static_cast<std::uint32_t>(fold.size())};
    heads_ += fold;
    return head;
}

std::string_view CompletionIndex::Folded(const Texts& entries, std::size_t i) const
{
    const Head head = folded_[i];
    if (head.at == Head::kOwn)
        return entries[i].substr(0, head.size);
    return std::string_view(heads_).substr(head.at, head.size);
}

bool CompletionIndex::FoldOrder(const Texts& entries, std::uint32_t a, std::uint32_t b) const
{
    const int order = Folded(entries, a).compare(Folded(entries, b));
    return order < 0 || (order == 0 && a < b);
}

void CompletionIndex::Build(const Texts& entries, const std::atomic<bool>* stop)
{
    auto goOn = [stop] {
        if (stop && stop->load(std::memory_order_relaxed))
            throw Stopped{};
    };
    if (entries.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();
    heads_.clear();
    folded_.clear();
    // Room for later insertions, as the list has.
    folded_.reserve(entries.size() + entries.size() / 8);
    byFold_.reserve(entries.size() + entries.size() / 8);
    for (std::string_view entry : entries) {
        if (folded_.size() % 4096 == 0)
            goOn();
        folded_.push_back(HeadOf(entry));
    }
    byFold_.resize(entries.size());
    std::iota(byFold_.begin(), byFold_.end(), std::uint32_t{0});
    std::sort(byFold_.begin(), byFold_.end(), [&](std::uint32_t a, std::uint32_t b) {
        goOn();
        return FoldOrder(entries, a, b);
    });
    built_ = true;
}

void CompletionIndex::BuildUnless(const Texts& entries, const std::atomic<bool>& stop)
{
    Build(entries, &stop);
}

void CompletionIndex::Prepare(const Texts& entries)
{
    if (!built_)
        Build(entries);
}

void CompletionIndex::Rebuild(const Texts& entries)
{
    if (built_)
        Build(entries);
}

void CompletionIndex::Inserted(const Texts& entries, std::size_t index)
{
    if (!built_)
        return;
    for (std::uint32_t& i : byFold_) {
        if (i >= index)
            ++i;
    }
    folded_.insert(folded_.begin() + static_cast<std::ptrdiff_t>(index), HeadOf(entries[index]));
    const auto at = static_cast<std::uint32_t>(index);
    auto place = std::lower_bound(byFold_.begin(), byFold_.end(), at,
                                  [&](std::uint32_t a, std::uint32_t b) { return FoldOrder(entries, a, b); });
    byFold_.insert(place, at);
}

void CompletionIndex::InsertedAt(const Texts& entries, const std::vector<std::size_t>& indices)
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
            folded_[old + j] = folded_[old - 1];
        folded_[indices[j]] = HeadOf(entries[indices[j]]);
    }
    for (std::uint32_t& i : byFold_)
        i = static_cast<std::uint32_t>(moved(i));
    std::vector<std::uint32_t> fresh(indices.begin(), indices.end());
    auto order = [&](std::uint32_t a, std::uint32_t b) { return FoldOrder(entries, a, b); };
    std::sort(fresh.begin(), fresh.end(), order);
    // Merged from the end in place: the few new ones are placed by a binary search each.
    std::size_t kept = byFold_.size();
    byFold_.resize(kept + fresh.size());
    for (std::size_t j = fresh.size(); j-- > 0;) {
        const auto place = std::upper_bound(byFold_.begin(), byFold_.begin() + static_cast<std::ptrdiff_t>(kept), fresh[j], order);
        const auto from = static_cast<std::size_t>(place - byFold_.begin());
        std::move_backward(place, byFold_.begin() + static_cast<std::ptrdiff_t>(kept),
            byFold_.begin() + static_cast<std::ptrdiff_t>(kept + j + 1));
        byFold_[from + j] = fresh[j];
        kept = from;
    }
}

void CompletionIndex::Removed(const Texts& entries, std::size_t index)
{
    if (!built_)
        return;
    // The entry is still in `entries` at `index`, so its place in fold order can be found.
    const auto at = static_cast<std::uint32_t>(index);
    byFold_.erase(std::lower_bound(byFold_.begin(), byFold_.end(), at,
                                   [&](std::uint32_t a, std::uint32_t b) { return FoldOrder(entries, a, b); }));
    for (std::uint32_t& i : byFold_) {
        if (i > index)
            --i;
    }
    folded_.erase(folded_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::optional<Completion> CompletionIndex::Find(const Texts& entries, std::string_view typed)
{
    Prepare(entries);
    const std::string foldedTyped = FoldCase(typed, folding_);
    // The kept heads are compared with as much of the typed fold as they can hold.
    const std::string_view key = std::string_view(foldedTyped).substr(0, kFoldHead);
    auto head = [&](std::uint32_t i) { return Folded(entries, i).substr(0, key.size()); };
    // Heads that begin with the key form one run in fold order.
    auto first = std::lower_bound(byFold_.begin(), byFold_.end(), key,
                                  [&head](std::uint32_t i, std::string_view t) { return head(i) < t; });
    auto last = std::upper_bound(first, byFold_.end(), key,
                                 [&head](std::string_view t, std::uint32_t i) { return t < head(i); });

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
