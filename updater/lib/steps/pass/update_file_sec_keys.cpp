// The directory bind password, the cloud-printing password and the remote
// mounts' passwords in the current stored form.
#include "internal.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/pass/pass_steps.h"

extern "C" int UpdateFileSecKeys(void)
{
    int err = 0;
    if (StrCryptUpdateFileSecKey("/usr/kivo/etc/private/ldapbrowser.conf", "root", "bindpw") < 0)
        err = -1;
    if (StrCryptUpdateFileSecKey("/usr/kivo/etc/printer.conf", "Google Cloud Print", "google pass") < 0)
        err = -1;
    // Every section of the mounts' file, in one rewrite of it.
    if (kivo::updt::pass::ConvertSectionKey(
            "/usr/kivo/etc/mount.conf", [](std::string_view) { return true; }, "*", "password") < 0)
        err = -1;
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, err);
}
