/*
 * Adds names to the chroot list; those already there leave pList.
 */
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOFTPAddChrootUser(PKVLIBSZLIST pList)
{
    if (!pList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return FTPIChrootRewrite(nullptr, &pList);
}
