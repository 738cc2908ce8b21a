/*
 * Checks how shares are found by name, by kind and by path, and how paths are split into recycle
 * bins and volumes. The ShareLookup tests read one configuration, written before each test, so
 * their tables must change together with its sections. Failure checks look at the return value
 * first and then, in many cases, at the last error code or the syslog, both left behind by the
 * latest call. The volume path test at the end needs no configuration and runs without the
 * fixture.
 */
#include <gtest/gtest.h>

#include <string>

#include "kvlib_error.h"
#include "share_fixture.h"

namespace kivo::test {
namespace {

class ShareLookup : public ShareTest {
protected:
    void SetUp() override
    {
        ShareTest::SetUp();
        // The encryption key decides the kind expected later: "no" makes vault a locked share and
        // "yes" makes open an opened one, and neither counts as local. homesX is there because its
        // path begins with that of homes.
        WriteConf(std::string(kGlobal) + ShareSection("public", "/volume1/public") +
                  ShareSection("data", "/volume1/data") + ShareSection("usbshare1", "/volumeUSB1/usbshare1") +
                  ShareSection("satashare1", "/volumeSATA1/satashare1") +
                  ShareSection("vault", "/volume1/vault", "\tencryption=no\n") +
                  ShareSection("open", "/volume1/open", "\tencryption=yes\n") +
                  ShareSection("homes", "/volume1/homes") + ShareSection("homesX", "/volume1/homesX"));
    }
};

TEST_F(ShareLookup, GetByNameInAnyCase)
{
    ShareRec r = Get("PuBlIc");
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->szName, "public");
    EXPECT_FALSE(Get("nothere"));
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_NOT_FOUND);
    PKIVOSHARE p = nullptr;
    EXPECT_EQ(KIVOShareGet(nullptr, &p), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    // A record given in is reused when it is large enough.
    ASSERT_EQ(KIVOShareGet("public", &p), 0);
    // Both lookups must give back the same record, which is why a single free at the end is
    // enough.
    PKIVOSHARE first = p;
    ASSERT_EQ(KIVOShareGet("data", &p), 0);
    EXPECT_EQ(p, first);
    EXPECT_STREQ(p->szName, "data");
    KIVOShareFree(p);
}

TEST_F(ShareLookup, EnumerationByKind)
{
    using V = std::vector<std::string>;
    // Kinds combine as a union of bits. A mask of 0 or one with an unmatched bit is not an error:
    // it gives an empty list and a count of 0.
    const struct {
        int mask;
        V names;
    } cases[] = {
        {KIVO_SHARE_ENUM_LOCAL, {"data", "homes", "homesX", "public"}},
        {KIVO_SHARE_ENUM_USB, {"usbshare1"}},
        {KIVO_SHARE_ENUM_SATA, {"satashare1"}},
        {KIVO_SHARE_ENUM_USB | KIVO_SHARE_ENUM_SATA, {"satashare1", "usbshare1"}},
        {KIVO_SHARE_ENUM_LOCKED, {"vault"}},
        {KIVO_SHARE_ENUM_OPEN, {"open"}},
        {KIVO_SHARE_ENUM_ALL, {"data", "homes", "homesX", "open", "public", "satashare1", "usbshare1", "vault"}},
        {0, {}},
        {0x400, {}},
    };
    for (const auto& c : cases) {
        // -2 is neither a count nor the -1 of a failure, so a result that was never stored shows
        // up.
        int r = -2;
        EXPECT_EQ(Enum(c.mask, &r), c.names) << std::hex << c.mask;
        EXPECT_EQ(r, int(c.names.size())) << std::hex << c.mask;
    }
    EXPECT_EQ(KIVOShareIsUSBShare("USBSHARE1"), 1);
    EXPECT_EQ(KIVOShareIsUSBShare("satashare1"), 0);
    EXPECT_EQ(KIVOShareIsSATAShare("satashare1"), 1);
    EXPECT_EQ(KIVOShareIsSATAShare("none"), 0);
    EXPECT_EQ(KIVOShareIsUSBShare(nullptr), 0);

    // A zeroed record gives -1 although its pointer is valid, so callers can't treat the result as
    // a plain yes or no.
    KIVOSHARE s = {};
    EXPECT_EQ(KIVOShareDBEnumTypeMatched(&s, 0x308), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOShareDBEnumTypeMatched(nullptr, 1), -1);
    PKVLIBSZLIST none = nullptr;
    EXPECT_EQ(KIVOShareEnum(&none, 1), -1);
}

int gBegun, gEnded;
// Returns the enumeration's fourth argument, which lets a test choose the outcome: 0 starts the
// walk, 1 refuses it.
int Begin(PKIVOSHAREDBFILTER, int arg)
{
    ++gBegun;
    return arg;
}
// 0 keeps a share and non-zero skips it; of the configured names only "data" passes.
int OnlyD(PKIVOSHAREDBFILTER, const KIVOSHARE* p, int)
{
    return p->szName[0] == 'd' ? 0 : 1;
}
void End(PKIVOSHAREDBFILTER)
{
    ++gEnded;
}

TEST_F(ShareLookup, EnumerationFilterRules)
{
    PKIVOSHAREDB db = KIVOShareDBOpen();
    ASSERT_NE(db, nullptr);
    PKVLIBSZLIST list = KVLIBCSzListAlloc(512);
    KIVOSHAREDBFILTER f = {Begin, OnlyD, End};
    gBegun = gEnded = 0;
    EXPECT_EQ(KIVOShareDBEnum(db, &list, &f, 0, 0), 1);
    EXPECT_EQ(gBegun, 1);
    EXPECT_EQ(gEnded, 1);
    EXPECT_STREQ(KVLIBCSzListGet(list, 0), "data");
    // A begin that says no ends it before the walk.
    EXPECT_EQ(KIVOShareDBEnum(db, &list, &f, 1, 0), -1);
    // The one item is still "data" from the first walk; the refused call neither added to the list
    // nor emptied it.
    EXPECT_EQ(list->nItem, 1);
    // A begin without an end is refused, and so is a filter with no callbacks at all.
    KIVOSHAREDBFILTER half = {Begin, OnlyD, nullptr}, noMatch = {nullptr, nullptr, nullptr};
    EXPECT_EQ(KIVOShareDBEnum(db, &list, &half, 0, 0), -1);
    EXPECT_EQ(KIVOShareDBEnum(db, &list, &noMatch, 0, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    KVLIBCSzListFree(list);
    KIVOShareDBClose(db);
}

TEST_F(ShareLookup, ShareOfAPath)
{
    // A share path matches only at a component boundary: "/volume1/database" starts with
    // "/volume1/data" but is not inside it, while a trailing slash is accepted.
    const struct {
        const char* path;
        const char* share;
    } cases[] = {{"/volume1/data", "data"},           {"/volume1/data/x", "data"}, {"/volume1/data/", "data"},
                 {"/volume1/database", nullptr},      {"/volume1/dat", nullptr},   {"/volume1", nullptr},
                 {"/volumeUSB1/usbshare1/a/b", "usbshare1"}, {"/volume1/homesX/y", "homesX"}};
    for (const auto& c : cases) {
        PKIVOSHARE p = nullptr;
        const int r = KIVOShareGetByAttrStr(c.path, KIVO_SHARE_ATTR_PATH, &p);
        if (c.share) {
            ASSERT_EQ(r, 0) << c.path;
            EXPECT_STREQ(p->szName, c.share) << c.path;
        } else {
            EXPECT_EQ(r, -1) << c.path;
            EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_NOT_FOUND) << c.path;
        }
        KIVOShareFree(p);
    }
    PKIVOSHARE p = nullptr;
    ClearSyslog();
    EXPECT_EQ(KIVOShareGetByAttrStr("/volume1/data", 2, &p), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOShareGetByAttrStr(nullptr, 1, &p), -1);
    // The log holds the text of the failed check, so the null pointer is spelled differently in
    // the two messages and each must match exactly.
    EXPECT_TRUE(SyslogContains("Invaild Argument (((void *)0) != szShareAttr)=[0]"));
    EXPECT_EQ(KIVOShareGetByAttrStr("/volume1/data", 1, nullptr), -1);
    EXPECT_TRUE(SyslogContains("Invaild Argument (NULL != ppShare)=[0]"));
    KIVOShareFree(p);
}

TEST_F(ShareLookup, RecycleBins)
{
    // A bin counts directly under a share, as a whole component. Under homes it also counts one
    // level down, in a user's folder, or below "@DH-DOM/12/bob" for a domain user; "@DH-DOM/12"
    // alone names no user, so its bin gives 0.
    const struct {
        const char* path;
        int inBin;
    } cases[] = {
        {"/volume1/data/#recycle/x", 1},
        {"/volume1/data/#recycle", 1},
        {"/volume1/data/#recyclebin", 0},
        {"/volume1/data/sub/#recycle", 0},
        {"/volume1/homes/#recycle", 1},
        {"/volume1/homes/amy/#recycle/a", 1},
        {"/volume1/homes/amy//#recycle", 1},
        {"/volume1/homes/amy/sub/#recycle", 0},
        {"/volume1/homes/@DH-DOM/12/bob/#recycle", 1},
        {"/volume1/homes/@DH-DOM/12/bob/#recycle/f", 1},
        {"/volume1/homes/@DH-DOM/12/#recycle", 0},
        {"/volume1/homes/@DH-DOM/#recycle", 1},  // a local user of that name
        {"/volume1/homesX/amy/#recycle", 0},     // not the homes share
        {"/volume1/homesX/#recycle", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KIVOShareIsShareRecycle(c.path), c.inBin) << c.path;
    for (const char* bad : {"/elsewhere/#recycle", "/", "relative/#recycle", ""}) {
        // 0 is also the answer for a good path outside a bin, so only the error code tells a bad
        // path apart. Clearing it stops the previous round's code from passing the check.
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOShareIsShareRecycle(bad), 0) << bad;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << bad;
    }
}

TEST(ShareVolPath, VolumePartOfASharePath)
{
    // cb is the size passed to the call, not that of the array. With 5, "/volume1" is cut to
    // "/vol", four characters and the terminator, and the call still returns 0.
    const struct {
        const char *path, *vol;
        int cb;
    } cases[] = {{"/volume1/data/x", "/volume1", 64}, {"/volumeUSB1/usbshare1/x", "/volumeUSB1", 64},
                 {"/volume2", "/volume2", 64},         {"/volume1/data", "/vol", 5}};
    for (const auto& c : cases) {
        char out[64] = "x";
        ASSERT_EQ(KIVOShareVolPathGet(c.path, out, c.cb), 0) << c.path;
        EXPECT_STREQ(out, c.vol) << c.path;
    }
    char out[16];
    EXPECT_EQ(KIVOShareVolPathGet("/tmp/x", out, sizeof out), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_VOLUME_PATH);
    ClearSyslog();
    EXPECT_EQ(KIVOShareVolPathGet("/volume1", out, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_TRUE(SyslogContains("Invaild Argument (0 < sizeVolPath)=[0]"));
}

}  // namespace
}  // namespace kivo::test
