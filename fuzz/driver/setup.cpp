/*
 * Puts files, folders and memory mounts in place for the targets and reads results back. Errors in
 * the steps that change the file system all run into SetupFailed, which prints the reason and
 * aborts, so callers check nothing. Read is the exception: it answers with an empty string. Write
 * makes missing parent folders through MakeDirs, and MountMemory uses MakeDirs for its mount
 * point.
 */
#include "setup.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <filesystem>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzz {

void SetupFailed(const std::string& what)
{
    std::fprintf(stderr, "fuzz target set-up failed: %s\n", what.c_str());
    std::abort();
}

void Need(bool ok, const std::string& what)
{
    if (!ok)
        SetupFailed(what);
}

void MakeDirs(const std::string& dir)
{
    // Starting at 1 skips the leading slash: "/a/b" makes "/a" at 2 and "/a/b" at 4, the end of
    // the string.
    for (size_t at = 1; at <= dir.size(); ++at) {
        if (at < dir.size() && dir[at] != '/')
            continue;
        const std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            SetupFailed("mkdir " + part + ": " + std::strerror(errno));
    }
    // EEXIST is also what mkdir gives when a plain file has the name, so the final path is checked
    // to be a folder.
    struct stat st;
    Need(::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode), dir + " is no folder");
}

void Write(const std::string& path, std::string_view bytes, mode_t mode)
{
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags, mode);
    // Only a missing parent earns a second try. A slash at position 0 means the parent is the
    // root, which needs no making.
    if (const size_t slash = path.rfind('/'); fd < 0 && errno == ENOENT && slash && slash != std::string::npos) {
        MakeDirs(path.substr(0, slash));
        fd = ::open(path.c_str(), flags, mode);
    }
    if (fd < 0)
        SetupFailed("open " + path + ": " + std::strerror(errno));
    // The mode given to open is cut by the umask and ignored for an existing file, so it is set
    // again here.
    int err = ::fchmod(fd, mode) == 0 ? 0 : errno;
    for (size_t done = 0; !err && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            err = n == 0 ? EIO : errno;
    }
    // A close error counts only when nothing failed earlier, so the first cause is the one
    // reported.
    if (::close(fd) != 0 && !err)
        err = errno;
    if (err)
        SetupFailed("write " + path + ": " + std::strerror(err));
}

void Remove(const std::string& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        SetupFailed("unlink " + path + ": " + std::strerror(errno));
}

void RemoveStartingWith(const std::string& dir, const std::string& prefix)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (!it->path().filename().string().starts_with(prefix))
            continue;
        // A separate code, so that a removal's result does not overwrite ec, which steers the loop
        // and is checked after it.
        std::error_code rm;
        std::filesystem::remove_all(it->path(), rm);
        Need(!rm, "remove " + it->path().string() + ": " + rm.message());
    }
    Need(!ec, "list " + dir + ": " + ec.message());
}

void MountMemory(const std::string& dir)
{
    static std::set<std::string> mounted;
    // Later calls for the same spelling of dir return here, so files written to the mount stay
    // from one input to the next.
    if (!mounted.insert(dir).second)
        return;
    // Mounts of this process's own, gone with it: the runs of itself that a
    // fuzzer makes share the device root and would pile them up.
    static const bool own = ::unshare(CLONE_NEWNS) == 0;
    Need(own, std::string("a mount namespace of its own: ") + std::strerror(errno));
    MakeDirs(dir);
    // The new mount hides whatever dir held before, so files must be written after this call.
    if (::mount("fuzz", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64m,mode=0755") != 0)
        SetupFailed("tmpfs over " + dir + ": " + std::strerror(errno));
}

std::string Read(const std::string& path)
{
    std::string s;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Callers cannot tell a missing file from an empty one.
    if (fd < 0)
        return s;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        s.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return s;
}

std::vector<std::string> SortedLines(const std::string& path, std::string_view skip)
{
    const std::string text = Read(path);
    std::vector<std::string> lines;
    for (size_t i = 0; i < text.size();) {
        const size_t nl = text.find('\n', i);
        // For a last line without a newline nl is npos, and substr clamps the huge count to the
        // rest of the text.
        std::string line = text.substr(i, nl - i);
        i = nl == std::string::npos ? text.size() : nl + 1;
        // An empty skip is a prefix of every line and would drop them all.
        if (!line.starts_with(skip))
            lines.push_back(std::move(line));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace fuzz
