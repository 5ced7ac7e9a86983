// SPDX-License-Identifier: MIT
#include "kept_state.h"

#include "engine_state.h"

#include <sqlite3.h>

#include <endian.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace webview {

namespace {

std::string BaseFolder(const char* xdgValue, const char* home, const char* belowHome)
{
    if (xdgValue != nullptr && xdgValue[0] == '/')
        return xdgValue;
    return std::string(home != nullptr ? home : "") + belowHome;
}

} // namespace

StateFolders StateFoldersFor(const char* dataHome, const char* cacheHome, const char* home)
{
    return {BaseFolder(dataHome, home, "/.local/share") + "/lunvard", BaseFolder(cacheHome, home, "/.cache") + "/lunvard"};
}

namespace detail {

namespace {

// Parents that are missing are made too, private like the folder itself.
void MakePrivateFolder(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return;
        if (slash == std::string::npos)
            break;
    }
    // A folder an earlier version made with the usual 0755 let every user read the cookies.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
        (status.st_mode & 077) != 0)
        ::chmod(path.c_str(), 0700);
}

// The engine's processes create their files (local storage, caches, HSTS, ...) with the usual
// 0644 and 0755 less the umask, and nothing in the engine asks otherwise. A default ACL on the
// folder gives everything made inside it from now on no rights for others, whatever the umask of
// the process that makes it, while a umask of our own would reach downloads and the URL file too.
// The entries are the kernel's format of the attribute, which needs no ACL library.
std::vector<char> PrivateDefaultAcl()
{
    const auto entry = [](int tag, int rights) {
        return posix_acl_xattr_entry{htole16(tag), htole16(rights), htole32(static_cast<__u32>(ACL_UNDEFINED_ID))};
    };
    const posix_acl_xattr_header header{htole32(POSIX_ACL_XATTR_VERSION)};
    const posix_acl_xattr_entry entries[] = {
        entry(ACL_USER_OBJ, ACL_READ | ACL_WRITE | ACL_EXECUTE), entry(ACL_GROUP_OBJ, 0), entry(ACL_OTHER, 0)};
    std::vector<char> acl(sizeof header + sizeof entries);
    std::memcpy(acl.data(), &header, sizeof header);
    std::memcpy(acl.data() + sizeof header, entries, sizeof entries);
    return acl;
}

constexpr const char* kDefaultAcl = "system.posix_acl_default";

int TakeAwayOthersRights(const char* path, const struct stat* status, int type, FTW*)
{
    // Only what this user owns, and never through a link. A folder made before the ACL did not
    // inherit it, so it gets its own for what the engine makes in it later.
    if ((type != FTW_F && type != FTW_D) || status->st_uid != ::geteuid())
        return 0;
    if ((status->st_mode & 077) != 0)
        ::chmod(path, status->st_mode & 07700);
    if (type == FTW_D) {
        static const std::vector<char> acl = PrivateDefaultAcl();
        ::setxattr(path, kDefaultAcl, acl.data(), acl.size(), 0);
    }
    return 0;
}

// What an earlier version left open in the folder is closed once, when the folder first gets its
// default ACL; later runs find the ACL and walk nothing. A file system without ACLs keeps the
// engine's rights.
void KeepMadeFilesPrivate(const std::string& folder)
{
    const std::vector<char> acl = PrivateDefaultAcl();
    std::vector<char> present(acl.size() + 1);
    const ssize_t length = ::getxattr(folder.c_str(), kDefaultAcl, present.data(), present.size());
    if (length == static_cast<ssize_t>(acl.size()) && std::memcmp(present.data(), acl.data(), acl.size()) == 0)
        return;
    if (::setxattr(folder.c_str(), kDefaultAcl, acl.data(), acl.size(), 0) != 0)
        return;
    ::nftw(folder.c_str(), TakeAwayOthersRights, 16, FTW_PHYS);
}

// SQLite gives its journal and write-ahead log the rights of the database, so a database made
// private before the engine opens it keeps all of them private.
void MakePrivateFile(const std::string& path)
{
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    struct stat status {};
    if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 077) != 0)
        ::fchmod(file, 0600);
    ::close(file);
}

// The engine's cookie store writes without waiting for a lock, so a cookie it saves while another
// program writes the same database is lost. Each change is written again from here, waiting for
// the lock, in the table the engine reads at start.
constexpr const char* kCookieTable =
    "CREATE TABLE IF NOT EXISTS moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT, "
    "path TEXT, expiry INTEGER, lastAccessed INTEGER, isSecure INTEGER, isHttpOnly INTEGER, sameSite INTEGER)";

struct SqliteClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, SqliteClose>;

Database OpenCookieDatabase(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 10000);
    return Database(db);
}

// Two programs starting at once would both find no table and one of them fail to make it.
void MakeCookieTable(const std::string& path)
{
    if (Database db = OpenCookieDatabase(path))
        sqlite3_exec(db.get(), kCookieTable, nullptr, nullptr, nullptr);
}

// A cookie as the engine's store keeps it; only cookies with an expiry are kept.
struct KeptCookie {
    std::string value, path;
    long long expiry = 0;
    int secure = 0, httpOnly = 0, sameSite = 0;
    bool operator==(const KeptCookie&) const = default;
};
using CookieKey = std::tuple<std::string, std::string>; // name, host
using Cookies = std::map<CookieKey, KeptCookie>;

