// How steps rewrite a configuration file line by line: every line of the old
// file passes a filter into a new file beside it (unique temporary name,
// flushed and synced), which is renamed over the old one only when the
// filter changed something. A step run a second time then leaves the file,
// its inode and its time stamps alone. C++ only.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <sys/types.h>

#include "kivo_cxx/file_rewrite.h"

namespace kivo::updt {

// Owner, group and permission bits the rewritten file must carry, where a
// step sets them (a secrets file) instead of keeping the old file's.
// kKeepId keeps the old file's owner or group.
inline constexpr unsigned int kKeepId = static_cast<unsigned int>(-1);
struct FileOwnership {
    mode_t mode;
    uid_t uid = kKeepId;
    gid_t gid = kKeepId;
};

struct LineRewrite {
    // Called for every line of the old file, its "\n" included (the last line
    // may lack it). Returns 0 to keep the line as it is; 1 when it wrote the
    // line's replacement to `out` (writing nothing drops the line); -1 to give
    // up, leaving the old file untouched.
    std::function<int(std::string_view line, FileRewrite& out)> onLine;
    // Optional: called after the last line, to append. `lastLineEnded` is false
    // when the old file's last line has no "\n". Returns the number of changes
    // it made (0 for none) or -1 to give up.
    std::function<int(FileRewrite& out, bool lastLineEnded)> onEnd;
    // Unset: the new file keeps the old file's owner, group and mode.
    std::optional<FileOwnership> ownership;
    // Rename even when nothing changed (to apply `ownership`, for one).
    bool always = false;
};

// Rewrites szPath. Returns the number of changes (0: nothing changed and the
// file was not touched), or -1 with the error state set: 0x0900 the file
// cannot be opened (also when it does not exist) or is a directory, 0x0A00 a
// read error, 0x0B00 / 0x2800 from the write-through, 0x0200 no memory; the
// error state the filter set when it gave up.
int RewriteFileLines(const char* szPath, const LineRewrite& how);

}  // namespace kivo::updt
