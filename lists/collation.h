// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct UCollator;

namespace lists {

// The ICU locale that sorts for the user, from the first of LC_ALL, LC_COLLATE and LANG that is
// set and not empty; "" (the root collation) for "C", "POSIX" or nothing at all.
std::string CollationLocaleName(const char* lcAll, const char* lcCollate, const char* lang);

// Alphabetical order in one locale without regard to case (ICU, strength secondary). Text is
// taken as UTF-8; bytes that are not valid UTF-8 sort as U+FFFD, so any bytes have a place.
class Collation {
public:
    // "" is the root collation; a locale ICU does not know falls back the way ICU falls back.
    explicit Collation(const std::string& localeName);
    static Collation FromEnvironment();

    Collation(Collation&&) noexcept;
    Collation& operator=(Collation&&) noexcept;
    ~Collation();

    // The locale it was made for, as given.
    const std::string& LocaleName() const { return localeName_; }

    // Negative, zero or positive as a sorts before, with, or after b.
    int Compare(std::string_view a, std::string_view b) const;
    // The run of entries of a sorted list that sort with `text`: [first, second).
    std::pair<std::size_t, std::size_t> EqualRun(const std::vector<std::string>& sorted, std::string_view text) const;
    std::pair<std::size_t, std::size_t> EqualRun(const std::vector<std::string_view>& sorted, std::string_view text) const;
    // The order that adding each entry in turn at its insertion point would give.
    void StableSort(std::vector<std::string>& entries) const;
    void StableSort(std::vector<std::string_view>& entries) const;

private:
    struct Close {
        void operator()(UCollator* collator) const;
    };
    std::unique_ptr<UCollator, Close> collator_;
    std::string localeName_;
};

} // namespace lists
