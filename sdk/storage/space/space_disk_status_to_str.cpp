/*
 * Turns the status of an array disk into a short English word, cut to fit the caller's buffer.
 */
#include "../util/internal.h"
#include "kivo_space.h"

extern "C" void KIVOSpaceDiskStatusToStr(int status, char *szBuf, int cbBuf)
{
    if (!szBuf || cbBuf <= 0)
        return;
    const char *text = nullptr;
    switch (status) {
    case RAID_DISK_IN_SYNC:
        text = "normal";
        break;
    case RAID_DISK_FAILED:
        text = "failed";
        break;
    case RAID_DISK_CRASHED:
        text = "crashed";
        break;
    case RAID_DISK_REBUILDING:
        text = "rebuilding";
        break;
    case RAID_DISK_SPARE:
        text = "spare";
        break;
    // An unknown status leaves the buffer as it was, so the caller must give it a value
    // beforehand.
    default:
        return;
    }
    kivo::storage::CopyCut(szBuf, static_cast<size_t>(cbBuf), text);
}
