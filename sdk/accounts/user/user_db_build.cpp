/*
 * Fills every cache file of an open handle from the account sources, as root. Local accounts must
 * build, or the whole call fails; domain and LDAP users are extras whose failure is only logged
 * and reported. The sync times are recorded last, so a build that stops early does not mark its
 * files as current.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"

namespace {

// Records the failure in the system event log; the local accounts still build.
void ReportListFailure()
{
    KVLIBCExec(SZF_KIVOLOGSET1, "sys", "err", "0x1180050A", nullptr);
}

}  // namespace

extern "C" int KIVOUserDBBuild(PKIVOUSERDB pDb)
{
    if (!pDb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::user::RootEuid root;
    // Taken before the first source is read: a file replaced while the build runs then differs
    // from its stamp, and UserDbConfSyncTimeSet can tell.
    const kivo::user::SourceStamps read = kivo::user::StampSources();
    if (UserDBPasswdBuild(pDb->pPWDName, pDb->pPWDUID) != 0) {
        KIVO_LOG(LOG_ERR, "UserDBPasswdBuild() failed! kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    if (UserDBNextUidBuild(pDb->pPWDUID, SZF_KIVOUSER) != 0) {
        KIVO_LOG(LOG_ERR, "UserDBNextUidBuild() failed! kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    // Domain and LDAP names go into the same name file as the local ones, so they follow the
    // passwd build.
    if (UserDBDomainBuild(pDb->pPWDName) != 0) {
        KIVO_LOG(LOG_ERR, "UserDBDomainBuild() failed! kivoerr=0x%04X", KVLIBCErrGet());
        ReportListFailure();
    }
    if (UserDBLDAPBuild(pDb->pPWDName) != 0) {
        KIVO_LOG(LOG_ERR, "UserDBLDAPBuild() failed! KivoErr=[0x%04X %s:%d]", KIVO_ERR_STATE_ARGS);
        ReportListFailure();
    }
    const struct {
        PKVLIBBDB pDb;
        const char *szPath;
    } lines[] = {{pDb->pPWDShadow, SZF_SHADOW}, {pDb->pPWDKivoser, SZF_KIVOUSER}, {pDb->pPWDSMB, SZF_SMBPASSWD}};
    for (const auto &l : lines) {
        if (UserDBGetLineBuild(l.pDb, l.szPath, ":") != 0) {
            KIVO_LOG(LOG_ERR, "UserDBGetLineBuild() failed! kivoerr=0x%04X", KVLIBCErrGet());
            return -1;
        }
    }
    if (UserDBAppPrivBuild(pDb->pPWDAppPriv) != 0) {
        KIVO_LOG(LOG_ERR, "UserDBAppPrivBuild() failed! kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    if (UserDbConfSyncTimeSet(pDb, &read) != 0) {
        KIVO_LOG(LOG_ERR, "UserDbConfSyncTimeSet() failed! kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    return 0;
}
