// Placing a service's data folder on a volume: its name, the free-space
// test, making and removing the folder, over real ext4 volumes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "devroot.h"
#include "kivo_sdk_error.h"
#include "kivo_service_link.h"
#include "kvlib_error.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

// Gives the record of a service that has no link. The whole link folder is removed first, so
// KIVOServiceSettingGet must answer 0 and not 1, and links set by an earlier step of the same test
// are lost.
KIVOSERVICEINFO Row(int id)
{
    KIVOSERVICEINFO s;
    RemoveAll("/var/services");
    EXPECT_EQ(KIVOServiceSettingGet(id, &s), 0) << id;
    return s;
}

// Both volumes are mounted once for the whole suite and shared through the static pointers. A test
// that changes a mount must therefore put it back itself, as SetUp clears only what the volumes
// hold.
class Placement : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The sizes matter to the free-space test: the first volume has to hold a 12 MiB file that
        // cannot fit on the second.
        v1 = new MountedVolume("/volume1", "ext4", 32);
        v2 = new MountedVolume("/volume2", "ext4", 8);
    }
    static void TearDownTestSuite()
    {
        delete v2;
        delete v1;
    }
    void SetUp() override
    {
        ASSERT_TRUE(v1->ok() && v2->ok());
        // /volume9 is a plain directory made by the removal test, with no volume mounted on it.
        // /var/services goes too, so that no link carries over from the test before.
        kivo::test::Run("rm -rf /volume1/* /volume1/@* /volume2/* /volume2/@* /volume9 /var/services");
        KVLIBCErrSet(0, nullptr, 0);
    }
    static MountedVolume *v1, *v2;
};
MountedVolume *Placement::v1, *Placement::v2;