Cookies KeptCookiesOf(GList* list)
{
    Cookies cookies;
    for (GList* item = list; item != nullptr; item = item->next) {
        auto* cookie = static_cast<SoupCookie*>(item->data);
        SoupDate* expires = soup_cookie_get_expires(cookie);
        if (expires == nullptr)
            continue;
        cookies[{soup_cookie_get_name(cookie), soup_cookie_get_domain(cookie)}] = KeptCookie{
            soup_cookie_get_value(cookie), soup_cookie_get_path(cookie), static_cast<long long>(soup_date_to_time_t(expires)),
            soup_cookie_get_secure(cookie) ? 1 : 0, soup_cookie_get_http_only(cookie) ? 1 : 0,
            static_cast<int>(soup_cookie_get_same_site_policy(cookie))};
    }
    return cookies;
}

void Execute(sqlite3* db, const char* sql, const CookieKey& key, const KeptCookie* cookie)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return;
    sqlite3_bind_text(statement, 1, std::get<0>(key).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, std::get<1>(key).c_str(), -1, SQLITE_TRANSIENT);
    if (cookie != nullptr) {
        sqlite3_bind_text(statement, 3, cookie->value.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 4, cookie->path.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 5, cookie->expiry);
        sqlite3_bind_int(statement, 6, cookie->secure);
        sqlite3_bind_int(statement, 7, cookie->httpOnly);
        sqlite3_bind_int(statement, 8, cookie->sameSite);
    }
    sqlite3_step(statement);
    sqlite3_finalize(statement);
}

// Writes what changed in this program since the last look; cookies other programs set are left
// as they are.
void WriteChanges(const std::string& path, const Cookies& before, const Cookies& now)
{
    Database db = OpenCookieDatabase(path);
    if (!db)
        return;
    constexpr const char* remove = "DELETE FROM moz_cookies WHERE name = ?1 AND host = ?2";
    constexpr const char* insert = "INSERT INTO moz_cookies VALUES (NULL, ?1, ?3, ?2, ?4, ?5, NULL, ?6, ?7, ?8)";
    sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const auto& [key, cookie] : before) {
        if (!now.contains(key))
            Execute(db.get(), remove, key, nullptr);
    }
    for (const auto& [key, cookie] : now) {
        const auto old = before.find(key);
        if (old != before.end() && old->second == cookie)
            continue;
        Execute(db.get(), remove, key, nullptr);
        Execute(db.get(), insert, key, &cookie);
    }
    sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
}

struct CookieMirror {
    std::string path;
    Cookies seen;
    bool started = false;
    bool looking = false;
    bool changedWhileLooking = false;
};

void LookAtCookies(WebKitCookieManager* manager, CookieMirror* mirror);

void CookiesRead(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* mirror = static_cast<CookieMirror*>(data);
    auto* manager = WEBKIT_COOKIE_MANAGER(source);
    GList* list = webkit_cookie_manager_get_all_cookies_finish(manager, result, nullptr);
    Cookies now = KeptCookiesOf(list);
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    // The first look only learns what the store held at start.
    if (mirror->started)
        WriteChanges(mirror->path, mirror->seen, now);
    mirror->seen = std::move(now);
    mirror->started = true;
    mirror->looking = false;
    if (mirror->changedWhileLooking) {
        mirror->changedWhileLooking = false;
        LookAtCookies(manager, mirror);
    }
}

void LookAtCookies(WebKitCookieManager* manager, CookieMirror* mirror)
{
    if (mirror->looking) {
        mirror->changedWhileLooking = true;
        return;
    }
    mirror->looking = true;
    webkit_cookie_manager_get_all_cookies(manager, nullptr, CookiesRead, mirror);
}

} // namespace

StateFolders PrepareStateFolders()
{
    const StateFolders folders = StateFoldersFor(std::getenv("XDG_DATA_HOME"), std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
    MakePrivateFolder(folders.data);
    MakePrivateFolder(folders.cache);
    KeepMadeFilesPrivate(folders.data);
    KeepMadeFilesPrivate(folders.cache);
    MakePrivateFile(folders.data + "/" + kCookieFile);
    MakeCookieTable(folders.data + "/" + kCookieFile);
    return folders;
}

WebKitWebsiteDataManager* NewKeptDataManager(const StateFolders& folders)
{
    return webkit_website_data_manager_new("base-data-directory", folders.data.c_str(), "base-cache-directory",
                                           folders.cache.c_str(), nullptr);
}

void KeepCookies(WebKitWebsiteDataManager* manager, const StateFolders& folders)
{
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                 (folders.data + "/" + kCookieFile).c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // Lives as long as the engine's context, which is the program's.
    auto* mirror = new CookieMirror;
    mirror->path = folders.data + "/" + kCookieFile;
    WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(manager);
    g_signal_connect(cookies, "changed", G_CALLBACK(+[](WebKitCookieManager* m, gpointer data) {
                         LookAtCookies(m, static_cast<CookieMirror*>(data));
                     }), mirror);
    LookAtCookies(cookies, mirror);
}

} // namespace detail

} // namespace webview
