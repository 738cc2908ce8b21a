// The password hash files are closed to others.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include <initializer_list>
#include <fcntl.h>
#include <sys/stat.h>

#include "kivo_cxx/raii.h"

extern "C" int UpdateRemoveShadowWorldRead(void)
{
    for (const char* szPath : {"/usr/kivo/etc/private/smbpasswd", "/etc/shadow"}) {
        // Through the file itself, never a link planted in its place.
        kivo::UniqueFd fd(open(szPath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        struct stat st {};
        if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if ((st.st_mode & S_IRWXO) && fchmod(fd.get(), st.st_mode & 07770) != 0)
            UPDT_STEP_LOG(LOG_ERR, "chmod %s failed, %m", szPath);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_PLAIN, 0);
}
