/*
 * Reads shares, fills change hashes and renames users for the user-set tests. The rename finds the
 * record by its upper-cased old name. It hands the database a copy with the new name together with
 * that old key, then dumps the cache to the account files.
 */
#include "userset_fixture.h"

#include "devroot.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

namespace kivo::test {

ShareRec GetShare(const char* name)
{
    PKIVOSHARE s = nullptr;
    EXPECT_EQ(KIVOShareGet(name, &s), 0) << name << " " << std::hex << KVLIBCErrGet();
    return ShareRec(s);
}

ChangeHash::ChangeHash(std::initializer_list<std::pair<const char*, const char*>> pairs) : p_(KVLIBCSzHashAlloc(512))
{
    for (const auto& [k, v] : pairs)
        EXPECT_GE(KVLIBCSzHashSetValue(&p_, k, v), 0);
}

void RenameInCache(const char* oldName, const char* newName)
{
    PKIVOUSERDB db = KIVOUserDBOpen();
    ASSERT_NE(db, nullptr);
    char key[KIVO_USER_KEY_MAX];
    const int n = KVLIBCUnicodeUTF8StrUpper(oldName, key, sizeof key);
    PKIVOUSER u = nullptr;
    ASSERT_EQ(KIVOUserDBGet(db, key, &u), 0);
    PKIVOUSER renamed = nullptr;
    ASSERT_EQ(KIVOUserAlloc(&renamed, newName, u->szPasswd, u->uid, u->gid, u->szGecos, u->szHome, u->szShell,
                            u->expire, u->bNoChangePw, u->szMail),
              0);
    EXPECT_EQ(KIVOUserDBSet(db, key, n, renamed), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(KIVOUserDBDump(db), 0);
    KIVOUserFree(u);
    KIVOUserFree(renamed);
    KIVOUserDBClose(db);
}

void UserSetTest::SetUp()
{
    AccountsTest::SetUp();
    // Read once per process, before the first code page line is added, so repeated setups start
    // from the same text and do not pile up lines.
    static const std::string info = ReadFile("/etc/kivoinfo.conf");
    WriteFile("/etc/kivoinfo.conf", info + "codepage=\"enu\"\n");
}

}  // namespace kivo::test
