#include <string>

#include "internal.h"
#include "kivo_cxx/file_rewrite.h"
#include "kvlib_error.h"


extern "C" int NetBackupIModifyConf(PKVLIBSZHASH pHash)
{
    if (!pHash) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Only the dropped lines change; every other line stays as it was written.
    kivo::LineRewrite how;
    how.onLine = [&](std::string_view line, kivo::FileRewrite&) {
        const std::string addr = kivo::ftp::DenyAddress(line);
        return !addr.empty() && KVLIBCSzHashGetValue(pHash, addr.c_str()) ? 1 : 0;
    };
    return kivo::RewriteFileLines(SZF_HOSTS_DENY, how);
}
