/*
 * Fills the parts of a KIVOSFTPCONF that flags ask for: the settings, many of them shared with
 * FTP, and the chroot user list. The struct must be initialised beforehand, because the pointers
 * it holds are freed when replaced. A settings failure empties the struct and returns -1, while a
 * failure to get the user list is only logged and still returns 0.
 */
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOSFTPConfigGet(int flags, PKIVOSFTPCONF pConf)
{
    if (!pConf) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (flags & KIVO_SFTP_CONF_SETTINGS) {
        KIVOFTPCONF ftp;
        if (KIVOFTPConfigGet(&ftp) != 0) {
            KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to get ftp config.");
            KIVOSFTPConfigFree(pConf);
            return -1;
        }
        char port[16];
        if (!kivo::ftp::SettingGet("sftpPort", port, sizeof port)) {
            KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to get sftpPort of kivoinfo.conf.");
            KIVOSFTPConfigFree(pConf);
            return -1;
        }
        pConf->bEnabled = kivo::ftp::SettingIsYes("runsftp") ? 1 : 0;
        pConf->bUserChroot = ftp.bUserChroot;
        pConf->bAnonymousLogin = ftp.bAnonymousLogin;
        pConf->bAnonymousChroot = ftp.bAnonymousChroot;
        pConf->bXferLog = ftp.bXferLog;
        // A missing, non-numeric, zero or negative port becomes 22.
        pConf->port = std::atoi(port) > 0 ? std::atoi(port) : 22;
        std::free(pConf->szAnonymousRoot);
        // An empty root is kept as null; otherwise the copy belongs to the struct until
        // KIVOSFTPConfigFree.
        pConf->szAnonymousRoot = *ftp.szAnonymousRoot ? strdup(ftp.szAnonymousRoot) : nullptr;
    }
    if (flags & KIVO_SFTP_CONF_CHROOT) {
        PKVLIBSZLIST list = KVLIBCSzListAlloc(1024);
        if (!list) {
            KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to malloc for list.");
        } else if (KIVOFTPEnumChrootUser(&list) < 0) {
            KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to get chroot user list.");
            KVLIBCSzListFree(list);
        } else {
            // The old list is freed only once the new one is complete, so a failure above leaves
            // it in place.
            KVLIBCSzListFree(pConf->pChrootUsers);
            pConf->pChrootUsers = list;
        }
    }
    return 0;
}
