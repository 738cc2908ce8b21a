// Several processes on one user cache: a dump killed at each crash point, two rebuilds
// at once, readers beside the privilege writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "accounts_fixture.h"
#include "crash_points.h"
#include "devroot.h"
#include "kivo_user.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"
#include "kvlib_listdb.h"

namespace kivo::test {
namespace {

const char* const kAccountFiles[] = {SZF_PASSWD, SZF_SHADOW, SZF_KIVOUSER, SZF_SMBPASSWD, SZF_APPPRIVILEGE};

std::vector<std::string> ReadAccountFiles()
{
    std::vector<std::string> v;
    for (const char* f : kAccountFiles)
        v.push_back(ReadFile(f));
    return v;
}

// Changes alice in each of the five cache files, as a writer does before its dump.
bool ChangeAliceInCache(PKIVOUSERDB db)
{
    const struct {
        PKVLIBBDB file;
        std::string line;
    } records[] = {
        {db->pPWDName, "alice:x:1026:100:Changed:/var/services/homes/alice:/bin/sh"},
        {db->pPWDShadow, "alice:$6$new$hash:19500:0:99999:7:::"},
        {db->pPWDKivoser, "alice:5:new@example.com"},
        {db->pPWDSMB, "alice:1026:" + std::string(32, 'C') + ":" + std::string(32, 'D') +
                          ":[U          ]:LCT-60000000:"},
    };
    for (const auto& r : records)
        if (KVLIBCBdbSet(r.file, "ALICE", 6, r.line.c_str(), r.line.size() + 1) != 0)
            return false;
    PKVLIBSZLIST l = KVLIBCSzListAlloc(512);
    KVLIBCSzListPush(&l, "KIVO.Rsync");
    const bool ok = KVLIBCListDBSet1(db->pPWDAppPriv, "ALICE", l, 0) == 0;
    KVLIBCSzListFree(l);
    return ok;
}

// alice changed and the cache dumped, all by one writer; 0 when done.
int ChangeAliceAndDump()
{
    PKIVOUSERDB db = KIVOUserDBOpen();
    const int rc = db && ChangeAliceInCache(db) && KIVOUserDBDump(db) == 0 ? 0 : 1;
    KIVOUserDBClose(db);
    return rc;
}

// Files of a folder whose names begin with the prefix (temporary files included).
std::vector<std::string> FilesLike(const std::string& dir, const std::string& prefix)
{
    std::vector<std::string> v;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).starts_with(prefix))
                v.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    return v;
}

