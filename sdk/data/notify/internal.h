// What the notification modules share: settings reads that tell an absent
// key from an empty one, locked settings writes, the background run, and the
// escapes of values that go into requests.
#pragma once

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "kivo_cxx/log.h"
#include "kvlib_szhash.h"

namespace kivo::notify {

inline constexpr const char* kInfo = "/etc/kivoinfo.conf";
inline constexpr const char* kDefaults = "/etc.defaults/kivoinfo.conf";
inline constexpr const char* kVersion = "/etc.defaults/VERSION";
inline constexpr int kLockTimeoutSec = 5;

// Value of a key: 1 present (possibly empty), 0 absent, -1 the file cannot
// be read. The value is cut to cbMax - 1 bytes as the fixed buffers are.
int ReadSetting(const char* szFile, const char* szKey, std::string& value, int cbMax = 4096);

// Sets a key of the device settings in the quoted form under the settings
// lock, so that background senders never lose another writer's change.
// 1 or -1.
int WriteInfoKey(const char* szKey, const char* szValue);

// Runs work here when synchronous; otherwise in a detached grandchild that
// drops the inherited lock files and exits with 0, the caller returning at
// once. A failed fork is logged at the caller's site and nothing runs.
enum class Fork { kParent, kChild, kFailed };
Fork StartBackground();
[[noreturn]] void EndBackground();
void LogForkFailed(LogSite site, int err);

template <typename F>
void RunMaybeInBackground(bool synchronous, LogSite site, F&& work)
{
    if (synchronous) {
        work();
        return;
    }
    switch (StartBackground()) {
    case Fork::kFailed:
        LogForkFailed(site, errno);
        return;
    case Fork::kParent:
        return;
    case Fork::kChild:
        work();
        EndBackground();
    }
}

// A file made with mkstemp from the template prefix ("/tmp/tempmail."),
// removed when the owner goes.
class TempFile {
public:
    explicit TempFile(const char* szPrefix);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    bool ok() const { return !path_.empty(); }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

// The host name cut at its first '.', blank or tab; "" when unknown.
std::string ShortHostName();

// Percent-encodes '%', '&', '#', '?', '+', blanks and control bytes, so that
// a value cannot change the request it is placed in.
// Characters in szKeep stay as they are.
std::string UrlValueEscape(std::string_view value, const char* szKeep = "");
// A JSON string's inside: '"', '\\' and control characters escaped.
std::string JsonEscape(std::string_view value);

// The hash's keys in slot order; false when the list cannot be made.
bool HashKeys(PKVLIBSZHASH pHash, std::vector<std::string>& keys);

// Replaces a heap string of a settings record by a copy of szValue. 0 / -1.
int ReplaceCopy(char** pField, const char* szValue);

// A heap copy of value into *field; an absent value leaves it as it is.
bool DupIfSet(char** field, const char* value);

// Copies text into a C buffer of cb bytes, cut to cb - 1.
void CopyOut(std::string_view text, char* szOut, int cb);

}  // namespace kivo::notify

// "%s (%d) " with the source file and line, the form of the mail code.
#define NOTIFY_LOG_P(prio, fmt, ...) \
    KIVO_LOG_FORM(prio, "%s (%d) ", __FILE_NAME__, __LINE__, fmt __VA_OPT__(, ) __VA_ARGS__)
