/*
 * Makes .bak copies of smb.conf and the domain list files. smb.conf is copied under its lock and
 * must succeed; the others are copied only where they exist.
 */
#include <initializer_list>
#include <string>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"

namespace {

bool Copy(const std::string& from)
{
    const std::string to = from + ".bak";
    const int r = KVLIBCExec("/bin/cp", "-f", from.c_str(), to.c_str(), nullptr);
    if (r != 0) {
        KIVO_LOG_BARE(LOG_ERR, "run system [%s] failed! return value is [%d]\n", ("/bin/cp -f " + from + " " + to).c_str(), r);
        return false;
    }
    return true;
}

}  // namespace

extern "C" int WINIBackupConf(void)
{
    // All old copies go first, so a file that is absent now leaves no .bak from an earlier backup
    // beside the new ones.
    for (const char *szFile : {SZF_SMB_CONF, SZF_SMB_WORKGROUP, SZF_DOMAIN_USER, SZF_DOMAIN_GROUP,
                               SZF_DOMAIN_GROUP_MEMBER})
        unlink((std::string(szFile) + ".bak").c_str());
    // Taken like the share module's writers, so the copy is one whole smb.conf.
    if (!kivo::domain::LockSmbConf())
        return -1;
    // The result is kept until the lock is released, so a failed copy does not return with
    // smb.conf still locked.
    const bool bSmb = Copy(SZF_SMB_CONF);
    kivo::domain::UnlockSmbConf();
    if (!bSmb)
        return -1;
    for (const char *szFile : {SZF_SMB_WORKGROUP, SZF_DOMAIN_USER, SZF_DOMAIN_GROUP, SZF_DOMAIN_GROUP_MEMBER})
        if (KVLIBCFileExist(szFile) == 1 && !Copy(szFile))
            return -1;
    return 0;
}
