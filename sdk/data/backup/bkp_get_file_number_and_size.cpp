/*
 * Counts the regular files below a folder and sums their sizes by recursion. Symbolic links and
 * special files add nothing, and links are not followed.
 */
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_string.h"

using kivo::UniqueDir;
using kivo::backup::OpenDir;

// The totals are added to and not reset, so the caller sets their start values.
extern "C" int KIVOBkpGetFileNumberAndSize(const char *szDir, uint64_t *pFiles, uint64_t *pBytes,
                                           int (*pfnCheck)(const char *, uint64_t *, uint64_t *))
{
    if (!szDir || !pFiles || !pBytes) {
        KIVO_BKP_LOG(0, "Input bad parameter.");
        return -1;
    }
    // The callback gets the running totals, so it can change them, and it can stop the walk with a
    // non-zero result before the folder is opened.
    if (pfnCheck && pfnCheck(szDir, pFiles, pBytes) != 0)
        return -1;
    UniqueDir d = OpenDir(szDir);
    if (!d) {
        KIVO_BKP_LOG(0, "Open dir failed. [%s]", szDir);
        return -1;
    }
    while (const dirent *e = readdir(d.get())) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        kivo::CPtr<char> entry(KVLIBCStrGet("%s/%s", szDir, e->d_name));
        if (!entry) {
            KIVO_BKP_LOG(0, "Out of memory.");
            return -1;
        }
        struct stat st;
        // A failed lstat skips one entry, while a subfolder that cannot be opened fails the whole
        // count.
        if (lstat(entry.get(), &st) != 0) {
            KIVO_BKP_LOG(0, "stat failed, %s .", entry.get());
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (KIVOBkpGetFileNumberAndSize(entry.get(), pFiles, pBytes, pfnCheck) != 0) {
                KIVO_BKP_LOG(0, "KIVOBkpGetFileNumberAndSize() failed, %s.", entry.get());
                return -1;
            }
        } else if (S_ISREG(st.st_mode)) {
            *pFiles += 1;
            *pBytes += static_cast<uint64_t>(st.st_size);
        }
    }
    return 0;
}