int WaitExit(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(AccountsTest, DumpKilledAtEachCrashPointLeavesEachFileWholeOldOrNew)
{
    HoldToPowerCuts();
    InMemoryFolders mem({"/etc", "/usr/kivo/etc/private", "/tmp"});
    ASSERT_TRUE(mem.Ok());
    WriteAccountFiles(DefaultLocalUsers());
    const std::vector<std::string> oldFiles = ReadAccountFiles();
    ASSERT_EQ(ChangeAliceAndDump(), 0) << std::hex << KVLIBCErrGet();
    const std::vector<std::string> newFiles = ReadAccountFiles();
    for (size_t i = 0; i < oldFiles.size(); ++i)
        ASSERT_NE(oldFiles[i], newFiles[i]) << kAccountFiles[i] << " must differ between the two states";

    const auto freshState = [] {
        WriteAccountFiles(DefaultLocalUsers());
        RemoveUserCache();
    };
    const auto dump = [] {
        PKIVOUSERDB child = KIVOUserDBOpen();
        return child && KIVOUserDBDump(child) == 0 ? 0 : 1;
    };
    int killedOld = 0, killedNew = 0, killedMixed = 0;
    const int points = SweepCrashPoints(freshState, ChangeAliceAndDump, [&](int, const CrashRun& run) {
        int nOld = 0, nNew = 0;
        const std::vector<std::string> now = ReadAccountFiles();
        for (size_t i = 0; i < now.size(); ++i) {
            EXPECT_TRUE(now[i] == oldFiles[i] || now[i] == newFiles[i]) << kAccountFiles[i] << " is torn at " << run.at;
            nOld += now[i] == oldFiles[i];
            nNew += now[i] == newFiles[i];
        }
        if (run.killed)
            (nOld == 5 ? killedOld : nNew == 5 ? killedNew : killedMixed)++;
        // Password hashes are never readable by others, not even in a
        // temporary file the kill left behind.
        std::vector<std::string> secrets = FilesLike("/etc", "shadow");
        for (const std::string& f : FilesLike("/usr/kivo/etc/private", "smbpasswd"))
            secrets.push_back(f);
        for (const std::string& f : secrets) {
            struct stat st;
            ASSERT_EQ(stat(f.c_str(), &st), 0) << f;
            EXPECT_EQ(st.st_mode & S_IROTH, 0u) << f;
        }
        // The next dump, in a process of its own, leaves one state whole: the
        // old one when the kill came before the change was recorded, else the new.
        EXPECT_EQ(InChild(dump), 0) << "after a kill at " << run.at;
        const std::vector<std::string> next = ReadAccountFiles();
        EXPECT_TRUE(next == oldFiles || next == newFiles) << "a mix stays after a kill at " << run.at;
        if (nNew > 0) {
            EXPECT_EQ(next, newFiles) << "a new file went back after a kill at " << run.at;
        }
    });
    std::printf("%d crash points: kills left the old files %d times, the new %d, a mix %d\n", points, killedOld,
                killedNew, killedMixed);
    EXPECT_GT(killedOld, 0) << "no kill came before the first rename: nothing was shown";
}

std::vector<ino_t> CacheInodes()
{
    std::vector<ino_t> v;
    for (const char* s : {SZ_USERDB_NAME_SUFFIX, SZ_USERDB_UID_SUFFIX, SZ_USERDB_SMB_SUFFIX, SZ_USERDB_MISC_SUFFIX,
                          SZ_USERDB_SHADOW_SUFFIX, SZ_USERDB_APPPRIV_SUFFIX}) {
        struct stat st;
        v.push_back(stat((std::string(SZ_USERDB_BASE) + s).c_str(), &st) == 0 ? st.st_ino : 0);
    }
    return v;
}

TEST_F(AccountsTest, TwoProcessesRebuildAMissingCacheAtOnce)
{
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        RemoveUserCache();
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        pid_t pids[2];
        for (pid_t& pid : pids) {
            pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                close(go[1]);
                char c;
                (void)!read(go[0], &c, 1);  // both start when the pipe closes
                PKIVOUSER u = nullptr;
                const bool ok = KIVOUserGet("alice", &u) == 0 && std::string(u->szGecos) == "Alice: Smith";
                KIVOUserFree(u);
                _exit(ok ? 0 : 1);
            }
        }
        close(go[0]);
        close(go[1]);
        EXPECT_EQ(WaitExit(pids[0]), 0);
        EXPECT_EQ(WaitExit(pids[1]), 0);
        // The live set is whole: it opens without another rebuild, which
        // would put new files in place.
        const std::vector<ino_t> before = CacheInodes();
        PKIVOUSER u = nullptr;
        ASSERT_EQ(KIVOUserGet("bob", &u), 0);
        KIVOUserFree(u);
        EXPECT_EQ(CacheInodes(), before);
        EXPECT_EQ(std::count(before.begin(), before.end(), 0), 0) << "a cache file is missing";
        EXPECT_TRUE(FilesLike("/tmp", ".db.user.tmp").empty()) << "no temporary set is left";
    }
}

