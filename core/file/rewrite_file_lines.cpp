/*
 * Streams an existing file through the caller's filters into a FileRewrite and commits it when a
 * change was counted or how.always is set. The owner and mode are settled in st before Begin,
 * which takes them from there. Every return ahead of Commit leaves the new file to be dropped by
 * the destructor of `out`.
 */
#include "internal.h"

namespace kivo {

using core::file::NoThrow;
using core::file::OpenExisting;

int RewriteFileLines(const char* szPath, const LineRewrite& how)
{
    if (!szPath || !*szPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The filters are the caller's code: nothing they throw leaves here.
    try {
        return NoThrow([&] {
            UniqueFile in;
            struct stat st {};
            if (OpenExisting(szPath, in, st) != 0)
                return -1;
            if (how.ownership) {
                if (how.ownership->uid != kKeepId)
                    st.st_uid = how.ownership->uid;
                if (how.ownership->gid != kKeepId)
                    st.st_gid = how.ownership->gid;
                // Only the permission bits are swapped and the file type stays: 0100644 with mode
                // 0600 becomes 0100600.
                st.st_mode = (st.st_mode & ~07777) | (how.ownership->mode & 07777);
            }
            FileRewrite out;
            if (out.Begin(szPath, &st) != 0)
                return -1;
            int changes = 0;
            bool lastLineEnded = true;
            LineReader lines(in.get());
            std::string_view line;
            while (lines.Next(line)) {
                lastLineEnded = core::file::EndsWithNewline(line);
                const int r = how.onLine ? how.onLine(line, out) : 0;
                if (r < 0)
                    return -1;
                // A positive result counts as one change whatever its size, and the line is not
                // copied since the filter has written its own; the result of onEnd is added in
                // full.
                if (r > 0)
                    ++changes;
                else if (!out.Write(line))
                    return -1;
            }
            // The loop ends the same way on a failed read, and without this test a file cut short
            // there could replace the whole one.
            if (lines.Failed()) {
                lines.RecordFailure(ERR_READ_FAILED);
                return -1;
            }
            if (how.onEnd) {
                const int r = how.onEnd(out, lastLineEnded);
                if (r < 0)
                    return -1;
                changes += r;
            }
            if (changes == 0 && !how.always)
                return 0;  // the old file stays as it was; `out` drops its copy
            return out.Commit() == 0 ? changes : -1;
        });
    } catch (...) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
}

}  // namespace kivo
