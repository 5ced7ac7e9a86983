// SPDX-License-Identifier: MIT
#include "page_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/unistr.h>

namespace webview {

namespace {

// Counted in UTF-8 bytes, not characters, so a name of two-byte letters is cut after 100 of them.
// PlainFileName applies it before NumberedName adds its suffix, so a numbered name can be a few
// bytes longer.
constexpr std::size_t kMaxNameBytes = 200;

} // namespace

// Goes over the source once and writes to a new string, so the & of an entity it has just written
// is not escaped again. Both kinds of quote are covered, so the result also fits inside a quoted
// attribute value.
std::string EscapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Takes the last path part, cleans its characters, normalizes it and trims both ends, so
// "C:\tmp\..report. " becomes "report". The result is never empty.
std::string PlainFileName(std::string_view suggested)
{
    const auto slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos)
        suggested.remove_prefix(slash + 1);
    // Malformed UTF-8 becomes replacement characters here, so the string written back below is
    // well formed, which the cut by bytes relies on.
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(suggested.data(), static_cast<int32_t>(suggested.size())));
    icu::UnicodeString kept;
    // moveIndex32 steps by whole code points; a plain ++i would stop inside a surrogate pair and
    // add that character twice.
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        const UChar32 c = text.char32At(i);
        if (c < 0x20 || c == 0x7F)
            continue;
        // Shown as a mark, so a name cannot hide what it holds or turn its end around.
        if ((c >= 0x80 && c <= 0x9F) || u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL))
            kept.append(static_cast<UChar32>('_'));
        else
            kept.append(c);
    }
    // NFC gives a letter with a separate accent the same bytes as the composed letter. FreeName
    // compares without normalizing, so it would otherwise take the two spellings for different
    // names. If ICU reports a failure, the cleaned text is used as it is.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    std::string name;
    if (U_SUCCESS(status)) {
        const icu::UnicodeString normal = nfc->normalize(kept, status);
        (U_SUCCESS(status) ? normal : kept).toUTF8String(name);
    } else {
        kept.toUTF8String(name);
    }
    // A leading dot would hide the file; a leading space is easy to miss, and a trailing dot or
    // space is dropped by some file systems and tools, so the file would change its name.
    name.erase(0, std::min(name.find_first_not_of(". "), name.size()));
    if (name.size() > kMaxNameBytes) {
        // name[cut] exists because the name is longer than the limit. With a three-byte character
        // at bytes 199 to 201, byte 200 is a continuation byte, so the cut moves back to 199 and
        // the whole character goes.
        std::size_t cut = kMaxNameBytes;
        // Back up to the first byte of a UTF-8 character, so no character is cut in two.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    // Must come after the cut, which can leave a dot or space at the new end.
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    // Names such as ".." or "dir/" have nothing left by now and get this fixed name.
    return name.empty() ? "download" : name;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b)
{
    const auto fold = [](std::string_view text) {
        icu::UnicodeString folded =
            icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
        folded.foldCase();
        return folded;
    };
    // Equal bytes skip the conversion. Folding is Unicode's full form, so "STRASSE" matches
    // "straße", but composed and decomposed accents stay different.
    return a == b || fold(a) == fold(b);
}

// Tries the name itself, then " (1)", " (2)" and so on. With "A.TXT" and "a (1).txt" present,
// "a.txt" gives "a (2).txt". The loop has no upper limit, so `reserved` must turn down some number
// sooner or later.
std::string FreeName(std::string_view name, const std::vector<std::string>& present,
                     const std::function<bool(const std::string&)>& reserved)
{
    std::vector<icu::UnicodeString> folded;
    folded.reserve(present.size());
    for (const std::string& other : present) {
        folded.push_back(icu::UnicodeString::fromUTF8(other));
        folded.back().foldCase();
    }
    for (int n = 0;; ++n) {
        std::string candidate = NumberedName(name, n);
        icu::UnicodeString mine = icu::UnicodeString::fromUTF8(candidate);
        mine.foldCase();
        // `reserved` may be empty, and calling an empty std::function throws, hence the test
        // before the call.
        if ((reserved && reserved(candidate)) || std::find(folded.begin(), folded.end(), mine) != folded.end())
            continue;
        return candidate;
    }
}

