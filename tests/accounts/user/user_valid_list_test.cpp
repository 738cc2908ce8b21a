// The valid-user filter with the group cache, and the domain users the shares
// name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/time.h>
#include <vector>

#include "accounts_fixture.h"
#include "devroot.h"
#include "kivo_domain.h"
#include "kivo_group.h"
#include "kivo_user.h"
#include "kvlib_error.h"

namespace kivo::test {
namespace {

// fresh: the caches' domain data counts as just fetched, so domain names are
// checked against them rather than passed through.
std::string Filter(const std::string& list, bool fresh = false)
{
    // Both handles stay open across the filter call, which reads the two caches through them.
    PKIVOUSERDB users = KIVOUserDBOpen();
    PKIVOGROUPDB groups = KIVOGroupDBOpen();
    EXPECT_TRUE(users && groups);
    const uint32_t now = static_cast<uint32_t>(time(nullptr));
    // The stamp goes into both databases before the filter runs, as the four raw bytes of now.
    for (PKVLIBBDB db : {users->pPWDName, groups->pGRPName})
        if (fresh) {
            EXPECT_EQ(KVLIBCBdbSet(db, SZK_BDB_EXPIRE_TIME, 17, &now, 4), 0);
        }
    // The filter takes a writable buffer, so it gets a copy of the list. "(failed)" is what the
    // caller sees when the call fails, which keeps a failure apart from an empty result.
    std::string in = list, got = "(failed)";
    char* out = nullptr;
    size_t cb = 0;
    if (KIVOUserGetValidUserList2(in.data(), &out, &cb, groups, users) == 0)
        got = out;
    std::free(out);
    KIVOGroupDBClose(groups);
    KIVOUserDBClose(users);
    return got;
}

// Makes the device a member of CORP that knows one domain user and one domain group. The caches go
// last, so the next open builds them from these files and not from an earlier state.
void DomainMember(bool bSmb)
{
    WriteFile(SZF_SMB_CONF, "[global]\n\tsecurity=domain\n\tworkgroup=CORP\n");
    WriteFile("/etc/kivoinfo.conf", bSmb ? "runsamba=\"yes\"\n" : "runsamba=\"no\"\n");
    WriteFile(SZF_DOMAIN_USER, "CORP\\carol:1\n");
    WriteFile(SZF_DOMAIN_GROUP, "CORP\\staff:1\n");
    RemoveUserCache();
    RemoveGroupCache();
}

TEST_F(AccountsTest, ValidUserListWithGroups)
{
    // Names come back in their stored case and in the order of first appearance: @STAFF becomes
    // @staff and the second @staff is dropped. The unknown names, the empty item and nobody
    // disappear.
    EXPECT_EQ(Filter("@STAFF,bob,@staff,@nosuch,,nobody,ghost,@Users"), "@staff,Bob,@users");
    EXPECT_EQ(Filter("CORP\\carol,@CORP\\staff,alice"), "alice") << "a stand-alone device knows no domain";
    PKVLIBSZLIST l = nullptr;
    char* out = nullptr;
    size_t cb = 0;
    char list[] = "alice";
    EXPECT_EQ(KIVOUserGetValidUserList2(list, &out, &cb, nullptr, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    KVLIBCSzListFree(l);
}

TEST_F(AccountsTest, DomainNamesOfAMemberWithoutSmbStayAsTheyAre)
{
    DomainMember(true);
    EXPECT_EQ(Filter("corp\\CAROL,CORP\\dave,@corp\\staff,@CORP\\other", true), "CORP\\carol,@CORP\\staff")
        << "checked against the caches while the domain can be asked";
    // Starting over also discards the stamp that the previous Filter call put into the caches.
    DomainMember(true);
    EXPECT_EQ(Filter("corp\\CAROL,CORP\\dave"), "corp\\CAROL,CORP\\dave") << "caches due for a refresh";
    DomainMember(false);
    EXPECT_EQ(Filter("corp\\CAROL,CORP\\dave,@CORP\\other"), "corp\\CAROL,CORP\\dave,@CORP\\other")
        << "dropping them would lose them at the next dump";
}

TEST_F(AccountsTest, DomainUsersNamedByShares)
{
    if (!NameServiceVisible())
        GTEST_SKIP() << kNoNameService;
    DomainMember(true);
    // This replaces the user file DomainMember wrote, so the user cache has to be removed once
    // more below.
    WriteFile(SZF_DOMAIN_USER, "CORP\\carol:1\nCORP\\dave:1\nCORP\\erin:1\n");
    WriteFile("/var/lib/extrausers/group", "CORP\\domain users:x:200000:\nCORP\\staff:x:200001:CORP\\dave\n");
    RemoveUserCache();
    const std::string global = "[global]\n\tsecurity=domain\n\tworkgroup=CORP\n";
    auto share = [](const std::string& name, const std::string& rw) {
        return "[" + name + "]\n\tpath=/volume1/" + name + "\n\tguest ok=no\n\twriteable=no\n\twrite list=" + rw +
               "\n";
    };
    // carol is named twice but counts once, alice is local and does not count, and @CORP\staff
    // brings in its member dave: two users.
    WriteFile(SZF_SMB_CONF, global + share("a", "CORP\\carol,alice,CORP\\carol") + share("b", "@CORP\\staff"));
    PKVLIBSZLIST l = KVLIBCSzListAlloc(512);
    ASSERT_EQ(KIVOUserPushDUserUsed(&l), 2) << std::hex << KVLIBCErrGet();
    std::vector<std::string> got;
    for (int i = 0; i < l->nItem; ++i)
        got.push_back(KVLIBCSzListGet(l, i));
    EXPECT_EQ(got, (std::vector<std::string>{"CORP\\carol", "CORP\\dave"}));
    KVLIBCSzListFree(l);

    // A share open to every domain user names them all.
    WriteFile(SZF_SMB_CONF, global + share("a", "CORP\\carol") + share("c", "@CORP\\Domain Users"));
    // Both versions of the share file may be written within one second. A time five seconds ahead
    // makes the second one look newer to a reader that compares whole seconds.
    struct timeval tv[2] = {{time(nullptr) + 5, 0}, {time(nullptr) + 5, 0}};
    utimes(SZF_SMB_CONF, tv);
    l = KVLIBCSzListAlloc(512);
    // Three domain users come first in the list, then the five local ones, so the loop below reads
    // the first three items. erin is there only through the Domain Users group.
    EXPECT_EQ(KIVOUserEnum(&l, KIVO_USER_DOMAIN_USED | KIVO_USER_LOCAL), 3 + 5);
    got.clear();
    for (int i = 0; i < 3; ++i)
        got.push_back(KVLIBCSzListGet(l, i));
    EXPECT_EQ(got, (std::vector<std::string>{"CORP\\carol", "CORP\\dave", "CORP\\erin"}));
    KVLIBCSzListFree(l);
}

}  // namespace
}  // namespace kivo::test
