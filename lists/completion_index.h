#pragma once

#include "lists/address_list.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lists {

// Answers "the first entry in list order that begins with this text ignoring case" without
// reading every entry: it keeps the fold of each entry and the entries ordered by their folds,
// so a text that begins no entry costs a binary search. It is built on the first question after
// a reset, which keeps loading a long list as fast as reading it.
class CompletionIndex {
public:
    // Forgets the entries; the next Find builds the index from scratch.
    void Reset();
    // Follows an insertion of entries[index] into the list the index was built from.
    void Inserted(const std::vector<std::string>& entries, std::size_t index);
    // Builds the index now if it is not built yet.
    void Prepare(const std::vector<std::string>& entries);
    std::optional<Completion> Find(const std::vector<std::string>& entries, std::string_view typed);

private:
    void Build(const std::vector<std::string>& entries);
    bool FoldOrder(std::size_t a, std::size_t b) const;

    bool built_ = false;
    std::vector<std::string> folded_; // folded_[i] is the fold of entry i
    std::vector<std::size_t> byFold_; // entry indices ordered by fold, then by index
};

} // namespace lists
