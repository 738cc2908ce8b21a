// Each target of the old one-file iSCSI configuration becomes a target, a LUN,
// a default access-list entry and a mapping in the files of newer firmware.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_cxx/raii.h"
#include "kivo_iscsi.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

namespace {

constexpr const char* kOldConf = "/etc/iscsitrg.conf";
constexpr const char* kOldConfBak = "/etc/iscsitrg.conf.bak";

using SzList = kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree>;
using SzHash = kivo::BlockOwner<KVLIBSZHASH, KVLIBCSzHashFree>;

constexpr const char* kRequired[] = {"tid",       "name",     "enabled",         "rootpath",        "bytes",
                                     "authen",    "username", "password",        "mutual",          "mutual_username",
                                     "mutual_password",       "hdr_chksum",      "data_chksum",     "send_seg_bytes",
                                     "recv_seg_bytes"};

bool IsYes(const char* sz) { return sz && strcasecmp(sz, "yes") == 0; }
bool IsNo(const char* sz) { return sz && strcasecmp(sz, "no") == 0; }

// Copies sz when it fits whole: a cut name, path or secret would be another one.
template <size_t N>
bool CopyWhole(char (&dst)[N], const char* sz)
{
    const size_t len = std::strlen(sz);
    if (len >= N)
        return false;
    std::memcpy(dst, sz, len + 1);
    return true;
}

// The LUN kind of a backing path, 0 when unknown. ".." is refused: the path
// must stay below "/dev" or "/volume".
int LunKind(const char* szPath)
{
    const std::string_view path(szPath);
    for (size_t at = 0; at <= path.size();) {
        size_t slash = path.find('/', at);
        if (slash == std::string_view::npos)
            slash = path.size();
        if (path.substr(at, slash - at) == "..")
            return 0;
        at = slash + 1;
    }
    if (path.empty() || path.starts_with("/dev"))
        return KIVO_ISCSI_LUN_BLOCK;
    if (path.starts_with("/volume"))
        return KIVO_ISCSI_LUN_FILE;
    return 0;
}

// 1 when the target file holds a target of this tid (a walk before this one
// converted it), 0 when not, -1 when it cannot be told.
int TidConverted(int tid)
{
    if (KVLIBCFileExist(SZF_ISCSI_TARGET) != 1)
        return 0;
    KIVOISCSIFILTER filter {};
    filter.flags = KIVO_ISCSI_LOAD_TARGET | KIVO_ISCSI_FILTER_TID;
    filter.tid = tid;
    KIVOISCSICONF conf {};
    if (KIVOISCSIConfGet(&filter, &conf) < 0)
        return -1;
    const int n = conf.nTarget;
    KIVOISCSIConfFree(&conf);
    return n > 0 ? 1 : 0;
}

enum class Outcome { kConverted, kSkipped, kFailed, kOutOfNames };

class Converter {
public:
    explicit Converter(int maxTargets) : maxTargets_(maxTargets) {}

    Outcome Section(const char* szSection, int index, PKVLIBSZHASH* ppHash);

private:
    const char* Get(const char* szKey) const { return KVLIBCSzHashGetValue(hash_, szKey); }

