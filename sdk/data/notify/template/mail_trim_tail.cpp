#include <cstring>

#include "kivo_cxx/log.h"
#include "kivo_notify.h"

namespace {

void Trim(char* szText)
{
    size_t n = std::strlen(szText);
    while (n > 0 && std::strchr(" \t\r\n", szText[n - 1]))
        szText[--n] = '\0';
}

}  // namespace

extern "C" int KIVOMailTrimTail(char *szText)
{
    if (!szText) {
        KIVO_LOG_FUNC(LOG_ERR, "parameter error");
        return -1;
    }
    Trim(szText);
    return 0;
}

extern "C" int TrimTail(char *szText)
{
    if (!szText) {
        KIVO_LOG_FUNC(LOG_ERR, "parameter error");
        return 0;
    }
    Trim(szText);
    return 0;
}
