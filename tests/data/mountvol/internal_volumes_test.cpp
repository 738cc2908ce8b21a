// The internal volumes: spaces of the mapping file over fixture arrays, with
// real file systems mounted at their volume paths.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

#include "devroot.h"
#include "kivo_fs.h"
#include "kivo_mount_vol.h"
#include "kivo_space.h"
#include "kvlib_error.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

// One space of the mapping file: the same md device is both the space and its single raid, and the
// reference is the path it is mounted at. Space(2, "/volume1", "raid1") ties /dev/md2 to /volume1.
std::string Space(int md, const std::string& ref, const std::string& level)
{
    const std::string dev = "/dev/md" + std::to_string(md);
    return "<space path=\"" + dev + "\" reference=\"" + ref + "\"><device><raid path=\"" + dev + "\" level=\"" +
           level + "\"/></device></space>\n";
}

// level goes into the mapping file and raidLevel into the fixture array, so the two have to agree.
// Fewer members than raidDisks means missing disks: a raid5 of three is degraded with two members
// and crashed with one.
struct Volume {
    int md;
    std::string ref, level;
    int raidLevel, raidDisks;
    std::vector<std::string> members;
    const char* mount;  // "rw", "ro", or nullptr: not mounted
};

class InternalVolumes : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveAll("/tmp/space");
        RemoveAll("/tmp/vspace_layer.status");
        RemoveFixtureArrays();
        UseModelPortMasks();
    }
    void TearDown() override
    {
        // The members of the fixture are destroyed only after TearDown, so the mounts are let go
        // explicitly, before the mapping and the arrays under them are removed.
        mounts_.clear();
        RemoveAll("/tmp/space");
        RemoveFixtureArrays();
    }
    void Lay(const std::vector<Volume>& vols)
    {
        std::string map = "<?xml version=\"1.0\"?>\n<spaces>\n";
        for (const auto& v : vols) {
            WriteFixtureArray(v.md, FixtureArrayRequests(v.raidLevel, v.raidDisks), InSyncMembers(v.members));
            map += Space(v.md, v.ref, v.level);
            if (v.mount) {
                // The file system is mounted at the path the space refers to, and the fixture
                // keeps it until TearDown. A volume without a mount still gets its array and its
                // entry in the mapping.
                mounts_.push_back(std::make_unique<MountedVolume>(v.ref, "ext4", 8, v.mount));
                ASSERT_TRUE(mounts_.back()->ok()) << v.ref;
            }
        }
        WriteFile(SZF_SPACE_MAPPING, map + "</spaces>\n");
    }
    std::vector<std::unique_ptr<MountedVolume>> mounts_;
};

TEST_F(InternalVolumes, WritableRulesAndOrder)
{
    // Listed out of order on purpose; the list comes sorted by number.
    Lay({{12, "/volume12", "raid1", 1, 2, {"sda9", "sdb9"}, "rw"},
         {2, "/volume1", "raid1", 1, 2, {"sda3", "sdb3"}, "rw"},
         {3, "/volume2", "raid5", 5, 3, {"sda4", "sdb4"}, "rw"},      // degraded
         {8, "/volumeX3", "raid1", 1, 2, {"sda10", "sdb10"}, "rw"},
         {4, "/volume4", "raid5", 5, 3, {"sda5"}, "rw"},               // crashed
         {5, "/volume5", "raid1", 1, 2, {"sda6", "sdb6"}, "ro"},
         {6, "/volume6", "raid1", 1, 2, {"sda7", "sdb7"}, nullptr},
         {7, "/volume7", "raid1", 1, 2, {"sda8", "sdb8"}, "rw"}});
    // A build running on /volume7.
    WriteFile("/tmp/space/space_building_" + std::to_string(::getpid()) + "_1",
              "pid=" + std::to_string(::getpid()) +
                  "\npath=/volume7\nspace_type=1\ndevice_type=2\nstep=3\nbuild_task=3\nbuilding_devices=/dev/md7\n");

    // Writable needs a read-write mount, an array that has not crashed and no running build; each
    // row with 0 breaks one of these. /volumeX3 stands between 2 and 4, because the order goes by
    // number and not by kind.
    const struct {
        int num, kind;
        const char *path, *dev;
        int mounted, writable;
    } want[] = {
        {1, KIVO_VOL_KIND_INTERNAL, "/volume1", "/dev/md2", 1, 1},
        {2, KIVO_VOL_KIND_INTERNAL, "/volume2", "/dev/md3", 1, 1},  // degraded alone keeps it writable
        {3, KIVO_VOL_KIND_INTERNAL_X, "/volumeX3", "/dev/md8", 1, 1},
        {4, KIVO_VOL_KIND_INTERNAL, "/volume4", "/dev/md4", 1, 0},  // crashed
        {5, KIVO_VOL_KIND_INTERNAL, "/volume5", "/dev/md5", 1, 0},  // mounted read-only
        {6, KIVO_VOL_KIND_INTERNAL, "/volume6", "/dev/md6", 0, 0},  // not mounted
        {7, KIVO_VOL_KIND_INTERNAL, "/volume7", "/dev/md7", 1, 0},  // build running
        {12, KIVO_VOL_KIND_INTERNAL, "/volume12", "/dev/md12", 1, 1},
    };
    PKIVOVOLINFOLIST list = KIVOMountVolInfoEnum(nullptr);
    PKIVOVOLINFOLIST p = list;
    for (const auto& w : want) {
        ASSERT_NE(p, nullptr) << w.path;
        EXPECT_EQ(p->volNum, w.num) << w.path;
        EXPECT_EQ(p->kind, w.kind) << w.path;
        EXPECT_STREQ(p->szMountPath, w.path);
        EXPECT_STREQ(p->szDevice, w.dev) << w.path;
        EXPECT_EQ(p->diskLocation, SPACE_DISK_INTERNAL) << w.path;
        EXPECT_EQ(p->blMounted, w.mounted) << w.path;
        EXPECT_EQ(p->blWritable, w.writable) << w.path;
        if (w.mounted) {
            struct statfs sfs;
            ASSERT_EQ(statfs(w.path, &sfs), 0);
            EXPECT_EQ(p->fsType, FS_TYPE_EXT4) << w.path;
            // Exact bytes, not whole MiB as in the list of external volumes.
            EXPECT_EQ(p->ullTotal, static_cast<unsigned long long>(sfs.f_blocks) * sfs.f_bsize) << w.path;
            EXPECT_EQ(p->ullAvail, static_cast<unsigned long long>(sfs.f_bavail) * sfs.f_bsize) << w.path;
        } else {
            // Without a mount there is no file system to ask, so the type is -1 and both sizes are
            // 0.
            EXPECT_EQ(p->fsType, -1);
            EXPECT_EQ(p->ullTotal, 0u);
            EXPECT_EQ(p->ullAvail, 0u);
        }
        p = p->pNext;
    }
    EXPECT_EQ(p, nullptr);
    KIVOMountVolInfoListFree(list);

    // The limit takes effect before the sorting: the result is the first space of the mapping
    // file, /volume12, and not the lowest number.
    int first = 1;
    list = KIVOMountVolInfoEnum(&first);  // the first space alone
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->szMountPath, "/volume12");
    EXPECT_EQ(list->pNext, nullptr);
    KIVOMountVolInfoListFree(list);
    list = KIVOMountVolAllEnum(nullptr, 0);  // 0 means the internal volumes
    int n = 0;
    for (p = list; p; p = p->pNext)
        ++n;
    EXPECT_EQ(n, 8);
    KIVOMountVolInfoListFree(list);
}

