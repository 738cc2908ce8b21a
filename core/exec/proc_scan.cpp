// The process list is read straight from /proc: no shell, no ps options that
// differ between systems, no temporary file.
#include "internal.h"

#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "kivo_cxx/raii.h"

namespace kivo::core::exec {
namespace {

// The kernel keeps at most this many bytes of a process name.
constexpr size_t kCommMax = 15;

std::string ReadSmall(const std::string& path, size_t max)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string out;
    if (!fd)
        return out;
    out.resize(max);
    size_t got = 0;
    while (got < max) {
        ssize_t n = ::read(fd.get(), out.data() + got, max - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    return out;
}

struct ProcFacts {
    std::string comm;
    char state = '?';
    std::string argv0;
    bool kernelThread = false;
};

bool ReadFacts(const std::string& dir, ProcFacts& f)
{
    // "pid (comm) S ...": the name may itself hold ") ", so take the last one.
    std::string stat = ReadSmall(dir + "/stat", 512);
    size_t open = stat.find('(');
    size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open ||
        close + 2 >= stat.size())
        return false;
    f.comm = stat.substr(open + 1, close - open - 1);
    f.state = stat[close + 2];
    std::string cmd = ReadSmall(dir + "/cmdline", 4096);
    f.kernelThread = cmd.empty();
    f.argv0 = cmd.substr(0, cmd.find('\0'));
    return true;
}

bool Matches(std::string_view name, const ProcFacts& f)
{
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        return f.kernelThread && f.comm == name.substr(1, name.size() - 2);
    if (f.comm == name)
        return true;
    // The kernel cut a long name short; the cut text is all there is to compare.
    if (name.size() > kCommMax && f.comm.size() == kCommMax && name.substr(0, kCommMax) == f.comm)
        return true;
    if (f.argv0.empty())
        return false;
    if (f.argv0 == name)
        return true;
    std::string_view base = f.argv0;
    if (size_t s = base.rfind('/'); s != std::string_view::npos)
        base.remove_prefix(s + 1);
    return base == name;
}

}  // namespace

bool FindProcesses(std::string_view name, std::vector<pid_t>& pids)
{
    kivo::UniqueDir dir(::opendir("/proc"));
    if (!dir)
        return false;
    while (struct dirent* e = ::readdir(dir.get())) {
        const char* n = e->d_name;
        if (!std::isdigit(static_cast<unsigned char>(*n)))
            continue;
        char* end = nullptr;
        long pid = std::strtol(n, &end, 10);
        if (*end != '\0' || pid <= 0)
            continue;
        ProcFacts f;
        // A process that ended while we looked is simply not listed.
        if (!ReadFacts(std::string("/proc/") + n, f))
            continue;
        if (f.state == 'Z' || f.state == 'X')
            continue;
        if (Matches(name, f))
            pids.push_back(static_cast<pid_t>(pid));
    }
    return true;
}

}  // namespace kivo::core::exec
