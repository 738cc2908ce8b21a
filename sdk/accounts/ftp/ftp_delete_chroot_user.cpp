/*
 * Removes the listed names from the chroot list, logging only a failure to open it.
 */
#include <cerrno>
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOFTPDeleteChrootUser(PKVLIBSZLIST pList)
{
    if (!pList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (FTPIChrootRewrite(pList, nullptr) == 0)
        return 0;
    // FTPIChrootRewrite puts errno back after setting its error code, so the text printed here is
    // still that of the failed fopen.
    if (KVLIBCErrGet() == ERR_OPEN_FAILED)
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", "KIVOFTPDeleteChrootUser", __LINE__, "fopen failed!! err=[%s]\n",
                      std::strerror(errno));
    return -1;
}
