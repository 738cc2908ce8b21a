/*
 * Saves the PPPoE settings: interface and user name go to pppoe.conf, the login to pap-secrets.
 * All fields are checked before the first write, so a bad parameter leaves both files as they
 * were. The same escaped user name goes into both files, which is what lets KIVOPPPoEConfGet find
 * the password again.
 */
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <syslog.h>

#include "../net/internal.h"
#include "internal.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kivo_netd.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

namespace {

int WriteSecrets(const std::string &user, const char *szPassword)
{
    using kivo::pppoe::kSecrets;
    // The password file is root's alone, also while it is being replaced.
    kivo::FileRewrite rw;
    if (rw.Begin(kSecrets, nullptr, 0600) != 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s (%d) ", __FILE_NAME__, __LINE__,
                      "Failed to open tmp file to write PPPoE setting (%s)", strerror(errno));
        return -1;
    }
    // This line is the whole new file; entries that were there before are dropped. The "*" fills
    // the server field, which SecretsLineMatch requires, and pppd takes it as any server.
    const std::string line = user + "\t*\t" + szPassword + "\n";
    if (!rw.Write(line)) {
        KIVO_LOG_FORM(LOG_ERR, "%s (%d) ", __FILE_NAME__, __LINE__, "Failed to write PPPoE setting (%s)",
                      strerror(errno));
        return -1;
    }
    if (rw.Commit() != 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s (%d) ", __FILE_NAME__, __LINE__, "Failed to fflush PPPoE setting.(%s)",
                      strerror(errno));
        return -1;
    }
    chmod(kSecrets, 0600);
    return 0;
}

}  // namespace

extern "C" int KIVOPPPoEConfSet(PKIVOPPPOECONF pConf)
{
    using namespace kivo::pppoe;
    // The start scripts read pppoe.conf as shell and pppd reads the secrets
    // line by line: nothing taken from the caller may end a line early.
    if (!pConf || strnlen(pConf->szUser, sizeof pConf->szUser) == sizeof pConf->szUser ||
        strnlen(pConf->szPassword, sizeof pConf->szPassword) == sizeof pConf->szPassword ||
        !kivo::net::IsSafeIfName(pConf->szInterface) || !PrintableText(pConf->szUser) ||
        !PrintableText(pConf->szPassword)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    try {
        if (KVLIBCFileSetKeyValue(kConf, "ETH", pConf->szInterface, "%s=%s\n") < 0) {
            KIVO_LOG_FORM(LOG_ERR, "%s (%d) ", __FILE_NAME__, __LINE__, "Failed to edit %s", kConf);
            return -1;
        }
        // A user "a#b" is stored as "a\#b", since '#' would start a comment for pppd.
        const std::string user = EscapeUser(pConf->szUser);
        if (KVLIBCFileSetKeyValue(kConf, "USER", user.c_str(), "%s=%s\n") < 0) {
            KIVO_LOG_FORM(LOG_ERR, "%s (%d) ", __FILE_NAME__, __LINE__, "Failed to edit %s", kConf);
            return -1;
        }
        return WriteSecrets(user, pConf->szPassword);
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}
