/*
 * Tells whether an interface is set to DHCP, and gives a file without BOOTPROTO the value static.
 * The first read runs under the shared host lock; when the key is absent, that lock is released,
 * the exclusive one taken and the key read again before it is written. Errors return 0, the same
 * as "not DHCP", so a caller cannot tell them apart by the result.
 */
#include <strings.h>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/named_lock.h"
#include "kivo_net.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

namespace {

// BOOTPROTO of the file: 1 read, 0 absent, -1 the lock could not be had.
int ReadBootProto(const std::string &file, char (&value)[16])
{
    // The lock ends with this function, so the caller can take the exclusive one without waiting
    // on itself.
    kivo::NamedLock lock(kivo::net::kHostShared, kivo::net::kLockTimeoutSec);
    if (!lock)
        return -1;
    return KVLIBCFileGetKeyValue(file.c_str(), "BOOTPROTO", value, sizeof value, 0) > 0 ? 1 : 0;
}

}  // namespace

extern "C" int BlKIVOLnxIsDHCP(const char *szIfName)
{
    if (!szIfName || !*szIfName || !kivo::net::IsSafeIfName(szIfName)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    const std::string file = kivo::net::IfcfgPath(szIfName);
    char value[16] = {};
    const int r = ReadBootProto(file, value);
    if (r < 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", "BlKIVOLnxIsDHCP", __LINE__, "KVLIBCFileLock failed.");
        return 0;
    }
    if (r == 1)
        return strcasecmp(value, "dhcp") == 0 ? 1 : 0;

    KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", "BlKIVOLnxIsDHCP", __LINE__, "Get BOOTPROTO failed.(%X)", KVLIBCErrGet());
    // A writer of the file holds the host lock exclusive.
    kivo::NamedLock lock(kivo::net::kHostExclusive, kivo::net::kLockTimeoutSec);
    if (!lock) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", "BlKIVOLnxIsDHCP", __LINE__, "KVLIBCFileLock failed.");
        return 0;
    }
    // Another process may have written it while no lock was held.
    if (KVLIBCFileGetKeyValue(file.c_str(), "BOOTPROTO", value, sizeof value, 0) > 0)
        return strcasecmp(value, "dhcp") == 0 ? 1 : 0;
    // Later calls then find the key and stay on the shared path. A failed write is just logged;
    // the answer is 0 either way.
    if (KVLIBCFileSetKeyValue(file.c_str(), "BOOTPROTO", "static", "%s=%s\n") < 0)
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", "BlKIVOLnxIsDHCP", __LINE__,
                      "KVLIBCFileSetKeyValue(%s, BOOTPROTO, static) failed.(%X)", file.c_str(), KVLIBCErrGet());
    return 0;
}
