// display_errors of the override file, after mending a line that an
// unterminated last line let run into open_basedir.
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/web/internal.h"

using namespace kivo::updt::web;

extern "C" int UpdatePHPUserSettingDisplayErrors(void)
{
    // Mode "a+" creates a missing file and puts each write at the end, wherever the read position
    // is.
    kivo::UniqueFile fp(fopen(kUserSetting, "a+e"));
    if (!fp) {
        UPDT_STEP_LOG(LOG_ERR, "Error message: %m");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    struct stat st;
    // Reads just the last byte. The size test comes first because an empty file has no byte to
    // step back to.
    if (fstat(fileno(fp.get()), &st) == 0 && st.st_size > 0 && fseeko(fp.get(), -1, SEEK_END) == 0 &&
        fgetc(fp.get()) != '\n') {
        UPDT_STEP_LOG(LOG_ERR, "No end of line, add it\n");
        // Out before the library rewrites the file, or it lands in the old one.
        if (fputs("\n", fp.get()) < 0 || fflush(fp.get()) != 0)
            UPDT_STEP_LOG(LOG_ERR, "Error message: %m");
    }

    char szValue[4096] = {};
    const int got = KVLIBCFileGetKeyValue(kUserSetting, "open_basedir", szValue, sizeof szValue, 0);
    // Only a positive length counts as readable, so an absent or empty open_basedir is case 0 as
    // well and is also reset.
    const int resetCase = DisplayErrorsResetCase(got > 0, szValue);
    if (resetCase >= 0) {
        UPDT_STEP_LOG(LOG_ERR, "Reset [%s], errorCase: %d", "open_basedir", resetCase);
        if (KVLIBCFileSetLine(kUserSetting, "open_basedir", "open_basedir = ", 0) != 1)
            UPDT_STEP_LOG(LOG_ERR, "Failed to set php configuration: [%s], kivoerr=[0x%04X]", "open_basedir",
                          KVLIBCErrGet());
    }

    // The buffer is reused, but only the returned length matters: 0 writes "Off", a positive
    // length leaves the present setting alone, and a negative one is logged.
    const int shown = KVLIBCFileGetKeyValue(kUserSetting, "display_errors", szValue, sizeof szValue, 0);
    if (shown == 0) {
        if (KVLIBCFileSetKeyValue(kUserSetting, "display_errors", "Off", kSettingFormat) < 0)
            UPDT_STEP_LOG(LOG_ERR, "Failed to set php configuration: [%s], kivoerr=[0x%04X]", "display_errors",
                          KVLIBCErrGet());
    } else if (shown < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Get key [%s] fail, kivoerr=[0x%04X]", "display_errors", KVLIBCErrGet());
    }
    // Once the file could be opened, later failures are logged but do not change the result.
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}
