/*
 * Removes the access rules of one target by listing the sections of the ACL file and reading the
 * tid out of each name. Listing and removal happen under one hold of the ACL lock, so SectionWrite
 * cannot add a rule in between.
 */
#include <charconv>
#include <string>
#include <string_view>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

using namespace kivo::iscsi;

namespace {

// "iSCSI_ACL_T%d_%s": the tid as a number, so that 1 is not 12.
bool AclTid(std::string_view name, unsigned int *pTid)
{
    constexpr std::string_view prefix = "iSCSI_ACL_T";
    if (!name.starts_with(prefix))
        return false;
    name.remove_prefix(prefix.size());
    const char *end = name.data() + name.size();
    // Signs and blanks are not accepted, and a number too large sets ec. For "12_iqn.a" the tid is
    // 12 and p stops at the underscore.
    auto [p, ec] = std::from_chars(name.data(), end, *pTid);
    if (ec != std::errc() || p == name.data() || p == end || *p != '_')
        return false;
    // The length range ValidInitiator lets through; "12_iqn.a" leaves 5 bytes.
    const size_t initiator = static_cast<size_t>(end - p - 1);
    return initiator > 0 && initiator <= 255;
}

}  // namespace

extern "C" int KIVOISCSIConfTargetAclsRemove(unsigned int tid)
{
    if (tid < 1 || tid > KIVO_ISCSI_TID_MAX) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    try {
        FileLock lock(kAcls);
        if (!lock.held())
            return -1;
        kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree> names;
        if (KIVOISCSIISectionEnum(kAcls.Path().c_str(), names.addr()) < 0) {
            KIVO_LOG(LOG_ERR, "Failed to enum acls' sections, errno=0X%X", KVLIBCErrGet());
            return -1;
        }
        // A section of another form is logged and passed over: stopping there
        // would leave this target's later rules to the next target of the tid.
        int r = 0;
        // The list stays null when the file does not exist, and then there is nothing to remove.
        for (int i = 0; names && i < names.get()->nItem; ++i) {
            const char *name = KVLIBSZLIST_ITEM(names.get(), i);
            unsigned int t = 0;
            if (!AclTid(name, &t)) {
                KIVO_LOG(LOG_ERR, "Failed to get tid and InitiatorIQN form %s", name);
                KVLIBC_ERR_SET(ERR_BAD_FORMAT);
                r = -1;
                continue;
            }
            // The lock is already held here, hence the locked form. A failed removal makes the
            // result -1 but does not keep the remaining rules from being tried.
            if (t == tid && SectionRemoveLocked(kAcls, name) != 0)
                r = -1;
        }
        return r;
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}