    int maxTargets_;
    int nameIndex_ = 1;
    PKVLIBSZHASH hash_ = nullptr;
};

Outcome Converter::Section(const char* szSection, int index, PKVLIBSZHASH* ppHash)
{
    KVLIBCSzHashRemoveAll(*ppHash);
    if (KVLIBCFileGetSection(kOldConf, szSection, ppHash) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to get section '%s' of %s, errno=0X%X", szSection, kOldConf, KVLIBCErrGet());
        return Outcome::kSkipped;
    }
    hash_ = *ppHash;
    for (size_t k = 0; k < sizeof(kRequired) / sizeof(kRequired[0]); ++k) {
        if (!Get(kRequired[k])) {
            UPDT_STEP_LOG(LOG_ERR, "Failed to get %s in %s, the %d section %d item is NULL, errno=0X%X", kRequired[k],
                          kOldConf, index, static_cast<int>(k), KVLIBCErrGet());
            return Outcome::kSkipped;
        }
    }
    KIVOISCSITARGET target {};
    KIVOISCSILUN lun {};
    const int tid = atoi(Get("tid"));
    if (tid < 1 || tid > KIVO_ISCSI_TID_MAX) {
        UPDT_STEP_LOG(LOG_ERR, "Failed, In-Valid tid %d, for %s in %s", tid, szSection, kOldConf);
        return Outcome::kSkipped;
    }
    switch (TidConverted(tid)) {
    case 1:
        return Outcome::kSkipped;  // converted by an earlier walk
    case -1:
        UPDT_STEP_LOG(LOG_ERR, "Failed to load %s, errno=0X%X", SZF_ISCSI_TARGET, KVLIBCErrGet());
        return Outcome::kFailed;
    default:
        break;
    }
    if (!CopyWhole(target.iqn, Get("name")) || !CopyWhole(lun.name, Get("name"))) {
        UPDT_STEP_LOG(LOG_ERR, "name of %s in %s is too long", szSection, kOldConf);
        return Outcome::kSkipped;
    }
    for (;;) {
        const std::string name = "Target-" + std::to_string(nameIndex_);
        const int exists = KIVOISCSITargetNameExists(name.c_str());
        if (exists < 0) {
            // Not the section's fault: it stays in the old file for the next walk.
            UPDT_STEP_LOG(LOG_ERR, "Failed to Check target Name:%s Exist or Not", name.c_str());
            return Outcome::kFailed;
        }
        if (exists == 0) {
            CopyWhole(target.name, name.c_str());
            break;
        }
        if (++nameIndex_ > maxTargets_) {
            UPDT_STEP_LOG(LOG_ERR, "Failed to generate Target Name for %s in %s, targetNameIndex:%d exceed max_targets:%d",
                          target.iqn, kOldConf, nameIndex_, maxTargets_);
            return Outcome::kOutOfNames;
        }
    }
    target.tid = tid;
    target.enabled = IsYes(Get("enabled"));
    target.hdr_chksum = IsYes(Get("hdr_chksum"));
    target.data_chksum = IsYes(Get("data_chksum"));
    target.recv_seg_bytes = atoi(Get("recv_seg_bytes"));
    target.send_seg_bytes = atoi(Get("send_seg_bytes"));
    target.max_sessions = Get("max_sessions") ? atoi(Get("max_sessions")) : 1;
    target.auth = KIVO_ISCSI_AUTH_NONE;
    if (!IsNo(Get("authen"))) {
        target.auth = KIVO_ISCSI_AUTH_CHAP;
        bool fits = CopyWhole(target.username, Get("username")) && CopyWhole(target.password, Get("password"));
        if (fits && !IsNo(Get("mutual"))) {
            target.auth = KIVO_ISCSI_AUTH_MUTUAL_CHAP;
            fits = CopyWhole(target.mutual_username, Get("mutual_username")) &&
                   CopyWhole(target.mutual_password, Get("mutual_password"));
        }
        if (!fits) {
            // A cut secret would lock every initiator out; the section stays
            // in the old file instead.
            UPDT_STEP_LOG(LOG_ERR, "CHAP name or secret of %s in %s is longer than 63 characters", szSection, kOldConf);
            return Outcome::kSkipped;
        }
    }
    lun.lid = tid;
    lun.pre_alloc = IsYes(Get("pre_alloc"));
    lun.bytes = strtoull(Get("bytes"), nullptr, 10);
    lun.lunType = LunKind(Get("rootpath"));
    if (!lun.lunType || !CopyWhole(lun.rootpath, Get("rootpath"))) {
        UPDT_STEP_LOG(LOG_ERR, "unknown device type: [%s]", Get("rootpath"));
        return Outcome::kSkipped;
    }
    const int mappedLun = Get("lun") ? atoi(Get("lun")) : 0;

    if (KIVOISCSIConfTargetAdd(&target) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to Update target tid:%d, iqn:%s", tid, target.iqn);
        return Outcome::kFailed;
    }
    auto undoTarget = [&] {
        if (KIVOISCSIConfTargetRemove(&target) < 0)
            UPDT_STEP_LOG(LOG_ERR, "Failed to RollBack target tid:%d", tid);
    };
    auto undoAcl = [&] {
        if (KIVOISCSIConfAclRemove(static_cast<unsigned>(tid), SZ_ISCSI_DEFAULT_ACL) < 0)
            UPDT_STEP_LOG(LOG_ERR, "Failed to RollBack acl of target tid:%d", tid);
    };
    if (KIVOISCSIConfAclAdd(static_cast<unsigned>(tid), SZ_ISCSI_DEFAULT_ACL, 3) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to Update acl of target tid:%d", tid);
        undoTarget();
        return Outcome::kFailed;
    }
    if (KIVOISCSIConfLunAdd(&lun) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to Update lun lid:%d name:%s", lun.lid, lun.name);
        undoTarget();
        undoAcl();
        return Outcome::kFailed;
    }
    if (KIVOISCSIConfMappingAdd(static_cast<unsigned>(tid), static_cast<unsigned>(lun.lid),
                                static_cast<unsigned>(mappedLun)) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to Update mapping lun lid:%d to target tid:%d as mapped_lun:%d", lun.lid, tid,
                      mappedLun);
        undoTarget();
        undoAcl();
        if (KIVOISCSIConfLunRemove(&lun) < 0)
            UPDT_STEP_LOG(LOG_ERR, "Failed to RollBack lun lid:%d", lun.lid);
        return Outcome::kFailed;
    }
    return Outcome::kConverted;
}

