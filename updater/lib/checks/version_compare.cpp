#include <cstring>
#include <string>
#include <strings.h>

#include "checks.h"

namespace {

// Texts longer than this compare by their first ones only.
constexpr size_t kVersionChars = 31;

// A component's weight: its leading decimal number, or for a component
// without one the place of a pre-release word below any release.
long long ComponentValue(const std::string& c)
{
    long long v = 0;
    size_t i = 0;
    for (; i < c.size() && c[i] >= '0' && c[i] <= '9'; ++i)
        v = v > (1LL << 58) ? v : v * 10 + (c[i] - '0'); // 31 digits would overflow
    if (v != 0)
        return v;
    if (strcasecmp(c.c_str(), "alpha") == 0)
        return -30;
    if (strcasecmp(c.c_str(), "beta") == 0)
        return -20;
    if (strcasecmp(c.c_str(), "rc") == 0)
        return -10;
    return 0;
}

// The next component of text from *pAt on; false when none is left.
bool NextComponent(const std::string& text, size_t* pAt, std::string* pOut)
{
    if (*pAt > text.size())
        return false;
    const size_t dot = text.find('.', *pAt);
    const size_t end = dot == std::string::npos ? text.size() : dot;
    *pOut = text.substr(*pAt, end - *pAt);
    *pAt = end + 1;
    return true;
}

// True when a non-empty component is left from at on.
bool NonEmptyLeft(const std::string& text, size_t at)
{
    std::string c;
    while (NextComponent(text, &at, &c))
        if (!c.empty())
            return true;
    return false;
}

}  // namespace

extern "C" int UPDTVersionCompare(const char* szA, const char* szB)
{
    if (!szA || !szB)
        return 0;
    if (*szA == '\0' || *szB == '\0')
        return *szA ? 1 : *szB ? -1 : 0;
    const std::string a(szA, strnlen(szA, kVersionChars));
    const std::string b(szB, strnlen(szB, kVersionChars));
    size_t atA = 0, atB = 0;
    std::string ca, cb;
    while (true) {
        const size_t beforeA = atA, beforeB = atB;
        const bool haveA = NextComponent(a, &atA, &ca);
        const bool haveB = NextComponent(b, &atB, &cb);
        if (!haveA || !haveB) {
            const bool leftA = haveA && NonEmptyLeft(a, beforeA);
            const bool leftB = haveB && NonEmptyLeft(b, beforeB);
            return leftA ? 1 : leftB ? -1 : 0;
        }
        const long long va = ComponentValue(ca), vb = ComponentValue(cb);
        if (va != vb)
            return va > vb ? 1 : -1;
    }
}
