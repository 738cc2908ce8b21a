/*
 * Gets a Kerberos ticket for the join account. Each round writes krb5.conf, syncs the clock and
 * runs kinit with the password on stdin; the first line kinit writes to stderr becomes the message
 * in the state file.
 */
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/run_tool.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

extern "C" int WINIDoKrb5Login(KIVOWINJOININFO *ctx, int bWithKdc)
{
    if (!ctx || !ctx->szAccount || !ctx->szPassword) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const std::string principal = std::string(ctx->szAccount) + "@" + ctx->szRealm;
    // At most two rounds: the second comes only when bWithKdc is set and kinit failed in the
    // first, and it writes krb5.conf anew with bFirstTry 0.
    for (int bFirstTry = 1;; bFirstTry = 0) {
        if (KIVOWinCreateKrb5Conf(ctx, bWithKdc, bFirstTry) != 1) {
            KIVO_LOG(LOG_ERR, "can't create krb5 conf");
            KIVOWinState1Set("WINIDoKrb5Login", "Error System.");
            return -1;
        }
        const char *sync[] = {SZF_SYNC_DC_TIME, ctx->szRealm, nullptr};
        // Kerberos refuses clocks that are too far apart, so this comes before kinit. Its result
        // is not checked; kinit decides.
        kivo::RunTool(sync);

        const char *kinit[] = {SZF_KINIT, principal.c_str(), nullptr};
        // The newline ends the line that kinit reads as the password.
        std::string secret = std::string(ctx->szPassword) + "\n";
        std::string err;
        kivo::ToolIo io;
        io.szStdin = secret.c_str();
        io.pErr = &err;
        const int r = kivo::RunTool(kinit, io);
        explicit_bzero(secret.data(), secret.size());
        // These results end the login at once, without the second round.
        if (r < 0 || r == 255) {
            KIVO_LOG(LOG_ERR, "%s fail", (std::string(SZF_KINIT) + " " + principal).c_str());
            KIVOWinState1Set("WINIDoKrb5Login", "Error System.");
            return -1;
        }
        // Only the first line is kept, as KIVOWinState1Set refuses a message with a line break in
        // it.
        std::string line = err.substr(0, err.find('\n'));
        if (line.size() > 1023)
            line.resize(1023);
        // Silence alone is no proof: a kinit that failed without a word exits non-zero.
        if (line.empty() && r == 0) {
            KIVO_LOG(LOG_INFO, "kinit success");
            return 0;
        }
        if (bWithKdc && bFirstTry)
            continue;
        if (line.empty())
            line = "Error System.";
        KIVO_LOG(LOG_ERR, "kinit failed %s", line.c_str());
        KIVOWinState1Set("WINIDoKrb5Login", line.c_str());
        return -1;
    }
}
