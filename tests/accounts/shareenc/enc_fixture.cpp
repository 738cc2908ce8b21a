/*
 * Holds the helpers shared by the tests of encrypted shares: they build requests and records,
 * gather what the fake tools and the syslog recorded, and list the key folder. EncTest prepares
 * each case, with public as the only share in smb.conf.
 */
#include "enc_fixture.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>

#include "devroot.h"
#include "storage_fixture.h"

namespace kivo::test {

// The request keeps the pShare pointer itself, so the share must outlive it. Overlong texts are
// cut to their fields.
EncInfo Request(const std::string& name, const std::string& passphrase, int mode, PKIVOSHARE pShare)
{
    auto p = std::make_unique<KIVOSHAREENCINFO>();
    std::memset(p.get(), 0, sizeof *p);
    std::snprintf(p->szShareName, sizeof p->szShareName, "%s", name.c_str());
    std::snprintf(p->szPassphrase, sizeof p->szPassphrase, "%s", passphrase.c_str());
    p->keyMode = mode;
    p->pShare = pShare;
    return p;
}

ShareRec Record(const Fields& f)
{
    const KIVOSHARE r = f.Record();
    return ShareRec(KIVOShareAlloc(&r));
}

std::string EveryArgumentAndLog()
{
    std::string all;
    for (const char* tool : {"ecryptfs-wrap-passphrase", "ecryptfs-unwrap-passphrase", "ecryptfs-rewrap-passphrase",
                             "mount.ecryptfs", "keyctl", "umount"}) {
        const std::string f = std::string("/tmp/fake.") + tool + ".args";
        if (FileExists(f))
            all += ReadFile(f);
    }
    for (const auto& l : SyslogLines())
        all += l + "\n";
    return all;
}

std::vector<std::string> KeyDir()
{
    std::vector<std::string> out;
    if (DIR* d = opendir(SZD_SHARE_ENC_KEY_DIR)) {
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                out.push_back(e->d_name);
        closedir(d);
    }
    // readdir gives no fixed order, so the names are sorted to compare equal between runs.
    std::sort(out.begin(), out.end());
    return out;
}

void EncTest::SetUp()
{
    AccountsTest::SetUp();
    InstallEncryptionStandIns();
    kivo::test::Run("rm -rf /tmp/.exportkey.* /usr/libexec/share_encryption_action /etc/kivoscramble.conf");
    RemoveAll(SZF_SHARE_RIGHT_MAP);
    WriteConf(std::string(kGlobal) + ShareSection("public", "/volume1/public"));
    // Comes last, so that messages from the setup do not show up in a case's log.
    ClearSyslog();
}

void EncTest::WriteConf(const std::string& text)
{
    // The cached records must go with the old text, or lookups could still answer from them.
    RemoveShareCache();
    WriteFile(SZF_SHARE_CONF, text);
}

}  // namespace kivo::test
