/*
 * Applies renames to a comma-separated name list. The result tells who owns the output: 0 means no
 * name changed and *ppOut is szList itself, 1 means *ppOut is a new block the caller must free,
 * and -1 is a failure. A caller must therefore not free the output on 0.
 */
#include <cstring>
#include <string>

#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_user_set.h"
#include "kvlib_error.h"
#include "kvlib_string.h"
#include "kvlib_szlist.h"
#include "kvlib_unicode.h"

extern "C" int KIVOUserModifyListConfig(char *szList, char **ppOut, size_t *pcb, PKVLIBSZHASH pChangeHash)
{
    if (!szList || !ppOut || !pcb || !pChangeHash) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    auto unchanged = [&] {
        *ppOut = szList;
        *pcb = std::strlen(szList) + 1;
        return 0;
    };
    if (!*szList)
        return unchanged();
    kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree> items(KVLIBCSzListAlloc(1024));
    if (!items) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (KVLIBCStrSep(szList, ",", items.addr()) < 0) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    const int n = items.get()->nItem;
    std::string joined;
    bool bChanged = false;
    for (int i = 0; i < n; ++i) {
        const char *entry = KVLIBCSzListGet(items.get(), i);
        char upper[493];
        const int cch = KVLIBCUnicodeUTF8StrUpper(entry, upper, sizeof upper);
        if (cch < 0 || cch >= static_cast<int>(sizeof upper)) {
            KIVO_LOG(LOG_ERR, "KVLIBCUnicodeUTF8StrUpper failed [%s]", entry);
            // A name that does not fit sets the error here; a failed conversion keeps its own
            // error if it left one.
            if (cch >= 0 || KVLIBCErrGet() == 0)
                KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        const char *renamed = *entry ? KVLIBCSzHashGetValue(pChangeHash, upper) : nullptr;
        if (renamed) {
            entry = renamed;
            bChanged = true;
        }
        // Empty entries go only when something was renamed: "alice,,bob" with ALICE mapped to al
        // gives "al,bob", but without a match it comes back with both commas.
        if (!*entry)
            continue;
        if (!joined.empty())
            joined += ',';
        joined += entry;
    }
    if (!bChanged)
        return unchanged();
    *ppOut = nullptr;
    *pcb = 0;
    // Both outputs were just reset, so this makes a new block instead of resizing whatever the
    // caller's pointer held.
    if (KVLIBCCheckAndRealloc(reinterpret_cast<void **>(ppOut), pcb, joined.size() + 1) != 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCCheckAndRealloc() failed. kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    std::memcpy(*ppOut, joined.c_str(), joined.size() + 1);
    return 1;
}
