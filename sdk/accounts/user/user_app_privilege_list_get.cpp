/*
 * Turns a privilege bit mask into a list of application ids: 0x5 gives the FTP and audio ids, and
 * 0 an empty list. Bits outside the table are ignored, and a failed push frees the list and
 * returns null.
 */
#include "internal.h"

extern "C" PKVLIBSZLIST KIVOUserAppPrivilegeListGet(unsigned int bits)
{
    static const struct {
        unsigned bit;
        const char *id;
    } table[] = {{0x1, SZ_APP_FTP},
                 {0x4, SZ_APP_AUDIO},
                 {0x8, SZ_APP_DOWNLOAD},
                 {0x10, SZ_APP_SURVEILLANCE},
                 {0x20, SZ_APP_WEBDAV}};
    PKVLIBSZLIST pList = KVLIBCSzListAlloc(512);
    if (!pList)
        return nullptr;
    for (const auto &t : table) {
        if ((bits & t.bit) && KVLIBCSzListPush(&pList, t.id) < 0) {
            KVLIBCSzListFree(pList);
            return nullptr;
        }
    }
    return pList;
}
