/*
 * Supplies the groundwork of the event log: finding a class's row, opening a log under its lock,
 * reading its ring of records, and caching and formatting event texts. A caller opens with
 * OpenLocked, checks the header's head and tail, and then lets WalkRing visit the records while
 * the lock is held. The size limit and the text cache are process-wide and have no lock of their
 * own.
 */
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

namespace kivo::core::log {

namespace {

// ClassOf picks the row by position, so class n must stand at index n - 1: class 4 is at index 3.
// A new row also needs the bound of 8 raised there and in the loop of KIVOLogConfCreate.
const ClassInfo kClasses[] = {
    {1, "syslogfile", "/var/log/kivosys.log", "syslogfilesize_MAX", "System"},
    {2, "manlogfile", "/var/log/kivoman1.log", "manlogfilesize_MAX", "System"},
    {3, "connlogfile", "/var/log/kivoconn.log", "connlogfilesize_MAX", "Connection"},
    {4, nullptr, nullptr, nullptr, "CurrentConnection"},
    {5, "bkplogfile", "/var/log/kivobackup.log", "bkplogfilesize_MAX", "Backup"},
    {6, "copylogfile", "/var/log/kivocopy.log", "copylogfilesize_MAX", "UsbCopy"},
    {7, "netbkplogfile", "/var/log/kivonetbkp.log", "netbkplogfilesize_MAX", "NetworkBackup"},
    {8, "surlogfile", "/var/log/kivosur.log", "surlogfilesize_MAX", nullptr},
};

// The device's writers try ten times a second apart; a refused lock is
// tried again much sooner within the same time, so that two busy writers do
// not wait a whole second for each other.
bool LockWithin(int fd, std::chrono::milliseconds budget)
{
    const auto deadline = std::chrono::steady_clock::now() + budget;
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        // Tried before the deadline is looked at, so even a zero budget gets one attempt.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        // The pause doubles from 200 microseconds to 12.8 milliseconds and then stays at 20, so
        // the wait can overrun the budget by about one pause.
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

// Compares device and inode, since a replaced file keeps its name but not its inode. A path that
// has gone counts as different, which sends OpenLocked round again.
bool SameFile(int fd, const char* path)
{
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::stat(path, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace

const ClassInfo* ClassOf(int logClass)
{
    return logClass >= 1 && logClass <= 8 ? &kClasses[logClass - 1] : nullptr;
}

const ClassInfo* FileClassOf(int logClass)
{
    const ClassInfo* c = ClassOf(logClass);
    if (!c || !c->pathKey) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    return c;
}

int& Limit()
{
    static int limit = KIVO_LOG_SIZE_DEFAULT;
    return limit;
}

// Seeks on each call, so callers need not care where the last read or write left the descriptor. A
// short read counts as failure.
bool ReadAt(int fd, int64_t off, void* p, int cb)
{
    return ::lseek(fd, off, SEEK_SET) == off && KIVOLogReadByte(fd, p, cb) == cb;
}

bool WriteAt(int fd, int64_t off, const void* p, int cb)
{
    return ::lseek(fd, off, SEEK_SET) == off && KIVOLogWriteByte(fd, p, cb) == cb;
}

// Writes 16 and 16 at offset 8, head first and tail right behind it. Old record bytes stay in the
// file, but with head equal to tail WalkRing visits none of them.
bool StoreEmptyRing(int fd)
{
    unsigned char pair[8];
    Store32(pair, KIVO_LOG_HEADER_SIZE);
    Store32(pair + 4, KIVO_LOG_HEADER_SIZE);
    return WriteAt(fd, kOffHead, pair, sizeof pair) && ::fsync(fd) == 0;
}

OpenResult OpenLocked(const char* path, int flags, int openTries, LockedLog& out,
                      const std::function<void(int, int)>& onOpenRetry)
{
    // A cut may replace the file again while we wait; give up after a few.
    for (int reopen = 0; reopen < 10; ++reopen) {
        // A further round still holds the replaced file; its lock hold must go before the
        // descriptor it refers to is closed.
        out.lock.release();
        out.fd.reset();
        for (int attempt = 1; attempt <= openTries; ++attempt) {
            out.fd.reset(::open(path, flags | O_CLOEXEC, 0600));
            if (out.fd)
                break;
            if (attempt == openTries)
                break;
            // Saved before the sleep, which may change errno. The last failed try leaves the loop
            // above without a wait or a callback: with openTries 3, onOpenRetry runs at most twice
            // a round.
            const int err = errno;
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (onOpenRetry)
                onOpenRetry(attempt, err);
        }
        if (!out.fd) {
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
            return OpenResult::kOpenFailed;
        }
        if (!LockWithin(out.fd.get(), std::chrono::seconds(9))) {
            out.fd.reset();
            KVLIBC_ERR_SET(ERR_LOCK_BUSY);
            return OpenResult::kLockFailed;
        }
        out.lock = FlockHold(out.fd.get());
        // Checked only once the lock is held, because the file can be replaced during the wait.
        // Records written to the old file would not be found under the path.
        if (SameFile(out.fd.get(), path))
            return OpenResult::kOk;
    }
    out.lock.release();
    out.fd.reset();
    KVLIBC_ERR_SET(ERR_LOCK_BUSY);
    return OpenResult::kLockFailed;
}

WalkResult WalkRing(int fd, int64_t size, int32_t head, int32_t tail,
                    const std::function<void(int32_t, uint16_t)>& visit)
{
    // One run of records from pos up to runEnd. A 0 (or nothing readable)
    // ends the run only where the writer leaves an end marker.
    auto run = [&](int32_t pos, int64_t runEnd, bool markerEnds, int line) -> WalkResult {
        while (pos < runEnd) {
            unsigned char b[2];
            const uint16_t c = ReadAt(fd, pos, b, 2) ? Load16(b) : 0;
            if (c == 0) {
                if (markerEnds)
                    break;
                return {pos, pos == head ? WalkEnd::kNoFirst : WalkEnd::kFormat, line};
            }
            // The minimum length also guarantees that pos moves forward, so a damaged length
            // cannot loop forever. The sum is taken in 64 bits so that it cannot overflow near the
            // top of the range.
            if (c < KIVO_LOG_RECORD_FIELDS || pos + static_cast<int64_t>(c) > runEnd)
                return {pos, WalkEnd::kFormat, line};
            visit(pos, c);
            pos += c;
        }
        return {pos, WalkEnd::kTail, 0};
    };
    // Equal head and tail mean an empty log: the run ends at once with kTail and no visit.
    if (tail >= head)
        return run(head, tail, false, 118);
    // A wrapped ring: with head 500, tail 100 and size 1000, this run covers 500 up to the end
    // marker or 1000, and the next one 16 to 100.
    const WalkResult first = run(head, size, true, 153);
    // When nothing lies between 16 and tail, the tail is reported as the stop, not the marker's
    // offset where the first run ended.
    if (first.end != WalkEnd::kTail || tail == KIVO_LOG_HEADER_SIZE)
        return first.end != WalkEnd::kTail ? first : WalkResult{tail, WalkEnd::kTail, 0};
    return run(KIVO_LOG_HEADER_SIZE, tail, false, 193);
}

bool ValidLanguage(const char* szLang)
{
    if (!szLang || KVLIBCUnicodeCodepageValueParse(KVLIBUNICODE_KIND_WINDOWS, szLang) < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return false;
    }
    return true;
}

std::string EventsPath(const char* szLang)
{
    return std::string(SZ_KIVO_LOG_TEXTS_DIR) + szLang + "/events";
}

namespace {
PKVLIBSZHASH g_cache = nullptr;
}  // namespace

// Gives the address of the table pointer because KVLIBCSzHashSetValue takes it in that form. After
// DropEventCache the next call allocates a new table.
PKVLIBSZHASH* EventCache()
{
    if (!g_cache)
        g_cache = KVLIBCSzHashAlloc(2048);
    return g_cache ? &g_cache : nullptr;
}

void DropEventCache()
{
    KVLIBCSzHashFree(g_cache);
    g_cache = nullptr;
}

std::string PlaceArguments(std::string_view text, const char* const args[4])
{
    size_t at[4];
    for (int k = 0; k < 4; ++k) {
        const char mark[3] = {'@', static_cast<char>('1' + k), 0};
        // Marks are looked up in the template alone, before any output exists. "User @1 on @2"
        // with "a@2" and "nas" has marks at 5 and 11 and gives "User a@2 on nas". A null or empty
        // argument leaves its mark in the text.
        at[k] = args[k] && *args[k] ? text.find(mark) : std::string_view::npos;
    }
    std::string out;
    out.reserve(text.size() + 64);
    for (size_t i = 0; i < text.size();) {
        int k = 0;
        while (k < 4 && at[k] != i)
            ++k;
        if (k < 4) {
            out += args[k];
            i += 2;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string Escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Compared as unsigned, so bytes from 0x80 up, as in UTF-8 text, pass through unchanged
        // even where char is signed.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) {
            out += c;
            continue;
        }
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default: {
            // Backslash, x, two digits and the closing zero: byte 0x1B becomes \x1B.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        }
        }
    }
    return out;
}

}  // namespace kivo::core::log
