// Writers in several processes, a cut running beside them, and writers killed
// at random moments: the log must only ever show whole records, in order.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "log_test_util.h"

using namespace kivo::test;

namespace {

// Record seq of writer w: the fill's length and letter follow from seq, so a
// line mixing two records or cut short does not pass the check.
size_t FillLength(int seq) { return 1 + static_cast<size_t>(seq * 7 % 40); }
char FillLetter(int seq) { return static_cast<char>('a' + seq % 26); }

int WriteRecord(int writer, int seq)
{
    char id[32];
    snprintf(id, sizeof id, "w%d-%06d", writer, seq);
    const std::string fill(FillLength(seq), FillLetter(seq));
    const std::string len = std::to_string(fill.size());
    const std::string user = "w" + std::to_string(writer);
    return KIVOLogSet1User(KIVO_LOG_CLASS_SYSTEM, 1, kCopy, user.c_str(), id, fill.c_str(),
                           len.c_str(), "end");
}

struct Checked {
    size_t lines = 0;
    std::string bad;  // the first line that is not a whole record
    std::map<int, int> last;  // writer -> last seq seen
};

// Every line one whole record, each writer's records in the order written;
// with `contiguous`, none missing between its oldest and newest shown (the
// ring only ever drops the oldest records).
Checked CheckExport(const std::vector<std::string>& lines, bool contiguous)
{
    static const std::regex form(
        "1\tInfo\t\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\t([^\t]+)\tw(\\d)\t"
        "Copy of w(\\d)-(\\d{6}) to ([a-z]+) failed: (\\d+) end");
    Checked c;
    for (const auto& l : lines) {
        std::smatch m;
        const bool whole = std::regex_match(l, m, form) && m[1] == program_invocation_short_name &&
                           m[2] == m[3];
        const int w = whole ? std::stoi(m[3]) : -1, seq = whole ? std::stoi(m[4]) : -1;
        const std::string fill = whole ? m[5].str() : "";
        if (!whole || fill.size() != FillLength(seq) || std::stoul(m[6]) != fill.size() ||
            fill.find_first_not_of(FillLetter(seq)) != std::string::npos ||
            (c.last.count(w) && (contiguous ? seq != c.last[w] + 1 : seq <= c.last[w]))) {
            if (c.bad.empty())
                c.bad = l;
            continue;
        }
        c.last[w] = seq;
        ++c.lines;
    }
    return c;
}

bool HeaderValid(const std::string& path)
{
    const Header h = ReadHeader(path);
    const auto size = static_cast<int64_t>(ReadFile(path).size());
    return h.magic == "KIVO" && h.head >= 16 && h.head <= size && h.tail >= 16 && h.tail <= size;
}

int ExitCode(pid_t pid)
{
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

TEST_F(LogTest, TwoWritersAndACutKeepWholeRecords)
{
    WriteFile("/etc/kivolog.conf", "syslogfilesize_MAX=\"4096\"\n");
    constexpr int kRecords = 2000;
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        if (writers[w] == 0) {
            close(done[0]);
            int failed = 0;
            for (int seq = 0; seq < kRecords; ++seq) {
                // A write can lose every reopen to a cutter that replaces the
                // log without pause, as an export can: it says so, and the
                // writer tries again, or a gap would stand in its records.
                int r = WriteRecord(w + 1, seq);
                for (int retry = 0; r != 0 && KVLIBCErrGet() == ERR_LOCK_BUSY && retry < 100; ++retry)
                    r = WriteRecord(w + 1, seq);
                failed += r != 0;
            }
            _exit(failed ? 1 : 0);
        }
    }
    close(done[1]);
    const pid_t cutter = fork();
    if (cutter == 0) {
        std::mt19937 rng(7);
        int cuts = 0, failed = 0;
        // Until both writers are gone: the pipe's write ends close with them.
        // A cut can lose every lock try to the writers on a loaded machine,
        // as they can to it: it says so, and that is no fault.
        for (char c; ;) {
            if (KIVOLogChangeSize(1024 + static_cast<int>(rng() % 2500), KIVO_LOG_CLASS_SYSTEM) == 0)
                ++cuts;
            else
                failed += KVLIBCErrGet() != ERR_LOCK_BUSY;
            usleep(500);
            fd_set set;
            FD_ZERO(&set);
            FD_SET(done[0], &set);
            timeval none{0, 0};
            if (select(done[0] + 1, &set, nullptr, nullptr, &none) > 0 && read(done[0], &c, 1) <= 0)
                break;
        }
        _exit(failed ? 1 : (cuts > 0 ? 0 : 2));
    }
    close(done[0]);

    // Exports while they run: each sees whole records only.
    size_t exports = 0, worst = 0;
    std::string bad;
    int writeFailures = 0;
    for (int alive = 2; alive > 0;) {
        for (pid_t& w : writers) {
            int st = 0;
            if (w > 0 && waitpid(w, &st, WNOHANG) == w) {
                writeFailures += !(WIFEXITED(st) && WEXITSTATUS(st) == 0);
                w = -1;
                --alive;
            }
        }
        if (!FileExists(kSysLog)) {
            usleep(2000);
            continue;
        }
        int r = -1;
        const std::vector<std::string> lines = ExportLines(kSysLog, "enu", &r);
        const int code = KVLIBCErrGet();
        const Checked c = CheckExport(lines, true);
        ++exports;
        // An export can lose every reopen to a cutter that replaces the log
        // without pause on a loaded machine: it says so, and that is no fault.
        if (r != 0 && code != ERR_LOCK_BUSY && bad.empty())
            bad = "export failed: error " + std::to_string(code) + " at " + KVLIBCErrGetFile() + ":" +
                  std::to_string(KVLIBCErrGetLine());
        if (!c.bad.empty() && bad.empty())
            bad = c.bad;
        worst = std::max(worst, c.lines);
        usleep(2000);
    }
    EXPECT_EQ(writeFailures, 0);
    EXPECT_EQ(ExitCode(cutter), 0);
    EXPECT_TRUE(bad.empty()) << bad;
    int r = -1;
    const Checked c = CheckExport(ExportLines(kSysLog, "enu", &r), true);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(c.bad.empty()) << c.bad;
    // The newest record of all is there.
    EXPECT_TRUE((c.last.count(1) && c.last.at(1) == kRecords - 1) ||
                (c.last.count(2) && c.last.at(2) == kRecords - 1));
    EXPECT_TRUE(HeaderValid(kSysLog));
    std::cout << "[ figures ] " << 2 * kRecords << " records by two writers, " << exports
              << " exports while they ran (up to " << worst << " lines), " << c.lines
              << " lines at the end\n";
}

TEST_F(LogTest, WriterKilledAtAnyMomentLeavesWholeRecords)
{
    WriteFile("/etc/kivolog.conf", "syslogfilesize_MAX=\"4096\"\n");
    constexpr int kRuns = 200;
    // How many records the writer has finished, shared with it: the kill may
    // come late on a loaded machine, and the next writer's numbers must still
    // follow on from the last record it may have written.
    auto* finished = static_cast<std::atomic<int>*>(
        mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(finished, MAP_FAILED);
    std::mt19937 rng(1234);
    int seq = 0, exported = 0, failedExports = 0, badRuns = 0, unfinished = 0;
    std::string firstBad;
    for (int run = 0; run < kRuns; ++run) {
        const int start = seq;
        finished->store(0);
        const pid_t pid = fork();
        if (pid == 0) {
            for (int s = start;; ++s) {
                WriteRecord(1, s);
                finished->store(s - start + 1);
            }
        }
        // The kill lands at a random moment of the records after the first:
        // a child slow to write its first record (a busy machine, qemu-user)
        // is waited for, so that every run kills a writer in the middle of
        // its work and there is a log to read.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (finished->load() == 0 && std::chrono::steady_clock::now() < deadline)
            usleep(100);
        unfinished += finished->load() == 0;
        usleep(200 + rng() % 4000);
        kill(pid, SIGKILL);
        int st = 0;
        waitpid(pid, &st, 0);
        // The record being written when the kill came may be whole: skip its number.
        seq = start + finished->load() + 1;
        int r = -1;
        const Checked c = CheckExport(ExportLines(kSysLog, "enu", &r), false);
        failedExports += r != 0;
        exported += static_cast<int>(c.lines);
        if (!c.bad.empty() || !HeaderValid(kSysLog)) {
            ++badRuns;
            if (firstBad.empty())
                firstBad = c.bad.empty() ? "header" : c.bad;
        }
    }
    munmap(finished, sizeof(std::atomic<int>));
    EXPECT_EQ(unfinished, 0) << "writers that wrote nothing in 30 s";
    EXPECT_EQ(failedExports, 0);
    EXPECT_EQ(badRuns, 0) << firstBad;
    EXPECT_GT(exported, 0);
    // And the log is still writable.
    ASSERT_EQ(WriteRecord(1, seq), 0);
    std::cout << "[ figures ] " << kRuns << " writers killed, " << kRuns - failedExports
              << " exports succeeded, " << exported << " whole lines in all, " << badRuns
              << " with a broken record\n";
}
