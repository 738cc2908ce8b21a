// The SqueezeCenter package's MySQL message files become links to the
// system's own.
#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "kvlib_file.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

namespace {

struct MessageFile {
    const char* szName;
    const char* szPackage;
    const char* szSystem;
};

constexpr MessageFile kMessageFiles[] = {
    {"errmsg.sys", "/var/packages/SqueezeCenter/target/MySQL/errmsg.sys",
     "/usr/kivo/mysql/share/mysql/english/errmsg.sys"},
    {"errmsg.txt", "/var/packages/SqueezeCenter/target/MySQL/errmsg.txt", "/usr/kivo/mysql/share/mysql/errmsg.txt"},
};

}  // namespace

extern "C" int UpdateSqueezeCenter(void)
{
    int err = 0;
    for (const MessageFile& f : kMessageFiles) {
        char szTarget[2048];
        // Only a file that is there and no link yet.
        if (readlink(f.szPackage, szTarget, sizeof szTarget) >= 0 || errno != EINVAL)
            continue;
        // The link is made beside the file and renamed over it, so the
        // package is never left without one.
        char szTemp[2048];
        if (KVLIBCFileTmpName((std::string(f.szPackage) + ".").c_str(), szTemp, sizeof szTemp) != 0 ||
            symlink(f.szSystem, szTemp) != 0) {
            UPDT_STEP_LOG(LOG_ERR, "Failed to link %s in Squeeze Center from system.", f.szName);
            err = -1;
            continue;
        }
        if (rename(szTemp, f.szPackage) != 0) {
            UPDT_STEP_LOG(LOG_ERR, "Failed to remove %s in Squeeze Center.", f.szName);
            unlink(szTemp);
            err = -1;
        }
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, err);
}
