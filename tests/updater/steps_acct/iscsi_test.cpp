// The old one-file iSCSI configuration split into the files of newer
// firmware by the real writers, in a folder aside that is put in place whole;
// failing additions are values no writer takes.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "devroot.h"
#include "section_file.h"
#include "step_fixture.h"
#include "kivo_iscsi.h"
#include "kvlib_error.h"
#include "steps/config_steps.h"

using namespace kivo::test;

namespace {

const std::string kOld = "/etc/iscsitrg.conf";
// Where the old file is moved once its conversion is complete; while it still lies at kOld, some
// section failed or nothing was converted.
const std::string kBak = "/etc/iscsitrg.conf.bak";
using Keys = std::map<std::string, std::string>;

// One section of the old file; `drop` leaves a key out, `extra` adds or
// replaces keys.
std::string OldSection(const std::string& head, int tid, const Keys& extra = {}, const std::string& drop = "")
{
    // Name, path, user and password are built from the tid, so Converted() can work out the
    // expected values from the number alone. lun, max_sessions and pre_alloc have no default and
    // appear only through `extra`. The size needs more than 32 bits, so a writer that narrows it
    // would be caught.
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
    // Applied after the defaults, so a value given by the test wins.
    for (const auto& [key, value] : extra)
        k[key] = value;
    // File order, as the old firmware wrote it.
    static const char* order[] = {"tid",    "name",     "enabled",  "rootpath",        "bytes",          "authen",
                                  "username", "password", "mutual", "mutual_username", "mutual_password",
                                  "hdr_chksum", "data_chksum", "send_seg_bytes", "recv_seg_bytes", "lun",
                                  "max_sessions", "pre_alloc"};
    std::string s = "[" + head + "]\n";
    // Walks the fixed list because the map would give the keys in alphabetical order. A key that
    // is not in the list is silently not written, so a new one has to be added there too. An empty
    // `drop` matches no key.
    for (const char* key : order)
        if (k.count(key) && key != drop)
            s += std::string(key) + "=" + k[key] + "\n";
    return s;
}

class IscsiSplit : public ::testing::Test {
protected:
    // Some tests also call this by hand between their rows. The new files must go each time, as a
    // leftover target or mapping file is enough to stop a conversion.
    void SetUp() override
    {
        MustRun("mkdir -p /usr/kivo/etc");
        RemoveAll(std::string(SZD_ISCSI_CONF) + "/iscsi_conf.new");
        for (const char* f : {SZF_ISCSI_TARGET, SZF_ISCSI_LUN, SZF_ISCSI_MAPPING, SZF_ISCSI_ACL})
            RemoveAll(f);
        RemoveAll(kOld);
        RemoveAll(kBak);
        // Allows ten target names; tests about the limit write their own value over it.
        WriteFile("/etc/kivoinfo.conf", "max_iscsitrgs=\"10\"\n");
        // Clears the library's error state so that one left by an earlier test or row is not taken
        // for this one's.
        KVLIBCErrSet(0, nullptr, 0);
        ClearSyslog();
    }
    // If the file cannot be read, the zeroed struct makes the result 0.
    static unsigned StatMode(const char* f)
    {
        struct stat st {};
        ::stat(f, &st);
        return st.st_mode & 07777;
    }
    // Checks one converted section across the four new files. `nameIndex` counts the sections
    // converted so far, not the tid: a lone good section with tid 5 becomes "Target-1". at()
    // throws when a key is missing, which fails the test.
    void Converted(int tid, int nameIndex, int lun) const
    {
        const std::string t = std::to_string(tid);
        const Keys target = Section(SZF_ISCSI_TARGET, "iSCSI_T" + t);
        EXPECT_EQ(target.at("name"), "Target-" + std::to_string(nameIndex)) << tid;
        EXPECT_EQ(target.at("iqn"), "iqn.2000-01.com.example:t" + t);
        // The old file says "YES"; the new one has it in lower case.
        EXPECT_EQ(target.at("enabled"), "yes");
        EXPECT_EQ(Section(SZF_ISCSI_LUN, "iSCSI_L" + t).at("rootpath"), "/volume1/@iSCSI/t" + t + ".img");
        // Compares the whole section, so any key besides authority fails. The name is joined from
        // neighbouring literals, which works only while SZ_ISCSI_DEFAULT_ACL is a string literal.
        EXPECT_EQ(Section(SZF_ISCSI_ACL, "iSCSI_ACL_T" + t + "_" SZ_ISCSI_DEFAULT_ACL), (Keys{{"authority", "3"}}));
        // The LUN takes its id from the target's tid, while the mapped number comes from the old
        // "lun" key, or is 0 where that key is absent.
        EXPECT_EQ(Section(SZF_ISCSI_MAPPING, "iSCSI_MAP_T" + t + "_L" + t).at("lun"), std::to_string(lun));
    }
};

TEST_F(IscsiSplit, TwoSectionsBecomeTargetsLunsAclsAndMappings)
{
    // The first section has none of the optional keys and the second has all three, so both the
    // defaults (mapped number 0) and the values taken over (3) are covered.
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
    // The secret may stand in the files but not in the log.
    for (const std::string& line : SyslogLines())
        EXPECT_EQ(line.find("musecret"), std::string::npos) << line;

    // The second walk finds the work done.
    std::map<std::string, std::string> files;
    for (const char* f : {SZF_ISCSI_TARGET, SZF_ISCSI_LUN, SZF_ISCSI_MAPPING, SZF_ISCSI_ACL})
        files[f] = ReadFile(f);
    // With the new files in place and the old one moved to its backup, the step reports success
    // and not the -1 of a device that never had an old file.
    EXPECT_EQ(UpdateMigrateISCSIConf(), 0);
    for (const auto& [f, content] : files)
        EXPECT_EQ(ReadFile(f), content) << f;
}

TEST_F(IscsiSplit, BadSectionsAreSkippedAndLeaveNothing)
{
    // One character more than the 63 that the logged message allows.
    const std::string longSecret(64, 's');
    struct Row {
        const char* name;
        std::string section;
        const char* logged;
    };
    // The message about the missing key counts from 0 in file order: tid is item 0, name 1, and so
    // on to mutual_password as item 10 of section 0. The tids 0 and 257 lie outside the accepted
    // range. A path with ".." is refused although it begins with a volume.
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
        // Without a fresh start the target file of the row before would stop this conversion.
        SetUp();
        // The good section comes second, so it is reached only if the walk goes on after the bad
        // one.
        WriteFile(kOld, r.section + OldSection("good", 5));
        EXPECT_EQ(UpdateMigrateISCSIConf(), 0) << r.name;
        EXPECT_TRUE(SyslogContains(r.logged)) << r.name;
        EXPECT_EQ(Sections(SZF_ISCSI_TARGET), (std::vector<std::string>{"iSCSI_T5"})) << r.name;
        EXPECT_EQ(Sections(SZF_ISCSI_LUN), (std::vector<std::string>{"iSCSI_L5"})) << r.name;
        // The skipped section uses up no name, so the good one is "Target-1".
        Converted(5, 1, 0);
        for (const std::string& line : SyslogLines())
            EXPECT_EQ(line.find(longSecret), std::string::npos) << r.name << ": " << line;
    }

