/*
 * Gives the tests whole-file reads and writes, shell scripts put in place of outside programs,
 * commands and functions run in child processes, and the captured syslog. A fake's records come
 * back from /tmp/fake.NAME.args. What arrives in its own time, a detached fake's record or the
 * marker SyslogLines sends through the log, is polled for with WaitUntil. Commands go through Run,
 * which turns a wait status into an exit status or -1.
 */
#include "devroot.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "syslog_capture.h"

namespace fs = std::filesystem;

namespace kivo::test {

void WriteFile(const std::string& path, std::string_view content, mode_t mode)
{
    fs::path p(path);
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    {
        // The inner block closes and so flushes the stream before the mode is set. chmod is needed
        // because open leaves an existing file's mode alone and cuts a new one's by the umask.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    ::chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as empty text; FileExists tells the two apart.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

struct stat Lstat(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

void RemoveAll(const std::string& path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

void InstallFake(const std::string& path, std::string_view shellBody)
{
    std::string script = "#!/bin/sh\n";
    script += shellBody;
    script += "\n";
    // Many tools are links to one program (pvs, vgs and lvm): replace the
    // link, never what it points to.
    ::unlink(path.c_str());
    WriteFile(path, script, 0755);
}

std::vector<std::string> ReadFakeArgs(const std::string& name)
{
    std::vector<std::string> lines;
    std::ifstream in("/tmp/fake." + name + ".args");
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

std::vector<std::string> WaitFakeArgs(const std::string& name, size_t lines)
{
    const std::string path = "/tmp/fake." + name + ".args";
    std::string text;
    WaitUntil([&] {
        text = FileExists(path) ? ReadFile(path) : "";
        // Counts line ends, so a record still being written is not taken for a whole one.
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines;
    });
    std::vector<std::string> whole;
    // Text after the last line end is left out: "a\nb" gives only "a".
    for (size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        whole.push_back(text.substr(from, end - from));
    return whole;
}

std::vector<std::string> SyslogLines()
{
    // Lines of this process reach the capture thread a little later: a marker
    // sent now arrives after every line sent before it, so wait for it.
    static std::atomic<unsigned> seq{0};
    // The number makes each marker new, so one left by an earlier call cannot end this wait.
    const std::string marker = "kivo-test-syslog-mark-" + std::to_string(seq++);
    syslog(LOG_ERR, "%s", marker.c_str());
    std::vector<std::string> lines;
    WaitUntil([&] {
        lines = SyslogCapture::Instance().Lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(marker) != std::string::npos; });
    });
    std::erase_if(lines, [](const std::string& l) { return l.find("kivo-test-syslog-mark-") != std::string::npos; });
    return lines;
}

void ClearSyslog()
{
    SyslogCapture::Instance().Clear();
}

bool SyslogContains(std::string_view text)
{
    // The marker orders only this process's lines; another process's may come later, hence the
    // repeated looks, 10 ms apart.
    for (int i = 0; i < 50; ++i) {
        for (const auto& l : SyslogLines())
            if (l.find(text) != std::string::npos)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds within)
{
    const auto deadline = std::chrono::steady_clock::now() + within;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        // Asked before the clock is read, so done runs at least once, even with a zero wait.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

int InChild(const std::function<int()>& fn)
{
    const pid_t pid = ::fork();
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or print twice. Only the low 8 bits of fn's result come back.
    if (pid == 0)
        ::_exit(fn());
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

int Run(const std::string& cmd, std::string* out)
{
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    std::string text;
    char buf[4096];
    size_t n;
    // Read to the end even without out: closing the pipe early could kill the command with
    // SIGPIPE.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    int st = ::pclose(p);
    if (out)
        *out = text;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool SpawnReportsExecFailure()
{
    static const bool reports = [] {
        pid_t pid = -1;
        char prog[] = "/nonexistent/kivo-spawn-probe";
        char* const argv[] = {prog, nullptr};
        const int rc = ::posix_spawn(&pid, prog, nullptr, nullptr, argv, environ);
        // A start was reported, so there is a child to reap.
        if (rc == 0)
            ::waitpid(pid, nullptr, 0);
        return rc != 0;
    }();
    return reports;
}

bool LinkedStatically()
{
    // AT_BASE holds the dynamic loader's address, 0 when the program has none.
    return ::getauxval(AT_BASE) == 0;
}

std::string BuildDir() { return "/.devsim/build"; }
std::string SourceDir() { return "/.devsim/src"; }

void MustRun(const std::string& cmd)
{
    std::string out;
    const int rc = Run(cmd + " 2>&1", &out);
    // A failed ASSERT returns from this function only; the caller goes on.
    ASSERT_EQ(rc, 0) << cmd << "\n" << out;
}

std::string RunText(const std::string& cmd)
{
    std::string out;
    Run(cmd + " 2>/dev/null", &out);
    // For " ab \n", b is 1 and e is 2, which gives "ab".
    const size_t b = out.find_first_not_of(" \n"), e = out.find_last_not_of(" \n");
    return b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
}

}  // namespace kivo::test
