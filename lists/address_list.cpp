// SPDX-License-Identifier: MIT
#include "lists/address_list.h"

#include "lists/collation.h"
#include "lists/completion_index.h"
#include "lists/error.h"
#include "lists/whole_file.h"

#include <algorithm>
#include <functional>
#include <future>
#include <span>
#include <system_error>

namespace lists {

namespace {

// More lines than this from another program are sorted in together rather than one at a time.
constexpr std::size_t kInsertedOneByOne = 32;
// A file that differs from the list's order in more places than this is looked through by hash.
constexpr std::size_t kOutOfStep = 256;

bool HoldsLineBreak(std::string_view address)
{
    return std::any_of(address.begin(), address.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

void RefuseLineBreaks(std::string_view address)
{
    if (HoldsLineBreak(address))
        throw Error("An address cannot hold a line break");
}

// A set of texts that the caller keeps alive: one flat table of views, probed in turn. A node per
// entry, as std::unordered_set makes, costs a save of 100,000 entries several times its write.
class HeldTexts {
public:
    explicit HeldTexts(std::size_t most)
    {
        std::size_t size = 16;
        while (size < most * 2)
            size *= 2;
        slots_.resize(size);
    }

    // Whether the text was new to the set.
    bool Insert(std::string_view text)
    {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = std::hash<std::string_view>{}(text) & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.data == nullptr) {
                slot = {text.data() ? text.data() : "", text.size()};
                return true;
            }
            if (std::string_view(slot.data, slot.size) == text)
                return false;
        }
    }

    bool Contains(std::string_view text) const
    {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = std::hash<std::string_view>{}(text) & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.data == nullptr)
                return false;
            if (std::string_view(slot.data, slot.size) == text)
                return true;
        }
    }

private:
    struct Slot {
        const char* data = nullptr;
        std::size_t size = 0;
    };
    std::vector<Slot> slots_;
};

// The lines one version of the file has that another lacks, each side as a set of texts.
struct LineChanges {
    std::vector<std::string_view> added;
    std::vector<std::string_view> removed;
};

// The lines of `lines` that neither `other` nor `elsewhere` holds, each once.
template <typename Text>
std::vector<std::string_view> Lacking(std::span<const Text> lines, const HeldTexts& other, const HeldTexts& elsewhere)
{
    std::vector<std::string_view> lacking;
    HeldTexts seen(lines.size());
    for (std::string_view line : lines) {
        if (!other.Contains(line) && !elsewhere.Contains(line) && seen.Insert(line))
            lacking.push_back(line);
    }
    return lacking;
}

