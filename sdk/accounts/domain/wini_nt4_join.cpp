/*
 * Carries out an rpc join: settles the NetBIOS name in ctx, looks up the domain's controller into
 * SZF_PDC_IP, joins and then changes the Samba configuration. A given NetBIOS name is used as it
 * stands; otherwise the given servers are asked first.
 */
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

extern "C" int WININt4Join(KIVOWINJOININFO *ctx)
{
    KIVO_LOG(LOG_INFO, "Use rpc join");
    if (!ctx || !ctx->szName || !ctx->szAccount || !ctx->szPassword) {
        KIVO_LOG(LOG_ERR, "rpc join:invalid parameter");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // One byte less than the field, which keeps the last one free for the terminator.
    const int cbNb = static_cast<int>(sizeof ctx->szNetBIOSName) - 1;
    if (ctx->szNetBIOSName[0]) {
        KIVO_LOG(LOG_INFO, "rpc join: use NetBios name=%s", ctx->szNetBIOSName);
    } else if (ctx->szDCAddress[0] && WINIWorkgroup(ctx->szNetBIOSName, cbNb, ctx->szDCAddress) == 0) {
        KIVO_LOG(LOG_INFO, "rpc join: get domain netbios name=%s", ctx->szNetBIOSName);
    }
    // Other sources count only when the server list is empty or holds a '*'. A domain name without
    // a dot, such as "CORP", is taken as the NetBIOS name itself; for "corp.example.com" the KDC
    // is asked, or the realm if no KDC address is known.
    if (!ctx->szNetBIOSName[0] && (!ctx->szDCAddress[0] || std::strchr(ctx->szDCAddress, '*'))) {
        if (!std::strchr(ctx->szName, '.')) {
            std::strncpy(ctx->szNetBIOSName, ctx->szName, cbNb);
            KIVO_LOG(LOG_INFO, "use NetBios name");
        } else if (ctx->szKDCAddress[0]) {
            WINIWorkgroup(ctx->szNetBIOSName, cbNb, ctx->szKDCAddress);
        } else if (ctx->szRealm[0]) {
            WINIWorkgroup(ctx->szNetBIOSName, cbNb, ctx->szRealm);
        } else {
            KIVO_LOG(LOG_ERR, "rpc join: query netbios name failed");
            return -1;
        }
    }

    using kivo::domain::RunToFileOrNull;
    // The pdc lookup runs only if the dc lookup fails, and writes to the same file. Neither result
    // stops the join.
    if (RunToFileOrNull({SZF_SMB_NET, "lookup", "dc", ctx->szNetBIOSName}, SZF_PDC_IP) != 0)
        RunToFileOrNull({SZF_SMB_NET, "lookup", "pdc", ctx->szNetBIOSName}, SZF_PDC_IP);

    if (WINICheckAndJoinDomain(ctx, 0, 0) != 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "rpc join failed\n");
        return -1;
    }
    // Comes after the join, so a refused join leaves the configuration alone.
    if (ErrWINISmbConfModify1(ctx, 0, 0) != 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "modify configuration failed\n");
        KIVOWinState1Set("WININt4Join", "Error System.");
        return -1;
    }
    return 0;
}
