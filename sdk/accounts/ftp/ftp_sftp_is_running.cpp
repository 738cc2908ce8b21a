/*
 * Returns 1 when SFTP is enabled and its daemon is alive, else 0, also when the settings cannot be
 * read.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_exec.h"

extern "C" int KIVOFTPSftpIsRunning(void)
{
    KIVOSFTPCONF conf{};
    if (KIVOSFTPConfigGet(KIVO_SFTP_CONF_SETTINGS, &conf) != 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s (%d) ", __FILE_NAME__, __LINE__, "Failed to get SFTP original config.");
        return 0;
    }
    // On port 22 the process to look for is sshd.
    const int running = conf.bEnabled ? KVLIBCIsProcAlive(conf.port == 22 ? "sshd" : "sftpd") == 1 : 0;
    KIVOSFTPConfigFree(&conf);
    return running;
}
