// The SMB suite's NetBIOS lookup tool, run without a shell; its answers are
// read from its standard output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "internal.h"

extern char **environ;

namespace kivo::net {
namespace {
constexpr const char *kNmbLookup = "/usr/kivo/bin/nmblookup";
}

bool NmbLookupLineAddress(std::string_view line, std::string_view host, char *szAddr,
                          size_t cbAddr)
{
    std::string pattern(host);
    pattern += '<';
    if (line.find(pattern) == std::string_view::npos)
        return false;
    const size_t b = line.find_first_not_of(" \t");
    if (b == std::string_view::npos)
        return false;
    const size_t e = line.find_first_of(" \t\r\n", b);
    const std::string_view word = line.substr(b, e == std::string_view::npos ? e : e - b);
    if (word.empty() || word.size() >= cbAddr || word.find('\0') != std::string_view::npos)
        return false;
    std::memcpy(szAddr, word.data(), word.size());
    szAddr[word.size()] = '\0';
    return true;
}

bool NmbLookup(const char *szHost, const std::function<bool(const char *)> &onAddress)
{
    // The name is the tool's only argument: it must not read as an option.
    if (!szHost || !*szHost || szHost[0] == '-')
        return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    UniqueFd rd(fds[0]), wr(fds[1]);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, wr.get(), 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    char *const argv[] = {const_cast<char *>(kNmbLookup), const_cast<char *>(szHost), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, kNmbLookup, &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    wr.reset();
    if (rc != 0)
        return false;
    UniqueFile fp(fdopen(rd.release(), "r"));
    bool more = fp != nullptr;
    char line[512];
    while (more && std::fgets(line, sizeof line, fp.get())) {
        char addr[46];
        if (NmbLookupLineAddress(line, szHost, addr, sizeof addr))
            more = onAddress(addr);
    }
    // Stop listening; the tool may still be waiting for late answers.
    fp.reset();
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return true;
}

}  // namespace kivo::net
