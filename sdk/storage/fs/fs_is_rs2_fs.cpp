#include <cstring>

#include "kivo_disk.h"
#include "kivo_fs.h"

extern "C" int KIVOFSIsRs2Fs(const char *szPartPath)
{
    if (!szPartPath)
        return 0;
    unsigned char sector[512];
    // Sector 128 is byte 65536, the reiserfs super block; its magic at byte 52.
    if (KIVOReadOneSectorFromDev(szPartPath, 128, sector) != 0)
        return 10;
    return std::memcmp(sector + 52, "KiVoRs2Fs", 9) == 0 ? 1 : 0;
}
