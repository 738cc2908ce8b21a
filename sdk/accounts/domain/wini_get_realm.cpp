/*
 * Finds the realm of a domain by having net write its ADS information to SZF_ADSINFO and reading
 * the name back from there. WINIGetRealm picks whom to ask, checks the name and stores it in ctx;
 * AdsInfoRealm is its second way of reading the file.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "internal.h"
#include "kivo_cxx/cut_copy.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_unicode.h"

namespace kivo::domain {

// Returns the length with the terminator, so "Realm: CORP.EXAMPLE" gives 13. What the line read
// returns at 0 or below is passed on as it is.
int AdsInfoRealm(char* szRealm, size_t cbRealm)
{
    constexpr std::string_view kKey = "Realm:";
    char szLine[1024];
    const int r = KVLIBCFileGetLine(SZF_ADSINFO, "Realm:", szLine, sizeof szLine, KVLIBC_FILE_LINE_PREFIX);
    if (r <= 0)
        return r;
    // The view reaches to the end of szLine, so v.data() is still zero-terminated after the front
    // is cut off, as IsSafeName needs.
    std::string_view v(szLine + kKey.size());
    // With nothing but blanks the search gives npos; min turns that into the full size and the
    // view becomes empty instead of running past its end.
    v.remove_prefix(std::min(v.size(), v.find_first_not_of(" \t")));
    // The rest of the line is the controller's text, written as it stands
    // into krb5.conf and smb.conf: it must be a name as a given realm is.
    if (!IsSafeName(v.data())) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Equal is already too long, as the terminator needs a byte of its own.
    if (v.size() >= cbRealm) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    std::memcpy(szRealm, v.data(), v.size());
    szRealm[v.size()] = '\0';
    return static_cast<int>(v.size()) + 1;
}

}  // namespace kivo::domain

extern "C" int WINIGetRealm(KIVOWINJOININFO *ctx)
{
    if (!ctx) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    using kivo::domain::RunToFileOrNull;
    const char *szNb = ctx->szNetBIOSName;
    // The order is the given servers, the NetBIOS name as workgroup, the same name as server, then
    // the KDC. The first success ends the chain, so SZF_ADSINFO holds that answer.
    const bool bGot = (ctx->szDCAddress[0] && WINIGetADSInfo(ctx->szDCAddress) == 0) ||
                      (szNb[0] && RunToFileOrNull({SZF_SMB_NET, "ads", "info", "-w", szNb}, SZF_ADSINFO) == 0) ||
                      (szNb[0] && RunToFileOrNull({SZF_SMB_NET, "ads", "info", "-S", szNb}, SZF_ADSINFO) == 0) ||
                      (ctx->szKDCAddress[0] && WINIGetADSInfo(ctx->szKDCAddress) == 0);
    if (!bGot) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "can't get ads realm");
        KVLIBC_ERR_SET(ERR_NOT_FOUND);
        return -1;
    }
    char szRealm[1024];
    int r = KVLIBCFileGetKeyValue(SZF_ADSINFO, "Realm", szRealm, sizeof szRealm, 0);
    // Only a result of 0 from the key lookup leads to the search for a line that begins with
    // "Realm:"; an error goes straight to the check below.
    if (r == 0)
        r = kivo::domain::AdsInfoRealm(szRealm, sizeof szRealm);
    if (r < 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "can't open file adsinfo, error is [%d]", errno);
        return -1;
    }
    if (r == 0 || !szRealm[0]) {
        KIVO_LOG(LOG_ERR, "get empty realm");
        KVLIBC_ERR_SET(ERR_NOT_FOUND);
        return -1;
    }
    // AdsInfoRealm has checked its own result, but a value from the key lookup arrives here
    // unchecked.
    if (!kivo::domain::IsSafeName(szRealm)) {
        KIVO_LOG(LOG_ERR, "refuse realm of adsinfo: not a name");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // A realm that differs only in case stays as ctx has it.
    if (KVLIBCUnicodeUTF8StrCaseCmp(szRealm, ctx->szRealm) != 0) {
        // A realm is a DNS name, at most 253 characters: only a text that
        // is none can be cut here.
        std::memset(ctx->szRealm, 0, sizeof ctx->szRealm);
        kivo::CopyCut(ctx->szRealm, szRealm);
    }
    KIVO_LOG_BARE(LOG_INFO, "write realm = %s", ctx->szRealm);
    return 0;
}
