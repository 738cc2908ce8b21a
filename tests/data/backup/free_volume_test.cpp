// The volume a backup lands on, and the room on a path's volume, over real
// ext4 volumes on spaces of the mapping file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/statvfs.h>

#include "devroot.h"
#include "kivo_backup.h"
#include "tests/data/servicelink/mapped_volumes.h"

namespace kivo::test {
namespace {

std::string MaxFree()
{
    char* p = KIVOBkpGetMaxFreeVolume();
    const std::string s = p ? p : "<none>";
    std::free(p);
    return s;
}

uint64_t KernelAvail(const char* path)
{
    struct statvfs st;
    return ::statvfs(path, &st) == 0 ? uint64_t(st.f_bavail) * st.f_frsize : 0;
}

class FreeVolume : public MappedVolumes {};

// /volume3 has the most room but is read-only, /volume4 is not mounted.
TEST_F(FreeVolume, MostRoomWinsTheLaterOnATie)
{
    Lay({{2, 0, "/volume1", "rw"}, {3, 0, "/volume2", "rw"}, {4, 0, "/volume3", "ro", 16}, {5, 0, "/volume4", nullptr}});
    const uint64_t v1 = KIVOBkpGetVolFreeBytes("/volume1");
    ASSERT_GT(v1, 0u);
    ASSERT_EQ(KIVOBkpGetVolFreeBytes("/volume2"), v1) << "two fresh volumes of one size";
    EXPECT_GT(KIVOBkpGetVolFreeBytes("/volume3"), v1);
    EXPECT_EQ(MaxFree(), "/volume2");

    WriteFile("/volume2/sub/fill", std::string(1 << 20, 'x'));
    kivo::test::Run("sync -f /volume2/sub/fill");
    const uint64_t v2 = KIVOBkpGetVolFreeBytes("/volume2/sub/fill");
    EXPECT_EQ(v2, KernelAvail("/volume2"));
    EXPECT_LT(v2, v1);
    EXPECT_EQ(MaxFree(), "/volume1");
    WriteFile("/volume1/fill", std::string(2 << 20, 'x'));
    kivo::test::Run("sync -f /volume1/fill");
    EXPECT_EQ(MaxFree(), "/volume2");
}

TEST_F(FreeVolume, NoWritableVolumeIsNoneAndABadPathHasNoRoom)
{
    EXPECT_EQ(MaxFree(), "<none>") << "no volumes at all";
    Lay({{2, 0, "/volume1", "ro"}, {3, 0, "/volume2", nullptr}});
    EXPECT_EQ(MaxFree(), "<none>");
    EXPECT_GT(KIVOBkpGetVolFreeBytes("/volume1/x"), 0u);
    for (const char* bad : {"/volume2", "/volume7/x", "/tmp", "volume1", ""})
        EXPECT_EQ(KIVOBkpGetVolFreeBytes(bad), 0u) << bad;
    EXPECT_EQ(KIVOBkpGetVolFreeBytes(nullptr), 0u);
}

}  // namespace
}  // namespace kivo::test
