/*
 * Takes the controller's address from the first line of the PDC file, up to a ':' or the line end;
 * szOut is untouched on failure.
 */
#include <cstdio>
#include <cstring>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

int KIVOWinIGetPDCIP(char *szOut)
{
    if (!szOut) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::UniqueFile fp(std::fopen(SZF_PDC_IP, "r"));
    if (!fp) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    char szLine[256];
    if (!std::fgets(szLine, sizeof szLine, fp.get())) {
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    const size_t len = std::strcspn(szLine, ":\r\n");
    // 15 characters, the longest dotted IPv4 text, and the NUL fill the caller's 16 bytes.
    if (len >= 16) {
        KVLIBC_ERR_SET(0x1100);
        return -1;
    }
    std::memcpy(szOut, szLine, len);
    szOut[len] = '\0';
    return 1;
}
