#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "progress/progress.h"

extern "C" int UPDTBackupOldPartition(const FIS_IMAGE_DESC* pEntries, int count)
{
    if (!pEntries || count <= 0) {
        KIVO_LOG_FN(LOG_ERR, "parameter error ");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const std::string dir = updt::flash::BackupDir();
    syslog(LOG_INFO, "szCmd=[/bin/rm -rf %s; /bin/mkdir -m 0700 -p %s]", dir.c_str(), dir.c_str());
    // The copies hold every partition, settings included: root's eyes only.
    struct stat st;
    if (!updt::flash::RunProgram("/bin/rm", "-rf", dir.c_str()) ||
        !updt::flash::RunProgram("/bin/mkdir", "-m", "0700", "-p", dir.c_str()) ||
        ::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
        KIVO_LOG_FN(LOG_ERR, "fail to create %s", dir.c_str());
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
        const std::string in = std::string("if=") + szDevice;
        const std::string out = "of=" + updt::flash::BackupFile(name);
        KIVO_LOG_FN(LOG_INFO, "command=[/bin/dd if=\"%s\" of=\"%s\" bs=16384]", szDevice,
                    updt::flash::BackupFile(name).c_str());
        if (!updt::flash::RunProgram("/bin/dd", in.c_str(), out.c_str(), "bs=16384")) {
            KIVO_LOG_FN(LOG_ERR, "fail to back up %s", szDevice);
            KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
            return -1;
        }
        UPDTSetProgress('P', 30 + 5 * i);
    }
    // The copies may soon be the only image of a partition: on disk before
    // anything is erased, their folder and its entry too.
    for (int i = 0; i < count; ++i) {
        const std::string copy = updt::flash::BackupFile(updt::flash::EntryName(pEntries[i]));
        if (kivo::SyncPath(copy.c_str()) != 0) {
            KIVO_LOG_FN(LOG_ERR, "fail to sync %s, errno = %d", copy.c_str(), errno);
            KVLIBC_ERR_SET(ERR_WRITE_FAILED);
            return -1;
        }
    }
    for (const std::string& folder : {dir, std::string(gszUpdaterDir)}) {
        if (kivo::SyncPath((folder + "/.").c_str()) != 0) {
            KIVO_LOG_FN(LOG_ERR, "fail to sync %s, errno = %d", folder.c_str(), errno);
            KVLIBC_ERR_SET(ERR_WRITE_FAILED);
            return -1;
        }
    }
    return 0;
}
