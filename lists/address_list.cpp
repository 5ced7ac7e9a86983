// SPDX-License-Identifier: MIT
#include "lists/address_list.h"

#include "lists/collation.h"
#include "lists/completion_index.h"
#include "lists/error.h"
#include "lists/in_parts.h"
#include "lists/whole_file.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

namespace lists {

namespace {

// More lines than this from another program are sorted in together rather than one at a time.
constexpr std::size_t kInsertedOneByOne = 32;
// Up to this many new lines are each placed by a binary search and moved in with one pass over
// the list; more are merged in with one comparison per entry.
constexpr std::size_t kPlacedOneByOne = 4096;
// Appended bytes up to this many are added to the known ones on the main thread.
constexpr std::size_t kGrownInPlace = 1u << 20;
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

// Storage for texts that no buffer of the list holds: chunks that are never moved, so that a
// view into one stays valid until Clear.
class TextArena {
public:
    std::string_view Keep(std::string_view text)
    {
        if (text.empty())
            return std::string_view("", 0);
        if (chunks_.empty() || chunks_.back().size - chunks_.back().used < text.size()) {
            const std::size_t size = std::max(kChunk, text.size());
            chunks_.push_back({std::make_unique<char[]>(size), size, 0});
        }
        Chunk& chunk = chunks_.back();
        char* at = chunk.bytes.get() + chunk.used;
        std::copy(text.begin(), text.end(), at);
        chunk.used += text.size();
        return std::string_view(at, text.size());
    }
    void Clear() { chunks_.clear(); }

private:
    static constexpr std::size_t kChunk = 64 * 1024;
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        std::size_t size;
        std::size_t used;
    };
    std::vector<Chunk> chunks_;
};

std::vector<std::string_view> Views(const std::vector<std::string>& lines)
{
    return {lines.begin(), lines.end()};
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

template <typename Now>
LineChanges ChangesSince(std::span<const std::string_view> base, std::span<const Now> now)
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

// What a reading of the URL file on a thread of its own found.
struct Picked {
    enum class Outcome { Nothing, Unsettled, Taken };
    Outcome outcome = Outcome::Nothing;
    url_file::Version version;
    // Whether `bytes` are only those appended to the known ones, or the whole file.
    bool appended = false;
    std::shared_ptr<std::string> bytes;
    // For the whole file: its lines the base lacks and the base's lines it lacks (views into both),
    // or every line of it when there is no base.
    std::vector<std::string_view> added;
    std::vector<std::string_view> removed;
    // A large append's new base, the known bytes and the appended ones, put together on the thread.
    std::shared_ptr<std::string> grownBase;
    // Many new lines are joined on the thread: the list with them, and its completion index.
    std::optional<std::vector<std::string_view>> merged;
    std::optional<CompletionIndex> mergedCompletion;
    std::size_t joined = 0;
};

// What a pick-up may read of the list on its thread, while the main thread changes nothing of it.
struct ListToMergeInto {
    const std::vector<std::string_view>* entries = nullptr;
    std::string localeName;
    bool completionBuilt = false;
    const std::atomic<bool>* stop = nullptr;
};

void GoOnUnless(const std::atomic<bool>& stop)
{
    if (stop.load(std::memory_order_relaxed))
        throw CompletionIndex::Stopped{};
}

// Waits `span` unless stopped first.
void PauseUnless(std::chrono::milliseconds span, const std::atomic<bool>& stop)
{
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        GoOnUnless(stop);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The entries with the lines they do not hold joined at the places inserting each in turn would
// give, and the completion index of the result: the work of a large addition, done off the main
// thread so that the window goes on meanwhile.
void MergeInto(const ListToMergeInto& list, Picked& picked)
{
    const std::vector<std::string_view>& entries = *list.entries;
    const std::atomic<bool>& stop = *list.stop;
    const Collation collation(list.localeName);
    // Views into the picked bytes, which the list keeps once it takes these lines in.
    std::vector<std::string_view> fresh;
    {
        HeldTexts held(entries.size() + picked.added.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i % 4096 == 0)
                GoOnUnless(stop);
            held.Insert(entries[i]);
        }
        for (std::size_t i = 0; i < picked.added.size(); ++i) {
            if (i % 4096 == 0)
                GoOnUnless(stop);
            if (!HoldsLineBreak(picked.added[i]) && held.Insert(picked.added[i]))
                fresh.emplace_back(picked.added[i]);
        }
    }
    auto before = [&](std::string_view a, std::string_view b) {
        GoOnUnless(stop);
        return collation.Compare(a, b) < 0;
    };
    if (!std::is_sorted(fresh.begin(), fresh.end(), before))
        std::stable_sort(fresh.begin(), fresh.end(), before);
    std::vector<std::string_view> merged;
    merged.reserve(entries.size() + fresh.size());
    // Taken from the list first where they sort equal: each new line goes after its equals.
    std::merge(entries.begin(), entries.end(), fresh.begin(), fresh.end(), std::back_inserter(merged), before);
    picked.joined = fresh.size();
    fresh = {};
    CompletionIndex completion(FoldingFor(list.localeName));
    if (list.completionBuilt)
        completion.BuildUnless(merged, stop);
    picked.merged = std::move(merged);
    picked.mergedCompletion = std::move(completion);
}

bool EndsALine(std::string_view bytes)
{
    return !bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r');
}

Picked ReadWhatChanged(const std::shared_ptr<const std::string>& base, const std::optional<url_file::Version>& known,
    bool inStep, const std::atomic<bool>& stop);

// Runs off the main thread: it reads only the file, `base` and the list, which nobody changes meanwhile.
Picked ReadChanges(const std::shared_ptr<const std::string>& base, const std::optional<url_file::Version>& known, bool inStep,
    const ListToMergeInto& list)
{
    const std::atomic<bool>& stop = *list.stop;
    Picked picked = ReadWhatChanged(base, known, inStep, stop);
    // Many new lines, and no more than a few gone, are joined here; the rest is quick on the main thread.
    if (picked.outcome == Picked::Outcome::Taken && picked.added.size() > kPlacedOneByOne
        && picked.removed.size() <= kInsertedOneByOne)
        MergeInto(list, picked);
    return picked;
}

Picked ReadWhatChanged(const std::shared_ptr<const std::string>& base, const std::optional<url_file::Version>& known,
    bool inStep, const std::atomic<bool>& stop)
{
    Picked picked;
    // Bytes appended after a last line that was ended, and before no NUL (after which nothing is a
    // line), are whole lines of their own.
    if (known && base && inStep && EndsALine(*base) && base->find('\0') == std::string::npos) {
        if (std::optional<url_file::Appended> first = url_file::ReadAppended(known->stamp, *base)) {
            // An append that ends within a line may be a write caught halfway.
            if (!EndsALine(first->bytes)) {
                PauseUnless(url_file::kStillFor, stop);
                const auto again = url_file::ReadAppended(known->stamp, *base);
                if (!again || !(again->stamp == first->stamp) || again->bytes != first->bytes) {
                    picked.outcome = Picked::Outcome::Unsettled;
                    return picked;
                }
            }
            picked.outcome = Picked::Outcome::Taken;
            picked.appended = true;
            picked.version = {first->stamp, known->contentHash * 31 + url_file::HashOf(first->bytes)};
            picked.bytes = std::make_shared<std::string>(std::move(first->bytes));
            std::string_view appended = *picked.bytes;
            // The CR the known bytes end with and this LF end one line.
            if (base->back() == '\r' && !appended.empty() && appended.front() == '\n')
                appended.remove_prefix(1);
            picked.added = url_file::LineViews(appended);
            if (picked.bytes->size() > kGrownInPlace) {
                auto grown = std::make_shared<std::string>();
                grown->reserve(base->size() + picked.bytes->size() + base->size() / 8);
                grown->append(*base).append(*picked.bytes);
                picked.grownBase = std::move(grown);
            }
            return picked;
        }
    }
    std::optional<url_file::Bytes> first = url_file::ReadBytesIfChanged(known);
    if (!first)
        return picked;
    PauseUnless(url_file::kStillFor, stop);
    if (const auto again = url_file::ReadBytesIfChanged(known); !again || !(again->version == first->version)) {
        picked.outcome = Picked::Outcome::Unsettled;
        return picked;
    }
    picked.outcome = Picked::Outcome::Taken;
    picked.version = first->version;
    picked.bytes = std::make_shared<std::string>(std::move(first->bytes));
    std::vector<std::string_view> now = url_file::LineViews(*picked.bytes);
    if (known && base) {
        const std::vector<std::string_view> before = url_file::LineViews(*base);
        LineChanges changes = ChangesSince(std::span<const std::string_view>(before), std::span<const std::string_view>(now));
        picked.added = std::move(changes.added);
        picked.removed = std::move(changes.removed);
    } else {
        picked.added = std::move(now);
    }
    return picked;
}

// The URL file as read and ordered ahead, and the locale it was ordered for.
struct ReadInOrder {
    url_file::Viewed contents;
    std::string localeName;
    // Whether the lines in order are the bytes as this program writes them.
    bool asWritten = false;
};

// Whether `entries` view the lines of `bytes` in order, each ended by CR LF, up to a NUL.
bool AreTheLinesOf(const std::vector<std::string_view>& entries, const std::string& bytes)
{
    const char* at = bytes.data();
    const char* const end = at + std::min(bytes.size(), bytes.find('\0'));
    for (std::string_view entry : entries) {
        const std::size_t size = entry.size();
        if (entry.data() != at || static_cast<std::size_t>(end - at) < size + 2 || at[size] != '\r' || at[size + 1] != '\n')
            return false;
        at += size + 2;
    }
    return at == end;
}

// Whether the lines are in the collation's order: a long list is looked at by several threads, each
// with a collator of its own, since a file this program wrote always is in order.
bool InOrder(const Collation& collation, const std::vector<std::string_view>& lines)
{
    constexpr std::size_t kLookedApart = 100000;
    const std::size_t parts = lines.size() < kLookedApart ? 1 : PartsFor(4);
    std::vector<char> inOrder(parts, 0);
    // Each part also compares its last line with the next part's first.
    auto look = [&](std::size_t k) {
        try {
            const Collation own(collation.LocaleName());
            const auto first = lines.begin() + static_cast<std::ptrdiff_t>(lines.size() / parts * k);
            const auto last = k + 1 == parts ? lines.end() : lines.begin() + static_cast<std::ptrdiff_t>(lines.size() / parts * (k + 1) + 1);
            inOrder[k] = std::is_sorted(first, last, [&own](std::string_view a, std::string_view b) { return own.Compare(a, b) < 0; });
        } catch (...) {
            // Not known to be in order: the sort that follows finds out.
        }
    };
    InParts(parts, look);
    return std::all_of(inOrder.begin(), inOrder.end(), [](char c) { return c != 0; });
}

// Only the program's main thread starts or takes the read ahead.
std::future<ReadInOrder>& ReadAheadOnce()
{
    static std::future<ReadInOrder> ahead;
    return ahead;
}

// What was read ahead, if the file has not changed since and it was ordered the way this list orders.
std::optional<ReadInOrder> TakeReadAhead(const Collation& collation)
{
    std::future<ReadInOrder>& ahead = ReadAheadOnce();
    if (!ahead.valid())
        return std::nullopt;
    try {
        ReadInOrder read = ahead.get();
        if (read.localeName == collation.LocaleName()
            && whole_file::StampOf(url_file::Chosen()) == read.contents.version.stamp)
            return read;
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
            ReadInOrder read{url_file::ReadViewed(), collation.LocaleName()};
            if (!InOrder(collation, read.contents.lines))
                collation.StableSort(read.contents.lines);
            read.asWritten = AreTheLinesOf(read.contents.lines, *read.contents.bytes);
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

struct AddressList::PickUp {
    std::future<Picked> reading;
    // Set when the list is about to change: the thread reads it, so it stops first.
    std::atomic<bool> stop{false};
    // The base the reading compares with; a take-in of it is dropped when the list has another.
    std::weak_ptr<std::string> basedOn;
    bool hadBase = false;
};

struct AddressList::Impl {
    Collation collation = Collation::FromEnvironment();
    // Case pairs are the user's language's, as the order is.
    CompletionIndex completion{FoldingFor(collation.LocaleName())};
    // The giving back of what the last large take-in replaced.
    std::future<void> disposal;
    // The completion index of a long list a Load took, built on a thread of its own so that
    // neither the start nor the window waits for it; the first question that needs it does.
    std::future<CompletionIndex> completionAhead;
    std::atomic<bool> stopCompletionAhead{false};
    // The texts of entries that no version of the file the list holds has.
    TextArena arena;
    // Versions of the file before versionBytes_ that entries still view: another program's save
    // taken in leaves the entries where they were. A save of this list views them all anew.
    std::vector<std::shared_ptr<const std::string>> held;

    void TakeCompletionAhead()
    {
        try {
            completion = completionAhead.get();
        } catch (...) {
            // Stopped, or out of memory: the index is built when it is next needed.
        }
    }
};

AddressList::AddressList()
    : impl_(std::make_unique<Impl>())
{
}

AddressList::~AddressList()
{
    StopPickUp(false);
}

void AddressList::StopPickUp(bool keepCompletion)
{
    // An index almost built for entries that stay is waited for, rather than built again later.
    if (impl_->completionAhead.valid()) {
        if (keepCompletion) {
            impl_->TakeCompletionAhead();
        } else {
            impl_->stopCompletionAhead = true;
            impl_->completionAhead.wait();
            impl_->completionAhead = {};
        }
    }
    if (!pickUp_)
        return;
    pickUp_->stop = true;
    pickUp_->reading.wait();
    pickUp_.reset();
    // The file is looked at again, as what the reading found is dropped.
    lookAgainAt_ = std::chrono::steady_clock::now();
}

void AddressList::Load()
{
    StopPickUp(false);
    entries_.clear();
    version_.reset();
    versionBytes_.reset();
    impl_->arena.Clear();
    impl_->held.clear();
    joined_ = false;
    inStep_ = false;
    impl_->completion.Reset();
    try {
        std::optional<ReadInOrder> ahead = TakeReadAhead(impl_->collation);
        url_file::Viewed contents = ahead ? std::move(ahead->contents) : url_file::ReadViewed();
        if (!ahead)
            impl_->collation.StableSort(contents.lines);
        const bool asWritten = ahead ? ahead->asWritten : AreTheLinesOf(contents.lines, *contents.bytes);
        entries_ = std::move(contents.lines);
        version_ = contents.version;
        versionBytes_ = std::move(contents.bytes);
        inStep_ = true;
        joined_ = asWritten;
        BuildCompletionAhead();
    } catch (...) {
        // Sorting a file too large for memory fails as the reading would.
        entries_.clear();
        version_.reset();
        versionBytes_.reset();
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
    StopPickUp(false);
    impl_->collation.StableSort(entries);
    entries_.clear();
    version_.reset();
    versionBytes_.reset();
    impl_->arena.Clear();
    impl_->held.clear();
    entries_.reserve(entries.size());
    for (const std::string& entry : entries)
        entries_.push_back(impl_->arena.Keep(entry));
    joined_ = false;
    inStep_ = false;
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
    StopPickUp();
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(place), impl_->arena.Keep(address));
    impl_->completion.Inserted(entries_, place);
    if (OnChange)
        OnChange();
    Save(address, true, Edit{place, true});
    return true;
}

std::size_t AddressList::EraseEqual(std::string_view text)
{
    const auto [first, last] = impl_->collation.EqualRun(entries_, text);
    std::size_t erased = 0;
    for (std::size_t i = last; i-- > first;) {
        if (entries_[i] == text) {
            impl_->completion.Removed(entries_, i);
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
            ++erased;
        }
    }
    return erased;
}

bool AddressList::Forget(const std::string& address)
{
    StopPickUp();
    const auto [first, last] = impl_->collation.EqualRun(entries_, address);
    const std::size_t at = static_cast<std::size_t>(
        std::find(entries_.begin() + static_cast<std::ptrdiff_t>(first), entries_.begin() + static_cast<std::ptrdiff_t>(last), address)
        - entries_.begin());
    const std::size_t erased = EraseEqual(address);
    if (erased == 0)
        return false;
    if (OnChange)
        OnChange();
    Save(address, false, erased == 1 ? std::optional<Edit>(Edit{at, false, address.size()}) : std::nullopt);
    return true;
}

void AddressList::Save(const std::string& address, bool remembered, std::optional<Edit> edit)
{
    // Until the save is done the entries hold what the file does not.
    inStep_ = false;
    const bool joined = std::exchange(joined_, false);
    url_file::Rewrite rewrite(version_, versionBytes_ ? std::string_view(*versionBytes_) : std::string_view());
    if (const auto& lines = rewrite.Lines()) {
        MergeFile(*lines);
        // The user's change is the latest, even where the file shows another program adding or
        // removing the same line since the base, as it can while a failed save left that change
        // unwritten.
        if (remembered && !Holds(address)) {
            Join({address});
        } else if (!remembered && EraseEqual(address) > 0 && OnChange) {
            OnChange();
        }
    }
    // The known bytes are edited where they lie when no reading on a thread shares them.
    try {
        if (!(joined && edit && versionBytes_ && versionBytes_.use_count() == 1 && rewrite.HoldsKnownBytes()
                && SaveInPlace(rewrite, *edit))) {
            url_file::Written written = rewrite.CommitViews(entries_);
            version_ = written.version;
            versionBytes_ = std::make_shared<std::string>(std::move(written.bytes));
            PointInto(*versionBytes_);
        }
    } catch (...) {
        // The entries have met the file as read: the next save's base, or what this one merged in
        // would be another program's addition again, and what it drops since would come back.
        if (rewrite.Lines()) {
            url_file::Bytes read = rewrite.TakeRead();
            auto bytes = std::make_shared<std::string>(std::move(read.bytes));
            if (versionBytes_)
                impl_->held.push_back(std::move(versionBytes_));
            versionBytes_ = std::move(bytes);
            version_ = read.version;
            if (impl_->held.size() > 1)
                CopyOutOfHeld();
        }
        throw;
    }
    // Every entry is now a line of the bytes written, so nothing else needs to be kept for them.
    impl_->arena.Clear();
    impl_->held.clear();
    joined_ = true;
    inStep_ = true;
}

bool AddressList::SaveInPlace(url_file::Rewrite& rewrite, const Edit& edit)
{
    std::string& bytes = *versionBytes_;
    // The entries view the lines of the bytes in order, each with its CR LF, so the edit's line
    // begins where the line before it ends.
    auto lineAfter = [&bytes](std::string_view entry) {
        return static_cast<std::size_t>(entry.data() - bytes.data()) + entry.size() + 2;
    };
    const std::size_t at = edit.index == 0 ? 0 : lineAfter(entries_[edit.index - 1]);
    if (edit.inserted) {
        const std::string_view line = entries_[edit.index];
        const std::size_t size = bytes.size() + line.size() + 2;
        try {
            if (bytes.capacity() < size) {
                // Grown by an eighth, as a read file is; the entries follow the bytes that moved.
                bytes.reserve(size + size / 8);
                PointInto(bytes, edit.index);
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        // The file is written from the bytes as they are with the line between them, and the
        // bytes take the line in only while the disk takes the file. With the room there, neither
        // this nor its undoing moves the bytes.
        const std::string_view known(bytes);
        const std::string_view pieces[] = {known.substr(0, at), line, "\r\n", known.substr(at)};
        const auto moved = static_cast<std::ptrdiff_t>(line.size() + 2);
        bool edited = false;
        auto takeIn = [&] {
            bytes.insert(at, line.size() + 2, '\n');
            std::copy(line.begin(), line.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
            bytes[at + line.size()] = '\r';
            entries_[edit.index] = std::string_view(bytes.data() + at, line.size());
            MoveViewsFrom(edit.index + 1, moved);
            edited = true;
        };
        try {
            version_ = rewrite.Write(pieces, takeIn);
        } catch (...) {
            // The line's own text is still in the arena.
            if (edited) {
                MoveViewsFrom(edit.index + 1, -moved);
                entries_[edit.index] = line;
                bytes.erase(at, line.size() + 2);
            }
            throw;
        }
        return true;
    }
    const std::size_t gone = edit.removedSize + 2;
    if (at + gone > bytes.size() || bytes.compare(at + edit.removedSize, 2, "\r\n") != 0)
        return false;
    std::string removed;
    try {
        removed.assign(bytes, at, gone);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::string_view known(bytes);
    const std::string_view pieces[] = {known.substr(0, at), known.substr(at + gone)};
    bool edited = false;
    auto leaveOut = [&] {
        bytes.erase(at, gone);
        MoveViewsFrom(edit.index, -static_cast<std::ptrdiff_t>(gone));
        edited = true;
    };
    try {
        version_ = rewrite.Write(pieces, leaveOut);
    } catch (...) {
        if (edited) {
            bytes.insert(at, removed);
            MoveViewsFrom(edit.index, static_cast<std::ptrdiff_t>(gone));
        }
        throw;
    }
    return true;
}

void AddressList::MoveViewsFrom(std::size_t index, std::ptrdiff_t by)
{
    for (std::size_t i = index; i < entries_.size(); ++i)
        entries_[i] = std::string_view(entries_[i].data() + by, entries_[i].size());
}

void AddressList::PointInto(const std::string& bytes, std::optional<std::size_t> skip)
{
    const char* at = bytes.data();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (i == skip)
            continue;
        const std::size_t size = entries_[i].size();
        entries_[i] = std::string_view(at, size);
        at += size + 2;
    }
}

std::size_t AddressList::MergeFile(const std::vector<std::string>& now)
{
    if (!version_ || !versionBytes_)
        return JoinAbsent(Views(now));
    const std::vector<std::string_view> base = url_file::LineViews(*versionBytes_);
    const LineChanges changes = ChangesSince(std::span<const std::string_view>(base), std::span<const std::string>(now));
    return ApplyChanges(changes.added, changes.removed);
}

std::size_t AddressList::MergeChanges(std::span<const std::string_view> base, const std::vector<std::string>& now)
{
    StopPickUp();
    inStep_ = false;
    const LineChanges changes = ChangesSince(base, std::span<const std::string>(now));
    return ApplyChanges(changes.added, changes.removed);
}

std::size_t AddressList::ApplyChanges(std::span<const std::string_view> added, std::span<const std::string_view> removedLines)
{
    joined_ = false;
    std::size_t gone = 0;
    if (removedLines.size() <= kInsertedOneByOne) {
        for (std::string_view line : removedLines)
            gone += EraseEqual(line);
    } else {
        HeldTexts removed(removedLines.size());
        for (std::string_view line : removedLines)
            removed.Insert(line);
        gone = std::erase_if(entries_, [&removed](std::string_view entry) { return removed.Contains(entry); });
        if (gone > 0)
            impl_->completion.Rebuild(entries_);
    }
    std::size_t joined = 0;
    if (added.size() <= kOutOfStep) {
        // A few lines are each looked up where they would sort; TakeIn would walk the whole list.
        std::vector<std::string_view> fresh;
        for (std::string_view line : added) {
            if (!HoldsLineBreak(line) && !Holds(line) && std::find(fresh.begin(), fresh.end(), line) == fresh.end())
                fresh.emplace_back(line);
        }
        joined = Join(std::move(fresh));
    } else {
        joined = JoinAbsent(std::vector<std::string_view>(added.begin(), added.end()));
    }
    // Joining tells of its own change; a removal alone is told here.
    if (gone > 0 && joined == 0 && OnChange)
        OnChange();
    return joined;
}

std::size_t AddressList::TakeIn(const std::vector<std::string>& lines)
{
    StopPickUp();
    inStep_ = false;
    return JoinAbsent(Views(lines));
}

std::size_t AddressList::JoinAbsent(const std::vector<std::string_view>& lines)
{
    joined_ = false;
    // A file this list wrote holds exactly its entries.
    if (lines == entries_)
        return 0;
    std::vector<std::string_view> fresh;
    if (auto candidates = LinesOutOfStep(lines)) {
        // Few lines differ from the list's order: each is looked up where it would sort.
        for (std::string_view line : *candidates) {
            if (!HoldsLineBreak(line) && !Holds(line) && std::find(fresh.begin(), fresh.end(), line) == fresh.end())
                fresh.emplace_back(line);
        }
    } else {
        HeldTexts held(entries_.size() + lines.size());
        for (std::string_view entry : entries_)
            held.Insert(entry);
        for (std::string_view line : lines) {
            if (!HoldsLineBreak(line) && held.Insert(line))
                fresh.push_back(line);
        }
    }
    return Join(std::move(fresh));
}

std::size_t AddressList::Join(std::vector<std::string_view> fresh)
{
    if (fresh.empty())
        return 0;
    // The lines may view bytes the caller drops: the entries keep copies.
    for (std::string_view& line : fresh)
        line = impl_->arena.Keep(line);
    const std::size_t count = fresh.size();
    if (count == 1) {
        const std::size_t place = impl_->collation.EqualRun(entries_, fresh.front()).second;
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(place), std::move(fresh.front()));
        impl_->completion.Inserted(entries_, place);
    } else if (count <= kPlacedOneByOne) {
        // Sorted, the newcomers land at places in order, each after the entries that sort with it,
        // and the list and its completion are each moved once, rather than once per line.
        impl_->collation.StableSort(fresh);
        std::vector<std::size_t> places(count);
        for (std::size_t j = 0; j < count; ++j)
            places[j] = impl_->collation.EqualRun(entries_, fresh[j]).second + j;
        std::size_t old = entries_.size();
        entries_.resize(old + count);
        for (std::size_t j = count; j-- > 0;) {
            for (; old > places[j] - j; --old)
                entries_[old + j] = std::move(entries_[old - 1]);
            entries_[places[j]] = std::move(fresh[j]);
        }
        impl_->completion.InsertedAt(entries_, places);
    } else {
        // Sorting the newcomers and merging them in stably gives the order that inserting each in
        // turn after its equals would give, without moving the whole list once per line.
        impl_->collation.StableSort(fresh);
        const auto middle = static_cast<std::ptrdiff_t>(entries_.size());
        entries_.insert(entries_.end(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
        std::inplace_merge(entries_.begin(), entries_.begin() + middle, entries_.end(),
            [this](std::string_view a, std::string_view b) { return impl_->collation.Compare(a, b) < 0; });
        impl_->completion.Rebuild(entries_);
    }
    if (OnChange)
        OnChange();
    return count;
}

bool AddressList::Holds(std::string_view text) const
{
    auto [first, last] = impl_->collation.EqualRun(entries_, text);
    return std::any_of(entries_.begin() + static_cast<std::ptrdiff_t>(first),
        entries_.begin() + static_cast<std::ptrdiff_t>(last), [&](std::string_view e) { return e == text; });
}

std::optional<std::vector<std::string_view>> AddressList::LinesOutOfStep(const std::vector<std::string_view>& lines) const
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

bool AddressList::AwaitsStillFile() const
{
    return pickUp_ != nullptr || lookAgainAt_.has_value();
}

std::size_t AddressList::TakeInFile()
{
    const auto now = std::chrono::steady_clock::now();
    if (pickUp_) {
        if (pickUp_->reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return 0;
        return TakeInPicked(*pickUp_);
    }
    if (lookAgainAt_ && now < *lookAgainAt_)
        return 0;
    lookAgainAt_.reset();
    // The index being built reads the entries that a take-in would change: it goes first.
    if (impl_->completionAhead.valid()) {
        if (impl_->completionAhead.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            lookAgainAt_ = now + url_file::kStillFor;
            return 0;
        }
        impl_->TakeCompletionAhead();
    }
    const std::optional<url_file::Stamp> stamp = whole_file::StampOf(url_file::Chosen());
    if (!stamp || (version_ && *stamp == version_->stamp))
        return 0;
    if (now - lastTakenIn_ < kTakeInGap) {
        lookAgainAt_ = lastTakenIn_ + kTakeInGap;
        return 0;
    }
    pickUp_ = std::make_unique<PickUp>();
    pickUp_->basedOn = versionBytes_;
    pickUp_->hadBase = version_ && versionBytes_;
    ListToMergeInto list{&entries_, impl_->collation.LocaleName(), impl_->completion.Built(), &pickUp_->stop};
    auto read = [base = std::shared_ptr<const std::string>(versionBytes_), known = version_, inStep = inStep_, list] {
        return ReadChanges(base, known, inStep, list);
    };
    try {
        pickUp_->reading = std::async(std::launch::async, std::move(read));
    } catch (const std::system_error&) {
        // Without a thread the file is read here.
        std::promise<Picked> done;
        done.set_value(read());
        pickUp_->reading = done.get_future();
        return TakeInPicked(*pickUp_);
    }
    return 0;
}

std::size_t AddressList::TakeInPicked(PickUp& pickUp)
{
    Picked picked;
    try {
        picked = pickUp.reading.get();
    } catch (...) {
        // Memory ran out on the thread: the file brings nothing this time.
    }
    const bool sameBase = !pickUp.basedOn.owner_before(versionBytes_) && !versionBytes_.owner_before(pickUp.basedOn);
    const bool hadBase = pickUp.hadBase;
    // The thread's hold on the base ends with it, so that the base can grow in place.
    pickUp_.reset();
    const auto now = std::chrono::steady_clock::now();
    if (picked.outcome == Picked::Outcome::Nothing)
        return 0;
    // A save or a load since the reading started met the file itself; what it read then is old.
    if (picked.outcome == Picked::Outcome::Unsettled || !sameBase || (picked.appended && !inStep_)) {
        lookAgainAt_ = now;
        return 0;
    }
    joined_ = false;
    std::size_t joined = 0;
    // What a large take-in replaces is given back on a thread.
    struct Replaced {
        std::vector<std::string_view> entries;
        std::optional<CompletionIndex> completion;
        Picked picked;
    } replaced;
    if (picked.merged) {
        // The lines joined view the bytes read, which are the new base unless only appended.
        if (picked.appended)
            impl_->held.push_back(picked.bytes);
        replaced.entries = std::exchange(entries_, std::move(*picked.merged));
        replaced.completion = std::exchange(impl_->completion, std::move(*picked.mergedCompletion));
        for (std::string_view line : picked.removed)
            EraseEqual(line);
        joined = picked.joined;
        if (OnChange)
            OnChange();
    } else if (picked.appended || hadBase) {
        joined = ApplyChanges(picked.added, picked.removed);
    } else {
        joined = JoinAbsent(picked.added);
        inStep_ = false;
    }
    picked.added.clear();
    picked.removed.clear();
    if (picked.appended) {
        std::string& known = *versionBytes_;
        if (!picked.grownBase && versionBytes_.use_count() == 1 && known.capacity() >= known.size() + picked.bytes->size()) {
            known += *picked.bytes;
        } else {
            if (!picked.grownBase) {
                // Grown by an eighth at a time, as a doubling would hold twice the file.
                picked.grownBase = std::make_shared<std::string>();
                picked.grownBase->reserve(known.size() + picked.bytes->size() + known.size() / 8);
                picked.grownBase->append(known).append(*picked.bytes);
            }
            MoveViews(known, *picked.grownBase);
            versionBytes_ = std::move(picked.grownBase);
        }
    } else {
        impl_->held.push_back(std::exchange(versionBytes_, std::move(picked.bytes)));
        // A second save of another program's taken in while this list saved nothing: the entries
        // copy what they view of the oldest, so that versions do not pile up.
        if (impl_->held.size() > 1)
            CopyOutOfHeld();
    }
    version_ = picked.version;
    lastTakenIn_ = now;
    if (picked.merged) {
        replaced.picked = std::move(picked);
        if (impl_->disposal.valid())
            impl_->disposal.wait();
        try {
            impl_->disposal = std::async(std::launch::async, [gone = std::move(replaced)] {});
        } catch (const std::system_error&) {
            // Without a thread it is given back here.
        }
    }
    // What changed while it was read is looked at once the gap has passed.
    if (const auto stamp = whole_file::StampOf(url_file::Chosen()); stamp && !(*stamp == version_->stamp))
        lookAgainAt_ = now + kTakeInGap;
    return joined;
}

namespace {

bool Views(const std::string& bytes, std::string_view text)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
    const auto at = reinterpret_cast<std::uintptr_t>(text.data());
    return at >= begin && at + text.size() <= begin + bytes.size();
}

} // namespace

void AddressList::MoveViews(const std::string& from, const std::string& to)
{
    for (std::string_view& entry : entries_) {
        if (Views(from, entry))
            entry = std::string_view(to.data() + (entry.data() - from.data()), entry.size());
    }
}

void AddressList::CopyOutOfHeld()
{
    for (std::string_view& entry : entries_) {
        if (std::any_of(impl_->held.begin(), impl_->held.end(), [entry](const auto& bytes) { return Views(*bytes, entry); }))
            entry = impl_->arena.Keep(entry);
    }
    impl_->held.clear();
}

void AddressList::BuildCompletionAhead()
{
    // A short list builds its index quicker than a thread starts.
    constexpr std::size_t kBuiltAhead = 20000;
    if (entries_.size() < kBuiltAhead)
        return;
    Impl& impl = *impl_;
    impl.stopCompletionAhead = false;
    try {
        impl.completionAhead = std::async(std::launch::async,
            [entries = &entries_, folding = FoldingFor(impl.collation.LocaleName()), stop = &impl.stopCompletionAhead] {
                CompletionIndex index(folding);
                index.BuildUnless(*entries, *stop);
                return index;
            });
    } catch (const std::system_error&) {
        // Without a thread the index is built when it is first needed.
    }
}

std::optional<Completion> AddressList::CompletionFor(std::string_view typed) const
{
    if (impl_->completionAhead.valid())
        impl_->TakeCompletionAhead();
    return impl_->completion.Find(entries_, typed);
}

std::pair<std::size_t, std::size_t> AddressList::SortsWith(std::string_view text) const
{
    return impl_->collation.EqualRun(entries_, text);
}

void AddressList::PrepareCompletion() const
{
    // An index under way is taken once it is done; the window does not wait for it.
    if (impl_->completionAhead.valid()) {
        if (impl_->completionAhead.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            impl_->TakeCompletionAhead();
        return;
    }
    impl_->completion.Prepare(entries_);
}

} // namespace lists
