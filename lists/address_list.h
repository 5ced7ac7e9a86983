#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lists {

// Where the typed text matched: the entry, and how many of its bytes the typed text stands for.
struct Completion {
    std::size_t index;
    std::size_t matchedBytes;
};

// The remembered addresses, sorted by the user's locale without regard to case, and their URL file.
class AddressList {
public:
    AddressList();
    ~AddressList();
    AddressList(const AddressList&) = delete;
    AddressList& operator=(const AddressList&) = delete;

    // Empties the list, then takes every line of the URL file unchanged, duplicates included.
    // Throws Error("Cannot open file base.ini") and the list stays empty.
    void Load();
    // Replaces the entries as if each had been added in turn (no file is read or written).
    void Assign(std::vector<std::string> entries);

    // Byte-for-byte lookup; when absent, inserts at the sorted place (after entries that collate
    // equal), calls OnChange, then saves the whole list. Returns whether the list changed.
    // A failed save throws after the entry has joined the list.
    bool Remember(const std::string& address);

    // The first entry in list order that begins with `typed`, ignoring case (full case folding).
    std::optional<Completion> CompletionFor(std::string_view typed) const;
    // Builds what CompletionFor needs now rather than at the first question after a load.
    void PrepareCompletion() const;

    std::size_t Count() const { return entries_.size(); }
    const std::string& At(std::size_t index) const { return entries_.at(index); }
    const std::vector<std::string>& Entries() const { return entries_; }

    // Called whenever the entries change, before any save, so that a view can follow.
    std::function<void()> OnChange;

private:
    struct Impl;
    std::vector<std::string> entries_;
    std::unique_ptr<Impl> impl_;
};

} // namespace lists
