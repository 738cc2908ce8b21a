/*
 * Fills a KIVOFTPCONF from the settings file, one key after another. The struct is zeroed first, a
 * key that cannot be read ends the whole call with -1, and a missing key gives 0 or an empty
 * string. The SSL mode is the exception, since SslMode derives it from up to three keys.
 */
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "internal.h"
#include "kvlib_error.h"

namespace {

using kivo::ftp::SettingGet;

// "nosecure", "onlysecure" or "both" while FTP runs; older devices say "ftponlyssl".
bool SslMode(int* pMode)
{
    char value[256];
    *pMode = KIVO_FTP_SSL_OFF;
    if (!SettingGet("runftpd", value, sizeof value))
        return false;
    // With FTP off the mode stays KIVO_FTP_SSL_OFF, whatever the SSL keys say.
    if (strcasecmp(value, "yes") != 0)
        return true;
    if (!SettingGet("ftpenablessl", value, sizeof value))
        return false;
    // A word that matches none of the table's three leaves the mode at KIVO_FTP_SSL_OFF; the older
    // key is not asked then.
    if (*value) {
        const struct {
            const char* word;
            int mode;
        } kModes[] = {{"nosecure", KIVO_FTP_SSL_PLAIN}, {"onlysecure", KIVO_FTP_SSL_ONLY}, {"both", KIVO_FTP_SSL_BOTH}};
        for (const auto& m : kModes)
            if (std::strcmp(value, m.word) == 0)
                *pMode = m.mode;
        return true;
    }
    // Reached only when ftpenablessl is missing or empty. Here "yes" means SSL only, and anything
    // else, a missing key included, means both.
    if (!SettingGet("ftponlyssl", value, sizeof value))
        return false;
    *pMode = strcasecmp(value, "yes") == 0 ? KIVO_FTP_SSL_ONLY : KIVO_FTP_SSL_BOTH;
    return true;
}

}  // namespace

extern "C" int KIVOFTPConfigGet(PKIVOFTPCONF pConf)
{
    if (!pConf) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::memset(pConf, 0, sizeof *pConf);
    char value[256];
    // The result tells whether the key could be read, not whether the flag is set; the flag goes
    // to out.
    auto flag = [&](const char* key, int* out) {
        if (!SettingGet(key, value, sizeof value))
            return false;
        *out = strcasecmp(value, "yes") == 0 ? 1 : 0;
        return true;
    };
    // Text that does not start with a number gives 0, the same as a missing key.
    auto number = [&](const char* key, int* out) {
        if (!SettingGet(key, value, sizeof value))
            return false;
        *out = std::atoi(value);
        return true;
    };
    // The chain stops at the first key that fails, so after -1 the later fields still hold zero
    // and the struct is only partly filled.
    const bool ok = SettingGet("ftpport", pConf->szPort, sizeof pConf->szPort) &&
                    SettingGet("ftpanonymousroot", pConf->szAnonymousRoot, sizeof pConf->szAnonymousRoot) &&
                    flag("ftp_trans_ext_ip", &pConf->bExtIP) && flag("ftpflowcontrol", &pConf->bFlowControl) &&
                    number("ftpmaxuploadrate", &pConf->maxUploadRate) &&
                    number("ftpmaxdownloadrate", &pConf->maxDownloadRate) &&
                    flag("ftpanonymouslogin", &pConf->bAnonymousLogin) &&
                    flag("ftpanonymouschroot", &pConf->bAnonymousChroot) && number("ftplowport", &pConf->lowPort) &&
                    number("ftphighport", &pConf->highPort) && SslMode(&pConf->sslMode) &&
                    flag("ftpsupportutf8", &pConf->bUTF8) && number("ftpmaxconnperip", &pConf->maxConnPerIP) &&
                    flag("ftpxferlog", &pConf->bXferLog) && flag("ftp_enable_fxp", &pConf->bFXP) &&
                    flag("ftpUserChroot", &pConf->bUserChroot);
    if (!ok)
        return -1;
    if (!*pConf->szPort)
        std::strcpy(pConf->szPort, "21");
    return 0;
}
