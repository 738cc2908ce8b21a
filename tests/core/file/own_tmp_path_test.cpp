// Root's fixed names under /tmp are replaced by renames while other processes
// look at them: a look that meets the old file as the rename lets it go must
// not take root's own cache for another user's plant and remove the new one.
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file_test_util.h"
#include "kivo_cxx/own_tmp_path.h"

using namespace kivo::test;

namespace {

constexpr const char* kName = "/tmp/own-tmp/.db.live";

TEST(OwnTmpPath, ANameReplacedWhileLookedAtStaysRootsOwn)
{
    RemoveAll("/tmp/own-tmp");
    ASSERT_EQ(mkdir("/tmp/own-tmp", 0755), 0);
    WriteFile(kName, "first\n");
    ASSERT_EQ(chmod(kName, 0600), 0);
    // A rebuilder that puts a new file in place again and again, as two
    // processes rebuilding one missing cache do.
    const pid_t renamer = fork();
    ASSERT_GE(renamer, 0);
    if (renamer == 0) {
        const std::string tmp = std::string(kName) + ".new";
        for (;;) {
            const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || close(fd) != 0 || rename(tmp.c_str(), kName) != 0)
                _exit(1);
        }
    }
    int foundEmpty = 0, refused = 0;
    for (int i = 0; i < 200000; ++i) {
        struct stat st;
        if (!kivo::ClaimTmpPath(kName, S_IFREG, &st))
            ++refused;
        else if (st.st_mode == 0)
            ++foundEmpty;  // what was there went, taken for a plant
    }
    kill(renamer, SIGKILL);
    int status = 0;
    waitpid(renamer, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the renamer stopped on its own: " << status;
    EXPECT_EQ(foundEmpty, 0) << "root's own file was removed as another user's";
    EXPECT_EQ(refused, 0);
    RemoveAll("/tmp/own-tmp");
}

}  // namespace
