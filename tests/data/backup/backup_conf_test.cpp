// Backup-set files, read and written in a device root whose network
// namespace has one card (for the host-MAC defaults).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "devroot.h"
#include "services_fixture.h"
#include "kivo_backup.h"
#include "kvlib_base64.h"
#include "kvlib_crypt.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_szhash.h"

namespace kivo::test {
namespace {

// The name that the host-MAC default takes in this suite: a prefix and the twelve hex digits of
// the card's address. Several default fields are built from it.
constexpr const char* kHostMac = "nas_001132AABBCC";

// Holds all sets of one kind for the length of a scope and frees them with the same kind they were
// loaded with. T has to be the record type that belongs to the kind, as the casts hide a mismatch
// from the compiler. A copy would free the same records twice, so pass it by reference.
template <typename T>
struct Sets {
    // n is assigned in the body on purpose. It is declared before p, so a call from the
    // initializer list would run first, and p's own initializer would then wipe the array pointer
    // the call had stored.
    explicit Sets(int k) : kind(k) { n = KIVOBackupConfGetAll(reinterpret_cast<void***>(&p), kind); }
    ~Sets() { KIVOBackupConfFreeAll(reinterpret_cast<void**>(p), n, kind); }
    T* operator[](int i) const { return p[i]; }
    int kind, n;
    T** p = nullptr;
};

// Takes the scrambled form to be as long as the plain one and returns it with that length, because
// the bytes need not be text and may contain a 0.
std::string Scrambled(const std::string& plain)
{
    std::string out(plain.size(), '\0');
    int cb = static_cast<int>(out.size());
    KIVOBufEncrypt(plain.data(), static_cast<int>(plain.size()), out.data(), &cb);
    return out;
}

std::string Base64(const std::string& bytes)
{
    // Base64 turns every three bytes into four characters, so the six-byte password used below
    // becomes eight and fits easily.
    char text[256];
    KIVOEncodingBase64Encode(bytes.data(), static_cast<unsigned>(bytes.size()), text, sizeof text, 0);
    return text;
}

// The network namespace is entered once for the suite, while the three files are removed before
// every test, so each test starts without sets and without an error.
class BackupConf : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(EnterEth0Namespace());
    }
    void SetUp() override
    {
        for (const char* f : {SZF_NETBKP_CONF, SZF_LOCALBKP_CONF, SZF_NETBKPS3_CONF})
            RemoveAll(f);
        KVLIBCErrSet(0, nullptr, 0);
    }
};

