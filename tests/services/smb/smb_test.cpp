/*
 * Checks the Samba switch read from /etc/kivoinfo.conf and the removal of cached domain share
 * lists. The first test also forks a child that holds the settings lock, and uses a pipe so the
 * parent reads the switch once the child has gone for the lock.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devroot.h"
#include "kivo_smb.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"

namespace kivo::test {
namespace {

TEST(Smb, RunSambaSwitch)
{
    for (auto [content, want] : {std::pair{"runsamba=\"yes\"\n", 1}, std::pair{"runsamba=\"YES\"\n", 1},
                                 std::pair{"runsamba=\"no\"\n", 0}, std::pair{"other=\"yes\"\n", 0}}) {
        WriteFile("/etc/kivoinfo.conf", content);
        EXPECT_EQ(KIVOWinIsRunSamba(), want) << content;
    }
    // A writer holding the settings lock: no answer within the wait is "off".
    WriteFile("/etc/kivoinfo.conf", "runsamba=\"yes\"\n");
    // Comes before the fork because the child opens the lock file without O_CREAT.
    ASSERT_EQ(KVLIBCFileLockCheckDir(), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        int fd = open("/tmp/lock/lock_kivoinfo", O_RDWR);
        flock(fd, LOCK_EX);
        (void)!write(ready[1], "x", 1);
        // Outlasts the wait expected of the reader; the parent kills the child as soon as it has
        // its answer.
        sleep(12);
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(KIVOWinIsRunSamba(), 0);
    // The child's death closes its descriptor and so drops the flock. waitpid makes sure that has
    // happened before the switch is read again.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(KIVOWinIsRunSamba(), 1);
}

TEST(Smb, DomainShareCacheRemove)
{
    RemoveAll(SZF_WEBFM_DIR);
    // A missing folder is an error, not an empty cache.
    EXPECT_EQ(KIVOWinDomainShareCacheRemove(), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
    WriteFile(SZF_WEBFM_DIR "/alice.webfm.domain.validshare", "s1\n");
    WriteFile(SZF_WEBFM_DIR "/webfm.domain.validshare.bob", "s2\n");
    WriteFile(SZF_WEBFM_DIR "/alice.webfm.local.validshare", "s3\n");
    EXPECT_EQ(KIVOWinDomainShareCacheRemove(), 0);
    EXPECT_FALSE(FileExists(SZF_WEBFM_DIR "/alice.webfm.domain.validshare"));
    EXPECT_FALSE(FileExists(SZF_WEBFM_DIR "/webfm.domain.validshare.bob"));
    EXPECT_TRUE(FileExists(SZF_WEBFM_DIR "/alice.webfm.local.validshare"));
}

}  // namespace
}  // namespace kivo::test
