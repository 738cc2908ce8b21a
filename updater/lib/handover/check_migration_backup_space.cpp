#include <sys/stat.h>
#include <sys/statfs.h>
#include <syslog.h>

#include "internal.h"

using namespace updt::handover;

extern "C" int CheckMigrationBackupSpace(int count, const char *szNameSlots, const char *szMount)
{
    if (count < 0 || (count > 0 && !szNameSlots) || !szMount) {
        syslog(LOG_ERR, "%s:%d bad parameters", __FILE_NAME__, __LINE__);
        return -1;
    }
    struct statfs sfs;
    if (statfs(szMount, &sfs) != 0) {
        syslog(LOG_ERR, "%s:%d failed to statfs %s", __FILE_NAME__, __LINE__, szMount);
        return -1;
    }
    long long freeBytes = static_cast<long long>(sfs.f_bavail) * static_cast<long long>(sfs.f_bsize);
    for (int i = 0; i < count; ++i) {
        const std::string name = SlotName(szNameSlots, i);
        struct stat st;
        if (stat(name.c_str(), &st) != 0) {
            syslog(LOG_ERR, "%s:%d can't stat file %s", __FILE_NAME__, __LINE__, name.c_str());
            return -1;
        }
        freeBytes -= static_cast<long long>(st.st_blocks) * 512;
    }
    if (freeBytes < 0) {
        syslog(LOG_ERR, "%s:%d not enough space.", __FILE_NAME__, __LINE__);
        return -1;
    }
    return 0;
}