TEST_F(InternalVolumes, NoVolumesOrNoList)
{
    EXPECT_EQ(KIVOMountVolInfoEnum(nullptr), nullptr);  // no mapping file: no volumes
    // XML that breaks off gives the same null result as a missing file. Only the log line tells
    // the failure from having no volumes.
    WriteFile(SZF_SPACE_MAPPING, "<spaces><space");
    EXPECT_EQ(KIVOMountVolInfoEnum(nullptr), nullptr);
    EXPECT_TRUE(SyslogContains("failed to enum volume info"));
    KIVOMountVolInfoListFree(nullptr);
}

TEST_F(InternalVolumes, VolumeOfAPath)
{
    Lay({{2, "/volume1", "raid1", 1, 2, {"sda3", "sdb3"}, "rw"},
         {3, "/volume10", "raid1", 1, 2, {"sda4", "sdb4"}, "ro"}});
    // Two kinds of failure are told apart: a well-formed volume path without a volume gives
    // ERR_NO_RECORD, while a relative path, another root or a name like /volume1a gives
    // ERR_BAD_PARAMETERS. /volume10/x must not be taken for /volume1.
    const struct {
        const char* path;
        int result, code;
        const char* mount;
    } cases[] = {
        {"/volume1/music/a.mp3", 0, 0, "/volume1"},
        {"/volume1", 0, 0, "/volume1"},
        {"/volume10/x", 0, 0, "/volume10"},
        {"/volume3/x", -1, ERR_NO_RECORD, nullptr},
        {"volume1/x", -1, ERR_BAD_PARAMETERS, nullptr},
        {"/home/x", -1, ERR_BAD_PARAMETERS, nullptr},
        {"/volume1a/x", -1, ERR_BAD_PARAMETERS, nullptr},
        {"/volumeUSB7/usbshare/x", -1, ERR_NO_RECORD, nullptr},
    };
    for (const auto& c : cases) {
        KIVOVOLINFOLIST rec;
        // Pointing the record at itself makes the later null check meaningful: the call must have
        // cleared the link.
        rec.pNext = &rec;
        EXPECT_EQ(KIVOMountVolInfoGet(c.path, &rec), c.result) << c.path;
        if (c.result == 0) {
            EXPECT_STREQ(rec.szMountPath, c.mount);
            EXPECT_EQ(rec.pNext, nullptr) << "a copy carries no chain link";
        } else {
            EXPECT_EQ(KVLIBCErrGet(), c.code) << c.path;
        }
    }
    KIVOVOLINFOLIST rec;
    ASSERT_EQ(KIVOMountVolInfoGet("/volume10/x", &rec), 0);
    // The number is read from the path, since the array of this volume is /dev/md3.
    EXPECT_EQ(rec.volNum, 10);
    EXPECT_EQ(rec.blWritable, 0);
    EXPECT_EQ(KIVOMountVolInfoGet(nullptr, &rec), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

}  // namespace
