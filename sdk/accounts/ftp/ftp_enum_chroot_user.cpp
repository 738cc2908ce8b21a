/*
 * Appends the names in the chroot file to the caller's list and returns the list's count. Local
 * names go straight into that list, while domain names are gathered apart and merged in at the
 * end, and only when enableduserhome is "yes". Both lists are in sorted mode during the pushes and
 * are set back to unsorted before the merge or on an early return.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/account_change.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

extern "C" int KIVOFTPEnumChrootUser(PKVLIBSZLIST *ppList)
{
    if (!ppList || !*ppList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree> domain(KVLIBCSzListAlloc(1024));
    if (!domain) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Sorted as they are pushed; handed back unsorted, the order kept.
    KVLIBCSzListSort(*ppList, KVLIBSZLIST_SORT_CASE);
    KVLIBCSzListSort(domain.get(), KVLIBSZLIST_SORT_CASE);
    // Covers the early returns below. The lists are captured by reference, so the reset reaches
    // whatever list the pointers hold by then.
    kivo::ScopeExit unsorted([&] {
        KVLIBCSzListSort(*ppList, KVLIBSZLIST_UNSORTED);
        KVLIBCSzListSort(domain.get(), KVLIBSZLIST_UNSORTED);
    });
    const bool bHomes = kivo::ftp::SettingIsYes("enableduserhome");
    kivo::UniqueFile in(fopen(kivo::accounts::ReadPath(SZF_FTP_CHROOT).c_str(), "re"));
    if (!in) {
        // A missing chroot file means that no user is listed, which is no error.
        if (errno == ENOENT)
            return 0;
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", "KIVOFTPEnumChrootUser", __LINE__, "fopen failed!! err=[%s]\n",
                      std::strerror(errno));
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    bool bPushFailed = false;
    const bool ok = kivo::ftp::ForEachLine(in.get(), [&](std::string& line) {
        if (!kivo::ftp::NamesUser(line))
            return true;
        // A backslash marks a domain name: "DOM\alice" goes to the domain list, "alice" to the
        // caller's.
        const bool bDomain = line.find('\\') != std::string::npos;
        if (bDomain && !bHomes)
            return true;
        if (KVLIBCSzListPush(bDomain ? domain.addr() : ppList, line.c_str()) < 0) {
            KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", "KIVOFTPEnumChrootUser", __LINE__, "KVLIBCSzListPush failed!! err=[%d]",
                          KVLIBCErrGet());
            bPushFailed = true;
            return false;
        }
        return true;
    });
    if (!ok) {
        if (!bPushFailed)
            KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    // The merge needs both lists unsorted already, so the reset is done by hand here and the guard
    // is called off to keep it from running twice.
    unsorted.dismiss();
    KVLIBCSzListSort(*ppList, KVLIBSZLIST_UNSORTED);
    KVLIBCSzListSort(domain.get(), KVLIBSZLIST_UNSORTED);
    if (bHomes && domain.get()->nItem > 0 && !KVLIBCSzListOr(ppList, domain.get(), 0))
        return -1;
    return (*ppList)->nItem;
}