    // An empty path is a block LUN.
    SetUp();
    // The key is there with an empty value, which is accepted; a key that is left out altogether
    // gets the section skipped, as the first row shows.
    WriteFile(kOld, OldSection("a", 4, {{"rootpath", ""}}));
    ASSERT_EQ(UpdateMigrateISCSIConf(), 0);
    EXPECT_EQ(Section(SZF_ISCSI_LUN, "iSCSI_L4").at("rootpath"), "");
    EXPECT_EQ(Sections(SZF_ISCSI_MAPPING), (std::vector<std::string>{"iSCSI_MAP_T4_L4"}));
}

TEST_F(IscsiSplit, NothingToConvert)
{
    // Neither an old nor a new file exists, so this is -1 and no empty files are made.
    EXPECT_EQ(UpdateMigrateISCSIConf(), -1);
    EXPECT_TRUE(SyslogContains("UpdateMigrateISCSIConf, err=-1"));
    for (const char* f : {SZF_ISCSI_TARGET, SZF_ISCSI_LUN, SZF_ISCSI_MAPPING, SZF_ISCSI_ACL})
        EXPECT_FALSE(FileExists(f)) << f;

    WriteFile(kOld, OldSection("a", 1));
    // Zero, a negative number and an empty value all refuse the conversion. The log is not cleared
    // between the turns, so the messages can be looked for after the loop.
    for (const char* value : {"0", "-3", ""}) {
        WriteFile("/etc/kivoinfo.conf", std::string("max_iscsitrgs=\"") + value + "\"\n");
        EXPECT_EQ(UpdateMigrateISCSIConf(), -1) << value;
    }
    EXPECT_TRUE(SyslogContains("INVALID VALUE max_iscsitrgs:0"));
    EXPECT_TRUE(SyslogContains("Failed to get max_iscsitrgs from /etc/kivoinfo.conf"));
    // A refused conversion leaves the old file for a later walk with a valid limit.
    EXPECT_TRUE(FileExists(kOld));
    EXPECT_FALSE(FileExists(SZF_ISCSI_TARGET));
}

