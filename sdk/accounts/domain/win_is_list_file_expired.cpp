/*
 * Reports 1 for a list file that is missing, unlinked or older than KIVO_DOMAIN_LIST_LIFETIME,
 * else 0.
 */
#include <ctime>
#include <sys/stat.h>

#include "kivo_domain.h"

extern "C" int KIVOWinIsListFileExpired(const char *szPath)
{
    struct stat st;
    if (!szPath || stat(szPath, &st) != 0 || st.st_nlink == 0)
        return 1;
    return time(nullptr) - st.st_mtime <= KIVO_DOMAIN_LIST_LIFETIME ? 0 : 1;
}
