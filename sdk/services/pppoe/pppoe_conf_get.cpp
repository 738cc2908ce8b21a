/*
 * Fills the caller's PPPoE settings from two files: interface and user name from pppoe.conf, the
 * password from pap-secrets. The user name links them, so it is unescaped first and then compared
 * with each secrets line.
 */
#include <cstdio>
#include <cstring>
#include <new>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_netd.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

extern "C" int KIVOPPPoEConfGet(PKIVOPPPOECONF pConf)
{
    using namespace kivo::pppoe;
    if (!pConf) {
        KIVO_LOG_FORM(LOG_ERR, "%s (%d) ", __FILE_NAME__, __LINE__, "bad parameter PPPoEConf");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Fields that are not found below therefore read as empty strings.
    std::memset(pConf, 0, sizeof *pConf);
    if (KVLIBCFileGetKeyValue(kConf, "ETH", pConf->szInterface, sizeof pConf->szInterface, 0) <= 0) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to get PPPoE ETH setting.");
        return -1;
    }
    char escaped[512] = {};
    // No user set up yet is a valid state: the caller gets the interface alone and success.
    if (KVLIBCFileGetKeyValue(kConf, "USER", escaped, sizeof escaped, 0) <= 0 || !escaped[0])
        return 0;
    try {
        const std::string user = UnescapeUser(escaped);
        std::snprintf(pConf->szUser, sizeof pConf->szUser, "%s", user.c_str());
        kivo::UniqueFile fp(std::fopen(kSecrets, "re"));
        if (!fp) {
            KIVO_LOG_FORM(LOG_ERR, "%s (%d) ", __FILE_NAME__, __LINE__, "Failed to open %s", kSecrets);
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
            return -1;
        }
        char line[512];
        std::string password;
        while (std::fgets(line, sizeof line, fp.get())) {
            if (SecretsLineMatch(line, user, password)) {
                std::snprintf(pConf->szPassword, sizeof pConf->szPassword, "%s", password.c_str());
                // The first matching line wins; if none matches, the password stays empty and the
                // call still succeeds.
                break;
            }
        }
    } catch (const std::bad_alloc &) {
        // Caught here because no exception may leave a function called through the C interface.
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    return 0;
}
