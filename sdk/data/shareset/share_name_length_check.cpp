/*
 * A tree-walk callback in the form nftw() expects, which stops the walk at the first file or
 * folder whose name is too long.
 */
#include <cstring>
#include <ftw.h>

#include "internal.h"
#include "kivo_ea.h"
#include "kivo_log.h"

namespace kivo::shareset {

// The longest name the encrypted file system takes.
constexpr size_t kEncNameMax = 143;

int ShareNameLengthCheck(const char *szPath, const struct stat *pStat, int type, struct FTW *pFtw)
{
    if (!szPath || !pStat || !pFtw)
        return FTW_CONTINUE;
    const bool dir = type == FTW_D || type == FTW_DP;
    if (!dir && type != FTW_F)
        return FTW_CONTINUE;
    // strlen counts bytes, not characters: a name of 143 bytes passes and 144 stops the walk.
    if (std::strlen(szPath + pFtw->base) <= kEncNameMax)
        return FTW_CONTINUE;
    KIVOLogSet1(1, 3, dir ? 0x11800D14u : 0x11800D15u, szPath, "", "", "");
    KVLIBC_ERR_SET(ERR_PATH_TOO_LONG);
    return FTW_STOP;
}

}  // namespace kivo::shareset
