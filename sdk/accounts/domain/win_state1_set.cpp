#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

extern "C" int KIVOWinState1Set(const char *szStep, const char *szMessage)
{
    if (!szStep || !szMessage || !*szStep || std::strpbrk(szStep, "=\r\n") || std::strpbrk(szMessage, "\r\n")) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // One rewrite: a reader sees the previous line or this one, never an empty file.
    if (kivo::ReplaceFileContents(SZF_WIN_STATE, std::string(szStep) + "=" + szMessage + "\n", 0644) != 0) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    return 0;
}
