#include <string>

#include "../internal.h"
#include "kivo_external.h"
#include "kivo_notify.h"

// The token chain: d = MD5(serial); then 1 to 8 links, as many as d's first
// hexadecimal digit modulo 8 plus one, each the MD5 of the previous link
// followed by the serial. Every digest in lower-case hexadecimal.
extern "C" int KIVODktokenGenerateToken(const char *szSerial, char *szToken, int cbToken)
{
    if (!szSerial) {
        KIVO_LOG_FUNC(LOG_ERR, "Parameter error");
        return -1;
    }
    char link[33] = {};
    if (GetMd5String(szSerial, link, sizeof link) != 0) {
        KIVO_LOG_FUNC(LOG_ERR, "Failed to get md5 string from \"%s\".", szSerial);
        return -1;
    }
    const char first = link[0];
    const int links = 1 + (first <= '9' ? first - '0' : first - 'a' + 10) % 8;
    for (int i = 0; i < links; ++i) {
        const std::string next = std::string(link) + szSerial;
        if (GetMd5String(next.c_str(), link, sizeof link) != 0) {
            KIVO_LOG_FUNC(LOG_ERR, "Failed to get md5 string from \"%s\".", next.c_str());
            return -1;
        }
    }
    kivo::notify::CopyOut(link, szToken, cbToken);
    return 0;
}