TEST(PlacementNames, ShareNameOfEachKind)
{
    const struct {
        int id;
        const char *want;
    } rows[] = {{KIVO_SERVICE_ID_DOWNLOAD, "@download"},
                {KIVO_SERVICE_ID_SPOOL, "@spool"},
                {KIVO_SERVICE_ID_WEB, "web"},
                {KIVO_SERVICE_ID_MYSQL, "@database/mysql"}};
    for (const auto& r : rows) {
        // A fresh record per row, since the name is worked out from the record and no volume is
        // needed.
        KIVOSERVICEINFO s = Row(r.id);
        char buf[64];
        EXPECT_EQ(KIVOServiceShareNameGet(&s, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, r.want);
        // Exactly the length does not fit the terminator: the length needed.
        const int len = static_cast<int>(strlen(r.want));
        KVLIBCErrSetCode(0);
        // For "web" the length is 3: a size of 3 returns 3 with the out-of-memory code set, and a
        // size of 4 returns 0. A caller has to compare with 0, because a name that did not fit
        // gives a positive number and not -1.
        EXPECT_EQ(KIVOServiceShareNameGet(&s, buf, len), len) << r.want;
        EXPECT_EQ(KVLIBCErrGet(), ERR_OUT_OF_MEMORY);
        EXPECT_EQ(KIVOServiceShareNameGet(&s, buf, len + 1), 0);
    }
    KIVOSERVICEINFO s = Row(KIVO_SERVICE_ID_WEB);
    char buf[8];
    KVLIBCErrSetCode(0);
    EXPECT_EQ(KIVOServiceShareNameGet(nullptr, buf, 8), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOServiceShareNameGet(&s, nullptr, 8), -1);
    EXPECT_EQ(KIVOServiceShareNameGet(&s, buf, 0), -1);
    // Everything else in the record is still valid, so the refusal can only come from the unknown
    // kind.
    s.shareKind = 3;
    EXPECT_EQ(KIVOServiceShareNameGet(&s, buf, 8), -1);
}

// The answer is 1 when the source folder does not fit on the target volume, 0 when it does, and -1
// for bad arguments. The order is folder name, parent folder or null, source volume, target
// volume.
TEST_F(Placement, FreeSpaceTest)
{
    // 12 MiB of data against an 8 MiB volume, and a small folder that fits.
    MustRun("mkdir -p /volume1/@download /volume1/@database/mysql && "
            "head -c 12582912 /dev/urandom > /volume1/@download/big && echo x > /volume1/@database/mysql/t");
    EXPECT_EQ(CheckTargetFolderSize("@download", nullptr, "/volume1", "/volume2"), 1);
    // With a parent given, the folder measured is /volume1/@database/mysql, which holds one tiny
    // file.
    EXPECT_EQ(CheckTargetFolderSize("mysql", "@database", "/volume1", "/volume2"), 0);
    // A source folder that does not exist needs no room, so it counts as fitting and is no error.
    EXPECT_EQ(CheckTargetFolderSize("@download", nullptr, "/volume2", "/volume1"), 0);  // nothing there
    for (auto args : {std::array<const char*, 3>{"", "/volume1", "/volume2"},
                      std::array<const char*, 3>{nullptr, "/volume1", "/volume2"},
                      std::array<const char*, 3>{"@download", "", "/volume2"},
                      std::array<const char*, 3>{"@download", "/volume1", nullptr}})
        EXPECT_EQ(CheckTargetFolderSize(args[0], nullptr, args[1], args[2]), -1);
}

TEST_F(Placement, FoldersAreMadeForRootOwnedServiceData)
{
    KIVOSERVICEINFO download = Row(KIVO_SERVICE_ID_DOWNLOAD), mysql = Row(KIVO_SERVICE_ID_MYSQL);
    // A file stands where the database folder belongs; the umask must not matter.
    WriteFile("/volume1/@database", "in the way\n");
    // Under this umask a plain mkdir with mode 0755 would leave 0700, so the mode check below
    // fails unless the mode is set regardless of the umask. The umask belongs to the whole process
    // and is put back before more files are written.
    const mode_t old = umask(077);
    // One call has to replace the file by a folder and then make mysql inside it, so two levels
    // are checked below.
    EXPECT_EQ(KIVOServiceVolumeSet(&mysql, "/volume1/@database/mysql"), 0);
    EXPECT_EQ(KIVOServiceVolumeSet(&download, "/volume1/@download"), 0);
    umask(old);
    for (const char *p : {"/volume1/@database", "/volume1/@database/mysql", "/volume1/@download"}) {
        // Lstat does not follow links, so a symlink to a directory would not pass as the folder.
        const struct stat st = Lstat(p);
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << p;
        EXPECT_EQ(st.st_mode & 07777, 0755u) << p;
        EXPECT_EQ(st.st_uid, 1024u) << p;
        EXPECT_EQ(st.st_gid, 100u) << p;
    }
    // An existing folder keeps what it holds.
    WriteFile("/volume1/@download/keep", "data\n");
    EXPECT_EQ(KIVOServiceVolumeSet(&download, "/volume1/@download"), 0);
    EXPECT_EQ(ReadFile("/volume1/@download/keep"), "data\n");

    const struct {
        const KIVOSERVICEINFO *svc;
        const char *path;
    } bad[] = {{nullptr, "/volume1/x"}, {&download, nullptr}, {&download, ""}};
    for (const auto& b : bad) {
        // Cleared before each call, so that a code left by the previous case cannot satisfy the
        // check.
        KVLIBCErrSetCode(0);
        EXPECT_EQ(KIVOServiceVolumeSet(b.svc, b.path), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    download.shareKind = 3;
    KVLIBCErrSetCode(0);
    EXPECT_EQ(KIVOServiceVolumeSet(&download, "/volume1/@x"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    // Read-only volume: the folder cannot be made.
    MustRun("mount -o remount,ro /volume2");
    // The valid kind is put back first; otherwise the call would fail on the kind and never show
    // what a read-only volume does.
    download.shareKind = KIVO_SERVICE_SHARE_HIDDEN;
    EXPECT_EQ(KIVOServiceVolumeSet(&download, "/volume2/@download"), -1);
    // The check before this is an EXPECT, so this line runs even when it fails. Left read-only,
    // the shared volume could not be emptied for the next test.
    MustRun("mount -o remount,rw /volume2");
}

// The record as the link read leaves it, pointing at target.
KIVOSERVICEINFO Linked(int id, const std::string& target)
{
    // Only the record says the service is linked; no symlink is made in /var/services. szVolume
    // stays empty as well, so the removal has to judge the target path itself.
    KIVOSERVICEINFO s = Row(id);
    s.linked = 1;
    snprintf(s.szLinkTarget, sizeof s.szLinkTarget, "%s", target.c_str());
    return s;
}

// The cases run in order on one tree. The refusals come first, while every folder still stands,
// and the removals follow. The last case repeats the one before it to show that a missing folder
// counts as removed.
TEST_F(Placement, RemoveTakesOnlyTheServiceOwnFolder)
{
    MustRun("mkdir -p /volume1/@download/sub /volume1/@database/mysql/db /volume1/photos /volume9/@download "
            "/volume1/other/@download && touch /volume1/@download/sub/f /volume1/photos/p");
    // The path looks like a folder directly on the volume but resolves to the photos, which must
    // survive.
    MustRun("ln -s /volume1/photos /volume1/@pgsql-link");
    const struct {
        int id;
        const char *target;
        int ret;
        const char *kept;  // what must still stand afterwards
    } cases[] = {
        {KIVO_SERVICE_ID_DOWNLOAD, "/volume1/photos", -1, "/volume1/photos/p"},        // not its folder
        {KIVO_SERVICE_ID_DOWNLOAD, "/volume1/other/@download", -1, "/volume1/other/@download"},  // not on a volume
        {KIVO_SERVICE_ID_DOWNLOAD, "/volume9/@download", -1, "/volume9/@download"},   // no mounted volume
        {KIVO_SERVICE_ID_DOWNLOAD, "/volume1/@download/../photos", -1, "/volume1/photos/p"},
        {KIVO_SERVICE_ID_MYSQL, "/volume1", -1, "/volume1/photos/p"},
        {KIVO_SERVICE_ID_PGSQL, "/volume1/@pgsql-link", -1, "/volume1/photos/p"},       // a link leading away
        {KIVO_SERVICE_ID_MYSQL, "/volume1/@download", -1, "/volume1/@download/sub/f"},  // another service's
        {KIVO_SERVICE_ID_DOWNLOAD, "/volume1/@download/", 0, "/volume1/@database/mysql/db"},
        {KIVO_SERVICE_ID_MYSQL, "/volume1/@database/mysql", 0, "/volume1/@database"},
        {KIVO_SERVICE_ID_MYSQL, "/volume1/@database/mysql", 0, "/volume1/@database"},  // gone already: 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        KIVOSERVICEINFO s = Linked(c.id, c.target);
        KVLIBCErrSetCode(0);
        EXPECT_EQ(KIVOServiceVolumeRemove(&s), c.ret);
        // A refusal must carry the code for a wrong path, while a success must leave nothing at
        // the target. In both cases the kept path must stand: removing mysql, for example, leaves
        // its parent @database.
        if (c.ret < 0)
            EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_SHARE_PATH);
        else
            EXPECT_NE(access(c.target, F_OK), 0);
        EXPECT_EQ(access(c.kept, F_OK), 0) << c.kept;
    }
    KVLIBCErrSetCode(0);
    EXPECT_EQ(KIVOServiceVolumeRemove(nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

// Here the path is the service's own folder on a mounted volume, so it passes the checks and the
// deletion itself fails. That has its own code, distinct from the one for a refused path.
TEST_F(Placement, RemoveReportsAFailedRm)
{
    MustRun("mkdir -p /volume2/@download && touch /volume2/@download/f");
    MustRun("mount -o remount,ro /volume2");
    KIVOSERVICEINFO s = Linked(KIVO_SERVICE_ID_DOWNLOAD, "/volume2/@download");
    KVLIBCErrSetCode(0);
    EXPECT_EQ(KIVOServiceVolumeRemove(&s), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_FILE_NOT_REMOVABLE);
    MustRun("mount -o remount,rw /volume2");
    EXPECT_EQ(access("/volume2/@download/f", F_OK), 0);
}

}  // namespace
