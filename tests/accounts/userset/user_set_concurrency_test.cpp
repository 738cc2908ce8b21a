// User sets of several processes at once, and a process killed among its
// batches: distinct uids, whole account files, a cache that agrees with them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "accounts_fixture.h"
#include "devroot.h"
#include "kivo_group.h"
#include "kivo_user.h"
#include "kivo_user_set.h"
#include "kvlib_error.h"
#include "kvlib_mresult.h"
#include "userset_fixture.h"

namespace kivo::test {
namespace {

int WaitExit(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One batch of new users (old name empty) and renames; 0 when all were done.
// A batch can succeed with items that failed: *pCodes gets each item's code
// (the batch's own when it failed as a whole).
int SetUsers(const std::vector<std::pair<std::string, std::string>>& items, std::vector<int>* pCodes = nullptr)
{
    std::vector<char*> olds;
    std::vector<PKIVOUSER> users;
    for (const auto& [old, name] : items) {
        PKIVOUSER u = nullptr;
        if (KIVOUserAlloc(&u, name.c_str(), "pw", -1, -1, "", "", "/bin/sh", -1, 0, "") != 0)
            return -1;
        if (!old.empty())
            u->szPasswd = nullptr;
        olds.push_back(old.empty() ? nullptr : const_cast<char*>(old.c_str()));
        users.push_back(u);
    }
    PKVLIBMRESULT r = KVLIBCMResultAlloc();
    int ret = KIVOUserSet(olds.data(), users.data(), static_cast<int>(users.size()), &r);
    const int batchCode = KVLIBCErrGet();
    const int* codes = ret == 0 ? KVLIBCMResultCoreErrorsGet(r) : nullptr;
    for (size_t i = 0; i < items.size(); ++i) {
        const int code = ret != 0 ? batchCode : codes ? codes[i] : 0;
        if (ret == 0 && code != 0)
            ret = -1;
        if (pCodes)
            pCodes->push_back(code);
    }
    KVLIBCMResultFree(r);
    for (PKIVOUSER u : users)
        KIVOUserFree(u);
    return ret;
}

// name -> uid of the local users of /etc/passwd; a line that is not whole
// fails the test.
std::map<std::string, int> PasswdUsers()
{
    std::map<std::string, int> users;
    std::istringstream in(ReadFile(SZF_PASSWD));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        std::istringstream l(line);
        for (std::string s; std::getline(l, s, ':');)
            f.push_back(s);
        EXPECT_EQ(f.size(), 7u) << line;
        if (f.size() == 7)
            users[f[0]] = std::stoi(f[2]);
    }
    return users;
}

// The names of a colon file's lines, in order.
std::set<std::string> NamesOf(const char* path)
{
    std::set<std::string> names;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            names.insert(line.substr(0, line.find(':')));
    return names;
}

// No descriptor left for the dump's new files: it stops right after writing
// the cache out, before any account file is replaced. 0 when set.
int NoMoreDescriptors()
{
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    close(fd);
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0)
        return -1;
    lim.rlim_cur = static_cast<rlim_t>(fd);
    return setrlimit(RLIMIT_NOFILE, &lim);
}

// A writer that adds one user (group) through the cache, dumps and is gone
// with the cache never closed, as a kill lands; starved of descriptors, its
// dump stops before the renames. 0 when the dump went as meant, 1 when the
// setup failed, 2 otherwise.
int GoneUserWriter(const char* szName, bool bStarved)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid < 0 ? 1 : WaitExit(pid);
    PKIVOUSERDB db = KIVOUserDBOpen();
    PKIVOUSER u = nullptr;
    if (!db || KIVOUserAlloc(&u, szName, "pw", -1, -1, "", "", "/bin/sh", -1, 0, "") != 0 ||
        UserSetNew(db, u) != 0 || (bStarved && NoMoreDescriptors() != 0))
        _exit(1);
    _exit((KIVOUserDBDump(db) == 0) != bStarved ? 0 : 2);
}

int GoneGroupWriter(const char* szName, int gid, bool bStarved)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid < 0 ? 1 : WaitExit(pid);
    PKIVOGROUPDB db = KIVOGroupDBOpen();
    char alice[] = "alice";
    char* members[] = {alice, nullptr};
    PKIVOGROUP g = nullptr;
    if (!db || KIVOGroupAlloc2(&g, szName, gid, members) != 0 || KIVOGroupDBSet(db, nullptr, 0, g) != 0 ||
        (bStarved && NoMoreDescriptors() != 0))
        _exit(1);
    _exit((KIVOGroupDBDump(db) == 0) != bStarved ? 0 : 2);
}

