/*
 * Implements the storage modules' small helpers for bounded copies, first-line reads, name checks
 * and folder checks. They share no state, and only OwnDir changes the file system.
 */
#include "internal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_cxx/raii.h"

namespace kivo::storage {

void CopyCut(char* dst, size_t cb, std::string_view src)
{
    if (!dst || cb == 0)
        return;
    // One byte is kept for the terminator: with cb 4, "abcdef" becomes "abc".
    const size_t n = src.size() < cb - 1 ? src.size() : cb - 1;
    if (n > 0)
        std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

bool ReadFirstLine(const char* path, size_t maxLen, std::string& out, int* pErrno)
{
    out.clear();
    UniqueFile f(std::fopen(path, "r"));
    if (!f) {
        if (pErrno)
            *pErrno = errno;
        return false;
    }
    int c = 0;
    // The size is tested first, so no character beyond maxLen is read.
    while (out.size() < maxLen && (c = std::fgetc(f.get())) != EOF && c != '\n')
        out.push_back(static_cast<char>(c));
    if (pErrno)
        *pErrno = 0;
    // A file that starts with a line break succeeds with an empty string. An empty file fails with
    // *pErrno 0, which tells it from a failed open.
    if (out.empty() && (c == EOF))
        return false;
    return true;
}

std::string_view BaseName(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsPlainDeviceName(std::string_view name)
{
    if (name.empty())
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '/' || c == '.' || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

bool OwnDir(const char* szDir, unsigned mode)
{
    struct stat st;
    if (::lstat(szDir, &st) != 0) {
        // EEXIST is accepted because another process may have made the folder after the first
        // lstat; the second lstat then judges whatever stands there.
        if (errno != ENOENT || (::mkdir(szDir, 0700) != 0 && errno != EEXIST) || ::lstat(szDir, &st) != 0)
            return false;
        // Made 0700 first so that nobody gets in before it is ours; the mode
        // then as asked, whatever the process's mask.
        if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && ::chmod(szDir, mode) == 0)
            st.st_mode = (st.st_mode & ~07777u) | mode;
    }
    // lstat does not follow links, so a symbolic link to a folder is refused here.
    if (!S_ISDIR(st.st_mode) || (st.st_uid != 0 && st.st_uid != ::geteuid()))
        return false;
    // Mode 0755 passes and 0775 fails, while 01777 passes because of the sticky bit.
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

}  // namespace kivo::storage
