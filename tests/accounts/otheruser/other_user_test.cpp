// Another user of the device (uid 1000, a program of its own) gets to root's
// names under /tmp first or holds the lock files: root's account, share and
// settings operations go on all the same, write nothing through what it
// planted and change nothing outside their own paths.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "account_state.h"
#include "accounts_fixture.h"
#include "config/config_upgrade.h"
#include "core/lock/internal.h"
#include "devroot.h"
#include "helper_process.h"
#include "kivo_group.h"
#include "kivo_share.h"
#include "kivo_user.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"
#include "kvlib_settings.h"
#include "share_fixture.h"

namespace kivo::test {
namespace {

constexpr uid_t kOther = 1000;
// A file of the other user's that a plant points at or shares its data with.
constexpr const char* kBait = "/tmp/bait";
// Root's own file that a plant might lead a writer into.
constexpr const char* kRootFile = "/etc/kivoinfo.conf";

const char* const kPaths[] = {
    "/tmp/lock",
    "/tmp/.db.user.name.2661",   "/tmp/.db.user.uid.2661",  "/tmp/.db.user.smb.2661",
    "/tmp/.db.user.misc.2661",   "/tmp/.db.user.shadow.2661", "/tmp/.db.user.appprivilege.2661",
    "/tmp/.db.group.name.2661",  "/tmp/.db.group.id.2661",  "/tmp/.db.group.desc.2661",
    SZF_SHARE_DB,
};

bool BecomeOther()
{
    return setgroups(0, nullptr) == 0 && setgid(kOther) == 0 && setuid(kOther) == 0;
}

// Runs fn as the other user in a process of its own: its result, or 99
// when it could not become that user.
int AsOther(const std::function<bool()>& fn)
{
    return InChild([&] { return !BecomeOther() ? 99 : fn() ? 0 : 1; });
}

struct Plant {
    const char* what;
    std::function<bool(const std::string& path)> make;  // run as the other user
};

const Plant kPlants[] = {
    {"symlink to the other user's file", [](const std::string& p) { return symlink(kBait, p.c_str()) == 0; }},
    {"symlink to root's file", [](const std::string& p) { return symlink(kRootFile, p.c_str()) == 0; }},
    {"hard link to the other user's file", [](const std::string& p) { return link(kBait, p.c_str()) == 0; }},
    {"FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0666) == 0; }},
    {"0777 folder",
     [](const std::string& p) {
         return mkdir(p.c_str(), 0777) == 0 && chmod(p.c_str(), 0777) == 0 &&
                close(open((p + "/lock_pw").c_str(), O_CREAT | O_WRONLY, 0666)) == 0;
     }},
    {"file of the other user",
     [](const std::string& p) {
         const int fd = open(p.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
         return fd >= 0 && write(fd, "planted", 7) == 7 && fchmod(fd, 0666) == 0 && close(fd) == 0;
     }},
};

class OtherUser : public ShareTest {
protected:
    void SetUp() override
    {
        ShareTest::SetUp();
        // The root folder traversable for the other user, as the device's is.
        chmod("/", 0755);
        chmod("/tmp", 01777);
        // The LAN Manager hash of a new user needs the device's code page.
        WriteFile(KVLIB_SZF_KIVOINFO, ReadFile(KVLIB_SZF_KIVOINFO) + "codepage=\"enu\"\n");
        RemoveAll("/usr/libexec/user_set");
        WriteGroupFiles();
        // What earlier cases put aside, before the caches' own clean-up meets it.
        MustRun("rm -rf /tmp/.*.aside.* /tmp/*.aside.*");
        RemoveUserCache();
        RemoveGroupCache();
        RemoveShareCache();
        RemoveAll("/tmp/lock");
        RemoveAll(kBait);
        ASSERT_EQ(AsOther([] {
                      const int fd = open(kBait, O_CREAT | O_WRONLY, 0666);
                      return fd >= 0 && write(fd, "bait", 4) == 4 && fchmod(fd, 0666) == 0 && close(fd) == 0;
                  }),
                  0);
    }

    // The operations root runs: each one's failure, "" when all succeed.
    static std::string RootsOperations(int n)
    {
        std::string failed;
        const auto expect = [&](bool ok, const char* what) {
            if (!ok)
                failed += std::string(what) + " failed (0x" + Hex(KVLIBCErrGet()) + "); ";
        };
        PKIVOUSER u = nullptr;
        expect(KIVOUserGet("alice", &u) == 0, "user lookup");
        KIVOUserFree(u);
        const std::string user = "carol" + std::to_string(n);
        expect(RunUserBatch({{nullptr, user.c_str(), "Carol-1"}}) == 0, "user set");
        const std::string group = "sales" + std::to_string(n);
        PKIVOGROUP g = nullptr;
        char* none[] = {nullptr};
        expect(KIVOGroupAlloc2(&g, group.c_str(), -1, none) == 0 && KIVOGroupSet(nullptr, g) == 0, "group set");
        KIVOGroupFree(g);
        PKIVOGROUP found = nullptr;
        expect(KIVOGroupGet(group.c_str(), &found) == 0, "group lookup");
        KIVOGroupFree(found);
        PKIVOSHAREDB db = nullptr;
        const std::string share = "made" + std::to_string(n);
        Fields f{share, "", "/volume1/" + share};
        KIVOSHARE r = f.Record();
        expect(KIVOShareDBOpenFile(&db, SZF_SHARE_DB) >= 0 && KIVOShareDBSet(db, nullptr, &r) == 0, "share create");
        if (db)
            KIVOShareDBClose(db);
        PKIVOSHARE s = nullptr;
        expect(KIVOShareGet("public", &s) == 0, "share lookup");
        KIVOShareFree(s);
        expect(KVLIBCINFOSetKeyValue("otheruser_probe", std::to_string(n).c_str()) == 0, "locked key=value set");
        const UPDT_CONFIG_STEP noSteps[] = {{0, nullptr, UPDT_EVENT_ALL, nullptr}};
        const UPDT_CONFIG_TABLES tables = {noSteps, noSteps};
        expect(UPDTRunConfigTablesWith(1000, UPDT_EVENT_ALL, 0, &tables) == 0, "start-up walk");
        return failed;
    }

    static std::string Hex(int v)
    {
        char b[16];
        std::snprintf(b, sizeof b, "%04X", v);
        return b;
    }
};

TEST_F(OtherUser, PlantsAtRootsNamesAreMovedAsideAndNeverWrittenThrough)
{
    const std::string rootFile = ReadFile(kRootFile);
    int n = 0;
    for (const char* path : kPaths) {
        for (const Plant& p : kPlants) {
            SCOPED_TRACE(std::string(path) + ": " + p.what);
            RemoveAll(path);
            if (AsOther([&] { return p.make(path); }) != 0) {
                // The kernel refuses some links to another user's file.
                EXPECT_EQ(std::string(p.what).find("hard link"), 0u);
                continue;
            }
            const std::string out = InChildReport([&] { return RootsOperations(++n); });
            EXPECT_EQ(out, "");
            ++n;
            EXPECT_EQ(ReadFile(kBait), "bait") << "written through the plant";
            const struct stat st = Lstat(path);
            EXPECT_EQ(st.st_uid, 0u) << "the name is root's again";
            EXPECT_TRUE(std::string(path) == "/tmp/lock" ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
            const std::string now = ReadFile(kRootFile);
            EXPECT_EQ(now.substr(0, now.find("otheruser_probe=")), rootFile.substr(0, rootFile.find("otheruser_probe=")));
            if (HasFailure())
                return;
        }
    }
}

TEST_F(OtherUser, HoldsNoLockOfRoots)
{
    ASSERT_EQ(KVLIBCFileLockCheckDir(), 0);
    for (int mode : {LOCK_SH, LOCK_EX}) {
        SCOPED_TRACE(mode == LOCK_SH ? "shared" : "exclusive");
        // Holds what it took until the end; '+' when it started, then one
        // for each lock file it holds.
        HoldingChild holder([mode] {
            char held = '+';
            if (BecomeOther()) {
                for (const KVLIBFILELOCK* e = kivo::core::lock::Table(); e->bit; ++e) {
                    const int fd = open(e->szPath, O_RDONLY | O_NONBLOCK);
                    held += fd >= 0 && flock(fd, mode | LOCK_NB) == 0;
                }
            }
            return held;
        });
        ASSERT_NE(holder.answer(), 0) << "the other user's process did not start";
        EXPECT_EQ(holder.answer(), '+') << "the other user holds lock files";
        // Longer than any writer waits would not matter now: it holds none.
        EXPECT_EQ(InChildReport([&] { return RootsOperations(mode); }), "");
        holder.Release();
    }
}

}  // namespace
}  // namespace kivo::test