// The account files in memory (hundreds of synced dumps on a loaded disk
// take minutes), with the device settings the writes read.
class UserSetProcesses : public UserSetTest {
protected:
    void SetUp() override
    {
        UserSetTest::SetUp();
        const std::string info = ReadFile("/etc/kivoinfo.conf");
        mem_ = std::make_unique<InMemoryFolders>(std::vector<std::string>{"/etc", "/usr/kivo/etc/private", "/tmp"});
        ASSERT_TRUE(mem_->Ok());
        WriteFile("/etc/kivoinfo.conf", info);
        WriteFile("/etc/TZ", "UTC0\n");
        WriteAccountFiles(DefaultLocalUsers());
        WriteGroupFiles();
    }
    void TearDown() override { mem_.reset(); }
    std::unique_ptr<InMemoryFolders> mem_;
};

TEST_F(UserSetProcesses, EightWritersGetDistinctUids)
{
    std::vector<pid_t> pids;
    for (int k = 0; k < 8; ++k) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failed = 0;
            for (int b = 0; b < 10; ++b) {
                std::vector<std::pair<std::string, std::string>> items;
                for (int i = 0; i < 10; ++i)
                    items.push_back({"", "p" + std::to_string(k) + "u" + std::to_string(b * 10 + i)});
                // Eight writers on a loaded machine can wait out a lock's five
                // seconds; what waited changed nothing and is tried again.
                while (!items.empty()) {
                    std::vector<int> codes;
                    SetUsers(items, &codes);
                    std::vector<std::pair<std::string, std::string>> busy;
                    for (size_t i = 0; i < items.size(); ++i) {
                        if (codes[i] == ERR_LOCK_BUSY)
                            busy.push_back(items[i]);
                        else if (codes[i] != 0) {
                            fprintf(stderr, "%s: 0x%04X\n", items[i].second.c_str(), codes[i]);
                            ++failed;
                        }
                    }
                    items = std::move(busy);
                }
            }
            _exit(failed != 0);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids)
        EXPECT_EQ(WaitExit(pid), 0) << "a batch failed";
    std::set<int> uids;
    int created = 0;
    for (const auto& [name, uid] : PasswdUsers()) {
        if (name[0] != 'p')
            continue;
        ++created;
        uids.insert(uid);
        EXPECT_GE(uid, 1024);
    }
    EXPECT_EQ(created, 800);
    EXPECT_EQ(uids.size(), 800u);
    EXPECT_EQ(NamesOf(SZF_SHADOW).size(), PasswdUsers().size());
}

TEST_F(UserSetProcesses, AKilledWriterLeavesWholeFilesAndACacheThatAgrees)
{
    const size_t withoutSmb = PasswdUsers().size() - NamesOf(SZF_SMBPASSWD).size();
    // How long the hundred batches take when left alone.
    auto batches = [] {
        for (int r = 0; r < 100; ++r) {
            const std::string a = "k" + std::to_string(r) + "a", b = "k" + std::to_string(r) + "b";
            std::vector<std::pair<std::string, std::string>> items = {{"", a}, {"", b}};
            if (r > 0)
                items.push_back({"k" + std::to_string(r - 1) + "a", "r" + std::to_string(r - 1)});
            if (SetUsers(items) != 0)
                return 1;
        }
        return 0;
    };
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t timing = fork();
    ASSERT_GE(timing, 0);
    if (timing == 0)
        _exit(batches());
    ASSERT_EQ(WaitExit(timing), 0);
    const auto total = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);

    std::mt19937 rng(23);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        WriteAccountFiles(DefaultLocalUsers());
        RemoveUserCache();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            _exit(batches());
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % total.count()));
        kill(pid, SIGKILL);
        const int rc = WaitExit(pid);
        ASSERT_TRUE(rc == 0 || rc == 128 + SIGKILL) << rc;

        // Killed amid its renames, the batch leaves a shadow line for every
        // user of passwd, those it removes still among them.
        const std::set<std::string> shadow = NamesOf(SZF_SHADOW);
        for (const auto& [name, uid] : PasswdUsers())
            EXPECT_EQ(shadow.count(name), 1u) << name << " has no shadow line";
        // The open finishes what the batch left; every user of the files is
        // then in the cache as written there.
        PKIVOUSERDB db = KIVOUserDBOpen();
        ASSERT_NE(db, nullptr) << std::hex << KVLIBCErrGet();
        const std::map<std::string, int> files = PasswdUsers();
        EXPECT_EQ(NamesOf(SZF_SHADOW).size(), files.size());
        for (const auto& [name, uid] : files) {
            std::string key = name;
            for (char& c : key)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            PKIVOUSER u = nullptr;
            EXPECT_EQ(KIVOUserDBGet(db, key.c_str(), &u), 0) << name;
            if (u) {
                EXPECT_EQ(u->uid, uid) << name;
            }
            KIVOUserFree(u);
        }
        KIVOUserDBClose(db);
        // The next batch writes out whatever the killed one left in the cache.
        ASSERT_EQ(SetUsers({{"", "after" + std::to_string(round)}}), 0) << std::hex << KVLIBCErrGet();
        const std::map<std::string, int> now = PasswdUsers();
        std::set<int> uids;
        for (const auto& [name, uid] : now)
            uids.insert(uid);
        EXPECT_EQ(uids.size(), now.size()) << "a uid given twice";
        EXPECT_EQ(now.size(), NamesOf(SZF_SMBPASSWD).size() + withoutSmb);
        if (HasFailure())
            return;
    }
}

