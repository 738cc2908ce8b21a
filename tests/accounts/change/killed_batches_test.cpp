// A loop of batches that rename a user and give another a new password,
// killed at random moments again and again with the account files on a
// real ext4 disk: after each kill and the next account operation nothing
// names an account that is not there, the renamed user is herself wherever
// her name stands, and the other's hashes are of one password.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "account_state.h"
#include "accounts_fixture.h"
#include "devroot.h"
#include "kill_loop.h"
#include "kivo_group.h"
#include "kivo_share.h"
#include "kivo_user.h"
#include "kivo_user_set.h"
#include "kvlib_settings.h"
#include "storage_fixture.h"

namespace kivo::test {
namespace {

std::string BobPassword(int n)
{
    return n < 0 ? "Bob-1" : "Bob-pw-" + std::to_string(n);
}

// Batch n, from whatever name the last one left. The number goes to fd just
// before the batch starts, the sign that the kill may come, and its
// complement once it has ended.
void Batches(int fd, int first)
{
    for (int n = first;; ++n) {
        const bool renamed = LinesByName(SZF_PASSWD).count("alicia") != 0;
        const std::string pw = BobPassword(n);
        if (write(fd, &n, sizeof n) != sizeof n)
            _exit(1);
        RunUserBatch({{renamed ? "alicia" : "alice", renamed ? "alice" : "alicia", nullptr},
                      {"Bob", "Bob", pw.c_str()}});
        const int ended = ~n;
        if (write(fd, &ended, sizeof ended) != sizeof ended)
            _exit(1);
    }
}

class KilledBatches : public AccountsTest {
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        const std::string info = ReadFile(KVLIB_SZF_KIVOINFO) + "codepage=\"enu\"\nuserHomeEnable=\"yes\"\n";
        RemoveAll("/usr/libexec/user_set");
        MustRun("mkdir -p " SZ_USER_HOMES_DIR);
        etc_ = std::make_unique<MountedVolume>("/etc", "ext4", 32);
        kivoEtc_ = std::make_unique<MountedVolume>("/usr/kivo/etc", "ext4", 32);
        ASSERT_TRUE(etc_->ok() && kivoEtc_->ok());
        mem_ = std::make_unique<InMemoryFolders>(std::vector<std::string>{"/tmp", SZ_USER_HOMES_DIR});
        ASSERT_TRUE(mem_->Ok());
        WriteNamedAccounts(info, false);
    }
    void TearDown() override
    {
        mem_.reset();
        kivoEtc_.reset();
        etc_.reset();
    }

    std::unique_ptr<MountedVolume> etc_, kivoEtc_;
    std::unique_ptr<InMemoryFolders> mem_;
};

TEST_F(KilledBatches, LeaveNoLastingDamageOnADisk)
{
    const std::vector<std::string> names = {"alice", "alicia"};
    // Uncontended batches: how long one takes here, and what alice's name
    // carries under each of her two names.
    std::set<std::string> as[2];
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    for (int n = 0; n < 4; ++n) {
        ASSERT_EQ(InChild([&] {
                      const bool renamed = LinesByName(SZF_PASSWD).count("alicia") != 0;
                      return RunUserBatch({{renamed ? "alicia" : "alice", renamed ? "alice" : "alicia", nullptr}}) == 0
                                 ? 0
                                 : 1;
                  }),
                  0);
        const std::set<std::string> now = UserFacts(names, {"Alice-1"});
        if (n < 2)
            as[(n + 1) % 2] = now;
        else
            ASSERT_EQ(now, as[(n + 1) % 2]) << "batch " << n;
    }
    const auto perBatch = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0) / 4;
    ASSERT_TRUE(as[1].count("passwd alicia uid 1026") && as[1].count("vpn alicia 3")) << "the rename is carried";

    // 40 kills inside a batch: a next operation that dropped the record of a
    // killed change instead of finishing it left alice split within 8 kills
    // over six seeds (make soak runs 1,000).
    KillLoop loop("batches killed on ext4", 20390, 40, perBatch);
    int next = 0, undone = 0, done = 0;
    std::string bobNow = BobPassword(-1);
    while (loop.More()) {
        SCOPED_TRACE("draw " + std::to_string(loop.draws()) + ", seed " + std::to_string(loop.seed()));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            Batches(fds[1], next);
        }
        close(fds[1]);
        // The kill comes within one batch's time of a batch's start.
        int first = -1;
        ASSERT_EQ(read(fds[0], &first, sizeof first), static_cast<ssize_t>(sizeof first));
        int started = first;
        bool inBatch = true;
        std::this_thread::sleep_for(loop.Moment());
        ::kill(child, SIGKILL);
        int st = 0;
        ASSERT_EQ(waitpid(child, &st, 0), child);
        ASSERT_TRUE(WIFSIGNALED(st)) << "a batch ended by itself";
        for (int n; read(fds[0], &n, sizeof n) == sizeof n;) {
            inBatch = n >= 0;
            if (inBatch)
                started = n;
        }
        close(fds[0]);
        loop.Count(inBatch);

        // The last batch done, or left undone: then Bob has the password of
        // the one before it.
        const std::string doneBob = BobPassword(started), undoneBob = started > first ? BobPassword(started - 1) : bobNow;
        const std::vector<std::string> pws = {"Alice-1", doneBob, undoneBob};
        const std::string report = InChildReport([&] {
            std::string out = LookUpAUser();
            for (const std::string& p : AccountProblems(true))
                out += "! " + p + "\n";
            for (const std::string& f : UserFacts({"alice", "alicia", "Bob"}, pws))
                out += f + "\n";
            return out;
        });
        std::set<std::string> alice;
        std::string bob;
        for (const std::string& line : TextLines(report)) {
            if (line.compare(0, 2, "! ") == 0)
                ADD_FAILURE() << line.substr(2);
            else if (line.compare(0, 13, "password Bob ") == 0)
                bob = line.substr(13);
            else if (line.find(" Bob") == std::string::npos)
                alice.insert(line);
        }
        EXPECT_TRUE(alice == as[0] || alice == as[1]) << [&] {
            std::string d = "alice is split:";
            for (const std::string& x : alice)
                d += "\n  " + x;
            return d;
        }();
        EXPECT_TRUE(bob == doneBob || bob == undoneBob) << "Bob's hashes: " << bob;
        done += bob == doneBob;
        undone += bob == undoneBob;
        bobNow = bob;
        if (HasFatalFailure() || HasFailure())
            break;
        next = started + 1;
    }
    std::printf("%d kills on ext4 (batches of %lld ms here): %d left the batch undone, %d done\n", loop.draws(),
                static_cast<long long>(perBatch.count() / 1000), undone, done);
    EXPECT_EQ(undone + done, loop.draws());
    if (!HasFailure())
        loop.ExpectAllLanded();
}

}  // namespace
}  // namespace kivo::test
