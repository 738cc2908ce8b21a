/*
 * Tests the share right map, a file whose sections keep a share's settings after the share has
 * left smb.conf. KIVOShareMapSet fills it from smb.conf and an optional record; the cases then
 * read it back as raw sections, or through KIVOShareMapGet, which hands out a record that the
 * caller frees. Given a disk identifier, the settings go under that identifier and the share's own
 * section becomes a link to it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "kivo_nfs.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_szhash.h"
#include "share_fixture.h"

namespace kivo::test {
namespace {

class ShareMap : public ShareTest {
protected:
    void SetUp() override
    {
        ShareTest::SetUp();
        // Without this file the board reports no map support, so an internal share gets no entry
        // until a case writes it.
        RemoveAll("/dev/kivobios");
        // One internal share and two external ones. The read list and the comment are set only
        // here, so finding them in the map shows that they were taken from smb.conf.
        WriteConf(std::string(kGlobal) + ShareSection("data", "/volume1/data") +
                  ShareSection("usbshare1", "/volumeUSB1/usbshare1", "\tread list=alice\n") +
                  ShareSection("b", "/volumeUSB2/b", "\tcomment=renamed\n"));
    }
    // The pairs of one map section; empty when there is none.
    static std::map<std::string, std::string> MapSection(const char* name)
    {
        std::map<std::string, std::string> out;
        PKVLIBSZHASH h = KVLIBCSzHashAlloc(1024);
        // The table is walked by bucket, and a bucket without a key is empty. The strings are
        // copied into out before the table is freed.
        if (KVLIBCFileGetSection(SZF_SHARE_RIGHT_MAP, name, &h) > 0)
            for (int i = 0; i < h->nBuckets; ++i)
                if (KVLIBSZHASH_KEY(h, i))
                    out[KVLIBSZHASH_KEY(h, i)] = KVLIBSZHASH_VALUE(h, i);
        KVLIBCSzHashFree(h);
        return out;
    }
    static std::vector<std::string> MapSections()
    {
        std::vector<std::string> v;
        PKVLIBSZLIST l = KVLIBCSzListAlloc(512);
        KVLIBCFileEnumSection(SZF_SHARE_RIGHT_MAP, &l);
        for (int i = 0; i < l->nItem; ++i)
            v.push_back(KVLIBSZLIST_ITEM(l, i));
        KVLIBCSzListFree(l);
        return v;
    }
};


TEST_F(ShareMap, OnlyExternalSharesUnlessTheBoardSupportsTheMap)
{
    // A share that needs no entry is a success, not an error, and the file is not even created.
    EXPECT_EQ(KIVOShareMapSet("data", nullptr, nullptr), 0);
    EXPECT_FALSE(FileExists(SZF_SHARE_RIGHT_MAP));
    ASSERT_EQ(KIVOShareMapSet("usbshare1", nullptr, nullptr), 0);
    auto s = MapSection("usbshare1");
    EXPECT_EQ(s["display name"], "usbshare1");
    EXPECT_EQ(s["path"], "/volumeUSB1/usbshare1");
    EXPECT_EQ(s["read list"], "alice");
    struct stat st;
    ASSERT_EQ(stat(SZF_SHARE_RIGHT_MAP, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // MapSection shows only parsed pairs; the raw text also proves the leading tab of each key
    // line.
    EXPECT_NE(ReadFile(SZF_SHARE_RIGHT_MAP).find("\tdisplay name=usbshare1\n"), std::string::npos);

    // The board says it supports the map: internal shares get entries too.
    WriteFile("/dev/kivobios", "3 1\nsharemap 1\n");
    // The child's entry reaches this process through the file, so it can be checked here
    // afterwards.
    EXPECT_EQ(InChild([] { return KIVOShareMapSet("data", nullptr, nullptr) == 0 && KIVOShareMapIsSupported(); }),
              1);
    EXPECT_EQ(MapSection("data")["display name"], "data");
    WriteFile("/dev/kivobios", "sharemap 0\n");
    EXPECT_EQ(InChild([] { return KIVOShareMapIsSupported(); }), 0);
    RemoveAll("/dev/kivobios");
    EXPECT_EQ(InChild([] { return KIVOShareMapIsSupported(); }), 0);

    // With no record passed and no such share in smb.conf, there is nothing to fill an entry from.
    EXPECT_EQ(KIVOShareMapSet("gone", nullptr, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);
    EXPECT_EQ(KIVOShareMapSet(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST_F(ShareMap, ARenameMovesTheSection)
{
    // Section a is the one renamed and b is a leftover in the way. The old section must go, the
    // stale path must be replaced, and [other] must stay.
    WriteFile(SZF_SHARE_RIGHT_MAP, "[a]\n\tpath=/volumeUSB2/a\n\tindexed=yes\n[b]\n\tpath=/stale\n[other]\n\tx=1\n");
    Fields b{"b", "", "/volumeUSB2/b"};
    KIVOSHARE r = b.Record();
    ASSERT_EQ(KIVOShareMapSet("a", &r, nullptr), 0);
    EXPECT_EQ(MapSections(), (std::vector<std::string>{"b", "other"}));
    auto s = MapSection("b");
    EXPECT_EQ(s["path"], "/volumeUSB2/b");
    // The record's comment is empty, so this value comes from smb.conf, while indexed below is
    // carried over from section a.
    EXPECT_EQ(s["comment"], "renamed");
    EXPECT_EQ(s["display name"], "b");
    EXPECT_EQ(s["indexed"], "yes") << "once indexed, kept";
}

TEST_F(ShareMap, IndexedIsSetByTheMediaFlagAndKept)
{
    Fields u{"usbshare1", "", "/volumeUSB1/usbshare1"};
    u.status = KIVO_SHARE_STATUS_MEDIA;
    KIVOSHARE r = u.Record();
    ASSERT_EQ(KIVOShareMapSet("usbshare1", nullptr, nullptr), 0);
    // count is used because [] would give an empty string for an absent key as well.
    EXPECT_EQ(MapSection("usbshare1").count("indexed"), 0u) << "a new entry has no mark";
    ASSERT_EQ(KIVOShareMapSet("usbshare1", &r, nullptr), 0);
    EXPECT_EQ(MapSection("usbshare1")["indexed"], "yes");
    // Clearing the flag must not take the mark away again.
    r.statusFlags = 0;
    ASSERT_EQ(KIVOShareMapSet("usbshare1", &r, nullptr), 0);
    EXPECT_EQ(MapSection("usbshare1")["indexed"], "yes");
}

TEST_F(ShareMap, DiskIdentifierLinks)
{
    ASSERT_EQ(KIVOShareMapSet("usbshare1", nullptr, "GUID-1"), 0);
    // The whole section is compared: the link is its only pair.
    EXPECT_EQ(MapSection("usbshare1"), (std::map<std::string, std::string>{{"guid", "GUID-1"}}));
    EXPECT_EQ(MapSection("GUID-1")["display name"], "usbshare1");
    // Set again without the identifier: the link is found and followed.
    ASSERT_EQ(KIVOShareMapSet("usbshare1", nullptr, nullptr), 0);
    EXPECT_EQ(MapSection("usbshare1"), (std::map<std::string, std::string>{{"guid", "GUID-1"}}));
    EXPECT_EQ(MapSections(), (std::vector<std::string>{"GUID-1", "usbshare1"}));

    // The share exists now: 2, with 0x1300.
    PKIVOSHARE p = nullptr;
    // The result is 2 when the share exists, 1 when only the map knows it, 0 when nothing is found
    // and -1 for a bad name.
    EXPECT_EQ(KIVOShareMapGet("usbshare1", &p), 2);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_EXISTS);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->szName, "usbshare1");
    EXPECT_STREQ(p->szPath, "/volumeUSB1/usbshare1");
    EXPECT_STREQ(p->szROList, "alice");
    KIVOShareFree(p);
    p = nullptr;
    EXPECT_EQ(KIVOShareMapGet("GUID-1", &p), 2);
    KIVOShareFree(p);

    // Unplugged: the disk's share is gone from smb.conf, its rights wait in the map.
    WriteConf(std::string(kGlobal) + ShareSection("data", "/volume1/data"));
    p = nullptr;
    EXPECT_EQ(KIVOShareMapGet("usbshare1", &p), 1);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->szROList, "alice");
    KIVOShareFree(p);

    p = nullptr;
    EXPECT_EQ(KIVOShareMapGet("unknown", &p), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(KIVOShareMapGet("", &p), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    RemoveAll(SZF_SHARE_RIGHT_MAP);
    EXPECT_EQ(KIVOShareMapGet("usbshare1", &p), 0);
}

// Links of links are not followed, so a map edited into a cycle ends.
TEST_F(ShareMap, LinkCycleEnds)
{
    WriteFile(SZF_SHARE_RIGHT_MAP, "[x]\n\tguid=y\n[y]\n\tguid=x\n\tdisplay name=data\n\tpath=/volume1/data\n");
    PKIVOSHARE p = nullptr;
    // One link is followed, from x to y. The guid in y is then ignored and its own settings are
    // used, which name the existing share data.
    EXPECT_EQ(KIVOShareMapGet("x", &p), 2);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->szName, "data");
    KIVOShareFree(p);
    WriteFile(SZF_SHARE_RIGHT_MAP, "[x]\n\tguid=y\n[y]\n\tguid=x\n");
    p = nullptr;
    // Here y has only a link and no settings, so the lookup ends with nothing found.
    EXPECT_EQ(KIVOShareMapGet("x", &p), 0);
    EXPECT_EQ(p, nullptr);
}

}  // namespace
}  // namespace kivo::test
