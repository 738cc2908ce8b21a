#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"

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
        if (!ppszOldNames[i]) {
            if (mkdir(home.c_str(), 0755) != 0 && errno != EEXIST) {
                KIVO_LOG(LOG_ERR, "mkdir user home folder failed. errno:%d, message:%m", errno);
                return;
            }
            // The folder is handed over by its descriptor: a link planted in
            // its place must not give the user what it points to.
            kivo::UniqueFd fd(open(home.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!fd || fchown(fd.get(), static_cast<uid_t>(u->uid), static_cast<gid_t>(u->gid)) != 0)
                KIVO_LOG(LOG_ERR, "chown user home folder failed.");
        } else if (kivo::userset::Renamed(ppszOldNames[i], u)) {
            const std::string old = std::string(szHomes) + "/" + ppszOldNames[i];
            if (kivo::userset::MoveFolder(old, home, false) != 0)
                KIVO_LOG(LOG_ERR, "cmd failed:%s.", ("/bin/mv " + old + " " + home).c_str());
        }
    }
}
