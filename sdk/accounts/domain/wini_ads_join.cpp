/*
 * Carries out an ADS join by filling the gaps in ctx step by step: realm, KDC address, NetBIOS
 * name. It then logs in with Kerberos and joins. The order matters, because each step reads what
 * the earlier ones stored in ctx.
 */
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

extern "C" int WINIAdsJoin(KIVOWINJOININFO *ctx)
{
    KIVO_LOG(LOG_INFO, "Use ads join");
    if (!ctx || !ctx->szName || !ctx->szAccount || !ctx->szPassword) {
        KIVO_LOG(LOG_ERR, "ads join:invalid parameter");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // A given realm wins, then one asked from the network. Last comes the domain name itself, but
    // only with a dot in it: "corp.example.com" will do, "CORP" will not.
    if (ctx->szRealm[0]) {
        KIVO_LOG(LOG_INFO, "ads join: use FQDN=%s", ctx->szRealm);
    } else if (WINIGetRealm(ctx) == 0) {
        KIVO_LOG(LOG_INFO, "ads join: get FQDN=%s", ctx->szRealm);
    } else if (std::strchr(ctx->szName, '.')) {
        std::strncpy(ctx->szRealm, ctx->szName, sizeof ctx->szRealm - 1);
        KIVO_LOG(LOG_INFO, "ads join: use FQDN=%s", ctx->szRealm);
    } else {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "ads get FQDN name fail");
        return -1;
    }

    // Cleared so that an address from an earlier run is not taken for this realm's. Not finding
    // one is logged but does not end the join.
    std::memset(ctx->szKDCAddress, 0, sizeof ctx->szKDCAddress);
    if (KIVOWinISearchLDAP(ctx->szRealm) == 1 && KIVOWinIGetKDCIP(ctx->szKDCAddress, sizeof ctx->szKDCAddress) == 1)
        KIVO_LOG(LOG_INFO, "ads join: get dc ip=%s", ctx->szKDCAddress);
    else
        KIVO_LOG(LOG_ERR, "ads join: dc ip failed");

    const bool bAnyDC = !ctx->szDCAddress[0] || std::strchr(ctx->szDCAddress, '*');
    const int cbNb = static_cast<int>(sizeof ctx->szNetBIOSName) - 1;
    if (ctx->szNetBIOSName[0]) {
        KIVO_LOG(LOG_INFO, "ads join: use domain netbios name=%s", ctx->szNetBIOSName);
    } else if (ctx->szDCAddress[0] && WINIWorkgroup(ctx->szNetBIOSName, cbNb, ctx->szDCAddress) == 0) {
        KIVO_LOG(LOG_INFO, "ads join: get domain netbios name=%s", ctx->szNetBIOSName);
    }
    if (!ctx->szNetBIOSName[0] && bAnyDC) {
        const bool bGot = (ctx->szKDCAddress[0] && WINIWorkgroup(ctx->szNetBIOSName, cbNb, ctx->szKDCAddress) == 0) ||
                          WINIWorkgroup(ctx->szNetBIOSName, cbNb, ctx->szRealm) == 0;
        if (!bGot) {
            KIVO_LOG(LOG_ERR, "ads join: query netbios name failed");
            return -1;
        }
        KIVO_LOG(LOG_INFO, "ads join: get domain netbios name=%s", ctx->szNetBIOSName);
    }

    // The login without the KDC setting is tried only when the server list holds a '*'.
    if (WINIDoKrb5Login(ctx, 1) != 0) {
        if (!std::strchr(ctx->szDCAddress, '*')) {
            KIVO_LOG(LOG_ERR, "krb5 login with ip failed");
            return -1;
        }
        if (WINIDoKrb5Login(ctx, 0) != 0) {
            KIVO_LOG(LOG_ERR, "krb5 login without ip failed");
            return -1;
        }
    }
    // The first attempt runs without signing; if the join or the configuration step fails, the
    // whole of it is repeated with signing.
    return WINIAdsJoinSetConf(ctx, 0) == 0 || WINIAdsJoinSetConf(ctx, 1) == 0 ? 0 : -1;
}