TEST_F(IscsiSplit, TargetNamesRunOut)
{
    // Room for one name: the first section takes it and stays, the old file too.
    WriteFile("/etc/kivoinfo.conf", "max_iscsitrgs=\"1\"\n");
    WriteFile(kOld, OldSection("a", 1) + OldSection("b", 2));
    // Running out of names is an error for the whole step, unlike a bad section, which is skipped
    // with 0. The second section would need index 2 with a limit of 1.
    EXPECT_EQ(UpdateMigrateISCSIConf(), -1);
    EXPECT_TRUE(SyslogContains("Failed to generate Target Name for iqn.2000-01.com.example:t2 in /etc/iscsitrg.conf, "
                               "targetNameIndex:2 exceed max_targets:1"));
    EXPECT_EQ(Sections(SZF_ISCSI_TARGET), (std::vector<std::string>{"iSCSI_T1"}));
    Converted(1, 1, 0);
    EXPECT_TRUE(FileExists(kOld));
    EXPECT_FALSE(FileExists(kBak));
}

TEST_F(IscsiSplit, AFailingAdditionIsUndoneAndKeepsTheOldFile)
{
    // The three rows fail one stage later each time, so there is more to undo: the mapping fails
    // only after target, ACL and LUN have been added.
    struct Row {
        const char* name;
        // Passed to OldSection() as its `extra` keys. The \x01 escape takes in any hex digits
        // after it, so the next character in these strings has to be something else, such as "t"
        // or ".".
        Keys bad;
        const char* logged;
    };
    // Values no writer takes: a control character in a name or a path, a LUN
    // number past 255.
    const Row rows[] = {
        {"target", {{"name", "iqn.2000-01.com.example:\x01t"}}, "Failed to Update target tid:1"},
        {"lun", {{"rootpath", "/volume1/@iSCSI/\x01.img"}}, "Failed to Update lun lid:1"},
        {"mapping", {{"lun", "300"}}, "Failed to Update mapping lun lid:1 to target tid:1 as mapped_lun:300"},
    };
    for (const Row& r : rows) {
        SetUp();
        // The failing section comes first, so the second one also shows that the undo left the
        // files usable for further additions.
        const std::string old = OldSection("a", 1, r.bad) + OldSection("b", 2);
        WriteFile(kOld, old);
        // A section that fails and is undone does not fail the step; only the log and the old file
        // left in place tell of it.
        EXPECT_EQ(UpdateMigrateISCSIConf(), 0) << r.name;
        EXPECT_TRUE(SyslogContains(r.logged)) << r.name;
        for (const char* f : {"Failed to RollBack target", "Failed to RollBack acl", "Failed to RollBack lun"})
            EXPECT_FALSE(SyslogContains(f)) << r.name;
        // The section that failed left nothing; the other one is converted.
        EXPECT_EQ(Sections(SZF_ISCSI_TARGET), (std::vector<std::string>{"iSCSI_T2"})) << r.name;
        EXPECT_EQ(Sections(SZF_ISCSI_LUN), (std::vector<std::string>{"iSCSI_L2"})) << r.name;
        EXPECT_EQ(Sections(SZF_ISCSI_ACL), (std::vector<std::string>{"iSCSI_ACL_T2_" SZ_ISCSI_DEFAULT_ACL})) << r.name;
        EXPECT_EQ(Sections(SZF_ISCSI_MAPPING), (std::vector<std::string>{"iSCSI_MAP_T2_L2"})) << r.name;
        // The name of the undone section is free again: section b, although second, becomes
        // "Target-1".
        Converted(2, 1, 0);
        // The old file stays as it was, for a conversion by hand.
        EXPECT_EQ(ReadFile(kOld), old) << r.name;
        EXPECT_FALSE(FileExists(kBak)) << r.name;
    }
}

