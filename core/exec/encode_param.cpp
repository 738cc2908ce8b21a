#include <cstring>

#include "kvlib_exec.h"

// A backslash keeps every character literal except a line end (it would join
// lines) and cannot make a word of nothing: those two get quotes instead.
extern "C" int KVLIBCEncodeParam(const char *szIn, char *szOut, int cbOut)
{
    if (!szIn || !szOut || cbOut <= 0)
        return -1;
    size_t room = static_cast<size_t>(cbOut) - 1;  // keep one byte for the NUL
    size_t used = 0;
    auto put = [&](const char* piece, size_t n) {
        if (used + n > room)
            return false;
        std::memcpy(szOut + used, piece, n);
        used += n;
        return true;
    };
    bool ok = true;
    if (!*szIn)
        ok = put("''", 2);
    for (const char* p = szIn; ok && *p; ++p) {
        if (*p == '\n') {
            ok = put("'\n'", 3);
        } else {
            const char pair[2] = {'\\', *p};
            ok = put(pair, 2);
        }
    }
    szOut[used] = '\0';
    return ok ? 0 : -1;
}
