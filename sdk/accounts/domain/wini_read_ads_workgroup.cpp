/*
 * Gives the caller the workgroup name stored in the file at SZF_SMB_WORKGROUP. The first line
 * alone is read, WorkgroupLineValue takes the text after its first blank, and the result is copied
 * into the caller's buffer. The return is 0 with a name that is not empty, or -1 with the error
 * set.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

namespace kivo::domain {

bool WorkgroupLineValue(std::string_view line, std::string& value)
{
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return false;
    // With "Workgroup: CORP\n" the first blank is at 10, so the value is "CORP". A line without an
    // end mark is kept whole, as substr accepts npos.
    std::string_view v = line.substr(blank + 1);
    v = v.substr(0, v.find_first_of("\r\n"));
    value.assign(v);
    return true;
}

}  // namespace kivo::domain

extern "C" int WINIReadADSWorkgroup(char *szOut, int cbOut)
{
    if (!szOut || cbOut <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::UniqueFile fp(std::fopen(SZF_SMB_WORKGROUP, "r"));
    if (!fp) {
        KIVO_LOG_BARE(LOG_ERR, "can't open workgroup file (2)\n");
        KVLIBC_ERR_SET(ERR_CONVERSION);
        return -1;
    }
    std::memset(szOut, 0, cbOut);
    char szLine[1024];
    if (!std::fgets(szLine, sizeof szLine, fp.get())) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "can't get workgroup information\n");
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    std::string value;
    if (!kivo::domain::WorkgroupLineValue(szLine, value)) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "get workgroup fail\n");
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    std::strncpy(szOut, value.c_str(), cbOut - 1);
    // A line that ends right after its blank passes the parser with an empty value, so emptiness
    // is caught here.
    if (!szOut[0]) {
        KIVO_LOG_BARE(LOG_ERR, "can't get workgroup name from file (1)\n");
        KVLIBC_ERR_SET(ERR_CONVERSION);
        return -1;
    }
    return 0;
}
