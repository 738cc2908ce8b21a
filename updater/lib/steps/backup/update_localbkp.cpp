// The old single USB backup becomes the local backup set "MyBackupSet".
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "kivo_backup.h"
#include "kivo_cxx/raii.h"
#include "kivo_schedule.h"
#include "kivo_share.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "kvlib_szlist.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

namespace {

using ListOwner = kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree>;

constexpr const char* kSetName = "MyBackupSet";
constexpr const char* kOldCmd = "/usr/kivo/bin/kivousbbkp";

// A key of the settings into buf: false on a read error (logged as the
// step's other reads are); an absent key reads as "".
bool ReadKey(const char* szFile, const char* szKey, char* buf, int cb)
{
    if (KVLIBCFileGetKeyValue(szFile, szKey, buf, cb, 0) >= 0)
        return true;
    UPDT_STEP_LOG(LOG_ERR, "KVLIBCFileGetKeyValue() failed!! szFile=[%s], szKey=[%s], kivoerr=[0x%04X]", szFile,
                  szKey, KVLIBCErrGet());
    return false;
}

// Every local share, joined with ",".
std::string LocalShares()
{
    ListOwner list(KVLIBCSzListAlloc(512));
    if (!list) {
        UPDT_STEP_LOG(LOG_ERR, "Out of memory!! size=[512]");
        return {};
    }
    if (KIVOShareEnum(list.addr(), KIVO_SHARE_ENUM_LOCAL) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Fail to enum local shares!! kivoerr=[0x%04X]", KVLIBCErrGet());
        return {};
    }
    std::string joined;
    for (int i = 0; i < list.get()->nItem; ++i) {
        if (!joined.empty())
            joined += ',';
        joined += KVLIBCSzListGet(list.get(), i);
    }
    return joined;
}

// "YYYY/MM/DD hh:mm" of an id that begins with its time; "" when it does
// not begin with six numbers in range. %4d reads no year past 9999; saying
// so bounds the text for the compiler too.
std::string LastBackupTime(const char* szId)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char dash = 0;
    if (std::sscanf(szId, "%4d%2d%2d%2d%2d%2d%c", &y, &mo, &d, &h, &mi, &s, &dash) != 7 || dash != '-' ||
        y < 0 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60)
        return {};
    char sz[17];
    std::snprintf(sz, sizeof(sz), "%04d/%02d/%02d %02d:%02d", y, mo, d, h, mi);
    return sz;
}

void MoveSchedule()
{
    KIVOSCHEDULE sched = {};
    const int got = KIVOScheduleGet(kOldCmd, &sched);
    if (got < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to get backup schedule. szCmd=[%s] errno=[0x%04X]", kOldCmd, KVLIBCErrGet());
        return;
    }
    if (got == 0)
        return;
    std::snprintf(sched.szCommand, sizeof(sched.szCommand), "%s -a \"%s\"", "/usr/kivo/bin/kivolocalbkp", kSetName);
    if (KIVOScheduleSet(&sched, 0) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "KIVOScheduleSet() failed!! szCmd=[%s], errno=[0x%04X]", sched.szCommand,
                      KVLIBCErrGet());
        // The old entry stays rather than leave the backup without a schedule.
        return;
    }
    if (KIVOScheduleRemove(kOldCmd) != 0)
        UPDT_STEP_LOG(LOG_ERR, "KIVOScheduleRemove() failed!! szCmd=[%s], kivoerr=[0x%04X]", kOldCmd,
                      KVLIBCErrGet());
}

}  // namespace

extern "C" int UpdateLocalbkp(void)
{
    // A local backup configuration already there (also the one an earlier
    // walk made): nothing to carry over.
    if (::access(SZF_LOCALBKP_CONF, F_OK) == 0)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);

    char szMax[32] = {};
    if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO_DEFAULTS, "maxshares", szMax, sizeof(szMax), 0) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "KVLIBCFileGetKeyValue() failed!! szFile=[%s], szKey=[%s], kivoerr=[0x%04X]",
                      KVLIB_SZF_KIVOINFO_DEFAULTS, "maxshares", KVLIBCErrGet());
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    const long maxShares = std::strtol(szMax, nullptr, 10);
    // No room for a single share name: the list could not be read.
    if (maxShares <= 0 || maxShares > 65536) {
        UPDT_STEP_LOG(LOG_ERR, "out of memory!! size=[%ld]", maxShares * 493);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    std::vector<char> shares(static_cast<size_t>(maxShares) * 493, '\0');
    if (!ReadKey(KVLIB_SZF_KIVOINFO, "usbbkpshares", shares.data(), static_cast<int>(shares.size())))
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    std::string shareList = shares.data();
    if (shareList.empty())
        shareList = LocalShares();

    char szFolders[4095] = {};
    if (!shareList.empty() && UPDTShareToFolderList(shareList.c_str(), szFolders, sizeof(szFolders)) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Fail to convert bkp_shares to bkp_folders!! kivoerr=[0x%04X]", KVLIBCErrGet());
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    char szId[28] = {}, szResult[64] = {};
    if (!ReadKey(KVLIB_SZF_KIVOINFO, "usbbkpid", szId, sizeof(szId)) ||
        !ReadKey(KVLIB_SZF_KIVOINFO, "usbbkpresult", szResult, sizeof(szResult)))
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    std::string lastTime = LastBackupTime(szId);

    KIVOLOCALBKPCONF set = {};
    std::string section = kSetName, destShare = "usbbackup";
    set.destType = KIVO_BKP_DEST_USBBKP;
    set.szSection = section.data();
    set.szDestId = szId;
    set.szDestShare = destShare.data();
    set.szFolders = szFolders;
    set.szLastBkpTime = lastTime.data();
    set.szLastBkpResult = szResult;
    if (KIVOLocalBkpConfSetOne(nullptr, &set) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "KIVOLocalBkpConfSetOne() failed!! kivoerr=[0x%04X]", KVLIBCErrGet());
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    for (const char* szKey : {"usbbkpshares", "usbbkpid", "usbbkpresult"}) {
        if (UPDTInfoRemoveKey(szKey) != 0)
            UPDT_STEP_LOG(LOG_ERR, "File to remove the line [%s]!! szFile=[%s],  kivoerr=[0x%04X]", szKey,
                          KVLIB_SZF_KIVOINFO, KVLIBCErrGet());
    }
    MoveSchedule();
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
}
