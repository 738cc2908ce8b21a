#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "progress/progress.h"

namespace {

bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool Remove(const std::string& path)
{
    if (updt::flash::RunProgram("/bin/rm", "-rf", path.c_str()) && !Exists(path))
        return true;
    KIVO_LOG_FN(LOG_ERR, "fail to remove %s", path.c_str());
    KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
    return false;
}

bool Rename(const std::string& from, const std::string& to)
{
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    KIVO_LOG_FN(LOG_ERR, "fail to rename %s to %s, errno = %d", from.c_str(), to.c_str(), errno);
    KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
    return false;
}

bool Sync(const std::string& path)
{
    if (kivo::SyncPath(path.c_str()) == 0)
        return true;
    KIVO_LOG_FN(LOG_ERR, "fail to sync %s, errno = %d", path.c_str(), errno);
    KVLIBC_ERR_SET(ERR_WRITE_FAILED);
    return false;
}

// A copy counts once it holds the whole partition as the flash gives it back:
// a rollback would write nothing else.
bool SaveCopy(const char* szDevice, const std::string& copy, uint32_t size)
{
    const std::string in = std::string("if=") + szDevice;
    const std::string out = "of=" + copy;
    return updt::flash::WithAttempts([&] {
        KIVO_LOG_FN(LOG_INFO, "command=[/bin/dd if=\"%s\" of=\"%s\" bs=16384]", szDevice, copy.c_str());
        if (!updt::flash::RunProgram("/bin/dd", in.c_str(), out.c_str(), "bs=16384")) {
            KIVO_LOG_FN(LOG_ERR, "fail to back up %s", szDevice);
            KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
            return -1;
        }
        struct stat st;
        if (::lstat(copy.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != size) {
            KIVO_LOG_FN(LOG_ERR, "the copy of %s is not the %u bytes of its partition", szDevice, size);
            KVLIBC_ERR_SET(ERR_READ_FAILED);
            return -1;
        }
        return updt::flash::MatchesPartition(copy.c_str(), szDevice, size,
                                             updt::flash::kReadBackChunk, false, KIVO_LOG_SITE)
                   ? 0
                   : -1;
    });
}

}  // namespace

extern "C" int UPDTBackupOldPartition(const FIS_IMAGE_DESC* pEntries, int count)
{
    if (!pEntries || count <= 0) {
        KIVO_LOG_FN(LOG_ERR, "parameter error ");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The copies of an earlier run may be the only image of a partition: they
    // keep a whole set under one of the two names until this run's copies are
    // saved and synced, and are only then removed. A set still being made
    // ("b@ckup.new") is never whole.
    const std::string dir = updt::flash::BackupDir();
    const std::string fresh = dir + ".new", old = dir + ".old";
    if (!Remove(fresh))
        return -1;
    if (Exists(old) && !(Exists(dir) ? Remove(old) : Rename(old, dir)))
        return -1;
    KIVO_LOG_BARE(LOG_INFO, "szCmd=[/bin/rm -rf %s; /bin/mkdir -m 0700 -p %s]", fresh.c_str(), fresh.c_str());
    // The copies hold every partition, settings included: root's eyes only.
    struct stat st;
    if (!updt::flash::RunProgram("/bin/mkdir", "-m", "0700", "-p", fresh.c_str()) ||
        ::lstat(fresh.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
        KIVO_LOG_FN(LOG_ERR, "fail to create %s", fresh.c_str());
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        const std::string name = updt::flash::EntryName(pEntries[i]);
        const char* szDevice = SzUPDTGetDeviceByName(name.c_str());
        if (!szDevice) {
            KIVO_LOG_FN(LOG_ERR, "fail to get device path");
            return -1;
        }
        if (!SaveCopy(szDevice, fresh + "/mtd_" + name, pEntries[i].size))
            return -1;
        UPDTSetProgress('P', 30 + 5 * i);
    }
    // On disk before anything is erased, their folder and its entry too.
    for (int i = 0; i < count; ++i)
        if (!Sync(fresh + "/mtd_" + updt::flash::EntryName(pEntries[i])))
            return -1;
    if (!Sync(fresh + "/.") || (Exists(dir) && !Rename(dir, old)) || !Rename(fresh, dir) ||
        !Sync(std::string(gszUpdaterDir) + "/."))
        return -1;
    // The earlier copies are no longer the only ones; a copy left behind is
    // removed by the next run.
    if (Exists(old) && Remove(old))
        Sync(std::string(gszUpdaterDir) + "/.");
    return 0;
}
