/*
 * Closes the layer table and releases its lock, archiving the table first if it was open for
 * writing.
 */
#include <cstdio>
#include <fcntl.h>

#include "kivo_vspace.h"

extern "C" void KIVOVirtualSpaceLayerClose(FILE *pTable, FILE **ppLock)
{
    if (pTable) {
        // The mode is read before fclose, which gives up the descriptor.
        const int fl = ::fcntl(fileno(pTable), F_GETFL);
        std::fclose(pTable);
        // Written: the copy under /etc/space follows.
        if (fl >= 0 && ((fl & O_ACCMODE) == O_WRONLY || (fl & O_ACCMODE) == O_RDWR))
            KIVOVirtualSpaceLayerArchive();
    }
    KIVOVirtualSpaceLayerUnlock(ppLock);
}
