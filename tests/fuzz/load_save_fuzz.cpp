// SPDX-License-Identifier: MIT
// Any file loads, saves and loads again to the same list, byte for byte; every loaded entry is
// then found by Remember (nothing is written) and by the completion lookup, and an insertion and a
// removal edit the file in place into exactly the list.
#include "lists/address_list.h"
#include "lists/url_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

void Write(const char* name, std::string_view bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        std::abort();
}

std::string Read(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

// Every input is a URL file in a folder of its own; memory-backed when there is one, since
// each save syncs the disk.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "lunvard-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    std::filesystem::current_path(pattern);
    static std::filesystem::path folder = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Write("base.ini", bytes);

    lists::AddressList list;
    list.Load();
    std::vector<std::string> lines = lists::url_file::SplitLines(bytes);
    std::vector<std::string> entries = list.Entries();
    std::sort(lines.begin(), lines.end());
    std::sort(entries.begin(), entries.end());
    Check(lines == entries);

    lists::url_file::Save(list.Entries());
    const std::string saved = Read("base.ini");
    const std::size_t nul = bytes.find('\0');
    const std::string_view afterText = nul == std::string_view::npos ? std::string_view() : bytes.substr(nul);
    Check(saved == lists::url_file::JoinLines(list.Entries()) + std::string(afterText));
    Check(lists::url_file::SplitLines(saved) == list.Entries());
    lists::AddressList again;
    again.Load();
    Check(again.Entries() == list.Entries());

    for (std::size_t i = 0; i < std::min<std::size_t>(list.Count(), 8); ++i) {
        const std::string entry(list.At(i));
        Check(!list.Remember(entry));
        auto match = list.CompletionFor(entry);
        Check(match && match->index <= i && match->matchedBytes <= list.At(match->index).size());
        Check(match->index < i || match->matchedBytes == entry.size());
    }
    Check(Read("base.ini") == saved);

    // A new address takes a place that sorting the whole list again would give it too.
    const std::string added = list.Count() ? std::string(list.At(0)) + "\xff" : std::string("x");
    if (list.Remember(added)) {
        lists::AddressList sorted;
        sorted.Assign(list.Entries());
        Check(sorted.Entries() == list.Entries());
    }

    // A save edits the bytes it wrote last where they lie: an insertion, then the removal of an
    // entry the input picks. The file stays the entries and what followed the NUL.
    const std::string tail(afterText);
    if (list.Remember(added + "\x01"))
        Check(Read("base.ini") == lists::url_file::JoinLines(list.Entries()) + tail);
    const std::string forgotten(list.At(size % list.Count()));
    Check(list.Forget(forgotten));
    Check(Read("base.ini") == lists::url_file::JoinLines(list.Entries()) + tail);
    lists::AddressList reloaded;
    reloaded.Load();
    Check(reloaded.Entries() == list.Entries());
    return 0;
}
