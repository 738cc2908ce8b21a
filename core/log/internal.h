// What the event-log operations share: the class table, the process's size
// limit, host-order fields, opening a log under its lock, the walk over the
// live records and the event-text cache.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "kivo_cxx/raii.h"
#include "kvlib_log.h"
#include "kvlib_szhash.h"

namespace kivo::core::log {

struct ClassInfo {
    int logClass;
    const char* pathKey;      // nullptr: the class has no file
    const char* defaultPath;
    const char* sizeKey;
    const char* tag;          // nullptr: no tag
};

// The row of a class 1 to 8, or nullptr.
const ClassInfo* ClassOf(int logClass);
// The row of a class that has a file; nullptr (0x0D00 recorded) otherwise.
const ClassInfo* FileClassOf(int logClass);

// The largest offset the writer lets records reach; set by every
// KIVOLogSet1User before it writes.
int& Limit();

// Record fields, as offsets from the start of a record.
constexpr int kOffTotal = 0;
constexpr int kOffLevel = 2;
constexpr int kOffTime = 4;
constexpr int kOffSource = 8;
constexpr int kOffUser = 10;
constexpr int kOffEvent = 12;
constexpr int kOffArgs = 16;
constexpr int kOffHead = 8;   // in the header
constexpr int kOffTail = 12;

// Fields in the host's byte order, never through a cast of the buffer.
inline uint16_t Load16(const void* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline uint32_t Load32(const void* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store16(void* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }
inline void Store32(void* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

// Exactly cb bytes at off through the byte routines; false otherwise.
bool ReadAt(int fd, int64_t off, void* p, int cb);
bool WriteAt(int fd, int64_t off, const void* p, int cb);

// Head 16 and tail 16 in one write, then fsync: an empty log, never a
// header that points half into the old ring.
bool StoreEmptyRing(int fd);

// A log file opened and held under its exclusive flock.
struct LockedLog {
    UniqueFd fd;
    FlockHold lock;
};

enum class OpenResult { kOk, kOpenFailed, kLockFailed };

// Opens path (creating it 0600 when flags hold O_CREAT) with up to openTries
// tries a second apart, takes the exclusive flock within about nine seconds,
// and reopens when the path no longer names the locked file: a cut renamed a
// new file over it while this one waited. onOpenRetry is told each failed try.
OpenResult OpenLocked(const char* path, int flags, int openTries, LockedLog& out,
                      const std::function<void(int, int)>& onOpenRetry = {});

// How a walk over the live records ended.
enum class WalkEnd {
    kTail,       // reached the tail
    kNoFirst,    // an unwrapped log whose first record is unreadable or 0
    kFormat,     // a damaged record: too short for its fields or past its run
};

struct WalkResult {
    int32_t stop;   // offset where the reading stopped
    WalkEnd end;
    int line;       // with kFormat: the device's number for the run
};

// Visits the live records in ring order: from head to tail, or from head to
// the end marker (or the file's end) and then from 16 to tail. The caller
// has checked that head and tail lie within 16 to size.
WalkResult WalkRing(int fd, int64_t size, int32_t head, int32_t tail,
                    const std::function<void(int32_t off, uint16_t cbTotal)>& visit);

// True when head and tail lie within 16 to the file's size.
inline bool RingInFile(int64_t head, int64_t tail, int64_t size)
{
    return head >= KIVO_LOG_HEADER_SIZE && head <= size && tail >= KIVO_LOG_HEADER_SIZE &&
           tail <= size;
}

// One of the device's language codes, the only texts that may become part
// of a path; 0x0D00 recorded otherwise.
bool ValidLanguage(const char* szLang);
// "/usr/kivo/kivosdk/texts/<lang>/events".
std::string EventsPath(const char* szLang);

// The process's event-text cache, created on first use; nullptr when that
// fails.
PKVLIBSZHASH* EventCache();
void DropEventCache();

// The template with the first "@1" to "@4" replaced by the non-empty
// arguments, all in one pass: an argument holding "@2" stays as it is.
std::string PlaceArguments(std::string_view text, const char* const args[4]);

// The text with every control character written out as a backslash and n,
// t, r or xHH, so that what a client sent as a name or an address can end no
// line and start no column of an exported record.
std::string Escaped(std::string_view text);

}  // namespace kivo::core::log
