#include "kivo_autoblock.h"
#include "kivo_service.h"

// The FTP daemon reads the thresholds and the list when it reloads.
extern "C" int AutoBlockIReloadFtp(void)
{
    return KVLIBNetService(KIVO_SERVICE_FTP, 4, nullptr);
}
