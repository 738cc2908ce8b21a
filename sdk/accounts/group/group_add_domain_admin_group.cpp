/*
 * Sets "admin users" in the global section of the Samba configuration. The whole section is read
 * into a hash, the one key is changed and the section is written back. In the security modes "ads"
 * and "domain" the value is the default admin group of the domain, which is looked up by
 * workgroup; in other modes the key is written with the buffer's initial content.
 */
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_domain.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

extern "C" int KIVOGroupAddDomainAdminGroup(void)
{
    kivo::BlockOwner<KVLIBSZHASH, KVLIBCSzHashFree> global(KVLIBCSzHashAlloc(1024));
    if (!global)
        return -1;
    // A result of 0 is refused as well, since the steps below need the section's keys.
    if (KVLIBCFileGetSection(SZF_SMB_CONF, "global", global.addr()) <= 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCFileGetSection(%s, %s) fail (%m)[0x%04X %s:%d]", SZF_SMB_CONF, "global",
                 KIVO_ERR_STATE_ARGS);
        return -1;
    }
    const char* security = KVLIBCSzHashGetValue(global.get(), "security");
    if (!security) {
        KIVO_LOG(LOG_ERR, "KVLIBCSzHashGetValue(security) fail[0x%04X %s:%d]", KIVO_ERR_STATE_ARGS);
        return -1;
    }
    char value[1030] = "";
    if (std::strcmp(security, "ads") == 0 || std::strcmp(security, "domain") == 0) {
        const char* workgroup = KVLIBCSzHashGetValue(global.get(), "workgroup");
        if (!workgroup) {
            KIVO_LOG(LOG_ERR, "KVLIBCSzHashGetValue(workgroup) fail[0x%04X %s:%d]", KIVO_ERR_STATE_ARGS);
            return -1;
        }
        // A failed lookup returns before anything is written, so the file keeps its earlier "admin
        // users" line.
        if (KIVOGroupGetDefaultDomainAdminGroup(workgroup, value, sizeof value) != 0) {
            KIVO_LOG(LOG_ERR, "KIVOGroupGetDefaultDomainAdminGroup fail[0x%04X %s:%d]", KIVO_ERR_STATE_ARGS);
            return -1;
        }
    }
    // The writer refuses a line break, so a domain name cannot add lines.
    if (KVLIBCSzHashSetValue(global.addr(), "admin users", value) < 0 ||
        KVLIBCFileSetSection(SZF_SMB_CONF, "global", "global", global.get(), "\t%s=%s\n") != 1) {
        KIVO_LOG(LOG_ERR, "Fail to KVLIBCFileSetSection(%s, %s) for adding 'admin users'[0x%04X %s:%d]", SZF_SMB_CONF,
                 "global", KIVO_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}
