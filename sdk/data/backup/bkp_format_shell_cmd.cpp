/*
 * Formats a shell command into a fixed buffer, taking only %s and %%, and puts each non-empty
 * argument in double quotes with backslash, dollar, backquote and double quote escaped. For
 * example, "ls %s" with a$b gives ls "a\$b". A full buffer, a control character or any other
 * conversion gives -1.
 */
#include <cstdarg>
#include <cstring>

#include "kivo_backup.h"

namespace {

bool IsControl(char c)
{
    // The range 7 to 13 runs from bell to carriage return and includes tab and newline.
    return c >= 7 && c <= 13;
}

}  // namespace

extern "C" int KIVOBkpFormatShellCmd(char *szBuf, int cb, const char *szFormat, ...)
{
    if (!szBuf || !szFormat || cb <= 0)
        return -1;
    std::memset(szBuf, 0, static_cast<size_t>(cb));
    int len = 0;
    // false once the buffer is full; what fitted stays, terminated.
    auto Put = [&](char c) {
        // One byte is kept for the terminator: with cb 4, three characters fit.
        if (len >= cb - 1)
            return false;
        szBuf[len++] = c;
        return true;
    };
    va_list ap;
    va_start(ap, szFormat);
    int result = 0;
    for (const char *p = szFormat; *p && result == 0; ++p) {
        if (IsControl(*p)) {
            result = -1;
        } else if (*p != '%') {
            result = Put(*p) ? 0 : -1;
        } else if (p[1] == '%') {
            ++p;
            result = Put('%') ? 0 : -1;
        } else if (p[1] == 's') {
            ++p;
            // A null or empty argument adds nothing, not even a pair of quotes.
            const char *arg = va_arg(ap, const char *);
            if (!arg || !*arg)
                continue;
            bool ok = Put('"');
            for (const char *a = arg; ok && *a; ++a) {
                if (IsControl(*a))
                    ok = false;
                else if (std::strchr("\\$`\"", *a))
                    ok = Put('\\') && Put(*a);
                else
                    ok = Put(*a);
            }
            result = ok && Put('"') ? 0 : -1;
        } else {
            result = -1;
        }
    }
    va_end(ap);
    szBuf[len] = '\0';
    return result;
}
