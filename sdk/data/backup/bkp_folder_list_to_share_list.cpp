/*
 * Reduces folder paths to a list of their shares without duplicates: /photo/2020 and photo/2021
 * both give photo, or @photo@ if the share is encrypted.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_string.h"
#include "kvlib_szlist.h"

extern "C" int KIVOBkpFolderListToShareList(PKVLIBSZLIST pFolders, PKVLIBSZLIST *ppShares)
{
    // *ppShares must come in as null. The list is allocated here, and after a later failure the
    // part built so far stays there for the caller.
    if (!pFolders || !ppShares || *ppShares) {
        KIVO_BKP_LOG(0, "Input bad parameter.");
        return -1;
    }
    if (!(*ppShares = KVLIBCSzListAlloc(1024))) {
        KIVO_BKP_LOG(0, "Out of memory!!");
        return -1;
    }
    for (int i = 0; i < pFolders->nItem; ++i) {
        const char *item = KVLIBCSzListGet(pFolders, i);
        if (!item)
            continue;
        std::string name(item[0] == '/' ? item + 1 : item);
        // Without a slash, find returns npos and substr keeps the whole name.
        name = name.substr(0, name.find('/'));
        const int enc = checkIsEncryptShare(name.c_str());
        if (enc < 0) {
            KIVO_BKP_LOG(0, "checkIsEncryptShare() failed.");
            return -1;
        }
        char entry[4096];
        std::snprintf(entry, sizeof entry, enc ? "@%s@" : "%s", name.c_str());
        if (KVLIBCSzListCaseFind(*ppShares, entry) < 0 && KVLIBCSzListPush(ppShares, entry) < 0)
            return -1;
    }
    return 0;
}
