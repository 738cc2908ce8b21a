/*
 * Exercises the LVM layer without real volume groups. Parser tests pass listing lines straight to
 * the parse functions; fixture tests swap the command-line tools for fakes, call the library, then
 * compare the returned records with the canned text and the recorded argument lines with the
 * expected commands. A canned answer is tied to a tool and its argument string, so a changed flag
 * in the library surfaces here as a missing answer. Answers have to be registered before the call
 * that runs the tool. The fakes, their logs and the device nodes live in the file system.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devroot.h"
#include "kivo_lvm.h"
#include "kvlib_error.h"
#include "sdk/storage/external/internal.h"
#include "sdk/storage/lvm/internal.h"
#include "storage_fixture.h"
#include "tests/fakes/get_key_value.h"

using namespace kivo::test;

namespace {

// Puts fakes in place of the tools before each test, so a test registers only the answers it cares
// about. Parser and record tests use plain TEST because they run no tool.
class Lvm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Group enumeration depends on this answer: with "no" it reports zero groups and does not
        // run vgs, as GroupEnumeration shows.
        InstallGetKeyValueAnswer("yes");
        for (const char* t : {"/sbin/vgs", "/sbin/pvs", "/usr/sbin/lvs", "/sbin/lvm", "/sbin/lvremove", "/sbin/vgremove",
                              "/sbin/pvremove", "/sbin/dmsetup", "/bin/umount"})
            InstallCannedTool(t);
        UseModelPortMasks();
    }
};

TEST(LvmParse, GroupPaths)
{
    // A group path is "/dev/vg" plus digits, optionally followed by a slash and a non-empty volume
    // name. "/dev/vg10/iscsi_0" gives number 10 and volume "iscsi_0", while "/dev/vg1x" fails on
    // the letter after the digit and "/dev/vg1/" on the empty volume name.
    const struct {
        const char* path;
        int result;
        int num;
        const char* name;
        const char* lv;
    } cases[] = {
        {"/dev/vg2", 0, 2, "vg2", ""},
        {"/dev/vg2/volume_3", 0, 2, "vg2", "volume_3"},
        {"/dev/vg10/iscsi_0", 0, 10, "vg10", "iscsi_0"},
        {"/dev/md2", -1, 0, nullptr, nullptr},
        {"/dev/vg", -1, 0, nullptr, nullptr},
        {"/dev/vgx", -1, 0, nullptr, nullptr},
        {"/dev/vg1x", -1, 0, nullptr, nullptr},
        {"/dev/vg1/", -1, 0, nullptr, nullptr},
        {"vg1", -1, 0, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        LVM_PATH_INFO info = {};
        // A marker no valid path can produce: finding it after a failure proves the parser did not
        // write the number before refusing.
        info.vgNum = -7;
        ASSERT_EQ(KIVOLvmPathParse(c.path, &info), c.result) << c.path;
        if (c.result != 0) {
            EXPECT_EQ(info.vgNum, -7) << c.path;
            continue;
        }
        EXPECT_EQ(info.vgNum, c.num);
        EXPECT_STREQ(info.szVGName, c.name);
        EXPECT_EQ(std::string(info.szVGPath), std::string("/dev/") + c.name);
        EXPECT_STREQ(info.szLVName, c.lv);
    }
    EXPECT_EQ(KIVOLvmPathParse(nullptr, nullptr), -1);
}

TEST(LvmParse, ListingLines)
{
    // The PV parser is lenient: missing fields stay empty or zero and the call still returns 0,
    // even for "x". A caller therefore has to look at the fields, not the result, to learn whether
    // the line was usable.
    const struct {
        const char* line;
        const char* pv;
        const char* vg;
        const char* uuid;
        int count;
    } pvs[] = {
        {"  /dev/md2|vg1|Ab12-Cd34|2\n", "/dev/md2", "/dev/vg1", "Ab12-Cd34", 2},
        {"  /dev/md3|cachegrp|Ef56|1\n", "/dev/md3", "", "Ef56", 1},  // not a "vg" group: no path
        {"  /dev/md4||\n", "/dev/md4", "", "", 0},
        {"  /dev/md5", "/dev/md5", "", "", 0},
        {"x", "", "", "", 0},
    };
    for (const auto& c : pvs) {
        LVM_PV_SB pv = {};
        ASSERT_EQ(KIVOLvmPvParseLine(c.line, &pv), 0) << c.line;
        EXPECT_STREQ(pv.szPVPath, c.pv) << c.line;
        EXPECT_STREQ(pv.szVGPath, c.vg) << c.line;
        EXPECT_STREQ(pv.szVGUUID, c.uuid) << c.line;
        EXPECT_EQ(pv.pvCount, c.count) << c.line;
    }
    EXPECT_EQ(KIVOLvmPvParseLine(nullptr, nullptr), -1);

    using kivo::storage::lvm::VgLineParse;
    LVM_VG_SB vg = {};
    // The group listing keeps the unit letter: the digits are the bytes.
    ASSERT_TRUE(VgLineParse("  vg1|K3lm-Np|62914560B|4194304B|4194304B\n", &vg));
    EXPECT_STREQ(vg.szName, "vg1");
    EXPECT_STREQ(vg.szPath, "/dev/vg1");
    EXPECT_STREQ(vg.szUUID, "K3lm-Np");
    EXPECT_EQ(vg.ullSize, 62914560u);
    EXPECT_EQ(vg.ullFree, 4194304u);
    EXPECT_EQ(vg.ullExtentSize, 4194304u);
    // Unlike the PV parser, the group parser refuses a short line: this one has four of the five
    // fields, lacking the extent size.
    EXPECT_FALSE(VgLineParse("  vg1|K3lm-Np|62914560B|0B\n", &vg));
    EXPECT_FALSE(VgLineParse("\n", &vg));
    LVM_LV_INFO lv = {};
    // The listing holds only the bare volume name, so the group path is passed in and joined to
    // it: "/dev/vg1" and "volume_1" give "/dev/vg1/volume_1". All three fields are required.
    ASSERT_TRUE(kivo::storage::lvm::LvLineParse("  volume_1|Qr7s|20971520\n", "/dev/vg1", &lv));
    EXPECT_STREQ(lv.szPath, "/dev/vg1/volume_1");
    EXPECT_EQ(lv.ullSize, 20971520u);
    EXPECT_FALSE(kivo::storage::lvm::LvLineParse("  volume_1|Qr7s\n", "/dev/vg1", &lv));
}

TEST_F(Lvm, GroupEnumeration)
{
    InstallGetKeyValueAnswer("no");
    PLVM_VG_SB_LIST list = nullptr;
    EXPECT_EQ(KIVOLvmVgSbEnum(&list), 0);
    EXPECT_TRUE(ReadFakeArgs("vgs").empty());
    InstallGetKeyValueAnswer("yes");

    // The "bogus" line has two fields instead of five and is skipped, which is why three lines
    // yield a count of 2.
    CannedAnswer("vgs", "--noheading -o vg_name,vg_uuid,vg_size,vg_free,vg_extent_size --separator | --unit b",
                 "  vg1|U1|62914560B|0B|4194304B\n  bogus|U9\n  vg2|U2|1073741824B|1048576B|4194304B\n");
    CannedAnswer("vgs", "--noheading -o pv_name /dev/vg1", "  /dev/md2\n  /dev/md3\n");
    CannedAnswer("vgs", "--noheading -o pv_name /dev/vg2", "  /dev/md4\n");
    CannedAnswer("vgs", "--noheading /dev/vg1 -o lv_name,lv_uuid,lv_size --units b --nosuffix --separator |",
                 "  volume_1|L1|20971520\n  iscsi_0|L2|41943040\n");
    // A volume listing that does not parse costs the group only its volumes; the group itself is
    // still counted and returned.
    CannedAnswer("vgs", "--noheading /dev/vg2 -o lv_name,lv_uuid,lv_size --units b --nosuffix --separator |",
                 "  broken\n");
    ASSERT_EQ(KIVOLvmVgSbEnum(&list), 2);
    ASSERT_NE(list, nullptr);
    // Each group goes in front.
    PLVM_VG_SB vg2 = list->pVg, vg1 = list->pNext->pVg;
    EXPECT_STREQ(vg2->szPath, "/dev/vg2");
    EXPECT_EQ(vg2->pLVList, nullptr);  // its volume listing was malformed
    EXPECT_STREQ(vg1->szUUID, "U1");
    EXPECT_EQ(vg1->pPVList->nItem, 2);
    EXPECT_STREQ(KVLIBCSzListGet(vg1->pPVList, 1), "/dev/md3");
    // Volumes keep the order of their listing, unlike the groups, which come back reversed.
    ASSERT_NE(vg1->pLVList, nullptr);
    EXPECT_STREQ(vg1->pLVList->szName, "volume_1");
    EXPECT_STREQ(vg1->pLVList->pNext->szPath, "/dev/vg1/iscsi_0");
    EXPECT_EQ(vg1->pLVList->pNext->ullSize, 41943040u);

    PLVM_VG_SB found = nullptr;
    // The criteria hold a group UUID and a PV path. A null member is left out of the comparison,
    // so this search goes by PV alone and finds vg1 through the second entry of its PV list.
    LVM_VG_SEARCH_CRITERIA c = {nullptr, "/dev/md3"};
    EXPECT_EQ(KIVOLvmVgSbListSearch(list, &c, &found), 1);
    // The result is the list's own record, not a copy, so it must not be used once the list is
    // freed.
    EXPECT_EQ(found, vg1);
    c = {"U2", nullptr};
    EXPECT_EQ(KIVOLvmVgSbListSearch(list, &c, &found), 1);
    EXPECT_EQ(found, vg2);
    c = {"U3", "/dev/md9"};
    EXPECT_EQ(KIVOLvmVgSbListSearch(list, &c, &found), 0);
    // A search without a match also clears the result, which still pointed to vg2 from the search
    // before.
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(KIVOLvmVgSbListSearch(list, nullptr, &found), -1);
    KIVOLvmVgSbListFree(list);

    // A group whose PVs cannot be listed ends the enumeration.
    CannedAnswer("vgs", "--noheading -o pv_name /dev/vg2", "");
    list = nullptr;
    // vg1 is read successfully before vg2 fails, yet the caller gets no partial list: the result
    // is -1 and the pointer stays null.
    EXPECT_EQ(KIVOLvmVgSbEnum(&list), -1);
    EXPECT_EQ(list, nullptr);
}

TEST_F(Lvm, PvEnumerationAndVolumeLookups)
{
    CannedAnswer("pvs", "--noheading -o pv_name,vg_name,vg_uuid,pv_count --separator |",
                 "  /dev/md2|vg1|U1|1\n  /dev/sdq1|vg7|U7|1\n");
    PLVM_PV_SB_LIST pvs = nullptr;
    ASSERT_EQ(KIVOLvmPvSbEnum(&pvs), 2);
    EXPECT_STREQ(pvs->pPv->szPVPath, "/dev/sdq1");  // reverse order
    EXPECT_STREQ(pvs->pNext->pPv->szVGPath, "/dev/vg1");
    KIVOLvmPvSbListFree(pvs);

    char uuid[64] = "untouched";
    // No answer is registered for lvs yet. Empty output counts as success and leaves the buffer as
    // it was, so a caller that needs to detect this must initialise the buffer first.
    EXPECT_EQ(KIVOLvmLvUUIDGet("/dev/vg1/volume_1", uuid, sizeof uuid), 0);
    EXPECT_STREQ(uuid, "untouched");
    // The blanks around the UUID and the newline are not part of the value and are stripped.
    CannedAnswer("lvs", "--noheading -o lv_uuid /dev/vg1/volume_1", "  Lm3n-Op4q  \n");
    EXPECT_EQ(KIVOLvmLvUUIDGet("/dev/vg1/volume_1", uuid, sizeof uuid), 0);
    EXPECT_STREQ(uuid, "Lm3n-Op4q");
    EXPECT_EQ(KIVOLvmLvUUIDGet("/dev/vg1/volume_1", uuid, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);

    // The md21 line comes first because "/dev/md2" is a prefix of it: a lookup that compared only
    // the beginning would return volume_9. The two md2 lines show that the first volume listed for
    // a PV wins.
    CannedAnswer("pvs", "-o pv_name,vg_name,lv_name,origin --noheading --separator :",
                 "  /dev/md21:vg9:volume_9:\n  /dev/md3:vg3::\n  /dev/md2:vg1:volume_1:\n  /dev/md2:vg1:volume_2:\n"
                 "  /dev/md5:vg5:volume_5\n");
    char lv[128] = "";
    ASSERT_EQ(KIVOLvmGetLvPath("/dev/md2", lv, sizeof lv), 0);
    EXPECT_STREQ(lv, "/dev/vg1/volume_1");  // never md21's volume
    EXPECT_EQ(KIVOLvmGetLvPath("/dev/md3", lv, sizeof lv), -1);  // a PV without volumes
    EXPECT_EQ(KIVOLvmGetLvPath("/dev/md4", lv, sizeof lv), -1);
    // Empties the log so that the "plv=" message can only come from the md5 lookup.
    ClearSyslog();
    EXPECT_EQ(KIVOLvmGetLvPath("/dev/md5", lv, sizeof lv), -1);
    EXPECT_TRUE(SyslogContains("plv=")) << "a line without its third ':'";

    // A PV that carries no volume: nothing is torn down.
    EXPECT_EQ(KIVOLvmRmLvPath("/dev/md3"), 0);
    EXPECT_TRUE(ReadFakeArgs("lvremove").empty());
    EXPECT_TRUE(ReadFakeArgs("vgremove").empty());
}

TEST_F(Lvm, RmLvPathTearsDownTheGroupOfOnePv)
{
    CannedAnswer("pvs", "-o pv_name,vg_name,lv_name,origin --noheading --separator :", "  /dev/md2:vg1:volume_1:\n");
    // The removal reads the mount table for devices whose names extend the volume's path.
    // volume_1s1 qualifies; volume_1s2 is passed over as an aufs mount, and the volume's own entry
    // leads to no umount here.
    ProcFileBind mounts("/proc/mounts",
                        "/dev/vg1/volume_1s1 /volume1/snap ext4 rw 0 0\n"
                        "/dev/vg1/volume_1s2 /volume1/aufs aufs rw 0 0\n"
                        "/dev/vg1/volume_1 /volume1 ext4 rw 0 0\n");
    ASSERT_TRUE(mounts.ok());
    ::mkdir("/volume1/snap", 0755);
    EXPECT_EQ(KIVOLvmRmLvPath("/dev/md2"), 0);
    EXPECT_EQ(ReadFakeArgs("umount"), (std::vector<std::string>{"-f -k /volume1/snap"}));
    EXPECT_FALSE(FileExists("/volume1/snap"));
    // The derived device goes before the volume it is named after. Each fake has its own log, so
    // this proves the order within lvremove, but not the order between lvremove, vgremove and
    // pvremove.
    EXPECT_EQ(ReadFakeArgs("lvremove"), (std::vector<std::string>{"-f /dev/vg1/volume_1s1", "-f /dev/vg1/volume_1"}));
    EXPECT_EQ(ReadFakeArgs("vgremove"), (std::vector<std::string>{"-f /dev/vg1"}));
    EXPECT_EQ(ReadFakeArgs("pvremove"), (std::vector<std::string>{"-f /dev/md2"}));
}

TEST_F(Lvm, Removal)
{
    // A caller's name stays one argument: no shell reads it.
    EXPECT_EQ(KIVOLvmLvRemove("/dev/vg1", "v;touch /tmp/lvm-owned"), 0);
    EXPECT_EQ(ReadFakeArgs("lvremove"), (std::vector<std::string>{"-f /dev/vg1/v;touch /tmp/lvm-owned"}));
    EXPECT_FALSE(FileExists("/tmp/lvm-owned"));
    // An empty argument string makes the answer apply whatever the arguments are; the last value
    // is the exit status, which the library has to turn into -1.
    CannedAnswer("lvremove", "", "", 5);
    EXPECT_EQ(KIVOLvmLvRemove("/dev/vg1", "volume_1"), -1);
    EXPECT_EQ(KIVOLvmLvRemove(nullptr, "volume_1"), -1);

    // Mapper nodes are named group, hyphen, volume. vg10-volume_1 is here because it starts with
    // "vg1" too: only a match that includes the hyphen leaves it alone.
    for (const char* n : {"vg1-volume_1", "vg1-iscsi_0", "vg10-volume_1", "vg2-volume_1"})
        WriteFile(std::string("/dev/mapper/") + n, "");
    WriteFile("/dev/vg1/volume_1", "");
    CannedAnswer("vgremove", "", "", 5);
    PKVLIBSZLIST pvs = KVLIBCSzListAlloc(128);
    KVLIBCSzListPush(&pvs, "/dev/md2");
    KVLIBCSzListPush(&pvs, "/dev/md3");
    // A group that stayed is a failure, though the rest is still torn down.
    EXPECT_EQ(KIVOLvmRemove("/dev/vg1", pvs), -1);
    EXPECT_EQ(ReadFakeArgs("pvremove"), (std::vector<std::string>{"-ff -y /dev/md2", "-ff -y /dev/md3"}));
    std::vector<std::string> removed = ReadFakeArgs("dmsetup");
    // Sorted because the test does not depend on the order in which the nodes are removed.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{"remove vg1-iscsi_0", "remove vg1-volume_1"}));
    // The group's directory is gone although vgremove failed.
    EXPECT_FALSE(FileExists("/dev/vg1"));
    CannedAnswer("vgremove", "", "", 0);
    WriteFile("/dev/vg3/volume_1", "");
    // A null PV list is accepted and means there is no PV to wipe; the group and its directory are
    // still removed.
    EXPECT_EQ(KIVOLvmRemove("/dev/vg3", nullptr), 0);
    EXPECT_FALSE(FileExists("/dev/vg3"));
    EXPECT_EQ(KIVOLvmVgRemove("/dev/md2", nullptr), -1);
    EXPECT_EQ(KIVOLvmRemove(nullptr, nullptr), -1);
    // KIVOLvmRemove only reads the list, which stays with the caller to free.
    KVLIBCSzListFree(pvs);
    RemoveAll("/dev/mapper");

    CannedAnswer("lvm", "", "", 3);
    EXPECT_EQ(KIVOLvmPvscan(), -1);
    EXPECT_EQ(KIVOLvmDiskPvRemoveAll(), -1);
}

// A path a caller gives reaches the lvm tools by its place: one that would
// read as an option is refused before any tool runs.
TEST_F(Lvm, OptionLikePathsAreRefused)
{
    char uuid[64];
    PLVM_LV_INFO lvs = nullptr;
    PKVLIBSZLIST pvs = KVLIBCSzListAlloc(128);
    // Lambdas give functions with different signatures one common form, so a single loop can check
    // them. The string only labels a failure.
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"pvremove", [] { return KIVOLvmPvRemove("-ff"); }},
        {"rm lv path", [] { return KIVOLvmRmLvPath("--config=x"); }},
        {"lv uuid", [&] { return KIVOLvmLvUUIDGet("-a", uuid, sizeof uuid); }},
        {"vg lvs", [&] { return KIVOLvmVgSbEnumLv("--units=k", &lvs); }},
        {"vg pvs", [&] { return KIVOLvmVgSbEnumPv("-o", &pvs); }},
        {"vg remove", [] { return KIVOLvmVgRemove("-f", nullptr); }},
    };
    for (const auto& [what, call] : calls) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(call(), -1) << what;
    }
    EXPECT_EQ(lvs, nullptr);
    // The -1 alone could also come from a tool that ran and failed; the empty logs show that none
    // was started.
    for (const char* tool : {"pvremove", "pvs", "lvs", "vgs", "vgremove", "lvremove"})
        EXPECT_TRUE(ReadFakeArgs(tool).empty()) << tool;
    KVLIBCSzListFree(pvs);
}

TEST_F(Lvm, PvRemoveAllEndsWhenAPvStays)
{
    // pvremove takes its PV out of the listing, except the one that fails.
    WriteFile("/tmp/fake.pvs.d/out", "  /dev/sda5|vg1|U1|1\n  /dev/sdq1|vg7|U7|1\n  /dev/sdb5|data|U8|1\n  /dev/md2|vg2|U2|1\n");
    // The third argument is the device, after "-ff" and "-y". The new listing goes to a temporary
    // file first, since redirecting grep's output onto its own input would empty it. The bar in
    // the pattern ends the name, so sda5 could not match sda50.
    InstallFake("/usr/sbin/pvremove",
                "echo \"$*\" >> /tmp/fake.pvremove.args\n"
                "[ \"$3\" = /dev/sdq1 ] && exit 5\n"
                "grep -v \"^  $3|\" /tmp/fake.pvs.d/out > /tmp/pvs.new; mv /tmp/pvs.new /tmp/fake.pvs.d/out");
    // A PV that could not be removed does not make the call fail; 0 means the loop ended, not that
    // each disk PV is gone.
    EXPECT_EQ(KIVOLvmDiskPvRemoveAll(), 0);
    EXPECT_EQ(ReadFakeArgs("vgremove"), (std::vector<std::string>{"-f /dev/vg7", "-f /dev/vg1", "-f /dev/vg7"}));
    EXPECT_EQ(ReadFakeArgs("pvremove"), (std::vector<std::string>{"-ff -y /dev/sdb5", "-ff -y /dev/sdq1", "-ff -y /dev/sda5",
                                                                   "-ff -y /dev/sdq1"}));
    EXPECT_EQ(ReadFile("/tmp/fake.pvs.d/out"), "  /dev/sdq1|vg7|U7|1\n  /dev/md2|vg2|U2|1\n");
}

TEST(LvmRecords, ReferencesAndCopies)
{
    PLVM_VG_INFO vg = KIVOLvmVgInfoAlloc();
    ASSERT_NE(vg, nullptr);
    ASSERT_NE(vg->pPVList, nullptr);
    // Freeing a record with several references only lowers the count, here from 3 to 2, so the
    // record can still be read afterwards.
    vg->references = 3;
    KIVOLvmVgInfoFree(vg);
    EXPECT_EQ(vg->references, 2);
    // Back to one reference, so that the last free really releases the record.
    vg->references = 1;
    PLVM_LV_INFO a = KIVOLvmLvInfoAlloc(), b = KIVOLvmLvInfoAlloc();
    std::strcpy(a->szName, "a");
    std::strcpy(b->szName, "b");
    // The push appends at the tail and has to clear this link. If it stayed, the list would run
    // from a to b and back to a, and duplicating it would never end.
    b->pNext = a;  // cleared by the push
    KIVOLvmLvInfoListPush(&vg->pLVList, a);
    KIVOLvmLvInfoListPush(&vg->pLVList, b);
    PLVM_LV_INFO copy = KIVOLvmLvInfoListDup(vg->pLVList);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->szName, "a");
    ASSERT_NE(copy->pNext, nullptr);
    EXPECT_STREQ(copy->pNext->szName, "b");
    EXPECT_EQ(copy->pNext->pNext, nullptr);
    // The copy has its own nodes and is freed separately from the original, which goes with the
    // group.
    KIVOLvmLvInfoListFree(copy);
    KIVOLvmVgInfoFree(vg);
    KIVOLvmVgInfoFree(nullptr);
}

}  // namespace
