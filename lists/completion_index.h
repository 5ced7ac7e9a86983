// SPDX-License-Identifier: MIT
#pragma once

#include "lists/address_list.h"
#include "lists/case_fold.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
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
    using Texts = std::vector<std::string_view>;

    explicit CompletionIndex(Folding folding = Folding::Default)
        : folding_(folding)
    {
    }

    // Forgets the entries; the next Find builds the index from scratch.
    void Reset();
    // Follows an insertion of entries[index] into the list the index was built from.
    void Inserted(const Texts& entries, std::size_t index);
    // Follows the insertion of the entries now at `indices` (ascending) in one pass over the index.
    void InsertedAt(const Texts& entries, const std::vector<std::size_t>& indices);
    // Follows the removal of the entry at `index`, called while `entries` still holds it.
    void Removed(const Texts& entries, std::size_t index);
    // Builds the index now if it is not built yet.
    void Prepare(const Texts& entries);
    // The entries changed more than one at a time: an index that was built is built again.
    void Rebuild(const Texts& entries);
    std::optional<Completion> Find(const Texts& entries, std::string_view typed);
    bool Built() const { return built_; }
    // Builds the index on a thread of its own while `stop` stays false; throws Stopped once it is set.
    struct Stopped {};
    void BuildUnless(const Texts& entries, const std::atomic<bool>& stop);

private:
    // Where the head of one entry's fold lies: in heads_, or, for an entry that is its own fold
    // (most addresses are), in the entry's own first bytes, which costs no copy.
    struct Head {
        static constexpr std::uint32_t kOwn = UINT32_MAX;
        std::uint32_t at = kOwn;
        std::uint32_t size = 0;
    };
    void Build(const Texts& entries, const std::atomic<bool>* stop = nullptr);
    Head HeadOf(std::string_view entry);
    std::string_view Folded(const Texts& entries, std::size_t i) const;
    bool FoldOrder(const Texts& entries, std::uint32_t a, std::uint32_t b) const;

    Folding folding_;
    bool built_ = false;
    std::string heads_;               // the heads that differ from their entries, one after another
    std::vector<Head> folded_;        // folded_[i] is the head of the fold of entry i
    std::vector<std::uint32_t> byFold_; // entry indices ordered by fold, then by index
};

} // namespace lists
