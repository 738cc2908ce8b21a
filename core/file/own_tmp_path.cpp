#include "kivo_cxx/own_tmp_path.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <unistd.h>

namespace kivo {

bool OwnTmpObject(const struct stat& st, mode_t kind)
{
    if ((st.st_mode & S_IFMT) != kind)
        return false;
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return false;
    if (kind != S_IFDIR && st.st_nlink != 1)
        return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int LookAtTmpName(int dirFd, const char* name, struct stat* st)
{
    // A replaced file keeps no link for long: the next look sees the new one.
    // Against renames one after another a slow look can meet an old file
    // every time, so the looks go on for a while, not for a count.
    constexpr int kLooksBetweenClocks = 64;
    constexpr long long kLookNs = 200LL * 1000 * 1000;
    long long until = 0;
    for (int look = 1;; ++look) {
        if (::fstatat(dirFd, name, st, AT_SYMLINK_NOFOLLOW) != 0)
            return -1;
        if (S_ISDIR(st->st_mode) || st->st_nlink != 0)
            return 0;
        if (look % kLooksBetweenClocks == 0) {
            struct timespec now;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
            if (until == 0)
                until = ns + kLookNs;
            else if (ns >= until)
                return 0;
        }
    }
}

bool PutAside(int dirFd, const char* name)
{
    struct stat st;
    if (LookAtTmpName(dirFd, name, &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
    // A name no one holds yet: RENAME_NOREPLACE never lands on a planted one.
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned int r = 0;
        if (::getrandom(&r, sizeof r, 0) != sizeof r)
            r = static_cast<unsigned int>(::getpid()) * 2654435761u + static_cast<unsigned int>(attempt);
        char aside[64];
        std::snprintf(aside, sizeof aside, ".aside.%06x", r & 0xFFFFFFu);
        const std::string to = std::string(name) + aside;
        if (::renameat2(dirFd, name, dirFd, to.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == ENOENT)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool ClaimTmpPath(const char* path, mode_t kind, struct stat* pSt)
{
    struct stat st;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (LookAtTmpName(AT_FDCWD, path, &st) != 0) {
            if (errno != ENOENT)
                return false;
            st = {};
        } else if (!OwnTmpObject(st, kind)) {
            if (!PutAside(AT_FDCWD, path))
                return false;
            continue;  // looked at again: a racing plant goes the same way
        }
        if (pSt)
            *pSt = st;
        return true;
    }
    return false;
}

bool RenameOverTmpPath(const char* from, const char* to)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (::rename(from, to) == 0)
            return true;
        const int e = errno;
        if ((e != EISDIR && e != ENOTEMPTY && e != EEXIST) || !PutAside(AT_FDCWD, to)) {
            errno = e;
            return false;
        }
    }
    errno = EISDIR;
    return false;
}

}  // namespace kivo
