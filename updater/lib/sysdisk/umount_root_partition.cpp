#include <syslog.h>

#include "kvlib_exec.h"
#include "sysdisk.h"

extern "C" int UPDTUmountRootPartition(const char *szMount)
{
    if (!szMount || !*szMount) {
        syslog(LOG_ERR, "%s:%d bad parameters", __FILE_NAME__, __LINE__);
        return -1;
    }
    return KVLIBCExec("/bin/umount", "-f", szMount, nullptr, nullptr);
}