TEST_F(UserSetProcesses, AWriterGoneRightAfterItsDumpLeavesACacheHoldingTheFiles)
{
    // The account files replaced, the cache never closed: as a kill lands.
    ASSERT_EQ(GoneUserWriter("gone", false), 0);
    ASSERT_EQ(PasswdUsers().count("gone"), 1u);
    PKIVOUSER u = nullptr;
    EXPECT_EQ(KIVOUserGet("gone", &u), 0) << "the cache lost a user the files have";
    KIVOUserFree(u);
    // And the next writer's dump keeps it.
    ASSERT_EQ(SetUsers({{"", "next"}}), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(PasswdUsers().count("gone"), 1u);
}

TEST_F(UserSetProcesses, AWriterGoneBeforeItsRenamesLeavesNoCacheAheadOfTheFiles)
{
    // The cache written out, the account files never replaced, the cache
    // never closed: as a kill lands between the two.
    ASSERT_EQ(GoneUserWriter("ahead", true), 0) << "1: no setup, 2: the dump replaced the files";
    ASSERT_EQ(PasswdUsers().count("ahead"), 0u);
    PKIVOUSER u = nullptr;
    EXPECT_NE(KIVOUserGet("ahead", &u), 0) << "the cache holds a user the files lack";
    KIVOUserFree(u);
    // Nor does the next writer's dump bring it into the files.
    ASSERT_EQ(SetUsers({{"", "next"}}), 0) << std::hex << KVLIBCErrGet();
    const std::map<std::string, int> files = PasswdUsers();
    EXPECT_EQ(files.count("ahead"), 0u);
    EXPECT_EQ(files.count("next"), 1u);
}

TEST_F(UserSetProcesses, AGroupWriterGoneBeforeItsRenamesLeavesNoCacheAheadOfTheFile)
{
    ASSERT_EQ(GoneGroupWriter("ahead", 70001, true), 0) << "1: no setup, 2: the dump replaced the file";
    ASSERT_EQ(ReadFile(SZF_GROUP).find("\nahead:"), std::string::npos) << ReadFile(SZF_GROUP);
    PKIVOGROUP g = nullptr;
    EXPECT_NE(KIVOGroupGet("ahead", &g), 0) << "the cache holds a group the file lacks";
    KIVOGroupFree(g);
}

TEST_F(UserSetProcesses, AGroupWriterGoneRightAfterItsDumpLeavesACacheHoldingTheFile)
{
    ASSERT_EQ(GoneGroupWriter("gone", 70000, false), 0);
    ASSERT_NE(ReadFile(SZF_GROUP).find("\ngone:x:70000:alice\n"), std::string::npos) << ReadFile(SZF_GROUP);
    PKIVOGROUP g = nullptr;
    EXPECT_EQ(KIVOGroupGet("gone", &g), 0) << "the cache lost a group the file has";
    KIVOGroupFree(g);
}

}  // namespace
}  // namespace kivo::test
