// The rsync secrets and the backup sets rewritten and killed before each of
// their name changes: each file is whole, old or new, and the secrets are
// never open to more than their owner and group.
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "devroot.h"
#include "pass_fixture.h"
#include "step_fixture.h"
#include "steps/config_steps.h"

using namespace kivo::test;

namespace {

// Every file of /etc that the secrets' rewrite may have left.
void ExpectSecretsClosed(int k)
{
    DIR* d = opendir("/etc");
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.rfind("rsyncd.secrets", 0) != 0)
            continue;
        struct stat st {};
        ASSERT_EQ(stat(("/etc/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0137, 0u) << "killed before point " << k << ": /etc/" << name;
    }
    closedir(d);
}

}  // namespace

TEST(StepCrash, RsyncSecretsStayWholeAndClosed)
{
    const std::string pass = FindPassword("user", [](const std::string& raw) {
        return raw.find_first_of(std::string("\n\0", 2)) == std::string::npos;
    });
    std::string before, after;
    for (int i = 0; i < 4000; ++i) {
        const std::string head = "user" + std::to_string(i) + ":hash" + std::to_string(i) + "|";
        before += head + RawForm(pass) + "\n";
        after += head + StoredForm(pass) + "\n";
    }
    KillDuringStep(UpdateRsyncdSecrets, {"secrets", {{"/etc/rsyncd.secrets", before, 0600}},
                                         {{"/etc/rsyncd.secrets", after, 0640, 25}}},
                   ExpectSecretsClosed);
}

TEST(StepCrash, BackupSetsStayWhole)
{
    std::string local, localNew, net, netNew;
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(i);
        local += "[set" + n + "]\n\tdest=\"d\"\n\tbkp_shares=\"a" + n + ",b\"\n";
        localNew += "[set" + n + "]\n\tdest=\"d\"\n\tbkp_folders=\"/a" + n + ":/b\"\n";
        net += "[srv" + n + "]\n\tbkp_shares=\"c" + n + "\"\n";
        netNew += "[srv" + n + "]\n\tbkp_folders=\"/c" + n + "\"\n";
    }
    // One rewrite a file: a kill between them leaves the first new, the second old.
    EXPECT_GE(KillDuringStep(UpdateBkpSharesToFolders,
                             {"sets", {{"/etc/kivolocalbkp.conf", local, 0600}, {"/etc/kivonetbkp.conf", net, 0600}},
                              {{"/etc/kivolocalbkp.conf", localNew, 0600}, {"/etc/kivonetbkp.conf", netNew, 0600}}}),
              2);
}
