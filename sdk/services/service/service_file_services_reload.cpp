/*
 * Reloads the file sharing daemons in one KVLIBNetService call, without plugin events.
 */
#include "kivo_service.h"

extern "C" int KIVOServiceFileServicesReload(void)
{
    return KVLIBNetService(KIVO_SERVICE_AFP | KIVO_SERVICE_SMB | KIVO_SERVICE_FTP |
                               KIVO_SERVICE_NFS | KIVO_SERVICE_SFTP,
                           KIVO_SERVICE_RELOAD, nullptr);
}
