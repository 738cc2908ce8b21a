/*
 * Writes a fresh krb5.conf for the realm being joined, replacing the whole file. It returns 1, not
 * 0, on success and -1 on failure.
 */
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

extern "C" int KIVOWinCreateKrb5Conf(const KIVOWINJOININFO *ctx, int bWithKdc, int bFirstTry)
{
    if (!ctx || !kivo::domain::JoinTextsSafe(ctx)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Items of "*" stand for any controller; a port is cut off.
    std::vector<std::string> kdcs;
    if (bWithKdc)
        kdcs = kivo::domain::Addresses(ctx->szDCAddress, 255);
    // DNS lookup of controllers is switched off only when bWithKdc is set, a controller list was
    // given and this is not the first try. A first try with a list thus writes both the kdc lines
    // and DNS lookup.
    const bool bDnsKdc = !(bWithKdc && ctx->szDCAddress[0] && !bFirstTry);
    std::string conf = "[libdefaults]\n";
    conf += "\tdefault_realm = " + std::string(ctx->szRealm) + "\n";
    conf += "\tdns_lookup_realm = true\n";
    conf += std::string("\tdns_lookup_kdc = ") + (bDnsKdc ? "true" : "false") + "\n\n";
    conf += "[realms]\n";
    conf += "\t" + std::string(ctx->szRealm) + " = {\n";
    for (const std::string& kdc : kdcs)
        conf += "\t\tkdc = " + kdc + "\n";
    conf += "\t}\n";
    if (kivo::ReplaceFileContents(SZF_KRB5_CONF, conf, 0644) != 0) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    return 1;
}
