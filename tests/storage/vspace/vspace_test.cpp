/*
 * Checks the table of space layers, which holds one text line per space: parsing a line into a
 * hash and a list and formatting it back, looking lines up, and changing the file under a lock.
 * The hash of names to devices links these steps: parsing fills it, lookups return it, and a set
 * turns it into a line again. Table, lock file and archive have fixed paths shared between tests,
 * so the Layers fixture removes them before each one, while the LayerStrings tests work on strings
 * alone. Error codes are read straight after the failing call, since a later call may replace
 * them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devroot.h"
#include "kivo_vspace.h"
#include "kvlib_error.h"

using namespace kivo::test;

namespace {

// Some of the functions take no table path and still read what the tests write here, so this has
// to stay the path they use themselves.
constexpr const char* kVspaceTable = "/tmp/vspace_layer.status";

// The list belongs to the caller, and so do the name and value of each entry. The next pointer is
// read before its entry is freed; a null list does nothing.
void FreeEntries(PVSPACE_LAYER_ENTRY e)
{
    while (e) {
        PVSPACE_LAYER_ENTRY n = e->pNext;
        std::free(e->name);
        std::free(e->value);
        std::free(e);
        e = n;
    }
}

// Owns a hash for one scope, so a failed ASSERT that leaves the test early still frees it.
// Functions that may fill the hash take &h.p. It must not be copied, as both copies would free the
// same hash.
struct Hash {
    Hash() : p(KVLIBCSzHashAlloc(1024)) {}
    ~Hash() { KVLIBCSzHashFree(p); }
    std::string Get(const char* k) const
    {
        const char* v = KVLIBCSzHashGetValue(p, k);
        return v ? v : "<none>";
    }
    PKVLIBSZHASH p;
};

class Layers : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveAll(kVspaceTable);
        RemoveAll("/tmp/vspace_layer.lock");
        RemoveAll("/etc/space");
    }
};

TEST(LayerStrings, Parse)
{
    // Empty elements are skipped, so ",," and a lone "," are no error. An element without a colon
    // ends the parse: the pairs before it stay, REFERENCE after it is lost, and no list is handed
    // out. Only the first colon splits, so HA:iqn:a:b gives "iqn:a:b", and a repeated SPACE keeps
    // the last value.
    const struct {
        const char* text;
        std::vector<std::pair<std::string, std::string>> pairs;
        bool list;
    } cases[] = {
        {"SPACE:/dev/md2,,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1",
         {{"SPACE", "/dev/md2"}, {"SNAPSHOT_ORG", "/dev/mapper/vol1-origin"}, {"REFERENCE", "/volume1"}},
         true},
        {"SPACE:/dev/md2,bogus,REFERENCE:/volume1", {{"SPACE", "/dev/md2"}}, false},
        {"SPACE:/dev/md2,HA:iqn:a:b,SPACE:/dev/md3", {{"SPACE", "/dev/md3"}, {"HA", "iqn:a:b"}}, true},
        {",", {}, true},
    };
    for (const auto& c : cases) {
        Hash h;
        // A marker that is not null, to tell a list pointer left alone from one set to null. It
        // must never be followed or freed.
        PVSPACE_LAYER_ENTRY list = reinterpret_cast<PVSPACE_LAYER_ENTRY>(0x1);
        ASSERT_EQ(KIVOVirtualSpaceLayerEntryParse(c.text, &h.p, &list), 0) << c.text;
        EXPECT_EQ(h.p->nItems, static_cast<int>(c.pairs.size())) << c.text;
        for (const auto& [k, v] : c.pairs)
            EXPECT_EQ(h.Get(k.c_str()), v) << c.text;
        if (!c.list) {
            EXPECT_EQ(list, reinterpret_cast<PVSPACE_LAYER_ENTRY>(0x1)) << "no list after a bad element";
            continue;
        }
        // Only the first case has three pairs. Its list follows the order of the text, and SPACE
        // has type -1 because it names the space itself and not a layer on it.
        if (c.pairs.size() == 3) {
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->type, -1);
            EXPECT_EQ(list->pNext->type, VSPACE_TYPE_SNAPSHOT_ORG);
            EXPECT_STREQ(list->pNext->value, "/dev/mapper/vol1-origin");
            EXPECT_EQ(list->pNext->pNext->pNext, nullptr);
        }
        // The lone comma yields no entries and may leave the marker in place, so it is checked
        // before freeing.
        if (list != reinterpret_cast<PVSPACE_LAYER_ENTRY>(0x1))
            FreeEntries(list);
    }
    EXPECT_EQ(KIVOVirtualSpaceLayerEntryParse(nullptr, nullptr, nullptr), -1);
    PKVLIBSZHASH none = nullptr;
    // A hash argument that points to null is refused, while leaving out both outputs, as two lines
    // below, is accepted.
    EXPECT_EQ(KIVOVirtualSpaceLayerEntryParse("SPACE:/dev/md2", &none, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOVirtualSpaceLayerEntryParse("SPACE:/dev/md2", nullptr, nullptr), 0);

    EXPECT_STREQ(KIVOVirtualSpaceImplementNameGet(VSPACE_TYPE_HA), "HA");
    EXPECT_EQ(KIVOVirtualSpaceImplementNameGet(8), nullptr);
    EXPECT_EQ(KIVOVirtualSpaceImplementTypeGet("FCACHE"), VSPACE_TYPE_FCACHE);
    EXPECT_EQ(KIVOVirtualSpaceImplementTypeGet("SPACE"), -1);

    Hash h;
    // HA comes after FCACHE in the text here; the top device is chosen by the rank of the layers.
    KIVOVirtualSpaceLayerEntryParse("FCACHE:/dev/mapper/cache2,HA:/dev/ha0,SPACE:/dev/md2", &h.p, nullptr);
    char buf[64] = "";
    ASSERT_EQ(KIVOVirtualSpaceImplementTopDevGet(h.p, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "/dev/ha0");  // HA stands above the flash cache
    // A layer the hash does not hold and a buffer of size 0 both return -1; for the latter the
    // error code is checked too.
    EXPECT_EQ(KIVOVirtualSpaceImplementDevGet(h.p, VSPACE_TYPE_SNAPSHOT_ORG, buf, sizeof buf), -1);
    EXPECT_EQ(KIVOVirtualSpaceImplementDevGet(h.p, VSPACE_TYPE_FCACHE, buf, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST_F(Layers, GetByUuidOrSpace)
{
    Hash h;
    // The first field is the uuid, the second the space path. One of them is enough.
    VSPACE_LAYER_QUERY byUuid = {"aa:bb", nullptr};
    EXPECT_EQ(KIVOVirtualSpaceLayerGet(kVspaceTable, &byUuid, &h.p, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);  // no table

    // Three lines with different layers. The wanted uuid aa:bb is on the second, so the search has
    // to get past a line that does not match, and the colon in a uuid must not split it.
    WriteFile(kVspaceTable,
              "cc:dd=\"SPACE:/dev/md3,FCACHE:/dev/mapper/cache3,REFERENCE:/volume3\"\n"
              "aa:bb=\"SPACE:/dev/md2,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1\"\n"
              "ee=\"SPACE:/dev/vg1/volume_2,HA:/dev/ha1,REFERENCE:/volume2\"");  // no line end
    ASSERT_EQ(KIVOVirtualSpaceLayerGet(kVspaceTable, &byUuid, &h.p, nullptr), 0);
    EXPECT_EQ(h.Get("SNAPSHOT_ORG"), "/dev/mapper/vol1-origin");
    const VSPACE_LAYER_QUERY bySpace = {nullptr, "/dev/vg1/volume_2"};
    // Emptied between lookups, so that a value of the earlier line cannot satisfy the next check.
    KVLIBCSzHashRemoveAll(h.p);
    ASSERT_EQ(KIVOVirtualSpaceLayerGet(kVspaceTable, &bySpace, &h.p, nullptr), 0);
    EXPECT_EQ(h.Get("REFERENCE"), "/volume2");
    const VSPACE_LAYER_QUERY md = {nullptr, "/dev/md"};  // the whole device, never a prefix
    EXPECT_EQ(KIVOVirtualSpaceLayerGet(kVspaceTable, &md, &h.p, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);
    const VSPACE_LAYER_QUERY unknown = {"zz", "/dev/md2"};  // the uuid wins
    EXPECT_EQ(KIVOVirtualSpaceLayerGet(kVspaceTable, &unknown, &h.p, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);
    const VSPACE_LAYER_QUERY empty = {nullptr, nullptr};
    EXPECT_EQ(KIVOVirtualSpaceLayerGet(kVspaceTable, &empty, &h.p, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);

    char buf[128] = "";
    // Lines read directly keep their last characters when no line end follows.
    ASSERT_EQ(KIVOVirtualSpaceLayerSpacePathGet("/volume2", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "/dev/vg1/volume_2");
    ASSERT_EQ(KIVOVirtualSpaceLayerSpacePathGet("/dev/mapper/cache3", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "/dev/md3");
    EXPECT_EQ(KIVOVirtualSpaceLayerSpacePathGet("/volume9", buf, sizeof buf), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NO_RECORD);

    const VSPACE_PATH_QUERY ref = {"/volume3", nullptr};
    ASSERT_EQ(KIVOVirtualSpaceLayerPathGet(VSPACE_TYPE_FCACHE, &ref, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "/dev/mapper/cache3");
    const VSPACE_PATH_QUERY last = {nullptr, "/dev/vg1/volume_2"};
    ASSERT_EQ(KIVOVirtualSpaceLayerPathGet(VSPACE_TYPE_HA, &last, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "/dev/ha1");
    // Two failures are kept apart: the line exists but has no such layer (ERR_NOT_FOUND), or no
    // line matches the query at all (ERR_NO_RECORD, below).
    EXPECT_EQ(KIVOVirtualSpaceLayerPathGet(VSPACE_TYPE_FCACHE, &last, buf, sizeof buf), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);
    const VSPACE_PATH_QUERY none = {"/volume9", nullptr};
    EXPECT_EQ(KIVOVirtualSpaceLayerPathGet(VSPACE_TYPE_FCACHE, &none, buf, sizeof buf), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NO_RECORD);
    // The unknown type is refused before the lookup; otherwise this query would give ERR_NO_RECORD
    // again.
    EXPECT_EQ(KIVOVirtualSpaceLayerPathGet(8, &none, buf, sizeof buf), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    RemoveAll(kVspaceTable);
    // Without a table this call reports ERR_VSPACE_STEP, where KIVOVirtualSpaceLayerGet gives
    // ERR_NOT_FOUND.
    EXPECT_EQ(KIVOVirtualSpaceLayerSpacePathGet("/volume2", buf, sizeof buf), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_VSPACE_STEP);
}

TEST_F(Layers, InfoCheckFillsTheLayerDevices)
{
    SPACE_INFO s = {};
    std::strcpy(s.szPath, "/dev/md3");
    // An old value must be cleared even when there is no table to read.
    std::strcpy(s.szTopDev, "stale");
    EXPECT_EQ(KIVOVirtualSpaceInfoCheck(&s), 0);  // no table: no layers
    EXPECT_STREQ(s.szTopDev, "");
    WriteFile(kVspaceTable, "cc=\"SPACE:/dev/md3,FCACHE:/dev/mapper/cache3,HA:/dev/ha3,REFERENCE:/volume3\"\n"
                      "dd=\"SPACE:/dev/md4,SNAPSHOT_ORG:/dev/mapper/vol4-origin,REFERENCE:/volume4\"\n");
    EXPECT_EQ(KIVOVirtualSpaceInfoCheck(&s), 0);
    // The line has both FCACHE and HA, and HA is the top one. With no SNAPSHOT_ORG in it, the
    // snapshot device stays empty.
    EXPECT_STREQ(s.szTopDev, "/dev/ha3");
    EXPECT_STREQ(s.szSnapshotDev, "");
    // The same struct is used again, so the values of md3 have to be replaced by those of md4. Its
    // only layer is both the top device and the snapshot device.
    std::strcpy(s.szPath, "/dev/md4");
    EXPECT_EQ(KIVOVirtualSpaceInfoCheck(&s), 0);
    EXPECT_STREQ(s.szTopDev, "/dev/mapper/vol4-origin");
    EXPECT_STREQ(s.szSnapshotDev, "/dev/mapper/vol4-origin");
    EXPECT_EQ(KIVOVirtualSpaceInfoCheck(nullptr), 0);
}

TEST_F(Layers, LockFileIsNeitherTruncatedNorFollowed)
{
    // Content in the lock file shows whether taking the lock empties it, as opening it with "w"
    // would.
    WriteFile("/tmp/vspace_layer.lock", "kept");
    FILE* lock = nullptr;
    ASSERT_EQ(KIVOVirtualSpaceLayerLock(VSPACE_LOCK_EX, &lock), 0);
    EXPECT_EQ(ReadFile("/tmp/vspace_layer.lock"), "kept");
    KIVOVirtualSpaceLayerUnlock(&lock);
    EXPECT_EQ(lock, nullptr);
    // Unlock sets the pointer to null, so a second call, or one without a pointer, has nothing to
    // do.
    KIVOVirtualSpaceLayerUnlock(&lock);
    KIVOVirtualSpaceLayerUnlock(nullptr);

    RemoveAll("/tmp/vspace_layer.lock");
    WriteFile("/tmp/elsewhere", "x");
    // A symbolic link in place of the lock file must make the lock fail, with no handle returned
    // and the target unchanged.
    ASSERT_EQ(::symlink("/tmp/elsewhere", "/tmp/vspace_layer.lock"), 0);
    EXPECT_EQ(KIVOVirtualSpaceLayerLock(VSPACE_LOCK_SH, &lock), -1);
    EXPECT_EQ(lock, nullptr);
    EXPECT_EQ(ReadFile("/tmp/elsewhere"), "x");
    // Neither shared nor exclusive was asked for, which is a parameter error.
    EXPECT_EQ(KIVOVirtualSpaceLayerLock(0, &lock), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST_F(Layers, CloseArchivesWhatWasWritten)
{
    ::mkdir("/etc/space", 0755);
    FILE* lock = nullptr;
    // Opening takes the lock as well and hands it back through the first argument; closing needs
    // both, as it copies a written table to the archive and releases the lock.
    FILE* t = KIVOVirtualSpaceLayerOpen(&lock, "w");
    ASSERT_NE(t, nullptr);
    std::fputs("aa=\"SPACE:/dev/md2,HA:/dev/ha0,REFERENCE:/volume1\"\n", t);
    KIVOVirtualSpaceLayerClose(t, &lock);
    EXPECT_EQ(lock, nullptr);
    EXPECT_EQ(ReadFile("/etc/space/vspace_layer.conf"), ReadFile(kVspaceTable));
    // Makes the archive differ from the table, so that any copy made by the next close would show.
    WriteFile("/etc/space/vspace_layer.conf", "old");
    t = KIVOVirtualSpaceLayerOpen(&lock, "r");
    ASSERT_NE(t, nullptr);
    KIVOVirtualSpaceLayerClose(t, &lock);
    EXPECT_EQ(ReadFile("/etc/space/vspace_layer.conf"), "old");  // read only: no copy
    EXPECT_EQ(KIVOVirtualSpaceLayerOpen(nullptr, "r"), nullptr);
}

TEST_F(Layers, AGetWaitsTwoHundredAndOneTries)
{
    WriteFile(kVspaceTable, "aa=\"SPACE:/dev/md2,HA:/dev/ha0,REFERENCE:/volume1\"\n");
    // flock locks belong to the open file, not to the process, so this descriptor blocks the code
    // under test although both run in one process.
    const int fd = ::open("/tmp/vspace_layer.lock", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    ClearSyslog();
    Hash h;
    const VSPACE_LAYER_QUERY q = {"aa", nullptr};
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(KIVOVirtualSpaceLayerGet(kVspaceTable, &q, &h.p, nullptr), -1);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(KVLIBCErrGet(), ERR_LOCK_BUSY);
    // 201 tries have 200 waits between them; 10 seconds over 200 waits is 50 ms each on average.
    EXPECT_GE(waited, std::chrono::seconds(10));
    int tries = 0;
    // Log lines may arrive late, so they are counted again from zero for up to 100 rounds of 20
    // ms, about 2 seconds. The check after the loop is exact: one try too many fails as well.
    for (int i = 0; i < 100 && tries < 201; ++i) {
        tries = 0;
        for (const auto& l : SyslogLines())
            tries += l.find("failed to lock /tmp/vspace_layer.lock") != std::string::npos;
        usleep(20000);
    }
    EXPECT_EQ(tries, 201);
    // A reader sharing the lock is not kept waiting.
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    // Locking the same descriptor again turned the exclusive lock into a shared one, so the lookup
    // now succeeds, which shows that it asks for a shared lock itself.
    EXPECT_EQ(KIVOVirtualSpaceLayerGet(kVspaceTable, &q, &h.p, nullptr), 0);
    EXPECT_EQ(h.Get("HA"), "/dev/ha0");
    ::close(fd);
}

}  // namespace

namespace {

TEST(LayerStrings, FormatInTableOrder)
{
    Hash h;
    // Set in a mixed order on purpose: the output follows a fixed order, with SPACE first and
    // REFERENCE last, and a key it does not know, such as OTHER, is dropped.
    for (const auto& [k, v] : std::vector<std::pair<const char*, const char*>>{
             {"HA", "/dev/ha0"}, {"REFERENCE", "/volume1"}, {"FCACHE", "/dev/mapper/c1"}, {"SPACE", "/dev/md2"},
             {"OTHER", "left out"}})
        KVLIBCSzHashSetValue(&h.p, k, v);
    char* s = KIVOVirtualSpaceLayerEntryToStr(h.p);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "SPACE:/dev/md2,FCACHE:/dev/mapper/c1,HA:/dev/ha0,REFERENCE:/volume1");
    std::free(s);
    KVLIBCSzHashRemoveKey(h.p, "SPACE");
    s = KIVOVirtualSpaceLayerEntryToStr(h.p);
    // Without SPACE the text starts with a comma, which the parser skips as an empty element. A
    // hash with no entries gives null and not an empty string.
    EXPECT_STREQ(s, ",FCACHE:/dev/mapper/c1,HA:/dev/ha0,REFERENCE:/volume1");
    std::free(s);
    KVLIBCSzHashRemoveAll(h.p);
    EXPECT_EQ(KIVOVirtualSpaceLayerEntryToStr(h.p), nullptr);
    EXPECT_EQ(KIVOVirtualSpaceLayerEntryToStr(nullptr), nullptr);
}

TEST_F(Layers, SetDeleteAndTheCommonInput)
{
    ::mkdir("/etc/space", 0700);
    SPACE_INFO s = {};
    std::strcpy(s.szPath, "/dev/sdq1");
    std::strcpy(s.szReference, "/volumeUSB1");
    s.type = SPACE_TYPE_VOLUME;
    s.containerKind = 3;  // its uuid is its path

    // Without a table the space has no layers: SPACE and REFERENCE only.
    char* uuid = nullptr;
    // Starting from null makes the call allocate the hash. Both it and the uuid are freed at the
    // end of the test.
    PKVLIBSZHASH h = nullptr;
    ASSERT_EQ(KIVOVirtualSpaceCommonInputGet(&s, &uuid, &h), 0);
    EXPECT_STREQ(uuid, "/dev/sdq1");
    EXPECT_EQ(h->nItems, 2);
    EXPECT_STREQ(KVLIBCSzHashGetValue(h, "REFERENCE"), "/volumeUSB1");
    // Starts at -1 so that a mask of 0 must have been written by the call. The return value is a
    // status and not a count: it is also 0 further down, where two layers are set.
    int mask = -1;
    EXPECT_EQ(KIVOVirtualSpaceLayerNumGet(&s, &mask), 0);
    EXPECT_EQ(mask, 0);

    // A bare set removes nothing that is not there and still archives.
    EXPECT_EQ(KIVOVirtualSpaceLayerSet(uuid, h), 0);
    // A line of another space, which each later set has to leave as it is.
    WriteFile(kVspaceTable, "other=\"SPACE:/dev/md9,HA:/dev/ha9,REFERENCE:/volume9\"\n");
    EXPECT_EQ(KIVOVirtualSpaceLayerSet(uuid, h), 0);
    EXPECT_EQ(ReadFile("/etc/space/vspace_layer.conf"), ReadFile(kVspaceTable));

    KVLIBCSzHashSetValue(&h, "SNAPSHOT_ORG", "/dev/mapper/usb1-origin");
    KVLIBCSzHashSetValue(&h, "FCACHE", "/dev/mapper/c1");
    ASSERT_EQ(KIVOVirtualSpaceLayerSet(uuid, h), 0);
    // The new line goes after the existing one, keyed by the uuid, with FCACHE before SNAPSHOT_ORG
    // although they were set the other way round.
    EXPECT_EQ(ReadFile(kVspaceTable), "other=\"SPACE:/dev/md9,HA:/dev/ha9,REFERENCE:/volume9\"\n"
                                "/dev/sdq1=\"SPACE:/dev/sdq1,FCACHE:/dev/mapper/c1,SNAPSHOT_ORG:/dev/mapper/usb1-origin,"
                                "REFERENCE:/volumeUSB1\"\n");
    EXPECT_EQ(ReadFile("/etc/space/vspace_layer.conf"), ReadFile(kVspaceTable));
    EXPECT_EQ(KIVOVirtualSpaceLayerNumGet(&s, &mask), 0);
    EXPECT_EQ(mask, VSPACE_TYPE_FCACHE | VSPACE_TYPE_SNAPSHOT_ORG);
    // The common input reuses the caller's hash and reads the line back.
    KVLIBCSzHashRemoveAll(h);
    // The uuid output may be left out. FCACHE can only come from the table here, as the hash was
    // emptied just before.
    ASSERT_EQ(KIVOVirtualSpaceCommonInputGet(&s, nullptr, &h), 0);
    EXPECT_STREQ(KVLIBCSzHashGetValue(h, "FCACHE"), "/dev/mapper/c1");

    // Back to SPACE and REFERENCE: the line goes.
    KVLIBCSzHashRemoveKey(h, "FCACHE");
    KVLIBCSzHashRemoveKey(h, "SNAPSHOT_ORG");
    ASSERT_EQ(KIVOVirtualSpaceLayerSet(uuid, h), 0);
    EXPECT_EQ(ReadFile(kVspaceTable), "other=\"SPACE:/dev/md9,HA:/dev/ha9,REFERENCE:/volume9\"\n");

    // Deleting a uuid that has no line is no error.
    EXPECT_EQ(KIVOVirtualSpaceLayerDelete("nobody", 0), 0);
    EXPECT_EQ(KIVOVirtualSpaceLayerDelete("other", 1), 0);
    EXPECT_EQ(ReadFile(kVspaceTable), "");
    EXPECT_EQ(ReadFile("/etc/space/vspace_layer.conf"), "");
    WriteFile(kVspaceTable, "x=\"SPACE:/dev/md1\"\n");
    // A null uuid removes the table file itself, whereas deleting the last line above left an
    // empty file.
    EXPECT_EQ(KIVOVirtualSpaceLayerDelete(nullptr, 0), 0);
    EXPECT_FALSE(FileExists(kVspaceTable));
    EXPECT_EQ(KIVOVirtualSpaceLayerDelete(nullptr, 1), 0);  // no table: nothing to do

    EXPECT_EQ(KIVOVirtualSpaceLayerSet(nullptr, h), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    SPACE_INFO pool = {};
    // A pool takes its uuid from its group, so this one cannot be given a key and the call fails.
    pool.type = SPACE_TYPE_POOL;  // no group: no uuid
    EXPECT_EQ(KIVOVirtualSpaceCommonInputGet(&pool, nullptr, &h), -1);
    EXPECT_EQ(KIVOVirtualSpaceLayerInit(nullptr, &h), -1);
    KVLIBCSzHashFree(h);
    std::free(uuid);
}

}  // namespace
