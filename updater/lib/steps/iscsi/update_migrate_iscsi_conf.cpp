// Each target of the old one-file iSCSI configuration becomes a target, a LUN,
// a default access-list entry and a mapping in the files of newer firmware.
// The new files are made in a folder aside and put in place together: a walk
// killed on the way leaves either nothing of them (the next walk starts over)
// or a folder marked ready, whose files the next walk puts in place first.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/raii.h"
#include "kivo_iscsi.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

namespace {

constexpr const char* kOldIscsiConf = "/etc/iscsitrg.conf";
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

enum class Outcome { kConverted, kSkipped, kFailed, kOutOfNames };

class Converter {
public:
    explicit Converter(int maxTargets) : maxTargets_(maxTargets) {}

    Outcome Section(const char* szSection, int index, PKVLIBSZHASH* ppHash);

private:
    const char* Get(const char* szKey) const { return KVLIBCSzHashGetValue(hash_, szKey); }
    bool Load(const char* szSection, int index, PKVLIBSZHASH* ppHash);
    Outcome PickName(KIVOISCSITARGET& target);
    bool FillTarget(const char* szSection, int tid, KIVOISCSITARGET& target) const;
    bool FillLun(int tid, KIVOISCSILUN& lun) const;
    Outcome Write(KIVOISCSITARGET& target, KIVOISCSILUN& lun, int mappedLun);

    int maxTargets_;
    int nameIndex_ = 1;
    PKVLIBSZHASH hash_ = nullptr;
};

// The section's values in hash_; false (logged) when one it must have is missing.
bool Converter::Load(const char* szSection, int index, PKVLIBSZHASH* ppHash)
{
    if (KVLIBCFileGetSection(kOldIscsiConf, szSection, ppHash) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to get section '%s' of %s, errno=0X%X", szSection, kOldIscsiConf, KVLIBCErrGet());
        return false;
    }
    hash_ = *ppHash;
    for (size_t k = 0; k < sizeof(kRequired) / sizeof(kRequired[0]); ++k) {
        if (!Get(kRequired[k])) {
            UPDT_STEP_LOG(LOG_ERR, "Failed to get %s in %s, the %d section %d item is NULL, errno=0X%X", kRequired[k],
                          kOldIscsiConf, index, static_cast<int>(k), KVLIBCErrGet());
            return false;
        }
    }
    return true;
}

// The first free "Target-<n>" name.
Outcome Converter::PickName(KIVOISCSITARGET& target)
{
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
            return Outcome::kConverted;
        }
        if (++nameIndex_ > maxTargets_) {
            UPDT_STEP_LOG(LOG_ERR, "Failed to generate Target Name for %s in %s, targetNameIndex:%d exceed max_targets:%d",
                          target.iqn, kOldIscsiConf, nameIndex_, maxTargets_);
            return Outcome::kOutOfNames;
        }
    }
}

bool Converter::FillTarget(const char* szSection, int tid, KIVOISCSITARGET& target) const
{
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
            UPDT_STEP_LOG(LOG_ERR, "CHAP name or secret of %s in %s is longer than 63 characters", szSection, kOldIscsiConf);
            return false;
        }
    }
    return true;
}

bool Converter::FillLun(int tid, KIVOISCSILUN& lun) const
{
    lun.lid = tid;
    lun.pre_alloc = IsYes(Get("pre_alloc"));
    lun.bytes = strtoull(Get("bytes"), nullptr, 10);
    lun.lunType = LunKind(Get("rootpath"));
    if (!lun.lunType || !CopyWhole(lun.rootpath, Get("rootpath"))) {
        UPDT_STEP_LOG(LOG_ERR, "unknown device type: [%s]", Get("rootpath"));
        return false;
    }
    return true;
}

