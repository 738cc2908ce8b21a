/*
 * Stamps the three cache files with the times of the text files behind them. The gid and name
 * caches take the group file's time, and the description cache takes that of its own file. Both
 * times are read before the first stamp, so a failed stat leaves the cache as it was.
 */
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace {

// The file's time from its open stream, else from its path; a missing
// "/etc/group_desc" reads 0.
bool TimeOf(const char* szPath, FILE* fp, time_t* pTime)
{
    struct stat st;
    if (fp && fstat(fileno(fp), &st) == 0) {
        *pTime = st.st_mtime;
        return true;
    }
    // The path is used only when no stream was given. A stream whose fstat fails is an error,
    // since the path could by then name another file.
    if (!fp && kivo::group::SourceTime(szPath, pTime))
        return true;
    KIVO_LOG(LOG_ERR, "stat [%s] failed!! errno=%d/%m", szPath, errno);
    return false;
}

}  // namespace

int GroupDbConfSyncTimeSet(PKIVOGROUPDB pDb, FILE* fpGroup, FILE* fpDesc)
{
    if (!pDb || !pDb->pGRPName || !pDb->pGRPGID || !pDb->pGRPDesc) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    time_t tGroup = 0, tDesc = 0;
    if (!TimeOf(SZF_GROUP, fpGroup, &tGroup) || !TimeOf(SZF_GROUP_DESC, fpDesc, &tDesc))
        return -1;
    const struct {
        PKVLIBBDB pDb;
        time_t t;
    } sets[] = {{pDb->pGRPGID, tGroup}, {pDb->pGRPName, tGroup}, {pDb->pGRPDesc, tDesc}};
    for (const auto& s : sets) {
        if (KVLIBCBdbConfSyncTimeSet(s.pDb, s.t) != 0) {
            KIVO_LOG(LOG_ERR, "KVLIBCBdbConfSyncTimeSet() failed!! kivoerr=0x%04X", KVLIBCErrGet());
            return -1;
        }
    }
    return 0;
}
