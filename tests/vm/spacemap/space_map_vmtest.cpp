// The mapping file written over real storage in the VM: a RAID 5 pool with a
// volume, a LUN and its metadata area, a RAID 1 volume and md101, their super
// blocks and pool records, read back by the space list; a pool volume removed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "devroot.h"
#include "kivo_pool_meta.h"
#include "kivo_space_block.h"
#include "kivo_space_map.h"
#include "sdk/storage/external/internal.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

std::vector<std::string> Refs(PSPACE_INFO l)
{
    std::vector<std::string> out;
    for (; l; l = l->pNext)
        out.push_back(l->szReference);
    return out;
}

TEST(SpaceMapVm, DumpOverRealStorage)
{
    PrepareVmStorage();
    ASSERT_TRUE(FileExists("/dev/sdd5"));
    MustRun("mdadm --create /dev/md2 --run --metadata=1.2 --level=5 --raid-devices=4 --assume-clean "
         "/dev/sda5 /dev/sdb5 /dev/sdc5 /dev/sdd5");
    MustRun("mdadm --create /dev/md3 --run --metadata=1.2 --level=1 --raid-devices=2 --assume-clean /dev/sda3 /dev/sdb3");
    MustRun("mdadm --create /dev/md101 --run --metadata=1.2 --level=1 --raid-devices=2 --assume-clean /dev/sdc3 /dev/sdd3");
    MustRun("pvcreate -ff -y /dev/md2 && vgcreate vg1 /dev/md2");
    MustRun("lvcreate -y -L 20M -n volume_1 vg1 && lvcreate -y -L 8M -n iscsi_0 vg1 && "
         "lvcreate -y -L 4M -n kivo_vg_reserved_area vg1");
    const std::string vgUuid = RunText("vgs --noheading -o vg_uuid vg1");

    // The space tools' part: super blocks and the pool area's header.
    EXPECT_TRUE(WriteSpaceBlock("/dev/md2", SPACE_TYPE_POOL, "/dev/vg1", "/dev/vg1", vgUuid.c_str()));
    EXPECT_TRUE(WriteSpaceBlock("/dev/md3", SPACE_TYPE_VOLUME, "/volume2", nullptr, nullptr));
    ASSERT_TRUE(WritePoolArea("/dev/vg1", {{"volume_1", "Media"}, {"iscsi_0", "iqn.2000-01.com.kivo:t0 \"<&>\""}}));

    ASSERT_EQ(KIVOSpaceMapFileDump(), 3) << ReadFile(SZF_SPACE_MAPPING);
    PSPACE_INFO list = nullptr;
    ASSERT_EQ(KIVOSpaceInfoEnum(nullptr, &list), 5) << ReadFile(SZF_SPACE_MAPPING);
    std::vector<std::string> refs = Refs(list);
    std::sort(refs.begin(), refs.end());
    EXPECT_EQ(refs, (std::vector<std::string>{"/dev/vg1", "/volume1", "/volume2", "/volumeX1",
                                              "iqn.2000-01.com.kivo:t0 \"<&>\""}));
    for (PSPACE_INFO s = list; s; s = s->pNext) {
        EXPECT_EQ(s->status.flags, 0) << s->szReference;
        if (s->type == SPACE_TYPE_POOL) {
            ASSERT_NE(s->pVg, nullptr);
            EXPECT_EQ(s->pVg->blNormal, 1);
            EXPECT_STREQ(s->pVg->szUUID, vgUuid.c_str());
        }
    }
    KIVOSpaceInfoListFree(list);
    EXPECT_NE(ReadFile(SZF_SPACE_META_STATUS).find("[/dev/vg1/volume_1]\n\t desc=\"Media\""), std::string::npos)
        << ReadFile(SZF_SPACE_META_STATUS);

    // A pool volume removed with the real lvremove, its key with it.
    ASSERT_EQ(KIVOSpacePoolLVDelete("/dev/vg1", "/dev/vg1/iscsi_0"), 0);
    EXPECT_EQ(RunText("lvs --noheading -o lv_name vg1/iscsi_0"), "");
    char buf[128] = "";
    const POOL_META_QUERY q = {"iscsi_0", nullptr};
    ASSERT_EQ(KIVOSpacePoolMetaGet("/dev/vg1", &q, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    ASSERT_EQ(KIVOSpaceMapFileDump(), 3);
    list = nullptr;
    ASSERT_EQ(KIVOSpaceInfoEnum(nullptr, &list), 4);
    KIVOSpaceInfoListFree(list);
}

}  // namespace
