/*
 * Lists the entries of one folder, without descending, that pass a type filter and an optional
 * pattern. Names go into the caller's list, and the result is the item count of that whole list,
 * not just of what this call added.
 */
#include <cstring>
#include <dirent.h>

#include "internal.h"
#include "kivo_cxx/raii.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileEnumDir(const char *szDir, const char *szPattern, PKVLIBSZLIST *ppList,
                                 int flags)
{
    if (!szDir || !ppList || !*ppList || flags < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::UniqueDir dir(opendir(szDir));
    if (!dir) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    // With neither type bit set, folders and regular files are both taken; sockets, devices and
    // the like are left out either way.
    int types = flags & (KVLIBC_FILE_ENUM_DIR | KVLIBC_FILE_ENUM_REG);
    if (!types)
        types = KVLIBC_FILE_ENUM_DIR | KVLIBC_FILE_ENUM_REG;
    return NoThrow([&] {
        while (const dirent *e = readdir(dir.get())) {
            if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
                continue;
            char path[4096];
            // An entry whose full path would need more than 4095 bytes is skipped without an
            // error.
            const int n = snprintf(path, sizeof path, "%s/%s", szDir, e->d_name);
            struct stat st;
            // Links count as what they point to; dangling ones are skipped.
            if (n < 0 || n >= static_cast<int>(sizeof path) || stat(path, &st) != 0)
                continue;
            const bool take = ((types & KVLIBC_FILE_ENUM_DIR) && S_ISDIR(st.st_mode)) ||
                              ((types & KVLIBC_FILE_ENUM_REG) && S_ISREG(st.st_mode));
            // The same flags word that picks the types also goes to the pattern match.
            if (!take || (szPattern && !LineMatches(e->d_name, szPattern, flags)))
                continue;
            KVLIBCSzListPush(ppList, e->d_name);
        }
        return (*ppList)->nItem;
    });
}
