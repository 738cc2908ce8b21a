/*
 * Appends to the caller's list the address of each deny file line that holds a valid IP address.
 * ForEachLine splits the file and DenyAddress takes out the address field.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_net.h"
#include "kvlib_error.h"

extern "C" int ConnSecurityDenyIPEnum(PKVLIBSZLIST *ppList)
{
    if (!ppList || !*ppList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::UniqueFile in(fopen(SZF_HOSTS_DENY, "re"));
    if (!in) {
        KIVO_LOG_FORM3(LOG_ERR, "%s: %s(%d) - ", __FILE_NAME__, "ConnSecurityDenyIPEnum", __LINE__,
                       "fopen(%s) failed!! err=[%s]\n", SZF_HOSTS_DENY, std::strerror(errno));
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    bool bPushFailed = false;
    const bool ok = kivo::ftp::ForEachLine(in.get(), [&](std::string& line) {
        const std::string addr = kivo::ftp::DenyAddress(line);
        // Returning true goes on to the next line, so comments and entries that are not IP
        // addresses, such as host names, are passed over.
        if (addr.empty() || KIVONetIsIPAddr(addr.c_str()) != 1)
            return true;
        if (KVLIBCSzListPush(ppList, addr.c_str()) < 0) {
            KIVO_LOG_FORM3(LOG_ERR, "%s: %s(%d) - ", __FILE_NAME__, "ConnSecurityDenyIPEnum", __LINE__,
                           "KVLIBCSzListPush(%s) failed!! err=[%d]\n", addr.c_str(), KVLIBCErrGet());
            bPushFailed = true;
            return false;
        }
        return true;
    });
    // ForEachLine also returns false when the callback stops it; the flag keeps the error code of
    // a failed push from being replaced by a read error.
    if (!ok) {
        if (!bPushFailed)
            KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    // The count includes items the list held before the call.
    return (*ppList)->nItem;
}
