/*
 * Reduces stat results to plain values that are compared field by field, down to the nanoseconds
 * of both times.
 */
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/account_change.h"

namespace kivo::user {
namespace {

bool Same(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

FileStamp StampOf(const struct stat& st)
{
    return {true, st.st_dev, st.st_ino, st.st_nlink, st.st_size, st.st_mode, st.st_uid, st.st_mtim, st.st_ctim};
}

bool Same(const FileStamp& a, const FileStamp& b)
{
    return a.present == b.present && a.dev == b.dev && a.ino == b.ino && a.nlink == b.nlink && a.size == b.size &&
           a.mode == b.mode && a.uid == b.uid && Same(a.mtim, b.mtim) && Same(a.ctim, b.ctim);
}

SourceStamps StampSources()
{
    SourceStamps stamps;
    size_t i = 0;
    for (const char* szSource : {SZF_PASSWD, SZF_SHADOW, SZF_KIVOUSER, SZF_SMBPASSWD, SZF_APPPRIVILEGE}) {
        struct stat st;
        // A failed stat leaves the default stamp with present false, so a source that appears
        // later compares as changed.
        if (stat(kivo::accounts::ReadPath(szSource).c_str(), &st) == 0)
            stamps[i] = StampOf(st);
        // Advances after a failure too: with the second source missing, the third still lands in
        // stamps[2].
        ++i;
    }
    return stamps;
}

}  // namespace kivo::user
