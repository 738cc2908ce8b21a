/*
 * Gives the mail and push code its shared groundwork: settings access, background runs, temporary
 * files, escaping and C string copies. Settings are read without a lock here, while WriteInfoKey
 * writes under one. For a background run, StartBackground forks, the child does its work and
 * leaves through EndBackground, and the parent goes on at once. Functions that hand out heap
 * copies leave the freeing to whoever owns the field.
 */
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/named_lock.h"
#include "kivo_cxx/raii.h"
#include "kivo_net.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"
#include "kvlib_szlist.h"

namespace kivo::notify {

int ReadSetting(const char* szFile, const char* szKey, std::string& value, int cbMax)
{
    value.clear();
    // The library reads a list of keys into a hash, so a single key is asked for as a list of one.
    PKVLIBSZLIST keys = KVLIBCSzListAlloc(512);
    PKVLIBSZHASH hash = KVLIBCSzHashAlloc(512);
    // Set before the null check, so that one allocation is freed when the other fails. It captures
    // by reference because the calls below take the addresses of both pointers and may change
    // them.
    ScopeExit free{[&] {
        KVLIBCSzListFree(keys);
        KVLIBCSzHashFree(hash);
    }};
    if (!keys || !hash || KVLIBCSzListPush(&keys, szKey) < 0) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (KVLIBCFileGetKeys(szFile, keys, &hash, "=") < 0)
        return -1;
    const char* v = KVLIBCSzHashGetValue(hash, szKey);
    if (!v) {
        KVLIBC_ERR_SET(ERR_NOT_FOUND);
        return 0;
    }
    // With cbMax 16 at most 15 bytes are kept. A cbMax of 0 or less gives an empty value but still
    // returns 1.
    value.assign(v, strnlen(v, cbMax > 0 ? static_cast<size_t>(cbMax - 1) : 0));
    return 1;
}

int WriteInfoKey(const char* szKey, const char* szValue)
{
    // Held until the return, so it covers the whole write. Without the lock nothing is written.
    NamedLock lock(KVLIB_LOCK_INFO_EX, kLockTimeoutSec);
    if (!lock)
        return -1;
    return KVLIBCFileSetKeyValue(kInfo, szKey, szValue, SZ_KVLIBC_FILE_PAIR_FORMAT_QUOTED) > 0
               ? 1
               : -1;
}

Fork StartBackground()
{
    switch (KVLIBCForkNoWaitChild()) {
    case -1:
        return Fork::kFailed;
    case 0:
        KVLIBCFileLockCloseAll();
        return Fork::kChild;
    default:
        return Fork::kParent;
    }
}

// Uses _exit so that the child does not run the exit handlers or flush the stdio buffers it copied
// from the parent.
void EndBackground()
{
    ::_exit(0);
}

void LogForkFailed(LogSite site, int err)
{
    // The %m in the format prints the text of errno, so errno must hold err again before the log
    // call.
    errno = err;
    KIVO_LOG_AT(LOG_ERR, site.file, site.line, "Failed to fork(). errno=[%d/%m]", err);
}

TempFile::TempFile(const char* szPrefix)
{
    std::string name = std::string(szPrefix) + "XXXXXX";
    // mkostemp writes the chosen name over the six X in place, so name is the real path
    // afterwards.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return;
    }
    ::close(fd);
    // Set only on success: ok() and the destructor both take an empty path as no file.
    path_ = std::move(name);
}

TempFile::~TempFile()
{
    if (!path_.empty())
        ::unlink(path_.c_str());
}

std::string ShortHostName()
{
    char name[64] = {};
    if (KIVOLnxGetHostname(name) < 0)
        return {};
    // Without a match strcspn gives the full length, and the terminator is just written again.
    // "nas.local" becomes "nas".
    name[strcspn(name, ". \t")] = '\0';
    return name;
}

std::string UrlValueEscape(std::string_view value, const char* szKeep)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        const bool special = u < 0x20 || u == 0x7F || std::strchr("%&#?+ ", c);
        // The u == 0 test is needed because strchr also finds the terminator of szKeep, which
        // would let a NUL byte through. A blank (0x20) becomes "%20", and bytes from 0x80 up pass
        // unchanged.
        if (special && (u == 0 || !std::strchr(szKeep, c))) {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::string JsonEscape(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", u);
                out += esc;
            } else {
                out += c;
            }
        }
    }
    return out;
}

bool HashKeys(PKVLIBSZHASH pHash, std::vector<std::string>& keys)
{
    keys.clear();
    PKVLIBSZLIST list = KVLIBCSzListAlloc(512);
    if (!list)
        return false;
    ScopeExit free{[&] { KVLIBCSzListFree(list); }};
    if (KVLIBCSzHashEnumKey(pHash, &list) < 0)
        return false;
    for (int i = 0; i < list->nItem; ++i)
        keys.emplace_back(KVLIBCSzListGet(list, i));
    return true;
}

int ReplaceCopy(char** pField, const char* szValue)
{
    if (!pField || !szValue)
        return -1;
    // Copied before the old string is freed, so szValue may point into *pField, and a failed copy
    // leaves the old value in place.
    char* copy = strdup(szValue);
    if (!copy)
        return -1;
    std::free(*pField);
    *pField = copy;
    return 0;
}

// Unlike ReplaceCopy this does not free what *field held, so the field must not own a string yet.
bool DupIfSet(char** field, const char* value)
{
    if (!value)
        return true;
    *field = strdup(value);
    return *field != nullptr;
}

void CopyOut(std::string_view text, char* szOut, int cb)
{
    if (!szOut || cb <= 0)
        return;
    // With cb 4, "abcdef" is stored as "abc" and the terminator.
    const size_t n = std::min(text.size(), static_cast<size_t>(cb - 1));
    std::memcpy(szOut, text.data(), n);
    szOut[n] = '\0';
}

}  // namespace kivo::notify