// The old file, kept for the record: it holds every CHAP secret in clear.
int KeepOldFile()
{
    if (chmod(kOldConf, 0600) != 0 || rename(kOldConf, kOldConfBak) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to Re-Name %s to %s", kOldConf, kOldConfBak);
        return -1;
    }
    return 0;
}

int Migrate()
{
    if (access(kOldConf, F_OK) != 0) {
        // Renamed by an earlier walk: the conversion is done.
        if (access(kOldConfBak, F_OK) == 0)
            return 0;
        UPDT_STEP_LOG(LOG_ERR, "%s does not exist", kOldConf);
        return -1;
    }
    SzList sections(KVLIBCSzListAlloc(1024));
    if (!sections) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to KVLIBCSzListAlloc, errno=0X%X", KVLIBCErrGet());
        return -1;
    }
    if (KVLIBCFileEnumSection(kOldConf, sections.addr()) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to KVLIBCFileEnumSection %s, errno=0X%X", kOldConf, KVLIBCErrGet());
        return -1;
    }
    SzHash hash(KVLIBCSzHashAlloc(1024));
    if (!hash) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to KVLIBCSzHashAlloc, errno=0X%X", KVLIBCErrGet());
        return -1;
    }
    char szMax[32] = {};
    if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, "max_iscsitrgs", szMax, sizeof(szMax), 0) <= 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to get max_iscsitrgs from %s", KVLIB_SZF_KIVOINFO);
        return -1;
    }
    const int maxTargets = atoi(szMax);
    if (maxTargets < 1) {
        UPDT_STEP_LOG(LOG_ERR, "INVALID VALUE max_iscsitrgs:%d", maxTargets);
        return -1;
    }
    Converter converter(maxTargets);
    bool failed = false;
    for (int i = 0; i < sections.get()->nItem; ++i) {
        switch (converter.Section(KVLIBCSzListGet(sections.get(), i), i, hash.addr())) {
        case Outcome::kOutOfNames:
            return -1;
        case Outcome::kFailed:
            failed = true;
            break;
        default:
            break;
        }
    }
    // A section that could not be added keeps the old file for the next walk,
    // which converts what this one left.
    if (failed)
        return -1;
    return KeepOldFile();
}

}  // namespace

extern "C" int UpdateMigrateISCSIConf(void)
{
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, Migrate());
}
