/*
 * Checks the table of services and the symlinks under /var/services that say where each service
 * keeps its data. The tests read records without links, map share names to service ids, then set,
 * replace and remove links and read the target and volume back from them. They work on the real
 * paths /var/services and /etc.defaults/kivoinfo.conf, and the fixture resets both before each
 * test. What a record reports as supported follows from that file, so the expected values hold
 * only together with its contents.
 */
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "devroot.h"
#include "kivo_service_link.h"
#include "kvlib_error.h"
#include "sdk/data/servicelink/internal.h"

using namespace kivo::test;

namespace {

// Each test starts without a link folder and with only photo and download switched on in the
// defaults file. Changing that text changes the supported column expected in RowsWithoutLinks.
class ServiceLink : public testing::Test {
protected:
    void SetUp() override
    {
        RemoveAll("/var/services");
        WriteFile("/etc.defaults/kivoinfo.conf", "supportphoto=\"yes\"\nsupport_download=\"yes\"\n");
    }
};

TEST_F(ServiceLink, RowsWithoutLinks)
{
    // 0 and 12 lie just outside the ids used here, which run from 1 to 11.
    for (int id : {0, 12, -1}) {
        KIVOSERVICEINFO info;
        KVLIBCErrSetCode(0);
        EXPECT_EQ(KIVOServiceSettingGet(id, &info), -1) << id;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    EXPECT_EQ(KIVOServiceSettingGet(1, nullptr), -1);

    // Kind 0 goes with the @ folders directly on a volume, 1 with plain shares and 2 with folders
    // below @database. Under the fixture's defaults mysql and video are unsupported, while spool,
    // homes and pgsql are supported without any key in the file.
    const struct {
        int id;
        const char *name, *link, *key, *share;
        int kind, sources, flag, supported;
    } rows[] = {
        {8, "spool", "/var/services/printer", "", "@spool", 0, 1, 0, 1},
        {2, "photo", "/var/services/photo", "runphoto", "photo", 1, 1, 1, 1},
        {4, "download", "/var/services/download", "download_enabled", "@download", 0, 13, 1, 1},
        {7, "mysql", "/var/services/mysql", "runmysql", "@database/mysql", 2, 1, 1, 0},
        {10, "homes", "/var/services/homes", "userHomeEnable", "homes", 1, 1, 0, 1},
        {11, "pgsql", "/var/services/pgsql", "runpgsql", "@database/pgsql", 2, 1, 1, 1},
        {5, "video", "/var/services/video", "runmediaservice", "video", 1, 1, 1, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        KIVOSERVICEINFO info;
        // Filled with a pattern so that a field the call leaves unwritten shows up: an untouched
        // int would read 0x55555555 instead of 0, and an untouched string would not be empty.
        memset(&info, 0x55, sizeof info);
        ASSERT_EQ(KIVOServiceSettingGet(r.id, &info), 0);
        EXPECT_EQ(info.id, r.id);
        EXPECT_EQ(info.linked, 0);
        EXPECT_STREQ(info.szName, r.name);
        EXPECT_STREQ(info.szLink, r.link);
        EXPECT_STREQ(info.szEnableKey, r.key);
        EXPECT_STREQ(info.szShareName, r.share);
        EXPECT_STREQ(info.szLinkTarget, "");
        EXPECT_STREQ(info.szVolume, "");
        EXPECT_EQ(info.shareKind, r.kind);
        EXPECT_EQ(info.volSources, r.sources);
        EXPECT_EQ(info.flag, r.flag);
        EXPECT_EQ(info.supported, r.supported);
        EXPECT_EQ(info.excludedFs, 0);
        EXPECT_EQ(info.onExternal, 0);
    }
}

// An id comes back only for a share whose feature is on; homes needs no key, and either of two
// keys will do for photo. Case is ignored in the name and in the yes, unlike in
// KIVOServiceShareSetByName. Services in @ folders, such as download, give 0 even when switched
// on.
TEST_F(ServiceLink, SupportAndIds)
{
    const struct {
        const char* defaults;
        const char* share;
        int id;
    } cases[] = {
        {"supportphoto=\"yes\"\n", "PHOTO", 2},
        {"supportmediaservice=\"YES\"\n", "photo", 2},
        {"supportphoto=\"no\"\n", "photo", 0},
        {"supportitunes=\"yes\"\n", "Music", 6},
        {"supportmediaservice=\"yes\"\n", "video", 5},
        {"", "homes", 10},
        {"supportweb=\"yes\"\n", "web", 1},
        {"netbkp=\"yes\"\n", "netbackup", 3},
        {"support_download=\"yes\"\n", "download", 0},
        {"supportmysql=\"yes\"\n", "mysql", 0},
        {"", "spool", 0},
        {"", "pgsql", 0},
        {"supportphoto=\"yes\"\n", "photos", 0},
    };
    for (const auto& c : cases) {
        // Rewritten for each case within one process, so the lookup has to follow the file: photo
        // gives 2 in the second case and 0 in the third.
        WriteFile("/etc.defaults/kivoinfo.conf", c.defaults);
        EXPECT_EQ(KIVOServiceIdGet(c.share), c.id) << c.defaults << " " << c.share;
    }
    KVLIBCErrSetCode(0);
    // 0 also means that no service has this share, so only the error code tells a bad argument
    // apart.
    EXPECT_EQ(KIVOServiceIdGet(""), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOServiceIdGet(nullptr), 0);
}

TEST_F(ServiceLink, LinkSetMakesTheFolderFirst)
{
    // A file where the link folder belongs, and a caller that cleared its umask.
    WriteFile("/var/services", "not a folder\n");
    // With no umask, a folder made with mode 0777 would stay writable for everyone; the check
    // below wants 0755 whatever the caller's umask is.
    const mode_t old = umask(0);
    ASSERT_EQ(KIVOServiceLinkSet(KIVO_SERVICE_ID_WEB, "/volume1/web"), 0);
    umask(old);
    struct stat st;
    ASSERT_EQ(stat("/var/services", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    char target[64] = {};
    // readlink writes no terminator, so the buffer starts zeroed and its last byte is held back.
    ASSERT_GT(readlink("/var/services/web", target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/volume1/web");
    // The spool's link is named printer.
    ASSERT_EQ(KIVOServiceLinkSet(KIVO_SERVICE_ID_SPOOL, "/volume1/@spool"), 0);
    // lstat looks at the link itself, so the check holds whether or not the spool folder exists.
    EXPECT_EQ(lstat("/var/services/printer", &st), 0);

    EXPECT_EQ(KIVOServiceLinkSet(KIVO_SERVICE_ID_WEB, ""), -1);
    EXPECT_EQ(KIVOServiceLinkSet(KIVO_SERVICE_ID_WEB, nullptr), -1);
    EXPECT_EQ(KIVOServiceLinkSet(12, "/volume1/x"), -1);
    EXPECT_EQ(KIVOServiceLinkRemove(KIVO_SERVICE_ID_MUSIC), 0);  // no link: nothing to do
    EXPECT_EQ(KIVOServiceLinkRemove(0), -1);
    EXPECT_EQ(KIVOServiceShareUpdate(nullptr, "a", "/volume1/a"), -1);
}

// A link counts as linked only if its target exists, but the target and volume are filled in for a
// dangling one too.
TEST_F(ServiceLink, LinksToFoldersAndVolumes)
{
    // Makes the targets of the first three cases only; the photo and music targets are left out on
    // purpose of the table, which expects 0 for them.
    kivo::test::Run("mkdir -p /volume1/web /volume1/@database/mysql /volumeUSB1/usbshare1/@download");
    WriteFile("/etc.defaults/kivoinfo.conf", "supportphoto=\"yes\"\nsupport_download=\"yes\"\nsupportmysql=\"yes\"\n");
    const struct {
        int id;
        const char* target;
        int result;
        const char* volume;
        int external;
    } cases[] = {
        {KIVO_SERVICE_ID_WEB, "/volume1/web", 1, "/volume1", 0},
        {KIVO_SERVICE_ID_MYSQL, "/volume1/@database/mysql", 1, "/volume1", 0},
        {KIVO_SERVICE_ID_DOWNLOAD, "/volumeUSB1/usbshare1/@download", 1, "/volumeUSB1/usbshare1", 1},
        {KIVO_SERVICE_ID_PHOTO, "/volume2/photo", 0, "/volume2", 0},  // dangling
        {KIVO_SERVICE_ID_MUSIC, "/volume1/mydatabase/music", 0, "/volume1/mydatabase", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        ASSERT_EQ(KIVOServiceLinkSet(c.id, c.target), 0);
        KIVOSERVICEINFO info;
        EXPECT_EQ(KIVOServiceSettingGet(c.id, &info), c.result);
        EXPECT_EQ(info.linked, c.result);
        EXPECT_STREQ(info.szLinkTarget, c.target);
        // The volume is the target without its last part, and without @database as well:
        // /volume1/@database/mysql gives /volume1. The name must match whole, so
        // /volume1/mydatabase/music gives /volume1/mydatabase.
        EXPECT_STREQ(info.szVolume, c.volume);
        EXPECT_EQ(info.onExternal, c.external);
    }
    // The photo share gets a new name: its link goes, none is set.
    ASSERT_EQ(KIVOServiceShareUpdate("photo", "photo2", "/volume1/photo2"), 0);
    struct stat st;
    EXPECT_NE(lstat("/var/services/photo", &st), 0);
    ASSERT_EQ(KIVOServiceShareUpdate("photo2", "photo", "/volume1/photo"), 0);
    // The new target was never made, so stat would fail here although the link is set.
    EXPECT_EQ(lstat("/var/services/photo", &st), 0);
    EXPECT_EQ(KIVOServiceLinkRemove(KIVO_SERVICE_ID_WEB), 0);
    EXPECT_NE(lstat("/var/services/web", &st), 0);
}

TEST_F(ServiceLink, VolumeGetByLinkArguments)
{
    char t[52], v[52];
    for (const char* link : {static_cast<const char*>(nullptr), ""}) {
        KVLIBCErrSetCode(0);
        EXPECT_EQ(KIVOServiceVolumeGetByLink(link, t, sizeof t, v, sizeof v), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    EXPECT_EQ(KIVOServiceVolumeGetByLink("/var/services/web", t, 0, v, sizeof v), -1);
    EXPECT_EQ(KIVOServiceVolumeGetByLink("/var/services/web", t, sizeof t, v, 0), -1);
    // A link that does not exist is no error and gives 0, unlike the plain file at the end, which
    // gives -1.
    EXPECT_EQ(KIVOServiceVolumeGetByLink("/var/services/web", t, sizeof t, v, sizeof v), 0);
    // A target that does not fit, and a file that is no link.
    kivo::test::Run("mkdir -p /var/services");
    // The target is 9 + 60 = 69 characters long, more than the 52 bytes of the buffer. It must be
    // refused and not returned cut short.
    ASSERT_EQ(symlink(("/volume1/" + std::string(60, 'x')).c_str(), "/var/services/web"), 0);
    KVLIBCErrSetCode(0);
    EXPECT_EQ(KIVOServiceVolumeGetByLink("/var/services/web", t, sizeof t, v, sizeof v), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_CONVERSION);
    WriteFile("/var/services/photo", "x");
    EXPECT_EQ(KIVOServiceVolumeGetByLink("/var/services/photo", t, sizeof t, v, sizeof v), -1);
}

}  // namespace
