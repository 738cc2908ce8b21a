/*
 * Reports file changes to the index functions and checks what comes out: lines in a share's queue
 * file, a message on the daemon's socket, or a command line for the media indexer. The fixture
 * sets up four shares that differ in their index settings, and a fake indexer that records its
 * arguments. Index runs without the support switches and IndexOn with them. Each suite mounts
 * /volume1 once, and each test empties and refills it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "accounts_fixture.h"
#include "devroot.h"
#include "kivo_index.h"
#include "kivo_share.h"
#include "kvlib_error.h"
#include "storage_fixture.h"

namespace kivo::test {
namespace {

// The queue lies in the volume's @eaDir under the share's name, not in the share.
const char* kQueue = "/volume1/@eaDir/s/KIVO@file_index_queue";

std::string Section(const std::string& name, const std::string& path, const std::string& extra)
{
    return "[" + name + "]\n\tpath=" + path + "\n\tguest ok=no\n\twriteable=no\n" + extra;
}

class Index : public AccountsTest {
protected:
    static void SetUpTestSuite() { vol = new MountedPseudo("/volume1", "tmpfs"); }
    static void TearDownTestSuite() { delete vol; }
    void SetUp() override
    {
        AccountsTest::SetUp();
        // Checked here because a failed mount in SetUpTestSuite would otherwise let the tests work
        // on the plain folder.
        ASSERT_TRUE(vol->ok());
        // The # in "#recycle" is inside a word, so the shell does not read it as a comment. Of the
        // shares on /volume1 only s gets an index folder.
        kivo::test::Run("rm -rf /volume1/* /tmp/.db.kivoshare.*; mkdir -p /volume1/s/#recycle /volume1/photo /volume1/plain "
            "/volume1/@eaDir/s /volume12/a /volume12/@eaDir/a");
        // s and twelve have the file index, photo the media index and plain neither. /volume12
        // begins with "/volume1", which would expose a match by prefix.
        WriteFile(SZF_SHARE_CONF, "[global]\n\tworkgroup = W\n" + Section("s", "/volume1/s", "\tfileindex=yes\n") +
                                      Section("photo", "/volume1/photo", "\tmediaindex=yes\n") +
                                      Section("plain", "/volume1/plain", "") +
                                      Section("twelve", "/volume12/a", "\tfileindex=yes\n"));
        RemoveAll(kQueue);
        InstallFake(SZF_MEDIA_INDEXER, "echo \"$@\" >> /tmp/fake.kivoindex.args");
        RemoveAll("/tmp/fake.kivoindex.args");
    }
    static MountedPseudo* vol;
};
MountedPseudo* Index::vol;

// First, while this process has read no switch: without "supportfileindex"
// nothing is queued.
TEST_F(Index, NothingWithoutSupport)
{
    // A child runs the calls, so whatever they read of the switches does not stay in this process.
    // Its exit status folds three checks into one: 0 only if all hold.
    EXPECT_EQ(InChild([] {
                  KIVOIndexFindexAdd("/volume1/s/x", nullptr, 1);
                  return KVLIBCErrGet() == ERR_FINDEX_UNSUPPORTED && KIVOIndexFindexNotify("s", 0) == -1 &&
                                 KIVOIndexAdd("/volume1/photo/a.jpg", 1) == 0
                             ? 0
                             : 1;
              }),
              0);
    EXPECT_FALSE(FileExists(kQueue));
}

class IndexOn : public Index {
protected:
    static void SetUpTestSuite()
    {
        // A static function of the same name hides the base's, so the mount has to be asked for
        // explicitly.
        Index::SetUpTestSuite();
        WriteFile("/etc.defaults/kivoinfo.conf",
                  ReadFile("/etc.defaults/kivoinfo.conf") + "supportfileindex=\"yes\"\nsupportphoto=\"YES\"\n");
    }
};

TEST_F(IndexOn, QueueLinesForEachOperation)
{
    // Operation 4 takes the new path first and the old one second, giving "N:b:a". A move into
    // #recycle is queued as a delete of the old name, "D:a", and a move out of it as an add of the
    // new one, "A:a". The three calls with 7, 8 and 8 leave a single "R:" line between them.
    const struct {
        const char *path, *other;
        int op;
    } changes[] = {{"/volume1/s/a.txt", nullptr, 1}, {"/volume1/s/b", nullptr, 2},   {"/volume1/s/t", nullptr, 3},
                   {"/volume1/s/u", nullptr, 5},     {"/volume1/s/dir", nullptr, 6}, {"/volume1/s/x", nullptr, 7},
                   {"/volume1/s", nullptr, 8},       {"/volume1/s", nullptr, 8},     {"/volume1/s/b", "/volume1/s/a", 4},
                   {"/volume1/s/#recycle/a", "/volume1/s/a", 4}, {"/volume1/s/a", "/volume1/s/#recycle/a", 4}};
    for (const auto& c : changes)
        KIVOIndexFindexAdd(c.path, c.other, c.op);
    EXPECT_EQ(ReadFile(kQueue), "a:a.txt\nd:b\nA:t\nU:u\nD:dir\nR:\nN:b:a\nD:a\nA:a\n");
    // Relative paths below the working directory; only a leading "./" goes.
    ASSERT_EQ(chdir("/volume1/s"), 0);
    KIVOIndexFindexAdd("./rel", nullptr, 1);
    KIVOIndexFindexAdd(".hidden/x", nullptr, 1);
    // A working directory inside /volume1 would keep the mount busy at the end of the suite.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_NE(ReadFile(kQueue).find("a:rel\na:.hidden/x\n"), std::string::npos);
    char path[256];
    ASSERT_GT(KIVOShareFindexQueuePathGet("S", path, sizeof path), 0);
    EXPECT_STREQ(path, kQueue);
    ASSERT_GT(KIVOShareFindexDBPathGet("photo", path, sizeof path), 0);
    EXPECT_STREQ(path, "/volume1/@eaDir/photo/KIVO@.fileindexdb");
    EXPECT_EQ(KIVOShareFindexDBPathGet("photo", path, 0), -1);
}

TEST_F(IndexOn, PathsThatAreNotQueued)
{
    // A line break in a name would split one entry into two: "two\nR:" would add an "R:" line of
    // its own.
    const struct {
        const char* path;
        int code;
    } cases[] = {{"/volume1/", ERR_BAD_PARAMETERS},        {"/volume1", ERR_BAD_PARAMETERS},
                 {"/volume1/s/@eaDir/x", ERR_BAD_PARAMETERS}, {"/volume1/s/d/.DS_Store", ERR_BAD_PARAMETERS},
                 {"/volume1/s/KIVO@file_index_queue", ERR_BAD_PARAMETERS},
                 {"/volume1/s/#recycle/x", ERR_BAD_PARAMETERS}, {"/volume1/s/two\nR:", ERR_BAD_PARAMETERS},
                 {"/volume1/plain/x", ERR_FINDEX_NOT_ON},        {"/volumeUSB1/x/y", ERR_BAD_PARAMETERS}};
    for (const auto& c : cases) {
        KVLIBCErrSet(0, nullptr, 0);
        KIVOIndexFindexAdd(c.path, nullptr, 1);
        EXPECT_EQ(KVLIBCErrGet(), c.code) << c.path;
    }
    EXPECT_FALSE(FileExists(kQueue));
    // A share whose index folder is missing gets nothing, at once.
    RemoveAll("/volume1/@eaDir/s");
    const auto t0 = std::chrono::steady_clock::now();
    KIVOIndexFindexAdd("/volume1/s/x", nullptr, 1);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 8.0);
    // The path belongs to twelve although it begins with "/volume1", and the line goes to the
    // queue on its own volume.
    KIVOIndexFindexAdd("/volume12/a/f", nullptr, 1);
    EXPECT_EQ(ReadFile("/volume12/@eaDir/a/KIVO@file_index_queue"), "a:f\n");
    KIVOIndexFindexAdd("/volume1/s/a", nullptr, 4);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << "a rename needs the old path";
}

// Eight processes append at once: every line whole, none lost. A thousand
// lines each is ample: appends at a stale end without the lock lose lines in
// every run at that size.
TEST_F(IndexOn, ConcurrentAppends)
{
    constexpr int kProcs = 8, kLines = 1000;
    std::vector<pid_t> kids;
    for (int p = 0; p < kProcs; ++p) {
        pid_t pid = fork();
        if (pid == 0) {
            for (int i = 0; i < kLines; ++i)
                KIVOIndexFindexAdd(("/volume1/s/p" + std::to_string(p) + "-" + std::to_string(i)).c_str(), nullptr, 1);
            _exit(0);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids)
        waitpid(pid, nullptr, 0);
    const std::string text = ReadFile(kQueue);
    std::set<std::string> lines;
    size_t from = 0, count = 0;
    while (from < text.size()) {
        const size_t nl = text.find('\n', from);
        // The last line has to end in a newline too, or it was cut short.
        ASSERT_NE(nl, std::string::npos);
        lines.insert(text.substr(from, nl - from));
        from = nl + 1;
        ++count;
    }
    EXPECT_EQ(count, size_t(kProcs) * kLines);
    for (int p = 0; p < kProcs; ++p)
        for (int i = 0; i < kLines; i += 997)
            EXPECT_TRUE(lines.count("a:p" + std::to_string(p) + "-" + std::to_string(i))) << p << " " << i;
    EXPECT_EQ(lines.size(), size_t(kProcs) * kLines);
}

TEST_F(IndexOn, DaemonMessage)
{
    // bind fails if a socket file from an earlier run is still there.
    unlink(SZF_FINDEX_SOCKET);
    const int srv = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, SZF_FINDEX_SOCKET);
    ASSERT_EQ(bind(srv, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(srv, 4), 0);
    std::vector<std::string> got;
    std::atomic<int> answer{7};
    std::thread t([&] {
        // Takes exactly the two connections made below. The first is answered with 7 and the
        // second with -1.
        for (int i = 0; i < 2; ++i) {
            const int c = accept(srv, nullptr, nullptr);
            std::string msg(500, '\0');
            size_t n = 0;
            // A stream may deliver the message in pieces, so reading goes on until 500 bytes are
            // in or the sender closes.
            while (n < msg.size()) {
                const ssize_t r = read(c, msg.data() + n, msg.size() - n);
                if (r <= 0)
                    break;
                n += size_t(r);
            }
            got.push_back(msg.substr(0, n));
            const int32_t a = answer;
            write(c, &a, sizeof a);
            close(c);
            answer = -1;
        }
    });
    EXPECT_EQ(KIVOIndexFindexNotify("music", KIVO_FINDEX_PAUSE), 0);
    EXPECT_EQ(KIVOIndexFindexNotify("photo", KIVO_FINDEX_RESUME), -1) << "a negative answer";
    // got may be read only after the join, since the thread fills it.
    t.join();
    close(srv);
    ASSERT_EQ(got.size(), 2u);
    // The message has a fixed size: 4 bytes for the operation, then the name padded with zero
    // bytes, 4 + 6 + 490 = 500 for "music".
    int32_t op;
    memcpy(&op, got[0].data(), 4);
    EXPECT_EQ(op, 1);
    EXPECT_EQ(got[0].substr(4, 6), std::string("music\0", 6));
    EXPECT_EQ(got[0].substr(10), std::string(490, '\0'));
    unlink(SZF_FINDEX_SOCKET);
    EXPECT_EQ(KIVOIndexFindexNotify("music", 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
}

TEST_F(IndexOn, MediaIndexerOptions)
{
    // A result above 0 goes with a recorded run of the indexer, and 0 with none, so the two
    // refused paths leave no line.
    EXPECT_GT(KIVOIndexAdd("/volume1/photo/a.jpg", 2), 0);
    EXPECT_EQ(KIVOIndexAdd("/volume1/plain/a.jpg", 2), 0) << "not a media share";
    EXPECT_GT(KIVOIndexAdd("/volume1/photo", 8), 0);
    EXPECT_EQ(KIVOIndexAdd("-R", 9), 0) << "the indexer would read it as an option";
    EXPECT_EQ(ReadFakeArgs("kivoindex"), (std::vector<std::string>{"-D /volume1/photo/a.jpg", "-O /volume1/photo"}));
    RemoveAll("/tmp/fake.kivoindex.args");
    KIVOEAIndexNotify("/volume1/photo/a.jpg", nullptr, 2);
    KIVOEAIndexNotify("/volume1/photo/b.jpg", "/volume1/photo/a.jpg", 4);
    // These runs may still be going when the calls return, so the test waits for two lines and
    // sorts them, as either can finish first.
    auto args = WaitFakeArgs("kivoindex", 2);
    std::sort(args.begin(), args.end());
    EXPECT_EQ(args, (std::vector<std::string>{"-N /volume1/photo/b.jpg /volume1/photo/a.jpg", "-d /volume1/photo/a.jpg"}));
    EXPECT_EQ(KIVOIndexIsMediaPath("/volume1/photo/x", nullptr), 1);
    EXPECT_EQ(KIVOIndexIsMediaPath("/volume1/s/x", nullptr), 0);
    EXPECT_EQ(KIVOIndexFindexIsSpaceEnough("/volume1/s"), 1);
}

}  // namespace
}  // namespace kivo::test

// The absolute form is whole or nothing: a path cut to the buffer would name
// another file.
TEST(IndexAbsPath, FormsThatDoNotFitAreRefused)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string whole = std::string(cwd) + "/dir/file";
    // Exactly the path and its ending zero byte. One byte less must give null, not a shortened
    // path.
    std::vector<char> buf(whole.size() + 1);
    EXPECT_STREQ(KIVOIndexAbsPathGet("./dir/file", buf.data(), static_cast<int>(buf.size())), whole.c_str());
    EXPECT_EQ(KIVOIndexAbsPathGet("./dir/file", buf.data(), static_cast<int>(buf.size() - 1)), nullptr);
    EXPECT_EQ(KIVOIndexAbsPathGet("/var/services/homes/nobody/x", buf.data(), 8), nullptr);
}
