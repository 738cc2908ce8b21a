// The old one-file iSCSI configuration split into the files of newer
// firmware by the real writers; failing additions are real files that cannot
// be written (a folder in their place).
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vector>

#include "devroot.h"
#include "section_file.h"
#include "kivo_iscsi.h"
#include "kvlib_error.h"
#include "steps/config_steps.h"

using namespace kivo::test;

namespace {

const std::string kOld = "/etc/iscsitrg.conf";
const std::string kBak = "/etc/iscsitrg.conf.bak";
using Keys = std::map<std::string, std::string>;

// One section of the old file; `drop` leaves a key out, `extra` adds or
// replaces keys.
std::string OldSection(const std::string& head, int tid, const Keys& extra = {}, const std::string& drop = "")
{
    Keys k = {{"tid", std::to_string(tid)},
              {"name", "iqn.2000-01.com.example:t" + std::to_string(tid)},
              {"enabled", "YES"},
              {"rootpath", "/volume1/@iSCSI/t" + std::to_string(tid) + ".img"},
              {"bytes", "5497558138880"},
              {"authen", "yes"},
              {"username", "chap" + std::to_string(tid)},
              {"password", "secret" + std::to_string(tid) + "xyz"},
              {"mutual", "no"},
              {"mutual_username", ""},
              {"mutual_password", ""},
              {"hdr_chksum", "no"},
              {"data_chksum", "yes"},
              {"send_seg_bytes", "4096"},
              {"recv_seg_bytes", "262144"}};
    for (const auto& [key, value] : extra)
        k[key] = value;
    // File order, as the old firmware wrote it.
    static const char* order[] = {"tid",    "name",     "enabled",  "rootpath",        "bytes",          "authen",
                                  "username", "password", "mutual", "mutual_username", "mutual_password",
                                  "hdr_chksum", "data_chksum", "send_seg_bytes", "recv_seg_bytes", "lun",
                                  "max_sessions", "pre_alloc"};
    std::string s = "[" + head + "]\n";
    for (const char* key : order)
        if (k.count(key) && key != drop)
            s += std::string(key) + "=" + k[key] + "\n";
    return s;
}

class IscsiSplit : public ::testing::Test {
protected:
    void SetUp() override
    {
        MustRun("mkdir -p /usr/kivo/etc");
        for (const char* f : {SZF_ISCSI_TARGET, SZF_ISCSI_LUN, SZF_ISCSI_MAPPING, SZF_ISCSI_ACL})
            RemoveAll(f);
        RemoveAll(kOld);
        RemoveAll(kBak);
        WriteFile("/etc/kivoinfo.conf", "max_iscsitrgs=\"10\"\n");
        KVLIBCErrSet(0, nullptr, 0);
        ClearSyslog();
    }
    void Converted(int tid, int nameIndex, int lun) const
    {
        const std::string t = std::to_string(tid);
        const Keys target = Section(SZF_ISCSI_TARGET, "iSCSI_T" + t);
        EXPECT_EQ(target.at("name"), "Target-" + std::to_string(nameIndex)) << tid;
        EXPECT_EQ(target.at("iqn"), "iqn.2000-01.com.example:t" + t);
        EXPECT_EQ(target.at("enabled"), "yes");
        EXPECT_EQ(Section(SZF_ISCSI_LUN, "iSCSI_L" + t).at("rootpath"), "/volume1/@iSCSI/t" + t + ".img");
        EXPECT_EQ(Section(SZF_ISCSI_ACL, "iSCSI_ACL_T" + t + "_" SZ_ISCSI_DEFAULT_ACL), (Keys{{"authority", "3"}}));
        EXPECT_EQ(Section(SZF_ISCSI_MAPPING, "iSCSI_MAP_T" + t + "_L" + t).at("lun"), std::to_string(lun));
    }
};

TEST_F(IscsiSplit, TwoSectionsBecomeTargetsLunsAclsAndMappings)
{
    WriteFile(kOld, OldSection("alpha", 1, {{"authen", "no"}}) +
                        OldSection("beta", 2, {{"mutual", "yes"}, {"mutual_username", "mu"}, {"mutual_password", "musecret"},
                                               {"lun", "3"}, {"max_sessions", "4"}, {"pre_alloc", "yes"}}));
    ASSERT_EQ(UpdateMigrateISCSIConf(), 0);
    EXPECT_TRUE(SyslogContains("UpdateMigrateISCSIConf, err=0"));
    Converted(1, 1, 0);
    Converted(2, 2, 3);
    const Keys alpha = Section(SZF_ISCSI_TARGET, "iSCSI_T1");
    EXPECT_EQ(alpha.at("authen"), "no");
    const Keys beta = Section(SZF_ISCSI_TARGET, "iSCSI_T2");
    EXPECT_EQ(beta.at("authen"), "yes");
    EXPECT_EQ(beta.at("mutual"), "yes");
    EXPECT_EQ(beta.at("mutual_password"), "musecret");
    EXPECT_EQ(beta.at("max_sessions"), "4");
    EXPECT_EQ(Section(SZF_ISCSI_LUN, "iSCSI_L2").at("pre_alloc"), "yes");
    EXPECT_EQ(Section(SZF_ISCSI_LUN, "iSCSI_L2").at("bytes"), "5497558138880");
    // The old file is kept, closed to others: it holds the secrets in clear.
    EXPECT_FALSE(FileExists(kOld));
    struct stat st {};
    ASSERT_EQ(stat(kBak.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const std::string& line : SyslogLines())
        EXPECT_EQ(line.find("musecret"), std::string::npos) << line;

    // The second walk finds the work done.
    std::map<std::string, std::string> files;
    for (const char* f : {SZF_ISCSI_TARGET, SZF_ISCSI_LUN, SZF_ISCSI_MAPPING, SZF_ISCSI_ACL})
        files[f] = ReadFile(f);
    EXPECT_EQ(UpdateMigrateISCSIConf(), 0);
    for (const auto& [f, content] : files)
        EXPECT_EQ(ReadFile(f), content) << f;
}

TEST_F(IscsiSplit, BadSectionsAreSkippedAndLeaveNothing)
{
    const std::string longSecret(64, 's');
    struct Row {
        const char* name;
        std::string section;
        const char* logged;
    };
    const Row rows[] = {
        {"no mutual_password", OldSection("a", 3, {}, "mutual_password"),
         "Failed to get mutual_password in /etc/iscsitrg.conf, the 0 section 10 item is NULL"},
        {"tid 0", OldSection("a", 0), "Failed, In-Valid tid 0, for a in /etc/iscsitrg.conf"},
        {"tid 257", OldSection("a", 257), "Failed, In-Valid tid 257"},
        {"home path", OldSection("a", 3, {{"rootpath", "/home/x.img"}}), "unknown device type: [/home/x.img]"},
        {"dot-dot path", OldSection("a", 3, {{"rootpath", "/volume1/../etc/shadow"}}),
         "unknown device type: [/volume1/../etc/shadow]"},
        {"long secret", OldSection("a", 3, {{"password", longSecret}}), "longer than 63 characters"},
        {"long mutual user", OldSection("a", 3, {{"mutual", "yes"}, {"mutual_username", longSecret}}),
         "longer than 63 characters"},
    };
    for (const Row& r : rows) {
        SetUp();
        WriteFile(kOld, r.section + OldSection("good", 5));
        EXPECT_EQ(UpdateMigrateISCSIConf(), 0) << r.name;
        EXPECT_TRUE(SyslogContains(r.logged)) << r.name;
        EXPECT_EQ(Sections(SZF_ISCSI_TARGET), (std::vector<std::string>{"iSCSI_T5"})) << r.name;
        EXPECT_EQ(Sections(SZF_ISCSI_LUN), (std::vector<std::string>{"iSCSI_L5"})) << r.name;
        Converted(5, 1, 0);
        for (const std::string& line : SyslogLines())
            EXPECT_EQ(line.find(longSecret), std::string::npos) << r.name << ": " << line;
    }

    // An empty path is a block LUN.
    SetUp();
    WriteFile(kOld, OldSection("a", 4, {{"rootpath", ""}}));
    ASSERT_EQ(UpdateMigrateISCSIConf(), 0);
    EXPECT_EQ(Section(SZF_ISCSI_LUN, "iSCSI_L4").at("rootpath"), "");
    EXPECT_EQ(Sections(SZF_ISCSI_MAPPING), (std::vector<std::string>{"iSCSI_MAP_T4_L4"}));
}

TEST_F(IscsiSplit, NothingToConvert)
{
    EXPECT_EQ(UpdateMigrateISCSIConf(), -1);
    EXPECT_TRUE(SyslogContains("UpdateMigrateISCSIConf, err=-1"));
    for (const char* f : {SZF_ISCSI_TARGET, SZF_ISCSI_LUN, SZF_ISCSI_MAPPING, SZF_ISCSI_ACL})
        EXPECT_FALSE(FileExists(f)) << f;

    WriteFile(kOld, OldSection("a", 1));
    for (const char* value : {"0", "-3", ""}) {
        WriteFile("/etc/kivoinfo.conf", std::string("max_iscsitrgs=\"") + value + "\"\n");
        EXPECT_EQ(UpdateMigrateISCSIConf(), -1) << value;
    }
    EXPECT_TRUE(SyslogContains("INVALID VALUE max_iscsitrgs:0"));
    EXPECT_TRUE(SyslogContains("Failed to get max_iscsitrgs from /etc/kivoinfo.conf"));
    EXPECT_TRUE(FileExists(kOld));
    EXPECT_FALSE(FileExists(SZF_ISCSI_TARGET));
}

TEST_F(IscsiSplit, TargetNamesRunOut)
{
    KIVOISCSITARGET taken {};
    taken.tid = 9;
    strcpy(taken.name, "Target-1");
    strcpy(taken.iqn, "iqn.2000-01.com.example:other");
    ASSERT_EQ(KIVOISCSIConfTargetAdd(&taken), 0);
    WriteFile("/etc/kivoinfo.conf", "max_iscsitrgs=\"1\"\n");
    WriteFile(kOld, OldSection("a", 1) + OldSection("b", 2));
    EXPECT_EQ(UpdateMigrateISCSIConf(), -1);
    EXPECT_TRUE(SyslogContains("Failed to generate Target Name for iqn.2000-01.com.example:t1 in /etc/iscsitrg.conf, "
                               "targetNameIndex:2 exceed max_targets:1"));
    EXPECT_EQ(Sections(SZF_ISCSI_TARGET), (std::vector<std::string>{"iSCSI_T9"}));
    EXPECT_TRUE(FileExists(kOld));

    // With room for two the first free name is taken, and the next one after it.
    WriteFile("/etc/kivoinfo.conf", "max_iscsitrgs=\"3\"\n");
    EXPECT_EQ(UpdateMigrateISCSIConf(), 0);
    Converted(1, 2, 0);
    Converted(2, 3, 0);
}

// The target file is read before it is written (the name check), so it is
// kept readable and made impossible to replace: a mount on it.
class Unwritable {
public:
    explicit Unwritable(const char* szPath) : path_(szPath)
    {
        if (path_ == SZF_ISCSI_TARGET) {
            WriteFile(path_, "", 0600);
            mounted_ = mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) == 0;
        } else {
            MustRun("mkdir -p " + path_);
        }
    }
    ~Unwritable()
    {
        if (mounted_)
            umount2(path_.c_str(), MNT_DETACH);
        else
            RemoveAll(path_);
    }
    bool Ok() const { return mounted_ || path_ != SZF_ISCSI_TARGET; }

private:
    std::string path_;
    bool mounted_ = false;
};

TEST_F(IscsiSplit, EachFailingAdditionIsUndoneAndTheNextWalkConvertsIt)
{
    struct Row {
        const char* name;
        const char* blocked;
        const char* logged;
        std::vector<const char*> empty;  // files left without section 1
        bool rollbackFails = false;      // the undo touches the blocked file too
    };
    const Row rows[] = {
        {"target", SZF_ISCSI_TARGET, "Failed to Update target tid:1, iqn:iqn.2000-01.com.example:t1", {}},
        // Removing a target takes its access-list entries along, from the
        // very file that cannot be written: the target goes, the undo says it failed.
        {"acl", SZF_ISCSI_ACL, "Failed to Update acl of target tid:1", {SZF_ISCSI_TARGET}, true},
        {"lun", SZF_ISCSI_LUN, "Failed to Update lun lid:1 name:iqn.2000-01.com.example:t1",
         {SZF_ISCSI_TARGET, SZF_ISCSI_ACL}},
        {"mapping", SZF_ISCSI_MAPPING, "Failed to Update mapping lun lid:1 to target tid:1 as mapped_lun:0",
         {SZF_ISCSI_TARGET, SZF_ISCSI_ACL, SZF_ISCSI_LUN}},
    };
    for (const Row& r : rows) {
        SetUp();
        const std::string old = OldSection("a", 1);
        WriteFile(kOld, old);
        {
            Unwritable blocked(r.blocked);
            ASSERT_TRUE(blocked.Ok()) << r.name;
            EXPECT_EQ(UpdateMigrateISCSIConf(), -1) << r.name;
        }
        EXPECT_TRUE(SyslogContains(r.logged)) << r.name;
        EXPECT_EQ(SyslogContains("Failed to RollBack target tid:1"), r.rollbackFails) << r.name;
        EXPECT_FALSE(SyslogContains("Failed to RollBack acl")) << r.name;
        EXPECT_FALSE(SyslogContains("Failed to RollBack lun")) << r.name;
        for (const char* f : r.empty)
            EXPECT_TRUE(Sections(f).empty()) << r.name << ": " << f;
        // The old file stays as it was, for the next walk.
        EXPECT_EQ(ReadFile(kOld), old) << r.name;
        EXPECT_FALSE(FileExists(kBak)) << r.name;

        ClearSyslog();
        EXPECT_EQ(UpdateMigrateISCSIConf(), 0) << r.name;
        Converted(1, 1, 0);
        EXPECT_FALSE(FileExists(kOld)) << r.name;
    }

    // A target file that cannot be read is no free name: the section waits.
    SetUp();
    WriteFile(kOld, OldSection("a", 1));
    MustRun(std::string("mkdir -p ") + SZF_ISCSI_TARGET);
    EXPECT_EQ(UpdateMigrateISCSIConf(), -1);
    EXPECT_TRUE(SyslogContains("Failed to Check target Name:Target-1 Exist or Not"));
    EXPECT_TRUE(FileExists(kOld));
    RemoveAll(SZF_ISCSI_TARGET);
}

TEST_F(IscsiSplit, AWalkAfterAFailureSkipsWhatItConverted)
{
    const std::string old = OldSection("a", 1) + OldSection("b", 2);
    WriteFile(kOld, old);
    ASSERT_EQ(UpdateMigrateISCSIConf(), 0);
    const std::map<std::string, std::string> once = {{"a", Section(SZF_ISCSI_TARGET, "iSCSI_T1").at("name")}};

    // The old file back (a walk that failed for another section) with a third
    // section: the converted tids stay as they are, only the new one is added.
    WriteFile(kOld, old + OldSection("c", 3));
    ASSERT_EQ(UpdateMigrateISCSIConf(), 0);
    EXPECT_EQ(Sections(SZF_ISCSI_TARGET), (std::vector<std::string>{"iSCSI_T1", "iSCSI_T2", "iSCSI_T3"}));
    EXPECT_EQ(Section(SZF_ISCSI_TARGET, "iSCSI_T1").at("name"), once.at("a"));
    Converted(1, 1, 0);
    Converted(2, 2, 0);
    Converted(3, 3, 0);
}

}  // namespace
