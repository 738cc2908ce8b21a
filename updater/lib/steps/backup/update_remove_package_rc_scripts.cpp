// Start scripts of installed packages leave the old start-up folder: the
// packages start themselves now.
#include <cerrno>
#include <glob.h>
#include <string>
#include <unistd.h>

#include "kivo_cxx/raii.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

extern "C" int UpdateRemovePackageRcScripts(void)
{
    glob_t found{};
    const kivo::ScopeExit freeFound([&] { globfree(&found); });
    const int r = glob("/usr/local/etc/rc.d/*.sh", GLOB_ERR, nullptr, &found);
    // No script left is the state this step leaves behind: done, not failed.
    if (r == GLOB_NOMATCH)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
    if (r != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to list /usr/local/etc/rc.d");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    for (size_t i = 0; i < found.gl_pathc; ++i) {
        std::string name(found.gl_pathv[i]);
        name.erase(0, name.rfind('/') + 1);
        if (name.size() > 3)
            name.resize(name.size() - 3);
        const std::string package = "/var/packages/" + name;
        if (access(package.c_str(), F_OK) == 0 && unlink(found.gl_pathv[i]) != 0)
            UPDT_STEP_LOG(LOG_ERR, "Failed to remove %s, errno=%d/%m", found.gl_pathv[i], errno);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}
