/*
 * Turns the packed line list of a reserved section back into smb.conf text: item 0 becomes the
 * bracketed header, the others tab-indented lines. ReservedSectionDump writes to the stream only
 * after AppendReservedSection has built the whole text.
 */
#include <cstdio>
#include <string>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_listdb.h"

using namespace kivo::share;

namespace kivo::share {

bool AppendReservedSection(std::string &out, const void *pList, int cb)
{
    SzList lines(KVLIBCListDBUnpack(pList, cb));
    if (!lines || lines.get()->nItem < 1) {
        KIVO_LOG(LOG_ERR, "errno=%d KVLIBCListDBUnpack() failed!!", KVLIBCErrGet());
        // A list that unpacked but is empty has no header item, so the format error is set here;
        // when unpacking itself failed, the error state is left alone.
        if (lines)
            KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return false;
    }
    out.append("[").append(KVLIBCSzListGet(lines.get(), 0)).append("]\n");
    for (int i = 1; i < lines.get()->nItem; ++i)
        out.append("\t").append(KVLIBCSzListGet(lines.get(), i)).append("\n");
    return true;
}

}  // namespace kivo::share

extern "C" int ReservedSectionDump(FILE *fp, const void *pList, int cb)
{
    if (!fp || !pList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return NoThrow([&] {
        std::string out;
        if (!AppendReservedSection(out, pList, cb))
            return -1;
        return WriteText(fp, out) ? 0 : -1;
    });
}
