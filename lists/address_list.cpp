#include "lists/address_list.h"

#include "lists/collation.h"
#include "lists/completion_index.h"
#include "lists/url_file.h"

namespace lists {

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
    impl_->completion.Reset();
    std::vector<std::string> lines;
    try {
        lines = url_file::Load();
    } catch (...) {
        if (OnChange)
            OnChange();
        throw;
    }
    Assign(std::move(lines));
}

void AddressList::Assign(std::vector<std::string> entries)
{
    impl_->collation.StableSort(entries);
    entries_ = std::move(entries);
    impl_->completion.Reset();
    if (OnChange)
        OnChange();
}

bool AddressList::Remember(const std::string& address)
{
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
    url_file::Save(entries_);
    return true;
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
