/*
 * Queues one change for the file index by appending a line such as "A:docs/a.txt" to the queue
 * file of the share. The path is made absolute, matched to its share and checked against the
 * share's file index flag; then a tag and the path below the share form the line. The queue is
 * opened for appending and locked around the write. Callers get no return value, so a refused
 * request shows only in the error state.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <syslog.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/line_reader.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_share.h"
#include "kvlib_error.h"

using namespace kivo::index;

namespace {

// A line ending in "R:" already waits in the file.
bool RebuildPending(const std::string &file)
{
    // A queue that cannot be opened, for example because it does not exist yet, counts as having
    // no rebuild waiting.
    kivo::UniqueFile fp(std::fopen(file.c_str(), "re"));
    if (!fp)
        return false;
    kivo::LineReader lines(fp.get());
    std::string_view line;
    while (lines.Next(line)) {
        // The line end has to go first, or the last two characters would not be the tag.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.size() >= 2 && strncasecmp(line.data() + line.size() - 2, "R:", 2) == 0)
            return true;
    }
    return false;
}

// Returns a descriptor for appending, or -1. It makes up to 16 attempts, sleeping a second after a
// denied open, while other errors such as a missing folder end it at once. O_NOFOLLOW makes a
// symbolic link in the queue's place one of those errors.
int OpenQueue(const std::string &file)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_SYNC | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = open(file.c_str(), O_WRONLY | O_APPEND | O_SYNC | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0777);
            if (fd < 0)
                KIVO_LOG(LOG_ERR, "Failed to open %s (%s).", file.c_str(), std::strerror(errno));
            // Another process created the file between the two opens, so the next round opens it
            // as an existing one, without sleeping.
            if (fd < 0 && errno == EEXIST)
                continue;
        }
        if (fd >= 0)
            return fd;
        // Waiting helps a busy or denied file, not a share without its index folder.
        if (errno != EACCES && errno != EEXIST)
            return -1;
        sleep(1);
    }
    return -1;
}

// The path below the share's folder, without the '/' after it.
std::string Relative(const std::string &path, const std::string &share)
{
    // The path must begin with the share's folder, since only its length is used.
    // "/volume1/docs/a/b" below "/volume1/docs" gives "a/b", and the folder itself gives an empty
    // string.
    std::string r = path.substr(share.size());
    if (!r.empty() && r[0] == '/')
        r.erase(0, 1);
    return r;
}

// The line of a rename from szOther to p: moved into the recycle bin it is
// a removal, out of it an addition. False (error state set) when it cannot
// be queued.
bool RenameLine(const std::string &p, const char *szOther, const char *szSharePath, bool inBin, std::string &line)
{
    // The path that leads the line and selects the share: the new one, unless the move goes into
    // the bin.
    std::string named = p;
    const std::string q = AbsPath(szOther);
    if (q.empty() || !FindexPathAllowed(q) || q.find_first_of("\r\n") != std::string::npos) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return false;
    }
    const bool oldInBin = InShareRecycle(q, szSharePath);
    // Bin contents are not queued, so a move within the bin changes nothing for the index.
    if (inBin && oldInBin) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return false;
    }
    if (inBin) {
        line = "D:";
        // The index knows the file by its old place, so that is the path to remove.
        named = q;
    } else if (oldInBin) {
        line = "A:";
    } else {
        line = "N:";
    }
    kivo::BlockOwner<KIVOSHARE, KIVOShareFree> s;
    if (KIVOShareGetByAttrStr(named.c_str(), KIVO_SHARE_ATTR_PATH, s.addr()) != 0)
        return false;
    line += Relative(named, s.get()->szPath);
    // A rename carries both paths, the new one first: "/volume1/docs/a.txt" renamed to "b.txt"
    // gives "N:b.txt:a.txt".
    if (line[0] == 'N')
        line += ":" + Relative(q, s.get()->szPath);
    line += "\n";
    return true;
}

}  // namespace

extern "C" void KIVOIndexFindexAdd(const char *szPath, const char *szOther, int op)
{
    if (!INDEXISupportFileIndex()) {
        KVLIBC_ERR_SET(ERR_FINDEX_UNSUPPORTED);
        return;
    }
    if (!szPath || (op == KIVO_FINDEX_RENAME && !szOther)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return;
    }
    // The strings below can throw on allocation failure, which must not leave a function with C
    // linkage; it becomes an error code instead.
    try {
        const std::string p = AbsPath(szPath);
        // The daemon reads the lines as they are: a line break in a name
        // would forge lines of its own, so such a path is not queued.
        if (p.empty() || !FindexPathAllowed(p) || p.find_first_of("\r\n") != std::string::npos) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return;
        }
        kivo::BlockOwner<KIVOSHARE, KIVOShareFree> share;
        if (KIVOShareGetByAttrStr(p.c_str(), KIVO_SHARE_ATTR_PATH, share.addr()) != 0)
            return;
        if (!(share.get()->statusFlags & KIVO_SHARE_STATUS_FILE_INDEX)) {
            KVLIBC_ERR_SET(ERR_FINDEX_NOT_ON);
            return;
        }
        const bool inBin = InShareRecycle(p, share.get()->szPath);
        std::string line;
        // Indexed by op, so the order of the tags must follow the operation numbers. The case of a
        // tag matters: "a:" and "A:" belong to different operations.
        static const char *const kTags[] = {"", "a:", "d:", "A:", "", "U:", "D:", "", "R:"};
        if (op == KIVO_FINDEX_RENAME) {
            if (!RenameLine(p, szOther, share.get()->szPath, inBin, line))
                return;
        } else if (op >= KIVO_FINDEX_ADD && op <= KIVO_FINDEX_REBUILD) {
            if (inBin) {
                KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
                return;
            }
            if (op == KIVO_FINDEX_NONE)
                return;
            line = kTags[op];
            // A rebuild concerns the whole share, so its line carries no path.
            if (op != KIVO_FINDEX_REBUILD)
                line += Relative(p, share.get()->szPath);
            line += "\n";
        } else {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return;
        }
        char queue[4096];
        if (KIVOShareFindexQueuePathGet(share.get()->szName, queue, sizeof queue) < 0)
            return;
        // One waiting rebuild is enough. Both the queue and its ".tmp" companion are searched, and
        // a match ends the call without an error.
        if (op == KIVO_FINDEX_REBUILD &&
            (RebuildPending(queue) || RebuildPending(std::string(queue) + ".tmp")))
            return;
        kivo::UniqueFd fd(OpenQueue(queue));
        if (!fd)
            return;
        // A failed lock is only logged, and the line is still written.
        if (flock(fd.get(), LOCK_EX) != 0)
            KIVO_LOG(LOG_ERR, "Failed to lock file. (%s)", std::strerror(errno));
        // The whole line goes out in one write, at the end of the file because of O_APPEND. A line
        // above 8192 bytes is dropped and logged.
        if (line.size() > 8192 || write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            KIVO_LOG(LOG_ERR, "Failed to write data. (%s)", std::strerror(errno));
        if (flock(fd.get(), LOCK_UN) != 0)
            KIVO_LOG(LOG_ERR, "Failed to unlock file. (%s)", std::strerror(errno));
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
    }
}
