/*
 * Splits and checks share paths as plain text, and finds folders that were put aside in "@tmp".
 * The splitting helpers look for slashes and do not touch the disk, while the share folder check
 * also looks for links along the path. PutAsideFind rebuilds the "@tmp" location and lets
 * FoldersNamed list the matches there.
 */
#include <dirent.h>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/log.h"

namespace kivo::shareset {

bool ShareMovePathVolumeGet(std::string_view path, std::string& out)
{
    // The search starts after the leading slash: "/volume1/photo" has its second slash at 8 and
    // yields "/volume1". A bare "/volume1" has none and fails.
    const size_t second = path.size() > 1 ? path.find('/', 1) : std::string_view::npos;
    if (second == std::string_view::npos) {
        KIVO_LOG(LOG_ERR, "Bad parameters: %.*s", static_cast<int>(path.size()), path.data());
        return false;
    }
    out.assign(path.substr(0, second));
    return true;
}

bool ShareMovePathBaseGet(std::string_view path, std::string& out)
{
    const size_t last = path.rfind('/');
    if (last == std::string_view::npos) {
        KIVO_LOG(LOG_ERR, "Bad parameters: %.*s", static_cast<int>(path.size()), path.data());
        return false;
    }
    out.assign(path.substr(last + 1));
    return true;
}

std::string ShareMovePathDirGet(std::string_view path)
{
    // "/volume2/@database/mysql" gives "/volume2/@database"; a path without a slash comes back
    // whole.
    const size_t last = path.rfind('/');
    return std::string(last == std::string_view::npos ? path : path.substr(0, last));
}

bool IsShareFolderPath(std::string_view path)
{
    bool ok = path.starts_with("/volume") && path.size() > 7;
    std::string prefix;
    int components = 0;
    // Running up to and including path.size() catches a trailing slash: it leaves one more, empty
    // component, which is refused.
    for (size_t pos = 1; ok && pos <= path.size();) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(pos, end - pos);
        if (part.empty() || part == "." || part == "..") {
            ok = false;
            break;
        }
        prefix.append("/").append(part);
        ++components;
        struct stat st;
        // Each prefix is tested, so a link anywhere on the way is refused. A component that does
        // not exist yet is accepted.
        if (::lstat(prefix.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            ok = false;
        pos = end + 1;
    }
    // One component is the volume itself, so "/volume1" is refused and "/volume1/photo" accepted.
    if (!ok || components < 2) {
        KVLIBC_ERR_SET(ERR_NOT_SHARE_PATH);
        return false;
    }
    return true;
}

std::vector<std::string> FoldersNamed(const std::string& dir, std::string_view prefix)
{
    std::vector<std::string> out;
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return out;
    while (const dirent *e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        // At least one character must follow the prefix, and all of them must be digits: with
        // "photo." the name "photo.1700000000" matches, "photo.old" and "photo." do not.
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix ||
            name.find_first_not_of("0123456789", prefix.size()) != std::string_view::npos)
            continue;
        const std::string path = dir + "/" + std::string(name);
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            out.push_back(path);
    }
    ::closedir(d);
    return out;
}

std::vector<std::string> PutAsideFind(std::string_view path)
{
    const size_t second = path.size() > 1 ? path.find('/', 1) : std::string_view::npos;
    if (second == std::string_view::npos)
        return {};
    const std::string aside = std::string(path.substr(0, second)) + "/@tmp" + std::string(path.substr(second));
    std::string base;
    if (!ShareMovePathBaseGet(aside, base))
        return {};
    return FoldersNamed(ShareMovePathDirGet(aside), base + ".");
}

}  // namespace kivo::shareset
