#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "progress.h"

extern "C" int UPDTSetExtraMessage(const char *szText)
{
    if (!szText) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The key=value writer reads the old file whole: never one laid there.
    if (!updt::progress::ClaimOwnFile(SZF_UPDT_MESSAGE)) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    return KVLIBCFileSetKeyValue(SZF_UPDT_MESSAGE, SZK_UPDT_EXTRAMSG, szText, "%s=\"%s\"\n");
}