LineChanges ChangesSince(std::span<const std::string_view> base, std::span<const std::string> now)
{
    // Another program's save mostly leaves the file's start and end as they were: only the part
    // between is compared line by line, and the rest is passed once for the few lines that part
    // holds, which costs a save of 100,000 entries a fraction of a look-up of every line.
    std::size_t head = 0;
    while (head < base.size() && head < now.size() && base[head] == now[head])
        ++head;
    std::size_t tail = 0;
    while (tail < base.size() - head && tail < now.size() - head
        && base[base.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    const bool small = (base.size() - head - tail) + (now.size() - head - tail) <= kOutOfStep;
    const auto baseRest = small ? base.subspan(head, base.size() - head - tail) : base;
    const auto nowRest = small ? now.subspan(head, now.size() - head - tail) : now;
    HeldTexts inBase(baseRest.size());
    for (std::string_view line : baseRest)
        inBase.Insert(line);
    HeldTexts inNow(nowRest.size());
    for (std::string_view line : nowRest)
        inNow.Insert(line);
    // Lines of the compared part that the unchanged start or end holds too are on both sides; a
    // line whose length no compared line has is passed without hashing it.
    HeldTexts onBothSides(small ? baseRest.size() + nowRest.size() : 0);
    if (small) {
        std::vector<bool> lengths;
        auto note = [&lengths](std::string_view line) {
            if (line.size() >= lengths.size())
                lengths.resize(line.size() + 1);
            lengths[line.size()] = true;
        };
        std::for_each(baseRest.begin(), baseRest.end(), note);
        std::for_each(nowRest.begin(), nowRest.end(), note);
        auto look = [&](std::string_view line) {
            if (line.size() < lengths.size() && lengths[line.size()] && (inBase.Contains(line) || inNow.Contains(line)))
                onBothSides.Insert(line);
        };
        std::for_each(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(head), look);
        std::for_each(now.end() - static_cast<std::ptrdiff_t>(tail), now.end(), look);
    }
    return {Lacking(nowRest, inBase, onBothSides), Lacking(baseRest, inNow, onBothSides)};
}

// The URL file as read and ordered ahead, and the locale it was ordered for.
struct ReadInOrder {
    url_file::Contents contents;
    std::string localeName;
};

// Only the program's main thread starts or takes the read ahead.
std::future<ReadInOrder>& ReadAheadOnce()
{
    static std::future<ReadInOrder> ahead;
    return ahead;
}

// What was read ahead, if the file has not changed since and it was ordered the way this list orders.
std::optional<url_file::Contents> TakeReadAhead(const Collation& collation)
{
    std::future<ReadInOrder>& ahead = ReadAheadOnce();
    if (!ahead.valid())
        return std::nullopt;
    try {
        ReadInOrder read = ahead.get();
        if (read.localeName == collation.LocaleName()
            && whole_file::StampOf(url_file::Chosen()) == read.contents.version.stamp)
            return std::move(read.contents);
    } catch (...) {
        // Whatever stopped it is met again, and reported, by the reading that follows.
    }
    return std::nullopt;
}

} // namespace

void AddressList::ReadAhead()
{
    // The environment is read, and ICU's data found, here: the toolkit may change the environment
    // on this thread while the other one works.
    Collation collation = Collation::FromEnvironment();
    try {
        ReadAheadOnce() = std::async(std::launch::async, [collation = std::move(collation)] {
            ReadInOrder read{url_file::Read(), collation.LocaleName()};
            collation.StableSort(read.contents.lines);
            return read;
        });
    } catch (const std::system_error&) {
        // Without a thread the next Load reads the file itself.
    }
}

void AddressList::AwaitReadAhead()
{
    if (ReadAheadOnce().valid())
        ReadAheadOnce().wait();
}

struct AddressList::Impl {
    Collation collation = Collation::FromEnvironment();
    // Case pairs are the user's language's, as the order is.
    CompletionIndex completion{FoldingFor(collation.LocaleName())};
};

AddressList::AddressList()
    : impl_(std::make_unique<Impl>())
{
}

AddressList::~AddressList() = default;

void AddressList::Load()
{
    entries_.clear();
    version_.reset();
    versionBytes_.clear();
    impl_->completion.Reset();
    try {
        std::optional<url_file::Contents> ahead = TakeReadAhead(impl_->collation);
        url_file::Contents contents = ahead ? std::move(*ahead) : url_file::Read();
        if (!ahead)
            impl_->collation.StableSort(contents.lines);
        entries_ = std::move(contents.lines);
        version_ = contents.version;
        versionBytes_ = std::move(contents.bytes);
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
    version_.reset();
    versionBytes_.clear();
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
    Save();
    return true;
}

std::size_t AddressList::EraseEqual(std::string_view text)
{
    const auto [first, last] = impl_->collation.EqualRun(entries_, text);
    std::size_t erased = 0;
    for (std::size_t i = last; i-- > first;) {
        if (entries_[i] == text) {
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
            impl_->completion.Removed(i);
            ++erased;
        }
    }
    return erased;
}

bool AddressList::Forget(const std::string& address)
{
    if (EraseEqual(address) == 0)
        return false;
    if (OnChange)
        OnChange();
    Save();
    return true;
}

void AddressList::Save()
{
    url_file::Rewrite rewrite(version_, versionBytes_);
    if (const auto& lines = rewrite.Lines())
        MergeFile(*lines);
    url_file::Written written = rewrite.Commit(entries_);
    version_ = written.version;
    versionBytes_ = std::move(written.bytes);
}

std::size_t AddressList::MergeFile(const std::vector<std::string>& now)
{
    if (!version_)
        return TakeIn(now);
    return MergeChanges(url_file::LineViews(versionBytes_), now);
}

std::size_t AddressList::MergeChanges(std::span<const std::string_view> base, const std::vector<std::string>& now)
{
    const LineChanges changes = ChangesSince(base, now);
    std::size_t gone = 0;
    if (changes.removed.size() <= kInsertedOneByOne) {
        for (std::string_view line : changes.removed)
            gone += EraseEqual(line);
    } else {
        HeldTexts removed(changes.removed.size());
        for (std::string_view line : changes.removed)
            removed.Insert(line);
        gone = std::erase_if(entries_, [&removed](const std::string& entry) { return removed.Contains(entry); });
        if (gone > 0)
            impl_->completion.Rebuild(entries_);
    }
    std::size_t joined = 0;
    if (changes.added.size() <= kOutOfStep) {
        // A few lines are each looked up where they would sort; TakeIn would walk the whole list.
        std::vector<std::string> fresh;
        for (std::string_view line : changes.added) {
            if (!HoldsLineBreak(line) && !Holds(line))
                fresh.emplace_back(line);
        }
        joined = Join(std::move(fresh));
    } else {
        joined = TakeIn(std::vector<std::string>(changes.added.begin(), changes.added.end()));
    }
    // Joining tells of its own change; a removal alone is told here.
    if (gone > 0 && joined == 0 && OnChange)
        OnChange();
    return joined;
}

std::size_t AddressList::TakeIn(const std::vector<std::string>& lines)
{
    // A file this list wrote holds exactly its entries.
    if (lines == entries_)
        return 0;
    std::vector<std::string> fresh;
    if (auto candidates = LinesOutOfStep(lines)) {
        // Few lines differ from the list's order: each is looked up where it would sort.
        for (std::string_view line : *candidates) {
            if (!HoldsLineBreak(line) && !Holds(line) && std::find(fresh.begin(), fresh.end(), line) == fresh.end())
                fresh.emplace_back(line);
        }
    } else {
        HeldTexts held(entries_.size() + lines.size());
        for (const std::string& entry : entries_)
            held.Insert(entry);
        for (const std::string& line : lines) {
            if (!HoldsLineBreak(line) && held.Insert(line))
                fresh.push_back(line);
        }
    }
    return Join(std::move(fresh));
}

std::size_t AddressList::Join(std::vector<std::string> fresh)
{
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

bool AddressList::Holds(std::string_view text) const
{
    auto [first, last] = impl_->collation.EqualRun(entries_, text);
    return std::any_of(entries_.begin() + static_cast<std::ptrdiff_t>(first),
        entries_.begin() + static_cast<std::ptrdiff_t>(last), [&](const std::string& e) { return e == text; });
}

std::optional<std::vector<std::string_view>> AddressList::LinesOutOfStep(const std::vector<std::string>& lines) const
{
    // A file another program of the same locale wrote is the list in the same order with some
    // lines more or less: walking both side by side finds those lines, and sorting decides which
    // side to step on where they differ. The lines it returns may still be held; none it passes are.
    std::vector<std::string_view> candidates;
    std::size_t skipped = 0;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < lines.size()) {
        if (j < entries_.size() && lines[i] == entries_[j]) {
            ++i;
            ++j;
        } else if (j < entries_.size() && impl_->collation.Compare(lines[i], entries_[j]) > 0) {
            ++j;
            ++skipped;
        } else {
            candidates.push_back(lines[i++]);
        }
        if (candidates.size() + skipped > kOutOfStep)
            return std::nullopt;
    }
    return candidates;
}

std::size_t AddressList::TakeInFile()
{
    std::optional<url_file::Contents> contents = url_file::ReadIfChanged(version_);
    if (!contents) {
        look_.reset();
        return 0;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!look_ || !(look_->version == contents->version)) {
        look_ = Look{contents->version, now};
        return 0;
    }
    if (now - look_->at < url_file::kStillFor)
        return 0;
    look_.reset();
    const std::size_t joined = MergeFile(contents->lines);
    version_ = contents->version;
    versionBytes_ = std::move(contents->bytes);
    return joined;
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