// Whether pid sleeps in a flock: /proc/locks shows its request blocked.
bool WaitsInALock(pid_t pid)
{
    std::istringstream in(ReadFile("/proc/locks"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string n, arrow, kind, advisory, mode;
        long holder = 0;
        if (fields >> n >> arrow >> kind >> advisory >> mode >> holder && arrow == "->" && holder == pid)
            return true;
    }
    return false;
}

// A writer changes the live cache in place under the account locks. A
// reader that takes no lock (the valid-user list) and finds the cache stale
// meanwhile must wait for it before it builds a new set: one renamed over the
// files the writer still writes to would lose the writer's change.
TEST_F(AccountsTest, ARebuildWaitsForTheWriterThatHoldsTheLock)
{
    PKIVOUSER u = nullptr;
    ASSERT_EQ(KIVOUserGet("alice", &u), 0);  // a current cache
    KIVOUserFree(u);
    constexpr unsigned kWriterLocks = KVLIB_LOCK_PW | KVLIB_LOCK_GR | KVLIB_LOCK_SMB;
    int held[2], release[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        close(held[0]);
        close(release[1]);
        if (KVLIBCFileLock(kWriterLocks | KVLIB_LOCK_EX, 5) != 0)
            _exit(1);
        (void)!write(held[1], "h", 1);
        char c;
        (void)!read(release[0], &c, 1);
        _exit(KVLIBCFileUnlock(kWriterLocks) == 0 ? 0 : 1);
    }
    close(held[1]);
    close(release[0]);
    char c = 0;
    ASSERT_EQ(read(held[0], &c, 1), 1) << "the writer did not get the locks";
    close(held[0]);
    // passwd with another time on it: the cache no longer looks current.
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, SZF_PASSWD, times, 0), 0);
    const std::vector<ino_t> before = CacheInodes();

    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        close(release[1]);  // so that the parent's close alone ends the writer's wait
        char alice[] = "alice";
        char* names[] = {alice, nullptr};
        char* out = nullptr;
        size_t cb = 0;
        const bool ok = KIVOUserGetValidUserList(names, &out, &cb) == 0 && out && std::string(out) == "alice";
        free(out);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    bool readerDone = false;
    EXPECT_TRUE(WaitUntil([&] {
        readerDone = waitpid(reader, &status, WNOHANG) == reader;
        return readerDone || WaitsInALock(reader);
    }));
    EXPECT_FALSE(readerDone) << "the reader did not wait for the writer";
    EXPECT_EQ(CacheInodes(), before) << "a new set was put in place under the writer";

    close(release[1]);
    EXPECT_EQ(WaitExit(writer), 0);
    if (!readerDone && waitpid(reader, &status, 0) != reader)
        status = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader's list, once the writer was done";
}

TEST_F(AccountsTest, ReadersBesideThePrivilegeWriterSeeWholeChanges)
{
    const std::vector<std::string> lists[] = {{"KIVO.FTP", "KIVO.WebDav"},  // the fixture's
                                              {"KIVO.Rsync"},
                                              {"KIVO.FTP", "KIVO.KDK.SurveillanceDeck", "KIVO.WebDav"}};
    const std::string lines[] = {"ALICE:KIVO.FTP:KIVO.WebDav\n", "ALICE:KIVO.Rsync\n",
                                 "ALICE:KIVO.FTP:KIVO.KDK.SurveillanceDeck:KIVO.WebDav\n"};
    PKIVOUSER u = nullptr;
    ASSERT_EQ(KIVOUserGet("alice", &u), 0);  // a built cache to start from
    KIVOUserFree(u);

    int stop[2];
    ASSERT_EQ(pipe(stop), 0);
    std::vector<pid_t> readers;
    for (int r = 0; r < 2; ++r) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(stop[1]);
            int reads = 0, bad = 0;
            for (;;) {
                pollfd p{stop[0], POLLIN, 0};
                if (poll(&p, 1, 0) > 0)
                    break;
                PKVLIBSZLIST l = KIVOUserPrivilegeGet("alice");
                const std::vector<std::string> got = Items(l);
                KVLIBCSzListFree(l);
                bad += got != lists[0] && got != lists[1] && got != lists[2];
                const std::string file = ReadFile(SZF_APPPRIVILEGE);
                bad += file != lines[0] && file != lines[1] && file != lines[2];
                PKIVOUSER user = nullptr;
                bad += KIVOUserGet("bob", &user) != 0;
                KIVOUserFree(user);
                ++reads;
                usleep(10000);  // leaves the writer moments without readers
            }
            _exit(bad ? 1 : reads > 0 ? 0 : 2);
        }
        readers.push_back(pid);
    }
    close(stop[0]);
    int written = 0;
    for (int i = 0; i < 30; ++i) {
        const std::vector<std::string>& want = lists[1 + i % 2];
        PKVLIBSZLIST l = KVLIBCSzListAlloc(512);
        for (const std::string& s : want)
            KVLIBCSzListPush(&l, s.c_str());
        written += KVLIBUserPrivilegeSetOne("alice", l) == 0;
        KVLIBCSzListFree(l);
    }
    close(stop[1]);
    for (pid_t pid : readers)
        EXPECT_EQ(WaitExit(pid), 0) << "a reader saw half a change, failed, or never read";
    EXPECT_EQ(written, 30);
    PKVLIBSZLIST l = KIVOUserPrivilegeGet("alice");
    EXPECT_EQ(Items(l), lists[2]);
    KVLIBCSzListFree(l);
}

}  // namespace
}  // namespace kivo::test