namespace {

// Works byte for byte, so the length stays the same and Parameter can use positions found in the
// copy on the original header. The cast is needed because tolower is undefined for negative char
// values.
std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The value of parameter `name` in a header of "type; a=b; c=\"d\"" form, without its quotes.
std::optional<std::string> Parameter(std::string_view header, std::string_view name)
{
    // Only the search uses the lowered copy; values are read from `header`, so they keep their
    // case. `name` itself must be given in lower case.
    const std::string lower = Lower(header);
    std::size_t at = 0;
    while ((at = lower.find(name, at)) != std::string::npos) {
        const std::size_t before = lower.find_last_not_of(" \t", at == 0 ? 0 : at - 1);
        std::size_t after = at + name.size();
        while (after < lower.size() && (lower[after] == ' ' || lower[after] == '\t'))
            ++after;
        // A hit counts only at the start or after a semicolon, and with an equals sign behind it.
        // So a search for "filename" passes over "filename*=", where a star follows.
        if ((at == 0 || (before != std::string::npos && lower[before] == ';')) && after < lower.size() &&
            lower[after] == '=') {
            std::size_t start = after + 1;
            while (start < header.size() && header[start] == ' ')
                ++start;
            if (start < header.size() && header[start] == '"') {
                std::string value;
                // A backslash makes the next character literal, so a\"b is read as a"b. Without a
                // closing quote the value runs to the end of the header.
                for (std::size_t i = start + 1; i < header.size() && header[i] != '"'; ++i) {
                    if (header[i] == '\\' && i + 1 < header.size())
                        ++i;
                    value += header[i];
                }
                return value;
            }
            // An unquoted value ends at the next semicolon and may hold spaces: "filename=a b.txt
            // ; x=1" gives "a b.txt".
            const std::size_t end = header.find(';', start);
            std::string value(header.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.pop_back();
            return value;
        }
        at = after;
    }
    return std::nullopt;
}

std::string PercentDecoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits are checked first because stoi throws on text that is no number. An
        // incomplete or wrong escape, such as "%4" at the end or "%zz", is kept as written.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

// The extended form wins wherever it stands in the header. The name comes back raw, possibly with
// folders in it, or empty when the header gives none; PlainFileName does the cleaning.
std::string DispositionName(std::string_view header)
{
    if (const auto extended = Parameter(header, "filename*")) {
        // charset'language'percent-encoded-name
        const auto quote = extended->find('\'', extended->find('\'') + 1);
        // UTF-8'en'a%20b.txt gives "a b.txt". With fewer than two quotes the outer find returns
        // npos, also when the inner one wraps round to 0, and the whole value is decoded.
        return PercentDecoded(quote == std::string::npos ? *extended : extended->substr(quote + 1));
    }
    return Parameter(header, "filename").value_or("");
}

bool DispositionNameHoldsAFolder(std::string_view header)
{
    // Looks at the decoded name, so "%2F" in the extended form counts as a slash. PlainFileName
    // removes the folder part, so its result cannot answer this.
    return DispositionName(header).find_first_of("/\\") != std::string::npos;
}

std::string NumberedName(std::string_view name, int n)
{
    if (n == 0)
        return std::string(name);
    // The number goes before the last dot to keep the extension: "a.tar.gz" becomes "a.tar
    // (1).gz". A name whose only dot comes first, such as ".profile", gets it at the end.
    const auto dot = name.rfind('.');
    const std::string number = " (" + std::to_string(n) + ")";
    if (dot == std::string_view::npos || dot == 0)
        return std::string(name) + number;
    return std::string(name.substr(0, dot)) + number + std::string(name.substr(dot));
}

std::string SchemeOf(std::string_view address)
{
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::string();
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(address[i]);
        const bool allowed = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        // In some locales isalpha accepts bytes above 0x7F, so these are refused separately.
        if (!allowed || c > 0x7F)
            return std::string();
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

// The comparison is exact, so the scheme must be in lower case, as SchemeOf returns it. An empty
// scheme gives false.
bool EngineShowsScheme(std::string_view scheme)
{
    static constexpr std::string_view kShown[] = {"http", "https", "file", "about", "data", "blob", "javascript"};
    return std::find(std::begin(kShown), std::end(kShown), scheme) != std::end(kShown);
}

bool IsBlockedPort(int port)
{
    // Keep this in ascending order: binary_search can miss entries in an unsorted list.
    static constexpr int kBlocked[] = {
        1, 7, 9, 11, 13, 15, 17, 19, 20, 21, 22, 23, 25, 37, 42, 43, 53, 69, 77, 79, 87, 95, 101, 102,
        103, 104, 109, 110, 111, 113, 115, 117, 119, 123, 135, 137, 139, 143, 161, 179, 389, 427, 465,
        512, 513, 514, 515, 526, 530, 531, 532, 540, 548, 554, 556, 563, 587, 601, 636, 989, 990, 993,
        995, 1719, 1720, 1723, 2049, 3659, 4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668,
        6669, 6679, 6697, 10080,
    };
    return std::binary_search(std::begin(kBlocked), std::end(kBlocked), port);
}

std::string FailureText(LoadFailure failure, std::string_view detail)
{
    // The leading space is part of the addition, so an empty detail leaves no gap before the full
    // stop. Only the Certificate and Other texts use it.
    const std::string said = detail.empty() ? std::string() : " (" + std::string(detail) + ")";
    switch (failure) {
    case LoadFailure::Refused:
        return "The server refused the connection: nothing answers at this address and port. "
               "Check the address, or try again when the server is running.";
    case LoadFailure::HostNotFound:
        return "The server's name could not be found. Check the address for typing errors.";
    case LoadFailure::TimedOut:
        return "The server did not answer in time. Try again later.";
    case LoadFailure::BlockedPort:
        return "This address uses a port that the browser never connects to, because other "
               "services listen there. Use the port the site's owner gives.";
    case LoadFailure::TooManyRedirects:
        return "The server sent the browser from one address to the next too many times, so the "
               "page was never reached.";
    case LoadFailure::Certificate:
        return "The server's certificate is not trusted" + said +
               ". The connection is not safe, so the page is not shown. Nothing here lets you go on.";
    case LoadFailure::ProcessCrashed:
        return "The process that showed this page stopped unexpectedly. Open the address again to "
               "load the page anew.";
    case LoadFailure::ProcessOutOfMemory:
        return "The page used more memory than the browser allows and was stopped. Open the "
               "address again to load the page anew.";
    case LoadFailure::ProcessEnded:
        return "The process that showed this page was ended, because a page in it no longer answered.";
    case LoadFailure::ScriptAddress:
        return "A javascript: address runs its script inside the page that is shown, where it could "
               "read what that page holds, so the browser does not open it from the address box.";
    // Leaves the switch for the general sentence below, which also serves any value without a case
    // of its own.
    case LoadFailure::Other:
        break;
    }
    return "The page could not be loaded" + said + ".";
}

namespace {

std::string AddressAsShown(std::string_view address)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(address.size());
    // Read as unsigned bytes, since a negative char shifted right would give a negative index into
    // kHex.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(address.data());
    const auto length = static_cast<int32_t>(address.size());
    for (int32_t at = 0; at < length;) {
        const int32_t start = at;
        UChar32 c = 0;
        // Moves `at` past one character, so start to `at` spans its bytes. Malformed input sets c
        // below zero; it does not count as a control and is copied unchanged.
        U8_NEXT(bytes, at, length, c);
        // A control is invisible or turns the text after it around, so a shown address could
        // hide what it holds or pass for another; such characters show as the engine writes them.
        const bool control = c >= 0 && (c < 0x20 || (c >= 0x7F && c <= 0x9F) || u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL));
        if (!control) {
            shown.append(address.substr(start, at - start));
            continue;
        }
        // Each byte of the character is written on its own, so U+202E shows as %E2%80%AE.
        for (int32_t i = start; i < at; ++i) {
            shown += '%';
            shown += kHex[bytes[i] >> 4];
            shown += kHex[bytes[i] & 0xF];
        }
    }
    return shown;
}

} // namespace

// Both arguments are plain text and are escaped here, so a caller must not escape them first, or
// the reader would see the entities. Markup in a cause, such as a detail passed through
// FailureText, shows as text.
std::string ErrorPageHtml(std::string_view address, std::string_view cause)
{
    const std::string shown = EscapeHtml(AddressAsShown(address));
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Cannot open " + shown +
           "</title><style>body{font-family:sans-serif;margin:2em;max-width:40em;color:#222}"
           "code{word-break:break-all;background:#eee;padding:0 .2em}</style></head><body>"
           "<h1>This page could not be opened</h1><p>Address: <code>" + shown + "</code></p><p>" +
           EscapeHtml(cause) + "</p></body></html>\n";
}

} // namespace webview
