/*
 * Feeds small XML documents to KIVOSpaceMapFileParse and checks both the return value and the
 * linked list of spaces it hands back. Parse overwrites one fixed map file and compares the
 * result, while Doc supplies the XML declaration and the spaces root around a fragment. The tests
 * walk the resulting list and release it with KIVOSpaceInfoListFree. Because they share that file,
 * they cannot run side by side on the same path. The last test needs no file and covers the
 * conversion of status numbers to text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devroot.h"
#include "kivo_space.h"
#include "kvlib_error.h"

using namespace kivo::test;

namespace {

constexpr const char* kMapFile = "/tmp/space/space_mapping.xml";

// The expected value is the number of spaces read, 0 for none or -1 for a refusal. A mismatch is
// recorded without stopping the test, so callers check the list for null before using it. The
// returned list belongs to the caller.
PSPACE_INFO Parse(const std::string& xml, int expect)
{
    WriteFile(kMapFile, xml);
    PSPACE_INFO list = nullptr;
    EXPECT_EQ(KIVOSpaceMapFileParse(kMapFile, &list), expect) << xml;
    return list;
}

std::string Doc(const std::string& spaces)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n" + spaces + "</spaces>\n";
}

TEST(SpaceMapFile, MissingRefusedAndBadRoots)
{
    // With the folder gone the map file is missing, and that counts as zero spaces instead of an
    // error. The map.txt path below does not exist either but gives -1, so there it is the path
    // that is refused.
    RemoveAll("/tmp/space");
    PSPACE_INFO list = nullptr;
    EXPECT_EQ(KIVOSpaceMapFileParse(kMapFile, &list), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(KIVOSpaceMapFileParse("/tmp/space/map.txt", &list), -1);
    EXPECT_EQ(KIVOSpaceMapFileParse(nullptr, &list), -1);
    // Emptying the log first ties the message found below to this one parse.
    ClearSyslog();
    EXPECT_EQ(Parse("<space path=\"/dev/md2\" reference=\"/volume1\"/>\n", -1), nullptr);
    EXPECT_TRUE(SyslogContains("Bad root tag name space"));
    // A document cut off in the middle and an empty file are both errors, unlike a well-formed
    // root with no children, which gives 0 and a null list.
    EXPECT_EQ(Parse("<spaces><space path=\"/dev/md2\"", -1), nullptr);
    EXPECT_EQ(Parse("", -1), nullptr);
    PSPACE_INFO none = Parse(Doc(""), 0);
    EXPECT_EQ(none, nullptr);
}

TEST(SpaceMapFile, ReferencesGiveTheType)
{
    // Pool, unused and path references are stored whole, while a cache reference keeps just what
    // follows the colon: "@ssd_cache:/dev/md3" becomes "/dev/md3". Text that matches none of these
    // forms, "@other" included, is taken as iSCSI and stored unchanged.
    const struct {
        const char* reference;
        int type;
        const char* stored;
    } cases[] = {
        {"/volume1", SPACE_TYPE_VOLUME, "/volume1"},
        {"@storage_pool", SPACE_TYPE_POOL, "@storage_pool"},
        {"@unused", SPACE_TYPE_UNUSED, "@unused"},
        {"@ssd_cache:/dev/md3", SPACE_TYPE_SSD_CACHE, "/dev/md3"},
        {"@ssd_cache", SPACE_TYPE_SSD_CACHE, ""},  // nothing after the prefix to keep
        {"@ssd_cache:", SPACE_TYPE_SSD_CACHE, ""},
        {"iqn.2000-01.com.kivo:target-1", SPACE_TYPE_ISCSI, "iqn.2000-01.com.kivo:target-1"},
        {"@other", SPACE_TYPE_ISCSI, "@other"},
    };
    for (const auto& c : cases) {
        PSPACE_INFO s = Parse(Doc(std::string("<space path=\"/dev/md2\" reference=\"") + c.reference + "\"/>\n"), 1);
        ASSERT_NE(s, nullptr) << c.reference;
        EXPECT_EQ(s->type, c.type) << c.reference;
        EXPECT_STREQ(s->szReference, c.stored) << c.reference;
        EXPECT_STREQ(s->szContainerPath, "/dev/md2");
        KIVOSpaceInfoListFree(s);
    }
    // The reference is read after the path that the writer puts first.
    PSPACE_INFO s = Parse(Doc("<space reference=\"/volume4\" path=\"/dev/md4\"/>\n"), 1);
    // Attribute order matters to the parser: with the reference first the path is still stored,
    // but the container path stays empty.
    EXPECT_STREQ(s->szPath, "/dev/md4");
    EXPECT_STREQ(s->szContainerPath, "");
    KIVOSpaceInfoListFree(s);
}

TEST(SpaceMapFile, VolumeOnArraysAndDroppedParts)
{
    // The expected 2 counts the space elements; the note element between them is passed over
    // without failing the parse.
    PSPACE_INFO list = Parse(Doc(R"(<space path="/dev/md2" reference="/volume1">
  <device>
    <raid path="/dev/md2" level="raid5" uuid="aa:bb" version="1.2"><disks><disk path="/dev/sda5"/></disks></raid>
    <raid path="/dev/md3" level="raid1+spare" uuid="cc:dd"/>
    <raid path="/dev/md4" level="raid5" state="clean"/>
    <raid path="/dev/md5" level="raidX"/>
  </device>
  <reference><volume path="/volume1" dev_path="/dev/md2"/></reference>
</space>
<note/>
<space path="/dev/sdq1" reference="/volume2"><device/><reference><volume path="/volume2x" bogus="1"/></reference></space>
)"),
                             2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->type, SPACE_TYPE_VOLUME);
    std::vector<std::string> paths, uuids;
    std::vector<int> levels;
    // A new array goes in directly behind the head. Traced: md2, then md2 md3, then md2 md5 md3
    // once md5 arrives.
    for (PRAID_LIST l = list->pRaids; l; l = l->pNext) {
        paths.push_back(l->pInfo->szPath);
        uuids.push_back(l->pInfo->szUUID);
        levels.push_back(l->pInfo->level);
    }
    // md4 has an attribute no writer makes and is dropped; pushing keeps the first in front.
    EXPECT_EQ(paths, (std::vector<std::string>{"/dev/md2", "/dev/md5", "/dev/md3"}));
    EXPECT_EQ(uuids, (std::vector<std::string>{"aa:bb", "", "cc:dd"}));
    // "raid1+spare" still reads as level 1, while the unknown "raidX" gives level 0 and its array
    // stays in the list.
    EXPECT_EQ(levels, (std::vector<int>{RAID_LEVEL_5, 0, RAID_LEVEL_1}));
    EXPECT_EQ(list->pRaids->pInfo->pDisks, nullptr);  // members come from the live array
    EXPECT_EQ(list->pVg, nullptr);
    ASSERT_NE(list->pNext, nullptr);
    EXPECT_STREQ(list->pNext->szReference, "/volume2");  // the unreadable volume element is skipped
    KIVOSpaceInfoListFree(list);
}

TEST(SpaceMapFile, PoolWithVolumesAndLuns)
{
    PSPACE_INFO pool = Parse(Doc(R"(<space path="/dev/vg1" reference="@storage_pool">
  <device>
    <lvm path="/dev/vg1" uuid="Vg-U1" designed_pv_counts="2" status="normal" total_size="62914560" free_size="4194304" pe_size="4194304">
      <raids><raid path="/dev/md2" level="raid5" uuid="aa"/><raid path="/dev/md3" level="raid6" uuid="bb"/></raids>
    </lvm>
  </device>
  <reference>
    <volumes><volume path="/volume2" dev_path="/dev/vg1/volume_2"/><volume path="/volume3" dev_path="novolume"/></volumes>
    <iscsitrgs><iscsitrg path="LUN &quot;a&lt;b&amp;c&quot;" dev_path="/dev/vg1/iscsi_0"/></iscsitrgs>
  </reference>
</space>
)"),
                             1);
    ASSERT_NE(pool, nullptr);
    // These volume elements sit inside a volumes element and leave the type at pool. A volume
    // directly under reference, as in the next document, turns it into a volume.
    EXPECT_EQ(pool->type, SPACE_TYPE_POOL);
    ASSERT_NE(pool->pVg, nullptr);
    const LVM_VG_INFO& vg = *pool->pVg;
    EXPECT_STREQ(vg.szName, "vg1");
    EXPECT_STREQ(vg.szUUID, "Vg-U1");
    EXPECT_EQ(vg.designedPVCount, 2);
    EXPECT_EQ(vg.blNormal, 1);
    EXPECT_EQ(vg.ullTotalSize, 62914560u);
    EXPECT_EQ(vg.ullFreeSize, 4194304u);
    // The arrays nested in the lvm element become the group's physical volumes, by path.
    ASSERT_EQ(vg.pPVList->nItem, 2);
    EXPECT_STREQ(KVLIBCSzListGet(vg.pPVList, 0), "/dev/md2");
    const LVM_LV_INFO* lv = vg.pLVList;
    ASSERT_NE(lv, nullptr);
    EXPECT_STREQ(lv->szName, "volume_2");
    EXPECT_STREQ(lv->szPath, "/dev/vg1/volume_2");
    EXPECT_STREQ(lv->szSpacePath, "/volume2");
    // The mapper path is not in the XML; it is put together from the group name vg1 and the volume
    // name volume_2.
    EXPECT_STREQ(lv->szMapperPath, "/dev/mapper/vg1-volume_2");
    EXPECT_EQ(lv->kind, LVM_LV_KIND_VOLUME);
    lv = lv->pNext;  // "novolume" names no logical volume
    ASSERT_NE(lv, nullptr);
    EXPECT_EQ(lv->kind, LVM_LV_KIND_ISCSI);
    // XML entities are decoded before the name is stored.
    EXPECT_STREQ(lv->szSpacePath, "LUN \"a<b&c\"");
    EXPECT_EQ(lv->pNext, nullptr);
    KIVOSpaceInfoListFree(pool);

    // Volumes before the group they belong to are not attached.
    pool = Parse(Doc(R"(<space path="/dev/vg1" reference="@storage_pool">
  <reference><volume path="/volume2" dev_path="/dev/vg1/volume_2"/></reference>
  <device><lvm path="/dev/vg1" status="crashed"/></device>
</space>)"),
                 1);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->type, SPACE_TYPE_VOLUME);  // a "volume" element makes it one
    ASSERT_NE(pool->pVg, nullptr);
    EXPECT_EQ(pool->pVg->blNormal, 0);
    EXPECT_EQ(pool->pVg->pLVList, nullptr);
    KIVOSpaceInfoListFree(pool);

    // The group name is the part after "/dev/". A path without one still gives a group, with an
    // empty name, whereas an unknown attribute drops the group but keeps the space, so the count
    // stays 1.
    const struct {
        const char* lvm;
        bool group;
        const char* name;
    } groups[] = {
        {"<lvm path=\"/dev\"/>", true, ""},
        {"<lvm path=\"vg1\"/>", true, ""},
        {"<lvm path=\"/dev/vg3\" colour=\"red\"/>", false, nullptr},
    };
    for (const auto& g : groups) {
        pool = Parse(Doc(std::string("<space path=\"/dev/vg1\" reference=\"@storage_pool\"><device>") + g.lvm +
                         "</device></space>"),
                     1);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->pVg != nullptr, g.group) << g.lvm;
        if (pool->pVg) {
            EXPECT_STREQ(pool->pVg->szName, g.name) << g.lvm;
        }
        KIVOSpaceInfoListFree(pool);
    }
}

TEST(SpaceMapFile, StatusTexts)
{
    // Status 3 matches no single entry, so the buffer must keep its earlier content.
    const struct {
        int status;
        const char* text;
    } cases[] = {{1, "normal"}, {2, "failed"}, {4, "crashed"}, {8, "rebuilding"}, {16, "spare"}, {3, "keep"}};
    for (const auto& c : cases) {
        char buf[16] = "keep";
        KIVOSpaceDiskStatusToStr(c.status, buf, sizeof buf);
        EXPECT_STREQ(buf, c.text);
    }
    // Four bytes hold three characters and the ending zero, so "rebuilding" is cut to "reb".
    char cut[4];
    KIVOSpaceDiskStatusToStr(8, cut, sizeof cut);
    EXPECT_STREQ(cut, "reb");
}

}  // namespace
