/*
 * Rewrites the [global] section of smb.conf for joining a domain or for the plain workgroup case.
 * ErrWINISmbConfModify1 takes the SMB lock, asks for the present join state, reads the section
 * into a hash and lets Apply edit it in memory. The section goes back to the file in one call at
 * the end, so a failure before that leaves smb.conf as it was.
 */
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_domain.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"

namespace {

using Hash = kivo::BlockOwner<KVLIBSZHASH, KVLIBCSzHashFree>;

// Turns a failed insert into false with the out-of-memory error set, so callers can chain calls
// with || and simply return.
bool Set(Hash& h, const char *szKey, const char *szValue)
{
    if (KVLIBCSzHashSetValue(h.addr(), szKey, szValue) < 0) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return false;
    }
    return true;
}

// The [global] keys of the table, applied to the section read. false when a
// value cannot be had (nothing is then written).
bool Apply(Hash& h, const KIVOWINJOININFO *ctx, bool bAds, bool bSign, bool bInDomain)
{
    const bool bDC = ctx->szDCAddress[0] != '\0';
    std::string workgroup;
    if (ctx->iJoinType == 0) {
        const char *szSecurity = KVLIBCSzHashGetValue(h.get(), "security");
        // Worked out before "security" is overwritten below, since the old value decides whether
        // the realm has to be reset.
        const bool bFromAds = szSecurity && std::strcmp(szSecurity, "ads") == 0;
        if (bInDomain) {
            if (!Set(h, "security", "user") || (bFromAds && !Set(h, "realm", "*")))
                return false;
            // The old server goes first and the caller's address, if there is one, is set
            // afterwards; in the other order the new address would be lost.
            KVLIBCSzHashRemoveKey(h.get(), "password server");
        }
        if (bDC && !Set(h, "password server", ctx->szDCAddress))
            return false;
        KVLIBCSzHashRemoveKey(h.get(), "client ldap sasl wrapping");
        workgroup = ctx->szNetBIOSName[0] ? ctx->szNetBIOSName : ctx->szName;
    } else {
        // A join without ADS stores "*" as the realm, which replaces a realm left by an earlier
        // ADS join.
        if (!Set(h, "security", bAds ? "ads" : "domain") || !Set(h, "realm", bAds ? ctx->szRealm : "*"))
            return false;
        if (bDC && !Set(h, "password server", ctx->szDCAddress))
            return false;
        if (bSign) {
            if (!Set(h, "client ldap sasl wrapping", "sign"))
                return false;
        } else {
            KVLIBCSzHashRemoveKey(h.get(), "client ldap sasl wrapping");
        }
        // The NetBIOS name wins. Without it an ADS join takes the name from the workgroup file,
        // which must have been written by then, as WINIWorkgroup does; other joins use szName.
        if (ctx->szNetBIOSName[0]) {
            workgroup = ctx->szNetBIOSName;
        } else if (bAds) {
            char szStored[64];
            if (WINIReadADSWorkgroup(szStored, sizeof szStored) != 0)
                return false;
            workgroup = szStored;
        } else {
            workgroup = ctx->szName;
        }
    }
    // A workgroup read back from the private file passes the same check as the record.
    if (!kivo::domain::IsSafeName(workgroup.c_str())) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return false;
    }
    // Logged after the name check, so a refused workgroup text does not reach the log here.
    KIVO_LOG_FORM(LOG_INFO, "%s(%d) ", __FILE_NAME__, __LINE__, "set hash workgroup to %s", workgroup.c_str());
    return Set(h, "workgroup", workgroup.c_str());
}

}  // namespace

extern "C" int ErrWINISmbConfModify1(KIVOWINJOININFO *ctx, int bAds, int bSign)
{
    if (!ctx || !ctx->szName || !kivo::domain::JoinTextsSafe(ctx)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The exclusive lock covers the whole read, edit and write. Taking it later would let another
    // holder change the section between the read and the write, and that change would be
    // overwritten.
    if (KVLIBCFileLock(KVLIB_LOCK_SMB | KVLIB_LOCK_EX, 10) != 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "lock file failed\n");
        return -1;
    }
    // Releases the lock on each return below, the error paths included.
    kivo::ScopeExit unlock([] { KVLIBCFileUnlock(KVLIB_LOCK_SMB); });
    char szName[256];
    int bInDomain = 0;
    // The join state has to be known before Apply, which drops the old domain settings only when
    // the device is in a domain.
    if (WINIQuery1(szName, sizeof szName, &bInDomain, nullptr) != 0)
        return -1;
    Hash h(KVLIBCSzHashAlloc(1024));
    if (!h) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (KVLIBCFileGetSection(SZF_SMB_CONF, "global", h.addr()) < 0) {
        KIVO_LOG_BARE(LOG_ERR, "(%d) KVLIBCFileGetSection failed [%X]!!", __LINE__, KVLIBCErrGet());
        return -1;
    }
    if (KIVOWinTrimMarkElements(h.get()) < 0)
        return -1;
    if (!Apply(h, ctx, bAds != 0, bSign != 0, bInDomain != 0))
        return -1;
    // The result has three cases: negative is a failure, 0 means the section was not found, and a
    // positive value means it was written.
    const int r = KVLIBCFileSetSection(SZF_SMB_CONF, "global", nullptr, h.get(), "\t%s=%s\n");
    if (r < 0) {
        KIVO_LOG_BARE(LOG_ERR, "(%d) KVLIBCFileSetSection failed [%X]!!", __LINE__, KVLIBCErrGet());
        return -1;
    }
    if (r == 0) {
        // Nothing was written: the join must not go on as if it had been.
        KIVO_LOG_BARE(LOG_ERR, "(%d) KVLIBCFileSetSection error [no glbal section]!!", __LINE__);
        KVLIBC_ERR_SET(ERR_SECTION_NOT_FOUND);
        return -1;
    }
    return 0;
}
