// Safe replacement of a configuration file: the new contents go to a
// temporary "<path>.XXXXXX" in the same directory, which is flushed, fsynced,
// given the old file's owner, group and permission bits and renamed over the
// path. A reader (or a crash) sees the old file or the new one, whole, never
// a mix; on any failure the temporary file is removed and the old file is left
// as it was. Every writer of configuration files goes through this.
//
// A rewrite that would only write the file again as it stands leaves it
// alone: while the new bytes are those of the old file (with its owner,
// group and mode) nothing is created, and Commit then ends with nothing
// written, synced or renamed. The first byte that differs makes the
// temporary file, which starts with the old file's bytes up to there.
// C++ only; not part of the C interface.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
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

    // Starts replacing szPath. Temporary files of szPath's own pattern that
    // a killed writer left (owned by this user, older than a minute) are
    // removed first. With `like` (the old file's stat) the new file
    // gets its owner, group and mode & 07777; without it, `mode` and the
    // owner a newly created file gets. 0, or -1 with the error state set
    // (0x0D00 bad path, 0x0900 no temporary file).
    int Begin(const char* szPath, const struct stat* like, mode_t mode = 0644);

    // The stream of the new file, open for writing, between Begin and Commit.
    // It has no descriptor of its own (fileno gives -1).
    FILE* Stream() const { return fp_; }
    // The temporary file, once there is one (always after Sync).
    const std::string& TempPath() const { return temp_; }
    const std::string& Path() const { return path_; }

    // Writes bytes to the new file; false (0x0B00 recorded) on a short write.
    bool Write(std::string_view bytes);

    // Flush, fsync, owner and mode, close, rename over the path, fsync of the
    // folder; nothing of it when the new file would be the old one again
    // (Unchanged() tells). 0, or -1 with 0x0B00 (flush, sync, owner, mode,
    // close), 0x0900 (no temporary file) or 0x2800 (rename); the temporary
    // file is then gone and the old file unchanged.
    int Commit();
    bool Unchanged() const { return unchanged_; }
    // Flushes the stream; true when every byte written so far is the old
    // file's, and all of them: Commit would leave the old file as it is.
    bool Same();

    // Commit in two steps, for writers that replace several files together:
    // Sync makes the new file whole on disk (all but the rename; errno of a
    // failure in LastErrno()), always as a file of its own, Rename puts a
    // synced file in place.
    int Sync();
    // The first half of Sync, for writers that sync several files: the new
    // file is made whole (bytes, owner, mode) and its write to disk started
    // without waiting, so that the disk takes all their writes at once;
    // Sync then waits for it. 0, or -1 as Sync.
    int WriteBack();
    int Rename();
    int LastErrno() const { return errno_; }
    // After Sync: the path of the synced new file, which the caller now owns
    // (it is no longer removed here); "" when nothing is synced.
    std::string Release();

    // Drops the new file. Safe to call at any time.
    void Abandon();

private:
    static ssize_t StreamWrite(void* self, const char* p, size_t cb);
    bool Put(const char* p, size_t cb);
    bool SameAsOld(const char* p, size_t cb);
    // Makes the temporary file with the old bytes matched so far. false
    // (errno_ set) when it cannot be made.
    bool Materialize();
    bool OldFileStays();
    void CloseOld();
    // Sync without the fsync and the close: false (error state set, file
    // abandoned) on a failure.
    bool Prepare();

    FILE* fp_ = nullptr;
    std::unique_ptr<char[]> buf_;  // the stream's buffer: a whole file in few writes
    std::unique_ptr<char[]> cmp_;  // the old file's bytes, read to compare
    std::string path_;
    std::string temp_;
    int fd_ = -1;     // the temporary file
    int oldFd_ = -1;  // the old file, while the new bytes are its own
    struct stat old_ {};
    off_t matched_ = 0;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    mode_t mode_ = 0644;
    bool chown_ = false;
    bool synced_ = false;
    bool prepared_ = false;  // owner and mode set, write-back started
    bool unchanged_ = false;
    bool noTemp_ = false;  // making the temporary file failed
    int errno_ = 0;
};

// The folder that holds path: "." for a bare name, "/" for a name in the root.
std::string FolderOf(std::string_view path);

// fsync of a file or folder named by szPath, never through a link: 0, or -1
// with errno set. What a rename or a copy made lasts only once its folder
// and its bytes are on disk.
int SyncPath(const char* szPath);

// True when szPath (links followed) is a regular file holding exactly these
// bytes, or exactly the bytes of szOther: a writer that would put the same
// bytes there again can leave the file alone. False also when either cannot
// be read.
bool FileHolds(const char* szPath, std::string_view bytes);
bool SameFileBytes(const char* szPath, const char* szOther);

// Replaces szPath by `content` through FileRewrite, keeping the owner, group
// and mode of the file it replaces (or `mode` for a new file). 0, or -1 with the error state set (also 0x2700 when the
// existing path cannot be stat'ed, 0x0900 when it is a directory).
int ReplaceFileContents(const char* szPath, std::string_view content, mode_t mode = 0644);

// Owner, group and permission bits a rewritten file must carry, where a
// writer sets them (a secrets file) instead of keeping the old file's.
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

// Rewrites szPath line by line: every line of the old file passes the filter
// into the new one, which replaces the old file only when the filter changed
// something, so a second run of the same change leaves the file, its inode
// and its times alone. Returns the number of changes (0: nothing changed and the
// file was not touched), or -1 with the error state set: 0x0900 the file
// cannot be opened (also when it does not exist) or is a directory, 0x0A00 a
// read error, 0x0B00 / 0x2800 from the write-through, 0x0200 no memory; the
// error state the filter set when it gave up.
int RewriteFileLines(const char* szPath, const LineRewrite& how);

}  // namespace kivo
