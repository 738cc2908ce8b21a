/*
 * Splits "key=value" at the first equals sign and pushes the trimmed key, then the trimmed value,
 * as two list entries. Later equals signs stay in the value, which may be empty while the key may
 * not.
 */
#include <cstring>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

extern "C" int KVLIBCStrSepPair(const char *szIn, PKVLIBSZLIST *ppList)
{
    if (!szIn || !ppList || !*ppList || !strchr(szIn, '=')) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::CPtr<char> copy(strdup(szIn));
    if (!copy) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    char *key = copy.get();
    // The check at the top found an equals sign, so this search cannot return null.
    char *value = strchr(key, '=');
    *value++ = '\0';
    if (KVLIBCStrTrimSpace(key, nullptr) == 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    KVLIBCStrTrimSpace(value, nullptr);
    if (KVLIBCSzListPush(ppList, key) < 0 || KVLIBCSzListPush(ppList, value) < 0)
        return -1;
    return 0;
}
