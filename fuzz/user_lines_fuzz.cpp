// The passwd and shadow line splitters on any stored value: each refuses the
// line or gives fields that hold no ':', and the fields joined again split
// into the same record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kivo_user.h"

namespace {

// True when the text holds no colon, the separator that would shift every later field once the
// record is joined again.
bool Clean(const char* s)
{
    return std::strchr(s, ':') == nullptr;
}

// Turns a number back into field text. With emptyForMinus, -1 becomes an empty field, otherwise it
// is printed: Num(-1, true) gives "" and Num(-1, false) gives "-1".
std::string Num(int v, bool emptyForMinus)
{
    return emptyForMinus && v == -1 ? std::string() : std::to_string(v);
}

// Splits the line, joins the fields and splits again, then compares the packer's output with a
// line built by hand. A refused line ends the check early and is no failure.
void Passwd(const std::string& line)
{
    PKIVOPASSWDREC r = nullptr;
    size_t cb = 0;
    if (KIVOUserDBUnpackPasswd(line.c_str(), &r, &cb) != 0) {
        // The record may still be null here, which free accepts.
        std::free(r);
        return;
    }
    if (!*r->szName || !Clean(r->szName) || !Clean(r->szPasswd) || !Clean(r->szGecos) || !Clean(r->szHome) ||
        !Clean(r->szShell))
        abort();
    const std::string again = std::string(r->szName) + ":" + r->szPasswd + ":" + std::to_string(r->uid) + ":" +
                              std::to_string(r->gid) + ":" + r->szGecos + ":" + r->szHome + ":" + r->szShell;
    PKIVOPASSWDREC r2 = nullptr;
    size_t cb2 = 0;
    if (KIVOUserDBUnpackPasswd(again.c_str(), &r2, &cb2) != 0 || r2->uid != r->uid || r2->gid != r->gid ||
        std::strcmp(r2->szName, r->szName) || std::strcmp(r2->szGecos, r->szGecos) ||
        std::strcmp(r2->szShell, r->szShell))
        abort();
    // The packer writes the same line for the record ("x" as password).
    PKIVOUSER u = nullptr;
    char* buf = nullptr;
    size_t cbBuf = 0;
    // A user the allocator refuses skips the packer check, and u and buf may then still be null at
    // the frees below.
    if (KIVOUserAlloc(&u, r->szName, "", r->uid, r->gid, r->szGecos, r->szHome, r->szShell, -1, 0, nullptr) == 0) {
        const int n = KIVOUserDBPack(u, &buf, &cbBuf);
        const std::string want = std::string(r->szName) + ":x:" + std::to_string(r->uid) + ":" +
                                 std::to_string(r->gid) + ":" + r->szGecos + ":" + r->szHome + ":" + r->szShell;
        // The packer's count includes the closing NUL: "a:x:1:1:::" has 10 characters, so n must
        // be 11. A negative n is accepted as a refusal.
        if (n >= 0 && (static_cast<size_t>(n) != want.size() + 1 || want != buf))
            abort();
    }
    std::free(buf);
    KIVOUserFree(u);
    std::free(r);
    std::free(r2);
}

void Shadow(const std::string& line)
{
    PKIVOSHADOWREC r = nullptr;
    size_t cb = 0;
    if (KIVOUserDBUnpackShadow(line.c_str(), &r, &cb) != 0) {
        std::free(r);
        return;
    }
    if (!*r->szName || !Clean(r->szName) || !Clean(r->szPasswd))
        abort();
    // Six numeric fields go back as empty when they are -1, but flag is written as a number even
    // then. The second split must return the same values either way.
    const std::string again = std::string(r->szName) + ":" + r->szPasswd + ":" + Num(r->lastchg, true) + ":" +
                              Num(r->min, true) + ":" + Num(r->max, true) + ":" + Num(r->warn, true) + ":" +
                              Num(r->inactive, true) + ":" + Num(r->expire, true) + ":" + Num(r->flag, false);
    PKIVOSHADOWREC r2 = nullptr;
    size_t cb2 = 0;
    if (KIVOUserDBUnpackShadow(again.c_str(), &r2, &cb2) != 0 || std::strcmp(r2->szName, r->szName) ||
        std::strcmp(r2->szPasswd, r->szPasswd) || r2->lastchg != r->lastchg || r2->min != r->min ||
        r2->max != r->max || r2->warn != r->warn || r2->inactive != r->inactive || r2->expire != r->expire ||
        r2->flag != r->flag)
        abort();
    std::free(r);
    std::free(r2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The string keeps NUL bytes, but both splitters get c_str() and so see the text up to the
    // first one.
    const std::string line(reinterpret_cast<const char*>(data), size);
    Passwd(line);
    Shadow(line);
    return 0;
}
