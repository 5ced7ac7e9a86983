// SPDX-License-Identifier: MIT
#include "lists/address_list.h"

#include "lists/collation.h"
#include "lists/completion_index.h"
#include "lists/error.h"

#include <algorithm>
#include <unordered_set>

namespace lists {

namespace {

// More lines than this from another program are sorted in together rather than one at a time.
constexpr std::size_t kInsertedOneByOne = 32;

bool HoldsLineBreak(std::string_view address)
{
    return address.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void RefuseLineBreaks(std::string_view address)
{
    if (HoldsLineBreak(address))
        throw Error("An address cannot hold a line break");
}

} // namespace

struct AddressList::Impl {
    Collation collation = Collation::FromEnvironment();
    CompletionIndex completion;
};

AddressList::AddressList()
    : impl_(std::make_unique<Impl>())
{
}

AddressList::~AddressList() = default;

void AddressList::Load()
{
    entries_.clear();
    stamp_.reset();
    impl_->completion.Reset();
    try {
        url_file::Contents contents = url_file::Read();
        impl_->collation.StableSort(contents.lines);
        entries_ = std::move(contents.lines);
        stamp_ = contents.stamp;
    } catch (...) {
        // Sorting a file too large for memory fails as the reading would.
        entries_.clear();
        if (OnChange)
            OnChange();
        throw url_file::CannotOpen();
    }
    if (OnChange)
        OnChange();
}

void AddressList::Assign(std::vector<std::string> entries)
{
    for (const std::string& entry : entries)
        RefuseLineBreaks(entry);
    impl_->collation.StableSort(entries);
    entries_ = std::move(entries);
    stamp_.reset();
    impl_->completion.Reset();
    if (OnChange)
        OnChange();
}

bool AddressList::Remember(const std::string& address)
{
    RefuseLineBreaks(address);
    // Entries with the same bytes sort together, so the equal run is the only place to look.
    auto [first, place] = impl_->collation.EqualRun(entries_, address);
    for (std::size_t i = first; i < place; ++i) {
        if (entries_[i] == address)
            return false;
    }
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(place), address);
    impl_->completion.Inserted(entries_, place);
    if (OnChange)
        OnChange();
    url_file::Rewrite rewrite;
    TakeIn(rewrite.Lines());
    stamp_ = rewrite.Commit(entries_);
    return true;
}

std::size_t AddressList::TakeIn(const std::vector<std::string>& lines)
{
    // A file this list wrote holds exactly its entries.
    if (lines == entries_)
        return 0;
    std::unordered_set<std::string_view> held(entries_.begin(), entries_.end());
    std::vector<std::string> fresh;
    for (const std::string& line : lines) {
        if (!HoldsLineBreak(line) && held.insert(line).second)
            fresh.push_back(line);
    }
    if (fresh.empty())
        return 0;
    if (fresh.size() <= kInsertedOneByOne) {
        for (std::string& line : fresh) {
            const std::size_t place = impl_->collation.EqualRun(entries_, line).second;
            entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(place), std::move(line));
            impl_->completion.Inserted(entries_, place);
        }
    } else {
        // Sorting the newcomers and merging them in stably gives the order that inserting each in
        // turn after its equals would give, without moving the whole list once per line.
        impl_->collation.StableSort(fresh);
        const auto middle = static_cast<std::ptrdiff_t>(entries_.size());
        entries_.insert(entries_.end(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
        std::inplace_merge(entries_.begin(), entries_.begin() + middle, entries_.end(),
            [this](const std::string& a, const std::string& b) { return impl_->collation.Compare(a, b) < 0; });
        impl_->completion.Rebuild(entries_);
    }
    if (OnChange)
        OnChange();
    return fresh.size();
}

std::size_t AddressList::TakeInFile()
{
    std::optional<url_file::Contents> contents = url_file::ReadIfChanged(stamp_);
    if (!contents)
        return 0;
    stamp_ = contents->stamp;
    return TakeIn(contents->lines);
}

std::optional<Completion> AddressList::CompletionFor(std::string_view typed) const
{
    return impl_->completion.Find(entries_, typed);
}

void AddressList::PrepareCompletion() const
{
    impl_->completion.Prepare(entries_);
}

} // namespace lists
