#include <cerrno>
#include <cstdio>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_listdb.h"

using namespace kivo::share;

extern "C" int ReservedSectionDump(FILE *fp, const void *pList, int cb)
{
    if (!fp || !pList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    SzList lines(KVLIBCListDBUnpack(pList, cb));
    if (!lines || lines.get()->nItem < 1) {
        KIVO_LOG(LOG_ERR, "errno=%d KVLIBCListDBUnpack() failed!!", KVLIBCErrGet());
        if (lines)
            KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    bool ok = std::fprintf(fp, "[%s]\n", KVLIBCSzListGet(lines.get(), 0)) >= 0;
    for (int i = 1; ok && i < lines.get()->nItem; ++i)
        ok = std::fprintf(fp, "\t%s\n", KVLIBCSzListGet(lines.get(), i)) >= 0;
    if (!ok) {
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}
