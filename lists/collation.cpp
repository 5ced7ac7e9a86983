// SPDX-License-Identifier: MIT
#include "lists/collation.h"

#include <algorithm>
#include <cstdlib>
#include <unicode/ucol.h>

namespace lists {

std::string CollationLocaleName(const char* lcAll, const char* lcCollate, const char* lang)
{
    for (const char* value : {lcAll, lcCollate, lang}) {
        if (value == nullptr || *value == '\0')
            continue;
        // "ru_RU.UTF-8" and "de_DE@euro" name the language and region before the codeset and modifier.
        std::string_view name(value);
        name = name.substr(0, name.find_first_of(".@"));
        if (name == "C" || name == "POSIX")
            return "";
        return std::string(name);
    }
    return "";
}

void Collation::Close::operator()(UCollator* collator) const
{
    ucol_close(collator);
}

Collation::Collation(const std::string& localeName)
    : localeName_(localeName)
{
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(ucol_open(localeName.c_str(), &status));
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator_.reset(ucol_open("", &status));
    }
    if (U_FAILURE(status) || !collator_)
        std::abort(); // the root collation is built into ICU; without it nothing can be sorted
    // Secondary strength tells accents apart but not case.
    ucol_setStrength(collator_.get(), UCOL_SECONDARY);
}

Collation Collation::FromEnvironment()
{
    return Collation(CollationLocaleName(std::getenv("LC_ALL"), std::getenv("LC_COLLATE"), std::getenv("LANG")));
}

Collation::Collation(Collation&&) noexcept = default;
Collation& Collation::operator=(Collation&&) noexcept = default;
Collation::~Collation() = default;

int Collation::Compare(std::string_view a, std::string_view b) const
{
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result = ucol_strcollUTF8(collator_.get(), a.data(), static_cast<int32_t>(a.size()), b.data(),
                                               static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status))
        return a.compare(b);
    return result;
}

namespace {

template <typename Text>
std::pair<std::size_t, std::size_t> EqualRunIn(const Collation& collation, const std::vector<Text>& sorted, std::string_view text)
{
    auto first = std::lower_bound(sorted.begin(), sorted.end(), text, [&collation](const Text& entry, std::string_view t) {
        return collation.Compare(entry, t) < 0;
    });
    auto last = std::upper_bound(first, sorted.end(), text, [&collation](std::string_view t, const Text& entry) {
        return collation.Compare(t, entry) < 0;
    });
    return {static_cast<std::size_t>(first - sorted.begin()), static_cast<std::size_t>(last - sorted.begin())};
}

template <typename Text>
void StableSortIn(const Collation& collation, std::vector<Text>& entries)
{
    auto before = [&collation](const Text& a, const Text& b) { return collation.Compare(a, b) < 0; };
    // A file this program wrote is already in order; one pass confirms that far faster than a sort.
    if (std::is_sorted(entries.begin(), entries.end(), before))
        return;

    // Sort keys measured no faster than this for 100,000 addresses, and one comparison for
    // sorting and inserting alike cannot disagree about where an entry belongs.
    std::stable_sort(entries.begin(), entries.end(), before);
}

} // namespace

std::pair<std::size_t, std::size_t> Collation::EqualRun(const std::vector<std::string>& sorted, std::string_view text) const
{
    return EqualRunIn(*this, sorted, text);
}

std::pair<std::size_t, std::size_t> Collation::EqualRun(const std::vector<std::string_view>& sorted, std::string_view text) const
{
    return EqualRunIn(*this, sorted, text);
}

void Collation::StableSort(std::vector<std::string>& entries) const
{
    StableSortIn(*this, entries);
}

void Collation::StableSort(std::vector<std::string_view>& entries) const
{
    StableSortIn(*this, entries);
}

} // namespace lists
