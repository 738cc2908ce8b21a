/*
 * Looks accounts up by name and by uid and checks the records that come back, field by field. Each
 * record is handed to the caller, so an Owned holder takes it and frees it. Failed lookups are
 * judged by the return value and mostly by the error code as well.
 */
#include <gtest/gtest.h>
#include <pwd.h>

#include <string>

#include "accounts_fixture.h"
#include "devroot.h"
#include "kivo_user.h"
#include "kvlib_error.h"

namespace kivo::test {
namespace {

// Frees the record at the end of its scope, also when a fatal assertion leaves the test early.
struct Owned {
    PKIVOUSER p = nullptr;
    ~Owned() { KIVOUserFree(p); }
};

TEST_F(AccountsTest, GetFindsEveryCaseOfOneName)
{
    // The stored spelling comes back, not the one asked for.
    for (const char* name : {"alice", "ALICE", "aLiCe"}) {
        Owned u;
        ASSERT_EQ(KIVOUserGet(name, &u.p), 0) << name << " " << std::hex << KVLIBCErrGet();
        EXPECT_STREQ(u.p->szName, "alice");
        EXPECT_EQ(u.p->uid, 1026);
        EXPECT_EQ(u.p->gid, 100);
        EXPECT_STREQ(u.p->szGecos, "Alice: Smith") << "stored escaped";
        EXPECT_STREQ(u.p->szPasswd, "$1$salt$hashalice");
        EXPECT_STREQ(u.p->szMail, "alice@example.com");
        EXPECT_EQ(u.p->privilege, 3);
        EXPECT_EQ(u.p->kind, KIVO_USER_LOCAL);
        EXPECT_EQ(u.p->expire, -1);
        EXPECT_EQ(u.p->bNoChangePw, 0);
    }
    Owned none;
    EXPECT_EQ(KIVOUserGet("nobody-here", &none.p), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_USER_NOT_FOUND);
}

TEST_F(AccountsTest, GetByUidLocalThenNameService)
{
    Owned a, d, none;
    ASSERT_EQ(KIVOUserGetByUID(1027, &a.p), 0);
    EXPECT_STREQ(a.p->szName, "Bob");
    EXPECT_EQ(KIVOUserGetByUID(4000, &none.p), -1);
    EXPECT_EQ(KIVOUserGetByUID(1027, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_TRUE(SyslogContains("Invaild Argument (((void *)0) != ppUser)=[0]"));
    // The local checks above run even where no name service answers.
    if (!NameServiceVisible())
        GTEST_SKIP() << kNoNameService;
    ASSERT_EQ(KIVOUserGetByUID(200001, &d.p), 0) << std::hex << KVLIBCErrGet();
    EXPECT_STREQ(d.p->szName, "CORP\\alice");
    EXPECT_EQ(d.p->kind, KIVO_USER_DOMAIN);
    EXPECT_EQ(std::string(d.p->szGecos).size(), 9000u) << "the lookup buffer grows";
}

}  // namespace
}  // namespace kivo::test
