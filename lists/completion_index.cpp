#include "lists/completion_index.h"

#include "lists/case_fold.h"

#include <algorithm>
#include <numeric>

namespace lists {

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
        folded_.push_back(FoldCase(entry));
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

void CompletionIndex::Inserted(const std::vector<std::string>& entries, std::size_t index)
{
    if (!built_)
        return;
    for (std::size_t& i : byFold_) {
        if (i >= index)
            ++i;
    }
    folded_.insert(folded_.begin() + static_cast<std::ptrdiff_t>(index), FoldCase(entries[index]));
    auto place = std::lower_bound(byFold_.begin(), byFold_.end(), index,
                                  [this](std::size_t a, std::size_t b) { return FoldOrder(a, b); });
    byFold_.insert(place, index);
}

std::optional<Completion> CompletionIndex::Find(const std::vector<std::string>& entries, std::string_view typed)
{
    Prepare(entries);
    const std::string foldedTyped = FoldCase(typed);
    auto head = [this, &foldedTyped](std::size_t i) {
        return std::string_view(folded_[i]).substr(0, foldedTyped.size());
    };
    // Folds that begin with the typed fold form one run in fold order.
    auto first = std::lower_bound(byFold_.begin(), byFold_.end(), foldedTyped,
                                  [&head](std::size_t i, std::string_view t) { return head(i) < t; });
    auto last = std::upper_bound(first, byFold_.end(), foldedTyped,
                                 [&head](std::string_view t, std::size_t i) { return t < head(i); });

    std::optional<Completion> best;
    for (auto it = first; it != last; ++it) {
        if (best && *it >= best->index)
            continue;
        // The fold may begin with the typed fold and still split a letter ("stras" in "straße").
        if (auto matched = FoldedPrefixLength(entries[*it], foldedTyped))
            best = Completion{*it, *matched};
    }
    return best;
}

} // namespace lists
