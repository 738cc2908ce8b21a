#include "share_fixture.h"

#include <cstdio>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kivo_share_enc.h"
#include "kvlib_error.h"
#include "kvlib_szlist.h"
#include "storage_fixture.h"

namespace kivo::test {

void InstallEncryptionStandIns()
{
    const std::string fake = SourceDir() + "/tools/devsim/fakes/";
    for (const char* tool : {"ecryptfs-wrap-passphrase", "ecryptfs-unwrap-passphrase", "ecryptfs-rewrap-passphrase"})
        WriteFile(std::string("/usr/kivo/sbin/") + tool, ReadFile(fake + "ecryptfs_passphrase"), 0755);
    WriteFile(SZF_SHARE_ENC_MOUNT, ReadFile(fake + "mount.ecryptfs"), 0755);
    WriteFile(SZF_SHARE_ENC_KEYCTL, ReadFile(fake + "keyctl"), 0755);
    InstallUmountWrapper();
    Run("rm -rf /tmp/fake.ecryptfs-* /tmp/fake.mount.ecryptfs.* /tmp/fake.keyctl.args " SZD_SHARE_ENC_KEY_DIR);
}

void InstallVmEncryption()
{
    // The whole set goes in first, then only the mount and keyctl are replaced; the wrap tools and
    // the umount wrapper stay.
    InstallEncryptionStandIns();
    WriteFile(SZF_SHARE_ENC_MOUNT, ReadFile(SourceDir() + "/tests/vm/shareenc/mount.ecryptfs"), 0755);
    ::unlink(SZF_SHARE_ENC_KEYCTL);
    ASSERT_EQ(::symlink("/bin/keyctl", SZF_SHARE_ENC_KEYCTL), 0);
}

int SaveShareKey(const char* name, const char* passphrase, int mode)
{
    KIVOSHAREENCINFO key{};
    std::snprintf(key.szShareName, sizeof key.szShareName, "%s", name);
    std::snprintf(key.szPassphrase, sizeof key.szPassphrase, "%s", passphrase);
    key.keyMode = mode;
    return KIVOShareEncryptionAction(SHARE_ENC_KEY_SAVE, &key);
}

void ShiftMtime(const char* path, int seconds)
{
    struct stat st;
    ASSERT_EQ(::stat(path, &st), 0) << path;
    // Whole seconds only: the sub-second part of both times becomes zero. Negative seconds move
    // the file into the past.
    struct timeval tv[2] = {{st.st_atime, 0}, {st.st_mtime + seconds, 0}};
    ASSERT_EQ(::utimes(path, tv), 0) << path;
}

void ShareTest::SetUp()
{
    AccountsTest::SetUp();
    RemoveAll(SZF_SHARE_RIGHT_MAP);
    WriteConf(std::string(kGlobal) + ShareSection("public", "/volume1/public") +
              ShareSection("data", "/volume1/data"));
}

void ShareTest::WriteConf(const std::string& text)
{
    RemoveShareCache();
    WriteFile(SZF_SHARE_CONF, text);
}

ShareRec ShareTest::Get(const char* name)
{
    // Null from the start, so the free on the failure path has a defined pointer to work on.
    PKIVOSHARE p = nullptr;
    if (KIVOShareGet(name, &p) != 0) {
        KIVOShareFree(p);
        return nullptr;
    }
    return ShareRec(p);
}

std::vector<std::string> ShareTest::Enum(int mask, int* pResult)
{
    PKVLIBSZLIST p = KVLIBCSzListAlloc(512);
    // The list goes in by address, so the call may put another one in p; the items are copied out
    // before that one is freed.
    const int r = KIVOShareEnum(&p, mask);
    if (pResult)
        *pResult = r;
    std::vector<std::string> v;
    for (int i = 0; i < p->nItem; ++i)
        v.push_back(KVLIBSZLIST_ITEM(p, i));
    KVLIBCSzListFree(p);
    return v;
}

}  // namespace kivo::test
