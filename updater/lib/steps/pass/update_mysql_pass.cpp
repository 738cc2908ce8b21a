// The database service's stored pass code in the current form.
#include <cstring>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "steps/common/step_log.h"
#include "steps/pass/pass_steps.h"

using kivo::updt::pass::Secret;

namespace {
constexpr const char* kMysqlPass = "/etc/mysql.pass";
}

// Returns 0 on every path; a failure shows only in the log, where the result is recorded as -1.
extern "C" int UpdateMySQLPass(void)
{
    Secret stored(769);
    const int got = KVLIBCFileGetKeyValue(kMysqlPass, "password", stored.data(), static_cast<int>(stored.size()), 0);
    if (got < 0) {
        if (KVLIBCErrGet() == ERR_OPEN_FAILED)
            UPDT_STEP_LOG(LOG_ERR, "Not found %s", kMysqlPass);
        else
            UPDT_STEP_LOG(LOG_ERR, "failed!! " KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
        UPDTStepLogResult(__LINE__, __func__, UPDT_RESULT_ERR_EQ, -1);
        return 0;
    }
    int err = 0;
    // Stays null when no password is stored or the conversion fails, which is why it is tested
    // before the wipe at the end.
    char* szNew = nullptr;
    if (got > 0) {
        if (UpdateEncryptPassCode(stored.data(), static_cast<int>(strlen(stored.data())), &szNew) != 0) {
            err = -1;
        } else if (!*szNew) {
            // Storing an empty text would lose the password, so the old value is kept and the
            // result counts as failed.
            UPDT_STEP_LOG(LOG_ERR, "Get empty pass word!!\n");
            err = -1;
        } else if (strcmp(szNew, stored.data()) != 0 &&
                   KVLIBCFileSetKeyValue(kMysqlPass, "password", szNew, "%s=\"%s\"\n") < 0) {
            err = -1;
        }
    }
    // The text lies in the encoder's shared buffer: it is cleared here but not freed, and only
    // after the comparison and the write have used it.
    if (szNew)
        explicit_bzero(szNew, strlen(szNew));
    UPDTStepLogResult(__LINE__, __func__, UPDT_RESULT_ERR_EQ, err);
    return 0;
}
