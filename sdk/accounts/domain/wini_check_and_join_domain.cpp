/*
 * Joins the domain with net, using a short-lived configuration file built from ctx instead of the
 * live smb.conf. The file is written, used for one or two join attempts and then deleted, and
 * failures of these steps go to the log and mostly to the state file as well.
 */
#include <string>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

extern "C" int WINICheckAndJoinDomain(KIVOWINJOININFO *ctx, int bAds, int bSign)
{
    // The texts of ctx go unescaped into configuration lines below, so JoinTextsSafe has to pass
    // before any are used.
    if (!ctx || !ctx->szAccount || !ctx->szPassword || !kivo::domain::JoinTextsSafe(ctx)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::string conf = "[global]\n";
    // With bAds and bSign set the lines are security=ads, workgroup, the sasl wrapping and the
    // realm. Without bAds, bSign adds nothing and the realm is '*'.
    if (bAds) {
        conf += "security=ads\n";
        conf += "workgroup=" + std::string(ctx->szNetBIOSName) + "\n";
        if (bSign)
            conf += "client ldap sasl wrapping=sign\n";
        conf += "realm=" + std::string(ctx->szRealm) + "\n";
    } else {
        conf += "security=domain\n";
        conf += "workgroup=" + std::string(ctx->szNetBIOSName) + "\n";
        conf += "realm=*\n";
    }
    if (ctx->szDCAddress[0])
        conf += "password server=" + std::string(ctx->szDCAddress) + "\n";
    kivo::FileRewrite ads;
    if (ads.Begin(SZF_SMB_ADS, nullptr, 0600) != 0) {
        KIVO_LOG(LOG_ERR, "can't open smb.ads");
        KIVOWinState1Set("WINICheckAndJoinDomain", "Error System.");
        return -1;
    }
    if (!ads.Write(conf) || ads.Commit() != 0) {
        KIVO_LOG(LOG_ERR, "write smb.ads fail");
        if (bAds)
            KIVOWinState1Set("WINICheckAndJoinDomain", "Error System.");
        unlink(SZF_SMB_ADS);
        return -1;
    }
    using kivo::domain::RunNetAs;
    int r = RunNetAs({bAds ? "ads" : "rpc", "join", "-s", SZF_SMB_ADS}, ctx->szAccount, ctx->szPassword,
                     SZF_LAST_JOIN_INFO, true);
    // Only an ADS join with a server given gets a second attempt, which names that server with -S.
    // Its result replaces the first one.
    if (r != 0 && bAds && ctx->szDCAddress[0])
        r = RunNetAs({"ads", "join", "-s", SZF_SMB_ADS, "-S", ctx->szDCAddress}, ctx->szAccount, ctx->szPassword,
                     SZF_LAST_JOIN_INFO, true);
    if (r == 0) {
        KIVO_LOG(LOG_INFO, "joined domain %s", bSign ? "with signing" : "");
    } else {
        KIVOWinState1Set("WINICheckAndJoinDomain", "join domain fail");
    }
    // Removed only here because both attempts read it.
    unlink(SZF_SMB_ADS);
    return r == 0 ? 0 : -1;
}
