// A user-set batch that renames a user and gives her a new password, the
// power cut at each of its crash points: /etc, /usr/kivo/etc and the homes
// each on a volume of its own that keeps only what reached its disk, and
// /tmp (where the caches are) emptied as a reboot empties it. After each
// cut the next account operation finds the whole batch or none of it, in
// the account files, the caches, the groups, the share lists and the
// folders; the whole batch once its intent record was in place; and a batch
// left undone is made whole by the same batch again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "account_state.h"
#include "accounts_fixture.h"
#include "devroot.h"
#include "kivo_cxx/account_change.h"
#include "kivo_group.h"
#include "kivo_share.h"
#include "kivo_user.h"
#include "kivo_user_set.h"
#include "kvlib_settings.h"
#include "power_cut_volume.h"
#include "storage_fixture.h"

namespace kivo::test {
namespace {

const std::vector<std::string> kPasswords = {"Adm-pw", "Guest-pw", "Alice-1", "Alice-2", "Bob-1"};
const std::vector<std::string> kNames = {"alice", "alicia"};
const std::vector<std::string> kKept = {"/etc", "/usr/kivo/etc", "/tmp", SZ_USER_HOMES_DIR};

int RenameAlice()
{
    return RunUserBatch({{"alice", "alicia", "Alice-2"}}) == 0 ? 0 : 1;
}

class PowerCutUserSetVm : public AccountsTest {
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        info_ = ReadFile(KVLIB_SZF_KIVOINFO) + "codepage=\"enu\"\nuserHomeEnable=\"yes\"\n";
        RemoveAll("/usr/libexec/user_set");
        PrepareVmStorage();
        etc_ = std::make_unique<PowerCutVolume>("/dev/sda5", "/dev/md2", "/etc");
        kivoEtc_ = std::make_unique<PowerCutVolume>("/dev/sdb5", "/dev/md3", "/usr/kivo/etc");
        homes_ = std::make_unique<PowerCutVolume>("/dev/sdc5", "/dev/md4", SZ_USER_HOMES_DIR);
        tmp_ = std::make_unique<InMemoryFolders>(std::vector<std::string>{"/tmp"});
        ASSERT_TRUE(etc_->ok() && kivoEtc_->ok() && homes_->ok() && tmp_->Ok());
        // The folders hold what the device puts there and nothing else.
        for (const char* d : {"/etc", "/usr/kivo/etc", SZ_USER_HOMES_DIR})
            RemoveAll(std::string(d) + "/lost+found");
    }
    void TearDown() override
    {
        snap_.reset();
        tmp_.reset();
        homes_.reset();
        kivoEtc_.reset();
        etc_.reset();
    }

    // The named accounts with current caches, on disk, the same at every
    // crash point.
    void Lay()
    {
        if (!snap_) {
            WriteNamedAccounts(info_, false);
            KIVOUserDBClose(KIVOUserDBOpen());
            KIVOGroupDBClose(KIVOGroupDBOpen());
            KIVOShareDBClose(KIVOShareDBOpen());
            snap_ = std::make_unique<TreeSnapshot>(kKept);
        }
        snap_->Restore();
        ::sync();
    }
    static std::set<std::string> Facts() { return UserFacts(kNames, kPasswords); }

    std::string info_;
    std::unique_ptr<PowerCutVolume> etc_, kivoEtc_, homes_;
    std::unique_ptr<InMemoryFolders> tmp_;
    std::unique_ptr<TreeSnapshot> snap_;
};

TEST_F(PowerCutUserSetVm, ARenameComesWholeOrNotAtAll)
{
    Lay();
    const std::set<std::string> before = Facts();
    Lay();
    ASSERT_EQ(InChild(RenameAlice), 0);
    const std::set<std::string> after = Facts();
    ASSERT_TRUE(after.count("passwd alicia uid 1026") && after.count("password alicia Alice-2") &&
                after.count("home alicia uid 1026 note alice"))
        << "a whole run does not rename";

    // The change is the device's from the rename of its record on: cut
    // after it, the next operation finishes it.
    Lay();
    const std::vector<std::string> trail = CrashPointTrail(RenameAlice);
    const std::string record = std::string(" ") + kivo::accounts::kChangeRecord;
    const auto placed = std::find_if(trail.begin(), trail.end(), [&](const std::string& c) {
        return c.compare(0, 7, "rename ") == 0 && c.size() > record.size() &&
               c.compare(c.size() - record.size(), std::string::npos, record) == 0;
    });
    ASSERT_NE(placed, trail.end()) << "no record is written";
    const int committed = static_cast<int>(placed - trail.begin()) + 2;

    const PowerCut volumes = PowerCutOf({etc_.get(), kivoEtc_.get(), homes_.get()});
    const PowerCut power{volumes.cut, [&] {
                             volumes.restore();
                             for (const std::string& e : FolderEntries("/tmp"))
                                 RemoveAll("/tmp/" + e);
                         }};
    SweepAndJudge(
        "a rename with a new password, its power cut", [&] { Lay(); }, RenameAlice,
        [] {
            std::string out = LookUpAUser();
            for (const std::string& f : Facts())
                out += "= " + f + "\n";
            for (const std::string& p : AccountProblems(true))
                out += "! " + p + "\n";
            if (LinesByName(SZF_PASSWD).count("alicia"))
                return out;
            out += "again " + std::to_string(RenameAlice()) + "\n";
            for (const std::string& f : Facts())
                out += "+ " + f + "\n";
            return out;
        },
        before, after,
        [&, k = 0](const std::vector<std::string>& lines) mutable {
            ++k;
            std::set<std::string> again;
            bool retried = false;
            for (const std::string& line : lines) {
                retried = retried || line.compare(0, 6, "again ") == 0;
                if (line.compare(0, 6, "again ") == 0)
                    EXPECT_EQ(line, "again 0") << "the batch asked again";
                else if (line.compare(0, 2, "+ ") == 0)
                    again.insert(line.substr(2));
            }
            if (retried) {
                EXPECT_EQ(again, after) << "the batch asked again";
            }
            EXPECT_FALSE(retried && k >= committed) << "the batch is undone after its record was in place";
        },
        &power);
}

}  // namespace
}  // namespace kivo::test
