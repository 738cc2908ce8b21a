/*
 * Streams a file line by line through the caller's callbacks into a FileRewrite, which takes the
 * old file's place only at the final Commit. RewriteFileLines checks the path and turns exceptions
 * into -1 with an error code, while Rewrite does the reading and counts the changes. The result is
 * that count, or -1; any failure before the Commit leaves the old file in place.
 */
#include "steps/common/rewrite_file_lines.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

namespace kivo::updt {

namespace {

int Rewrite(const char* szPath, const LineRewrite& how)
{
    UniqueFile in(fopen(szPath, "re"));
    if (!in) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    struct stat st {};
    if (fstat(fileno(in.get()), &st) != 0) {
        KVLIBC_ERR_SET(ERR_STAT_FAILED);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    if (how.ownership) {
        if (how.ownership->uid != kKeepId)
            st.st_uid = how.ownership->uid;
        if (how.ownership->gid != kKeepId)
            st.st_gid = how.ownership->gid;
        // Just the permission bits are swapped, the file type stays: 0100644 with mode 0600 gives
        // 0100600.
        st.st_mode = (st.st_mode & ~07777) | (how.ownership->mode & 07777);
    }

    FileRewrite out;
    if (out.Begin(szPath, &st) != 0)
        return -1;

    int changes = 0;
    bool lastLineEnded = true;
    CPtr<char> buf;
    size_t cap = 0;
    for (;;) {
        // getline may move or grow the buffer, so ownership is given up for the call and taken
        // back right after, even when it fails. Otherwise a moved buffer would be freed twice.
        char* raw = buf.release();
        errno = 0;
        ssize_t len = getline(&raw, &cap, in.get());
        buf.reset(raw);
        if (len < 0)
            break;
        std::string_view line(buf.get(), static_cast<size_t>(len));
        lastLineEnded = line.ends_with('\n');
        // A 0 from onLine copies the line unchanged. A positive result means the callback has
        // dealt with it, by writing a replacement or by writing nothing to drop it, and counts as
        // one change.
        int r = how.onLine ? how.onLine(line, out) : 0;
        if (r < 0)
            return -1;
        if (r == 0) {
            if (!out.Write(line))
                return -1;
        } else {
            ++changes;
        }
    }
    // getline returns -1 at the end of the file and on an error alike; without this test a partly
    // read file could be committed as the whole.
    if (ferror(in.get())) {
        KVLIBC_ERR_SET(errno == ENOMEM ? ERR_OUT_OF_MEMORY : ERR_READ_FAILED);
        return -1;
    }
    if (how.onEnd) {
        int r = how.onEnd(out, lastLineEnded);
        if (r < 0)
            return -1;
        changes += r;
    }
    if (changes == 0 && !how.always)
        return 0;  // the old file stays as it was; `out` drops its copy
    return out.Commit() == 0 ? changes : -1;
}

}  // namespace

int RewriteFileLines(const char* szPath, const LineRewrite& how)
{
    if (!szPath || !*szPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    try {
        return Rewrite(szPath, how);
    } catch (const std::bad_alloc&) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    } catch (...) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
}

}  // namespace kivo::updt
