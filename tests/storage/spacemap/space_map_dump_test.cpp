/*
 * Runs the dump of the space map from end to end: fixture arrays, loop disks and canned mdadm and
 * LVM output make up a machine, the dump turns it into an XML map, and the tests read that map
 * both as text and through the parser. SetUp clears what the test before left behind, and tests
 * that need arrays then call Machine before they dump. Beside the current map they check the dated
 * copies in /etc/space, and what is left when two dumps overlap or a dump is killed. The last test
 * needs no machine and writes the status file from a list built by hand.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devroot.h"
#include "kivo_pool_meta.h"
#include "kivo_space_block.h"
#include "kivo_space_map.h"
#include "storage_fixture.h"
#include "tests/fakes/get_key_value.h"

using namespace kivo::test;

namespace {

// Makes a text field of exactly cb bytes: longer text loses its tail, shorter text is filled with
// NUL bytes. Field("uu2", 64) is 3 letters and 61 NULs. Text of cb bytes or more ends without a
// NUL.
std::string Field(const std::string& s, size_t cb)
{
    std::string f = s.substr(0, cb);
    f.resize(cb, '\0');
    return f;
}

// Most significant byte first on any host, because the shifts work on the value and not on memory:
// Be(258) gives 0, 0, 1, 2. The braces build the string from a list of characters, so zero bytes
// are kept and do not end it.
std::string Be(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// readdir promises no order, so the names are sorted; as they carry date and time, that also puts
// the oldest first. Comparing just the 13 letters of the prefix takes in half-written leftovers
// with a longer ending too. A missing folder gives an empty list.
std::vector<std::string> History()
{
    std::vector<std::string> out;
    if (DIR* d = ::opendir("/etc/space")) {
        while (dirent* e = ::readdir(d))
            if (std::strncmp(e->d_name, "space_history", 13) == 0)
                out.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// gtest builds a new fixture object for each test, so disks_ starts empty, but files under /tmp,
// /etc and /dev outlive the object and have to be removed in SetUp.
class MapDump : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallGetKeyValueAnswer("yes");
        for (const char* t : {"/sbin/mdadm", "/sbin/vgs", "/sbin/pvs", "/usr/sbin/lvs"})
            InstallCannedTool(t);
        UseModelPortMasks();
        // Arrays, a map or history copies from an earlier test would change the counts checked
        // below, such as the single copy after one dump.
        RemoveFixtureArrays();
        RemoveAll("/tmp/space");
        RemoveAll("/etc/space");
        RemoveAll("/dev/vg1");
    }

    // The pool vg1 on md2 and md3 (sda, sdb), md101 on sdc7 without a group,
    // and md4 on sdc and sdd whose group vg4 is not live.
    void Machine()
    {
        for (const char* d : {"sda", "sdb", "sdc", "sdd"}) {
            MakeDiskImage(std::string("/tmp/") + d + ".img", 1);
            // Held through disks_ because a local object would be destroyed at the end of each
            // turn of the loop.
            disks_.push_back(std::make_unique<LoopDisk>(std::string("/tmp/") + d + ".img", std::string("/dev/") + d));
            // A failed assertion leaves Machine only; the calling test carries on with its own
            // checks.
            ASSERT_TRUE(disks_.back()->ok());
        }
        // The first number of each request is the RAID level that the map later shows: raid1 for
        // md2, raid5 for md3, raid0 for md4. The spare sdb6, which has no slot, turns md3 into
        // raid5+spare.
        WriteFixtureArray(2, FixtureArrayRequests(1, 2), {{"sda5", "in_sync", "0"}, {"sdb5", "in_sync", "1"}});
        WriteFixtureArray(3, FixtureArrayRequests(5, 2), {{"sda6", "in_sync", "0"}, {"sdb6", "spare", "none"}});
        WriteFixtureArray(101, FixtureArrayRequests(1, 1), {{"sdc7", "in_sync", "0"}});
        WriteFixtureArray(4, FixtureArrayRequests(0, 2), {{"sdc8", "in_sync", "0"}, {"sdd8", "in_sync", "1"}});
        // One member of each array has an answer, and it is the last one listed. The blocks below
        // repeat uu2, uu3 and uu4, but uu101 is in none of them, which leaves md101 without a
        // group.
        for (const auto& [dev, uuid] : std::vector<std::pair<std::string, std::string>>{
                 {"/dev/sdb5", "uu2"}, {"/dev/sdb6", "uu3"}, {"/dev/sdc7", "uu101"}, {"/dev/sdd8", "uu4"}})
            CannedAnswer("mdadm", "-E " + dev, "     Array UUID : " + uuid + "\n");
        // Builds the block that is written to a disk. The fields have no separators, so their
        // order and widths are the format: 1368 bytes up to and including the UUID count, then 64
        // for each UUID, which makes 1496 for the pool's two.
        auto block = [](const std::string& vg, const std::string& vgUuid, int type, const std::string& path,
                        const std::vector<std::string>& uuids) {
            // The 2 just before the UUID count is a value of its own: vg4 lists a single UUID, and
            // the map still gives it designed_pv_counts 2.
            std::string b = Field(KIVO_BLOCK_MAGIC, 64) + Be(4) + Be(type) + Field(path, 256) + Field("", 128) +
                            Field("", 512) + Be(0) + Be(1) + Field(vg, 128) + Field(vgUuid, 256) + Be(2) +
                            Be(uuids.size());
            for (const auto& u : uuids)
                b += Field(u, 64);
            return b;
        };
        // Both disks of the pool carry its block. The block of vg4 is on sdd alone, though md4
        // also has a member on sdc.
        Put("/dev/sda", block("/dev/vg1", "VgU1", 4, "/dev/vg1", {"uu2", "uu3"}));
        Put("/dev/sdb", block("/dev/vg1", "VgU1", 4, "/dev/vg1", {"uu2", "uu3"}));
        Put("/dev/sdd", block("/dev/vg4", "VgU4", 4, "/dev/vg4", {"uu4"}));
        // Only vg1 is listed. That vg4 is absent here, while its block is on a disk, is what makes
        // it a crashed group in the map.
        CannedAnswer("vgs", "--noheading -o vg_name,vg_uuid,vg_size,vg_free,vg_extent_size --separator | --unit b",
                     "  vg1|VgU1|62914560B|4194304B|4194304B\n");
        CannedAnswer("vgs", "--noheading -o pv_name /dev/vg1", "  /dev/md2  \n  /dev/md3  \n");
        // The reserved area is listed like any other logical volume, yet the pool expected below
        // shows volume_1 and iscsi_0 only.
        CannedAnswer("vgs", "--noheading /dev/vg1 -o lv_name,lv_uuid,lv_size --units b --nosuffix --separator |",
                     "  volume_1|L1|20971520\n  iscsi_0|L2|8388608\n  kivo_vg_reserved_area|L3|4194304\n");
        // Two pairs of name and description, each text 1024 bytes wide, follow a head of 72 bytes:
        // 4168 in all. The descriptions hold &, <, > or quotes so that the escaping in the XML is
        // put to use.
        const std::string area = Field(POOL_META_MAGIC, 64) + Be(1) + Be(2) + Field("volume_1", 1024) +
                                 Field("Media & more", 1024) + Field("iscsi_0", 1024) + Field("LUN \"a<b&c\"", 1024);
        WriteFile("/dev/vg1/kivo_vg_reserved_area", area);
    }

    // Opens without O_CREAT, so a device that is missing fails the test instead of becoming a
    // plain file. pwrite changes only the bytes from KIVO_BLOCK_OFFSET on.
    static void Put(const std::string& dev, const std::string& bytes)
    {
        const int fd = ::open(dev.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), KIVO_BLOCK_OFFSET), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }

    std::vector<std::unique_ptr<LoopDisk>> disks_;
};

TEST_F(MapDump, NoArraysWriteAnEmptyDocument)
{
    // The dump returns the number of spaces, so 0 is a success here, and the empty document still
    // gets its copy in the history.
    EXPECT_EQ(KIVOSpaceMapFileDump(), 0);
    EXPECT_EQ(ReadFile(SZF_SPACE_MAPPING), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n</spaces>\n");
    PSPACE_INFO list = nullptr;
    EXPECT_EQ(KIVOSpaceMapFileParse(SZF_SPACE_MAPPING, &list), 0);
    EXPECT_EQ(History().size(), 1u);
    struct stat st;
    // SetUp removed the folder, so the mode seen here is the one the dump gave it. The mask 07777
    // brings in the set-id and sticky bits as well.
    ASSERT_EQ(::stat("/etc/space", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(SZF_SPACE_MAPPING, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(MapDump, PoolsVolumesAndTheirHistory)
{
    Machine();
    // Four arrays give three spaces, since md2 and md3 belong to the one pool; md101 and vg4 are
    // the others.
    ASSERT_EQ(KIVOSpaceMapFileDump(), 3);
    const std::string main = ReadFile(SZF_SPACE_MAPPING);
    // The pool on both arrays, its volume and its LUN, whose path reads back whole.
    const std::string pool =
        "\t<space path=\"/dev/vg1\" reference=\"@storage_pool\" >\n"
        "\t\t<device>\n"
        "\t\t\t<lvm path=\"/dev/vg1\" uuid=\"VgU1\" designed_pv_counts=\"2\" status=\"normal\" total_size=\"62914560\" "
        "free_size=\"4194304\" pe_size=\"4194304\">\n"
        "\t\t\t\t<raids>\n"
        "\t\t\t\t\t<raid path=\"/dev/md3\" uuid=\"uu3\" level=\"raid5+spare\" version=\"1.2\">\n"
        "\t\t\t\t\t</raid>\n"
        "\t\t\t\t\t<raid path=\"/dev/md2\" uuid=\"uu2\" level=\"raid1\" version=\"1.2\">\n"
        "\t\t\t\t\t</raid>\n"
        "\t\t\t\t</raids>\n"
        "\t\t\t</lvm>\n"
        "\t\t</device>\n"
        "\t\t<reference>\n"
        "\t\t\t<volumes>\n"
        "\t\t\t\t<volume path=\"/volume1\" dev_path=\"/dev/vg1/volume_1\">\n"
        "\t\t\t\t</volume>\n"
        "\t\t\t</volumes>\n"
        "\t\t\t<iscsitrgs>\n"
        "\t\t\t\t<iscsitrg path=\"LUN &quot;a&lt;b&amp;c&quot;\" dev_path=\"/dev/vg1/iscsi_0\">\n"
        "\t\t\t\t</iscsitrg>\n"
        "\t\t\t</iscsitrgs>\n"
        "\t\t</reference>\n"
        "\t</space>\n";
    // Searching for the pool as one block fixes its inner order, md3 before md2, but not its place
    // among the three spaces.
    EXPECT_NE(main.find(pool), std::string::npos) << main;
    // md101 without a group is a volume of its own; vg4 is not live.
    EXPECT_NE(main.find("<space path=\"/dev/md101\" reference=\"/volumeX1\" >"), std::string::npos) << main;
    EXPECT_NE(main.find("<volume path=\"/volumeX1\" dev_path=\"/dev/md101\">"), std::string::npos);
    // With no live group to ask, name and uuid are those of the block on sdd, and the three sizes
    // are 0.
    EXPECT_NE(main.find("<lvm path=\"/dev/vg4\" uuid=\"VgU4\" designed_pv_counts=\"2\" status=\"crashed\" "
                        "total_size=\"0\" free_size=\"0\" pe_size=\"0\">"),
              std::string::npos);
    EXPECT_NE(main.find("<raid path=\"/dev/md4\" uuid=\"uu4\" level=\"raid0\" version=\"1.2\">"), std::string::npos);
    // The current map leaves the member disks out; the history copy checked further down has them.
    EXPECT_EQ(main.find("<disks>"), std::string::npos);

    PSPACE_INFO list = nullptr;
    ASSERT_EQ(KIVOSpaceMapFileParse(SZF_SPACE_MAPPING, &list), 3);
    // In the arrays' enumeration order: md101, md4, then md3 of the pool.
    const SPACE_INFO* vg1 = list->pNext->pNext;
    ASSERT_NE(vg1->pVg, nullptr);
    ASSERT_NE(vg1->pVg->pLVList, nullptr);
    ASSERT_NE(vg1->pVg->pLVList->pNext, nullptr);
    EXPECT_STREQ(vg1->pVg->pLVList->pNext->szSpacePath, "LUN \"a<b&c\"");
    KIVOSpaceInfoListFree(list);

    const auto copies = History();
    ASSERT_EQ(copies.size(), 1u);
    const std::string history = ReadFile("/etc/space/" + copies[0]);
    EXPECT_NE(history.find("<disks>"), std::string::npos);
    EXPECT_NE(history.find("<disk status=\"spare\" dev_path=\"/dev/sdb6\""), std::string::npos) << history;
    // The status file is plain text, so the & stands as it is, where the XML needs an entity.
    EXPECT_NE(ReadFile(SZF_SPACE_META_STATUS).find("[/dev/vg1/volume_1]\n\t desc=\"Media & more\"\n\t reuse_space_id=\"\"\n"),
              std::string::npos)
        << ReadFile(SZF_SPACE_META_STATUS);
}

TEST_F(MapDump, HistoryKeepsTheTwentyGreatest)
{
    ::mkdir("/etc/space", 0700);
    // The tens of i go into the day and the units into the time, so the names sort in the order of
    // i, from 20200100_00000 to 20200102_00004.
    for (int i = 0; i < 25; ++i)
        WriteFile("/etc/space/space_history_2020010" + std::to_string(i / 10) + "_0000" + std::to_string(i % 10) +
                      ".xml",
                  "old");
    WriteFile("/etc/space/space_history_20190101_000000.xml.Ab12Cd", "left over");
    // Lives in the same folder but lacks the prefix, so the clean-up has to pass it by.
    WriteFile("/etc/space/vspace_layer.conf", "kept");
    ASSERT_EQ(KIVOSpaceMapFileDump(), 0);
    const auto copies = History();
    // 25 old files, the leftover and the new copy make 27, so 7 go: the leftover of 2019, then i =
    // 0 to 5. The first one left is i = 6.
    ASSERT_EQ(copies.size(), 20u);
    EXPECT_EQ(copies.front(), "space_history_20200100_00006.xml");  // the leftover went first
    EXPECT_TRUE(FileExists("/etc/space/vspace_layer.conf"));

    // A folder others may write is not used: nothing of the map is trusted there.
    ASSERT_EQ(::chmod("/etc/space", 0777), 0);
    EXPECT_EQ(KIVOSpaceMapFileDump(), -1);
    ASSERT_EQ(::chmod("/etc/space", 0700), 0);
}

TEST_F(MapDump, TwoDumpsAtOnceBothParse)
{
    Machine();
    pid_t kids[2];
    for (pid_t& k : kids) {
        k = ::fork();
        // _exit keeps the child from running gtest's own ending and the destructors of the loop
        // disks it shares with the parent. The count is checked through the exit code, as a failed
        // expectation in the child would not reach the parent.
        if (k == 0)
            ::_exit(KIVOSpaceMapFileDump() == 3 ? 0 : 1);
    }
    // Waiting starts only after both children are forked, or the dumps would run one after the
    // other.
    for (pid_t k : kids) {
        int st = 0;
        ::waitpid(k, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    PSPACE_INFO list = nullptr;
    EXPECT_EQ(KIVOSpaceMapFileParse(SZF_SPACE_MAPPING, &list), 3);
    KIVOSpaceInfoListFree(list);
}

TEST_F(MapDump, KilledDumpsLeaveAMapThatParses)
{
    Machine();
    // There must be a whole map before the first kill, because a dump that dies early leaves the
    // one that was there.
    ASSERT_EQ(KIVOSpaceMapFileDump(), 3);
    // A fixed seed gives the same row of delays in each run.
    unsigned seed = 7;
    for (int i = 0; i < 200; ++i) {
        const pid_t kid = ::fork();
        if (kid == 0) {
            KIVOSpaceMapFileDump();
            ::_exit(0);
        }
        // The delay is 0 to 19999 microseconds, taken from the higher bits because the low bits of
        // such a generator repeat quickly; the first one is 17077. A child that has already
        // finished stays a zombie until waitpid, so the kill cannot hit a reused pid.
        seed = seed * 1103515245u + 12345u;
        ::usleep((seed >> 8) % 20000);
        ::kill(kid, SIGKILL);
        ::waitpid(kid, nullptr, 0);
        PSPACE_INFO list = nullptr;
        // Each turn must find all three spaces, whether the map is the old one or the new one; a
        // partly written file would fail to parse or give fewer.
        ASSERT_EQ(KIVOSpaceMapFileParse(SZF_SPACE_MAPPING, &list), 3) << "after kill " << i;
        KIVOSpaceInfoListFree(list);
    }
}

// A line break would split an entry of this line-based file. In a description it costs that field
// alone, as for /volume1; in a path it costs the whole entry, so the third one is missing. This
// test has no fixture and makes /tmp/space itself.
TEST(MapMeta, LineBreaksStayOutOfTheStatusFile)
{
    PSPACE_META list = nullptr;
    for (const auto& [path, desc] : std::vector<std::pair<const char*, const char*>>{
             {"/volume1", "one\ntwo"}, {"/volume2", "fine"}, {"/vol\nume3", "x"}}) {
        PSPACE_META m = KIVOSpaceMetaAlloc();
        std::strcpy(m->szPath, path);
        std::strcpy(m->szDesc, desc);
        // Once pushed, the entry belongs to the list and is freed with it at the end. The file
        // keeps the order of the pushes.
        ASSERT_EQ(KIVOSpaceMetaPush(&list, m), 0);
    }
    ::mkdir("/tmp/space", 0755);
    ASSERT_EQ(KIVOSpaceMetaDump2File(list), 0);
    EXPECT_EQ(ReadFile(SZF_SPACE_META_STATUS), "[/volume1]\n\t reuse_space_id=\"\"\n"
                                               "[/volume2]\n\t desc=\"fine\"\n\t reuse_space_id=\"\"\n");
    KIVOSpaceMetaListFree(list);
    EXPECT_EQ(KIVOSpaceMetaPush(nullptr, nullptr), -1);
}

}  // namespace
