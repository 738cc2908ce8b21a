/*
 * Looks a share up by name and passes its path to the indexer, unless the share is both encrypted
 * and locked.
 */
#include <algorithm>
#include <string>

#include "internal.h"
#include "kivo_index.h"
#include "kivo_share.h"

extern "C" int KIVOBkpShareReindex(const char *szShare)
{
    if (!szShare) {
        KIVO_BKP_LOG(0, "Bad parameters!");
        return -1;
    }
    // "@name@" names an encrypted share.
    std::string name(szShare);
    // Drops the first and last character: "@photo@" has 7, so substr(1, 5) gives "photo". A lone
    // "@" becomes an empty name.
    if (name[0] == '@')
        name = name.size() >= 2 ? name.substr(1, name.size() - 2) : std::string();
    name.resize(std::min<size_t>(name.size(), 491));
    PKIVOSHARE share = nullptr;
    if (KIVOShareGet(name.c_str(), &share) != 0)
        return -1;
    const unsigned int locked = KIVO_SHARE_STATUS_LOCKED | KIVO_SHARE_STATUS_ENCRYPTED;
    // Both bits must be set to skip, so an encrypted share that is unlocked is still indexed.
    if ((share->statusFlags & locked) != locked) {
        KIVOIndexAdd(share->szPath, 3);
        KIVOIndexFindexAdd(share->szPath, nullptr, KIVO_FINDEX_REBUILD);
    }
    KIVOShareFree(share);
    return 0;
}