// The target, its default access entry, its LUN and their mapping, each
// undone when a later one fails.
Outcome Converter::Write(KIVOISCSITARGET& target, KIVOISCSILUN& lun, int mappedLun)
{
    const int tid = target.tid;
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

Outcome Converter::Section(const char* szSection, int index, PKVLIBSZHASH* ppHash)
{
    KVLIBCSzHashRemoveAll(*ppHash);
    if (!Load(szSection, index, ppHash))
        return Outcome::kSkipped;
    KIVOISCSITARGET target {};
    KIVOISCSILUN lun {};
    const int tid = atoi(Get("tid"));
    if (tid < 1 || tid > KIVO_ISCSI_TID_MAX) {
        UPDT_STEP_LOG(LOG_ERR, "Failed, In-Valid tid %d, for %s in %s", tid, szSection, kOldIscsiConf);
        return Outcome::kSkipped;
    }
    if (!CopyWhole(target.iqn, Get("name")) || !CopyWhole(lun.name, Get("name"))) {
        UPDT_STEP_LOG(LOG_ERR, "name of %s in %s is too long", szSection, kOldIscsiConf);
        return Outcome::kSkipped;
    }
    if (const Outcome named = PickName(target); named != Outcome::kConverted)
        return named;
    if (!FillTarget(szSection, tid, target) || !FillLun(tid, lun))
        return Outcome::kSkipped;
    return Write(target, lun, Get("lun") ? atoi(Get("lun")) : 0);
}

// The old file, kept for the record: it holds every CHAP secret in clear.
int KeepOldFile()
{
    if (chmod(kOldIscsiConf, 0600) != 0 || rename(kOldIscsiConf, kOldConfBak) != 0 || kivo::SyncPath("/etc") != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to Re-Name %s to %s", kOldIscsiConf, kOldConfBak);
        return -1;
    }
    return 0;
}

// The folder the new files are made in, and its mark: once the mark is
// there the folder holds the whole conversion ("bak": every section went,
// the old file goes to its .bak; "keep": it stays).
const std::string kStaging = std::string(SZD_ISCSI_CONF) + "/iscsi_conf.new";
const std::string kReady = kStaging + "/ready";
constexpr const char* kIscsiConfFiles[] = {"iscsi_lun.conf", "iscsi_acl.conf", "iscsi_mapping.conf", "iscsi_target.conf"};

std::string Staged(const char* name)
{
    return kStaging + "/" + name;
}
std::string Live(const char* name)
{
    return std::string(SZD_ISCSI_CONF) + "/" + name;
}

// Removes the folder aside and whatever a killed walk left in it.
int RemoveStaging()
{
    struct stat st {};
    if (lstat(kStaging.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : -1;
    if (!S_ISDIR(st.st_mode)) {
        if (unlink(kStaging.c_str()) != 0)
            return -1;
    } else {
        if (kivo::UniqueDir d{opendir(kStaging.c_str())}) {
            while (const dirent* e = readdir(d.get()))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    unlinkat(dirfd(d.get()), e->d_name, 0);
        }
        if (rmdir(kStaging.c_str()) != 0 && errno != ENOENT)
            return -1;
    }
    // Gone only once the folder that held it is on disk: one that came back
    // would be read as a walk killed before its mark.
    return kivo::SyncPath(SZD_ISCSI_CONF);
}

// A file of the device's own (a LUN or an access list that is there
// already) copied aside, so that the folder put in place keeps it.
int StageCopy(const char* name)
{
    const std::string live = Live(name);
    struct stat st {};
    if (stat(live.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : -1;
    kivo::UniqueFile in(fopen(live.c_str(), "re"));
    kivo::FileRewrite out;
    if (!in || out.Begin(Staged(name).c_str(), &st) != 0)
        return -1;
    char buf[8192];
    for (size_t n; (n = fread(buf, 1, sizeof buf, in.get())) > 0;)
        if (!out.Write(std::string_view(buf, n)))
            return -1;
    return ferror(in.get()) ? -1 : out.Commit();
}

// -1 no mark (no folder, or one a killed walk left unfinished), 0 keep the
// old file, 1 move it to its .bak.
int ReadyMark()
{
    char mark[8] = {};
    if (KVLIBCFileExist(kReady.c_str()) != 1 || KVLIBCFileGetKeyValue(kReady.c_str(), "old", mark, sizeof mark, 0) <= 0)
        return -1;
    return std::strcmp(mark, "bak") == 0 ? 1 : 0;
}

// Every file of the ready folder over the device's, then the old file to
// its .bak when the mark says so, then the folder goes. Each step is done
// once: a walk killed in between finds the rest to do.
int PutInPlace(bool moveOld)
{
    for (const char* name : kIscsiConfFiles) {
        const std::string from = Staged(name), to = Live(name);
        if (access(from.c_str(), F_OK) == 0 && rename(from.c_str(), to.c_str()) != 0) {
            UPDT_STEP_LOG(LOG_ERR, "Failed to Re-Name %s to %s", from.c_str(), to.c_str());
            return -1;
        }
    }
    if (kivo::SyncPath(SZD_ISCSI_CONF) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to sync %s", SZD_ISCSI_CONF);
        return -1;
    }
    if (moveOld && access(kOldIscsiConf, F_OK) == 0 && KeepOldFile() != 0)
        return -1;
    if (unlink(kReady.c_str()) != 0 || RemoveStaging() != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to remove %s", kStaging.c_str());
        return -1;
    }
    return 0;
}

// Turns the old file into the new ones in the folder aside. 0 every
// section converted, 1 some failed (what went stays), 2 out of target
// names, -1 the step fails before anything is made.
int Convert()
{
    SzList sections(KVLIBCSzListAlloc(1024));
    if (!sections) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to KVLIBCSzListAlloc, errno=0X%X", KVLIBCErrGet());
        return -1;
    }
    if (KVLIBCFileEnumSection(kOldIscsiConf, sections.addr()) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to KVLIBCFileEnumSection %s, errno=0X%X", kOldIscsiConf, KVLIBCErrGet());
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
    if (mkdir(kStaging.c_str(), 0700) != 0 || StageCopy("iscsi_lun.conf") != 0 ||
        StageCopy("iscsi_acl.conf") != 0 || KIVOISCSIConfDirSet(kStaging.c_str()) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to make %s, errno=%m", kStaging.c_str());
        return -1;
    }
    kivo::ScopeExit backHome([] { KIVOISCSIConfDirSet(nullptr); });
    Converter converter(maxTargets);
    int result = 0;
    for (int i = 0; i < sections.get()->nItem && result < 2; ++i) {
        switch (converter.Section(KVLIBCSzListGet(sections.get(), i), i, hash.addr())) {
        case Outcome::kOutOfNames:
            result = 2;
            break;
        case Outcome::kFailed:
            result = 1;
            break;
        default:
            break;
        }
    }
    return result;
}

int Migrate()
{
    // A walk killed while putting its files in place: this one finishes.
    if (const int mark = ReadyMark(); mark >= 0)
        return PutInPlace(mark == 1);
    // What a walk killed before the mark left is not the configuration.
    RemoveStaging();
    if (access(kOldIscsiConf, F_OK) != 0) {
        // Renamed by an earlier walk: the conversion is done.
        if (access(kOldConfBak, F_OK) == 0)
            return 0;
        UPDT_STEP_LOG(LOG_ERR, "%s does not exist", kOldIscsiConf);
        return -1;
    }
    // Once the new files are there they are the configuration: converting
    // again would bring back what the user has deleted since.
    for (const char* f : {SZF_ISCSI_TARGET, SZF_ISCSI_MAPPING}) {
        if (access(f, F_OK) == 0) {
            UPDT_STEP_LOG(LOG_ERR, "%s exists, nothing to convert", f);
            return -1;
        }
    }
    const int converted = Convert();
    if (converted < 0) {
        RemoveStaging();
        return -1;
    }
    // A section that could not be added keeps the old file, and its
    // content, for a conversion by hand.
    if (kivo::ReplaceFileContents(kReady.c_str(), converted == 0 ? "old=bak\n" : "old=keep\n", 0600) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to write %s", kReady.c_str());
        RemoveStaging();
        return -1;
    }
    if (PutInPlace(converted == 0) != 0)
        return -1;
    return converted == 2 ? -1 : 0;
}

}  // namespace

extern "C" int UpdateMigrateISCSIConf(void)
{
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, Migrate());
}
