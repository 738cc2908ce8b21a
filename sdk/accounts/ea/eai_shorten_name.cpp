/*
 * Shortens the last component of a path in place to gLimit bytes, putting a check character,
 * summed from the bytes at and after its cut, before any kept extension.
 */
#include <cstring>

#include "internal.h"

namespace {
int gLimit = 0;  // the shortening limit, set on first use
}

extern "C" void EAIShortenName(char *szPath)
{
    if (!szPath)
        return;
    if (!gLimit)
        gLimit = KIVO_EA_SHORT_NAME;
    char *base = std::strrchr(szPath, '/');
    base = base ? base + 1 : szPath;
    const size_t n = std::strlen(base), limit = static_cast<size_t>(gLimit);
    if (n <= limit)
        return;
    static const char kCheck[] = "1234567890abcdefghijklmnopqrstuvwxyz-_=+';[]{}~`.!@#$%^&*() ";
    unsigned sum = 0;
    for (size_t i = limit - 1; i < n; ++i)
        sum += static_cast<unsigned char>(base[i]);
    const char check = kCheck[sum % 60];
    // An extension in the last 6 bytes stays.
    size_t ext = 0;
    for (size_t i = n; i > n - 6; --i)
        if (base[i - 1] == '.') {
            ext = n - (i - 1);
            break;
        }
    // The extension is copied out first because its old and new places may overlap. With a limit
    // of 20 and ".txt", keep is 15, the check sits at 15 and the extension at 16 to 19.
    char tail[8] = {};
    std::memcpy(tail, base + n - ext, ext);
    const size_t keep = limit - 1 - ext;
    base[keep] = check;
    std::memcpy(base + keep + 1, tail, ext);
    base[keep + 1 + ext] = '\0';
}
