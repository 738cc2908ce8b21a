/*
 * Clears the update log once it exceeds 10000 bytes, claiming the path first so that the size
 * measured is that of the user's own file.
 */
#include <sys/stat.h>

#include "kvlib_error.h"
#include "internal.h"
#include "progress.h"

extern "C" void UPDTTruncateUpdateLog(void)
{
    struct stat st;
    if (updt::progress::ClaimOwnFile(SZF_UPDT_LOG) && lstat(SZF_UPDT_LOG, &st) == 0 &&
        st.st_size > UPDT_LOG_MAX_SIZE)
        KVLIBCErrLogClear(SZF_UPDT_LOG);
}
