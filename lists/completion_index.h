// SPDX-License-Identifier: MIT
#pragma once

#include "lists/address_list.h"
#include "lists/case_fold.h"

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lists {

// Answers "the first entry in list order that begins with this text ignoring case" without
// reading every entry: it keeps the head of each entry's fold and the entries ordered by those
// heads, so a text that begins no entry costs a binary search, and a very long entry costs no more
// than its head. The window builds it once it is shown (Prepare), which keeps loading a long list
// as fast as reading it; a question before that builds it then.
class CompletionIndex {
public:
    explicit CompletionIndex(Folding folding = Folding::Default)
        : folding_(folding)
    {
    }

    // Forgets the entries; the next Find builds the index from scratch.
    void Reset();
    // Follows an insertion of entries[index] into the list the index was built from.
    void Inserted(const std::vector<std::string>& entries, std::size_t index);
    // Follows the insertion of the entries now at `indices` (ascending) in one pass over the index.
    void InsertedAt(const std::vector<std::string>& entries, const std::vector<std::size_t>& indices);
    // Follows the removal of the entry that was at `index`.
    void Removed(std::size_t index);
    // Builds the index now if it is not built yet.
    void Prepare(const std::vector<std::string>& entries);
    // The entries changed more than one at a time: an index that was built is built again.
    void Rebuild(const std::vector<std::string>& entries);
    std::optional<Completion> Find(const std::vector<std::string>& entries, std::string_view typed);
    bool Built() const { return built_; }
    // Builds the index on a thread of its own while `stop` stays false; throws Stopped once it is set.
    struct Stopped {};
    void BuildUnless(const std::vector<std::string>& entries, const std::atomic<bool>& stop);

private:
    void Build(const std::vector<std::string>& entries, const std::atomic<bool>* stop = nullptr);
    bool FoldOrder(std::size_t a, std::size_t b) const;

    Folding folding_;
    bool built_ = false;
    std::vector<std::string> folded_; // folded_[i] is the head of the fold of entry i
    std::vector<std::size_t> byFold_; // entry indices ordered by fold, then by index
};

} // namespace lists
