// SPDX-License-Identifier: MIT
// Writes base.ini in the working folder with that many distinct, realistic addresses, sorted and
// saved by the address list itself, so the file is what the program would have written.
// Usage: make_url_file COUNT
#include "lists/address_list.h"
#include "lists/url_file.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

// Draws random addresses from fixed word tables until COUNT different ones exist, then has the
// address list sort them and the URL file code save them; with the fixed seed, runs of one build
// with the same COUNT give the same addresses.
int main(int argc, char** argv)
{
    // Text that is not a number gives 0, so the loop adds nothing and an empty list is saved.
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    static const char* const words[] = {"news", "mail", "shop", "docs", "forum", "blog", "wiki", "maps",
        "video", "music", "photo", "travel", "weather", "sport", "games", "books", "market", "bank",
        "health", "school", "library", "science", "tech", "cloud", "store", "home", "garden", "auto",
        "food", "recipes", "city", "radio", "kino", "pogoda", "novosti", "poisk", "torg", "avto"};
    static const char* const tlds[] = {"com", "org", "net", "ru", "de", "io", "info", "co.uk", "su"};
    static const char* const prefixes[] = {"www.", "", "m.", "en.", "ru."};
    // Repeats are weights: of six slots, three are https, one is http and two leave the scheme
    // out.
    static const char* const schemes[] = {"https://", "https://", "https://", "http://", "", ""};
    std::mt19937 random(42);
    // Taken by reference, the table keeps its array type, which std::size needs.
    auto pick = [&](const auto& table) { return table[random() % std::size(table)]; };

    std::set<std::string> seen;
    std::vector<std::string> addresses;
    while (addresses.size() < count) {
        std::string address = std::string(pick(schemes)) + pick(prefixes) + pick(words);
        if (random() % 3 == 0)
            address += std::to_string(random() % 1000);
        address += std::string(".") + pick(tlds);
        const int segments = static_cast<int>(random() % 5);
        for (int i = 0; i < segments; ++i)
            address += std::string("/") + pick(words) + (random() % 2 ? "-" + std::to_string(random() % 100000) : "");
        // Without a path segment the suffix would land on the host name, as in news.com.html.
        if (segments && random() % 4 == 0)
            address += ".html";
        if (random() % 5 == 0)
            address += "?id=" + std::to_string(random() % 1000000) + "&lang=" + (random() % 2 ? "ru" : "en");
        // A duplicate is dropped and the loop draws again, so exactly COUNT addresses come out.
        if (seen.insert(address).second)
            addresses.push_back(address);
    }
    lists::AddressList list;
    list.Assign(std::move(addresses));
    lists::url_file::Save(list.Entries());
    std::printf("%zu addresses in %s\n", list.Count(), lists::url_file::Resolve().c_str());
    return 0;
}
