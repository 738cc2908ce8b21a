// Kept below the accounts library: the service control calls it on every SMB start.
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "kivo_cxx/raii.h"
#include "kivo_smb.h"
#include "kvlib_error.h"

extern "C" int KIVOWinDomainShareCacheRemove(void)
{
    kivo::UniqueFd dirFd(open(SZF_WEBFM_DIR, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    kivo::UniqueDir dir(dirFd ? fdopendir(dirFd.get()) : nullptr);
    if (!dir) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    dirFd.release();
    const int fd = dirfd(dir.get());
    while (struct dirent *e = readdir(dir.get())) {
        if (std::strstr(e->d_name, SZ_WEBFM_DOMAIN_SHARE))
            unlinkat(fd, e->d_name, 0);
    }
    return 0;
}
