/*
 * Starts the SMB service when bStart is exactly 1 and stops it for any other value.
 */
#include "kivo_domain.h"
#include "kivo_service.h"

extern "C" int KivoWinNetwork(int bStart)
{
    const int r = KVLIBNetService(KIVO_SERVICE_SMB, bStart == 1 ? KIVO_SERVICE_START : KIVO_SERVICE_STOP, nullptr);
    return r == static_cast<int>(KIVO_SERVICE_SMB) ? 1 : -1;
}
