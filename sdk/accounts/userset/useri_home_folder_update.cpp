/*
 * Creates home folders for new users and moves those of renamed ones, for entries marked as done.
 */
#include <string>

#include "internal.h"
#include "kivo_cxx/account_change.h"
#include "kivo_cxx/log.h"

extern "C" void USERIHomeFolderUpdate(const char *szHomes, const char *pbDone, char **ppszOldNames,
                                      PKIVOUSER *ppUsers, int n)
{
    if (!szHomes || !pbDone || !ppszOldNames || !ppUsers)
        return;
    for (int i = 0; i < n; ++i) {
        const PKIVOUSER u = ppUsers[i];
        if (!pbDone[i] || !u)
            continue;
        const std::string home = std::string(szHomes) + "/" + u->szName;
        // No old name marks a new user. A failure to make its home ends the whole loop, so later
        // entries are not handled, whereas a failed move is only logged and the loop goes on.
        if (!ppszOldNames[i]) {
            if (kivo::accounts::MakeHome(home, static_cast<uid_t>(u->uid), static_cast<gid_t>(u->gid)) < 0)
                return;
        } else if (kivo::userset::Renamed(ppszOldNames[i], u)) {
            const std::string old = std::string(szHomes) + "/" + ppszOldNames[i];
            if (kivo::accounts::MoveFolder(old, home, false) != 0)
                KIVO_LOG(LOG_ERR, "cmd failed:%s.", ("/bin/mv " + old + " " + home).c_str());
        }
    }
}
