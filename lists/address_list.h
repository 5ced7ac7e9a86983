// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lists/url_file.h"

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
    // Throws Error("Cannot open file base.ini") whatever failed, and the list stays empty.
    void Load();
    // Reads the URL file and puts its lines in order on a thread of its own, for the next Load in
    // this process to take if the file is still the one read then. A program calls it first thing,
    // so that the work goes on while its window is being made.
    static void ReadAhead();
    // Returns once a started read ahead has finished, so that a change made after it is known to
    // come after it.
    static void AwaitReadAhead();
    // Replaces the entries as if each had been added in turn (no file is read or written).
    void Assign(std::vector<std::string> entries);

    // Byte-for-byte lookup; when absent, inserts at the sorted place (after entries that collate
    // equal), calls OnChange, then saves: the changes another program or a person made to the
    // file since this list last met it are merged in first (MergeChanges), so a save neither drops
    // what they added nor writes back what they removed. Returns whether the list changed. A
    // failed save throws after the entry has joined the list. An address holding CR, LF or NUL
    // would split into other entries at the next load; it is refused with an Error.
    bool Remember(const std::string& address);
    // Removes every entry that equals `address` byte for byte, calls OnChange, then saves as
    // Remember does. Returns whether the list changed; a failed save throws after the removal.
    bool Forget(const std::string& address);

    // The three-way merge of a save and of a pick-up: `base` is the file as this list last read
    // or wrote it, `now` the file as it is. Lines `now` adds to `base` join the list (unless it
    // holds them), lines `now` lacks from `base` leave it; what the list itself added or removed
    // since `base` stays as the list has it. Returns how many joined.
    std::size_t MergeChanges(std::span<const std::string_view> base, const std::vector<std::string>& now);

    // Lines the list does not hold yet join it at their sorted places (one OnChange for all).
    // Returns how many joined.
    std::size_t TakeIn(const std::vector<std::string>& lines);
    // Merges in the URL file when it changed since this list last read or wrote it: another
    // program saved. The reading is done on a thread of its own, and a later call takes in what it
    // found: when the file is the same one, has only grown and still ends the known bytes as they
    // were, only the appended bytes are read; anything else is read whole. A version is taken in
    // only once it holds still for url_file::kStillFor, unless it only appended whole lines, so
    // that a file caught halfway through another program's write never joins. Take-ins come at
    // most once each kTakeInGap. A file that cannot be read now brings nothing and reports nothing.
    // Returns how many lines joined.
    std::size_t TakeInFile();
    // Whether a later TakeInFile has something to do without a new change of the file: a reading
    // under way, a version to look at again, or a take-in held back by the gap.
    bool AwaitsStillFile() const;
    // The shortest time between two take-ins: a program that appends a line every few
    // milliseconds costs the list a few merges a second.
    static constexpr std::chrono::milliseconds kTakeInGap{333};

    // The first entry in list order that begins with `typed`, ignoring case (full case folding).
    std::optional<Completion> CompletionFor(std::string_view typed) const;
    // Builds what CompletionFor needs now rather than at the first question after a load; after
    // the Load of a long list, whose index is built on a thread, it only takes that index once done.
    void PrepareCompletion() const;

    // The run of entries that sort with `text`, [first, second): where an entry of those bytes is.
    std::pair<std::size_t, std::size_t> SortsWith(std::string_view text) const;

    std::size_t Count() const { return entries_.size(); }
    // The entry's bytes, valid until the list next changes or saves.
    std::string_view At(std::size_t index) const { return entries_.at(index); }
    // A copy of every entry in order, for tests and tools: a view reads At().
    std::vector<std::string> Entries() const { return {entries_.begin(), entries_.end()}; }

    // Called whenever the entries change, before any save, so that a view can follow.
    std::function<void()> OnChange;

private:
    bool Holds(std::string_view text) const;
    // Inserts lines the list does not hold at their sorted places (one OnChange for all).
    std::size_t Join(std::vector<std::string_view> fresh);
    // Removes every entry byte-equal to `text` from the list and its completion; how many went.
    std::size_t EraseEqual(std::string_view text);
    // Merges in the file's lines as read now; with no version known, nothing it lacks counts as
    // removed.
    std::size_t MergeFile(const std::vector<std::string>& now);
    // Saves the entries after merging what the file holds now.
    // One entry inserted at `index`, or one of `removedSize` bytes removed from there, since the
    // entries were last written.
    struct Edit {
        std::size_t index;
        bool inserted;
        std::size_t removedSize = 0;
    };
    // `address` is the one just remembered or forgotten: it stays so whatever the merge brings,
    // as the user's change is later than anything the file shows.
    void Save(const std::string& address, bool remembered, std::optional<Edit> edit);
    // Writes the last save's bytes with `edit` made to them in place, and undoes the edit when the
    // write fails; false, with nothing written or changed, when there is no memory for it.
    bool SaveInPlace(url_file::Rewrite& rewrite, const Edit& edit);
    // The entries, but the one at `skip`, are the lines of `bytes` in order, each ended by CR LF:
    // each is made to view its line there.
    void PointInto(const std::string& bytes, std::optional<std::size_t> skip = std::nullopt);
    // The entries from `index` on view bytes that moved `by` within the same storage.
    void MoveViewsFrom(std::size_t index, std::ptrdiff_t by);
    std::optional<std::vector<std::string_view>> LinesOutOfStep(const std::vector<std::string_view>& lines) const;

    struct Impl;
    struct PickUp;
    // Ends a reading of the file under way, and an index being built, whose threads read the
    // entries, before they change.
    // `keepCompletion`: the entries stay, so an index under way is waited for and kept.
    void StopPickUp(bool keepCompletion = true);
    void BuildCompletionAhead();
    // Applies what a reading of the file found on its thread.
    std::size_t TakeInPicked(PickUp& pickUp);
    // Applies the lines one version of the file has and the base lacks (`added`, which may hold
    // a line twice), and the lines it lacks of the base (`removed`).
    std::size_t ApplyChanges(std::span<const std::string_view> added, std::span<const std::string_view> removed);
    std::size_t JoinAbsent(const std::vector<std::string_view>& lines);
    // Entries that view `from` view the same bytes in `to` instead.
    void MoveViews(const std::string& from, const std::string& to);
    // Entries that view a version held besides versionBytes_ view copies of their own instead.
    void CopyOutOfHeld();
    // Views into the bytes of versionBytes_, into earlier versions the list still holds, or into
    // the arena that keeps the texts of entries no version held.
    std::vector<std::string_view> entries_;
    // The version of the URL file the entries last met, read or written.
    std::optional<url_file::Version> version_;
    // The bytes of that version: the base of the next three-way merge, shared with a reading
    // under way on its thread (which only reads it), and the storage of the entries it holds.
    std::shared_ptr<std::string> versionBytes_;
    // versionBytes_ is the entries in order, each ended by CR LF, then what followed a NUL: what
    // the last save wrote, or a file loaded as this program writes it.
    bool joined_ = false;
    // The entries hold the same texts as the lines of versionBytes_ (a failed save leaves them
    // apart): lines appended to the file then join unless the list holds them.
    bool inStep_ = false;
    std::chrono::steady_clock::time_point lastTakenIn_{};
    std::optional<std::chrono::steady_clock::time_point> lookAgainAt_;
    std::unique_ptr<PickUp> pickUp_;
    std::unique_ptr<Impl> impl_;
};

} // namespace lists
