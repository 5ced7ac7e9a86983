// SPDX-License-Identifier: MIT
#pragma once

#include "lists/address_list.h"
#include "lists/error.h"
#include "lists/url_file.h"
#include "tests/support/as_nobody.h"
#include "tests/support/files.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace lists_test {

using testsupport::AsNobody;
using testsupport::CanRunAsNobody;
using testsupport::NobodyGid;
using testsupport::NobodyUid;
using testsupport::ReadBytes;
using testsupport::TemporaryWorkingFolder;
using testsupport::WriteBytes;

// Sets the three locale variables for one test (nullptr unsets one) and restores them after.
class ScopedLocaleEnvironment {
public:
    ScopedLocaleEnvironment(const char* lcAll, const char* lcCollate, const char* lang)
    {
        Set("LC_ALL", lcAll);
        Set("LC_COLLATE", lcCollate);
        Set("LANG", lang);
    }
    ScopedLocaleEnvironment(const ScopedLocaleEnvironment&) = delete;
    ScopedLocaleEnvironment& operator=(const ScopedLocaleEnvironment&) = delete;
    ~ScopedLocaleEnvironment()
    {
        for (auto& [name, value] : saved_)
            Put(name, value ? value->c_str() : nullptr);
    }

private:
    void Set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        Put(name, value);
    }
    static void Put(const std::string& name, const char* value)
    {
        if (value)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The names in a folder, sorted.
inline std::vector<std::string> FolderNames(const std::filesystem::path& folder = ".")
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `operation` and returns the message of the lists::Error it throws ("" when none).
inline std::string ErrorOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const lists::Error& error) {
        return error.what();
    }
    return "";
}

// Calls TakeInFile as the window does: again each url_file::kStillFor while the list awaits a
// file that holds still.
inline std::size_t TakeInFileOnceStill(lists::AddressList& list)
{
    std::size_t joined = list.TakeInFile();
    while (list.AwaitsStillFile()) {
        std::this_thread::sleep_for(lists::url_file::kStillFor);
        joined += list.TakeInFile();
    }
    return joined;
}

} // namespace lists_test
