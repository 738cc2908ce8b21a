/*
 * Looks up one share by an attribute instead of its name, with attrType saying which attribute the
 * text is. The cache is opened through LockedShareDb for the call.
 */
#include "internal.h"

using namespace kivo::share;

extern "C" int KIVOShareGetByAttrStr(const char *szShareAttr, int attrType, PKIVOSHARE *ppShare)
{
    if (!szShareAttr) {
        KVLIBCErrInvalidArgument("((void *)0) != szShareAttr", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (!ppShare) {
        KVLIBCErrInvalidArgument("NULL != ppShare", __FILE_NAME__, __LINE__);
        return -1;
    }
    LockedShareDb db;
    if (!db)
        return -1;
    return KIVOShareDBGetByAttrStr(db.get(), szShareAttr, attrType, ppShare);
}
