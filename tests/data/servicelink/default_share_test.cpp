// The default share of a share-kind service (web, photo, surveillance, ...):
// made as a real share on a mounted volume when the service is placed, and
// deleted with its data when it is removed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "devroot.h"
#include "kivo_sdk_error.h"
#include "kivo_service_link.h"
#include "kivo_share.h"
#include "kvlib_error.h"
#include "mapped_volumes.h"
#include "share_fixture.h"

using namespace kivo::test;

namespace {

bool IsDir(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The data of a deleted share are removed in the background.
bool Gone(const std::string& path)
{
    // Polls up to 100 times with 50 ms between tries, so it gives up after about 5 seconds.
    for (int i = 0; i < 100; ++i) {
        if (access(path.c_str(), F_OK) != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class DefaultShare : public MappedVolumesOver<ShareTest> {
protected:
    void SetUp() override
    {
        MappedVolumesOver<ShareTest>::SetUp();
        // Array 2 carries a writable 16 MB volume and array 3 a read-only one of 8 MB. The
        // read-only volume is there for the test in which the share cannot be made.
        Lay({{2, 0, "/volume1", "rw", 16}, {3, 0, "/volume2", "ro", 8}});
        RemoveAll("/var/services");
    }
    // Looks in the stored file itself, so a test can tell a missing section apart from a share
    // that merely fails to load.
    static bool ConfHas(const std::string& text) { return ReadFile(SZF_SHARE_CONF).find(text) != std::string::npos; }
};

TEST_F(DefaultShare, PlacingAShareKindServiceMakesItsShare)
{
    // Recordings are only read by users; other services' files are admin's to change.
    const struct {
        int id;
        const char *name, *rw, *ro;
        int guest;
    } rows[] = {
        {KIVO_SERVICE_ID_WEB, "web", "admin", "", KIVO_SHARE_GUEST_RW},
        {KIVO_SERVICE_ID_SURVEILLANCE, "surveillance", "", "admin", KIVO_SHARE_GUEST_READ},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(KIVOServiceSet(r.id, "/volume1"), 0) << std::hex << KVLIBCErrGet();
        const std::string path = std::string("/volume1/") + r.name;
        ShareRec share = Get(r.name);
        // Must be fatal, since the record is dereferenced in the checks below.
        ASSERT_TRUE(share);
        EXPECT_STREQ(share->szName, r.name);
        EXPECT_STREQ(share->szComment, "System default shared folder");
        EXPECT_EQ(share->szPath, path);
        EXPECT_STREQ(share->szDenyList, "");
        EXPECT_STREQ(share->szRWList, r.rw);
        EXPECT_STREQ(share->szROList, r.ro);
        EXPECT_EQ(share->fType, r.guest);
        EXPECT_EQ(share->browseable, 1);
        EXPECT_EQ(share->ftpFlags, 0);
        // Requires only the flags that the name itself implies; others may be set as well.
        EXPECT_EQ(share->statusFlags & KIVOShareNameFlagsGet(r.name), KIVOShareNameFlagsGet(r.name));
        EXPECT_TRUE(IsDir(path));
        EXPECT_TRUE(ConfHas("[" + std::string(r.name) + "]"));
        EXPECT_EQ(LinkOf(("/var/services/" + std::string(r.name)).c_str()), path);
    }
}

TEST_F(DefaultShare, AnExistingShareCountsAsMade)
{
    // Stored under another spelling: the service links to the stored name.
    WriteConf(std::string(kGlobal) + ShareSection("Web", "/volume1/Web"));
    MustRun("mkdir -p /volume1/Web && echo page > /volume1/Web/index.html");
    ASSERT_EQ(KIVOServiceSet(KIVO_SERVICE_ID_WEB, "/volume1"), 0);
    EXPECT_EQ(LinkOf("/var/services/web"), "/volume1/Web");

    KIVOSERVICEINFO web;
    // This call returns 1 when it has filled the record, not 0 like the setters around it.
    ASSERT_EQ(KIVOServiceSettingGet(KIVO_SERVICE_ID_WEB, &web), 1);
    EXPECT_EQ(KIVOServiceVolumeSet(&web, "/volume1/web"), 0);  // 0x1300 from the share writer
    ShareRec share = Get("web");
    ASSERT_TRUE(share);
    // Asking for the lower-case path changed neither the stored path nor the files already in the
    // share.
    EXPECT_STREQ(share->szPath, "/volume1/Web");
    EXPECT_EQ(ReadFile("/volume1/Web/index.html"), "page\n");
}

TEST_F(DefaultShare, AShareThatCannotBeMadeLeavesNothingLinked)
{
    // Cleared first, so that the read-only error below is known to come from this call.
    KVLIBCErrSetCode(0);
    EXPECT_EQ(KIVOServiceSet(KIVO_SERVICE_ID_PHOTO, "/volume2"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_READ_ONLY_FS);
    // The failure has to leave no trace in any of three places: the share lookup, the share file
    // and the service link.
    EXPECT_FALSE(Get("photo"));
    EXPECT_FALSE(ConfHas("[photo]"));
    EXPECT_EQ(LinkOf("/var/services/photo"), "");
}

TEST_F(DefaultShare, RemovalDeletesTheShareWithItsData)
{
    ASSERT_EQ(KIVOServiceSet(KIVO_SERVICE_ID_PHOTO, "/volume1"), 0);
    // Puts a file in the share, so that removal is tested on a directory with contents.
    WriteFile("/volume1/photo/p.jpg", "picture");
    KIVOSERVICEINFO photo;
    // The record is read while the share still exists and is used again for the second removal,
    // when the share is gone.
    ASSERT_EQ(KIVOServiceSettingGet(KIVO_SERVICE_ID_PHOTO, &photo), 1);
    ASSERT_EQ(KIVOServiceVolumeRemove(&photo), 0) << std::hex << KVLIBCErrGet();
    EXPECT_FALSE(Get("photo"));
    EXPECT_FALSE(ConfHas("[photo]"));
    // The share's record is gone as soon as the call returns, but its directory may take longer,
    // so this check polls.
    EXPECT_TRUE(Gone("/volume1/photo"));
    EXPECT_TRUE(Get("public")) << "other shares stay";

    // Gone already: nothing to read, nothing removed.
    WriteFile("/volume1/photo/again.jpg", "kept");
    KVLIBCErrSetCode(0);
    // Removal starts from the share record and not from the path. Without a record it fails, and a
    // directory that has since appeared at the same place keeps its files.
    EXPECT_EQ(KIVOServiceVolumeRemove(&photo), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_NOT_FOUND);
    EXPECT_TRUE(SyslogContains("KIVOShareGetCaseLess , ShareName=photo"));
    EXPECT_EQ(ReadFile("/volume1/photo/again.jpg"), "kept");
}

}  // namespace
