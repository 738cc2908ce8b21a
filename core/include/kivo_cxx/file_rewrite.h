// Safe replacement of a configuration file: the new contents go to a
// temporary "<path>.XXXXXX" in the same directory, which is flushed, fsynced,
// given the old file's owner, group and permission bits and renamed over the
// path. A reader (or a crash) sees the old file or the new one, whole, never
// a mix; on any failure the temporary file is removed and the old file is left
// as it was. Every writer of configuration files goes through this.
// C++ only; not part of the C interface.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace kivo {

class FileRewrite {
public:
    FileRewrite() = default;
    FileRewrite(const FileRewrite&) = delete;
    FileRewrite& operator=(const FileRewrite&) = delete;
    // Not committed: the temporary file is closed and removed.
    ~FileRewrite() { Abandon(); }

    // Starts replacing szPath. With `like` (the old file's stat) the new file
    // gets its owner, group and mode & 07777; without it, `mode` and the
    // owner a newly created file gets. 0, or -1 with the error state set
    // (0x0D00 bad path, 0x0900 no temporary file).
    int Begin(const char* szPath, const struct stat* like, mode_t mode = 0644);

    // The stream of the new file, open for writing, between Begin and Commit.
    FILE* Stream() const { return fp_; }
    const std::string& TempPath() const { return temp_; }

    // Writes bytes to the new file; false (0x0B00 recorded) on a short write.
    bool Write(std::string_view bytes);

    // Flush, fsync, owner and mode, close, rename over the path. 0, or -1 with
    // 0x0B00 (flush, sync, owner, mode, close) or 0x2800 (rename); the
    // temporary file is then gone and the old file unchanged.
    int Commit();

    // Commit in two steps, for writers that replace several files together:
    // Sync makes the new file whole on disk (all but the rename; errno of a
    // failure in LastErrno()), Rename puts a synced file in place.
    int Sync();
    int Rename();
    int LastErrno() const { return errno_; }

    // Drops the new file. Safe to call at any time.
    void Abandon();

private:
    FILE* fp_ = nullptr;
    std::unique_ptr<char[]> buf_;  // the stream's buffer: a whole file in few writes
    std::string path_;
    std::string temp_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    mode_t mode_ = 0644;
    bool chown_ = false;
    bool synced_ = false;
    int errno_ = 0;
};

// Replaces szPath by `content` through FileRewrite, keeping the owner, group
// and mode of the file it replaces (or `mode` for a new file). 0, or -1 with the error state set (also 0x2700 when the
// existing path cannot be stat'ed, 0x0900 when it is a directory).
int ReplaceFileContents(const char* szPath, std::string_view content, mode_t mode = 0644);

}  // namespace kivo
