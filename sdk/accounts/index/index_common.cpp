/*
 * Holds the path tests and the settings cache that the index functions share. FindexPathAllowed
 * and InShareRecycle compare text only, so their callers pass a path through AbsPath first.
 */
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "internal.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"

namespace kivo::index {

std::string AbsPath(const char* szPath)
{
    if (!szPath || !*szPath)
        return {};
    std::string p;
    if (szPath[0] == '/') {
        p = szPath;
    } else {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            return {};
        // Only a leading "./" goes: ".hidden/x" is a name of its own.
        const char* rel = std::strncmp(szPath, "./", 2) == 0 ? szPath + 2 : szPath;
        p = std::string(cwd) + "/" + rel;
    }
    char real[PATH_MAX];
    // realpath fails for a path that no longer exists, such as a deleted file's; the joined text
    // is then returned, so that a removal can still be named.
    if (::realpath(p.c_str(), real))
        return real;
    return p;
}

bool FindexPathAllowed(const std::string& path)
{
    if (path.rfind("/volume", 0) != 0)
        return false;
    // Position 7 is just past "/volume". "/volume1/photo" passes, while "/volume/photo" has no
    // digit and "/volume1/" has nothing after the slash.
    size_t i = 7;
    while (i < path.size() && path[i] >= '0' && path[i] <= '9')
        ++i;
    if (i == 7 || i >= path.size() || path[i] != '/' || path.size() <= i + 1)
        return false;
    for (const char* bad : {"/@eaDir", "/KIVO@.fileindexdb", "/KIVO@file_index_queue", "/.KIVOPPSDB", "/.DS_Store"})
        if (path.find(bad) != std::string::npos)
            return false;
    return true;
}

// The caller must know that path lies in the share, as only the lengths are compared. "#recycle"
// has 8 characters, so "#recycle/a" matches and "#recycled" does not.
bool InShareRecycle(const std::string& path, const std::string& sharePath)
{
    if (path.size() < sharePath.size())
        return false;
    std::string_view r(path);
    r.remove_prefix(sharePath.size());
    if (!r.empty() && r.front() == '/')
        r.remove_prefix(1);
    return r.starts_with("#recycle") && (r.size() == 8 || r[8] == '/');
}

// A negative cache means not read yet. A missing key is stored as 0 like any value but "yes", and
// later edits of the file go unnoticed by this process.
int ReadSupport(int *cache, const char *key)
{
    if (*cache < 0) {
        char value[16] = {};
        *cache = KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO_DEFAULTS, key, value, sizeof value, 0) > 0 &&
                         strcasecmp(value, "yes") == 0
                     ? 1
                     : 0;
    }
    return *cache;
}

}  // namespace kivo::index
