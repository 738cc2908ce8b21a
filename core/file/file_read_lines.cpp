#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileReadLines(const char *szFile, PKVLIBSZLIST *ppList)
{
    if (!szFile || !ppList || !*ppList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::UniqueFile in = OpenForRead(szFile);
    if (!in)
        return -1;
    // Pieces of at most 1023 bytes: a longer line gives several items.
    char buf[1024];
    while (fgets(buf, sizeof buf, in.get()))
        if (KVLIBCSzListPush(ppList, buf) < 0)
            return -1;
    if (ferror(in.get())) {
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    return 0;
}