// The full name has 16 characters. A size of 5 keeps four of them and the terminator, and the call
// still returns 0, so the return value does not tell a caller that the name was cut.
TEST_F(BackupConf, HostMacName)
{
    char buf[79];
    ASSERT_EQ(KIVOBkpCreateHostMac(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, kHostMac);
    ASSERT_EQ(KIVOBkpCreateHostMac(buf, 5), 0);
    EXPECT_STREQ(buf, "nas_");
}

// Each file holds one section with a single key, so whatever the other fields contain is the
// reader's default.
TEST_F(BackupConf, DefaultsOfEachKind)
{
    WriteFile(SZF_NETBKP_CONF, "[net]\n\tbkp_server=\"srv\"\n");
    WriteFile(SZF_NETBKPS3_CONF, "[s3]\n\tbucket_name=\"b\"\n");
    WriteFile(SZF_LOCALBKP_CONF, "[loc]\n\tdest_share=\"usbshare1\"\n");
    // The set of each of the three files gets this same task id, as each is the only set of its
    // kind.
    const std::string task = std::string(kHostMac) + "_0";

    Sets<KIVONETBKPCONF> net(KIVO_BKP_KIND_NET);
    ASSERT_EQ(net.n, 1);
    const KIVONETBKPCONF& n = *net[0];
    // A missing status reads as -1, which differs from a status line that holds no number: that
    // one counts 0.
    EXPECT_EQ(n.lastBkpStatus, -1);
    // The combined value is 0 only if each of the four flags is 0.
    EXPECT_EQ(n.blSSH | n.blCompression | n.blBlockBkp | n.blIncrBkp, 0);
    EXPECT_EQ(n.blMetadataBkp, 1);
    EXPECT_EQ(n.blEABkp, 1);
    EXPECT_EQ(n.serverType, 1);
    EXPECT_STREQ(n.szSection, "net");
    EXPECT_STREQ(n.szServer, "srv");
    for (const char* s : {n.szServerIP, n.szAuthUser, n.szServerPass, n.szLastBkpTime, n.szModule, n.szServerPass2,
                          n.szFolders, n.szApps, n.szPlainPass, n.szLastBkpUser})
        EXPECT_STREQ(s, "");
    EXPECT_EQ(n.dataVersion, 1);
    EXPECT_STREQ(n.szDestDir, kHostMac);
    EXPECT_EQ(n.szTaskId, task);
    EXPECT_EQ(n.maxConfVersion, 1);
    EXPECT_EQ(n.bandwidthLimit, 0);
    EXPECT_EQ(n.blBandwidthLimit, 0);

    Sets<KIVONETBKPS3CONF> s3(KIVO_BKP_KIND_S3);
    ASSERT_EQ(s3.n, 1);
    EXPECT_EQ(s3[0]->lastBkpStatus, -1);
    EXPECT_EQ(s3[0]->blRRS, 0);
    EXPECT_EQ(s3[0]->blMetadataBkp, 1);
    EXPECT_STREQ(s3[0]->szBucket, "b");
    EXPECT_STREQ(s3[0]->szAccessKey, "");
    EXPECT_STREQ(s3[0]->szDestDir, kHostMac);
    EXPECT_EQ(s3[0]->szTaskId, task);

    Sets<KIVOLOCALBKPCONF> loc(KIVO_BKP_KIND_LOCAL);
    ASSERT_EQ(loc.n, 1);
    EXPECT_EQ(loc[0]->destType, -1);
    EXPECT_EQ(loc[0]->blEABkp, 1);
    EXPECT_STREQ(loc[0]->szDestShare, "usbshare1");
    // The local kind has a fixed default folder where the two network kinds use the host-MAC name,
    // though its task id is still built from that name.
    EXPECT_STREQ(loc[0]->szDestDir, "LocalBackup");
    EXPECT_EQ(loc[0]->szTaskId, task);
    EXPECT_EQ(loc[0]->maxConfVersion, 1);
}

// One file packs the odd lines together. A pair before any header and a line without a pair are
// passed over, and blanks and a carriage return around a pair are trimmed. Keys under a header
// without a name do not fall to the set before it, so the first set keeps the server "new".
TEST_F(BackupConf, ReaderTakesWhatTheTrimAndSplitAccept)
{
    WriteFile(SZF_NETBKP_CONF,
              "stray=\"before any section\"\n"
              "[first]\n"
              "  ssh = \"1\" \r\n"
              "\tbkp_folders=\"/music:/docs\"\n"
              "no pair here\n"
              "\n"
              "\tbkp_server=\"old\"\n"
              "\tbkp_server=\"new\"\n"
              "\tlast_bkp_status=\"x\"\n"
              "[]\n"
              "\tbkp_server=\"of a set without a name\"\n"
              "[second]\n"
              "\tdata_compression=\"1\"\n"
              "\tdata_version=\"qel_3_1\"\n");
    Sets<KIVONETBKPCONF> net(KIVO_BKP_KIND_NET);
    ASSERT_EQ(net.n, 2);
    EXPECT_STREQ(net[0]->szSection, "first");
    EXPECT_EQ(net[0]->blSSH, 1);
    EXPECT_STREQ(net[0]->szFolders, "/music:/docs");
    EXPECT_STREQ(net[0]->szServer, "new") << "a later line replaces the value";
    EXPECT_EQ(net[0]->lastBkpStatus, 0) << "text that is no number counts 0";
    EXPECT_STREQ(net[1]->szSection, "second");
    EXPECT_EQ(net[1]->blCompression, 0) << "read from \"compression\" only";
    EXPECT_EQ(net[1]->dataVersion, 2);
    EXPECT_STREQ(net[1]->szServer, "");

    WriteFile(SZF_NETBKP_CONF, "[]\n\tssh=\"1\"\n");
    Sets<KIVONETBKPCONF> none(KIVO_BKP_KIND_NET);
    EXPECT_EQ(none.n, 0) << "a set whose name cannot be read is skipped";
    EXPECT_EQ(none.p, nullptr);
}

// The bandwidth flag follows the text and not the number: "0", an empty value and a missing line
// leave it off, while "00" also gives a limit of 0 but turns it on.
TEST_F(BackupConf, BandwidthDataVersionAndDestinationTypes)
{
    const struct {
        const char* line;
        int limit, on;
    } bw[] = {{"\tbandwidthlimit=\"0\"\n", 0, 0}, {"\tbandwidthlimit=\"00\"\n", 0, 1},
              {"", 0, 0},                     {"\tbandwidthlimit=\"512\"\n", 512, 1},
              {"\tbandwidthlimit=\"\"\n", 0, 0}};
    for (const auto& c : bw) {
        WriteFile(SZF_NETBKP_CONF, std::string("[s]\n") + c.line);
        Sets<KIVONETBKPCONF> net(KIVO_BKP_KIND_NET);
        ASSERT_EQ(net.n, 1) << c.line;
        EXPECT_EQ(net[0]->bandwidthLimit, c.limit) << c.line;
        EXPECT_EQ(net[0]->blBandwidthLimit, c.on) << c.line;
    }
    EXPECT_EQ(KIVONetBkpIDataVersion("qel_3_1"), 2);
    // Only the exact text, letter case included, gives 2. The other values tried, a null pointer
    // among them, give 1.
    for (const char* v : {"qel_3_0", "QEL_3_1", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(KIVONetBkpIDataVersion(v), 1) << (v ? v : "NULL");

    // A word's place in the list is its destType, from internal as 0 to esatabkp as 4. The last
    // word is unknown: it reads as -1 and is written back as an empty value, so a rewrite loses
    // it.
    const char* words[] = {"internal", "usb", "esata", "usbbkp", "esatabkp", "nas"};
    for (int i = 0; i < 6; ++i) {
        WriteFile(SZF_LOCALBKP_CONF, std::string("[l]\n\tdest_type=\"") + words[i] + "\"\n");
        Sets<KIVOLOCALBKPCONF> loc(KIVO_BKP_KIND_LOCAL);
        ASSERT_EQ(loc.n, 1);
        EXPECT_EQ(loc[0]->destType, i < 5 ? i : -1) << words[i];
        ASSERT_EQ(KIVOLocalBkpConfSetOne("l", loc[0]), 0);
        // The question mark keeps an untouched buffer from passing for an empty value.
        char value[32] = "?";
        KVLIBCFileGetSectionValue(SZF_LOCALBKP_CONF, "l", "dest_type", value, sizeof value);
        EXPECT_STREQ(value, i < 5 ? words[i] : "") << words[i];
    }
}

// The first argument of a writer is the set's old name. Null adds a set and fails if the record's
// name is taken; a name found in the file is replaced by the record, and if the record carries
// another name, that is a rename.
TEST_F(BackupConf, WritersAddReplaceAndRename)
{
    // Fields not set below are 0 or null. The strings are literals borrowed through casts, so this
    // record must not go to a call that frees its fields.
    KIVOLOCALBKPCONF set{};
    set.destType = KIVO_BKP_DEST_USB;
    set.blIncrBkp = 1;
    set.maxConfVersion = 3;
    set.szSection = const_cast<char*>("daily");
    set.szDestShare = const_cast<char*>("usbshare1");
    // Fields left NULL are written empty.
    ASSERT_EQ(KIVOLocalBkpConfSetOne(nullptr, &set), 0);
    struct stat st;
    ASSERT_EQ(stat(SZF_LOCALBKP_CONF, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a new file is root's alone";
    std::string text = ReadFile(SZF_LOCALBKP_CONF);
    for (const char* line : {"[daily]\n", "\tdest_type=\"usb\"\n", "\tincrbkp=\"1\"\n", "\tmaxConfVersion=\"3\"\n",
                             "\tdest_share=\"usbshare1\"\n", "\tdest_id=\"\"\n", "\tlast_bkp_result=\"\"\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // This writer does not put out these four keys, which is why lines that already hold them have
    // to survive a rewrite.
    for (const char* key : {"metadatabkp", "kivoeabkp", "task_id", "dest_directory"})
        EXPECT_EQ(text.find(key), std::string::npos) << key;

    EXPECT_EQ(KIVOLocalBkpConfSetOne(nullptr, &set), -1) << "the name exists already";
    EXPECT_EQ(KIVOLocalBkpConfSetOne("", &set), -1);

    // An old name that is not in the file adds a section under the record's name.
    set.szSection = const_cast<char*>("weekly");
    ASSERT_EQ(KIVOLocalBkpConfSetOne("nosuch", &set), 0);
    // Keys the record does not hold survive a rewrite; the same name replaces in place.
    MustRun(std::string("sed -i 's/^\\[daily\\]$/[daily]\\n\\tmetadatabkp=\"0\"\\n\\ttask_id=\"t9\"/' ") +
            SZF_LOCALBKP_CONF);
    set.szSection = const_cast<char*>("daily");
    set.blIncrBkp = 0;
    ASSERT_EQ(KIVOLocalBkpConfSetOne("daily", &set), 0);
    {
        // The inner scope frees these sets before the file is rewritten and loaded again under the
        // same variable name.
        Sets<KIVOLOCALBKPCONF> loc(KIVO_BKP_KIND_LOCAL);
        ASSERT_EQ(loc.n, 2);
        EXPECT_STREQ(loc[0]->szSection, "daily") << "replaced in place";
        EXPECT_EQ(loc[0]->blIncrBkp, 0);
        // This value and the task id come from the lines that sed added, as the writer puts out
        // neither key.
        EXPECT_EQ(loc[0]->blMetadataBkp, 0);
        EXPECT_STREQ(loc[0]->szTaskId, "t9");
        EXPECT_STREQ(loc[1]->szSection, "weekly");
    }
    set.szSection = const_cast<char*>("nightly");
    ASSERT_EQ(KIVOLocalBkpConfSetOne("daily", &set), 0);
    Sets<KIVOLOCALBKPCONF> loc(KIVO_BKP_KIND_LOCAL);
    ASSERT_EQ(loc.n, 2);
    EXPECT_STREQ(loc[0]->szSection, "nightly");
    EXPECT_STREQ(loc[0]->szTaskId, "t9") << "a rename keeps the set's other keys";
    char v[8];
    // The old header must be gone and not merely copied, so looking up a key under it fails.
    EXPECT_EQ(KVLIBCFileGetSectionValue(SZF_LOCALBKP_CONF, "daily", "incrbkp", v, sizeof v), -1);
}

// The reader takes "compression" but the writer sets "data_compression", so after the flag is
// switched on the first stays 0 and only the second becomes 1. The limit "00" comes back as "0",
// since just the number 0 is written, and read again it no longer turns the limit on.
TEST_F(BackupConf, NetworkAndS3WritersKeepTheirKeys)
{
    WriteFile(SZF_NETBKP_CONF, "[n]\n\tcompression=\"0\"\n\tdata_compression=\"0\"\n\tbandwidthlimit=\"00\"\n");
    {
        Sets<KIVONETBKPCONF> net(KIVO_BKP_KIND_NET);
        ASSERT_EQ(net.n, 1);
        net[0]->blCompression = 1;
        net[0]->dataVersion = 2;
        // The record owns its strings, so the old one is freed before the field is cleared. When
        // the scope ends, the record is freed with a null in this place.
        free(net[0]->szServer);
        net[0]->szServer = nullptr;  // written empty, not a crash
        ASSERT_EQ(KIVONetBkpConfSetOne("n", net[0]), 0);
    }
    const std::string text = ReadFile(SZF_NETBKP_CONF);
    for (const char* line : {"\tcompression=\"0\"\n", "\tdata_compression=\"1\"\n", "\tdata_version=\"qel_3_1\"\n",
                             "\tbkp_server=\"\"\n", "\tbandwidthlimit=\"0\"\n", "\tlast_bkp_status=\"-1\"\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find("szPlainPass"), std::string::npos);

    Sets<KIVONETBKPCONF> again(KIVO_BKP_KIND_NET);
    ASSERT_EQ(again.n, 1);
    // 7 has no text form, so the writer skips the key, and the line left by the previous write
    // stays as it was.
    again[0]->dataVersion = 7;
    ASSERT_EQ(KIVONetBkpConfSetOne("n", again[0]), 0) << "a version it cannot say is left out";
    EXPECT_NE(ReadFile(SZF_NETBKP_CONF).find("\tdata_version=\"qel_3_1\"\n"), std::string::npos);

    // A zeroed record with just a name and one flag is enough to add a set; its null secret key is
    // written as an empty value.
    KIVONETBKPS3CONF s3{};
    s3.szSection = const_cast<char*>("cloud");
    s3.blRRS = 1;
    ASSERT_EQ(KIVONetBkpS3ConfSetOne(nullptr, &s3), 0);
    struct stat st;
    ASSERT_EQ(stat(SZF_NETBKPS3_CONF, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(ReadFile(SZF_NETBKPS3_CONF).find("\tsecretkey=\"\"\n"), std::string::npos);
    EXPECT_NE(ReadFile(SZF_NETBKPS3_CONF).find("\tRRS=\"1\"\n"), std::string::npos);
}

// A stored password is Base64 over the scrambled bytes, and the reader undoes both steps to fill
// szPlainPass.
TEST_F(BackupConf, PlainPassword)
{
    const struct {
        std::string stored;
        std::string plain;
    } cases[] = {
        {Base64(Scrambled("s3cret")), "s3cret"},
        {"ab!c", ""},  // no complete Base64: the text itself is descrambled
    };
    char* direct = KIVONetBkpIPassDecode("ab!c");
    ASSERT_NE(direct, nullptr);
    // Scrambling serves as its own reverse here, so the expected value comes from Scrambled as
    // well. Only the first strlen bytes are compared because the decoded text is a C string and
    // ends at its first 0 byte.
    EXPECT_EQ(std::string(direct), Scrambled("ab!c").substr(0, std::strlen(direct)));
    free(direct);
    char* p = KIVONetBkpIPassDecode(cases[0].stored.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "s3cret");
    free(p);
    EXPECT_EQ(KIVONetBkpIPassDecode(nullptr), nullptr);

    WriteFile(SZF_NETBKP_CONF, "[n]\n\tserver_pass2=\"" + cases[0].stored + "\"\n");
    Sets<KIVONETBKPCONF> net(KIVO_BKP_KIND_NET);
    ASSERT_EQ(net.n, 1);
    EXPECT_STREQ(net[0]->szPlainPass, "s3cret");
    ASSERT_EQ(KIVONetBkpConfSetOne("n", net[0]), 0);
    EXPECT_EQ(ReadFile(SZF_NETBKP_CONF).find("s3cret"), std::string::npos) << "the plain password is never written";
}

TEST_F(BackupConf, BadArgumentsAndMissingFiles)
{
    EXPECT_EQ(KIVOBackupConfGetAll(nullptr, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    // Starts as a pointer that is not null, so that the check below shows the call clearing it
    // even when it refuses the kind.
    void** sets = reinterpret_cast<void**>(1);
    EXPECT_EQ(KIVOBackupConfGetAll(&sets, 3), -1);
    EXPECT_EQ(sets, nullptr);
    EXPECT_EQ(KIVOBackupConfGetAll(&sets, KIVO_BKP_KIND_S3), 0) << "no file, no sets";
    EXPECT_EQ(sets, nullptr);
    EXPECT_EQ(KIVOBackupConfSectionCount(nullptr), -1);
    EXPECT_EQ(KIVOBackupConfSectionCount("/etc/none.conf"), 0);
    WriteFile("/tmp/two.conf", "[a]\nx=1\n[b]\n [c] \n[d\n");
    // Of the four lines with a bracket only [a] and [b] count: [c] has a blank before it, and the
    // last one is never closed.
    EXPECT_EQ(KIVOBackupConfSectionCount("/tmp/two.conf"), 2) << "a header begins with its bracket";

    PKVLIBSZHASH h = KVLIBCSzHashAlloc(1024);
    EXPECT_EQ(KIVONetBkpConfAlloc("", h), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOLocalBkpConfAlloc("x", nullptr), nullptr);
    KVLIBCSzHashFree(h);
    EXPECT_EQ(KIVONetBkpConfSetOne(nullptr, nullptr), -1);
    // The free call returns nothing, so the error code is the only sign of its refusal and has to
    // be reset first.
    KVLIBCErrSet(0, nullptr, 0);
    KIVONetBkpS3ConfFree(nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    ClearSyslog();
    // h was freed above and is no backup record, so kind 9 has to be refused before the entry is
    // touched.
    KIVOBackupConfFreeAll(reinterpret_cast<void**>(&h), 1, 9);
    EXPECT_TRUE(SyslogContains("Failed to free backup conf struct due to bad backup type [9]!"));
}

}  // namespace
}  // namespace kivo::test
