#include "lists/address_list.h"

#include "lists/collation.h"
#include "lists/completion_index.h"
#include "lists/url_file.h"

#include <algorithm>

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
    if (std::find(entries_.begin(), entries_.end(), address) != entries_.end())
        return false;
    std::size_t place = impl_->collation.InsertionPoint(entries_, address);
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

} // namespace lists