TEST_F(IscsiSplit, OnceTheNewFilesAreThereNothingIsConvertedAgain)
{
    const std::string old = OldSection("a", 1) + OldSection("b", 2);
    WriteFile(kOld, old);
    ASSERT_EQ(UpdateMigrateISCSIConf(), 0);
    // The user deletes a target; the old file comes back (as a failed
    // section would have kept it) with a section more.
    KIVOISCSITARGET t {};
    // The tid is all that is set to name the target to remove; the rest of the struct stays zero.
    t.tid = 2;
    ASSERT_EQ(KIVOISCSIConfTargetRemove(&t), 0);
    std::map<std::string, std::string> files;
    // Taken after the removal, so the comparison below also notices if the deleted target comes
    // back.
    for (const char* f : {SZF_ISCSI_TARGET, SZF_ISCSI_LUN, SZF_ISCSI_MAPPING, SZF_ISCSI_ACL})
        files[f] = ReadFile(f);
    WriteFile(kOld, old + OldSection("c", 3));
    // The first conversion logged as well; only the messages of the refused one are wanted.
    ClearSyslog();
    EXPECT_EQ(UpdateMigrateISCSIConf(), -1);
    EXPECT_TRUE(SyslogContains(std::string(SZF_ISCSI_TARGET) + " exists, nothing to convert"));
    for (const auto& [f, content] : files)
        EXPECT_EQ(ReadFile(f), content) << f;
    // Neither the deleted target 2 nor the added section 3 may appear.
    EXPECT_EQ(Sections(SZF_ISCSI_TARGET), (std::vector<std::string>{"iSCSI_T1"}));
    // A mapping file alone stops it too.
    RemoveAll(SZF_ISCSI_TARGET);
    // Here only the target file is gone. Converting again would bring back what the user deleted,
    // so the step must not write a new target file either.
    EXPECT_EQ(UpdateMigrateISCSIConf(), -1);
    EXPECT_FALSE(FileExists(SZF_ISCSI_TARGET));
}

TEST_F(IscsiSplit, AKilledConversionIsFinishedByTheNextWalk)
{
    // The device's own LUN file is there already; it stays in the new files.
    const std::string lun = "[iSCSI_L9]\n\tlid=9\n\tname=spare\n\trootpath=/volume1/@iSCSI/spare.img\n"
                            "\tbytes=1\n\tpre_alloc=no\n\tbkp_obj=0\n\tvaai_support=no\n";
    const std::string old = OldSection("a", 1) + OldSection("b", 2, {{"lun", "4"}});
    WriteFile(kOld, old);
    // A LUN file alone does not stop the conversion, unlike a target or mapping file.
    WriteFile(SZF_ISCSI_LUN, lun);
    // An undisturbed run comes first, and its result, contents and modes alike, becomes the state
    // that the killed runs have to reach in the end.
    ASSERT_EQ(UpdateMigrateISCSIConf(), 0);
    StepFiles after;
    for (const char* f : {SZF_ISCSI_TARGET, SZF_ISCSI_LUN, SZF_ISCSI_MAPPING, SZF_ISCSI_ACL})
        after.push_back({f, ReadFile(f), static_cast<mode_t>(StatMode(f))});
    after.push_back({kOld, std::nullopt});
    // The backup must hold the old text byte for byte with mode 0600, as it contains the
    // passwords.
    after.push_back({kBak, old, 0600});
    // The LUN that was there keeps its place at the front, and the converted ones follow in the
    // order of the old file.
    EXPECT_EQ(Sections(SZF_ISCSI_LUN), (std::vector<std::string>{"iSCSI_L9", "iSCSI_L1", "iSCSI_L2"}));
    // Lists the absent files as well, among them the folder aside, so that results of the
    // undisturbed run do not count as part of the starting state.
    StepFiles before = {{SZF_ISCSI_TARGET, std::nullopt}, {SZF_ISCSI_LUN, lun},        {SZF_ISCSI_MAPPING, std::nullopt},
                        {SZF_ISCSI_ACL, std::nullopt},    {kOld, old},                {kBak, std::nullopt},
                        {std::string(SZD_ISCSI_CONF) + "/iscsi_conf.new", std::nullopt}};
    // Each file the device reads is there whole or not yet at every kill.
    const int points = KillDuringStep(UpdateMigrateISCSIConf, {"iscsi", before, after});
    // A lower bound on the kill points, so the test cannot pass with the step hardly interrupted
    // at all.
    EXPECT_GE(points, 8);
    // The folder the new files are built in must not outlive the finished conversion.
    EXPECT_FALSE(FileExists(std::string(SZD_ISCSI_CONF) + "/iscsi_conf.new"));
}

}  // namespace
