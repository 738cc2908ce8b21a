/*
 * Runs the calls that read the device's domain settings, stored credentials, controller addresses
 * and cache ages, and checks their return value, output buffer and error code. Input comes from
 * files: SmbConf writes smb.conf, WriteFile the private domain files, and the answers of the fake
 * net and wbinfo lie in /tmp. Return values differ by call: some give 0 for success, others 1 for
 * found and 0 for nothing to report, so they are compared exactly. The error code and the syslog
 * outlive a call, so a test that relies on them clears them first or lets SetUp do it.
 */
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include "domain_fixture.h"
#include "kvlib_bdb.h"
#include "sdk/accounts/domain/internal.h"

namespace kivo::test {
namespace {

// One smb.conf and the result expected of WINIQuery1. The answer and bDomain columns are compared
// just when ret is 0, and err just when it is -1.
struct QueryCase {
    const char* global;
    int ret;
    const char* answer;
    int bDomain;
    int err;
};

TEST_F(DomainTest, QueryReadsSecurityAndName)
{
    // With security=ads the realm is the answer, otherwise the workgroup, even if a realm line is
    // present. A missing key is an error, not an empty answer: ads without a realm fails although
    // a workgroup is there.
    const QueryCase cases[] = {
        {"\tsecurity = ads\n\trealm = CORP.EXAMPLE\n\tworkgroup = CORP\n", 0, "CORP.EXAMPLE", 1, 0},
        {"\tsecurity=domain\n\trealm=*\n\tworkgroup=NT4DOM\n", 0, "NT4DOM", 1, 0},
        {"\tsecurity=user\n\tworkgroup=WORKGROUP\n", 0, "WORKGROUP", 0, 0},
        {"\tworkgroup=WORKGROUP\n", -1, "", 0, ERR_NOT_FOUND},
        {"\tsecurity=ads\n\tworkgroup=CORP\n", -1, "", 0, ERR_NOT_FOUND},
        {"\tsecurity=domain\n", -1, "", 0, ERR_NOT_FOUND},
    };
    for (const QueryCase& c : cases) {
        SmbConf(c.global);
        // The buffer and both flags start with values no good answer has, so a call that returns 0
        // without filling them is noticed.
        char sz[64] = "old";
        int bDomain = -1, bRun = -1;
        KVLIBCErrSet(0, nullptr, 0);
        ASSERT_EQ(WINIQuery1(sz, sizeof sz, &bDomain, &bRun), c.ret) << c.global;
        if (c.ret == 0) {
            EXPECT_STREQ(sz, c.answer);
            EXPECT_EQ(bDomain, c.bDomain);
            EXPECT_EQ(bRun, 1);
        } else {
            EXPECT_EQ(KVLIBCErrGet(), c.err);
        }
    }
    EXPECT_TRUE(SyslogContains("key [security] not found or error!!"));
    EXPECT_TRUE(SyslogContains("key [realm] not found or error!!"));
    EXPECT_TRUE(SyslogContains("key [workgroup] not found or error!!"));

    // The answer is cut to the buffer, and the SMB switch is read when asked.
    SmbConf("\tsecurity=user\n\tworkgroup=WORKGROUP\n");
    WriteFile("/etc/kivoinfo.conf", "runsamba=\"NO\"\n");
    // Five bytes hold four characters and the terminator, so WORKGROUP comes back as WORK and the
    // call still returns 0.
    char small[5];
    int bDomain = 0, bRun = 1;
    ASSERT_EQ(WINIQuery1(small, sizeof small, &bDomain, &bRun), 0);
    EXPECT_STREQ(small, "WORK");
    EXPECT_EQ(bRun, 0);
    RemoveAll(SZF_SMB_CONF);
    // A null run flag is passed here, but the call fails because smb.conf is gone.
    EXPECT_EQ(WINIQuery1(small, sizeof small, &bDomain, nullptr), -1);
}

TEST_F(DomainTest, WorkgroupAndSecurity)
{
    SmbConf("\tsecurity = ads\n\tworkgroup = corp\n");
    char sz[128] = "x";
    EXPECT_EQ(KIVOWinWorkgroupGet(sz, sizeof sz), 0);
    EXPECT_STREQ(sz, "corp");
    EXPECT_EQ(KIVOWinIIsSecurityADS(), 1);
    // The comparison is case-sensitive, and this smb.conf also lacks a workgroup. That missing key
    // gives 0 and an empty string, while a missing file gives -1.
    SmbConf("\tsecurity = ADS\n");
    EXPECT_EQ(KIVOWinIIsSecurityADS(), 0) << "exactly \"ads\"";
    EXPECT_EQ(KIVOWinWorkgroupGet(sz, sizeof sz), 0);
    EXPECT_STREQ(sz, "");
    RemoveAll(SZF_SMB_CONF);
    EXPECT_EQ(KIVOWinWorkgroupGet(sz, sizeof sz), -1);
    EXPECT_TRUE(SyslogContains("Failed to get workgroup information."));
    EXPECT_EQ(KIVOWinIIsSecurityADS(), 0);
}

// Recorder: malformed and missing SID answers.
TEST_F(DomainTest, DomainSidAsksAboutRealmOrWorkgroup)
{
    WriteFile("/tmp/wbinfo.out", "Name              : CORP\nSID               : S-1-5-21-1-2-3\nActive Directory  : Yes\n");
    char sid[64];
    SmbConf("\tsecurity=ads\n\trealm=CORP.EXAMPLE\n\tworkgroup=CORP\n");
    // Here 1 means a SID was found, 0 that there is no domain to ask about, and -1 a failure.
    ASSERT_EQ(KIVOWinDomSidGet(sid, sizeof sid), 1);
    EXPECT_STREQ(sid, "S-1-5-21-1-2-3");
    SmbConf("\tsecurity=domain\n\tworkgroup=NT4DOM\n");
    ASSERT_EQ(KIVOWinDomSidGet(sid, sizeof sid), 1);
    // An ADS member is asked about by its realm and an NT4 member by its workgroup, in the order
    // of the two calls above.
    EXPECT_EQ(ReadFakeArgs("wbinfo"), (std::vector<std::string>{"-D CORP.EXAMPLE", "-D NT4DOM"}));
    // A realm set by hand that would read as an option is never asked about.
    RemoveAll("/tmp/fake.wbinfo.args");
    SmbConf("\tsecurity=ads\n\trealm=-sfoo\n\tworkgroup=CORP\n");
    EXPECT_EQ(KIVOWinDomSidGet(sid, sizeof sid), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_TRUE(ReadFakeArgs("wbinfo").empty());
    SmbConf("\tsecurity=domain\n\tworkgroup=NT4DOM\n");

    // S-1-5-21-1-2-3 has 14 characters and needs 15 bytes. Eight are too few, and the SID is
    // refused with ERR_NO_SPACE rather than cut, since a shortened SID would name something else.
    char tiny[8];
    EXPECT_EQ(KIVOWinDomSidGet(tiny, sizeof tiny), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NO_SPACE);
    // wbinfo succeeds here but prints no SID line, which has an error code of its own.
    WriteFile("/tmp/wbinfo.out", "Name : NT4DOM\n");
    EXPECT_EQ(KIVOWinDomSidGet(sid, sizeof sid), -1);
    EXPECT_EQ(KVLIBCErrGet(), 0xDB00);

    // No member, or SMB off: nothing is asked.
    RemoveAll("/tmp/fake.wbinfo.args");
    // smb.conf still says security=domain at this point, so the 0 comes from the SMB switch alone.
    // The next case turns the switch on and takes the membership away instead.
    WriteFile("/etc/kivoinfo.conf", "runsamba=\"no\"\n");
    EXPECT_EQ(KIVOWinDomSidGet(sid, sizeof sid), 0);
    SmbConf("\tsecurity=user\n\tworkgroup=WG\n");
    WriteFile("/etc/kivoinfo.conf", "runsamba=\"yes\"\n");
    EXPECT_EQ(KIVOWinDomSidGet(sid, sizeof sid), 0);
    EXPECT_TRUE(ReadFakeArgs("wbinfo").empty());
    EXPECT_EQ(KIVOWinDomSidGet(nullptr, 10), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

// Recorder: an answer without a line and a tool that cannot start.
TEST_F(DomainTest, NameBySid)
{
    // The number after the name is not part of the answer: the result ends before the blank.
    WriteFile("/tmp/wbinfo.out", "CORP\\alice 1\n");
    char sz[32];
    ASSERT_EQ(KIVODomainNameGetBySid("S-1-5-21-1-2-3-1104", sz, sizeof sz), 0);
    EXPECT_STREQ(sz, "CORP\\alice");
    EXPECT_EQ(ReadFakeArgs("wbinfo").back(), "-s S-1-5-21-1-2-3-1104");
    // Without this file the fake wbinfo exits 1.
    RemoveAll("/tmp/wbinfo.out");
    EXPECT_EQ(KIVODomainNameGetBySid("S-1", sz, sizeof sz), -1);
    EXPECT_TRUE(SyslogContains("Get name fail. sid=S-1"));
    EXPECT_EQ(KIVODomainNameGetBySid(nullptr, sz, sizeof sz), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    // wbinfo would take "-s" without its value and the SID for an option.
    RemoveAll("/tmp/fake.wbinfo.args");
    EXPECT_EQ(KIVODomainNameGetBySid("--krb5ccname=/tmp/evil", sz, sizeof sz), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_TRUE(ReadFakeArgs("wbinfo").empty());
}

TEST_F(DomainTest, ControllerOfTheLastJoin)
{
    // Marks a case whose file gets no ads:mtime line.
    constexpr int kNoTime = -1;
    struct Case {
        bool named;
        int age;  // seconds before now, or kNoTime
        // A name without a time counts as current. With a time, 30 seconds is still fresh and 31
        // is too old.
        int ret;
    } cases[] = {{false, kNoTime, 0}, {true, kNoTime, 1}, {true, 30, 1}, {true, 31, 0}};
    for (const Case& c : cases) {
        // Asked again when the clock ticked meanwhile, so that the ages at
        // the edge are the ages the answer saw.
        std::string content;
        int ret;
        char dc[64];
        time_t now;
        do {
            now = time(nullptr);
            content = c.named ? "ads:dc_name=dc1.corp.example\n" : "";
            if (c.age != kNoTime)
                content += "ads:mtime=" + std::to_string(now - c.age) + "\n";
            WriteFile(SZF_DOMAIN_INFO, content);
            dc[0] = '\0';
            ret = KIVOWinIDomainDCGet("ads:dc_name", "ads:mtime", dc, sizeof dc);
        } while (time(nullptr) != now);
        EXPECT_EQ(ret, c.ret) << content;
        // The name is copied out even when it is too old and the call returns 0, so a caller has
        // to look at the return value and not at the buffer.
        if (c.named) {
            EXPECT_STREQ(dc, "dc1.corp.example");
        }
    }
    const time_t now = time(nullptr);
    // The join tools' own writer: one line per key, the latest value kept.
    ASSERT_EQ(KIVOWinDomainInfoSet("rpc:desthost", "%s", "pdc.nt4"), 0);
    ASSERT_EQ(KIVOWinDomainInfoSet("rpc:mtime", "%lld", static_cast<long long>(now)), 0);
    char dc[64];
    EXPECT_EQ(KIVOWinIDomainDCGet("rpc:desthost", "rpc:mtime", dc, sizeof dc), 1);
    EXPECT_STREQ(dc, "pdc.nt4");
    // The value pdc.nt4 has seven characters and the call returns 8, so the result is not the
    // string's length.
    EXPECT_EQ(KIVOWinDomainInfoGet("rpc:desthost", dc, sizeof dc), 8);
    EXPECT_EQ(KIVOWinDomainInfoGet(nullptr, dc, sizeof dc), -1);
    EXPECT_EQ(KIVOWinIDomainDCGet("a", "b", dc, 0), -1);
}

TEST_F(DomainTest, ListFileAndCacheExpiry)
{
    const time_t now = time(nullptr);
    // Sets both file times. A failed ASSERT in here leaves the lambda, not the test.
    auto Age = [](const char* path, time_t when) {
        struct timeval tv[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimes(path, tv), 0);
    };
    EXPECT_EQ(KIVOWinIsListFileExpired(SZF_DOMAIN_USER), 1) << "missing";
    WriteFile(SZF_DOMAIN_USER, "CORP\\alice:1\n");
    // This part does not repeat on a clock tick, so 290 and 310 keep ten seconds away from the
    // limit between them.
    Age(SZF_DOMAIN_USER, now - 290);
    EXPECT_EQ(KIVOWinIsListFileExpired(SZF_DOMAIN_USER), 0);
    Age(SZF_DOMAIN_USER, now - 310);
    EXPECT_EQ(KIVOWinIsListFileExpired(SZF_DOMAIN_USER), 1);
    EXPECT_EQ(KIVOWinIsListFileExpired(nullptr), 1);

    const char* path = "/tmp/expire-test.db";
    // A database left by an earlier run could hold a stored time and spoil the "never stored"
    // check.
    unlink(path);
    PKVLIBBDB db = KVLIBCBdbOpen(path, O_RDWR | O_CREAT, 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(KIVOWinBdbIsNeedToRebuild(db), 1) << "never stored";
    for (auto [age, want] : {std::pair{300, 0}, std::pair{301, 1}, std::pair{0, 0}}) {
        // Asked again when the clock ticked meanwhile: the edge ages must be
        // the ages the answer saw, however slow the machine.
        int ret;
        time_t then;
        do {
            then = time(nullptr);
            // The time is stored as four raw bytes, a uint32_t, and not as text. An entry of 300
            // seconds is still good, one of 301 asks for a rebuild.
            const uint32_t stored = static_cast<uint32_t>(then) - age;
            ASSERT_EQ(KVLIBCBdbSet(db, SZK_BDB_EXPIRE_TIME, 17, &stored, sizeof stored), 0);
            ret = KIVOWinBdbIsNeedToRebuild(db);
        } while (time(nullptr) != then);
        EXPECT_EQ(ret, want) << age;
    }
    // The value handed out belongs to the caller, who frees it with KVLIBCBdbFree.
    void* p = nullptr;
    ASSERT_EQ(KIVOWinBdbExpireTimeGet(db, &p), 0);
    KVLIBCBdbFree(p);
    // No database means no rebuild, the opposite of the list file, where a null path counts as
    // expired.
    EXPECT_EQ(KIVOWinBdbIsNeedToRebuild(nullptr), 0);
    KVLIBCBdbClose(db);
    unlink(path);
}

// Recorder: stored credentials of every shape, also malformed ones.
TEST_F(DomainTest, StoredCredentialSplit)
{
    struct Case {
        const char* line;
        int ret;
        const char *domain, *user, *pass;
    } cases[] = {
        {"CORP\\administrator%s3cret:x\n", 0, "CORP", "administrator", "s3cret:x"},
        {"CORP\\joiner\n", 0, "CORP", "joiner", ""},
        {"CORPORATION-LONG\\u%p\n", -1, "", "", ""},
        {"C\\averyverylongusername%p\n", -1, "C", "", ""},
        {"C\\u%averyverylongpassword\n", -1, "C", "u", ""},
    };
    for (const Case& c : cases) {
        WriteFile("/tmp/net.auth", c.line);
        // The sizes decide which cases fail: CORPORATION-LONG does not fit in 8 bytes, nor do the
        // 21-character user name and password in 16. The line is split from the left, so a part
        // that fits stays filled when a later one fails.
        char d[8] = "", u[16] = "", p[16] = "";
        ClearSyslog();
        ASSERT_EQ(KIVOWinIGetWbinfoAuthUser(d, sizeof d, u, sizeof u, p, sizeof p), c.ret) << c.line;
        EXPECT_STREQ(d, c.domain);
        EXPECT_STREQ(u, c.user);
        EXPECT_STREQ(p, c.pass);
    }
    EXPECT_TRUE(SyslogContains("get auth user, pass buffer size not enough"));
    RemoveAll("/tmp/net.auth");
    char d[8], u[8], p[8];
    EXPECT_EQ(KIVOWinIGetWbinfoAuthUser(d, sizeof d, u, sizeof u, p, sizeof p), -1);
    EXPECT_TRUE(SyslogContains("verify auth user fail"));
    EXPECT_EQ(KIVOWinIGetWbinfoAuthUser(d, 0, u, sizeof u, p, sizeof p), -1);
    EXPECT_TRUE(SyslogContains("get auth user parameter fail"));
}

TEST_F(DomainTest, ControllerFiles)
{
    struct Case {
        const char* content;
        int ret;
        const char* ip;
        int err;
    } pdc[] = {
        {"192.168.10.5:445\n", 1, "192.168.10.5", 0},
        {"10.0.0.1\n", 1, "10.0.0.1", 0},
        {"1234567890123456\n", -1, "", 0x1100},
        {"", -1, "", ERR_READ_FAILED},
    };
    for (const Case& c : pdc) {
        WriteFile(SZF_PDC_IP, c.content);
        char ip[16] = "";
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOWinIGetPDCIP(ip), c.ret) << c.content;
        EXPECT_STREQ(ip, c.ip);
        EXPECT_EQ(KVLIBCErrGet(), c.err);
    }
    // Two entries of 12 characters, a comma and the terminator make exactly 26 bytes, so the third
    // address is dropped whole and not cut.
    char kdc[26];
    EXPECT_EQ(KIVOWinIGetKDCIP(kdc, sizeof kdc), -1);
    WriteFile(SZF_KDC_IP, "10.0.0.1:389\n10.0.0.2:389\n10.0.0.3:389\n");
    EXPECT_EQ(KIVOWinIGetKDCIP(kdc, sizeof kdc), 1);
    EXPECT_STREQ(kdc, "10.0.0.1:389,10.0.0.2:389") << "only entries that fit";
    // Ports are removed, and "*" and empty items are skipped.
    EXPECT_EQ(kivo::domain::ListHead("dc1:445,*,,dc2"), "dc1,dc2");
}

}  // namespace
}  // namespace kivo::test
