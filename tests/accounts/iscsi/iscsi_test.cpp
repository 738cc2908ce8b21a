/*
 * Drives the iSCSI configuration functions against real files on disk and checks both what they
 * write and what they load back. The writer tests add or remove targets, LUNs, mappings and ACL
 * rules, then read the files as sections or raw text. The loading tests start from a fixed set of
 * objects and pass filters to KIVOISCSIConfGet, which returns linked lists. The tests share the
 * four configuration files and the library's last error, so each one starts by deleting the files
 * and clearing the error, and two runs against the same files would disturb each other.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "devroot.h"
#include "helper_process.h"
#include "section_file.h"
#include "kivo_iscsi.h"
#include "kivo_space_lock.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_szhash.h"

namespace kivo::test {
namespace {

// Fills in both credential pairs whatever auth is, so that a test can tell which of them the
// writer stores and which the loader hands back. Two targets with the same name also get the same
// iqn.
KIVOISCSITARGET Target(int tid, const char* name, int auth = KIVO_ISCSI_AUTH_CHAP)
{
    // Zeroing matters beyond tidiness: hdr_chksum and bkp_obj are not set below, and the expected
    // section shows them as "no" and "0".
    KIVOISCSITARGET t = {};
    t.tid = tid;
    t.enabled = 1;
    t.data_chksum = 1;
    snprintf(t.name, sizeof t.name, "%s", name);
    snprintf(t.iqn, sizeof t.iqn, "iqn.2000-01.com.example:%s", name);
    t.recv_seg_bytes = 262144;
    t.send_seg_bytes = 4096;
    t.max_sessions = 2;
    t.auth = auth;
    strcpy(t.username, "chapuser");
    strcpy(t.password, "chapsecret12");
    strcpy(t.mutual_username, "mu");
    strcpy(t.mutual_password, "mutualsecret");
    return t;
}

// lunType is left at zero, since the loading tests expect it to be worked out from the root path:
// /dev/vg1/lv2 loads as a block LUN, a path under /volume1 as a file LUN.
KIVOISCSILUN Lun(int lid, const char* name, const char* root)
{
    KIVOISCSILUN l = {};
    l.lid = lid;
    snprintf(l.name, sizeof l.name, "%s", name);
    snprintf(l.rootpath, sizeof l.rootpath, "%s", root);
    // 5 * 2^40 = 5497558138880, the decimal text expected in the LUN section. The ull suffix is
    // needed because shifting a plain int by 40 bits is undefined.
    l.bytes = 5ull << 40;
    l.pre_alloc = 1;
    return l;
}

class Iscsi : public ::testing::Test {
protected:
    void SetUp() override
    {
        kivo::test::Run("mkdir -p /usr/kivo/etc");
        for (const char* f : {SZF_ISCSI_TARGET, SZF_ISCSI_LUN, SZF_ISCSI_MAPPING, SZF_ISCSI_ACL})
            RemoveAll(f);
        // An error code left by an earlier test could otherwise satisfy a KVLIBCErrGet check here.
        KVLIBCErrSet(0, nullptr, 0);
    }
};

TEST_F(Iscsi, TargetSectionIsMadeRootOnlyAndReplacedKeepingOtherKeys)
{
    KIVOISCSITARGET t = Target(3, "vault");
    ASSERT_EQ(KIVOISCSIConfTargetAdd(&t), 0);
    struct stat st;
    ASSERT_EQ(stat(SZF_ISCSI_TARGET, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds CHAP passwords";
    // The whole section is compared, so a missing, extra or changed key fails. With plain CHAP the
    // mutual flag is "no", yet the mutual name and password are still stored.
    const std::map<std::string, std::string> want = {
        {"tid", "3"},           {"name", "vault"},       {"iqn", "iqn.2000-01.com.example:vault"},
        {"enabled", "yes"},     {"authen", "yes"},       {"username", "chapuser"},
        {"password", "chapsecret12"}, {"mutual", "no"},  {"mutual_username", "mu"},
        {"mutual_password", "mutualsecret"}, {"hdr_chksum", "no"}, {"data_chksum", "yes"},
        {"send_seg_bytes", "4096"}, {"recv_seg_bytes", "262144"}, {"max_sessions", "2"}, {"bkp_obj", "0"}};
    EXPECT_EQ(Section(SZF_ISCSI_TARGET, "iSCSI_T3"), want);
    // The parsed map does not show the layout, so the tab before the key and the line end are
    // checked in the raw text.
    EXPECT_NE(ReadFile(SZF_ISCSI_TARGET).find("\tname=vault\n"), std::string::npos);

    // A key of the section this writer does not know stays; the rest is replaced.
    WriteFile(SZF_ISCSI_TARGET, ReadFile(SZF_ISCSI_TARGET) + "\tvendor_key=kept\n", 0644);
    // Mode 3 is none of the modes the other writes use, and neither flag gets a yes or no for it.
    // operator[] also returns an empty string for an absent key, so the checks below accept a key
    // that is empty or missing.
    t.auth = 3;
    t.enabled = 0;
    ASSERT_EQ(KIVOISCSIConfTargetAdd(&t), 0);
    auto s = Section(SZF_ISCSI_TARGET, "iSCSI_T3");
    EXPECT_EQ(s["vendor_key"], "kept");
    EXPECT_EQ(s["enabled"], "no");
    EXPECT_EQ(s["authen"], "");
    EXPECT_EQ(s["mutual"], "");
    ASSERT_EQ(stat(SZF_ISCSI_TARGET, &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "a file others could read is made root-only";
    // Mode 0 turns both flags off and mode 2 turns both on. CHAP alone, with authen on and mutual
    // off, was covered by the first write.
    for (int mode : {0, 2}) {
        t.auth = mode;
        ASSERT_EQ(KIVOISCSIConfTargetAdd(&t), 0);
        s = Section(SZF_ISCSI_TARGET, "iSCSI_T3");
        EXPECT_EQ(s["authen"], mode ? "yes" : "no");
        EXPECT_EQ(s["mutual"], mode ? "yes" : "no");
    }
    // Four successful adds of tid 3 leave one section, because the section is named by the tid and
    // replaced rather than appended.
    EXPECT_EQ(Sections(SZF_ISCSI_TARGET), (std::vector<std::string>{"iSCSI_T3"}));

    // A line break inside a value would start a new line in the file, which could then be read as
    // another key or section.
    strcpy(t.name, "two\nlines");
    EXPECT_EQ(KIVOISCSIConfTargetAdd(&t), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOISCSIConfTargetAdd(nullptr), -1);
}

TEST_F(Iscsi, LunsAndMappingRanges)
{
    KIVOISCSILUN l = Lun(7, "disk", "/volume1/@iSCSI/disk.img");
    ASSERT_EQ(KIVOISCSIConfLunAdd(&l), 0);
    const std::map<std::string, std::string> want = {{"lid", "7"},           {"name", "disk"},
                                                     {"rootpath", "/volume1/@iSCSI/disk.img"},
                                                     {"bytes", "5497558138880"}, {"pre_alloc", "yes"},
                                                     {"bkp_obj", "0"},       {"vaai_support", "no"}};
    EXPECT_EQ(Section(SZF_ISCSI_LUN, "iSCSI_L7"), want);
    EXPECT_EQ(KIVOISCSIConfLunRemove(&l), 0);
    EXPECT_EQ(Sections(SZF_ISCSI_LUN), (std::vector<std::string>{}));
    // The removal above left a file without sections. Deleting it now checks the other empty case,
    // where there is no file at all.
    RemoveAll(SZF_ISCSI_LUN);
    EXPECT_EQ(KIVOISCSIConfLunRemove(&l), 0) << "a missing file is no failure";

    // The accepted ranges are tid 1 to 256, lid 1 to 1024 and lun 0 to 255. The second row takes
    // all three upper limits at once, and each failing row has one number out of range, so its
    // result points at that check.
    const struct {
        unsigned tid, lid, lun;
        int result;
    } cases[] = {{1, 1, 0, 0},   {256, 1024, 255, 0}, {257, 1, 0, -1}, {0, 1, 0, -1},
                 {1, 1025, 0, -1}, {1, 0, 0, -1},      {1, 1, 256, -1}};
    for (const auto& c : cases) {
        // Cleared for each row, or the code set by one refused row would pass for the next.
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOISCSIConfMappingAdd(c.tid, c.lid, c.lun), c.result) << c.tid << "/" << c.lid << "/" << c.lun;
        if (c.result) {
            EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
        }
    }
    // The section name carries the tid and lid but not the lun, which is stored only as a key.
    EXPECT_EQ(Section(SZF_ISCSI_MAPPING, "iSCSI_MAP_T256_L1024"),
              (std::map<std::string, std::string>{{"tid", "256"}, {"lid", "1024"}, {"lun", "255"}}));
}

// The initiator name becomes part of the section header. A name such as "a]" followed by a line
// break and "[iSCSI_T1" would close that header and open another one, so brackets, spaces and line
// breaks must be refused.
TEST_F(Iscsi, AclsAndInitiatorNamesThatForgeSections)
{
    ASSERT_EQ(KIVOISCSIConfAclAdd(1, "iqn.1991-05.com.microsoft:pc", 3), 0);
    EXPECT_EQ(Section(SZF_ISCSI_ACL, "iSCSI_ACL_T1_iqn.1991-05.com.microsoft:pc"),
              (std::map<std::string, std::string>{{"authority", "3"}}));
    // Taken after one good rule, so the comparison below shows that the refused adds left existing
    // content byte for byte as it was.
    const std::string before = ReadFile(SZF_ISCSI_ACL);
    // One character over the limit: the same letter repeated 255 times is accepted further down.
    const std::string tooLong(256, 'a');
    for (const char* bad : {"a]\n[iSCSI_T1", "x[y", "has space", "two\nlines", "", tooLong.c_str()}) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOISCSIConfAclAdd(1, bad, 1), -1) << bad;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    // Authority 3 was accepted above, so 4 is the first value past the range, as 257 is for the
    // tid.
    EXPECT_EQ(KIVOISCSIConfAclAdd(1, "ok", 4), -1);
    EXPECT_EQ(KIVOISCSIConfAclAdd(257, "ok", 1), -1);
    EXPECT_EQ(KIVOISCSIConfAclAdd(1, nullptr, 1), -1);
    EXPECT_EQ(ReadFile(SZF_ISCSI_ACL), before);
    EXPECT_EQ(KIVOISCSIConfAclAdd(1, std::string(255, 'a').c_str(), 1), 0);
    EXPECT_EQ(KIVOISCSIConfAclRemove(1, "iqn.1991-05.com.microsoft:pc"), 0);
    // Removing a rule that is already gone counts as success, so callers can repeat a removal.
    EXPECT_EQ(KIVOISCSIConfAclRemove(1, "iqn.1991-05.com.microsoft:pc"), 0);
    EXPECT_EQ(Sections(SZF_ISCSI_ACL), (std::vector<std::string>{"iSCSI_ACL_T1_" + std::string(255, 'a')}));
}

// Tids 1 and 12 are chosen because "iSCSI_ACL_T1" is also the start of "iSCSI_ACL_T12_b". A
// removal that compared only the beginning of the name would delete the rules of target 12
// together with those of target 1.
TEST_F(Iscsi, TargetRemovalTakesItsAclsByNumber)
{
    KIVOISCSITARGET t1 = Target(1, "one"), t12 = Target(12, "twelve");
    ASSERT_EQ(KIVOISCSIConfTargetAdd(&t1), 0);
    ASSERT_EQ(KIVOISCSIConfTargetAdd(&t12), 0);
    ASSERT_EQ(KIVOISCSIConfAclAdd(1, "a", 1), 0);
    ASSERT_EQ(KIVOISCSIConfAclAdd(12, "b", 1), 0);
    ASSERT_EQ(KIVOISCSIConfAclAdd(1, "c", 2), 0);
    ASSERT_EQ(KIVOISCSIConfTargetRemove(&t1), 0);
    EXPECT_EQ(Sections(SZF_ISCSI_TARGET), (std::vector<std::string>{"iSCSI_T12"}));
    EXPECT_EQ(Sections(SZF_ISCSI_ACL), (std::vector<std::string>{"iSCSI_ACL_T12_b"}));

    // A section of another form fails the removal but does not stop it: the
    // target's later rules would pass to the next target given its tid.
    WriteFile(SZF_ISCSI_ACL, "[iSCSI_ACL_T12_x]\n\tauthority=1\n[stray]\n\tauthority=1\n[iSCSI_ACL_T12_y]\n"
                             "\tauthority=1\n[iSCSI_ACL_T1_z]\n\tauthority=0\n");
    // The call reports failure because of [stray], but the rule for y, which comes after it, is
    // gone as well as the one for x. The malformed section and the rule of target 1 stay.
    EXPECT_EQ(KIVOISCSIConfTargetAclsRemove(12), -1);
    EXPECT_EQ(Sections(SZF_ISCSI_ACL), (std::vector<std::string>{"stray", "iSCSI_ACL_T1_z"}));
    RemoveAll(SZF_ISCSI_ACL);
    EXPECT_EQ(KIVOISCSIConfTargetAclsRemove(12), 0);
    EXPECT_EQ(KIVOISCSIConfTargetAclsRemove(0), -1);
}

// Another process holding the file's space lock: the writer gives up after
// its 10 seconds.
TEST_F(Iscsi, ALockHeldElsewhereTimesTheWriterOut)
{
    HoldingChild holder([] { return KIVOSpaceLock(KIVO_SPACE_LOCK_ISCSI_MAPPING, 1) >= 0 ? 'y' : 'n'; });
    // The answer shows that the child has the lock before timing starts; without this check the
    // writer could run first and succeed.
    ASSERT_EQ(holder.answer(), 'y');
    // The steady clock is used because a change of the system time would distort the measured
    // wait.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(KIVOISCSIConfMappingAdd(1, 1, 0), -1);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(KVLIBCErrGet(), ERR_TIMED_OUT);
    // Half a second of slack is allowed below the 10-second limit, and the wide upper bound leaves
    // room for a busy machine.
    EXPECT_GE(waited, 9.5);
    EXPECT_LT(waited, 40.0);
    EXPECT_FALSE(FileExists(SZF_ISCSI_MAPPING));
    // Other files have locks of their own.
    EXPECT_EQ(KIVOISCSIConfAclAdd(1, "free", 1), 0);
    holder.Release();
    // The same arguments succeed once the lock is free, so the earlier failure came from the lock
    // and not from the values.
    EXPECT_EQ(KIVOISCSIConfMappingAdd(1, 1, 0), 0);
}

// Writes the objects which the loading tests query. Their expected ids and counts depend on this
// exact set, so adding an object here changes the results of several tests.
class IscsiLoad : public Iscsi {
protected:
    void SetUp() override
    {
        // Must come first, because it deletes the files that the rest of this function fills.
        Iscsi::SetUp();
        // Targets 1 and 3 share a name on purpose, so a search by name has to return both and the
        // name count has to be 2.
        KIVOISCSITARGET a = Target(1, "alpha", KIVO_ISCSI_AUTH_NONE), b = Target(2, "beta"),
                        c = Target(3, "alpha", KIVO_ISCSI_AUTH_MUTUAL_CHAP), d = Target(4, "backup");
        d.bkp_obj = 1;
        for (auto* t : {&a, &b, &c, &d})
            ASSERT_EQ(KIVOISCSIConfTargetAdd(t), 0);
        KIVOISCSILUN l1 = Lun(1, "file", "/volume1/@iSCSI/l1.img"), l2 = Lun(2, "block", "/dev/vg1/lv2"),
                     l3 = Lun(3, "spare", "/volume1/@iSCSI/l3.img"), l4 = Lun(4, "bk", "/dev/vg1/lv4");
        l4.bkp_obj = 1;
        for (auto* l : {&l1, &l2, &l3, &l4})
            ASSERT_EQ(KIVOISCSIConfLunAdd(l), 0);
        // 1 maps lun 1; 2 maps lun 2 and a missing lun 9; a mapping of a missing target 7.
        for (auto m : {std::array<unsigned, 3>{1, 1, 0}, {2, 2, 0}, {2, 9, 1}, {7, 3, 0}, {3, 9, 0}})
            ASSERT_EQ(KIVOISCSIConfMappingAdd(m[0], m[1], m[2]), 0);
    }
    // Owns one load result and frees it even when an ASSERT leaves the test early. The list heads
    // lie inside conf and the lists end by pointing back at them, so a Loaded must not be copied:
    // the nodes would still point to the old heads, and both copies would free the same nodes.
    struct Loaded {
        KIVOISCSICONF conf = {};
        int result = 0;
        ~Loaded() { KIVOISCSIConfFree(&conf); }
        std::vector<int> Tids() const
        {
            std::vector<int> v;
            // The list is circular and ends when it reaches its own head again. The null test
            // covers a conf that is still zeroed, whose next pointer was never set.
            for (auto* l = conf.targets.next; l && l != &conf.targets; l = l->next)
                v.push_back(reinterpret_cast<const KIVOISCSITARGET*>(reinterpret_cast<const char*>(l) -
                                                                      offsetof(KIVOISCSITARGET, list))->tid);
            return v;
        }
        std::vector<int> Lids() const
        {
            std::vector<int> v;
            for (auto* l = conf.luns.next; l && l != &conf.luns; l = l->next)
                v.push_back(reinterpret_cast<const KIVOISCSILUN*>(reinterpret_cast<const char*>(l) -
                                                                   offsetof(KIVOISCSILUN, list))->lid);
            return v;
        }
        // The returned pointers refer to entries owned by conf and are valid only as long as this
        // Loaded exists.
        std::vector<const KIVOISCSIMAPPING*> Maps() const
        {
            std::vector<const KIVOISCSIMAPPING*> v;
            for (auto* l = conf.mappings.next; l && l != &conf.mappings; l = l->next)
                v.push_back(reinterpret_cast<const KIVOISCSIMAPPING*>(reinterpret_cast<const char*>(l) -
                                                                       offsetof(KIVOISCSIMAPPING, list)));
            return v;
        }
    };
    // The filter is taken by value so that a test can write just the leading members in braces;
    // the remaining ones become zero or null.
    static void Load(Loaded& out, KIVOISCSIFILTER f) { out.result = KIVOISCSIConfGet(&f, &out.conf); }
};

TEST_F(IscsiLoad, KindsBackupObjectsAndLinks)
{
    {
        Loaded l;
        // 0x1000 asks for targets, 0x2000 for LUNs and 0x4000 for mappings. With targets alone,
        // backup target 4 is included.
        Load(l, {0x1000});
        ASSERT_EQ(l.result, 0);
        EXPECT_EQ(l.Tids(), (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(l.conf.nLun, 0);
        EXPECT_EQ(l.conf.nMapping, 0);
        EXPECT_TRUE(l.Lids().empty());
    }
    {
        Loaded l;
        Load(l, {0x7000});
        ASSERT_EQ(l.result, 0);
        EXPECT_EQ(l.Tids(), (std::vector<int>{1, 2, 3})) << "backup objects are left out";
        EXPECT_EQ(l.Lids(), (std::vector<int>{1, 2, 3}));
        // Mappings with a missing end are kept and come in the order they were written: the third
        // names LUN 9 and the fourth target 7, neither of which exists, so those pointers are
        // null.
        ASSERT_EQ(l.conf.nMapping, 5);
        const auto maps = l.Maps();
        EXPECT_EQ(maps[0]->pTarget->tid, 1);
        EXPECT_EQ(maps[0]->pLun->lid, 1);
        EXPECT_EQ(maps[0]->pLun->lunType, KIVO_ISCSI_LUN_FILE);
        EXPECT_EQ(maps[1]->pLun->lunType, KIVO_ISCSI_LUN_BLOCK);
        EXPECT_EQ(maps[2]->pLun, nullptr);
        EXPECT_EQ(maps[3]->pTarget, nullptr);
        const KIVOISCSITARGET* t1 = maps[0]->pTarget;
        EXPECT_EQ(t1->auth, KIVO_ISCSI_AUTH_NONE);
        // Target() gave every target full credentials, but the loaded ones depend on the mode:
        // target 1 has no user name, target 2 has its password but no mutual one, and target 3 has
        // the mutual password too.
        EXPECT_STREQ(t1->username, "");
        EXPECT_EQ(t1->enabled, 1);
        EXPECT_EQ(t1->enabledAsLoaded, 1);
        EXPECT_EQ(t1->max_sessions, 2);
        EXPECT_EQ(maps[1]->pTarget->auth, KIVO_ISCSI_AUTH_CHAP);
        EXPECT_STREQ(maps[1]->pTarget->password, "chapsecret12");
        EXPECT_STREQ(maps[1]->pTarget->mutual_password, "");
        EXPECT_EQ(maps[4]->pTarget->auth, KIVO_ISCSI_AUTH_MUTUAL_CHAP);
        EXPECT_STREQ(maps[4]->pTarget->mutual_password, "mutualsecret");
        EXPECT_EQ(maps[0]->pLun->bytes, 5ull << 40);
    }
    {
        Loaded l;
        // Adding 0x400 to the same three kinds brings backup target 4 and backup LUN 4 back in.
        Load(l, {0x7400});
        EXPECT_EQ(l.Tids(), (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(l.Lids(), (std::vector<int>{1, 2, 3, 4}));
    }
}

// Only complete mappings stay, and the LUNs and targets they name: a target
// whose only mapping lacks its LUN goes as well.
TEST_F(IscsiLoad, MappedOnly)
{
    Loaded l;
    Load(l, {0x7200});
    ASSERT_EQ(l.result, 0);
    // Of the five mappings only 1-1 and 2-2 have both ends. Target 3 pointed only at missing LUN
    // 9, and LUN 3 was named only by missing target 7, so both drop out.
    EXPECT_EQ(l.Tids(), (std::vector<int>{1, 2}));
    EXPECT_EQ(l.Lids(), (std::vector<int>{1, 2}));
    ASSERT_EQ(l.conf.nMapping, 2);
    EXPECT_EQ(l.conf.nTarget, 2);
    EXPECT_EQ(l.conf.nLun, 2);
}

TEST_F(IscsiLoad, Filters)
{
    const int tids[] = {2, 4}, lids[] = {3};
    // Each row gives a filter and the ids it must select. In the first, 0x7001 with tid 2 narrows
    // targets and mappings but not LUNs: all four LUNs stay, along with mappings 2-2 and 2-9. In
    // the 0x2092 row the path and name match nothing, yet LUN 3 is returned.
    const struct {
        KIVOISCSIFILTER f;
        std::vector<int> tids, lids;
        int maps;
    } cases[] = {
        {{0x7001, 2}, {2}, {1, 2, 3, 4}, 2},
        {{0x1100, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, tids, nullptr, 2, 0}, {2, 4}, {}, 0},
        {{0x1004, 0, 0, 0, nullptr, "alpha"}, {1, 3}, {}, 0},
        {{0x1008, 0, 0, 0, nullptr, nullptr, nullptr, "iqn.2000-01.com.example:beta"}, {2}, {}, 0},
        {{0x2002, 0, 0, 0, "/dev/vg1/lv2"}, {}, {2}, 0},
        {{0x2010, 0, 0, 0, nullptr, nullptr, "spare"}, {}, {3}, 0},
        {{0x2020, 0, 4}, {}, {4}, 0},
        {{0x2092, 0, 0, 0, "/nowhere", nullptr, "x", nullptr, nullptr, lids, 0, 1}, {}, {3}, 0},  // the array decides
        {{0x4040, 0, 0, 1}, {}, {}, 1},
    };
    for (const auto& c : cases) {
        Loaded l;
        Load(l, c.f);
        ASSERT_EQ(l.result, 0) << std::hex << c.f.flags;
        EXPECT_EQ(l.Tids(), c.tids) << std::hex << c.f.flags;
        EXPECT_EQ(l.Lids(), c.lids) << std::hex << c.f.flags;
        EXPECT_EQ(l.conf.nMapping, c.maps) << std::hex << c.f.flags;
    }
    EXPECT_EQ(KIVOISCSITargetNameExists("alpha"), 2);
    EXPECT_EQ(KIVOISCSITargetNameExists("beta"), 1);
    EXPECT_EQ(KIVOISCSITargetNameExists("none"), 0);
    EXPECT_EQ(KIVOISCSITargetNameExists(nullptr), -1);
}

TEST_F(IscsiLoad, BrokenSectionsFailTheirKind)
{
    WriteFile(SZF_ISCSI_LUN, ReadFile(SZF_ISCSI_LUN) + "[iSCSI_L9]\n\tlid=9\n\tname=x\n\trootpath=/tmp/x.img\n"
                                                       "\tbytes=1\n\tpre_alloc=no\n");
    Loaded l;
    Load(l, {0x3000});
    EXPECT_EQ(l.result, -1) << "a LUN outside /dev and /volume";
    // The targets were readable, but one bad LUN fails the whole request and nothing is handed
    // out.
    EXPECT_EQ(l.conf.nTarget, 0);
    EXPECT_EQ(l.conf.nLun, 0);

    WriteFile(SZF_ISCSI_TARGET, ReadFile(SZF_ISCSI_TARGET) + "[iSCSI_T9]\n\ttid=9\n\tname=x\n");
    Loaded m;
    Load(m, {0x1000});
    EXPECT_EQ(m.result, -1) << "a target without its keys";
    EXPECT_EQ(m.conf.nTarget, 0);
    EXPECT_TRUE(SyslogContains("Failed to get iqn in /usr/kivo/etc/iscsi_target.conf"));

    for (const char* f : {SZF_ISCSI_TARGET, SZF_ISCSI_LUN, SZF_ISCSI_MAPPING})
        RemoveAll(f);
    // A fresh result is used because l and m still hold the outcome of their own loads.
    Loaded none;
    Load(none, {0x7200});
    EXPECT_EQ(none.result, 0) << "missing files hold nothing";
    EXPECT_EQ(none.conf.nTarget + none.conf.nLun + none.conf.nMapping, 0);
    EXPECT_EQ(KIVOISCSIConfGet(nullptr, &none.conf), -1);
}

}  // namespace
}  // namespace kivo::test
